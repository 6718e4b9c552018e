#!/usr/bin/env python3
"""Writes stylus.cur: the 32 x 32 monochrome mouse-mode cursor, a stylus from the upper right down
to its tip in the lower-left corner, which is the hot spot (0, 31).

Usage: make_cursor.py [OUTPUT]   (default: stylus.cur beside this script)
"""
import os
import struct
import sys

SIZE = 32
HOT_SPOT = (0, SIZE - 1)
BODY_HALF_WIDTH = 3.5  # in steps across the diagonal; about five pixels thick
CONE_LENGTH = 7.0      # from the tip to where the body reaches its full width
BODY_END = 28.0        # along the axis, counted from the tip
GRIP_RING = 11.0       # a dark ring across the body where the cone meets the grip


def along_and_across(x, y):
    """Position of pixel (x, y) (y down) along the stylus from the tip, and its offset across it."""
    dx, dy = x - HOT_SPOT[0], HOT_SPOT[1] - y
    return (dx + dy) / 2.0, float(dx - dy)


def inside(x, y):
    if not (0 <= x < SIZE and 0 <= y < SIZE):
        return False
    along, across = along_and_across(x, y)
    if along < 0 or along > BODY_END:
        return False
    half_width = min(BODY_HALF_WIDTH, along * BODY_HALF_WIDTH / CONE_LENGTH)
    return abs(across) <= half_width + 0.01


def dark(x, y):
    """Outline, graphite tip and grip ring are black; the rest of the stylus is white."""
    along, _ = along_and_across(x, y)
    if along <= 2.0 or abs(along - GRIP_RING) < 0.6:
        return True
    return not all(inside(x + ox, y + oy) for ox, oy in ((1, 0), (-1, 0), (0, 1), (0, -1)))


def rows_bottom_up(bit):
    """1-bit rows, 4 bytes each, bottom row first, as a DIB stores them."""
    data = bytearray()
    for y in reversed(range(SIZE)):
        value = 0
        for x in range(SIZE):
            value = value << 1 | bit(x, y)
        data += value.to_bytes(SIZE // 8, 'big')
    return bytes(data)


def cursor_file():
    # A cursor pixel is drawn black with AND 0 and XOR 0, white with AND 0 and XOR 1, and is
    # transparent with AND 1 and XOR 0.
    xor_mask = rows_bottom_up(lambda x, y: int(inside(x, y) and not dark(x, y)))
    and_mask = rows_bottom_up(lambda x, y: int(not inside(x, y)))
    header = struct.pack('<IiiHHIIiiII', 40, SIZE, SIZE * 2, 1, 1, 0, len(xor_mask) + len(and_mask), 0, 0, 2, 0)
    palette = bytes([0, 0, 0, 0, 255, 255, 255, 0])
    image = header + palette + xor_mask + and_mask
    directory = struct.pack('<HHH', 0, 2, 1)
    entry = struct.pack('<BBBBHHII', SIZE, SIZE, 2, 0, HOT_SPOT[0], HOT_SPOT[1], len(image), 6 + 16)
    return directory + entry + image


def main():
    output = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), 'stylus.cur')
    with open(output, 'wb') as f:
        f.write(cursor_file())
    for y in range(SIZE):
        print(''.join(('#' if dark(x, y) else 'o') if inside(x, y) else '.' for x in range(SIZE)))


if __name__ == '__main__':
    main()
