// A web application on a public HTTPS origin calls the device server on another PC of the shop
// by its host name, over HTTPS, in headless Chromium: refused by the browser until the site is
// granted local-network access, then answered. Everything runs in a network namespace of its own
// (lna.mjs): the page on a public address with its own certificate, the server on a private one
// under the name caixa1.lna.test, trusted through the NSS database that --instalar-certificado
// prepared, with the page's origin in Sites=. Needs root (CI runs as root).
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import { Chromium } from './chromium.mjs';
import { criarRedeLna, ehRaiz } from './lna.mjs';
import { PAGINAS, iniciarServidor } from './servidores.mjs';

const NOME = 'caixa1.lna.test';  // the server PC's host name, resolved to the private address
const PORTA_HTTPS = 8443;
let rede, paginas, servidor, casa, programa;

const ambiente = () => ({ ...process.env, HOME: casa });

before(async () => {
  if (!ehRaiz) return;
  rede = await criarRedeLna();
  casa = mkdtempSync(join(process.env.NERRA_TEST_TMP || tmpdir(), 'nerra-casa-'));
  paginas = await rede.servirPaginas({ pastas: [PAGINAS] });
  servidor = await iniciarServidor({
    ini: `[ACESSO]\r\nPolitica=lista\r\nSites=${paginas.origem}\r\n`,
    porta: 8081,
    env: { HOME: casa, NERRA_HTTPS_PORT: String(PORTA_HTTPS) },
    prefixo: rede.prefixo({ hostname: NOME }),
    esperar: (url) => rede.esperarHttp(url),
  });
  programa = join(servidor.pasta, 'bin', 'NerraWebDevices');
  const saida = rede.executar([programa, '--instalar-certificado'], { hostname: NOME, env: ambiente() });
  assert.match(saida, /adicionada a .*\.pki\/nssdb/);
  execFileSync('certutil', ['-A', '-d', `sql:${join(casa, '.pki', 'nssdb')}`, '-n', 'paginas', '-t', 'P,,',
    '-i', paginas.certificado]);
  await rede.esperarHttp(`https://${NOME}:${PORTA_HTTPS}/`);
});

after(async () => {
  if (programa) {
    try { rede.executar([programa, '--remover-certificado'], { hostname: NOME, env: ambiente() }); } catch { /* already */ }
  }
  await servidor?.parar();
  await rede?.remover();
  if (casa) rmSync(casa, { recursive: true, force: true });
});

test('a public HTTPS page reaches the server by host name over HTTPS only with local-network access',
  { skip: !ehRaiz && 'precisa de root: a rede de teste é um namespace de rede' }, async () => {
    const url = `${paginas.origem}/lna.html?servidor=${encodeURIComponent(`https://${NOME}:${PORTA_HTTPS}`)}`;
    const chromium = await Chromium.abrir({ prefixo: rede.prefixo(), env: { HOME: casa } });
    try {
      const negado = JSON.parse(await chromium.resultado(url));
      assert.equal(negado.seguro, true);
      for (const chamada of [negado.eco, negado.peso]) {
        assert.match(chamada.erro ?? '', /Failed to fetch/, JSON.stringify(negado));
      }
      // The browser's permission, not the certificate or the server, refused it.
      assert.match(chromium.console.join('\n'), /Permission was denied[^\n]*`local` address space/);

      await chromium.concederPermissoes(paginas.origem, ['localNetwork']);
      chromium.console.length = 0;
      const concedido = JSON.parse(await chromium.resultado(url));
      const contexto = `${JSON.stringify(concedido)}; console: ${chromium.console.join(' | ')}`;
      assert.deepEqual(concedido.eco, { status: 200, resultado: 'abc' }, contexto);
      // A guarded method: the page's origin is in Sites= under the "lista" policy.
      assert.deepEqual(concedido.peso, { status: 200, resultado: '' }, contexto);
    } finally {
      await chromium.fechar();
    }
  });
