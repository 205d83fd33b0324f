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

  // The program's last picture (its size; 0 before the first), the screen
  // box it is scaled for, and when the last key came and the last picture
  // went in.
  let picture = { width: 0, height: 0 };
  let outSize = null;  // the screen box in device pixels, once known
  // keyAt: the time stamp of a key-down (or key-bar click) the program has
  // not yet answered; paintedAt: when the last picture went into the canvas;
  // keyToPaint: from each key to the last picture the program painted for it.
  const timing = { keyAt: 0, paintedAt: 0, keyToPaint: [], firstPaintAt: 0, runtimeAt: 0 };

  function setStatus(text, isError) {
    statusLine.textContent = text;
    statusLine.classList.toggle('error', !!isError);
  }

  function mib(bytes) { return (bytes / 1048576).toFixed(1) + ' MiB'; }
  function showMemory() { $('memory').textContent = 'C: ' + mib(driveBytes) + ' of ' + mib(MAX_BYTES); }

  // ---- the canvas ------------------------------------------------------
  // The canvas has the picture's place on the screen, in device pixels, and
  // the program fills it with the picture sharp-scaled (whole-number
  // enlargement, then linear filtering; raster/sharp_scale.h), so that
  // one-pixel lines stay even at any page size and the browser only copies
  // the canvas to the screen. A picture costs one scaling in the program and
  // one copy into the canvas.
  const screenBox = $('screen');
  // Opaque: the browser copies the canvas to the screen without blending.
  const screenContext = canvas.getContext('2d', { alpha: false });
  function measure() {
    const dpr = window.devicePixelRatio || 1;
    const box = screenBox.getBoundingClientRect();
    outSize = [Math.max(1, Math.round(box.width * dpr)), Math.max(1, Math.round(box.height * dpr))];
  }
  // Puts the program's picture on the canvas, scaled for the screen box.
  function show() {
    if (!outSize) measure();
    const at = Module._zorivan_show(outSize[0], outSize[1]) >> 2;
    const [x, y, w, h, pixels] = Module.HEAP32.subarray(at, at + 5);
    if (!w || !h) return;
    if (canvas.width !== w || canvas.height !== h) { canvas.width = w; canvas.height = h; }
    const dpr = window.devicePixelRatio || 1;
    const place = [x / dpr + 'px', y / dpr + 'px', w / dpr + 'px', h / dpr + 'px'];
    const style = canvas.style;
    if (style.left !== place[0]) style.left = place[0];
    if (style.top !== place[1]) style.top = place[1];
    if (style.width !== place[2]) style.width = place[2];
    if (style.height !== place[3]) style.height = place[3];
    const data = new Uint8ClampedArray(Module.HEAPU8.buffer, pixels, w * h * 4);
    screenContext.putImageData(new ImageData(data, w, h), 0, 0);
  }
  // A new size of the screen box, or of its device pixels (the page zoomed,
  // the window moved to another screen): the picture again, scaled anew.
  const resized = new ResizeObserver(() => {
    measure();
    if (picture.width) show();
  });
  try { resized.observe(screenBox, { box: 'device-pixel-content-box' }); } catch (err) { resized.observe(screenBox); }

  // The program's new picture (web_front_end.cpp).
  function paint(width, height) {
    show();
    if (!picture.width) $('hint').style.display = 'none';
    picture = { width, height };
    timing.paintedAt = performance.now();
    if (!timing.firstPaintAt) timing.firstPaintAt = timing.paintedAt;
    const p = paintWaiters;
    paintWaiters = [];
    for (const resolve of p) resolve(picture);
  }

  // The program rests: its answer to the last key is on the canvas.
  function answered() {
    if (timing.keyAt && timing.paintedAt > timing.keyAt) timing.keyToPaint.push(timing.paintedAt - timing.keyAt);
    timing.keyAt = 0;
  }

  // The last picture at one pixel per adapter pixel (Save PNG, the tests).
  function pictureData() {
    const at = Module._zorivan_shown_picture() >> 2;
    const [width, height, pixels] = Module.HEAP32.subarray(at, at + 3);
    if (!width) return null;
    return new ImageData(new Uint8ClampedArray(Module.HEAPU8.buffer, pixels, width * height * 4).slice(), width, height);
  }
  function canvasOf(image) {
    const c = document.createElement('canvas');
    c.width = image.width; c.height = image.height;
    c.getContext('2d').putImageData(image, 0, 0);
    return c;
  }

  function savePng(name) {
    const image = pictureData();
    if (!image) { setStatus('There is no picture to save yet.', true); return; }
    canvasOf(image).toBlob((blob) => download(blob, name || 'zorivan.png'), 'image/png');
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
      (state === 'running' ? waitingForKey : state !== 'loading');
    if (!ready) return;  // the program's next wait for a key calls settle again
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
    paint,
    wait(timeoutMs, forKey, resolve) {
      // The program rests, its answer to the last key on the canvas (a
      // timeout of 0 is a pause of a program at work).
      if (timeoutMs !== 0) answered();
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
      const pixels = new Uint8ClampedArray(Module.HEAPU8.buffer, ptr, width * height * 4);
      canvasOf(new ImageData(pixels, width, height)).toBlob((blob) => download(blob, name.split(/[\\/]/).pop()), 'image/png');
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

  function sendKey(name, at) {
    if (state !== 'running') return false;
    waitingForKey = false;
    timing.keyAt = at;
    const ok = Module._zorivan_key(cString(name)) === 0;
    wake();
    return ok;
  }
  function sendChar(text, at) {
    if (state !== 'running') return;
    waitingForKey = false;
    timing.keyAt = at;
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
    timing.keyAt = e.timeStamp;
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
    if (b.dataset.char) { sendChar(b.dataset.char, e.timeStamp); }
    else {
      let name = b.dataset.key;
      if (/^F/.test(name)) name = (latched.Alt ? 'Alt-' : latched.Ctrl ? 'Ctrl-' : '') + name;
      sendKey(name, e.timeStamp);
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
    timing.keyAt = 0;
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

  // The samples of ?demo: the archive in this page (zorivan.html) or in
  // demo.js beside it; read at once, while the program compiles.
  function loadDemo() {
    const embedded = document.getElementById('zorivan-demo');
    const text = embedded ? Promise.resolve(embedded.textContent) : new Promise((ok, fail) => {
      const s = document.createElement('script');
      s.src = 'demo.js';
      s.onload = () => ok(window.ZorivanDemo);
      s.onerror = () => fail(new Error('demo.js could not be loaded'));
      document.head.appendChild(s);
    });
    return text.then((base64) => {
      const bytes = ZorivanStart.bytesOf(base64), files = [];
      const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
      for (let at = 0; at < bytes.length;) {
        const nameLength = view.getUint32(at, true);
        const name = new TextDecoder().decode(bytes.subarray(at + 4, at + 4 + nameLength));
        at += 4 + nameLength;
        const size = view.getUint32(at, true);
        files.push(bytesEntry(name, bytes.subarray(at + 4, at + 4 + size)));
        at += 4 + size;
      }
      return files;
    });
  }
  const demoFiles = rawParam('demo') !== null ? loadDemo() : null;
  if (demoFiles) demoFiles.catch(() => {});  // begin() reports it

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
        await addFiles(await demoFiles);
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
    // The picture on the canvas at one pixel per adapter pixel (Save PNG's).
    framePixels() {
      const d = pictureData();
      if (!d) return null;
      let s = '';
      for (let i = 0; i < d.data.length; i += 8192) s += String.fromCharCode.apply(null, d.data.subarray(i, i + 8192));
      return { width: d.width, height: d.height, rgba: btoa(s) };
    },
    painted: () => picture,
    // Resolves once the files given so far are on the drive, with the status.
    filesDone: () => fileQueue.then(() => statusLine.textContent),
    // Resolves at the next picture on the canvas, with its size.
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
    // The module ZorivanStart began to compile (index.html's first script),
    // instantiated at once when it is compiled by now: the runtime then
    // starts within the runtime's script, before the page's first layout
    // and paint; else as soon as it is.
    instantiateWasm(imports, receive) {
      const instantiate = (module) => {
        let instance;
        try {
          instance = new WebAssembly.Instance(module, imports);
        } catch (err) {  // a browser that instantiates large modules only asynchronously
          return WebAssembly.instantiate(module, imports).then((i) => receive(i, module));
        }
        receive(instance, module);
      };
      const failed = (err) => setStatus('The program could not be started: ' + (err.message || err), true);
      if (ZorivanStart.module) instantiate(ZorivanStart.module);
      else ZorivanStart.wasm.then(instantiate).catch(failed);
      return {};
    },
    onRuntimeInitialized: begin,
  });
})();
