"""X11 and XTEST through ctypes for bench/live's tools: the libraries and the calls they all make."""
import ctypes


def load():
    """(x11, xtst) with XOpenDisplay, XDefaultRootWindow and XFlush declared."""
    x11 = ctypes.CDLL('libX11.so.6')
    xtst = ctypes.CDLL('libXtst.so.6')
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    return x11, xtst
