// A network client of the shop, played by a network namespace joined to this machine by a veth
// pair: refused until its address is in Redes, and a page on it is still judged by its Referer.
// Needs root (CI runs as root); traffic goes only to the two veth addresses.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { after, before, test } from 'node:test';

import { esperarJobs, iniciarServidor, jobs, portaLivre } from './servidores.mjs';

const raiz = process.getuid?.() === 0;
const NS = `nerra-rede-${process.pid}`;
const VETH = `nrv${process.pid % 100000}`;
const HOST_IP = '10.203.77.1', CLIENTE_IP = '10.203.77.2';
const FILA = 'Etiqueta';

const ip = (...args) => execFileSync('ip', args, { stdio: ['ignore', 'pipe', 'pipe'] });

before(() => {
  if (!raiz) return;
  ip('netns', 'add', NS);
  ip('link', 'add', VETH, 'type', 'veth', 'peer', 'name', VETH + 'c');
  ip('link', 'set', VETH + 'c', 'netns', NS);
  ip('addr', 'add', `${HOST_IP}/30`, 'dev', VETH);
  ip('link', 'set', VETH, 'up');
  ip('-n', NS, 'addr', 'add', `${CLIENTE_IP}/30`, 'dev', VETH + 'c');
  ip('-n', NS, 'link', 'set', VETH + 'c', 'up');
  ip('-n', NS, 'link', 'set', 'lo', 'up');
});

after(() => {
  if (!raiz) return;
  try { ip('link', 'del', VETH); } catch { /* gone with the namespace */ }
  ip('netns', 'del', NS);
});

// A label asked for from inside the namespace; answers [status, body].
function etiquetaDoCliente(porta, texto, cabecalhos = []) {
  const url = `http://${HOST_IP}:${porta}/datasnap/rest/TServerMethods1/imprimirEtiqueta/` +
    encodeURIComponent(JSON.stringify({ CODIGO: texto })) + '/';
  const saida = execFileSync('ip', ['netns', 'exec', NS, 'curl', '-s', '-m', '10', '-w', '\n%{http_code}',
    ...cabecalhos.flatMap((c) => ['-H', c]), url]).toString('utf8');
  const corte = saida.lastIndexOf('\n');
  return [Number(saida.slice(corte + 1)), saida.slice(0, corte)];
}

async function comServidor(ini, corpo) {
  const porta = await portaLivre();
  const servidor = await iniciarServidor({ ini, porta });
  try { await corpo(porta, servidor); } finally { await servidor.parar(); }
}

test('a network client is refused, then allowed through Redes', { skip: !raiz && 'precisa de root' }, async () => {
  const antes = jobs(FILA).length;
  await comServidor('[ACESSO]\r\nPolitica=lista\r\n', async (porta) => {
    const [status, corpo] = etiquetaDoCliente(porta, 'rede recusada');
    assert.equal(status, 403);
    assert.equal(corpo, `{"error":"O endere\\u00E7o ${CLIENTE_IP} n\\u00E3o est\\u00E1 nas redes permitidas"}`);
  });
  await comServidor('[ACESSO]\r\nPolitica=lista\r\nRedes=10.203.77.0/30\r\n', async (porta) => {
    const [status, corpo] = etiquetaDoCliente(porta, 'rede permitida');
    assert.equal(status, 200, corpo);
    const impressos = (await esperarJobs(FILA, antes + 1)).slice(antes);
    assert.equal(impressos.length, 1);
    assert.match(impressos[0], /rede permitida/);

    // A plain-HTTP page on that client sends neither Origin nor fetch metadata: its Referer
    // gives it away.
    await new Promise((r) => setTimeout(r, 1500));  // the label job ends and frees the busy flag
    const [pagina] = etiquetaDoCliente(porta, 'pagina', ['Referer: http://intranet.exemplo/vendas']);
    assert.equal(pagina, 403);
    // A forged Host on the network address is refused too.
    const [forjado, razao] = etiquetaDoCliente(porta, 'forjado', ['Host: evil.example']);
    assert.equal(forjado, 403);
    assert.match(razao, /evil\.example/);
    await new Promise((r) => setTimeout(r, 1000));
    assert.equal(jobs(FILA).length, antes + 1);
  });
});
