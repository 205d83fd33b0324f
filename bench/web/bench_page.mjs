// The page's figures (make bench-web; not a test): page ready from disk, key
// to the picture in the canvas and to the frame on the screen, the hosted
// build's size, and a long key script in Node
// under WebAssembly against the native program, each as a median of runs.
//
//   node --experimental-websocket bench_page.mjs WEB_DIR NODE_ZORIVAN_JS NATIVE_ZORIVAN SAMPLES
import { spawnSync } from 'node:child_process';
import { cpSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { gzipSync } from 'node:zlib';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { Browser } from '../../tests/web/chromium.mjs';

const [WEB, NODE_JS, NATIVE, SAMPLES] = process.argv.slice(2);
const ROUNDS = Number(process.env.ROUNDS || 5000);
const median = (xs) => { const s = [...xs].sort((a, b) => a - b); return s[Math.floor(s.length / 2)]; };
const pct = (xs, p) => { const s = [...xs].sort((a, b) => a - b); return s[Math.min(s.length - 1, Math.floor(s.length * p))]; };
const ms = (x) => x.toFixed(1) + ' ms';

async function pageFigures() {
  const browser = await Browser.launch();
  try {
    const url = pathToFileURL(join(WEB, 'zorivan.html')).href + '?demo';
    // Page ready: from the start of navigation to the home screen's pixels in
    // the canvas (the browser shows them at its next refresh); the runtime's
    // start: to the program compiled, instantiated and its runtime started.
    const ready = [], runtime = [];
    for (let i = 0; i < 11; i++) {
      const page = await browser.newPage();
      await page.goto(url);
      await page.eval('zorivanPage.settled()');
      const t = await page.eval('zorivanPage.timing()');
      if (i > 0) { ready.push(t.firstPaintAt); runtime.push(t.runtimeAt); }  // the first run warms the caches
      await browser.send('Target.closeTarget', { targetId: page.targetId });
    }
    console.log(`page ready from disk (?demo): median ${ms(median(ready))} of ${ready.length}, ` +
      `min ${ms(Math.min(...ready))}, max ${ms(Math.max(...ready))}; of which the runtime's start ` +
      `(program compiled and instantiated) median ${ms(median(runtime))}`);

    // Key to paint, two ways, F3 (a VGA picture) and Esc (the home screen)
    // in turn, each key once the program waits again with its picture on
    // the canvas. (1) The page's own figure: from the key-down event's time
    // stamp (when the browser took the key) to the last picture the program
    // painted for it in the canvas. (2) What a person sees: Chromium's own
    // input-to-screen latency (EventLatency in a trace), from the key event
    // to the presentation of the frame that shows the picture; it includes
    // the wait for the screen's next refresh and the browser's composing.
    const keys = [['F3', 'F3', 114], ['Escape', 'Escape', 27]];
    const page = await browser.newPage();
    await page.goto(url);
    await page.eval('zorivanPage.settled()');
    for (let i = 0; i < 40; i++) {
      for (const [key, code, kc] of keys) {
        await page.key(key, code, kc);
        await page.eval('zorivanPage.settled()');
      }
    }
    const k = await page.eval('zorivanPage.timing().keyToPaint');
    const pictures = k.filter((_, i) => i % 2 === 0), texts = k.filter((_, i) => i % 2 === 1);
    console.log(`key to picture in the canvas: F3 (VGA picture) median ${ms(median(pictures))}, 90% ${ms(pct(pictures, 0.9))}; ` +
      `Esc (home screen) median ${ms(median(texts))}, 90% ${ms(pct(texts, 0.9))} (${k.length} keys)`);

    const events = [];
    const collect = (m) => { if (m.method === 'Tracing.dataCollected') events.push(...m.params.value); };
    browser.listeners.push(collect);
    const complete = browser.event('Tracing.tracingComplete');
    await browser.send('Tracing.start', { traceConfig: { includedCategories: ['input', 'benchmark'] }, transferMode: 'ReportEvents' });
    for (let i = 0; i < 20; i++) {
      for (const [key, code, kc] of keys) {
        await page.key(key, code, kc);
        await page.eval('zorivanPage.settled()');
        // Past the frame that shows it, before the next key.
        await page.eval('new Promise((resolve) => setTimeout(resolve, 50))');
      }
    }
    await browser.send('Tracing.end');
    await complete;
    browser.listeners.splice(browser.listeners.indexOf(collect), 1);
    const begun = new Map(), presses = [];
    for (const e of events.filter((x) => x.name === 'EventLatency').sort((a, b) => a.ts - b.ts)) {
      const id = e.id2?.local ?? e.id;
      if (e.ph === 'b') begun.set(id, e);
      else if (e.ph === 'e' && begun.has(id)) {
        const b = begun.get(id);
        begun.delete(id);
        if (b.args?.event_latency?.event_type === 'KEY_PRESSED') presses.push((e.ts - b.ts) / 1000);
      }
    }
    // (Both keys together: a trace may hold a press more, which would put
    // the two kinds out of step.)
    console.log(`key to the frame on the screen (Chromium's EventLatency, F3 and Esc together): ` +
      `median ${ms(median(presses))}, 90% ${ms(pct(presses, 0.9))} (${presses.length} key presses)`);
  } finally {
    await browser.close();
  }
}

function bundle() {
  const sizes = ['zorivan.js', 'zorivan.wasm'].map((f) => {
    const raw = readFileSync(join(WEB, f));
    return [f, raw.length, gzipSync(raw, { level: 9 }).length];
  });
  const total = sizes.reduce((a, s) => a + s[2], 0);
  console.log('hosted build: ' + sizes.map(([f, r, g]) => `${f} ${(r / 1024).toFixed(0)} KiB (${(g / 1024).toFixed(1)} KiB gzip)`).join(', ') +
    `; ${(total / 1024).toFixed(1)} KiB gzip in all (${total} bytes)`);
}

// One round: load a picture into F1 at the prompt, show it, back, list the
// directory.
function script(rounds) {
  return 'Alt-F1 "vga.cmp" Enter F1 Esc D "*.cmp" Enter\n'.repeat(rounds) + 'q\n';
}

// Each program's time on the clock and its processor time (user + system,
// the program's and every thread's: for Node also its compiler's and
// collector's threads), the median of 9 runs of each, the programs taking
// turns so that a change in the machine's load falls on both. The clock is
// what a person waits for; processor time is what a loaded machine disturbs
// less.
//
// Node reads every certificate named in NODE_EXTRA_CA_CERTS when it starts,
// before any script runs: where the environment names the system's bundle
// (a build machine's proxy, say), that is 35 ms of a 25 ms start. The
// program opens no connection, so its runs go without it.
const RUNS = 9;
function timeRuns(programs, dir, keys) {
  const env = { ...process.env, PC_DISPLAY: 'headless', PC_KEYS: keys, PC_DRIVES: 'C=' + dir };
  delete env.NODE_EXTRA_CA_CERTS;
  const base = join(dir, '..', 'run');
  const runs = programs.map(() => ({ walls: [], cpus: [], out: '' }));
  for (let i = 0; i < RUNS; i++) {
    programs.forEach(([command, args], k) => {
      // bash's `times` gives the children's processor time to the millisecond.
      const started = performance.now();
      const r = spawnSync('bash', ['-c', '"$@" > "$0.out"; s=$?; times > "$0.times"; exit $s', base, command, ...args],
        { cwd: dir, encoding: 'utf8', env });
      runs[k].walls.push(performance.now() - started);
      if (r.status !== 0) throw new Error(command + ' failed: ' + r.stderr);
      const children = readFileSync(base + '.times', 'utf8').trim().split('\n')[1];
      const [user, system] = children.split(/\s+/).map((t) => {
        const [, m, sec] = t.match(/^(\d+)m([\d.]+)s$/);
        return (Number(m) * 60 + Number(sec)) * 1000;
      });
      runs[k].cpus.push(user + system);
      runs[k].out = readFileSync(base + '.out', 'utf8');
    });
  }
  return runs.map((r) => ({ wall: median(r.walls), cpu: median(r.cpus), out: r.out }));
}

function keyScript() {
  const top = mkdtempSync(join(tmpdir(), 'zorivan-bench-'));
  try {
    const dir = join(top, 'c');
    cpSync(SAMPLES, dir, { recursive: true });
    const keys = join(top, 'keys.txt');
    const programs = [[NATIVE, ['.']], [process.execPath, ['--no-experimental-fetch', NODE_JS, '.']]];
    writeFileSync(keys, script(ROUNDS));
    const [native, wasm] = timeRuns(programs, dir, keys);
    // The fixed cost of each: start, read the configuration, quit.
    writeFileSync(keys, 'q\n');
    const [nativeStart, wasmStart] = timeRuns(programs, dir, keys);
    const same = native.out === wasm.out;
    const ratio = (a, b) => (a / Math.max(b, 1)).toFixed(2) + 'x';
    console.log(`${ROUNDS}-round key script (load, show, directory)` + (same ? ' (same output)' : ' (OUTPUT DIFFERS)') + ':');
    for (const [what, key] of [['time on the clock', 'wall'], ['processor time', 'cpu']]) {
      console.log(`  ${what}: native ${ms(native[key])}, Node under WebAssembly ${ms(wasm[key])}: ` +
        `${ratio(wasm[key], native[key])}; start and quit alone ${ms(nativeStart[key])} and ` +
        `${ms(wasmStart[key])}; the rounds alone ${ratio(wasm[key] - wasmStart[key], native[key] - nativeStart[key])}`);
    }
  } finally {
    rmSync(top, { recursive: true, force: true });
  }
}

bundle();
keyScript();
await pageFigures();
