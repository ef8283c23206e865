// Headless Chromium driven over its DevTools pipe (file descriptors 3 and 4), so the tests need
// no WebSocket client and no npm package.
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

const CHROMIUM = process.env.CHROMIUM || '/usr/bin/chromium';

export class Chromium {
  // prefixo: a command that runs Chromium (e.g. in a network namespace, see lna.mjs).
  static async abrir({ flags = [], env = {}, prefixo = [] } = {}) {
    const perfil = mkdtempSync(join(tmpdir(), 'nerra-chromium-'));
    const args = [
      '--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
      '--disable-dev-shm-usage', '--remote-debugging-pipe', `--user-data-dir=${perfil}`, ...flags, 'about:blank',
    ];
    const [executavel, ...antes] = [...prefixo, CHROMIUM];
    const processo = spawn(executavel, [...antes, ...args], {
      stdio: ['ignore', 'ignore', 'pipe', 'pipe', 'pipe'],
      env: { ...process.env, ...env },
    });
    const chromium = new Chromium(processo, perfil);
    processo.stderr.on('data', (d) => { chromium.stderr += d; });
    await chromium.enviar('Target.setDiscoverTargets', { discover: false });
    return chromium;
  }

  constructor(processo, perfil) {
    this.processo = processo;
    this.perfil = perfil;
    this.stderr = '';
    this.proximo = 1;
    this.pendentes = new Map();
    this.console = [];
    let resto = Buffer.alloc(0);
    processo.stdio[4].on('data', (pedaco) => {
      resto = Buffer.concat([resto, pedaco]);
      for (let fim; (fim = resto.indexOf(0)) >= 0; resto = resto.subarray(fim + 1)) {
        this.receber(JSON.parse(resto.subarray(0, fim).toString('utf8')));
      }
    });
    processo.on('exit', () => {
      for (const { falhar } of this.pendentes.values()) falhar(new Error('o Chromium terminou: ' + this.stderr.slice(-2000)));
      this.pendentes.clear();
    });
  }

  receber(mensagem) {
    if (mensagem.id && this.pendentes.has(mensagem.id)) {
      const { resolver, falhar } = this.pendentes.get(mensagem.id);
      this.pendentes.delete(mensagem.id);
      if (mensagem.error) falhar(new Error(JSON.stringify(mensagem.error)));
      else resolver(mensagem.result);
    } else if (mensagem.method === 'Runtime.consoleAPICalled') {
      this.console.push(mensagem.params.args.map((a) => a.value ?? a.description).join(' '));
    } else if (mensagem.method === 'Runtime.exceptionThrown') {
      this.console.push('exceção: ' + mensagem.params.exceptionDetails.text);
    } else if (mensagem.method === 'Log.entryAdded') {
      this.console.push(`${mensagem.params.entry.level}: ${mensagem.params.entry.text}`);
    }
  }

  enviar(method, params = {}, sessionId) {
    const id = this.proximo++;
    const mensagem = JSON.stringify({ id, method, params, ...(sessionId ? { sessionId } : {}) });
    return new Promise((resolver, falhar) => {
      this.pendentes.set(id, { resolver, falhar });
      this.processo.stdio[3].write(mensagem + '\0');
    });
  }

  // Loads a page and waits until it has written its outcome into #result and set data-done
  // on it; answers that text.
  async resultado(url, { tempoMs = 30000 } = {}) {
    const { targetId } = await this.enviar('Target.createTarget', { url: 'about:blank' });
    const { sessionId } = await this.enviar('Target.attachToTarget', { targetId, flatten: true });
    await this.enviar('Runtime.enable', {}, sessionId);
    await this.enviar('Log.enable', {}, sessionId);
    await this.enviar('Page.navigate', { url }, sessionId);
    const limite = Date.now() + tempoMs;
    const expressao = `(() => { const e = document.getElementById('result');
      return e && e.hasAttribute('data-done') ? e.textContent : null; })()`;
    try {
      while (Date.now() < limite) {
        const { result } = await this.enviar('Runtime.evaluate', { expression: expressao, returnByValue: true }, sessionId);
        if (result && typeof result.value === 'string') return result.value;
        await new Promise((r) => setTimeout(r, 100));
      }
      throw new Error(`a página ${url} não terminou em ${tempoMs} ms; console: ${this.console.join(' | ')}`);
    } finally {
      await this.enviar('Target.closeTarget', { targetId }).catch(() => {});
    }
  }

  // Grants an origin permissions (e.g. 'localNetwork', 'loopbackNetwork' for the local-network
  // checks). Chromium resets the origin's other permissions at each grant, so name them all.
  concederPermissoes(origem, permissoes) {
    return this.enviar('Browser.grantPermissions', { origin: origem, permissions: permissoes });
  }

  async fechar() {
    await this.enviar('Browser.close').catch(() => {});
    await new Promise((r) => {
      if (this.processo.exitCode !== null) return r();
      const t = setTimeout(() => { this.processo.kill('SIGKILL'); r(); }, 5000);
      this.processo.on('exit', () => { clearTimeout(t); r(); });
    });
    rmSync(this.perfil, { recursive: true, force: true });
  }
}
