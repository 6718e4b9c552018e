#!/usr/bin/env python3
"""Whether pictures from the device are the same, pixel for pixel:
    same_dib.py PICTURE.bmp OTHER.bmp [OTHER.bmp…]
Each file is a BMP as SessionClient writes them (file header, the 1064-byte header, the bits). The
first must have the size, depth and colours of one of the others, and every byte of its image
rows; bytes the DIB does not use (colour entries beyond its colours, the header's other fields,
bits after its rows) are not looked at. Exit 0 when one of the others matches, 1 otherwise."""
import struct
import sys


def picture(path):
    data = open(path, 'rb').read()
    width, height, _, bits, compression, _, _, _, used = struct.unpack_from('<iiHHIIiiI', data, 18)
    if compression == 3:
        colours = data[54:54 + 12]
    elif bits <= 8:
        colours = data[54:54 + 4 * (used or 1 << bits)]
    else:
        colours = b''
    rows = (width * bits + 31) // 32 * 4 * abs(height)
    offset = struct.unpack_from('<I', data, 10)[0]
    image = data[offset:offset + rows]
    if len(image) != rows:
        sys.exit('same_dib: %s holds %d of its %d image bytes' % (path, len(image), rows))
    return (width, height, bits, compression, colours), image


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    shape, image = picture(sys.argv[1])
    for other in sys.argv[2:]:
        other_shape, other_image = picture(other)
        if other_shape == shape and other_image == image:
            return 0
    for other in sys.argv[2:]:
        other_shape, other_image = picture(other)
        differing = sum(1 for a, b in zip(image, other_image) if a != b)
        print('same_dib: %s against %s: shape %s / %s, %d image bytes differ'
              % (sys.argv[1], other, shape[:4], other_shape[:4], differing))
    return 1


sys.exit(main())
