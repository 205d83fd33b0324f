#!/usr/bin/env python3
"""Puts the page together: index.html beside zorivan.js and zorivan.wasm for
a web server, demo.js with the samples for ?demo, and zorivan.html, one file
that holds everything (the program, the page and the samples) and opens from
disk, where a browser refuses to fetch a separate .wasm."""
import argparse
import base64
import json
import pathlib
import shutil


def inline(text):
    # Inside <script>, only "</script" could end the element early.
    return text.replace('</script', '<\\/script')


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
    files = {}
    for f in sorted(samples.rglob('*')):
        if f.is_file() and f.suffix.lower() != '.md':
            files[f.relative_to(samples).as_posix()] = base64.b64encode(f.read_bytes()).decode()
    demo_js = 'window.ZorivanDemo = ' + json.dumps({'files': files}, indent=0) + ';\n'

    hosted = template.replace(
        '@SCRIPTS@', '<script>\n' + inline(page_js) + '</script>\n<script src="zorivan.js"></script>')
    single = template.replace(
        '@SCRIPTS@',
        '<script>\n' + inline(demo_js) + '</script>\n'
        '<script>window.ZorivanWasm = "' + base64.b64encode(wasm).decode() + '";</script>\n'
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
