// The page end to end in headless Chromium: opened from disk (zorivan.html)
// and from a static server on 127.0.0.1 (index.html), compared with the
// native program's headless front end on the same files.
//
// Environment: PC_WEB_DIR (the built page), PC_NATIVE_ZORIVAN (the native
// program, for the reference snaps and dumps), PC_SOURCE_DIR (samples/),
// PC_TEST_OUT (where screenshots of the page are left for a person to see).
import { test as nodeTest, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { createServer } from 'node:http';
import { cpSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync, existsSync, statSync, linkSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, extname } from 'node:path';
import { pathToFileURL } from 'node:url';
import { Browser } from './chromium.mjs';
import { decodePng, firstDifference } from './png.mjs';

// A hung page fails its test after a minute instead of stalling the run.
const test = (name, fn) => nodeTest(name, { timeout: 60000 }, fn);

const WEB = process.env.PC_WEB_DIR;
const NATIVE = process.env.PC_NATIVE_ZORIVAN;
const SAMPLES = join(process.env.PC_SOURCE_DIR, 'samples');
const OUT = process.env.PC_TEST_OUT || tmpdir();
assert.ok(WEB && existsSync(join(WEB, 'index.html')), 'PC_WEB_DIR must hold the built page');
assert.ok(NATIVE && existsSync(NATIVE), 'PC_NATIVE_ZORIVAN must name the native zorivan');

const work = mkdtempSync(join(tmpdir(), 'zorivan-page-test-'));
let browser, server, origin;

// The native program on `dir` as drive C: (its current directory), headless,
// playing `script`: its standard output.
function native(dir, script, args = ['.']) {
  const keys = join(work, 'keys-' + Math.random().toString(36).slice(2));
  writeFileSync(keys, script);
  const r = spawnSync(NATIVE, args, {
    cwd: dir, encoding: 'utf8',
    env: { ...process.env, PC_DISPLAY: 'headless', PC_KEYS: keys, PC_DRIVES: 'C=' + dir },
  });
  assert.equal(r.error, undefined);
  return r.stdout;
}

// The 26 lines of the first dump in headless output.
function firstDump(stdout) {
  return stdout.split('\n').slice(0, 26).join('\n') + '\n';
}

function copySamples(name) {
  const dir = join(work, name);
  cpSync(SAMPLES, dir, { recursive: true });
  return dir;
}

const types = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm' };
function serve() {
  // The page's files, and the samples under /plots/ (for ?pictures=).
  server = createServer((req, res) => {
    const path = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    const file = path.startsWith('/plots/') ? join(SAMPLES, path.slice(7)) : join(WEB, path === '/' ? 'index.html' : path);
    if (path.includes('..') || !existsSync(file) || !statSync(file).isFile()) { res.writeHead(404); res.end(); return; }
    res.writeHead(200, { 'content-type': types[extname(file)] || 'application/octet-stream' });
    res.end(readFileSync(file));
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => {
    origin = 'http://127.0.0.1:' + server.address().port;
    resolve();
  }));
}

before(async () => {
  await serve();
  browser = await Browser.launch();
});
after(async () => {
  await browser?.close();
  await new Promise((resolve) => server ? server.close(resolve) : resolve());
  rmSync(work, { recursive: true, force: true });
});

const fileUrl = (query) => pathToFileURL(join(WEB, 'zorivan.html')).href + query;
const httpUrl = (query) => origin + '/index.html' + query;

async function open(url) {
  const page = await browser.newPage();
  await page.goto(url);
  return page;
}
async function closePage(page, shot) {
  if (shot) writeFileSync(join(OUT, shot), await page.screenshot());
  await browser.send('Target.closeTarget', { targetId: page.targetId });
}
const settled = (page) => page.eval('zorivanPage.settled()');
const screenText = (page) => page.eval('zorivanPage.screenText()');

const KEYS = {
  F1: ['F1', 'F1', 112], F3: ['F3', 'F3', 114], Esc: ['Escape', 'Escape', 27],
  q: ['q', 'KeyQ', 81, 0, 'q'], Enter: ['Enter', 'Enter', 13, 0, '\r'],
};
async function press(page, name) {
  await page.key(...KEYS[name]);
  return settled(page);
}

async function framePixels(page) {
  const f = await page.eval('zorivanPage.framePixels()');
  assert.ok(f, 'the page has painted a picture');
  return { width: f.width, height: f.height, rgba: Buffer.from(f.rgba, 'base64') };
}

// How many canvas pixels are not black: the picture reached the visible canvas.
const litCanvasPixels = (page) => page.eval(`(() => {
  const c = document.getElementById('canvas');
  const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
  let n = 0;
  for (let i = 0; i < d.length; i += 4) if (d[i] | d[i + 1] | d[i + 2]) n++;
  return n;
})()`);

// The visible canvas against the picture at one pixel per adapter pixel
// (framePixels) with each pixel made a `factor` x `factor` block: the first
// differing pixel, or null; and the canvas's size on the page in device
// pixels. (Compared in the page: a canvas's pixels are too many to fetch.)
const canvasAgainstEnlarged = (page, factor) => page.eval(`(() => {
  const c = document.getElementById('canvas');
  const box = c.getBoundingClientRect();
  const shown = c.getContext('2d').getImageData(0, 0, c.width, c.height);
  const f = zorivanPage.framePixels();
  const picture = Uint8Array.from(atob(f.rgba), (ch) => ch.charCodeAt(0));
  const size = [box.width * devicePixelRatio, box.height * devicePixelRatio];
  if (c.width !== f.width * ${factor} || c.height !== f.height * ${factor}) {
    return { size, difference: 'canvas ' + c.width + 'x' + c.height + ', picture ' + f.width + 'x' + f.height };
  }
  for (let y = 0; y < c.height; y++) {
    for (let x = 0; x < c.width; x++) {
      const a = (y * c.width + x) * 4, b = (Math.floor(y / ${factor}) * f.width + Math.floor(x / ${factor})) * 4;
      for (let k = 0; k < 4; k++) {
        if (shown.data[a + k] !== picture[b + k]) return { size, difference: 'pixel (' + x + ', ' + y + ') differs' };
      }
    }
  }
  return { size, difference: null };
})()`);

// Resizes the page so that its screen box is `width` x `height` CSS pixels
// of `scale` device pixels each, and waits for the page to have drawn again.
async function resizeScreen(page, width, height, scale = 1) {
  for (let tries = 0; tries < 3; tries++) {
    const [w, h] = await page.eval(`(() => { const b = document.getElementById('screen');
      return [innerWidth - b.clientWidth, innerHeight - b.clientHeight]; })()`);
    await page.send('Emulation.setDeviceMetricsOverride', { width: width + w, height: height + h, deviceScaleFactor: scale, mobile: false });
    await page.eval('new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)))');
    const box = await page.eval(`(() => { const b = document.getElementById('screen'); return [b.clientWidth, b.clientHeight]; })()`);
    if (box[0] === width && box[1] === height) return;
  }
  assert.fail('the screen box did not take the size asked');
}

// Gives `paths` to the file input `inputId` and waits for its change event
// (a browser reads a directory's names before it fires).
async function setFiles(page, inputId, paths) {
  await page.eval(`window.__changed = new Promise((resolve) =>
    document.getElementById('${inputId}').addEventListener('change', resolve, { once: true })); 1`);
  const { result } = await page.send('Runtime.evaluate', { expression: `document.getElementById('${inputId}')` });
  await page.send('DOM.setFileInputFiles', { objectId: result.objectId, files: paths });
  await page.eval('window.__changed.then(() => 1)');
}

// Drops `paths` on the screen as a person's drop would arrive: a drop event
// whose DataTransfer holds the files. (Headless Chromium carries no drag and
// drop of host files, so the files come through an input of the test's own.)
async function dropFiles(page, paths) {
  await page.eval(`(() => {
    const input = document.createElement('input');
    input.type = 'file'; input.multiple = true; input.id = '__drop'; input.style.display = 'none';
    document.body.appendChild(input);
    window.__picked = new Promise((resolve) => input.addEventListener('change', resolve, { once: true }));
    return 1;
  })()`);
  const { result } = await page.send('Runtime.evaluate', { expression: `document.getElementById('__drop')` });
  await page.send('DOM.setFileInputFiles', { objectId: result.objectId, files: paths });
  await page.eval(`window.__picked.then(() => {
    const input = document.getElementById('__drop');
    const data = new DataTransfer();
    for (const f of input.files) data.items.add(f);
    input.remove();
    const screen = document.getElementById('screen');
    screen.dispatchEvent(new DragEvent('dragover', { dataTransfer: data, bubbles: true, cancelable: true }));
    screen.dispatchEvent(new DragEvent('drop', { dataTransfer: data, bubbles: true, cancelable: true }));
    return 1;
  })`);
}

test('?demo from disk shows the home screen of the samples, as the native program does', async () => {
  const page = await open(fileUrl('?demo'));
  assert.equal(await settled(page), 'running');
  const expected = firstDump(native(copySamples('home'), 'dump q'));
  assert.equal(await screenText(page), expected);
  assert.ok(await litCanvasPixels(page) > 10000, 'the home screen is on the canvas');
  await closePage(page, 'page-home-file.png');
});

test('?demo over http: F3 puts on the canvas the pixels of the headless snap; no request leaves the page\'s site', async () => {
  const dir = copySamples('f3');
  native(dir, 'F3 snap f3.png Esc q');
  const snap = decodePng(readFileSync(join(dir, 'f3.png')));
  const page = await browser.newPage();
  const requests = [];
  browser.listeners.push((msg) => {
    if (msg.sessionId === page.sessionId && msg.method === 'Network.requestWillBeSent') requests.push(msg.params.request.url);
  });
  await page.send('Network.enable');
  await page.goto(httpUrl('?demo'));
  assert.equal(await settled(page), 'running');
  assert.equal(await press(page, 'F3'), 'running');
  assert.equal(firstDifference(await framePixels(page), snap), null);
  assert.ok(await litCanvasPixels(page) > 10000, 'the picture is on the canvas');
  // At a whole-number scale (the screen resized for 2x), the canvas on the
  // page is the snap with every pixel a 2 x 2 block, placed 1:1 on the
  // screen's pixels: at one device pixel a CSS pixel, and at two.
  await resizeScreen(page, 1284, 964);
  assert.deepEqual(await canvasAgainstEnlarged(page, 2), { size: [1280, 960], difference: null });
  await resizeScreen(page, 642, 482, 2);
  assert.deepEqual(await canvasAgainstEnlarged(page, 2), { size: [1280, 960], difference: null });
  const fetched = requests.filter((u) => !u.startsWith('data:') && !u.startsWith('blob:'))
    .map((u) => u.replace(origin, '').replace(/\?.*$/, '')).sort();
  assert.deepEqual(fetched, ['/demo.js', '/index.html', '/zorivan.js', '/zorivan.wasm']);
  await closePage(page, 'page-f3-http.png');
});

test('a file given through the file input loads into a slot and shows; Save PNG gives the snap', async () => {
  const dir = mkdtempSync(join(work, 'input-'));
  cpSync(join(SAMPLES, 'vga.cmp'), join(dir, 'vga.cmp'));
  cpSync(join(SAMPLES, 'environ.par'), join(dir, 'environ.par'));
  native(dir, 'F1 snap f1.png Esc q');
  const snap = decodePng(readFileSync(join(dir, 'f1.png')));

  const page = await open(fileUrl(''));
  assert.equal(await settled(page), 'idle');
  await setFiles(page, 'files', [join(dir, 'vga.cmp'), join(dir, 'environ.par')]);
  assert.equal(await settled(page), 'running');
  const home = (await screenText(page)).split('\n');
  assert.equal(home[7], 'F 1    C:\\VGA.CMP');
  assert.equal(await press(page, 'F1'), 'running');
  assert.equal(firstDifference(await framePixels(page), snap), null);

  const downloads = mkdtempSync(join(work, 'downloads-'));
  await browser.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads, eventsEnabled: true });
  const done = browser.event('Browser.downloadProgress', undefined, (p) => p.state === 'completed');
  await page.eval(`document.getElementById('save-png').click()`);
  await done;
  const saved = readdirSync(downloads);
  assert.deepEqual(saved, ['zorivan.png']);
  assert.equal(firstDifference(decodePng(readFileSync(join(downloads, saved[0]))), snap), null);
  await closePage(page, 'page-file-input.png');
});

test('an environ.par among the files is the configuration, and the page shows what it says', async () => {
  const dir = mkdtempSync(join(work, 'hercules-'));
  for (const f of ['environ.par', 'herc.pic']) cpSync(join(SAMPLES, 'hercules', f), join(dir, f));
  native(dir, 'F1 snap f1.png Esc q');
  const snap = decodePng(readFileSync(join(dir, 'f1.png')));
  const page = await open(fileUrl(''));
  await setFiles(page, 'files', [join(dir, 'herc.pic'), join(dir, 'environ.par')]);
  assert.equal(await settled(page), 'running');
  assert.equal(await page.eval(`document.getElementById('adapter').value`), 'hercules');
  assert.equal(await press(page, 'F1'), 'running');
  assert.equal(firstDifference(await framePixels(page), snap), null);
  await closePage(page, 'page-hercules.png');
});

test('the page\'s controls make the configuration when no environ.par is given', async () => {
  const dir = mkdtempSync(join(work, 'controls-'));
  cpSync(join(SAMPLES, 'ega.pic'), join(dir, 'ega.pic'));
  writeFileSync(join(dir, 'environ.par'), 'ega\r\n\r\n\r\n4\r\n63\r\n');
  native(dir, 'F1 snap f1.png Esc q');
  const snap = decodePng(readFileSync(join(dir, 'f1.png')));
  const page = await open(fileUrl(''));
  await page.eval(`(() => {
    const set = (id, v) => { const e = document.getElementById(id); e.value = v; e.dispatchEvent(new Event('change')); };
    set('adapter', 'ega'); set('set-colour', '4'); set('clear-colour', '63');
    return 1;
  })()`);
  await setFiles(page, 'files', [join(dir, 'ega.pic')]);
  assert.equal(await settled(page), 'running');
  assert.equal(await press(page, 'F1'), 'running');
  assert.equal(firstDifference(await framePixels(page), snap), null);
  await closePage(page);
});

for (const key of ['Esc', 'q']) {
  test(`${key} on the home screen ends the run and the page says so`, async () => {
    const page = await open(fileUrl('?demo'));
    assert.equal(await settled(page), 'running');
    let state = await press(page, key);
    if (state === 'running') state = await press(page, key === 'Esc' ? 'Esc' : 'q');
    assert.equal(state, 'ended');
    assert.equal(await page.eval('zorivanPage.exitCode()'), 0);
    assert.match(await page.eval('zorivanPage.status()'), /ZORIVAN has ended \(exit code 0\)/);
    await closePage(page, key === 'q' ? 'page-ended.png' : undefined);
  });
}

test('?pictures= over http loads the named files into the slots in order', async () => {
  const page = await open(httpUrl('?pictures=plots/movie/frame02.cmp,plots/vga.pic'));
  assert.equal(await settled(page), 'running');
  const home = (await screenText(page)).split('\n');
  assert.equal(home[7], 'F 1    C:\\FRAME02.CMP');
  assert.equal(home[8], 'F 2    C:\\VGA.PIC');
  await closePage(page);
});

test('?pictures= from disk says it needs http, and the page stays usable', async () => {
  const page = await open(fileUrl('?pictures=vga.pic'));
  assert.equal(await settled(page), 'idle');
  assert.match(await page.eval('zorivanPage.status()'), /needs the page served over http/);
  await closePage(page);
});

test('keys= plays a key script after the start', async () => {
  const dir = copySamples('keys');
  const expected = native(dir, 'F3 Esc dump q').split('\n').slice(0, 26).join('\n') + '\n';
  const page = await open(fileUrl('?demo&keys=' + encodeURIComponent('F3 Esc dump')));
  assert.equal(await settled(page), 'running');
  assert.equal(await page.eval('zorivanPage.output()'), expected);
  await closePage(page);
});

// ---- bad input -----------------------------------------------------------

// The dumps (26 lines each) in a run's output.
function dumps(text) {
  const lines = text.split('\n');
  const out = [];
  for (let i = 0; i + 26 <= lines.length; i += 26) out.push(lines.slice(i, i + 26).join('\n'));
  return out;
}

// Opens the page from disk with keys=`script`, gives it `paths` through the
// input `inputId` and waits until the script has played.
async function runWithFiles(inputId, paths, script) {
  const page = await open(fileUrl('?keys=' + encodeURIComponent(script)));
  assert.equal(await settled(page), 'idle');
  await setFiles(page, inputId, paths);
  assert.equal(await settled(page), 'running');
  return page;
}

test('a file that is no picture and a 50 MB file: the program says so, as natively, and goes on', async () => {
  const dir = mkdtempSync(join(work, 'bad-'));
  cpSync(join(SAMPLES, 'environ.par'), join(dir, 'environ.par'));
  writeFileSync(join(dir, 'notes.pic'), 'just some notes, not a picture\n');
  writeFileSync(join(dir, 'big.cmp'), Buffer.alloc(50 * 1024 * 1024));
  const script = 'Alt-F1 "notes.pic" Enter dump Alt-F2 "big.cmp" Enter dump';
  const expected = dumps(native(dir, script + ' q')).slice(0, 2);
  const page = await runWithFiles('files', ['notes.pic', 'big.cmp', 'environ.par'].map((f) => join(dir, f)), script);
  assert.match(await page.eval('zorivanPage.status()'), /^Added 3 files to drive C:/);
  const got = dumps(await page.eval('zorivanPage.output()'));
  assert.deepEqual(got, expected);
  assert.match(got[0], /Unknown picture type/);
  // Still at the keyboard: Q ends the run the usual way.
  assert.equal(await press(page, 'q'), 'ended');
  await closePage(page);
});

test('files past the 256 MiB cap are not added, the page says which, and the rest stay', async () => {
  const dir = mkdtempSync(join(work, 'cap-'));
  const big = join(dir, 'big1.cmp');
  writeFileSync(big, Buffer.alloc(50 * 1024 * 1024));
  const paths = [big];
  for (let i = 2; i <= 6; i++) { linkSync(big, join(dir, `big${i}.cmp`)); paths.push(join(dir, `big${i}.cmp`)); }
  const page = await runWithFiles('files', paths, '');
  const status = await page.eval('zorivanPage.status()');
  assert.match(status, /^Added 5 files to drive C:\. Not added, since the files in the page may hold 256\.0 MiB in all \(250\.0 MiB used\): big6\.cmp \(50\.0 MiB\)/);
  assert.equal(await page.eval('zorivanPage.memory()'), 'C: 250.0 MiB of 256.0 MiB');
  assert.equal(await press(page, 'q'), 'ended');
  await closePage(page);
});

test('a folder of 2,000 files is taken whole, and its listing is the native one', async () => {
  const dir = mkdtempSync(join(work, 'many-'));
  mkdirSync(join(dir, 'plots'));
  const frame = readFileSync(join(SAMPLES, 'movie', 'frame01.cmp'));
  for (let i = 1; i <= 2000; i++) writeFileSync(join(dir, 'plots', `p${String(i).padStart(4, '0')}.cmp`), frame);
  cpSync(join(SAMPLES, 'environ.par'), join(dir, 'environ.par'));
  const script = 'P "plots" Enter D "*.cmp" Enter dump';
  const expected = dumps(native(dir, script + ' Esc q'))[0];
  // The folder input gives the folder's own name as the first part of each path.
  const page = await runWithFiles('folder', [join(dir, 'plots')], script);
  assert.match(await page.eval('zorivanPage.status()'), /^Added 2000 files to drive C:/);
  assert.equal(dumps(await page.eval('zorivanPage.output()'))[0], expected);
  await closePage(page);
});

test('a drop during a movie adds the files without stopping or spoiling the movie', async () => {
  const extra = mkdtempSync(join(work, 'drop-'));
  cpSync(join(SAMPLES, 'vga.pic'), join(extra, 'dropped.pic'));
  const page = await open(fileUrl('?demo&keys=' + encodeURIComponent('F "movie\\*.cmp" Enter M "10" Enter')));
  // The movie runs: pictures keep coming while the program only polls.
  let paint = await page.eval('zorivanPage.nextPaint()');
  while (paint.width !== 640 || paint.height !== 480) paint = await page.eval('zorivanPage.nextPaint()');
  await dropFiles(page, [join(extra, 'dropped.pic')]);
  assert.match(await page.eval('zorivanPage.filesDone()'), /^Added 1 file to drive C:\. The running program keeps what it has/);
  // Still playing after the drop.
  paint = await page.eval('zorivanPage.nextPaint()');
  assert.equal(paint.height, 480);
  // Esc stops the movie; the program waits for keys again.
  assert.equal(await press(page, 'Esc'), 'running');
  // Restart: the dropped file is loaded with the others.
  await page.eval(`document.getElementById('start').click()`);
  assert.equal(await settled(page), 'running');
  assert.ok((await screenText(page)).includes('C:\\DROPPED.PIC'), await screenText(page));
  await closePage(page);
});
