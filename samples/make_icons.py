#!/usr/bin/env python3
"""Writes the sample model's icons as packed icon DIBs into models/.

An icon record holds a BITMAPINFOHEADER whose height is twice the image
height, the colour table, the image rows and then the AND mask, one 32-bit
word per row (leftmost pixel in the top bit, 1 = transparent); image and
mask rows run bottom-up. Run it again after changing a drawing.

  icon1.dib  16x16, 4 bits:  a white sheet with a black edge (paper size)
  icon2.dib  16x16, 8 bits:  red, green and blue bands (paper source, colour)
  icon3.dib  32x32, 4 bits:  a grey unit with a blue drawer (optional units)

and the pieces of the printer-hardware picture as plain DIBs (no mask;
magenta is the picture's transparent colour):

  printer.dib  64x34, 4 bits: the printer with its output tray and two drawers
  tray3.dib    64x12, 4 bits: the optional tray unit, drawn under the printer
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


def picture(w, h, pixel):
    """pixel(x, y) -> colour index; y = 0 is the top row."""
    stride = (w * 4 + 31) // 32 * 4
    out = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 4, 0, stride * h, 0, 0, len(VGA), 0)
    for r, g, b in VGA:
        out += bytes((b, g, r, 0))
    for y in reversed(range(h)):
        row = bytearray(stride)
        for x in range(w):
            row[x // 2] |= pixel(x, y) << (0 if x % 2 else 4)
        out += row
    return out


KEY, BLACK, DARK, LIGHT, WHITE, GREEN, BLUE = 13, 0, 8, 7, 15, 10, 12


def drawer(x, y, top, bottom, handle):
    """A drawer front from row top to bottom, its handle in the middle."""
    if y in (top, bottom):
        return DARK
    if top < y < bottom and 26 <= x <= 37 and y == (top + bottom) // 2:
        return handle
    return LIGHT


def printer():
    def pixel(x, y):
        if not (0 <= x <= 63 and 0 <= y <= 33):
            return KEY
        if x in (0, 63) or y in (0, 33):
            return DARK
        if 8 <= x <= 45 and 2 <= y <= 5:  # the output tray, a printed sheet in it
            return WHITE if 12 <= x <= 40 and 3 <= y <= 4 else DARK
        if 52 <= x <= 54 and 3 <= y <= 4:  # the panel's ready light
            return GREEN
        if 49 <= x <= 59 and y == 7:
            return BLACK
        if y >= 19:
            return drawer(x, y, 19, 26, BLACK) if y <= 26 else drawer(x, y, 26, 33, BLACK)
        return LIGHT
    return picture(64, 34, pixel)


def tray3():
    def pixel(x, y):
        if x in (0, 63) or y == 11:
            return DARK
        return drawer(x, y, 0, 11, BLUE)
    return picture(64, 12, pixel)


for name, data in (("icon1.dib", sheet()), ("icon2.dib", bands()), ("icon3.dib", unit()),
                   ("printer.dib", printer()), ("tray3.dib", tray3())):
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(data)
