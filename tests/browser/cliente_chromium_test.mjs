// The JavaScript client in headless Chromium, imported by a page on another loopback origin:
// calls with and without credentials print, accents arrive, errors and refusals are the client's
// error class with the server's text.
import assert from 'node:assert/strict';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, test } from 'node:test';

import { Chromium } from './chromium.mjs';
import { esperarJobs, iniciarPaginas, iniciarServidor, jobs, PAGINAS } from './servidores.mjs';

const CLIENTE = join(dirname(fileURLToPath(import.meta.url)), '..', '..', 'clients', 'js');
let servidor, permitido, outro, chromium;

before(async () => {
  permitido = await iniciarPaginas({ pastas: [PAGINAS, CLIENTE] });
  outro = await iniciarPaginas({ pastas: [PAGINAS, CLIENTE] });
  servidor = await iniciarServidor({ ini: `[ACESSO]\r\nPolitica=lista\r\nSites=${permitido.origem}\r\n` });
  chromium = await Chromium.abrir();
});

after(async () => {
  await chromium?.fechar();
  await permitido?.fechar();
  await outro?.fechar();
  await servidor?.parar();
});

const pagina = (origem, modo = '', rotulo = '') =>
  `${origem}/cliente.html?servidor=${encodeURIComponent(servidor.url)}&modo=${modo}&rotulo=${rotulo}`;

test('a listed site calls every kind of method, with and without credentials', async () => {
  const antes = { Etiqueta: jobs('Etiqueta').length, Cupom: jobs('Cupom').length };
  const passos = JSON.parse(await chromium.resultado(pagina(permitido.origem, '', 'chromium')));
  assert.deepEqual(passos, {
    eco: 'Conceição / ?&%',
    versao: true,
    impressoras: ['Cupom', 'Etiqueta'],
    etiquetaComCredenciais: '{"RESULT" : "OK"}',
    etiquetaSemCredenciais: '{"RESULT" : "OK"}',
    desconhecida: { erro: true, name: 'NerraDevicesError', status: 500, message: 'Impressora «Não existe» não encontrada no servidor de impressão' },
    mesmaSessao: true,
  }, chromium.console.join(' | '));
  const etiqueta = (await esperarJobs('Etiqueta', antes.Etiqueta + 1))[antes.Etiqueta];
  assert.equal(etiqueta, '^XA^FDchromium credenciada Concei\xe7\xe3o^FS^XZ\r\n');
  assert.match((await esperarJobs('Cupom', antes.Cupom + 1))[antes.Cupom], /chromium simples/);
  // Only the unknown queue's error reply; no CORS or other refusal by the browser.
  assert.deepEqual(chromium.console.filter((l) => /error/i.test(l) && !/status of 500/.test(l)), []);
});

test('a site not listed gets the refusal as the client error, status 403', async () => {
  const passos = JSON.parse(await chromium.resultado(pagina(outro.origem, 'recusado')));
  assert.deepEqual(passos.recusa, {
    erro: true, name: 'NerraDevicesError', status: 403,
    message: `O site ${outro.origem} não está na lista de sites permitidos`,
  });
  assert.equal(passos.eco, 'livre');
});
