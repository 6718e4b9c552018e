#!/usr/bin/env python3
"""Typing into Notepad on the device through MorvelDT, for bench/live:
    typing.py DEVICE_DISPLAY DESKTOP_DISPLAY DX DY PX PY WIDTH HEIGHT COUNT GAP_MS PORT
COUNT keys through XTEST on the desktop display (which gives them to MorvelDT), one every GAP_MS
whatever the screens do: eight letters, then eight Backspaces, and so on, so that every key
changes the same strip of Notepad's first line, WIDTH x HEIGHT at DX,DY on the device display and
at PX,PY on the desktop display, in MorvelDT's picture. Both strips are polled about every
millisecond. A key has reached the device's screen when its strip first changes after the key
was sent, and MorvelDT's picture when the picture's strip next changes after that (one change of
the picture may show several keys). For each key it prints "key DEVICE_MS PICTURE_MS", in
milliseconds from the key's press ("-" for a change not seen within 2 s of the last key). Then
"link UP DOWN SECONDS": the bytes the device host at PORT received and sent on its connections
from the first key to a key's gap after the last one, and that time.
"""
import ctypes
import subprocess
import sys
import time

import xlib

TIMEOUT_S = 2
LETTERS = 'abcdefgh'


def link_bytes(port):
    """Bytes received and sent so far on the established connections of the host at PORT."""
    out = subprocess.run(['ss', '-tinH', 'state', 'established', '( sport = :%d )' % port],
                         capture_output=True, text=True, check=True).stdout
    total = [0, 0]
    for word in out.split():
        for side, name in enumerate(('bytes_received:', 'bytes_acked:')):
            if word.startswith(name):
                total[side] += int(word[len(name):])
    return total


class XImage(ctypes.Structure):
    _fields_ = [('width', ctypes.c_int), ('height', ctypes.c_int), ('xoffset', ctypes.c_int),
                ('format', ctypes.c_int), ('data', ctypes.c_void_p), ('byte_order', ctypes.c_int),
                ('bitmap_unit', ctypes.c_int), ('bitmap_bit_order', ctypes.c_int),
                ('bitmap_pad', ctypes.c_int), ('depth', ctypes.c_int), ('bytes_per_line', ctypes.c_int)]


def main():
    if len(sys.argv) != 12:
        sys.exit(__doc__)
    device_name, desktop_name = sys.argv[1:3]
    dx, dy, px, py, width, height, count, gap_ms, port = map(int, sys.argv[3:])
    x11, xtst = xlib.load()
    x11.XGetImage.restype = ctypes.POINTER(XImage)
    x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                              ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
    x11.XGetSubImage.restype = ctypes.POINTER(XImage)
    x11.XGetSubImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                 ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int,
                                 ctypes.POINTER(XImage), ctypes.c_int, ctypes.c_int]
    x11.XStringToKeysym.restype = ctypes.c_ulong
    x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
    x11.XKeysymToKeycode.restype = ctypes.c_ubyte
    x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]

    class Strip:
        """A strip of a display's root window, read again into one image."""

        def __init__(self, name, x, y):
            self.display = x11.XOpenDisplay(name.encode())
            if not self.display:
                sys.exit('typing: cannot open display %s' % name)
            self.root = x11.XDefaultRootWindow(self.display)
            self.x, self.y = x, y
            self.image = x11.XGetImage(self.display, self.root, x, y, width, height, 0xFFFFFFFF, 2)
            if not self.image:
                sys.exit('typing: no strip at %d,%d of %s' % (x, y, name))

        def read(self):
            x11.XGetSubImage(self.display, self.root, self.x, self.y, width, height, 0xFFFFFFFF, 2,
                             self.image, 0, 0)
            image = self.image.contents
            return ctypes.string_at(image.data, image.bytes_per_line * height)

    device = Strip(device_name, dx, dy)
    picture = Strip(desktop_name, px, py)
    keycodes = {name: x11.XKeysymToKeycode(picture.display, x11.XStringToKeysym(name.encode()))
                for name in list(LETTERS) + ['BackSpace']}
    sent = []       # when each key went
    on_device = []  # when its change showed on the device, or None
    on_picture = []
    last = [device.read(), picture.read()]
    link = None
    start = time.monotonic()
    link_start = link_bytes(port)
    while len(sent) < count or time.monotonic() - sent[-1] < TIMEOUT_S and None in on_picture:
        now = time.monotonic()
        if link is None and len(sent) == count and now - sent[-1] >= gap_ms / 1000:
            link = [after - before for after, before in zip(link_bytes(port), link_start)] + [now - start]
        if len(sent) < count and now - start >= len(sent) * gap_ms / 1000:
            cycle = len(sent) % (2 * len(LETTERS))
            key = keycodes[LETTERS[cycle] if cycle < len(LETTERS) else 'BackSpace']
            xtst.XTestFakeKeyEvent(picture.display, key, 1, 0)
            xtst.XTestFakeKeyEvent(picture.display, key, 0, 0)
            x11.XFlush(picture.display)
            sent.append(now)
            on_device.append(None)
            on_picture.append(None)
        strips = (device.read(), picture.read())
        now = time.monotonic()
        if strips[0] != last[0] and sent and on_device[-1] is None:
            on_device[-1] = now
        if strips[1] != last[1]:
            for i in range(len(sent)):
                if on_device[i] is not None and on_device[i] < now and on_picture[i] is None:
                    on_picture[i] = now
        last = list(strips)
        time.sleep(0.001)
    for i in range(len(sent)):
        print('key ' + ' '.join('%.1f' % ((t - sent[i]) * 1000) if t is not None else '-'
                                for t in (on_device[i], on_picture[i])), flush=True)
    if link is None:
        link = [after - before for after, before in zip(link_bytes(port), link_start)] + [time.monotonic() - start]
    print('link %d %d %.3f' % tuple(link), flush=True)


main()
