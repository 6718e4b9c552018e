#!/usr/bin/env python3
"""Draws the desktop program's start-up banner (startup.bmp, 310 x 100, 8 bits per pixel) and its
icon (program.ico, 32 x 32 and 16 x 16, 256 colours). Standard library only; the output is the same
on every run.

Usage: make_images.py            writes both files beside this script
       make_images.py --check    fails when the files beside this script differ from what it draws"""
import math
import os
import struct
import sys

# Glyphs as polylines on a grid 10 units high (y down, baseline at 10, x-height from 4).
def arc(cx, cy, rx, ry, start, end, steps=24):
    return [(cx + rx * math.cos(math.radians(start + (end - start) * i / steps)),
             cy + ry * math.sin(math.radians(start + (end - start) * i / steps))) for i in range(steps + 1)]

GLYPHS = {  # letter: (advance, [polyline, ...])
    "M": (8.5, [[(0, 10), (0, 0), (3.75, 6.5), (7.5, 0), (7.5, 10)]]),
    "o": (6.5, [arc(2.8, 7, 2.8, 3, 0, 360, 32)]),
    "r": (4.5, [[(0, 4), (0, 10)], [(0, 6.8)] + arc(3, 7.2, 3, 3, 200, 275, 8)]),
    "v": (6.2, [[(0, 4), (2.6, 10), (5.2, 4)]]),
    "e": (6.5, [[(0, 7), (5.6, 7)] + arc(2.8, 7, 2.8, 3, 0, -300, 28)]),
    "l": (3.0, [[(0, 0), (0, 10)]]),
    "D": (8.2, [[(2.6, 0), (0, 0), (0, 10), (2.6, 10)] + arc(2.6, 5, 4.6, 5, 90, -90, 24)]),
    "T": (7.6, [[(0, 0), (7, 0)], [(3.5, 0), (3.5, 10)]]),
}


def text_segments(text, x, y, scale):
    """Line segments of text whose top-left corner is (x, y), glyphs `scale` pixels per unit."""
    segments = []
    for letter in text:
        advance, lines = GLYPHS[letter]
        for line in lines:
            points = [(x + px * scale, y + py * scale) for px, py in line]
            segments += list(zip(points, points[1:]))
        x += advance * scale
    return segments


def coverage(width, height, segments, thickness):
    """Anti-aliased coverage (0..1) of strokes of the given thickness along the segments."""
    distance = [[1e9] * width for _ in range(height)]
    reach = thickness / 2 + 1
    for (x0, y0), (x1, y1) in segments:
        dx, dy = x1 - x0, y1 - y0
        length2 = dx * dx + dy * dy or 1e-9
        for py in range(max(0, int(min(y0, y1) - reach)), min(height, int(max(y0, y1) + reach) + 1)):
            row = distance[py]
            for px in range(max(0, int(min(x0, x1) - reach)), min(width, int(max(x0, x1) + reach) + 1)):
                cx, cy = px + 0.5, py + 0.5
                t = max(0.0, min(1.0, ((cx - x0) * dx + (cy - y0) * dy) / length2))
                d = math.hypot(cx - x0 - t * dx, cy - y0 - t * dy)
                if d < row[px]:
                    row[px] = d
    return [[max(0.0, min(1.0, thickness / 2 + 0.5 - d)) for d in row] for row in distance]


def rounded_box(width, height, x0, y0, x1, y1, radius):
    """Anti-aliased coverage of a rounded rectangle."""
    result = []
    for py in range(height):
        row = []
        for px in range(width):
            cx, cy = px + 0.5, py + 0.5
            qx = max(x0 + radius - cx, 0, cx - (x1 - radius))
            qy = max(y0 + radius - cy, 0, cy - (y1 - radius))
            row.append(max(0.0, min(1.0, radius + 0.5 - math.hypot(qx, qy))))
        result.append(row)
    return result


def blend(under, over, alpha):
    return tuple(u + (o - u) * alpha for u, o in zip(under, over))


def mix(a, b, t):
    return blend(a, b, t)


def shift(mask, dx, dy):
    height, width = len(mask), len(mask[0])
    return [[mask[y - dy][x - dx] if 0 <= y - dy < height and 0 <= x - dx < width else 0.0
             for x in range(width)] for y in range(height)]


def draw_banner():
    width, height = 310, 100
    top, bottom = (12, 38, 86), (40, 102, 186)
    image = [[mix(top, bottom, y / (height - 1)) for _ in range(width)] for y in range(height)]
    # A soft diagonal sheen across the upper half.
    for y in range(height):
        for x in range(width):
            sheen = max(0.0, 1 - abs((x * 0.35 + y) - 40) / 30) * 0.18
            image[y][x] = blend(image[y][x], (255, 255, 255), sheen)
    # The handheld: a rounded body with a pale screen and three buttons.
    body = rounded_box(width, height, 18, 14, 66, 86, 7)
    screen = rounded_box(width, height, 24, 21, 60, 62, 2)
    buttons = coverage(width, height, [((30 + 12 * i, 74), (30 + 12 * i, 74)) for i in range(3)], 6)
    title = coverage(width, height, text_segments("MorvelDT", 88, 16, 4.0), 4.2)
    keys = [rounded_box(width, height, 90 + 17 * i, 72, 104 + 17 * i, 86, 3) for i in range(12)]
    layers = [
        (shift(body, 2, 2), (5, 16, 40), 0.5),
        (body, (226, 232, 240), 1.0),
        (screen, (160, 214, 190), 1.0),
        (buttons, (70, 90, 120), 1.0),
        (shift(title, 2, 2), (4, 14, 36), 0.6),
        (title, (255, 255, 255), 1.0),
    ]
    for i, key in enumerate(keys):
        layers.append((key, (255, 255, 255), 0.22 + 0.02 * (i % 3)))
    for mask, colour, strength in layers:
        for y in range(height):
            for x in range(width):
                if mask[y][x]:
                    image[y][x] = blend(image[y][x], colour, mask[y][x] * strength)
    return image


def draw_icon(size):
    scale = size / 32
    box = rounded_box(size, size, 0.5, 0.5, size - 0.5, size - 0.5, 6 * scale)
    letter = coverage(size, size, text_segments("M", 8.5 * scale, 7 * scale, 1.8 * scale), max(2.0, 3.2 * scale))
    image, opaque = [], []
    for y in range(size):
        row = []
        for x in range(size):
            colour = mix((60, 130, 220), (12, 38, 110), y / (size - 1))
            colour = blend(colour, (255, 255, 255), letter[y][x])
            row.append(colour)
        image.append(row)
        opaque.append([box[y][x] >= 0.5 for x in range(size)])
    return image, opaque


def median_cut(colours, count):
    """A palette of at most `count` colours for the given list of (r, g, b) tuples."""
    boxes = [colours]
    while len(boxes) < count:
        boxes.sort(key=lambda b: max(max(c[i] for c in b) - min(c[i] for c in b) for i in range(3)), reverse=True)
        widest = boxes[0]
        spread = [max(c[i] for c in widest) - min(c[i] for c in widest) for i in range(3)]
        if max(spread) == 0:
            break
        channel = spread.index(max(spread))
        widest.sort(key=lambda c: c[channel])
        half = len(widest) // 2
        boxes = boxes[1:] + [widest[:half], widest[half:]]
    return [tuple(round(sum(c[i] for c in b) / len(b)) for i in range(3)) for b in boxes]


def quantise(images):
    """One 256-entry palette for all images, and each image as palette indices."""
    pixels = sorted({tuple(round(v) for v in p) for image in images for row in image for p in row})
    palette = median_cut(pixels, 256)
    nearest = {}
    for p in pixels:
        nearest[p] = min(range(len(palette)), key=lambda i: sum((a - b) ** 2 for a, b in zip(p, palette[i])))
    palette += [(0, 0, 0)] * (256 - len(palette))
    indexed = [[[nearest[tuple(round(v) for v in p)] for p in row] for row in image] for image in images]
    return palette, indexed


def dib(width, height, palette, rows, mask_rows=None):
    """A BITMAPINFOHEADER, the 256-entry colour table and the bottom-up 8-bit rows (and AND mask)."""
    stride = (width + 3) & ~3
    bits = b"".join(bytes(row) + bytes(stride - width) for row in reversed(rows))
    mask = b""
    if mask_rows is not None:
        mask_stride = ((width + 31) // 32) * 4
        for row in reversed(mask_rows):
            value = bytearray(mask_stride)
            for x, opaque in enumerate(row):
                if not opaque:
                    value[x // 8] |= 0x80 >> (x % 8)
            mask += bytes(value)
    header_height = height * 2 if mask_rows is not None else height
    header = struct.pack("<IiiHHIIiiII", 40, width, header_height, 1, 8, 0, len(bits) + len(mask), 2835, 2835, 256, 0)
    colours = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in palette)
    return header + colours + bits + mask


def banner_file():
    palette, (rows,) = quantise([draw_banner()])
    body = dib(310, 100, palette, rows)
    return struct.pack("<2sIHHI", b"BM", 14 + len(body), 0, 0, 14 + 40 + 1024) + body


def icon_file():
    icons = [draw_icon(32), draw_icon(16)]
    palette, rows = quantise([image for image, _ in icons])
    entries = [dib(len(r), len(r), palette, r, opaque) for r, (_, opaque) in zip(rows, icons)]
    directory = struct.pack("<HHH", 0, 1, len(entries))
    offset = 6 + 16 * len(entries)
    for r, entry in zip(rows, entries):
        directory += struct.pack("<BBBBHHII", len(r), len(r), 0, 0, 1, 8, len(entry), offset)
        offset += len(entry)
    return directory + b"".join(entries)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    files = {"startup.bmp": banner_file(), "program.ico": icon_file()}
    if sys.argv[1:] == ["--check"]:
        stale = [name for name, data in files.items() if open(os.path.join(here, name), "rb").read() != data]
        for name in stale:
            print(f"{name} differs from what make_images.py draws: run it again")
        return 1 if stale else 0
    for name, data in files.items():
        with open(os.path.join(here, name), "wb") as f:
            f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main())
