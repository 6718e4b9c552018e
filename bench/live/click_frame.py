#!/usr/bin/env python3
"""Times input on an X display ($DISPLAY) through XTest, 1 ms polling, one figure per line:
    click X Y PX PY COUNT    left click at screen X,Y, COUNT times; each line: ms from the release
                             until the pixel at PX,PY changes
    key LOG KEYCODE COUNT    presses and releases KEYCODE COUNT times; each line: ms from the
                             press until the file LOG grows by a line holding "KEYDOWN"
"""
import ctypes
import sys
import time


def main():
    x11 = ctypes.CDLL('libX11.so.6')
    xtst = ctypes.CDLL('libXtst.so.6')
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XGetImage.restype = ctypes.c_void_p
    x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                              ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
    x11.XGetPixel.restype = ctypes.c_ulong
    x11.XGetPixel.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    for name in ('XTestFakeButtonEvent', 'XTestFakeKeyEvent'):
        getattr(xtst, name).argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
    xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_ulong]
    display = x11.XOpenDisplay(None)
    if not display:
        sys.exit('no display')
    root = x11.XDefaultRootWindow(display)

    def pixel(x, y):
        image = x11.XGetImage(display, root, x, y, 1, 1, 0xFFFFFFFF, 2)  # ZPixmap
        value = x11.XGetPixel(image, 0, 0)
        return value

    def wait_until(changed, limit=30.0):
        start = time.monotonic()
        while not changed():
            if time.monotonic() - start > limit:
                return None
            time.sleep(0.001)
        return True

    verb = sys.argv[1]
    if verb == 'click':
        x, y, px, py, count = map(int, sys.argv[2:7])
        for _ in range(count):
            before = pixel(px, py)
            xtst.XTestFakeMotionEvent(display, -1, x, y, 0)
            xtst.XTestFakeButtonEvent(display, 1, 1, 0)
            x11.XFlush(display)
            time.sleep(0.02)
            xtst.XTestFakeButtonEvent(display, 1, 0, 0)
            x11.XFlush(display)
            start = time.monotonic()
            ok = wait_until(lambda: pixel(px, py) != before)
            print('%.1f' % ((time.monotonic() - start) * 1000) if ok else 'timeout', flush=True)
            time.sleep(0.3)
    elif verb == 'key':
        log, keycode, count = sys.argv[2], int(sys.argv[3]), int(sys.argv[4])

        def keydowns():
            with open(log, 'rb') as f:
                return f.read().count(b'KEYDOWN')
        for _ in range(count):
            seen = keydowns()
            xtst.XTestFakeKeyEvent(display, keycode, 1, 0)
            x11.XFlush(display)
            start = time.monotonic()
            ok = wait_until(lambda: keydowns() > seen)
            print('%.1f' % ((time.monotonic() - start) * 1000) if ok else 'timeout', flush=True)
            xtst.XTestFakeKeyEvent(display, keycode, 0, 0)
            x11.XFlush(display)
            time.sleep(0.05 + 0.1 * (_ % 3) / 3)
    else:
        sys.exit(__doc__)


main()
