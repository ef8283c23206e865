// A static HTTPS page server, started by lna.mjs inside a network namespace (Node cannot bind
// inside another namespace from outside): node paginas-https.mjs HOST PORT CERT KEY FOLDER...
// Serves the folders' files, the first folder first, and writes "pronto" once it listens.
import { readFileSync } from 'node:fs';
import { createServer } from 'node:https';
import { extname, resolve } from 'node:path';

const [host, porta, certificado, chave, ...pastas] = process.argv.slice(2);
const TIPOS = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8', '.mjs': 'text/javascript; charset=utf-8' };

const servidor = createServer({ cert: readFileSync(certificado), key: readFileSync(chave) }, (pedido, resposta) => {
  const caminho = decodeURIComponent(new URL(pedido.url, 'https://x').pathname).replace(/^\/+/, '');
  for (const pasta of pastas) {
    const arquivo = resolve(pasta, caminho);
    if (!arquivo.startsWith(resolve(pasta) + '/')) continue;
    try {
      const corpo = readFileSync(arquivo);
      resposta.writeHead(200, { 'Content-Type': TIPOS[extname(arquivo)] || 'application/octet-stream', 'Cache-Control': 'no-store' });
      return resposta.end(corpo);
    } catch { /* not in this folder */ }
  }
  resposta.writeHead(404).end();
});
servidor.listen(Number(porta), host, () => process.stdout.write('pronto\n'));
process.on('SIGTERM', () => servidor.close(() => process.exit(0)));
