#!/usr/bin/env python3
"""The X side of bench/e2e: real key events through the XTEST extension on $DISPLAY, each stamped
with CLOCK_MONOTONIC_RAW in microseconds, the clock that QueryPerformanceCounter counts under Wine.
    x_side.py now                      prints the clock
    x_side.py keys N GAP_MS LOG        presses and releases A N times; after each press waits until
                                       LOG (a probe log) has one more KEYDOWN line, then GAP_MS;
                                       prints "sent T" for each press
    x_side.py resize WINDOW KEY        presses and releases KEY (such as Return), then waits until
                                       the X window WINDOW changes its size; prints "resized MS key T"
                                       (T: the key's stamp)
"""
import ctypes
import os
import sys
import time


def now_us():
    return time.clock_gettime_ns(time.CLOCK_MONOTONIC_RAW) // 1000


class ConfigureEvent(ctypes.Structure):
    _fields_ = [('type', ctypes.c_int), ('serial', ctypes.c_ulong), ('send_event', ctypes.c_int),
                ('display', ctypes.c_void_p), ('event', ctypes.c_ulong), ('window', ctypes.c_ulong),
                ('x', ctypes.c_int), ('y', ctypes.c_int), ('width', ctypes.c_int), ('height', ctypes.c_int),
                ('border_width', ctypes.c_int), ('above', ctypes.c_ulong), ('override_redirect', ctypes.c_int)]


class Event(ctypes.Union):
    _fields_ = [('type', ctypes.c_int), ('configure', ConfigureEvent), ('pad', ctypes.c_long * 24)]


CONFIGURE_NOTIFY = 22
STRUCTURE_NOTIFY_MASK = 1 << 17


class Display:
    def __init__(self):
        self.x11 = ctypes.CDLL('libX11.so.6')
        self.xtst = ctypes.CDLL('libXtst.so.6')
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x11.XStringToKeysym.restype = ctypes.c_ulong
        self.x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
        self.x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.x11.XFlush.argtypes = [ctypes.c_void_p]
        self.x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.x11.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
        self.x11.XPending.argtypes = [ctypes.c_void_p]
        self.x11.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
        self.x11.XGetGeometry.argtypes = [ctypes.c_void_p, ctypes.c_ulong] + [ctypes.c_void_p] * 7
        self.xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.dpy = self.x11.XOpenDisplay(None)
        if not self.dpy:
            sys.exit('x_side: cannot open the display')

    # The window's size as the server has it, from before any event still queued for us.
    def size(self, window):
        root, x, y, width, height, border, depth = (ctypes.c_ulong(), ctypes.c_int(), ctypes.c_int(),
                                                    ctypes.c_uint(), ctypes.c_uint(), ctypes.c_uint(), ctypes.c_uint())
        self.x11.XGetGeometry(self.dpy, window, ctypes.byref(root), ctypes.byref(x), ctypes.byref(y),
                              ctypes.byref(width), ctypes.byref(height), ctypes.byref(border), ctypes.byref(depth))
        return (width.value, height.value)

    def keycode(self, name):
        return self.x11.XKeysymToKeycode(self.dpy, self.x11.XStringToKeysym(name.encode()))

    # The stamp is taken just before the press leaves for the server.
    def tap(self, code):
        self.xtst.XTestFakeKeyEvent(self.dpy, code, 1, 0)
        stamp = now_us()
        self.x11.XFlush(self.dpy)
        self.xtst.XTestFakeKeyEvent(self.dpy, code, 0, 0)
        self.x11.XFlush(self.dpy)
        return stamp


def keydown_lines(log):
    try:
        with open(log, 'rb') as f:
            return f.read().count(b' KEYDOWN ')
    except FileNotFoundError:
        return 0


# Seconds a wait allows beyond its own: a slow cable's pictures take longer (rig_cable_wait), and
# a key or a click can wait for the picture in transfer.
WAIT_EXTRA = int(os.environ.get('RIG_WAIT_EXTRA', '0'))


def keys(count, gap_ms, log):
    display = Display()
    code = display.keycode('a')
    limit = 5 + WAIT_EXTRA
    for _ in range(count):
        seen = keydown_lines(log)
        stamp = display.tap(code)
        deadline = time.monotonic() + limit
        while keydown_lines(log) == seen:
            if time.monotonic() > deadline:
                sys.exit('x_side: no KEYDOWN in %s within %d s' % (log, limit))
            time.sleep(0.0005)
        print('sent', stamp, flush=True)
        time.sleep(gap_ms / 1000)


def resize(window, key):
    display = Display()
    display.x11.XSelectInput(display.dpy, window, STRUCTURE_NOTIFY_MASK)
    display.x11.XSync(display.dpy, 0)
    event = Event()
    while display.x11.XPending(display.dpy):  # whatever happened before the key
        display.x11.XNextEvent(display.dpy, ctypes.byref(event))
    before = display.size(window)
    start = display.tap(display.keycode(key))
    limit = 60 + WAIT_EXTRA
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        if not display.x11.XPending(display.dpy):
            time.sleep(0.0002)
            continue
        display.x11.XNextEvent(display.dpy, ctypes.byref(event))
        if event.type == CONFIGURE_NOTIFY and event.configure.window == window and \
                (event.configure.width, event.configure.height) != before:
            print('resized %.3f key %d' % ((now_us() - start) / 1000, start), flush=True)
            return
    sys.exit('x_side: window 0x%x was not resized within %d s' % (window, limit))


def main():
    verb = sys.argv[1] if len(sys.argv) > 1 else ''
    if verb == 'now' and len(sys.argv) == 2:
        print(now_us())
    elif verb == 'keys' and len(sys.argv) == 5:
        keys(int(sys.argv[2]), int(sys.argv[3]), sys.argv[4])
    elif verb == 'resize' and len(sys.argv) == 4:
        resize(int(sys.argv[2], 0), sys.argv[3])
    else:
        sys.exit(__doc__)


if __name__ == '__main__':
    main()
