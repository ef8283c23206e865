// The real server program, started as a user would (headless, in a folder of its own, printing
// to the private CUPS), and a static server for the pages that call it from another origin.
import { spawn } from 'node:child_process';
import { copyFileSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync, existsSync } from 'node:fs';
import { createServer } from 'node:http';
import { createServer as criarServidorTcp } from 'node:net';
import { tmpdir } from 'node:os';
import { dirname, extname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

export const PAGINAS = join(dirname(fileURLToPath(import.meta.url)), 'paginas');

export function portaLivre(host = '127.0.0.1') {
  return new Promise((resolver, falhar) => {
    const s = criarServidorTcp();
    s.once('error', falhar);
    s.listen(0, host, () => { const { port } = s.address(); s.close(() => resolver(port)); });
  });
}

export async function esperarHttp(url, tempoMs = 20000) {
  const limite = Date.now() + tempoMs;
  while (Date.now() < limite) {
    try { await fetch(url); return; } catch { await new Promise((r) => setTimeout(r, 100)); }
  }
  throw new Error(`ninguém responde em ${url}`);
}

// ini: the settings file's text (sections included), or empty. prefixo: a command that runs the
// program (e.g. in a network namespace, see lna.mjs); esperar(url): waits until it answers.
export async function iniciarServidor({ ini = '', porta, env = {}, prefixo = [], esperar = esperarHttp } = {}) {
  const programa = process.env.NERRA_PROGRAMA;
  if (!programa) throw new Error('NERRA_PROGRAMA não definido');
  const pasta = mkdtempSync(join(process.env.NERRA_TEST_TMP || tmpdir(), 'nerra-browser-'));
  mkdirSync(join(pasta, 'bin', 'Relatorios'), { recursive: true });  // portable: settings beside the program
  mkdirSync(join(pasta, 'run'), { mode: 0o700 });
  const copia = join(pasta, 'bin', 'NerraWebDevices');
  copyFileSync(programa, copia);
  if (ini) writeFileSync(join(pasta, 'bin', 'NerraWebDevices_bal.ini'), ini);
  porta ??= await portaLivre();
  const ambiente = { ...process.env, XDG_RUNTIME_DIR: join(pasta, 'run'), NERRA_HTTP_PORT: String(porta), ...env };
  for (const nome of ['DISPLAY', 'WAYLAND_DISPLAY', 'QT_QPA_PLATFORM']) delete ambiente[nome];
  const [executavel, ...args] = [...prefixo, copia];
  const processo = spawn(executavel, args, { cwd: pasta, env: ambiente, stdio: ['ignore', 'ignore', 'pipe'] });
  let stderr = '';
  processo.stderr.on('data', (d) => { stderr += d; });
  const url = `http://127.0.0.1:${porta}`;
  await esperar(url + '/');
  return {
    url, porta, pasta,
    log: () => (existsSync(join(pasta, 'bin', 'NerraWebDevices.log')) ? readFileSync(join(pasta, 'bin', 'NerraWebDevices.log'), 'utf8') : ''),
    stderr: () => stderr,
    async parar() {
      processo.kill('SIGTERM');
      await new Promise((r) => (processo.exitCode !== null ? r() : processo.on('exit', r)));
      rmSync(pasta, { recursive: true, force: true });
    },
  };
}

const TIPOS = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8', '.mjs': 'text/javascript; charset=utf-8' };

// Serves `pastas` (the test pages first) on host:port; every page is another origin than the
// device server's.
export async function iniciarPaginas({ host = '127.0.0.1', pastas = [PAGINAS] } = {}) {
  const servidor = createServer((pedido, resposta) => {
    const caminho = decodeURIComponent(new URL(pedido.url, 'http://x').pathname).replace(/^\/+/, '');
    for (const pasta of pastas) {
      const arquivo = join(pasta, caminho);
      if (!arquivo.startsWith(pasta) || !existsSync(arquivo) || !readdirSync(dirname(arquivo)).length) continue;
      try {
        const corpo = readFileSync(arquivo);
        resposta.writeHead(200, { 'Content-Type': TIPOS[extname(arquivo)] || 'application/octet-stream', 'Cache-Control': 'no-store' });
        return resposta.end(corpo);
      } catch { /* a folder: try the next */ }
    }
    resposta.writeHead(404).end();
  });
  await new Promise((r) => servidor.listen(0, host, r));
  const { port } = servidor.address();
  return { origem: `http://${host}:${port}`, fechar: () => new Promise((r) => servidor.close(r)) };
}

// The jobs the capture queue received so far, as byte strings, in job order.
export function jobs(fila) {
  const pasta = join(process.env.NERRA_TESTBED_CAPTURE || '', fila);
  if (!existsSync(pasta)) return [];
  return readdirSync(pasta).filter((n) => /^job-\d+\.bin$/.test(n))
    .sort((a, b) => parseInt(a.slice(4)) - parseInt(b.slice(4)))
    .map((n) => readFileSync(join(pasta, n), 'latin1'));
}

export async function esperarJobs(fila, n, tempoMs = 15000) {
  const limite = Date.now() + tempoMs;
  while (jobs(fila).length < n && Date.now() < limite) await new Promise((r) => setTimeout(r, 100));
  return jobs(fila);
}
