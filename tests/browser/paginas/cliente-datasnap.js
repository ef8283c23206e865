// A small client in the manner of the wire format's own generated JavaScript: an executor that
// keeps the session, and one proxy per server class. URLs end with "/" after the last argument,
// every call is credentialed, and the session travels in the Pragma header from the second call.
class ExecutorDeMetodos {
  constructor(servidor, classe) {
    this.base = `${servidor}/datasnap/rest/${classe}/`;
    this.sessao = null;
  }

  url(metodo, argumentos) {
    return this.base + metodo + '/' + argumentos.map((a) => encodeURIComponent(a) + '/').join('');
  }

  abrir(metodo, argumentos, assincrono) {
    const xhr = new XMLHttpRequest();
    xhr.open('GET', this.url(metodo, argumentos), assincrono);
    xhr.withCredentials = true;
    xhr.setRequestHeader('If-Modified-Since', 'Mon, 1 Oct 1990 05:00:00 GMT');
    if (this.sessao) xhr.setRequestHeader('Pragma', 'dssession=' + this.sessao);
    return xhr;
  }

  concluir(xhr) {
    const pragma = xhr.getResponseHeader('Pragma') || '';
    const sessao = /dssession=([^,]*)/.exec(pragma);
    if (sessao) this.sessao = sessao[1];
    const corpo = JSON.parse(xhr.responseText);
    if (xhr.status !== 200 || !corpo.result) throw new Error(`${xhr.status} ${corpo.error || xhr.responseText}`);
    return corpo.result[0];
  }

  executarSincrono(metodo, ...argumentos) {
    const xhr = this.abrir(metodo, argumentos, false);
    xhr.send(null);
    return this.concluir(xhr);
  }

  executar(metodo, ...argumentos) {
    return new Promise((resolver, falhar) => {
      const xhr = this.abrir(metodo, argumentos, true);
      xhr.onload = () => { try { resolver(this.concluir(xhr)); } catch (e) { falhar(e); } };
      xhr.onerror = () => falhar(new Error('falha de rede ou CORS'));
      xhr.send(null);
    });
  }
}

function concluirPagina(resultado) {
  const elemento = document.getElementById('result');
  elemento.textContent = JSON.stringify(resultado);
  elemento.setAttribute('data-done', '');
}
