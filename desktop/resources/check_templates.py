#!/usr/bin/env python3
"""Compiles the resource scripts with windres, decodes the compiled menu and dialog templates and
checks them against what the program must show: every dialog's style, extended style, place, size,
caption, font and language, and every control's id, class, text, place and style; the menu's items,
ids and flags. A changed statement in a script (a style that windres adds or drops, a moved
control, a lost language) fails here even when every text is still right.

Usage: check_templates.py WINDRES
"""
import os
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))

WS_POPUP, WS_VISIBLE, WS_CHILD = 0x80000000, 0x10000000, 0x40000000
WS_CAPTION, WS_BORDER, WS_SYSMENU = 0x00C00000, 0x00800000, 0x00080000
WS_GROUP, WS_TABSTOP = 0x00020000, 0x00010000
DS_SETFONT, DS_MODALFRAME, DS_SETFOREGROUND, DS_CENTER = 0x40, 0x80, 0x200, 0x800
WS_EX_NOPARENTNOTIFY, WS_EX_STATICEDGE = 0x4, 0x20000
SS_LEFT, SS_CENTER, SS_ICON, SS_NOPREFIX, SS_CENTERIMAGE, SS_SUNKEN = 0, 1, 3, 0x80, 0x200, 0x1000
BS_PUSHBUTTON, BS_DEFPUSHBUTTON, BS_AUTOCHECKBOX, BS_GROUPBOX, BS_MULTILINE = 0, 1, 3, 7, 0x2000
ES_AUTOHSCROLL = 0x80
JAPANESE = 0x0411

CHILD = WS_CHILD | WS_VISIBLE
PGOTHIC = (9, 'ＭＳ Ｐゴシック')
RULER = '|' + '　' * 10 + ('|' + '　' * 10) * 4 + '|'


def static(text, id_, rect, style=SS_LEFT | WS_GROUP):
    return (id_, 'Static', text, rect, CHILD | style)


def button(text, id_, rect, style):
    return (id_, 'Button', text, rect, CHILD | style)


# Each dialog: (style, extended style, (x, y, cx, cy), caption, font, language or None, controls);
# each control: (id, class, text, (x, y, cx, cy), style). A text given as a number is a resource id.
DIALOGS = {
    102: (WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT, 0, (22, 17, 263, 157), 'ﾊﾞｰｼﾞｮﾝ情報', PGOTHIC, None, [
        static(107, 2, (14, 9, 20, 20), SS_ICON),
        static('MorvelDT Version 2.4', -1, (51, 10, 80, 8), SS_LEFT | SS_NOPREFIX | WS_GROUP),
        button('OK', 1, (196, 17, 59, 17), BS_DEFPUSHBUTTON | WS_TABSTOP),
        static('F1、Alt+半/全(`): 漢字変換ON/OFF', -1, (30, 73, 106, 9)),
        static('F6: (IME)全角ひらがな', -1, (30, 85, 67, 9)),
        static('F7: (IME)全角カタカナ', -1, (30, 97, 67, 9)),
        static('F8: (IME)半角', -1, (30, 109, 67, 9)),
        static('F9: (IME)全角英数', -1, (30, 121, 67, 9)),
        static('F4、Appl: Win', -1, (142, 85, 72, 9)),
        button('特殊キー', -1, (5, 58, 250, 95), BS_GROUPBOX),
        static('Alt+F4: ﾌｫｱｸﾞﾗｳﾝﾄﾞ終了', -1, (142, 107, 72, 9)),
        static('F2: 高速モード', -1, (142, 74, 72, 9)),
        static('(高速ﾓｰﾄﾞ)Ctrl+BS, Ctrl+↑↓←→', -1, (142, 137, 106, 9)),
        static('F12: ｳｨﾝﾄﾞｳｱｸﾃｨﾌﾞ', -1, (142, 118, 72, 9)),
        static('Alt+F1(ESC): ｱﾌﾟﾘ切替', -1, (142, 96, 72, 9)),
        static('--', 203, (51, 19, 129, 8)),
        static('Device:', 1016, (50, 32, 127, 11), SS_LEFT | SS_SUNKEN | SS_CENTERIMAGE | WS_GROUP),
    ]),
    136: (WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT, 0, (0, 0, 187, 47), 'オプション', PGOTHIC,
          None, [
        button('OK', 1, (130, 7, 50, 14), BS_DEFPUSHBUTTON | WS_TABSTOP),
        button('ｷｬﾝｾﾙ', 2, (130, 24, 50, 14), BS_PUSHBUTTON | WS_TABSTOP),
        button('106日本語キー補間(&J)', 205, (7, 7, 90, 13), BS_AUTOCHECKBOX | WS_TABSTOP),
        button('高速ﾓｰﾄﾞで１秒周期自動送信(&H)', 206, (7, 23, 117, 10), BS_AUTOCHECKBOX | WS_TABSTOP),
    ]),
    139: (WS_POPUP | WS_VISIBLE | DS_CENTER | DS_SETFOREGROUND | DS_MODALFRAME | DS_SETFONT,
          WS_EX_STATICEDGE | WS_EX_NOPARENTNOTIFY, (0, 0, 235, 33), '', (9, 'ＭＳ ゴシック'), None, [
        (1009, 'msctls_progress32', '', (3, 16, 205, 14), CHILD | WS_BORDER),
        static('Static', 1010, (210, 15, 21, 15), SS_CENTER | SS_CENTERIMAGE | WS_GROUP),
        static('画面キャプチャデータを転送中。', 1012, (3, 3, 181, 11)),
    ]),
    140: (WS_POPUP | WS_CAPTION | DS_MODALFRAME | DS_SETFONT, 0, (0, -50, 103, 31), 'ﾏｳｽｲﾍﾞﾝﾄ送信中', PGOTHIC, None, [
        button('ﾏｳｽﾓｰﾄﾞ終了', 1, (7, 7, 54, 18), BS_DEFPUSHBUTTON | BS_MULTILINE | WS_TABSTOP),
        button('ｷｬﾌﾟﾁｬ', 1013, (67, 7, 29, 17), BS_PUSHBUTTON | WS_TABSTOP),
    ]),
    150: (WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT, 0, (0, 40, 334, 33), '高速モード', PGOTHIC,
          JAPANESE, [
        (151, 'Edit', '', (3, 8, 270, 13), CHILD | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL),
        button('送信', 1, (277, 2, 50, 14), BS_PUSHBUTTON),
        button('中止', 2, (277, 16, 50, 14), BS_PUSHBUTTON),
        static(RULER, -1, (3, 22, 269, 8)),
    ]),
}

# Menu 109: one popup; its items as (id, text), None for a separator; no item checked or greyed.
MENU_109 = ('ﾌｧｲﾙ', [(301, 'ﾏｳｽﾓｰﾄﾞ...'), (1012, 'ｽｸﾘｰﾝｷｬﾌﾟﾁｬ...'), (302, '初期画面に戻す'), None,
                    (207, 'ｵﾌﾟｼｮﾝ...'), (104, 'ﾊﾞｰｼﾞｮﾝ情報 ...'), None, (303, '最小化'), (105, '終了')])

ATOMS = {0x80: 'Button', 0x81: 'Edit', 0x82: 'Static'}


class Reader:
    def __init__(self, data, at=0):
        self.data, self.at = data, at

    def take(self, fmt):
        values = struct.unpack_from('<' + fmt, self.data, self.at)
        self.at += struct.calcsize('<' + fmt)
        return values if len(values) > 1 else values[0]

    def text(self):
        end = self.at
        while self.data[end:end + 2] != b'\0\0':
            end += 2
        value = self.data[self.at:end].decode('utf-16le')
        self.at = end + 2
        return value

    def text_or_id(self):
        if self.data[self.at:self.at + 2] == b'\xff\xff':
            self.at += 2
            return self.take('H')
        return self.text()

    def align(self):
        self.at = (self.at + 3) & ~3


def resources(path):
    """The (type, name, language, data) of every entry of a compiled .res file."""
    data = open(path, 'rb').read()
    at = 0
    while at < len(data):
        size, header = struct.unpack_from('<II', data, at)
        r = Reader(data, at + 8)
        kind, name = r.text_or_id(), r.text_or_id()
        r.align()
        _, _, language = r.take('IHH')
        yield kind, name, language, data[at + header:at + header + size]
        at = (at + header + size + 3) & ~3


def dialog(data):
    r = Reader(data)
    extended = data[2:4] == b'\xff\xff'
    if extended:
        _, _, _, exstyle, style, count = r.take('HHIIIH')
    else:
        style, exstyle, count = r.take('IIH')
    rect = r.take('hhhh')
    r.text_or_id(), r.text_or_id()
    caption = r.text()
    font = None
    if style & DS_SETFONT:
        size = r.take('H')
        if extended:
            r.take('HBB')
        font = (size, r.text())
    controls = []
    for _ in range(count):
        r.align()
        if extended:
            _, cexstyle, cstyle = r.take('III')
            crect = r.take('hhhh')
            cid = r.take('i')
        else:
            cstyle, cexstyle = r.take('II')
            crect = r.take('hhhh')
            cid = r.take('h')
        cls = r.text_or_id()
        text = r.text_or_id()
        extra = r.take('H')
        r.at += extra
        controls.append((cid, ATOMS.get(cls, cls), text, crect, cstyle, cexstyle))
    return style, exstyle, rect, caption, font, controls


def menu(data):
    r = Reader(data, 4)  # version and header size
    flags = r.take('H')
    title = r.text()
    assert flags & 0x10, 'the first item is no popup'  # MF_POPUP
    items = []
    while True:
        flags = r.take('H')
        item_id = r.take('H')
        text = r.text()
        items.append(None if flags & 0x800 or (item_id == 0 and text == '') else (item_id, text, flags & ~0x80))
        if flags & 0x80:  # MF_END
            break
    return title, items


def main():
    windres = sys.argv[1]
    failures = []
    found = {}
    with tempfile.TemporaryDirectory() as work:
        for name in sorted(os.listdir(HERE)):
            if name.endswith('.rc'):
                compiled = os.path.join(work, name + '.res')
                subprocess.run([windres, '-I', HERE, '-i', os.path.join(HERE, name), '-o', compiled], check=True)
                for kind, res_name, language, data in resources(compiled):
                    found[(kind, res_name)] = (language, data)

    for number, (style, exstyle, rect, caption, font, language, controls) in DIALOGS.items():
        if (5, number) not in found:
            failures.append(f'dialog {number}: missing')
            continue
        actual_language, data = found[(5, number)]
        got = dialog(data)
        want = (style, exstyle, rect, caption, font)
        for what, a, b in zip(('style', 'extended style', 'place', 'caption', 'font'), got[:5], want):
            if a != b:
                a, b = (f'{a:#010x}', f'{b:#010x}') if isinstance(a, int) else (repr(a), repr(b))
                failures.append(f'dialog {number}: {what} {a:.80}, not {b:.80}')
        if language is not None and actual_language != language:
            failures.append(f'dialog {number}: language {actual_language:#06x}, not {language:#06x}')
        if len(got[5]) != len(controls):
            failures.append(f'dialog {number}: {len(got[5])} controls, not {len(controls)}')
        for i, (a, b) in enumerate(zip(got[5], controls)):
            a_id, a_class, a_text, a_rect, a_style, a_exstyle = a
            want_style = b[4]
            # Class names are not case-sensitive; windres writes those of CONTROL statements in capitals.
            if (a_id, a_class.lower(), a_text, a_rect) != (b[0], b[1].lower(), b[2], b[3]):
                failures.append(f'dialog {number} control {i}: {a[:4]!r}, not {b[:4]!r}')
            if a_style != want_style or a_exstyle != 0:
                failures.append(f'dialog {number} control {i} ({b[2]!r:.30}): style {a_style:#010x}/{a_exstyle:#x}, '
                                f'not {want_style:#010x}/0')

    if (4, 109) not in found:
        failures.append('menu 109: missing')
    else:
        title, items = menu(found[(4, 109)][1])
        want = [None if item is None else (item[0], item[1], 0) for item in MENU_109[1]]
        if title != MENU_109[0]:
            failures.append(f'menu 109: popup {title!r}, not {MENU_109[0]!r}')
        if items != want:
            failures.append(f'menu 109: items {items!r}, not {want!r}')

    for failure in failures:
        print(failure)
    print(f'{len(failures)} failures')
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
