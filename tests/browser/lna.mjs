// A small network of its own for the browsers' local-network-access rules: a network namespace
// with no way out, holding a public address for the web application's pages and a private one
// for the device server, with host names that resolve inside it only (/etc/netns/<ns>/hosts,
// which "ip netns exec" puts in place of /etc/hosts). Chromium, the page server and the program
// all run inside it, so a page is really public and the server really on the local network.
// Needs root (ip netns); nothing leaves the namespace, and remover() takes it all away.
//
//   const rede = await criarRedeLna({ hosts: { 'caixa1.lna.test': PRIVADO } });
//   const paginas = await rede.servirPaginas({ pastas: [PAGINAS] });   // https://203.0.113.10
//   const servidor = await iniciarServidor({ prefixo: rede.prefixo({ hostname: 'caixa1.lna.test' }),
//                                            porta: 8081, esperar: (url) => rede.esperarHttp(url) });
//   const chromium = await Chromium.abrir({ prefixo: rede.prefixo() });
//   await chromium.concederPermissoes(paginas.origem, ['localNetwork']);
//   ...
//   await rede.remover();
import { execFileSync, spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

export const ehRaiz = process.getuid?.() === 0;
// TEST-NET-3, which Chromium counts as public; and a private address for the shop's PCs.
export const PUBLICO = '203.0.113.10';
export const PRIVADO = '10.99.0.1';

const AQUI = dirname(fileURLToPath(import.meta.url));
const ip = (...args) => execFileSync('ip', args, { stdio: ['ignore', 'pipe', 'pipe'] }).toString();
const esperar = (ms) => new Promise((r) => setTimeout(r, ms));

// hosts: extra names, { name: address }; "loja.lna.test" names the public address and
// "caixa1.lna.test" the private one unless given otherwise.
export async function criarRedeLna({ publico = PUBLICO, privado = PRIVADO, hosts = {} } = {}) {
  if (!ehRaiz) throw new Error('a rede de teste precisa de root (ip netns)');
  removerAbandonadas();
  const ns = `nerra-lna-${process.pid}-${Math.random().toString(36).slice(2, 6)}`;
  const pasta = mkdtempSync(join(process.env.NERRA_TEST_TMP || tmpdir(), 'nerra-lna-'));
  const filhos = new Set();
  let removida = false;

  ip('netns', 'add', ns);
  const rede = {
    ns, publico, privado, pasta,

    // The command prefix that runs a program inside the namespace; with hostname, also in a UTS
    // namespace of its own with that host name (the server puts its host name in its certificate
    // and accepts it in Host).
    prefixo({ hostname } = {}) {
      const base = ['ip', 'netns', 'exec', ns];
      if (!hostname) return base;
      return [...base, 'unshare', '--uts', 'sh', '-c', 'hostname "$0" && exec "$@"', hostname];
    },

    // Runs a program inside to its end and answers its standard output.
    executar(argv, { hostname, env } = {}) {
      const [programa, ...args] = [...rede.prefixo({ hostname }), ...argv];
      return execFileSync(programa, args, { env: env ?? process.env, encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });
    },

    // Starts a program inside and answers its ChildProcess; remover() ends it if still running.
    iniciar(argv, { hostname, env, stdio = ['ignore', 'pipe', 'pipe'] } = {}) {
      const [programa, ...args] = [...rede.prefixo({ hostname }), ...argv];
      const filho = spawn(programa, args, { env: env ?? process.env, stdio });
      filhos.add(filho);
      filho.on('exit', () => filhos.delete(filho));
      return filho;
    },

    // Waits until an HTTP(S) URL inside answers at all (any status, certificate unchecked).
    async esperarHttp(url, tempoMs = 20000) {
      const limite = Date.now() + tempoMs;
      while (Date.now() < limite) {
        try {
          rede.executar(['curl', '-sk', '-o', '/dev/null', '-m', '2', url]);
          return;
        } catch { await esperar(150); }
      }
      throw new Error(`ninguém responde em ${url} na rede ${ns}`);
    },

    // Serves the folders over HTTPS at host:porta inside (default the public address, port
    // 443) with a certificate made for it; answers { origem, certificado, chave, fechar }.
    // certificado is the PEM file to trust (e.g. certutil -t P,, in an NSS database).
    async servirPaginas({ pastas, host = publico, porta = 443, nomes = [] }) {
      const base = join(pasta, `paginas-${host}-${porta}`);
      const certificado = base + '.crt', chave = base + '.key';
      const san = [`IP:${host}`, ...nomes.map((n) => `DNS:${n}`)].join(',');
      execFileSync('openssl', ['req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:P-256', '-nodes',
        '-days', '2', '-subj', `/CN=${host}`, '-addext', `subjectAltName=${san}`, '-addext', 'basicConstraints=critical,CA:FALSE',
        '-keyout', chave, '-out', certificado], { stdio: 'ignore' });
      const filho = rede.iniciar(['node', join(AQUI, 'paginas-https.mjs'), host, String(porta), certificado, chave, ...pastas]);
      let saida = '';
      await new Promise((resolver, falhar) => {
        filho.stdout.on('data', (d) => { saida += d; if (saida.includes('pronto')) resolver(); });
        filho.stderr.on('data', (d) => { saida += d; });
        filho.on('exit', (codigo) => falhar(new Error(`o servidor de páginas terminou (${codigo}): ${saida}`)));
      });
      const origem = porta === 443 ? `https://${host}` : `https://${host}:${porta}`;
      return { origem, certificado, chave, fechar: () => parar(filho) };
    },

    // Ends what runs inside (by process id), deletes the namespace and its files. Safe to call
    // twice.
    async remover() {
      if (removida) return;
      removida = true;
      await Promise.all([...filhos].map(parar));
      // Whatever those left behind in the namespace (Chromium's helpers) was started by us too.
      for (const sinal of ['SIGTERM', 'SIGKILL']) {
        const pids = processosDe(ns);
        if (!pids.length) break;
        for (const pid of pids) { try { process.kill(pid, sinal); } catch { /* gone */ } }
        await esperar(500);
      }
      try { ip('netns', 'del', ns); } catch { /* already gone */ }
      rmSync(`/etc/netns/${ns}`, { recursive: true, force: true });
      rmSync(pasta, { recursive: true, force: true });
    },
  };

  try {
    ip('-n', ns, 'link', 'set', 'lo', 'up');
    // A dummy interface holds both addresses; an empty bridge does where dummy is missing.
    try { ip('-n', ns, 'link', 'add', 'lna0', 'type', 'dummy'); } catch { ip('-n', ns, 'link', 'add', 'lna0', 'type', 'bridge'); }
    ip('-n', ns, 'link', 'set', 'lna0', 'up');
    ip('-n', ns, 'addr', 'add', `${publico}/32`, 'dev', 'lna0');
    ip('-n', ns, 'addr', 'add', `${privado}/32`, 'dev', 'lna0');
    const nomes = { 'loja.lna.test': publico, 'caixa1.lna.test': privado, ...hosts };
    mkdirSync(`/etc/netns/${ns}`, { recursive: true });
    writeFileSync(`/etc/netns/${ns}/hosts`, '127.0.0.1 localhost\n::1 localhost\n' +
      Object.entries(nomes).map(([nome, endereco]) => `${endereco} ${nome}\n`).join(''));
    // No name server answers inside: names outside the list stay unknown.
    writeFileSync(`/etc/netns/${ns}/resolv.conf`, 'nameserver 127.0.0.1\n');
  } catch (erro) {
    await rede.remover();
    throw erro;
  }
  return rede;
}

// Namespaces this fixture made in test processes that died before removing them (a time-out
// kills without warning): their processes are ours, and nobody else uses the names.
function removerAbandonadas() {
  let nomes = [];
  try { nomes = ip('netns', 'list').split('\n').map((l) => l.split(' ')[0]); } catch { return; }
  for (const ns of nomes) {
    const dono = /^nerra-lna-(\d+)-/.exec(ns);
    if (!dono || vivo(Number(dono[1]))) continue;
    for (const pid of processosDe(ns)) { try { process.kill(pid, 'SIGKILL'); } catch { /* gone */ } }
    try { ip('netns', 'del', ns); } catch { /* gone */ }
    rmSync(`/etc/netns/${ns}`, { recursive: true, force: true });
  }
}

function vivo(pid) {
  try { process.kill(pid, 0); return true; } catch (e) { return e.code === 'EPERM'; }
}

function parar(filho) {
  return new Promise((resolver) => {
    if (filho.exitCode !== null || filho.signalCode !== null) return resolver();
    const t = setTimeout(() => { filho.kill('SIGKILL'); }, 5000);
    filho.on('exit', () => { clearTimeout(t); resolver(); });
    filho.kill('SIGTERM');
  });
}

// The processes inside the namespace, checked by the namespace's inode, as "ip netns pids" does.
function processosDe(ns) {
  let pids = [];
  try { pids = ip('netns', 'pids', ns).split(/\s+/).filter(Boolean).map(Number); } catch { return []; }
  let inode;
  try { inode = statSync(`/run/netns/${ns}`).ino; } catch { return []; }
  return pids.filter((pid) => {
    try { return statSync(`/proc/${pid}/ns/net`).ino === inode; } catch { return false; }
  });
}
