// The JavaScript client on a public HTTPS page under Chromium's local-network access rules, in a
// network namespace of its own (lna.mjs): the server on this PC's loopback and by host names on
// the shop's network, over plain HTTP. Refused, with an error that says why, until the page is
// granted the permission; then answered, a plain host name only when the client passes fetch its
// address space. Needs root (CI runs as root).
import assert from 'node:assert/strict';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, test } from 'node:test';

import { Chromium } from './chromium.mjs';
import { criarRedeLna, ehRaiz, PRIVADO } from './lna.mjs';
import { PAGINAS, iniciarServidor } from './servidores.mjs';

const CLIENTE = join(dirname(fileURLToPath(import.meta.url)), '..', '..', 'clients', 'js');
const NOME = 'caixa2.local';
const OUTRO = 'caixa1.lna.test';  // a plain host name of the private address
let rede, paginas, servidor;

before(async () => {
  if (!ehRaiz) return;
  rede = await criarRedeLna({ hosts: { [NOME]: PRIVADO } });
  paginas = await rede.servirPaginas({ pastas: [PAGINAS, CLIENTE] });
  servidor = await iniciarServidor({
    ini: `[ACESSO]\r\nPolitica=lista\r\nSites=${paginas.origem}\r\nNomes=${NOME},${OUTRO}\r\n`,
    porta: 8081,
    prefixo: rede.prefixo(),
    esperar: (url) => rede.esperarHttp(url),
  });
});

after(async () => {
  await servidor?.parar();
  await rede?.remover();
});

test('a public HTTPS page reaches the server on loopback and by a .local name once granted local-network access',
  { skip: !ehRaiz && 'precisa de root: a rede de teste é um namespace de rede' }, async () => {
    const url = `${paginas.origem}/cliente-lna.html?loopback=${encodeURIComponent('http://127.0.0.1:8081')}` +
      `&local=${encodeURIComponent(`http://${NOME}:8081`)}&nome=${encodeURIComponent(`http://${OUTRO}:8081`)}`;
    const chromium = await Chromium.abrir({ prefixo: rede.prefixo(), flags: ['--ignore-certificate-errors'] });
    try {
      const negado = JSON.parse(await chromium.resultado(url));
      assert.equal(negado.seguro, true);
      for (const [chamada, espaco] of [[negado.loopback, 'loopback'], [negado.local, 'local'], [negado.nome, 'local']]) {
        assert.equal(chamada.erro, 'NerraDevicesError', JSON.stringify(negado));
        assert.equal(chamada.permissaoRedeLocal, true, JSON.stringify(chamada));
        assert.match(chamada.message, /o navegador bloqueou o acesso .*permissão de acesso à rede local/);
        assert.match(chromium.console.join('\n'), new RegExp(`Permission was denied[^\\n]*\`${espaco}\` address space`));
      }

      await chromium.concederPermissoes(paginas.origem, ['loopbackNetwork', 'localNetwork']);
      chromium.console.length = 0;
      const concedido = JSON.parse(await chromium.resultado(url));
      const contexto = `${JSON.stringify(concedido)}; console: ${chromium.console.join(' | ')}`;
      assert.deepEqual(concedido.loopback, { versao: true, impressoras: 2 }, contexto);
      assert.deepEqual(concedido.local, { versao: true, impressoras: 2 }, contexto);
      assert.deepEqual(concedido.nome, { versao: true, impressoras: 2 }, contexto);
      // A plain name without the address space is blocked as mixed content.
      assert.equal(concedido.nomeSemEspaco.erro, 'NerraDevicesError', contexto);
      assert.match(chromium.console.join('\n'), /Mixed Content[^\n]*blocked/, contexto);
    } finally {
      await chromium.fechar();
    }
  });
