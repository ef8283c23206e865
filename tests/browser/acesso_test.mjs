// Who may print, seen from real pages in headless Chromium: a listed site prints through fetch
// and a credentialed XMLHttpRequest, an unlisted one reads why it was refused, and an <img> from
// it prints nothing.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { Chromium } from './chromium.mjs';
import { esperarJobs, iniciarPaginas, iniciarServidor, jobs } from './servidores.mjs';

const FILA = 'Etiqueta';  // the private CUPS's default queue
let servidor, permitido, recusado, chromium, antes;

before(async () => {
  permitido = await iniciarPaginas();
  recusado = await iniciarPaginas();
  servidor = await iniciarServidor({ ini: `[ACESSO]\r\nPolitica=lista\r\nSites=${permitido.origem}\r\n` });
  chromium = await Chromium.abrir();
  antes = jobs(FILA).length;
});

after(async () => {
  await chromium?.fechar();
  await permitido?.fechar();
  await recusado?.fechar();
  await servidor?.parar();
});

const pagina = (origem, modo, rotulo) =>
  `${origem}/acesso.html?servidor=${encodeURIComponent(servidor.url)}&modo=${modo}&rotulo=${encodeURIComponent(rotulo)}`;

test('a listed site prints through fetch and a credentialed XMLHttpRequest', async () => {
  const passos = JSON.parse(await chromium.resultado(pagina(permitido.origem, 'imprimir', 'permitido')));
  const ok = { status: 200, corpo: { result: ['{"RESULT" : "OK"}'] } };
  assert.deepEqual(passos, [ok, ok], chromium.console.join(' | '));
  const impressos = (await esperarJobs(FILA, antes + 2)).slice(antes);
  assert.equal(impressos.length, 2);
  assert.match(impressos[0], /permitido fetch/);
  assert.match(impressos[1], /permitido xhr/);
  antes += 2;
});

test('an unlisted site reads the refusal and an <img> from it prints nothing', async () => {
  const passos = JSON.parse(await chromium.resultado(pagina(recusado.origem, 'imprimir', 'recusado')));
  const razao = `O site ${recusado.origem} não está na lista de sites permitidos`;
  assert.deepEqual(passos[0], { status: 403, corpo: { error: razao } });
  assert.deepEqual(passos[1], { status: 403, corpo: { error: razao } });
  assert.deepEqual(JSON.parse(await chromium.resultado(pagina(recusado.origem, 'imagem', 'hostil'))), ['imagem carregada']);
  await new Promise((r) => setTimeout(r, 1500));  // time enough for a job to reach the capture
  assert.equal(jobs(FILA).length, antes);
  assert.match(servidor.log(), new RegExp(`${recusado.origem} imprimirEtiqueta: recusado`));
});
