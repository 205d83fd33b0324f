// The page around ZORIVAN's WebAssembly program: files into drive C: (the
// program's in-memory file system), the configuration, keys, the canvas.
// Nothing here sends anything anywhere: the only requests are for the page's
// own files and, when asked, the ?pictures= files next to the page.
'use strict';

(function () {
  const MAX_BYTES = 256 * 1024 * 1024;  // all files of drive C: together
  const DRIVE = '/c';                    // drive C:
  const CONFIG = '/config';              // drive Z:, the page's environ.par
  const $ = (id) => document.getElementById(id);
  const canvas = $('canvas');
  const statusLine = $('status');

  let FS = null;            // the program's file system, once it runs
  let state = 'loading';   // loading, idle, running, ended
  let restartAfterEnd = false;
  let driveBytes = 0;
  let pictureArgs = [];    // the ?pictures= names, in order
  let keysScript = '';
  let userEnviron = null;  // bytes of an environ.par the user gave
  let lastExitCode = null;

  // The picture at one pixel per adapter pixel (Save PNG and the canvas both
  // come from it) and the geometry of the last paint.
  const frameCanvas = document.createElement('canvas');
  const prescaleCanvas = document.createElement('canvas');
  let frameAspect = [4, 3];
  let paintPending = false;
  let lastPaint = { width: 0, height: 0 };
  const timing = { keyAt: 0, keyToPaint: [], firstPaintAt: 0, runtimeAt: 0 };

  function setStatus(text, isError) {
    statusLine.textContent = text;
    statusLine.classList.toggle('error', !!isError);
  }

  function mib(bytes) { return (bytes / 1048576).toFixed(1) + ' MiB'; }
  function showMemory() { $('memory').textContent = 'C: ' + mib(driveBytes) + ' of ' + mib(MAX_BYTES); }

  // ---- the canvas ------------------------------------------------------
  // Sharp scaling: the picture is first enlarged by whole numbers on each
  // axis (every adapter pixel the same block of pixels), then smoothed the
  // rest of the way, so that one-pixel lines stay even at any page size.
  function blit() {
    paintPending = false;
    lastBlitAt = performance.now();
    const dpr = window.devicePixelRatio || 1;
    const box = canvas.getBoundingClientRect();
    const outW = Math.max(1, Math.round(box.width * dpr));
    const outH = Math.max(1, Math.round(box.height * dpr));
    if (canvas.width !== outW || canvas.height !== outH) { canvas.width = outW; canvas.height = outH; }
    const ctx = canvas.getContext('2d');
    ctx.fillStyle = '#000';
    ctx.fillRect(0, 0, outW, outH);
    if (!frameCanvas.width) return;
    const r = Module.scaling(frameCanvas.width, frameCanvas.height, frameAspect[0], frameAspect[1], outW, outH);
    let source = frameCanvas;
    if (r.linear && (r.factorX > 1 || r.factorY > 1)) {
      prescaleCanvas.width = frameCanvas.width * r.factorX;
      prescaleCanvas.height = frameCanvas.height * r.factorY;
      const p = prescaleCanvas.getContext('2d');
      p.imageSmoothingEnabled = false;
      p.drawImage(frameCanvas, 0, 0, prescaleCanvas.width, prescaleCanvas.height);
      source = prescaleCanvas;
    }
    ctx.imageSmoothingEnabled = r.linear;
    ctx.imageSmoothingQuality = 'high';
    ctx.drawImage(source, r.x, r.y, r.width, r.height);
    lastPaint = { width: frameCanvas.width, height: frameCanvas.height };
    if (timing.keyAt) { timing.keyToPaint.push(performance.now() - timing.keyAt); timing.keyAt = 0; }
    if (!timing.firstPaintAt) timing.firstPaintAt = performance.now();
    const p = paintWaiters;
    paintWaiters = [];
    for (const resolve of p) resolve(lastPaint);
    settle();
  }
  // A picture goes to the canvas at once when none went in the last frame
  // (a key's answer is not held back), else at the next refresh, so that a
  // movie that draws faster than the screen shows every refresh's last one.
  let lastBlitAt = -1e9;
  function schedulePaint() {
    if (paintPending) return;
    if (performance.now() - lastBlitAt >= 15) { blit(); return; }
    paintPending = true;
    requestAnimationFrame(blit);
  }
  window.addEventListener('resize', () => requestAnimationFrame(blit));

  function imageFrom(ptr, width, height) {
    return new ImageData(new Uint8ClampedArray(Module.HEAPU8.buffer, ptr, width * height * 4).slice(), width, height);
  }

  function savePng(name) {
    if (!frameCanvas.width) { setStatus('There is no picture to save yet.', true); return; }
    frameCanvas.toBlob((blob) => download(blob, name || 'zorivan.png'), 'image/png');
  }
  function download(blob, name) {
    const a = document.createElement('a');
    a.href = URL.createObjectURL(blob);
    a.download = name;
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(a.href), 10000);
  }

  // ---- waiting under ASYNCIFY -----------------------------------------
  let wakeUp = null;
  let wakeTimer = 0;
  const channel = new MessageChannel();
  channel.port1.onmessage = () => wake();
  // Tests and the benchmark wait for "the program waits for a key and its
  // screen is on the canvas" and for the end of a run.
  let waitingForKey = false;
  let reading = 0;  // file inputs and drops still being read
  let paintWaiters = [];
  let waiters = [];
  function settle() {
    const ready = reading === 0 &&
      (state === 'running' ? waitingForKey && !paintPending : state !== 'loading');
    if (!ready) return;  // a paint still to come calls settle again
    const w = waiters;
    waiters = [];
    for (const resolve of w) resolve(state);
  }
  function wake() {
    if (wakeTimer) { clearTimeout(wakeTimer); wakeTimer = 0; }
    const w = wakeUp;
    wakeUp = null;
    if (w) w();
  }

  // The program's side of the page, called from web_front_end.cpp.
  const programSide = {
    paint(ptr, width, height, ax, ay) {
      if (frameCanvas.width !== width || frameCanvas.height !== height) {
        frameCanvas.width = width; frameCanvas.height = height;
      }
      frameCanvas.getContext('2d').putImageData(imageFrom(ptr, width, height), 0, 0);
      frameAspect = [ax, ay];
      $('hint').style.display = 'none';
      schedulePaint();
    },
    wait(timeoutMs, forKey, resolve) {
      wakeUp = resolve;
      if (forKey && !waitingForKey) { waitingForKey = true; settle(); }
      if (timeoutMs === 0) channel.port2.postMessage(0);
      else if (timeoutMs > 0) wakeTimer = setTimeout(wake, timeoutMs);
    },
    bell() {
      const s = $('screen');
      s.classList.add('bell');
      setTimeout(() => s.classList.remove('bell'), 120);
    },
    snap(name, ptr, width, height) {
      const c = document.createElement('canvas');
      c.width = width; c.height = height;
      c.getContext('2d').putImageData(imageFrom(ptr, width, height), 0, 0);
      c.toBlob((blob) => download(blob, name.split(/[\\/]/).pop()), 'image/png');
    },
  };

  // ---- keys ------------------------------------------------------------
  // Key-down events go to the program's key rules (the window's): the key's
  // place on the keyboard (code), its modifiers, and the text it types.
  const latched = { Alt: false, Ctrl: false };
  let leftAltDown = false;

  // `text` as a C string in the program's buffer (two halves of 512 bytes).
  function cString(text, offset = 0) {
    const at = Module._zorivan_buffer() + offset;
    Module.stringToUTF8(text, at, 512);
    return at;
  }

  function sendKey(name) {
    if (state !== 'running') return false;
    waitingForKey = false;
    timing.keyAt = performance.now();
    const ok = Module._zorivan_key(cString(name)) === 0;
    wake();
    return ok;
  }
  function sendChar(text) {
    if (state !== 'running') return;
    waitingForKey = false;
    timing.keyAt = performance.now();
    Module._zorivan_keydown(cString(''), 0, cString(text, 512));
    wake();
  }

  document.addEventListener('keyup', (e) => { if (e.code === 'AltLeft') leftAltDown = false; });
  window.addEventListener('blur', () => { leftAltDown = false; });
  document.addEventListener('keydown', (e) => {
    if (e.code === 'AltLeft') leftAltDown = true;
    const t = e.target;
    if (t && (t.tagName === 'INPUT' || t.tagName === 'SELECT' || t.tagName === 'TEXTAREA' ||
              (t.tagName === 'BUTTON' && (e.key === 'Enter' || e.key === ' ')))) return;
    if (state !== 'running' || e.metaKey || e.isComposing) return;
    const flags = (e.shiftKey ? 1 : 0) | (e.ctrlKey ? 2 : 0) | (e.altKey ? 4 : 0) |
      (e.altKey && leftAltDown ? 8 : 0) | (e.getModifierState('NumLock') ? 16 : 0) | (e.repeat ? 32 : 0);
    const text = [...e.key].length === 1 ? e.key : '';
    timing.keyAt = performance.now();
    waitingForKey = false;
    const result = Module._zorivan_keydown(cString(e.code), flags, cString(text, 512));
    if (result & 1) e.preventDefault();
    if (result & 2) {
      if (document.fullscreenElement) document.exitFullscreen();
      else $('screen').requestFullscreen().catch(() => {});
    }
    wake();
  });

  $('keybar').addEventListener('click', (e) => {
    const b = e.target.closest('button');
    if (!b) return;
    if (b.dataset.mod) {
      latched[b.dataset.mod] = !latched[b.dataset.mod];
      b.setAttribute('aria-pressed', String(latched[b.dataset.mod]));
      return;
    }
    if (b.dataset.char) { sendChar(b.dataset.char); }
    else {
      let name = b.dataset.key;
      if (/^F/.test(name)) name = (latched.Alt ? 'Alt-' : latched.Ctrl ? 'Ctrl-' : '') + name;
      sendKey(name);
    }
    for (const m of Object.keys(latched)) {
      latched[m] = false;
      document.querySelector('[data-mod="' + m + '"]').setAttribute('aria-pressed', 'false');
    }
    canvas.focus();
  });

  // ---- files: drive C: -------------------------------------------------
  function ensureDir(path) {
    let at = '';
    for (const part of path.split('/').filter(Boolean)) {
      at += '/' + part;
      try { FS.mkdir(at); } catch (err) { /* there already */ }
    }
  }
  function fileSize(path) { try { return FS.stat(path).size; } catch (err) { return 0; } }
  function cleanPath(relative) {
    return relative.split(/[\\/]/).filter((p) => p && p !== '.' && p !== '..').join('/');
  }

  // An entry of files to add: its path under C:, its size, and how to read it
  // (a file the cap refuses is never read).
  function entryOf(path, size, read) { return { path, size, read }; }
  function bytesEntry(path, bytes) { return entryOf(path, bytes.length, async () => bytes); }
  function fileEntry(path, file) { return entryOf(path, file.size, async () => new Uint8Array(await file.arrayBuffer())); }

  // Adds entries to drive C:; returns a summary for the status.
  async function addFiles(entries) {
    const refused = [];
    let added = 0, environ = false;
    // The shallowest environ.par is the configuration (a dropped folder's
    // own, not one of its sub-folders'); every file also goes on the drive.
    let config = null;
    for (const e of entries) {
      const rel = cleanPath(e.path);
      if (/^(.*\/)?environ\.par$/i.test(rel) && (!config || rel.split('/').length < config.depth)) {
        config = { depth: rel.split('/').length, entry: e };
      }
    }
    if (config) { environ = true; setEnviron(await config.entry.read(), true); }
    for (const e of entries) {
      const rel = cleanPath(e.path);
      if (!rel) continue;
      const target = DRIVE + '/' + rel;
      const replaced = fileSize(target);
      if (driveBytes - replaced + e.size > MAX_BYTES) { refused.push(rel + ' (' + mib(e.size) + ')'); continue; }
      const bytes = await e.read();
      ensureDir(target.slice(0, target.lastIndexOf('/')));
      FS.writeFile(target, bytes);
      driveBytes += bytes.length - replaced;
      added++;
    }
    showMemory();
    return { added, refused, environ };
  }

  function report(result) {
    let text = '';
    if (result.added) text += 'Added ' + result.added + ' file' + (result.added === 1 ? '' : 's') + ' to drive C:. ';
    if (result.environ) text += 'environ.par taken as the configuration. ';
    if (result.refused.length) {
      text += 'Not added, since the files in the page may hold ' + mib(MAX_BYTES) + ' in all (' +
        mib(driveBytes) + ' used): ' + result.refused.slice(0, 5).join(', ') +
        (result.refused.length > 5 ? ' and ' + (result.refused.length - 5) + ' more' : '') + '. ';
    }
    if (state === 'running' && (result.added || result.environ)) {
      text += 'The running program keeps what it has: load a new file with Alt-F1…Alt-F10, or press Restart to load them all.';
    }
    setStatus(text.trim() || 'No files were added.', result.refused.length > 0);
  }

  async function takeFiles(fileList) {
    const entries = [];
    for (const f of fileList) {
      entries.push(fileEntry(f.webkitRelativePath || f.name, f));
    }
    return entries;
  }

  // A dropped folder, walked whole (a reader gives its entries in batches).
  async function walk(entry, prefix, out) {
    if (entry.isFile) {
      const file = await new Promise((ok, fail) => entry.file(ok, fail));
      out.push(fileEntry(prefix + file.name, file));
    } else if (entry.isDirectory) {
      const reader = entry.createReader();
      for (;;) {
        const batch = await new Promise((ok, fail) => reader.readEntries(ok, fail));
        if (!batch.length) break;
        for (const e of batch) await walk(e, prefix + entry.name + '/', out);
      }
    }
  }

  // Files from an input or a drop: `read` gives their entries. One batch at
  // a time, so that the cap holds for drops that overlap.
  let fileQueue = Promise.resolve();
  function filesArrived(read) {
    reading++;
    fileQueue = fileQueue.then(() => takeBatch(read));
    return fileQueue;
  }
  async function takeBatch(read) {
    try {
      const result = await addFiles(await read());
      report(result);
      if ((state === 'idle' || state === 'ended') && (result.added || result.environ)) start();
    } catch (err) {
      setStatus('The files could not be read: ' + (err.message || err), true);
    } finally {
      reading--;
      settle();
    }
  }

  for (const id of ['files', 'folder']) {
    $(id).addEventListener('change', (e) => {
      const files = [...e.target.files];
      e.target.value = '';
      setStatus('Reading ' + files.length + ' file' + (files.length === 1 ? '' : 's') + '…');
      filesArrived(() => takeFiles(files));
    });
  }

  const screenBox = $('screen');
  screenBox.addEventListener('dragover', (e) => { e.preventDefault(); screenBox.classList.add('drop'); });
  screenBox.addEventListener('dragleave', () => screenBox.classList.remove('drop'));
  screenBox.addEventListener('drop', async (e) => {
    e.preventDefault();
    screenBox.classList.remove('drop');
    const items = [...(e.dataTransfer.items || [])];
    const roots = items.map((i) => i.webkitGetAsEntry && i.webkitGetAsEntry()).filter(Boolean);
    const files = [...e.dataTransfer.files];
    setStatus('Reading the dropped files…');
    await filesArrived(async () => {
      const entries = [];
      if (roots.length) { for (const r of roots) await walk(r, '', entries); }
      else entries.push(...await takeFiles(files));
      return entries;
    });
  });
  // A drop anywhere else on the page must not open the file in the tab.
  window.addEventListener('dragover', (e) => e.preventDefault());
  window.addEventListener('drop', (e) => e.preventDefault());

  // ---- configuration: environ.par on drive Z: ---------------------------
  function environText() {
    return $('adapter').value + '\r\n\r\n\r\n' + ($('set-colour').value | 0) + '\r\n' + ($('clear-colour').value | 0) + '\r\n';
  }
  function setEnviron(bytes, fromUser) {
    if (fromUser) {
      userEnviron = bytes;
      const lines = new TextDecoder('latin1').decode(bytes).split(/\r\n|\r|\n/);
      const kind = (lines[0] || '').trim().toLowerCase();
      if ([...$('adapter').options].some((o) => o.value === kind)) $('adapter').value = kind;
      if (/^\s*[-+]?\d+\s*$/.test(lines[3] || '')) $('set-colour').value = parseInt(lines[3], 10);
      if (/^\s*[-+]?\d+\s*$/.test(lines[4] || '')) $('clear-colour').value = parseInt(lines[4], 10);
    }
    ensureDir(CONFIG);
    FS.writeFile(CONFIG + '/environ.par', userEnviron || new TextEncoder().encode(environText()));
  }
  for (const id of ['adapter', 'set-colour', 'clear-colour']) {
    $(id).addEventListener('change', () => {
      userEnviron = null;
      setEnviron(null, false);
      if (state === 'running') setStatus('The new configuration takes effect at the next start (Restart).');
    });
  }

  // ---- the run ---------------------------------------------------------
  function start() {
    if (state === 'running') {
      restartAfterEnd = true;
      waitingForKey = false;
      Module._zorivan_end();
      wake();
      return;
    }
    state = 'running';
    $('start').textContent = 'Restart';
    $('hint').style.display = 'none';
    $('output').textContent = '';
    setEnviron(null, false);
    canvas.focus();
    const args = ['Z:\\'].concat(pictureArgs).join('\n');
    Module.ccall('zorivan_run', 'number', ['string', 'string'], [args, keysScript], { async: true })
      .then((code) => ended(code), (err) => ended(null, err));
    keysScript = '';  // a script plays once, at the first start
  }
  function ended(code, err) {
    state = 'ended';
    waitingForKey = false;
    lastExitCode = code;
    document.body.dataset.exitCode = String(code);
    $('start').textContent = 'Start';
    if (err) setStatus('ZORIVAN stopped with an error: ' + err, true);
    else if (code === -2) setStatus('keys=: ' + $('output').textContent.trim(), true);
    else setStatus('ZORIVAN has ended (exit code ' + code + '). Press Start to run it again; your files are still here.');
    if (restartAfterEnd) { restartAfterEnd = false; start(); }
    settle();
  }
  $('start').addEventListener('click', () => start());
  $('start-empty').addEventListener('click', (e) => { e.preventDefault(); start(); });
  $('save-png').addEventListener('click', () => savePng(null));

  // ---- start-up: ?demo, ?pictures=, keys= -------------------------------
  function rawParam(name) {
    // keys= is read without turning '+' into a blank: '+500 Esc' is a timed key.
    for (const part of location.search.slice(1).split('&')) {
      const eq = part.indexOf('=');
      const key = eq < 0 ? part : part.slice(0, eq);
      if (decodeURIComponent(key) === name) return eq < 0 ? '' : decodeURIComponent(part.slice(eq + 1));
    }
    return null;
  }

  function loadDemo() {
    return new Promise((ok, fail) => {
      if (window.ZorivanDemo) { ok(window.ZorivanDemo); return; }
      const s = document.createElement('script');
      s.src = 'demo.js';
      s.onload = () => ok(window.ZorivanDemo);
      s.onerror = () => fail(new Error('demo.js could not be loaded'));
      document.head.appendChild(s);
    });
  }
  function fromBase64(text) {
    const raw = atob(text);
    const bytes = new Uint8Array(raw.length);
    for (let i = 0; i < raw.length; i++) bytes[i] = raw.charCodeAt(i);
    return bytes;
  }

  async function fetchPictures(list) {
    if (!/^https?:$/.test(location.protocol)) {
      throw new Error('?pictures= needs the page served over http (a browser fetches no files for a page opened from disk); open the files with Open files… instead');
    }
    const entries = [], failed = [];
    for (const name of list) {
      const url = new URL(name, location.href);
      if (url.origin !== location.origin) { failed.push(name + ' (not beside this page)'); continue; }
      try {
        const response = await fetch(url, { credentials: 'same-origin' });
        if (!response.ok) { failed.push(name + ' (' + response.status + ')'); continue; }
        const base = decodeURIComponent(url.pathname.split('/').pop());
        entries.push(bytesEntry(base, new Uint8Array(await response.arrayBuffer())));
        if (!/^environ\.par$/i.test(base)) pictureArgs.push(base);
      } catch (err) { failed.push(name + ' (' + err.message + ')'); }
    }
    return { entries, failed };
  }

  async function begin() {
    timing.runtimeAt = performance.now();
    FS = Module.FS;
    ensureDir(DRIVE);
    setEnviron(null, false);
    showMemory();
    keysScript = rawParam('keys') || '';
    try {
      if (rawParam('demo') !== null) {
        const demo = await loadDemo();
        await addFiles(Object.entries(demo.files).map(([path, b64]) => bytesEntry(path, fromBase64(b64))));
        setStatus('The samples are on drive C:.');
        start();
        return;
      }
      const pictures = rawParam('pictures');
      if (pictures) {
        const { entries, failed } = await fetchPictures(pictures.split(',').map((s) => s.trim()).filter(Boolean));
        const result = await addFiles(entries);
        if (failed.length) setStatus('Not fetched: ' + failed.join(', '), true);
        else report(result);
        start();
        return;
      }
      setStatus('Ready. Your files stay in this page.');
    } catch (err) {
      setStatus(String(err.message || err), true);
    }
    if (state === 'loading') { state = 'idle'; settle(); }
  }

  // Hooks for the page's tests and the benchmark (read-only views).
  window.zorivanPage = {
    state: () => state,
    exitCode: () => lastExitCode,
    status: () => statusLine.textContent,
    output: () => $('output').textContent,
    framePixels() {
      if (!frameCanvas.width) return null;
      const d = frameCanvas.getContext('2d').getImageData(0, 0, frameCanvas.width, frameCanvas.height);
      let s = '';
      for (let i = 0; i < d.data.length; i += 8192) s += String.fromCharCode.apply(null, d.data.subarray(i, i + 8192));
      return { width: d.width, height: d.height, rgba: btoa(s) };
    },
    painted: () => lastPaint,
    // Resolves at the next picture on the canvas, with its size.
    // Resolves once the files given so far are on the drive, with the status.
    filesDone: () => fileQueue.then(() => statusLine.textContent),
    nextPaint: () => new Promise((resolve) => paintWaiters.push(resolve)),
    memory: () => $('memory').textContent,
    screenText: () => Module.UTF8ToString(Module._zorivan_screen_text()),
    // Resolves once the program waits for a key with its screen painted, or
    // has ended; gives the state.
    settled: () => new Promise((resolve) => { waiters.push(resolve); settle(); }),
    timing: () => timing,
  };

  window.Module = Object.assign(window.Module || {}, {
    noInitialRun: true,
    print: (text) => { $('output').textContent += text + '\n'; },
    printErr: (text) => console.warn(text),
    zorivanPage: programSide,
    // How a picture goes into the canvas, from the program's own geometry
    // (the window's sharp scaling): its place, the whole-number prescale of
    // each axis, and whether the rest is linear filtering.
    scaling(w, h, ax, ay, outW, outH) {
      const at = Module._zorivan_scaling(w, h, ax, ay, outW, outH) >> 2;
      const r = Module.HEAP32;
      return { x: r[at], y: r[at + 1], width: r[at + 2], height: r[at + 3],
        factorX: r[at + 4], factorY: r[at + 5], linear: r[at + 6] === 1 };
    },
    onRuntimeInitialized: begin,
  });
  if (window.ZorivanWasm) window.Module.wasmBinary = fromBase64(window.ZorivanWasm);
})();
