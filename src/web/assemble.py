#!/usr/bin/env python3
"""Puts the page together: index.html beside zorivan.js and zorivan.wasm for
a web server, demo.js with the samples for ?demo, and zorivan.html, one file
that holds everything (the program, the page and the samples) and opens from
disk, where a browser refuses to fetch a separate .wasm.

Bytes in a page are base64 in a <script> element of a type the browser does
not run (read as text, never parsed as JavaScript), which the page decodes
at once (Uint8Array.fromBase64). (Compressed, they would make the page
smaller but slower to start: a browser decompresses on its main thread,
between the page's other work, and the compilation waits for it.) The
samples are one archive: for each file, its name's length (4 bytes, little-endian),
its name (UTF-8), its size (4 bytes) and its bytes."""
import argparse
import base64
import pathlib
import shutil
import struct


def inline(text):
    # Inside <script>, only "</script" could end the element early.
    return text.replace('</script', '<\\/script')


def packed(data):
    return base64.b64encode(data).decode()


def data_element(element_id, data):
    return '<script type="application/octet-stream" id="' + element_id + '">' + packed(data) + '</script>\n'


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--template', required=True)
    ap.add_argument('--page-js', required=True)
    ap.add_argument('--program-js', required=True)
    ap.add_argument('--wasm', required=True)
    ap.add_argument('--samples', required=True)
    ap.add_argument('--font-notice', required=True)
    ap.add_argument('--out', required=True)
    a = ap.parse_args()

    out = pathlib.Path(a.out)
    out.mkdir(parents=True, exist_ok=True)
    template = pathlib.Path(a.template).read_text()
    notice = pathlib.Path(a.font_notice).read_text().strip().replace('--', '- -')
    template = template.replace('@FONT_NOTICE@', notice)
    page_js = pathlib.Path(a.page_js).read_text()
    program_js = pathlib.Path(a.program_js).read_text()
    wasm = pathlib.Path(a.wasm).read_bytes()

    samples = pathlib.Path(a.samples)
    archive = bytearray()
    for f in sorted(samples.rglob('*')):
        if f.is_file() and f.suffix.lower() != '.md':
            name = f.relative_to(samples).as_posix().encode()
            data = f.read_bytes()
            archive += struct.pack('<I', len(name)) + name + struct.pack('<I', len(data)) + data
    demo_js = 'window.ZorivanDemo = "' + packed(bytes(archive)) + '";\n'

    hosted = template.replace('@WASM@\n', '').replace(
        '@SCRIPTS@', '<script>\n' + inline(page_js) + '</script>\n<script src="zorivan.js"></script>')
    # The program's bytes first: its compilation starts before the rest is read.
    single = template.replace('@WASM@\n', data_element('zorivan-wasm', wasm)).replace(
        '@SCRIPTS@',
        data_element('zorivan-demo', bytes(archive)) +
        '<script>\n' + inline(page_js) + '</script>\n'
        '<script>\n' + inline(program_js) + '</script>')

    (out / 'index.html').write_text(hosted)
    (out / 'zorivan.html').write_text(single)
    (out / 'demo.js').write_text(demo_js)
    shutil.copyfile(a.program_js, out / 'zorivan.js')
    shutil.copyfile(a.wasm, out / 'zorivan.wasm')
    shutil.copyfile(a.font_notice, out / 'FONT-NOTICE.txt')


if __name__ == '__main__':
    main()
