#!/usr/bin/env python3
"""Compiles each resource script with windres and checks that every Japanese text in it reaches
the compiled resources as the same UTF-16 text, so a lost code-page pragma or a changed compiler
default cannot turn the dialogs and the menu into mojibake. Also checks that stylus.cur is what
make_cursor.py makes now.

Usage: check_texts.py WINDRES
"""
import os
import re
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.dont_write_bytecode = True  # leave no cache in the source tree
import make_cursor  # noqa: E402


def japanese_texts(script):
    texts = []
    for line in open(script, encoding='utf-8'):
        if line.lstrip().startswith('//'):
            continue
        texts += [t for t in re.findall(r'"([^"]*)"', line) if not t.isascii()]
    return texts


def main():
    windres = sys.argv[1]
    failures = 0
    with tempfile.TemporaryDirectory() as work:
        for name in sorted(os.listdir(HERE)):
            if not name.endswith('.rc'):
                continue
            compiled = os.path.join(work, name + '.res')
            subprocess.run([windres, '-i', os.path.join(HERE, name), '-o', compiled], check=True)
            data = open(compiled, 'rb').read()
            for text in japanese_texts(os.path.join(HERE, name)):
                if (text + '\0').encode('utf-16le') not in data:
                    print(f'{name}: "{text}" is not in the compiled resources')
                    failures += 1
    if open(os.path.join(HERE, 'stylus.cur'), 'rb').read() != make_cursor.cursor_file():
        print('stylus.cur differs from what make_cursor.py makes: run it again')
        failures += 1
    print(f'{failures} failures')
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
