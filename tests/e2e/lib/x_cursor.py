#!/usr/bin/env python3
"""Prints the cursor that the X display ($DISPLAY) shows now, as one line:
    WxH hot=X,Y tip=0xAARRGGBB digest=HEX
where tip is the pixel at the lower-left corner and digest a hash of the whole image, so that two
readings of the same cursor compare equal. Reads it with the XFixes extension through ctypes.
"""
import ctypes
import hashlib
import sys


class CursorImage(ctypes.Structure):
    _fields_ = [('x', ctypes.c_short), ('y', ctypes.c_short),
                ('width', ctypes.c_ushort), ('height', ctypes.c_ushort),
                ('xhot', ctypes.c_ushort), ('yhot', ctypes.c_ushort),
                ('cursor_serial', ctypes.c_ulong),
                ('pixels', ctypes.POINTER(ctypes.c_ulong)),  # one ARGB value per pixel, in longs
                ('atom', ctypes.c_ulong), ('name', ctypes.c_char_p)]


def main():
    x11 = ctypes.CDLL('libX11.so.6')
    xfixes = ctypes.CDLL('libXfixes.so.3')
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    x11.XFree.argtypes = [ctypes.c_void_p]
    xfixes.XFixesQueryVersion.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int)]
    xfixes.XFixesGetCursorImage.restype = ctypes.POINTER(CursorImage)
    xfixes.XFixesGetCursorImage.argtypes = [ctypes.c_void_p]

    display = x11.XOpenDisplay(None)
    if not display:
        sys.exit('x_cursor: cannot open the display')
    major, minor = ctypes.c_int(4), ctypes.c_int(0)
    # The server answers XFixes requests only after the client has told it its version.
    if not xfixes.XFixesQueryVersion(display, ctypes.byref(major), ctypes.byref(minor)):
        sys.exit('x_cursor: no XFixes extension')
    image = xfixes.XFixesGetCursorImage(display)
    if not image:
        sys.exit('x_cursor: no cursor image')
    cursor = image.contents
    pixels = [cursor.pixels[i] & 0xFFFFFFFF for i in range(cursor.width * cursor.height)]
    tip = pixels[(cursor.height - 1) * cursor.width]
    digest = hashlib.sha1(b''.join(p.to_bytes(4, 'little') for p in pixels)).hexdigest()[:16]
    print(f'{cursor.width}x{cursor.height} hot={cursor.xhot},{cursor.yhot} tip=0x{tip:08X} digest={digest}')
    x11.XFree(image)
    x11.XCloseDisplay(display)


if __name__ == '__main__':
    main()
