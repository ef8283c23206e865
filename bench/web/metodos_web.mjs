// Times lerPeso and listarImpressoras through the JavaScript client, one call at a time.
import { NerraDevices } from '../../clients/js/nerra-devices.js';

const [url, leituras, listas] = [process.argv[2], Number(process.argv[3]), Number(process.argv[4])];
const cliente = new NerraDevices({ url });

async function medir(n, chamada) {
  const tempos = [];
  let ultimo;
  for (let i = 0; i < n; ++i) {
    const t0 = process.hrtime.bigint();
    ultimo = await chamada();
    tempos.push(Number(process.hrtime.bigint() - t0) / 1e6);
  }
  tempos.sort((a, b) => a - b);
  const q = (p) => tempos[Math.min(tempos.length - 1, Math.floor(p * tempos.length))].toFixed(1);
  return { p50: q(0.5), p99: q(0.99), max: tempos.at(-1).toFixed(1), ultimo };
}

const peso = await medir(leituras, () => cliente.lerPeso());
if (peso.ultimo.situacao !== 'estavel') throw new Error('the simulator did not answer: ' + JSON.stringify(peso.ultimo));
// Toledo: a 1-byte request and a 7-byte reply, 10 bits per byte (8N1) at 9600 baud.
const linhaMs = ((1 + peso.ultimo.resposta.length) * 10 * 1000) / 9600;
console.log(`lerPeso (balToledo, 9600 baud), ${leituras} reads: p50 ${peso.p50} ms, p99 ${peso.p99} ms, ` +
  `max ${peso.max} ms; server's own read time ${peso.ultimo.ms} ms; line time ${linhaMs.toFixed(1)} ms ` +
  `(${((100 * linhaMs) / Number(peso.p50)).toFixed(1)} % of p50)`);

const lista = await medir(listas, () => cliente.listarImpressoras());
console.log(`listarImpressoras, ${lista.ultimo.impressoras.length} queues, ${listas} calls: ` +
  `p50 ${lista.p50} ms, p99 ${lista.p99} ms, max ${lista.max} ms`);
