// HTTPS from the browser's side: a private HOME whose NSS database "--instalar-certificado"
// prepared, and headless Chromium given no certificate flag. A page served over HTTPS from another
// local origin calls https://localhost:<port>/datasnap/... and must succeed; then
// "--remover-certificado" takes the trust away and the same call must fail.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { createServer } from 'node:https';
import { tmpdir } from 'node:os';
import { extname, join } from 'node:path';
import { after, before, test } from 'node:test';

import { Chromium } from './chromium.mjs';
import { PAGINAS, esperarHttp, iniciarServidor, portaLivre } from './servidores.mjs';

let servidor, paginas, casa, portaHttps, programa;

const comCasa = () => ({ ...process.env, HOME: casa });

// The pages' own certificate, made here and trusted in the same NSS database as a peer.
function certificadoDasPaginas(pasta) {
  const chave = join(pasta, 'paginas.key');
  const crt = join(pasta, 'paginas.crt');
  execFileSync('openssl', ['req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:P-256', '-nodes',
    '-days', '2', '-subj', '/CN=paginas de teste', '-addext', 'subjectAltName=IP:127.0.0.1',
    '-keyout', chave, '-out', crt], { stdio: 'ignore' });
  return { key: readFileSync(chave), cert: readFileSync(crt), arquivo: crt };
}

async function iniciarPaginasHttps(certificado) {
  const s = createServer(certificado, (pedido, resposta) => {
    const nome = new URL(pedido.url, 'https://x').pathname.replace(/^\/+/, '');
    try {
      const corpo = readFileSync(join(PAGINAS, nome));
      resposta.writeHead(200, { 'Content-Type': extname(nome) === '.js' ? 'text/javascript' : 'text/html; charset=utf-8' });
      resposta.end(corpo);
    } catch { resposta.writeHead(404).end(); }
  });
  await new Promise((r) => s.listen(0, '127.0.0.1', r));
  return { origem: `https://127.0.0.1:${s.address().port}`, fechar: () => new Promise((r) => s.close(r)) };
}

async function chamar() {
  const chromium = await Chromium.abrir({ env: { HOME: casa } });
  try {
    const alvo = encodeURIComponent(`https://localhost:${portaHttps}`);
    return { resultado: await chromium.resultado(`${paginas.origem}/wire.html?servidor=${alvo}`), console: chromium.console };
  } finally {
    await chromium.fechar();
  }
}

before(async () => {
  casa = mkdtempSync(join(process.env.NERRA_TEST_TMP || tmpdir(), 'nerra-casa-'));
  portaHttps = await portaLivre();
  servidor = await iniciarServidor({ env: { HOME: casa, NERRA_HTTPS_PORT: String(portaHttps) } });
  await esperarHttp(`${servidor.url}/`);
  programa = join(servidor.pasta, 'bin', 'NerraWebDevices');
  const saida = execFileSync(programa, ['--instalar-certificado'], { env: comCasa(), encoding: 'utf8' });
  assert.match(saida, /adicionada a .*\.pki\/nssdb/);
  const certificado = certificadoDasPaginas(casa);
  execFileSync('certutil', ['-A', '-d', `sql:${join(casa, '.pki', 'nssdb')}`, '-n', 'paginas', '-t', 'P,,',
    '-i', certificado.arquivo]);
  paginas = await iniciarPaginasHttps(certificado);
});

after(async () => {
  try { execFileSync(programa, ['--remover-certificado'], { env: comCasa(), stdio: 'ignore' }); } catch { /* already */ }
  await paginas?.fechar();
  await servidor?.parar();
  if (casa) rmSync(casa, { recursive: true, force: true });
});

test('an HTTPS page calls the server over HTTPS once the certificate is installed, and no longer after removal', async () => {
  const instalado = await chamar();
  assert.deepEqual(JSON.parse(instalado.resultado), ['abc', 'cba', 'a/b ?&%', '', 'mesma sessão'],
    `console: ${instalado.console.join(' | ')}`);

  const saida = execFileSync(programa, ['--remover-certificado'], { env: comCasa(), encoding: 'utf8' });
  assert.match(saida, /removida de .*\.pki\/nssdb/);
  const removido = await chamar();
  assert.match(removido.resultado, /erro/, `a chamada passou sem o certificado: ${removido.resultado}`);
});
