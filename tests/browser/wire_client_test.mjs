// The wire format's own kind of JavaScript client, in headless Chromium, from a page on another
// loopback origin: credentialed XMLHttpRequest, synchronous and asynchronous, URLs ending in "/".
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { Chromium } from './chromium.mjs';
import { iniciarPaginas, iniciarServidor } from './servidores.mjs';

let servidor, paginas, chromium;

before(async () => {
  servidor = await iniciarServidor();
  paginas = await iniciarPaginas();
  chromium = await Chromium.abrir();
});

after(async () => {
  await chromium?.fechar();
  await paginas?.fechar();
  await servidor?.parar();
});

test('every call of the client passes, with its session kept', async () => {
  const resultado = await chromium.resultado(`${paginas.origem}/wire.html?servidor=${encodeURIComponent(servidor.url)}`);
  assert.deepEqual(JSON.parse(resultado), ['abc', 'cba', 'a/b ?&%', '', 'mesma sessão'],
    `console: ${chromium.console.join(' | ')}`);
  assert.deepEqual(chromium.console.filter((l) => /error/i.test(l)), []);
});
