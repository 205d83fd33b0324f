// ZORIVAN compiled to WebAssembly and run in Node on the host's files gives
// what the native program gives: the same key script on the same copy of the
// samples, the same text. Node's own file calls stand in for the C library's
// here (src/web/syscalls.js), so this covers them: opening by a name in a
// drive's directory and in a directory below it, a name that is not there,
// a FIFO named like a picture (refused, not waited on), a listing with a
// mask, and a drive named with and without a trailing slash.
//
//   node node_program_test.mjs    (PC_NODE_ZORIVAN, PC_NATIVE_ZORIVAN,
//                                  PC_SOURCE_DIR in the environment)
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { cpSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import test from 'node:test';

const NODE_ZORIVAN = process.env.PC_NODE_ZORIVAN;
const NATIVE = process.env.PC_NATIVE_ZORIVAN;
const SAMPLES = join(process.env.PC_SOURCE_DIR, 'samples');

const SCRIPT = [
  'Alt-F1 "vga.cmp" Enter F1 dump Esc',
  'Alt-F2 "hercules\\herc.cmp" Enter dump',
  'Alt-F3 "nothere.cmp" Enter dump',
  'D "movie\\*.cmp" Enter dump',
  'Alt-F5 "pipe.cmp" Enter dump',
  'q',
].join('\n') + '\n';

function run(command, args, dir, drive) {
  const keys = join(dir, '..', 'keys.txt');
  writeFileSync(keys, SCRIPT);
  const r = spawnSync(command, [...args, '.'], {
    cwd: dir, encoding: 'utf8', timeout: 60_000,
    env: { ...process.env, PC_DISPLAY: 'headless', PC_KEYS: keys, PC_DRIVES: 'C=' + drive },
  });
  assert.equal(r.status, 0, `${command}: ${r.stderr}`);
  return r.stdout;
}

for (const trailing of ['', '/']) {
  test(`the Node program's screens equal the native program's, drive C=dir${trailing}`, () => {
    const top = mkdtempSync(join(tmpdir(), 'zorivan-node-'));
    try {
      const dir = join(top, 'c');
      cpSync(SAMPLES, dir, { recursive: true });
      assert.equal(spawnSync('mkfifo', [join(dir, 'pipe.cmp')]).status, 0);
      const native = run(NATIVE, [], dir, dir + trailing);
      const wasm = run(process.execPath, ['--no-experimental-fetch', NODE_ZORIVAN], dir, dir + trailing);
      // The loads and the listing did what they should.
      for (const shown of ['-- mode=vga', 'C:\\hercules\\HERC.CMP', 'No files found', 'FRAME12.CMP',
        'Error number   5 opening C:\\PIPE.CMP']) {
        assert.ok(native.includes(shown), `${shown} in:\n${native}`);
      }
      assert.equal(wasm, native);
    } finally {
      rmSync(top, { recursive: true, force: true });
    }
  });
}
