// Headless Chromium for the page's tests and benchmark, driven over its
// DevTools protocol with Node's own WebSocket client (no packages): start a
// browser with a fresh profile, open pages, send commands, await events.
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

const FLAGS = ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync',
  '--disable-extensions', '--mute-audio', '--remote-debugging-port=0'];

export class Browser {
  static async launch({ width = 1000, height = 760 } = {}) {
    const profile = mkdtempSync(join(tmpdir(), 'zorivan-chromium-'));
    const proc = spawn(process.env.CHROMIUM || 'chromium',
      [...FLAGS, '--user-data-dir=' + profile, `--window-size=${width},${height}`, 'about:blank'],
      { stdio: ['ignore', 'ignore', 'pipe'] });
    // The browser says where its DevTools endpoint listens on standard error.
    const url = await new Promise((resolve, reject) => {
      let text = '';
      proc.stderr.on('data', (chunk) => {
        text += chunk;
        const m = /DevTools listening on (ws:\/\/\S+)/.exec(text);
        if (m) resolve(m[1]);
      });
      proc.on('exit', (code) => reject(new Error('chromium exited (' + code + '): ' + text.slice(-2000))));
    });
    const browser = new Browser(proc, profile, url);
    await browser.connect();
    return browser;
  }

  constructor(proc, profile, url) {
    this.proc = proc;
    this.profile = profile;
    this.url = url;
    this.nextId = 1;
    this.pending = new Map();
    this.listeners = [];
    this.waiting = new Set();  // the rejects of event() promises
    this.closed = null;
  }

  connect() {
    this.ws = new WebSocket(this.url);
    this.ws.onmessage = (m) => {
      const msg = JSON.parse(m.data);
      if (msg.id && this.pending.has(msg.id)) {
        const { resolve, reject } = this.pending.get(msg.id);
        this.pending.delete(msg.id);
        if (msg.error) reject(new Error(msg.error.message + (msg.error.data ? ': ' + msg.error.data : '')));
        else resolve(msg.result);
      } else if (msg.method) {
        for (const l of [...this.listeners]) l(msg);
      }
    };
    // A closed connection fails every command and event still awaited,
    // rather than leaving them to hang (a reply of more than about 4 MiB has
    // closed it: compare large results inside the page).
    this.ws.onclose = (e) => {
      this.closed = new Error(`DevTools connection closed (code ${e.code}${e.reason ? ', ' + e.reason : ''})`);
      for (const { reject } of this.pending.values()) reject(this.closed);
      this.pending.clear();
      for (const reject of this.waiting) reject(this.closed);
      this.waiting.clear();
    };
    return new Promise((resolve, reject) => { this.ws.onopen = resolve; this.ws.onerror = reject; });
  }

  send(method, params = {}, sessionId) {
    if (this.closed) return Promise.reject(this.closed);
    const id = this.nextId++;
    const msg = { id, method, params };
    if (sessionId) msg.sessionId = sessionId;
    this.ws.send(JSON.stringify(msg));
    return new Promise((resolve, reject) => this.pending.set(id, { resolve, reject }));
  }

  // The next event `method` (of `sessionId` when given) that `match` accepts.
  event(method, sessionId, match = () => true) {
    if (this.closed) return Promise.reject(this.closed);
    const awaited = new Promise((resolve, reject) => {
      const l = (msg) => {
        if (msg.method === method && (!sessionId || msg.sessionId === sessionId) && match(msg.params)) {
          this.listeners.splice(this.listeners.indexOf(l), 1);
          this.waiting.delete(reject);
          resolve(msg.params);
        }
      };
      this.listeners.push(l);
      this.waiting.add(reject);
    });
    // One left behind (goto's load event after a failed navigation) fails
    // whoever still awaits it when the connection closes, not the process.
    awaited.catch(() => {});
    return awaited;
  }

  async newPage() {
    const { targetId } = await this.send('Target.createTarget', { url: 'about:blank' });
    const { sessionId } = await this.send('Target.attachToTarget', { targetId, flatten: true });
    const page = new Page(this, sessionId, targetId);
    await page.send('Page.enable');
    await page.send('Runtime.enable');
    return page;
  }

  async close() {
    try { await this.send('Browser.close'); } catch (err) { /* already gone */ }
    await new Promise((resolve) => {
      if (this.proc.exitCode !== null) resolve();
      else this.proc.on('exit', resolve);
    });
    try { this.ws.close(); } catch (err) { /* closed */ }
    rmSync(this.profile, { recursive: true, force: true });
  }
}

export class Page {
  constructor(browser, sessionId, targetId) {
    this.browser = browser;
    this.sessionId = sessionId;
    this.targetId = targetId;
    this.console = [];
    browser.listeners.push((msg) => {
      if (msg.sessionId !== sessionId) return;
      if (msg.method === 'Runtime.consoleAPICalled') {
        this.console.push(msg.params.args.map((a) => a.value ?? a.description).join(' '));
      } else if (msg.method === 'Runtime.exceptionThrown') {
        this.console.push('exception: ' + JSON.stringify(msg.params.exceptionDetails).slice(0, 2000));
      }
    });
  }

  send(method, params = {}) { return this.browser.send(method, params, this.sessionId); }

  async goto(url) {
    const loaded = this.browser.event('Page.loadEventFired', this.sessionId);
    const r = await this.send('Page.navigate', { url });
    if (r.errorText) throw new Error('navigate ' + url + ': ' + r.errorText);
    await loaded;
  }

  // The value of `expression` in the page (promises awaited).
  async eval(expression) {
    const r = await this.send('Runtime.evaluate', { expression, awaitPromise: true, returnByValue: true });
    if (r.exceptionDetails) {
      throw new Error('in page: ' + (r.exceptionDetails.exception?.description || r.exceptionDetails.text));
    }
    return r.result.value;
  }

  // A key pressed and released, as a keyboard sends it.
  async key(key, code, keyCode, modifiers = 0, text) {
    const base = { key, code, windowsVirtualKeyCode: keyCode, nativeVirtualKeyCode: keyCode, modifiers };
    await this.send('Input.dispatchKeyEvent', { type: text ? 'keyDown' : 'rawKeyDown', ...base, ...(text ? { text } : {}) });
    await this.send('Input.dispatchKeyEvent', { type: 'keyUp', ...base });
  }

  async screenshot() {
    const { data } = await this.send('Page.captureScreenshot', { format: 'png' });
    return Buffer.from(data, 'base64');
  }
}
