// The JavaScript client under Node against the real server program, its private CUPS and the
// scale simulator on a pseudo-terminal: every method, the session, the error class, the busy
// retries, the new methods' replies for queues stopped, rejecting and removed, and silent printing.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { mkdirSync, readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { NerraDevices, NerraDevicesError } from '../../clients/js/nerra-devices.js';
import { esperarJobs, iniciarServidor, jobs } from './servidores.mjs';

const CAPTURA = process.env.NERRA_TESTBED_CAPTURE;
const lpadmin = (...args) => execFileSync('lpadmin', args, { env: process.env });
const cups = (programa, ...args) => execFileSync(programa, args, { env: process.env });

// A queue of our own in the private CUPS, removed when the test ends.
function criarFila(nome) {
  mkdirSync(join(CAPTURA, nome), { recursive: true });
  lpadmin('-p', nome, '-E', '-v', `capture:${join(CAPTURA, nome)}`, '-D', `Fila ${nome}`, '-L', 'Balcão 2');
}
function removerFila(nome) {
  try { lpadmin('-x', nome); } catch { /* already gone */ }
}

// The scale simulator's pseudo-terminal, or a terminal that never answers.
async function simulador(args) {
  const sim = join(dirname(process.env.NERRA_PROGRAMA), 'nerra-scale-sim');
  const processo = spawn(sim, args, { stdio: ['ignore', 'pipe', 'inherit'] });
  const porta = await new Promise((resolver, falhar) => {
    let saida = '';
    processo.stdout.on('data', (d) => { saida += d; if (saida.includes('\n')) resolver(saida.split('\n')[0].trim()); });
    processo.once('exit', () => falhar(new Error('o simulador terminou')));
  });
  return { porta, parar: () => processo.kill('SIGTERM') };
}
function terminalMudo() {
  const processo = spawn('python3', ['-c',
    'import os,sys,time; m,s=os.openpty(); print(os.ttyname(s), flush=True); time.sleep(600)'],
  { stdio: ['ignore', 'pipe', 'inherit'] });
  return new Promise((resolver) => processo.stdout.once('data', (d) =>
    resolver({ porta: String(d).trim(), parar: () => processo.kill('SIGTERM') })));
}

test('the demo page, opened from disk, carries the client unchanged', () => {
  // Browsers load no module from a file: URL, so the page has the module's text inline.
  const pasta = new URL('../../clients/js/', import.meta.url);
  const modulo = readFileSync(new URL('nerra-devices.js', pasta), 'utf8');
  assert.ok(readFileSync(new URL('demo.html', pasta), 'utf8').includes(modulo),
    'demo.html: copy nerra-devices.js again between its markers');
});

describe('the client on the default settings', () => {
  let servidor, cliente;
  before(async () => {
    servidor = await iniciarServidor();
    cliente = new NerraDevices({ url: servidor.url });
  });
  after(() => servidor?.parar());

  test('texts reach the server as they were, in one session', async () => {
    for (const texto of ['abc', 'a/b ?&%#+', '.', '..', 'null', '', 'Conceição €', '%u0041 %41', '😀']) {
      assert.equal(await cliente.EchoString(texto), texto);
    }
    assert.equal(await cliente.ReverseString('abc/'), '/cba');
    const sessao = cliente.sessao;
    assert.match(sessao, /^\w+$/);
    await cliente.versao();
    assert.equal(cliente.sessao, sessao);
    assert.equal(await cliente.pesoBalanca(), '');
  });

  test('an accented label prints its letters, not their plain forms', async () => {
    const antes = jobs('Etiqueta').length;
    assert.equal(await cliente.imprimirEtiqueta('^XA^FDConceição^FS^XZ'), '{"RESULT" : "OK"}');
    const impresso = (await esperarJobs('Etiqueta', antes + 1))[antes];
    assert.equal(impresso, '^XA^FDConcei\xe7\xe3o^FS^XZ\r\n');
  });

  test('versao lists the server table and the model names in their number order', async () => {
    const v = await cliente.versao();
    assert.match(v.versao, /^\d+\.\d+\.\d+/);
    assert.deepEqual(v.metodos.slice(0, 8), ['EchoString', 'ReverseString', 'ligarBalanca', 'desligarBalanca',
      'pesoBalanca', 'imprimirEtiqueta', 'imprimirCupom', 'imprimirEspelhoPonto']);
    for (const m of ['versao', 'listarImpressoras', 'statusImpressora', 'lerPeso']) assert.ok(v.metodos.includes(m), m);
    assert.equal(v.modelosBalanca[2], 'balToledo');
    assert.equal(v.modelosBalanca.length, 31);
    assert.equal(v.modelosImpressora[1], 'ppEscPosEpson');
  });

  test('queues idle, stopped, rejecting and removed', async () => {
    const nomes = ['NerraParada', 'NerraRecusa', 'NerraRemovida'];
    nomes.forEach(criarFila);
    try {
      cups('cupsdisable', '-r', 'manutenção', 'NerraParada');
      cups('cupsreject', 'NerraRecusa');
      const lista = await cliente.listarImpressoras();
      assert.equal(lista.padrao, 'Etiqueta');
      const porNome = Object.fromEntries(lista.impressoras.map((p) => [p.nome, p]));
      assert.deepEqual(porNome.Etiqueta, { nome: 'Etiqueta', descricao: 'Etiqueta', local: '', estado: 'ociosa', motivos: [], aceitando: true });
      assert.equal(porNome.NerraParada.estado, 'parada');
      assert.ok(porNome.NerraParada.motivos.includes('paused'), JSON.stringify(porNome.NerraParada));
      assert.equal(porNome.NerraRecusa.aceitando, false);
      assert.equal(porNome.NerraRecusa.descricao, 'Fila NerraRecusa');
      assert.equal(porNome.NerraRecusa.local, 'Balcão 2');
      assert.deepEqual(await cliente.statusImpressora('nerraparada'), porNome.NerraParada);

      // Removed between listing and asking: an error naming it.
      removerFila('NerraRemovida');
      await assert.rejects(cliente.statusImpressora('NerraRemovida'), (e) =>
        e instanceof NerraDevicesError && e.status === 500 && e.metodo === 'statusImpressora' &&
        e.message === 'Impressora «NerraRemovida» não encontrada no servidor de impressão');
    } finally {
      nomes.forEach(removerFila);
    }
  });

  test('bad queue names get an error naming them, and print nothing', async () => {
    const antes = { Etiqueta: jobs('Etiqueta').length, Cupom: jobs('Cupom').length };
    for (const nome of ['Fila com espaço', 'Aspas"', 'a/b', 'Impressão', '..']) {
      const esperado = `Impressora «${nome}» não encontrada no servidor de impressão`;
      await assert.rejects(cliente.statusImpressora(nome), { name: 'NerraDevicesError', message: esperado, status: 500 });
      await assert.rejects(cliente.imprimirEtiqueta('x', { impressora: nome }), { message: esperado });
      await assert.rejects(cliente.imprimirCupom('x', { impressora: nome }), { message: esperado });
      await assert.rejects(cliente.imprimirEspelhoPonto({ COLABORADORES: [] }, { impressora: nome }), { message: esperado });
    }
    await new Promise((r) => setTimeout(r, 1000));
    assert.deepEqual({ Etiqueta: jobs('Etiqueta').length, Cupom: jobs('Cupom').length }, antes);
  });

  test('a named queue prints there with no dialog', async () => {
    const antes = jobs('Cupom').length;
    const antesEtiqueta = jobs('Etiqueta').length;
    // Headless, the dialog would take the default queue, Etiqueta.
    assert.equal(await cliente.imprimirEtiqueta('^XA^FDnomeada^FS^XZ', { impressora: 'cupom' }), '{"RESULT" : "OK"}');
    assert.match((await esperarJobs('Cupom', antes + 1))[antes], /nomeada/);
    // ... and the next document without a queue goes where it went before.
    await cliente.imprimirEtiqueta('^XA^FDpadrao^FS^XZ');
    assert.match((await esperarJobs('Etiqueta', antesEtiqueta + 1))[antesEtiqueta], /padrao/);
  });

  test('busy replies are retried until the label jobs before have printed', async () => {
    const antes = jobs('Etiqueta').length;
    const paciente = new NerraDevices({ url: servidor.url, retries: 12 });
    const respostas = await Promise.all([1, 2, 3, 4].map((n) => paciente.imprimirEtiqueta(`^XA^FDlote ${n}^FS^XZ`)));
    assert.deepEqual(respostas, Array(4).fill('{"RESULT" : "OK"}'));
    const impressos = (await esperarJobs('Etiqueta', antes + 4)).slice(antes);
    assert.deepEqual(impressos.map((j) => j.match(/lote \d/)[0]).sort(), ['lote 1', 'lote 2', 'lote 3', 'lote 4']);

    const apressado = new NerraDevices({ url: servidor.url, retries: 0 });
    const resultados = await Promise.allSettled([1, 2, 3, 4].map((n) => apressado.imprimirEtiqueta(`^XA^FDpressa ${n}^FS^XZ`)));
    const recusados = resultados.filter((r) => r.status === 'rejected').map((r) => r.reason);
    assert.ok(recusados.length > 0, 'four labels at once: some found the server busy');
    for (const e of recusados) {
      assert.ok(e instanceof NerraDevicesError && e.ocupado && e.status === 200, String(e));
      assert.equal(e.message, 'Impressão em andamento.');
    }
    await esperarJobs('Etiqueta', antes + 4 + (4 - recusados.length));
  });

  test('no server: a clear error, within the time-out', async () => {
    const ninguem = new NerraDevices({ url: 'http://127.0.0.1:9', timeoutMs: 2000 });
    await assert.rejects(ninguem.versao(), (e) => e instanceof NerraDevicesError && e.status === 0 &&
      /sem conexão com http:\/\/127\.0\.0\.1:9/.test(e.message));
  });
});

describe('the client with access rules', () => {
  let servidor;
  before(async () => {
    servidor = await iniciarServidor({ ini: '[ACESSO]\r\nPolitica=lista\r\nToken=segredo-123\r\n' });
  });
  after(() => servidor?.parar());

  test('a refusal is a NerraDevicesError with the server text and status 403; the token passes', async () => {
    const semToken = new NerraDevices({ url: servidor.url });
    await assert.rejects(semToken.listarImpressoras(), (e) =>
      e instanceof NerraDevicesError && e.status === 403 && /Token ausente ou inválido/.test(e.message));
    assert.equal(await semToken.EchoString('livre'), 'livre');  // not a device method
    const comToken = new NerraDevices({ url: servidor.url, token: 'segredo-123' });
    assert.ok(Array.isArray((await comToken.listarImpressoras()).impressoras));
  });
});

describe('silent printing from the settings', () => {
  let servidor, cliente;
  before(async () => {
    servidor = await iniciarServidor({ ini: '[IMPRESSAO]\r\nEtiquetas=Cupom\r\nRelatorios=Cupom\r\nPerguntar=0\r\n' });
    cliente = new NerraDevices({ url: servidor.url });
  });
  after(() => servidor?.parar());

  test('labels and timesheets go to their queue, the timesheet as a document with no preview', async () => {
    const antes = jobs('Cupom').length;
    const antesEtiqueta = jobs('Etiqueta').length;
    await cliente.imprimirEtiqueta('^XA^FDsilenciosa^FS^XZ');
    assert.match((await esperarJobs('Cupom', antes + 1))[antes], /silenciosa/);
    await cliente.imprimirEspelhoPonto({ COLABORADORES: [{ NOME: 'João', CODIGO: '7' }] });
    assert.match((await esperarJobs('Cupom', antes + 2, 30000))[antes + 1], /^%PDF-/);
    assert.equal(jobs('Etiqueta').length, antesEtiqueta);
    assert.doesNotMatch(servidor.log(), /Gerados|nenhuma impressora/);
  });
});

describe('statusImpressora of the receipt printer on a serial port', () => {
  // An ESC/POS printer's real-time status on a pseudo-terminal: drawer closed, cover open, paper
  // near its end.
  const impressora = `import os, tty
m, s = os.openpty(); tty.setraw(m); print(os.ttyname(s), flush=True)
respostas = {1: 0x16, 2: 0x16, 4: 0x1e}; b = b''
while True:
    b += os.read(m, 64)
    while (i := b.find(b'\\x10\\x04')) >= 0 and len(b) >= i + 3:
        n = b[i + 2]; b = b[i + 3:]
        if n in respostas: os.write(m, bytes([respostas[n]]))`;
  let servidor, processo;
  before(async () => {
    processo = spawn('python3', ['-c', impressora], { stdio: ['ignore', 'pipe', 'inherit'] });
    const porta = await new Promise((r) => processo.stdout.once('data', (d) => r(String(d).trim())));
    lpadmin('-p', 'NerraPos', '-E', '-v', `serial:${porta}?baud=9600`);
    servidor = await iniciarServidor({ ini: '[PATH]\r\nDrivePrint=1\r\n[IMPRESSAO]\r\nCupons=NerraPos\r\n' });
  });
  after(async () => {
    await servidor?.parar();
    removerFila('NerraPos');
    processo?.kill('SIGTERM');
  });

  test('carries the bits the printer answers; other queues have none', async () => {
    const cliente = new NerraDevices({ url: servidor.url });
    const pos = await cliente.statusImpressora('NerraPos');
    assert.deepEqual(pos.pos, { erro: false, poucoPapel: true, semPapel: false, gavetaAberta: false, offLine: false, tampaAberta: true, erroLeitura: false });
    assert.equal((await cliente.statusImpressora('Cupom')).pos, undefined);
    // The list does not open ports: no bits there.
    assert.ok((await cliente.listarImpressoras()).impressoras.every((p) => p.pos === undefined));
  });
});

describe('lerPeso', () => {
  let servidor, cliente, balanca;
  const iniciar = async (porta, extra = '') => {
    servidor = await iniciarServidor({ ini: `[PATH]\r\nBalanca=2\r\nPortaSerial=${porta}\r\nBaudRate=9600\r\nDataBits=8\r\nTimeOut=1000\r\n${extra}` });
    cliente = new NerraDevices({ url: servidor.url });
  };
  const encerrar = async () => { await servidor?.parar(); balanca?.parar(); servidor = balanca = undefined; };

  test('a stable weight, read with the scale switched off and left off', async () => {
    balanca = await simulador(['--modelo', 'balToledo', '--peso', '1.234']);
    await iniciar(balanca.porta);
    try {
      const antes = Date.now();
      const l = await cliente.lerPeso();
      assert.equal(l.peso, 1.234);
      assert.equal(l.situacao, 'estavel');
      assert.equal(l.codigo, 1.234);
      assert.equal(l.resposta, '\x0201234\x03');
      assert.ok(Math.abs(Date.parse(l.lidoEm) - antes) < 5000, l.lidoEm);
      assert.ok(l.ms > 0 && l.ms < 1000, String(l.ms));
      assert.equal(l.idadeMs, undefined);
      // Left as found: switching it on now works, and reading again while on leaves it on.
      assert.equal(await cliente.ligarBalanca(), '{"RESULT" : "OK"}');
      assert.equal((await cliente.lerPeso()).situacao, 'estavel');
      assert.equal(await cliente.desligarBalanca(), '{"RESULT" : "OK"}');
    } finally { await encerrar(); }
  });

  test('unstable, overload and negative weights keep the component code', async () => {
    for (const [args, situacao, codigo] of [[['--instavel', '99'], 'instavel', -1], [['--sobrecarga'], 'sobrecarga', -10], [['--negativo'], 'negativo', -2]]) {
      balanca = await simulador(['--modelo', 'balToledo', ...args]);
      await iniciar(balanca.porta);
      try {
        const l = await cliente.lerPeso();
        assert.deepEqual([l.situacao, l.codigo, l.peso], [situacao, codigo, 0], JSON.stringify(l));
      } finally { await encerrar(); }
    }
  });

  test('a scale that does not answer, and one that is not there', async () => {
    balanca = await terminalMudo();
    await iniciar(balanca.porta);
    try {
      const l = await cliente.lerPeso();
      assert.deepEqual([l.situacao, l.resposta, l.peso], ['sem_resposta', '', 0], JSON.stringify(l));
      assert.ok(l.ms >= 900, String(l.ms));
    } finally { await encerrar(); }
    await iniciar('/nerra-sem-pasta/ttyS9');  // a path the port cannot even be created at
    try {
      const l = await cliente.lerPeso();
      assert.equal(l.situacao, 'erro');
      assert.ok(l.mensagem.length > 0, JSON.stringify(l));
    } finally { await encerrar(); }
  });

  test('while monitoring, the last weight read and its age; nothing is sent', async () => {
    balanca = await simulador(['--modelo', 'balToledo', '--peso', '2.5']);
    await iniciar(balanca.porta, 'Monitorar=1\r\n');
    try {
      const sem = await cliente.lerPeso();  // off: an ordinary reading
      assert.equal(sem.peso, 2.5);
      await cliente.ligarBalanca();
      const l = await cliente.lerPeso();
      assert.equal(l.peso, 2.5);
      assert.equal(typeof l.idadeMs, 'number');
      assert.equal(l.ms, 0);
    } finally { await encerrar(); }
  });
});
