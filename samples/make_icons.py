#!/usr/bin/env python3
"""Writes the sample model's icons as packed icon DIBs into models/.

An icon record holds a BITMAPINFOHEADER whose height is twice the image
height, the colour table, the image rows and then the AND mask, one 32-bit
word per row (leftmost pixel in the top bit, 1 = transparent); image and
mask rows run bottom-up. Run it again after changing a drawing.

  icon1.dib  16x16, 4 bits:  a white sheet with a black edge (paper size)
  icon2.dib  16x16, 8 bits:  red, green and blue bands (paper source, colour)
  icon3.dib  32x32, 4 bits:  a grey unit with a blue drawer (optional units)
"""
import os
import struct

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "models")

# The 16 colours of the usual 4-bit table, as (red, green, blue).
VGA = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128), (0, 128, 128),
       (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0), (0, 0, 255), (255, 0, 255),
       (0, 255, 255), (255, 255, 255)]


def dib(size, bpp, table, pixel, opaque):
    """pixel(x, y) -> colour index, opaque(x, y) -> bool; y = 0 is the top row."""
    out = struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, bpp, 0, 0, 0, 0, len(table), 0)
    for r, g, b in table:
        out += bytes((b, g, r, 0))
    stride = (size * bpp + 31) // 32 * 4
    for y in reversed(range(size)):
        row = bytearray(stride)
        for x in range(size):
            v = pixel(x, y)
            if bpp == 8:
                row[x] = v
            else:
                row[x // 2] |= v << (4 if x % 2 == 0 else 0)
        out += bytes(row)
    for y in reversed(range(size)):
        word = 0
        for x in range(size):
            if not opaque(x, y):
                word |= 1 << (31 - x)
        out += word.to_bytes(4, "big")
    return out


def sheet():
    inside = lambda x, y: 3 <= x <= 12 and 1 <= y <= 14
    edge = lambda x, y: x in (3, 12) or y in (1, 14)
    return dib(16, 4, VGA, lambda x, y: (0 if edge(x, y) else 15) if inside(x, y) else 0, inside)


def bands():
    table = [(i, i, i) for i in range(256)]
    table[1], table[2], table[3] = (255, 0, 0), (0, 255, 0), (0, 0, 255)
    return dib(16, 8, table, lambda x, y: 1 + min(y // 5, 2) if y < 15 else 0, lambda x, y: y < 15)


def unit():
    box = lambda x, y: 2 <= x <= 29 and 8 <= y <= 27
    drawer = lambda x, y: 6 <= x <= 25 and 18 <= y <= 23
    return dib(32, 4, VGA, lambda x, y: (12 if drawer(x, y) else 8) if box(x, y) else 0, box)


for name, data in (("icon1.dib", sheet()), ("icon2.dib", bands()), ("icon3.dib", unit())):
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(data)
