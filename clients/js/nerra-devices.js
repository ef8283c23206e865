// nerra-devices: the JavaScript client of NerraWebDevices, the device server that prints labels,
// receipts and timesheets and reads a scale for web applications. One ES module, no
// dependencies; browsers and Node 18+.

const PADRAO_URL = 'http://localhost:8081';
const CAMINHO = '/datasnap/rest/TServerMethods1/';
const TEXTO_OCUPADO = 'Impressão em andamento.';

/** An error envelope, a refusal (403), a busy server after every retry, a time-out or a refused
 * connection. `message` is the server's own text when it sent one. */
export class NerraDevicesError extends Error {
  constructor(message, { status = 0, metodo = '', corpo = '', ocupado = false, permissaoRedeLocal = false, cause } = {}) {
    super(message, cause === undefined ? undefined : { cause });
    this.name = 'NerraDevicesError';
    this.status = status;              // HTTP status; 0 when no reply came
    this.metodo = metodo;              // the server method called
    this.corpo = corpo;                // the reply body as received
    this.ocupado = ocupado;            // the server stayed busy printing through every retry
    this.permissaoRedeLocal = permissaoRedeLocal;  // the browser refused: no local-network permission
  }
}

// Non-ASCII characters as JSON "\uXXXX" escapes: the server reduces command texts to 7-bit ASCII
// before parsing them, so this is the one way accents survive.
export function jsonAscii(valor) {
  return JSON.stringify(valor).replace(/[\u007f-\uffff]/g,
    (c) => '\\u' + c.charCodeAt(0).toString(16).padStart(4, '0'));
}

// One path segment as the server decodes it. Two segments the URL itself would change are
// written with the server's "%uXXXX" form instead: "." and ".." (removed by every URL parser),
// and the server reads the segment "null" as the empty text.
export function segmento(texto) {
  if (texto === '.' || texto === '..') return texto.replace(/\./g, '%u002E');
  if (texto === 'null') return '%6Eull';
  return encodeURIComponent(texto);
}

const esperar = (ms) => new Promise((r) => setTimeout(r, ms));

function nomeDoHost(url) {
  try { return new URL(url).hostname.replace(/^\[|\]$/g, '').toLowerCase(); } catch { return ''; }
}

// The browsers' local-network address space of a host: "loopback", "local" or "" (public, or
// unknown: a name other than localhost and *.local is resolved by the browser, not here).
export function espacoDeEnderecos(host) {
  if (host === 'localhost' || host.endsWith('.localhost') || host === '::1' || /^127\./.test(host)) return 'loopback';
  if (host.endsWith('.local') || /^10\./.test(host) || /^192\.168\./.test(host) ||
      /^172\.(1[6-9]|2\d|3[01])\./.test(host) || /^169\.254\./.test(host) ||
      /^f[cd][0-9a-f]{2}:/.test(host) || /^fe80:/.test(host)) return 'local';
  return '';
}

let aceitaEspaco;  // whether this fetch knows targetAddressSpace (checked once)
function fetchAceitaEspaco() {
  if (aceitaEspaco === undefined) {
    aceitaEspaco = false;
    if (typeof Request === 'function') {
      // A fetch that knows the member refuses a value outside its list; one that does not know
      // it ignores it. Older names for the spaces are refused too, and then it is left out.
      try {
        new Request('http://127.0.0.1/', { targetAddressSpace: 'nenhum-espaco' });
      } catch {
        try {
          new Request('http://127.0.0.1/', { targetAddressSpace: 'loopback' });
          new Request('http://127.0.0.1/', { targetAddressSpace: 'local' });
          aceitaEspaco = true;
        } catch { /* another vocabulary: leave it out */ }
      }
    }
  }
  return aceitaEspaco;
}

// Whether a failed fetch from this page could be the browser's local-network rule: a page on a
// public secure origin calling a loopback or local host.
function paginaPublicaSegura() {
  const g = globalThis;
  if (!g.location || !g.isSecureContext) return false;
  return espacoDeEnderecos(String(g.location.hostname).toLowerCase()) === '';
}

async function permissaoNegada(espaco) {
  const nomes = espaco === 'loopback' ? ['loopback-network', 'local-network-access', 'local-network']
    : ['local-network', 'local-network-access'];
  const permissoes = globalThis.navigator?.permissions;
  if (!permissoes?.query) return undefined;
  for (const name of nomes) {
    try {
      const estado = await permissoes.query({ name });
      return estado.state !== 'granted';
    } catch { /* a name this browser does not know: the next one */ }
  }
  return undefined;
}

export class NerraDevices {
  /**
   * @param {object} [opcoes]
   * @param {string} [opcoes.url] the server, "http://localhost:8081" by default
   * @param {string} [opcoes.token] sent as "Authorization: Bearer <token>" (the server's [ACESSO] Token)
   * @param {number} [opcoes.timeoutMs] each request's limit, 30 s by default
   * @param {number} [opcoes.retries] how often a busy reply is tried again, 3 by default
   * @param {RequestCredentials} [opcoes.credentials] fetch's credentials mode, "same-origin" by default
   * @param {typeof fetch} [opcoes.fetch] another fetch (tests, old runtimes)
   * @param {''|'loopback'|'local'} [opcoes.targetAddressSpace] where the server is, for the browsers'
   *   local-network rules; by default worked out from the URL (loopback addresses and localhost,
   *   private addresses and .local names). Give "local" for another PC's plain host name.
   */
  constructor({ url = PADRAO_URL, token, timeoutMs = 30000, retries = 3, credentials = 'same-origin', fetch: f,
    targetAddressSpace } = {}) {
    this.url = String(url).replace(/\/+$/, '');
    this.token = token;
    this.timeoutMs = timeoutMs;
    this.retries = retries;
    this.credentials = credentials;
    this.sessao = '';  // the server's REST session, kept from its Pragma header
    this._fetch = f || globalThis.fetch.bind(globalThis);
    this._espaco = targetAddressSpace ?? espacoDeEnderecos(nomeDoHost(this.url));
  }

  // ---- the server's methods -----------------------------------------------------------

  /** @returns {Promise<string>} the text itself */
  EchoString(texto) { return this._texto('EchoString', [String(texto)]); }
  /** @returns {Promise<string>} the text backwards */
  ReverseString(texto) { return this._texto('ReverseString', [String(texto)]); }
  /** Switches the scale on with the window's settings. Resolves to the reply text. */
  ligarBalanca(configuracao = {}) { return this._texto('ligarBalanca', [jsonAscii(configuracao)]); }
  desligarBalanca(configuracao = {}) { return this._texto('desligarBalanca', [jsonAscii(configuracao)]); }
  /** Kept for old pages: always the empty text. Use lerPeso. */
  pesoBalanca(configuracao = {}) { return this._texto('pesoBalanca', [jsonAscii(configuracao)]); }

  /** Labels in the printer's language; a string is the CODIGO member.
   * @param {string|object} etiqueta @param {{impressora?: string}} [opcoes] */
  imprimirEtiqueta(etiqueta, opcoes) { return this._imprimir('imprimirEtiqueta', etiqueta, opcoes); }
  /** A tagged receipt; a string is the CODIGO member. */
  imprimirCupom(cupom, opcoes) { return this._imprimir('imprimirCupom', cupom, opcoes); }
  /** A timesheet: {COLABORADORES: [{NOME, CODIGO}, …]}. */
  imprimirEspelhoPonto(espelho, opcoes) { return this._imprimir('imprimirEspelhoPonto', espelho, opcoes); }

  /** @returns {Promise<object>} {versao, metodos, modelosImpressora, modelosBalanca} */
  versao() { return this._objeto('versao', []); }
  /** @returns {Promise<object>} {padrao, impressoras: [{nome, descricao, local, estado, motivos, aceitando}]} */
  listarImpressoras() { return this._objeto('listarImpressoras', []); }
  /** @returns {Promise<object>} one queue's entry, with "pos" for the receipt printer that answers */
  statusImpressora(fila) { return this._objeto('statusImpressora', [String(fila)]); }
  /** @returns {Promise<object>} {peso, situacao, codigo, resposta, lidoEm, ms} */
  lerPeso() { return this._objeto('lerPeso', []); }

  // ---- the wire ---------------------------------------------------------------------------

  _imprimir(metodo, documento, { impressora } = {}) {
    const objeto = typeof documento === 'string' ? { CODIGO: documento } : { ...documento };
    if (impressora !== undefined) objeto.IMPRESSORA = impressora;
    return this._texto(metodo, [jsonAscii(objeto)]);
  }

  async _texto(metodo, argumentos) {
    const resultado = await this._chamar(metodo, argumentos);
    return typeof resultado === 'string' ? resultado : JSON.stringify(resultado);
  }

  async _objeto(metodo, argumentos) {
    const resultado = await this._chamar(metodo, argumentos);
    if (resultado === null || typeof resultado !== 'object') {
      throw new NerraDevicesError(`${metodo}: o servidor respondeu um texto, não um objeto (servidor antigo?)`,
        { status: 200, metodo, corpo: String(resultado) });
    }
    return resultado;
  }

  async _chamar(metodo, argumentos) {
    const url = this.url + CAMINHO + metodo + argumentos.map((a) => '/' + segmento(a)).join('');
    for (let tentativa = 0; ; ++tentativa) {
      const resultado = await this._pedir(metodo, url, true);
      if (!ehOcupado(resultado)) return resultado;
      if (tentativa >= this.retries) {
        throw new NerraDevicesError(TEXTO_OCUPADO, { status: 200, metodo, corpo: resultado, ocupado: true });
      }
      // The print in progress takes seconds: 250 ms, 500 ms, 1 s, … up to 4 s.
      await esperar(Math.min(4000, 250 * 2 ** tentativa));
    }
  }

  async _pedir(metodo, url, novaSessaoSeExpirou) {
    const headers = {};
    if (this.sessao) headers.Pragma = 'dssession=' + this.sessao;
    if (this.token) headers.Authorization = 'Bearer ' + this.token;
    const init = { method: 'GET', headers, credentials: this.credentials };
    if (this._espaco && fetchAceitaEspaco()) init.targetAddressSpace = this._espaco;
    const controle = typeof AbortController === 'function' ? new AbortController() : null;
    let relogio;
    if (controle && this.timeoutMs > 0) {
      init.signal = controle.signal;
      relogio = setTimeout(() => controle.abort(), this.timeoutMs);
    }
    let resposta, corpo;
    try {
      resposta = await this._fetch(url, init);
      corpo = await resposta.text();
    } catch (erro) {
      throw await this._erroDeRede(metodo, erro, controle?.signal.aborted);
    } finally {
      clearTimeout(relogio);
    }
    const pragma = resposta.headers.get('Pragma') || '';
    const sessao = /(?:^|,)\s*dssession=([^,]*)/i.exec(pragma);
    let json;
    try { json = JSON.parse(corpo); } catch { json = undefined; }
    if (resposta.status === 403 && json && 'SessionExpired' in json) {
      // The session timed out on the server: start a new one, once.
      this.sessao = '';
      if (novaSessaoSeExpirou) return this._pedir(metodo, url, false);
    }
    if (sessao) this.sessao = sessao[1].trim();
    if (resposta.ok && json && Array.isArray(json.result)) return json.result[0];
    const texto = json?.error ?? json?.SessionExpired ?? (corpo || resposta.statusText || `HTTP ${resposta.status}`);
    throw new NerraDevicesError(String(texto), { status: resposta.status, metodo, corpo });
  }

  async _erroDeRede(metodo, erro, expirou) {
    if (expirou) {
      return new NerraDevicesError(`${metodo}: o servidor ${this.url} não respondeu em ${this.timeoutMs} ms`, { metodo, cause: erro });
    }
    if (this._espaco && paginaPublicaSegura()) {
      const negada = await permissaoNegada(this._espaco);
      if (negada !== false) {
        const rede = this._espaco === 'loopback' ? 'a este computador' : 'à rede local';
        return new NerraDevicesError(
          `${metodo}: o navegador bloqueou o acesso ${rede} (${this.url}). Esta página precisa da permissão ` +
          `de acesso à rede local: permita-a no ícone ao lado do endereço, ou peça ao administrador a política ` +
          `${this._espaco === 'loopback' ? 'LoopbackNetworkAllowedForUrls' : 'LocalNetworkAllowedForUrls'}` +
          (negada === undefined ? ' (ou o servidor não está em execução)' : '') + '.',
          { metodo, permissaoRedeLocal: true, cause: erro });
      }
    }
    return new NerraDevicesError(`${metodo}: sem conexão com ${this.url} (o servidor está em execução?): ${erro?.message || erro}`,
      { metodo, cause: erro });
  }
}

function ehOcupado(resultado) {
  if (typeof resultado !== 'string' || !resultado.includes('"error"')) return false;
  try { return JSON.parse(resultado).error === TEXTO_OCUPADO; } catch { return false; }
}

export default NerraDevices;
