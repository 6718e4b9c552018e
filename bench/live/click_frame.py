#!/usr/bin/env python3
"""Click to frame for bench/live, on the X display $DISPLAY through XTEST:
    click_frame.py X Y PX PY COUNT   COUNT left clicks at screen point X,Y; for each prints the
                                     milliseconds from the release until the pixel at PX,PY
                                     changes, polled every millisecond ("timeout" after 30 s,
                                     and the RIG_WAIT_EXTRA seconds a slow cable needs)
"""
import ctypes
import os
import sys
import time

import xlib


def main():
    if len(sys.argv) != 6:
        sys.exit(__doc__)
    x, y, px, py, count = map(int, sys.argv[1:])
    x11, xtst = xlib.load()
    x11.XGetImage.restype = ctypes.c_void_p
    x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                              ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
    x11.XGetPixel.restype = ctypes.c_ulong
    x11.XGetPixel.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]
    xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
    xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_ulong]
    display = x11.XOpenDisplay(None)
    if not display:
        sys.exit('click_frame: cannot open the display')
    root = x11.XDefaultRootWindow(display)

    # One pixel per reading; the few bytes of each image are left to the process's end.
    def pixel():
        return x11.XGetPixel(x11.XGetImage(display, root, px, py, 1, 1, 0xFFFFFFFF, 2), 0, 0)

    limit = 30 + int(os.environ.get('RIG_WAIT_EXTRA', '0'))
    for _ in range(count):
        before = pixel()
        xtst.XTestFakeMotionEvent(display, -1, x, y, 0)
        xtst.XTestFakeButtonEvent(display, 1, 1, 0)
        x11.XFlush(display)
        time.sleep(0.02)
        xtst.XTestFakeButtonEvent(display, 1, 0, 0)
        x11.XFlush(display)
        start = time.monotonic()
        while pixel() == before and time.monotonic() - start < limit:
            time.sleep(0.001)
        elapsed = time.monotonic() - start
        print('%.1f' % (elapsed * 1000) if elapsed < limit else 'timeout', flush=True)
        time.sleep(0.3)


main()
