#!/usr/bin/env python3
"""Draws the bitmaps and icons of the external resource file.

  make_art.py OUTDIR     writes bNNNN.bmp and iNNNN.ico into OUTDIR
  make_art.py --rc       prints the resource lines of res/orvures_art.rc

Every picture is drawn here from a short description, in one 256-colour
table (bitmap 373 has a table of its own). Magenta (255, 0, 255) is the
transparent colour of the layered previews; icons carry a mask instead.
The layout preview's pictures follow the layer tables of the previews
code: a table row's index is decoded digit by digit the way the key
builders made it, and the picture drawn for what those digits say.

Geometry of the layout preview (pixels of the picture control): the sheet
picture lies at (95, 15) portrait and (87, 27) landscape; every layer on
the sheet at (104, 24) or (96, 36), i.e. 9 pixels inside the sheet; the
small icons in two columns at x 2 and 36, 32 pixels apart.
"""
import os
import struct
import sys

# ---- colours ----------------------------------------------------------------------------------

BLACK, WHITE, KEY, GRAY, LIGHT, DARK, NAVY, RED, GREEN, BLUE, YELLOW, CYAN, PALE, BROWN, MID, FACE, CREAM, \
    ORANGE, PINK, SKY, LEAF = range(21)
TABLE = [(0, 0, 0), (255, 255, 255), (255, 0, 255), (128, 128, 128), (192, 192, 192), (64, 64, 64), (0, 0, 160),
         (220, 40, 40), (40, 160, 40), (40, 80, 220), (250, 200, 40), (0, 160, 200), (230, 230, 230),
         (160, 100, 50), (100, 100, 100), (240, 240, 240), (255, 245, 215), (245, 140, 30), (240, 150, 190),
         (150, 200, 245), (120, 200, 90)]
TABLE += [(v, v, v) for v in range(0, 256, 256 // (256 - len(TABLE)) or 1)][:256 - len(TABLE)]
TABLE += [(0, 0, 0)] * (256 - len(TABLE))


class Canvas:
    def __init__(self, w, h, fill=KEY):
        self.w, self.h = w, h
        self.px = bytearray([fill]) * (w * h)

    def put(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y * self.w + x] = c

    def get(self, x, y):
        return self.px[y * self.w + x]

    def rect(self, x0, y0, x1, y1, c):
        """Fills x0..x1-1, y0..y1-1."""
        x0, x1 = max(0, x0), min(self.w, x1)
        for y in range(max(0, y0), min(self.h, y1)):
            if x1 > x0:
                self.px[y * self.w + x0:y * self.w + x1] = bytes([c]) * (x1 - x0)

    def frame(self, x0, y0, x1, y1, c):
        self.rect(x0, y0, x1, y0 + 1, c)
        self.rect(x0, y1 - 1, x1, y1, c)
        self.rect(x0, y0, x0 + 1, y1, c)
        self.rect(x1 - 1, y0, x1, y1, c)

    def line(self, x0, y0, x1, y1, c, dash=0):
        dx, dy = abs(x1 - x0), -abs(y1 - y0)
        sx, sy = (1 if x0 < x1 else -1), (1 if y0 < y1 else -1)
        err, n = dx + dy, 0
        while True:
            if not dash or (n // dash) % 2 == 0:
                self.put(x0, y0, c)
            n += 1
            if x0 == x1 and y0 == y1:
                return
            e2 = 2 * err
            if e2 >= dy:
                err += dy
                x0 += sx
            if e2 <= dx:
                err += dx
                y0 += sy

    def disc(self, cx, cy, r, c):
        for y in range(cy - r, cy + r + 1):
            for x in range(cx - r, cx + r + 1):
                if (x - cx) ** 2 + (y - cy) ** 2 <= r * r + r:
                    self.put(x, y, c)

    def blit(self, src, x, y, skip=KEY):
        for j in range(src.h):
            for i in range(src.w):
                v = src.px[j * src.w + i]
                if v != skip:
                    self.put(x + i, y + j, v)

    def turned(self, quarter):
        """A copy turned clockwise by quarter * 90 degrees."""
        c = self
        for _ in range(quarter % 4):
            n = Canvas(c.h, c.w)
            for y in range(c.h):
                for x in range(c.w):
                    n.px[x * n.w + (c.h - 1 - y)] = c.px[y * c.w + x]
            c = n
        return c

    def text(self, x, y, s, c, scale=1):
        for ch in s:
            rows = FONT.get(ch)
            if rows:
                for j, row in enumerate(rows):
                    for i, bit in enumerate(row):
                        if bit == "#":
                            self.rect(x + i * scale, y + j * scale, x + (i + 1) * scale, y + (j + 1) * scale, c)
            x += 4 * scale


FONT = {
    "0": ["###", "#.#", "#.#", "#.#", "###"], "1": [".#.", "##.", ".#.", ".#.", "###"],
    "2": ["###", "..#", "###", "#..", "###"], "3": ["###", "..#", ".##", "..#", "###"],
    "4": ["#.#", "#.#", "###", "..#", "..#"], "5": ["###", "#..", "###", "..#", "###"],
    "6": ["###", "#..", "###", "#.#", "###"], "7": ["###", "..#", ".#.", ".#.", ".#."],
    "8": ["###", "#.#", "###", "#.#", "###"], "9": ["###", "#.#", "###", "..#", "###"],
    "A": [".#.", "#.#", "###", "#.#", "#.#"], "B": ["##.", "#.#", "##.", "#.#", "##."],
    "C": [".##", "#..", "#..", "#..", ".##"], "!": [".#.", ".#.", ".#.", "...", ".#."],
    "x": ["...", "#.#", ".#.", "#.#", "..."], "+": ["...", ".#.", "###", ".#.", "..."],
}

# ---- files --------------------------------------------------------------------------------------


def bmp_bytes(cv, table=TABLE):
    stride = (cv.w + 3) & ~3
    rows = b"".join(bytes(cv.px[y * cv.w:(y + 1) * cv.w]) + bytes(stride - cv.w) for y in reversed(range(cv.h)))
    info = struct.pack("<IiiHHIIiiII", 40, cv.w, cv.h, 1, 8, 0, len(rows), 2835, 2835, 0, 0)
    colours = b"".join(bytes((b, g, r, 0)) for r, g, b in table)
    head = struct.pack("<2sIHHI", b"BM", 14 + len(info) + len(colours) + len(rows), 0, 0, 14 + len(info) + len(colours))
    return head + info + colours + rows


def ico_bytes(images):
    """images: canvases whose KEY pixels are transparent."""
    out, body = struct.pack("<HHH", 0, 1, len(images)), b""
    offset = 6 + 16 * len(images)
    for cv in images:
        stride = (cv.w + 3) & ~3
        xor = b"".join(bytes(BLACK if v == KEY else v for v in cv.px[y * cv.w:(y + 1) * cv.w]) + bytes(stride - cv.w)
                       for y in reversed(range(cv.h)))
        mstride = (cv.w + 31) // 32 * 4
        mask = b""
        for y in reversed(range(cv.h)):
            row = bytearray(mstride)
            for x in range(cv.w):
                if cv.px[y * cv.w + x] == KEY:
                    row[x // 8] |= 0x80 >> (x % 8)
            mask += bytes(row)
        info = struct.pack("<IiiHHIIiiII", 40, cv.w, 2 * cv.h, 1, 8, 0, len(xor) + len(mask), 0, 0, 0, 0)
        img = info + b"".join(bytes((b, g, r, 0)) for r, g, b in TABLE) + xor + mask
        out += struct.pack("<BBBBHHII", cv.w % 256, cv.h % 256, 0, 0, 1, 8, len(img), offset)
        offset += len(img)
        body += img
    return out + body


# ---- the sheet of the layout preview -------------------------------------------------------------

SHEET = {1: (68, 98), 2: (98, 68)}   # sheet size by paper orientation (1 portrait, 2 landscape)
AREA = {1: (50, 80), 2: (80, 50)}    # the layers' area, 9 pixels inside the sheet


def other(o):
    return 3 - o


def digits(index, radices):
    """Splits an index made by `i = i * r + d` into its digits, first digit first."""
    out = []
    for r in reversed(radices):
        out.append(index % r)
        index //= r
    return list(reversed(out))


def grid(n, sheet):
    """Columns and rows of n pages on a sheet of that orientation."""
    wide = {1: (1, 1), 2: (2, 1), 4: (2, 2), 8: (4, 2), 16: (4, 4), 32: (8, 4)}[n]
    return wide if sheet == 2 else (wide[1], wide[0])


def cells(n, sheet, order):
    """Cell rectangles in reading order of the N-up order value."""
    cols, rows = grid(n, sheet)
    w, h = AREA[sheet]
    cw, ch = w // cols, h // rows
    seq = []
    if n == 2:
        seq = [(0, 0), (1, 0)] if cols == 2 else [(0, 0), (0, 1)]
        if order == 2:
            seq.reverse()
    else:
        by_row = order in (0, 3, 5)
        right_to_left = order in (5, 6)
        for a in range(rows if by_row else cols):
            for b in range(cols if by_row else rows):
                c, r = (b, a) if by_row else (a, b)
                if right_to_left:
                    c = cols - 1 - c
                seq.append((c, r))
    return [(c * cw, r * ch, cw, ch) for c, r in seq]


def page(w, h, number, quarter, colour_only=False, gray=False):
    """One page image turned by quarter * 90 degrees into a w x h cell."""
    pw, ph = (w, h) if quarter % 2 == 0 else (h, w)
    p = Canvas(pw, ph)
    m = 1 if min(pw, ph) < 14 else 2
    x0, y0, x1, y1 = m, m, pw - m, ph - m
    if not colour_only:
        p.rect(x0, y0, x1, y1, WHITE)
        p.frame(x0, y0, x1, y1, MID)
        if y1 - y0 > 8:
            p.rect(x0 + 2, y0 + 2, x1 - 2, y0 + 4, NAVY)
            for y in range(y0 + 6, y1 - 2, 3):
                p.rect(x0 + 2, y, x1 - 2 - (y % 7), y + 1, LIGHT)
    # the picture on the page: gray in the page image, coloured in the colour layer
    bx0, by0 = x0 + (x1 - x0) // 2, y0 + (y1 - y0) // 2
    bx1, by1 = x1 - 2, y1 - 2
    if bx1 - bx0 >= 3 and by1 - by0 >= 3:
        if colour_only:
            third = max(1, (bx1 - bx0) // 3)
            p.rect(bx0, by0, bx0 + third, by1, RED)
            p.rect(bx0 + third, by0, bx0 + 2 * third, by1, GREEN)
            p.rect(bx0 + 2 * third, by0, bx1, by1, BLUE)
        elif not gray:
            p.rect(bx0, by0, bx1, by1, GRAY)
    if number and not colour_only and min(pw, ph) >= 14:
        s = str(number)
        p.rect(x0 + 2, y0 + 6, x0 + 3 + 4 * len(s), y0 + 12, WHITE)
        p.text(x0 + 3, y0 + 7, s, BLACK)
    return p.turned(quarter)


def nup_layer(n, orient, order, turn, rot, colour_only=False, numbers=True, sheet=None):
    if sheet is None:
        sheet = orient if n in (1, 4, 16) else other(orient)
    cv = Canvas(*AREA[sheet])
    pages_portrait = orient == 1
    for k, (x, y, w, h) in enumerate(cells(n, sheet, order)):
        cell_portrait = h >= w
        quarter = 0 if cell_portrait == pages_portrait else 1
        if turn:
            quarter = 1 - quarter if quarter in (0, 1) else quarter
            quarter += 2 if quarter == 0 else 0
        if rot:
            quarter += 2
        cv.blit(page(w, h, (k + 1) if numbers and n <= 16 else 0, quarter, colour_only), x, y)
    return cv


PAGES = [2, 4, 8, 16, 32]


def lay_paper(k):
    o = k + 1
    w, h = SHEET[o]
    cv = Canvas(w + 2, h + 2)
    cv.rect(2, 2, w + 2, h + 2, GRAY)
    cv.rect(0, 0, w, h, WHITE)
    cv.frame(0, 0, w, h, DARK)
    return cv


def lay_1up(k, colour=False):
    orient, rot = digits(k, [2, 2])
    return nup_layer(1, orient + 1, 0, 0, rot, colour)


def lay_2up(k):
    orient, order, turn, rot = digits(k, [2, 2, 2, 2])
    return nup_layer(2, orient + 1, order + 1, turn, rot)


def lay_nup(k):
    s, orient, order, turn, rot = digits(k, [3, 2, 4, 2, 2])
    return nup_layer([4, 8, 16][s], orient + 1, order + 3, turn, rot)


def lay_manyup(k):
    orient, turn, rot = digits(k, [2, 2, 2])
    return nup_layer(32, orient + 1, 3, turn, rot, numbers=False)


def lay_colour_nup(k):
    s, orient, turn, rot = digits(k, [5, 2, 2, 2])
    return nup_layer(PAGES[s], orient + 1, 3 if s else 1, turn, rot, colour_only=True)


def lay_32up_order(k):
    """The reading path over the 32 small pages."""
    orient, order, turn, rot = digits(k, [2, 4, 2, 2])
    sheet = other(orient + 1)
    cv = Canvas(*AREA[sheet])
    pts = [(x + w // 2, y + h // 2) for x, y, w, h in cells(32, sheet, order + 3)]
    if rot:
        pts.reverse()
    for a, b in zip(pts, pts[1:]):
        cv.line(a[0], a[1], b[0], b[1], RED if not turn else ORANGE)
    cv.disc(pts[0][0], pts[0][1], 2, RED)
    return cv


def corner_triangle(sheet, duplex, pos):
    """The turned-up corner that shows the back: its three points."""
    w, h = AREA[sheet]
    a, b = (22, 16) if duplex == 0 else (16, 22)
    if pos == 0:
        return (w - 1, h - 1 - b), (w - 1 - a, h - 1), (w - 1 - a, h - 1 - b), w - 1 - a, h - 1 - b
    return (0, h - 1 - b), (a, h - 1), (a, h - 1 - b), 0, h - 1 - b


def fill_triangle(cv, p, q, r, c):
    xs, ys = [p[0], q[0], r[0]], [p[1], q[1], r[1]]
    for y in range(min(ys), max(ys) + 1):
        for x in range(min(xs), max(xs) + 1):
            d1 = (x - q[0]) * (p[1] - q[1]) - (p[0] - q[0]) * (y - q[1])
            d2 = (x - r[0]) * (q[1] - r[1]) - (q[0] - r[0]) * (y - r[1])
            d3 = (x - p[0]) * (r[1] - p[1]) - (r[0] - p[0]) * (y - p[1])
            if not ((d1 < 0 or d2 < 0 or d3 < 0) and (d1 > 0 or d2 > 0 or d3 > 0)):
                cv.put(x, y, c)


def back_parts(k, nup):
    if nup:
        start, orient, pos, turn, rot = digits(k, [10, 2, 2, 2, 2])
        duplex, n = start // 5, PAGES[start % 5]
    else:
        duplex, orient, pos, rot = digits(k, [2, 2, 2, 2])
        turn, n = 0, 1
    orient += 1
    sheet = orient if n in (1, 4, 16) else other(orient)
    return duplex, orient, pos, turn, rot, n, sheet


def lay_back(k, nup, colour=False):
    duplex, orient, pos, turn, rot, n, sheet = back_parts(k, nup)
    cv = Canvas(*AREA[sheet])
    p, q, r, x0, y0 = corner_triangle(sheet, duplex, pos)
    small = nup_layer(n, orient, 1 if n == 2 else 3, turn, rot ^ duplex, colour_only=colour, numbers=False,
                      sheet=sheet)
    # the back's pages, shrunk into the turned-up corner
    tw, th = abs(q[0] - p[0]), abs(q[1] - p[1])
    mini = Canvas(tw, th)
    for y in range(th):
        for x in range(tw):
            mini.px[y * tw + x] = small.get(x * small.w // tw, y * small.h // th)
    tri = Canvas(cv.w, cv.h)
    fill_triangle(tri, p, q, r, WHITE)
    for y in range(th):
        for x in range(tw):
            if tri.get(x0 + x, y0 + y) == WHITE and mini.px[y * tw + x] != KEY:
                cv.put(x0 + x, y0 + y, mini.px[y * tw + x])
    if not colour and n == 1:
        cv.text(x0 + (tw - 3) // 2 + (3 if pos == 0 else -3), y0 + th // 2, "2", BLACK)
    return cv


def lay_colour_back1(k):
    return lay_back(k, False, True)


def lay_colour_backn(k):
    return lay_back(k, True, True)


def lay_background(k):
    duplex, sheet, pos = digits(k, [2, 2, 2])
    sheet += 1
    cv = Canvas(*AREA[sheet])
    p, q, r, _, _ = corner_triangle(sheet, duplex, pos)
    # the fold's shadow and edges over the corner
    cv.line(p[0], p[1], q[0], q[1], DARK)
    cv.line(r[0], r[1], p[0], p[1], MID)
    cv.line(r[0], r[1], q[0], q[1], MID)
    return cv


STAPLE_PLACES = ["tl", "tr", "ll", "tt", "rr", "bl", "br", "l1", "saddle"]


def staple_mark(cv, x, y, vertical):
    if vertical:
        cv.rect(x, y, x + 2, y + 7, DARK)
    else:
        cv.rect(x, y, x + 7, y + 2, DARK)


def lay_staple(k):
    place, sheet = digits(k, [9, 2])
    sheet += 1
    w, h = AREA[sheet]
    cv = Canvas(w, h)
    name = STAPLE_PLACES[place]
    if name == "tl":
        cv.line(1, 6, 6, 1, DARK)
        cv.line(2, 6, 7, 1, DARK)
    elif name == "tr":
        cv.line(w - 7, 1, w - 2, 6, DARK)
        cv.line(w - 8, 1, w - 3, 6, DARK)
    elif name == "ll":
        staple_mark(cv, 1, h // 4, True)
        staple_mark(cv, 1, 3 * h // 4 - 7, True)
    elif name == "tt":
        staple_mark(cv, w // 4, 1, False)
        staple_mark(cv, 3 * w // 4 - 7, 1, False)
    elif name == "rr":
        staple_mark(cv, w - 3, h // 4, True)
        staple_mark(cv, w - 3, 3 * h // 4 - 7, True)
    elif name == "bl":
        cv.line(1, h - 7, 6, h - 2, DARK)
        cv.line(2, h - 7, 7, h - 2, DARK)
    elif name == "br":
        cv.line(w - 2, h - 7, w - 7, h - 2, DARK)
        cv.line(w - 3, h - 7, w - 8, h - 2, DARK)
    elif name == "l1":
        staple_mark(cv, 1, h // 2 - 3, True)
    else:
        for yy in (h // 4, 3 * h // 4 - 7):
            staple_mark(cv, w // 2 - 1, yy, True)
        cv.line(w // 2, 0, w // 2, h - 1, MID, dash=2)
    return cv


def lay_punch(k):
    side, holes, sheet = digits(k, [2, 3, 2])
    sheet += 1
    w, h = AREA[sheet]
    cv = Canvas(w, h)
    n = [2, 3, 4][holes]
    along = h if side in (0, 2) else w
    for i in range(n):
        t = along * (i + 1) // (n + 1)
        x, y = {0: (3, t), 1: (t, 3), 2: (w - 4, t), 3: (t, h - 4)}[side]
        cv.disc(x, y, 2, DARK)
        cv.put(x, y, GRAY)
    return cv


def booklet_sheet(orient):
    return orient   # booklets keep the sheet of the page orientation


def lay_book_page(k, colour=False, rev=False):
    if rev:
        orient, direction, rot = digits(k, [2, 2, 2])
    else:
        (orient, direction), rot = digits(k, [2, 2]), 0
    sheet = booklet_sheet(orient + 1)
    w, h = AREA[sheet]
    cv = Canvas(w, h)
    # two pages either side of the fold; the first page on the binding's far side
    if sheet == 2:
        halves = [(0, 0, w // 2, h), (w // 2, 0, w - w // 2, h)]
    else:
        halves = [(0, 0, w, h // 2), (0, h // 2, w, h - h // 2)]
    first = 1 if direction == 0 else 0
    for i, (x, y, hw, hh) in enumerate(halves):
        number = 1 if i == first else 4
        if rev:
            number = 2 if i == first else 3
        cv.blit(page(hw, hh, 0 if colour else number, 2 if rot else 0, colour_only=colour), x, y)
    if not colour:
        if sheet == 2:
            cv.line(w // 2, 0, w // 2, h - 1, DARK)
        else:
            cv.line(0, h // 2, w - 1, h // 2, DARK)
    return cv


def lay_book_part(k):
    orient, direction = digits(k, [2, 2])
    w, h = AREA[orient + 1]
    cv = Canvas(w, h)
    # the sheets of one part, stacked behind the booklet
    for i in (4, 2):
        cv.frame(i, i, w - 4 + i, h - 4 + i, GRAY)
    cv.text(2 if direction else w - 10, 2, "x", NAVY)
    return cv


def lay_book_staple(k):
    orient, direction = digits(k, [2, 2])
    sheet = orient + 1
    w, h = AREA[sheet]
    cv = Canvas(w, h)
    if sheet == 2:
        for yy in (h // 4, 3 * h // 4 - 7):
            staple_mark(cv, w // 2 - 1, yy, True)
    else:
        for xx in (w // 4, 3 * w // 4 - 7):
            staple_mark(cv, xx, h // 2 - 1, False)
    if direction:
        cv.put(1, 1, DARK)
    return cv


def poster_picture(w, h, gray):
    cv = Canvas(w, h, WHITE)
    cv.rect(0, 0, w, h * 2 // 3, LIGHT if gray else SKY)
    cv.rect(0, h * 2 // 3, w, h, MID if gray else LEAF)
    cv.disc(w * 3 // 4, h // 4, max(2, min(w, h) // 8), WHITE if gray else YELLOW)
    hx, hy = w // 4, h // 2
    cv.rect(hx, hy, hx + w // 4, h * 2 // 3 + 2, DARK if gray else BROWN)
    for i in range(w // 8):
        cv.rect(hx - 2 + i, hy - i, hx + w // 4 + 2 - i, hy - i + 1, GRAY if gray else RED)
    return cv


def lay_poster(k):
    colour, orient, division, rot = digits(k, [2, 2, 3, 2])
    sheet = orient + 1
    w, h = AREA[sheet]
    pic = poster_picture(w, h, not colour)
    if rot:
        pic = pic.turned(2)
    n = division + 2
    cv = Canvas(w, h)
    gap = 1
    for j in range(n):
        for i in range(n):
            x0, x1 = i * w // n, (i + 1) * w // n - gap
            y0, y1 = j * h // n, (j + 1) * h // n - gap
            for y in range(y0, y1):
                cv.px[y * w + x0:y * w + x1] = pic.px[y * w + x0:y * w + x1]
    return cv


def lay_poster_lines(k):
    orient, division = digits(k, [2, 3])
    w, h = AREA[orient + 1]
    cv = Canvas(w, h)
    n = division + 2
    for i in range(1, n):
        cv.line(i * w // n, 0, i * w // n, h - 1, RED, dash=2)
        cv.line(0, i * h // n, w - 1, i * h // n, RED, dash=2)
    return cv


# ---- the small icons of the layout preview (32 x 32) ---------------------------------------------------


def glyph_page(cv, x0, y0, x1, y1, fill=WHITE):
    cv.rect(x0, y0, x1, y1, fill)
    cv.frame(x0, y0, x1, y1, DARK)


def icon_orient(k):
    orient, rotation = digits(k, [2, 4])
    cv = Canvas(32, 32)
    g = Canvas(18, 24)
    glyph_page(g, 0, 0, 18, 24)
    g.text(4, 5, "A", NAVY, 2)
    quarter = {0: 0, 1: 1, 2: 3, 3: 2}[rotation]
    if orient:
        quarter += 3
    g = g.turned(quarter)
    cv.blit(g, (32 - g.w) // 2, (32 - g.h) // 2)
    return cv


def icon_collate(k):
    """Uncollated: 1, 1, 2 on top of each other; collated: 1, 2, 3."""
    cv = Canvas(32, 32)
    labels = ["1", "1", "2"] if k == 0 else ["1", "2", "3"]
    for i in range(3):
        x, y = 18 - 6 * i, 2 + 5 * i
        glyph_page(cv, x, y, x + 13, y + 18)
        cv.text(x + 5, y + 2, labels[2 - i], NAVY)
    return cv


def icon_added(k):
    added, banner, extra = digits(k, [3, 3, 2])
    cv = Canvas(32, 32)
    glyph_page(cv, 4, 6, 22, 30)
    if added:
        glyph_page(cv, 10, 2, 28, 26, [YELLOW, PINK][added - 1])
    if banner:
        cv.rect(4, 6, 22, 10, [0, GREEN, BLUE][banner])
    if extra:
        cv.text(24, 25, "+", RED)
    return cv


def icon_merge(k):
    kind, extra = digits(k, [4, 2])
    cv = Canvas(32, 32)
    glyph_page(cv, 6, 2, 26, 30)
    if kind & 2:
        cv.rect(8, 4, 24, 6, NAVY)
        cv.rect(8, 26, 24, 28, NAVY)
    if kind & 1:
        cv.disc(16, 16, 6, RED)
        cv.disc(16, 16, 4, WHITE)
    if extra:
        cv.text(22, 2, "B", GREEN)
    return cv


def icon_mixed(k):
    cv = Canvas(32, 32)
    if k == 0:
        glyph_page(cv, 2, 2, 20, 28)
        glyph_page(cv, 14, 12, 28, 30)
    else:
        glyph_page(cv, 2, 6, 28, 22)
        glyph_page(cv, 12, 14, 30, 28)
    return cv


def icon_fold(k):
    kind, side = digits(k, [4, 2])
    cv = Canvas(32, 32)
    glyph_page(cv, 2, 6, 30, 26)
    xs = {0: [16], 1: [11, 21], 2: [11, 21], 3: [9, 23]}[kind]
    for i, x in enumerate(xs):
        cv.line(x, 6, x, 25, BLUE if (i + side + (kind == 2)) % 2 == 0 else RED, dash=2)
    if side:
        cv.rect(3, 7, 6, 10, GRAY)
    return cv


# ---- the other pictures ---------------------------------------------------------------------------------


def graphics_picture(number):
    """The graphics-mode sample: a small scene, gray or in colour, its screen by the mode."""
    gray = number in (901, 902, 903)
    cv = poster_picture(96, 64, gray)
    step = 2 + number % 5
    for y in range(0, 64, step):
        for x in range((y // step) % 2, 96, step):
            if cv.get(x, y) not in (WHITE,):
                cv.put(x, y, DARK if gray else cv.get(x, y))
    cv.rect(60, 44, 94, 62, WHITE)
    cv.frame(60, 44, 94, 62, DARK)
    cv.text(63, 48, str(number % 1000), BLACK)
    cv.frame(0, 0, 96, 64, DARK)
    return cv


def lcc_sample():
    """Bitmap 373 and its colour table: image 2-97, text 98-113, graphics 114-127."""
    table = [(0, 0, 0), (255, 255, 255)]
    table += [(40 + i * 2, 90 + i * 3, 200 + i // 2) for i in range(40)]           # 2-41 sky
    table += [(30 + i * 6, 120 + i * 5, 30 + i * 2) for i in range(24)]            # 42-65 meadow
    table += [(255, 200 - i * 4, 40 + i) for i in range(16)]                         # 66-81 sun
    table += [(200 - i * 6, 60 + i * 2, 60 + i * 3) for i in range(16)]             # 82-97 roof
    table += [(i * 8, 0, i * 4) for i in range(16)]                                  # 98-113 text
    table += [(255, 60, 60), (60, 200, 60), (60, 60, 255), (255, 220, 0), (0, 200, 220), (220, 0, 220),
              (255, 140, 0), (120, 60, 0), (0, 120, 60), (200, 200, 200), (90, 90, 90), (255, 255, 255),
              (0, 0, 0), (255, 180, 200)]                                            # 114-127 graphics
    table += [(v, v, v) for v in range(0, 256, 2)]                                   # 128-255 frame
    w, h = 128, 80
    cv = Canvas(w, h, 1)
    for y in range(44):
        cv.rect(0, y, 76, y + 1, 2 + y * 40 // 44)
    for y in range(44, 80):
        cv.rect(0, y, 76, y + 1, 42 + (y - 44) * 24 // 36)
    for r in range(10, 0, -1):
        cv.disc(56, 16, r, 66 + (10 - r) * 15 // 10)
    for i in range(14):
        cv.rect(10 + i, 30 - i, 46 - i, 31 - i, 82 + i)
    cv.rect(14, 31, 42, 50, 90)
    # text in shades of the text range
    for j, s in enumerate(["ABC", "123"]):
        cv.text(82, 6 + j * 14, s, 98 + 15 - j * 6, 2)
    # a pie and bars in the graphics range
    for y in range(-14, 15):
        for x in range(-14, 15):
            if x * x + y * y <= 196:
                sector = (0 if y < 0 and x >= 0 else 1 if y >= 0 and x > 0 else 2 if y > 0 else 3)
                cv.put(100 + x, 58 + y, 114 + sector)
    for i in range(4):
        cv.rect(80 + i * 5, 76 - (i + 2) * 4, 84 + i * 5, 76, 118 + i)
    cv.frame(0, 0, w, h, 200)
    return cv, table


def pattern():
    cv = Canvas(8, 8, PALE)
    for y in range(8):
        for x in range(8):
            if (x + y) % 4 == 0:
                cv.put(x, y, WHITE)
    return cv


def stamp_paper(landscape):
    w, h = (155, 110) if landscape else (110, 155)
    cv = Canvas(w, h)
    cv.rect(3, 3, w, h, GRAY)
    cv.rect(1, 1, w - 3, h - 3, WHITE)
    cv.frame(1, 1, w - 3, h - 3, DARK)
    return cv


def paper_glyph(w, h, label):
    cv = Canvas(w, h)
    cv.rect(2, 2, w, h, GRAY)
    glyph_page(cv, 0, 0, w - 2, h - 2)
    cv.text(3, 3, label, NAVY)
    return cv


def arrow():
    cv = Canvas(32, 16)
    cv.rect(2, 6, 22, 10, NAVY)
    for i in range(8):
        cv.rect(22 + i, 1 + i, 23 + i, 15 - i, NAVY)
    return cv


# ---- icons ----------------------------------------------------------------------------------------------------


def icon_sheet(size, portrait, mark=None):
    cv = Canvas(size, size)
    m = size // 8
    if portrait:
        x0, y0, x1, y1 = size // 4, m, size - size // 4, size - m
    else:
        x0, y0, x1, y1 = m, size // 4, size - m, size - size // 4
    glyph_page(cv, x0, y0, x1, y1)
    if mark:
        mark(cv, x0, y0, x1, y1)
    return cv


def on_off(on):
    cv = Canvas(16, 16)
    glyph_page(cv, 1, 1, 15, 15)
    if on:
        for i in range(4):
            cv.rect(3 + i, 7 + i, 5 + i, 9 + i, GREEN)
        for i in range(6):
            cv.rect(7 + i, 10 - i, 9 + i, 12 - i, GREEN)
    return cv


def forbidden():
    cv = Canvas(16, 16)
    cv.disc(8, 8, 7, RED)
    cv.disc(8, 8, 5, WHITE)
    for i in range(10):
        cv.rect(3 + i, 3 + i, 5 + i, 5 + i, RED)
    return cv


def warning():
    cv = Canvas(16, 16)
    for y in range(14):
        half = y // 2 + 1
        cv.rect(8 - half, 1 + y, 8 + half, 2 + y, YELLOW)
    cv.text(7, 5, "!", BLACK)
    return cv


def nup_icon(n, orient):
    size = 24

    def mark(cv, x0, y0, x1, y1):
        portrait = (y1 - y0) > (x1 - x0)
        cols, rows = grid(n, 1 if portrait else 2)
        cw, ch = (x1 - x0 - 2) / cols, (y1 - y0 - 2) / rows
        for r in range(rows):
            for c in range(cols):
                a, b = x0 + 1 + int(c * cw), y0 + 1 + int(r * ch)
                cv.frame(a + 1, b + 1, a + max(2, int(cw)), b + max(2, int(ch)), BLUE)

    sheet = orient if n in (1, 4, 16) else other(orient)
    return icon_sheet(size, sheet == 1, mark)


def order_icon(value, orient):
    """The reading order of an N-up sheet: 1, 2 for two pages, 3 to 6 for four."""
    sheet = 2 if value <= 2 else orient
    cv = icon_sheet(24, sheet == 1)
    x0, y0, x1, y1 = (6, 3, 18, 21) if sheet == 1 else (3, 6, 21, 18)
    w, h = AREA[2]
    pts = [(x0 + (x1 - x0) * (2 * x + cw) // (2 * w), y0 + (y1 - y0) * (2 * y + ch) // (2 * h))
           for x, y, cw, ch in cells(2 if value <= 2 else 4, 2, value)]
    if sheet == 1:
        pts = [(x0 + (y - y0) * (x1 - x0) // (y1 - y0), y0 + (x - x0) * (y1 - y0) // (x1 - x0)) for x, y in pts]
    for a, b in zip(pts, pts[1:]):
        cv.line(a[0], a[1], b[0], b[1], RED)
    cv.disc(pts[0][0], pts[0][1], 1, RED)
    return cv


def duplex_icon(value, orient):
    def mark(cv, x0, y0, x1, y1):
        if value == 1:
            cv.text(x0 + 3, y0 + 3, "1", NAVY)
            return
        cv.rect(x0 + 2, y0 + 2, x1 - 2, y1 - 2, PALE)
        if (value == 2) == (orient == 1):
            cv.rect(x0, y0, x0 + 2, y1, NAVY)
        else:
            cv.rect(x0, y0, x1, y0 + 2, NAVY)
        cv.text(x0 + 3, y0 + 4, "2", NAVY)

    return icon_sheet(24, orient == 1, mark)


def colour_icon(mode):
    def mark(cv, x0, y0, x1, y1):
        bands = {0: [RED, GREEN, BLUE, GRAY], 1: [DARK, MID, GRAY, LIGHT], 2: [RED, YELLOW, GREEN, BLUE]}[mode]
        step = (y1 - y0 - 4) // len(bands)
        for i, c in enumerate(bands):
            cv.rect(x0 + 2, y0 + 2 + i * step, x1 - 2, y0 + 2 + (i + 1) * step, c)
        if mode == 0:
            cv.text(x0 + 2, y1 - 7, "A", WHITE)

    return icon_sheet(24, True, mark)


def division_icon(n):
    def mark(cv, x0, y0, x1, y1):
        for i in range(1, n):
            cv.line(x0 + (x1 - x0) * i // n, y0, x0 + (x1 - x0) * i // n, y1 - 1, RED)
            cv.line(x0, y0 + (y1 - y0) * i // n, x1 - 1, y0 + (y1 - y0) * i // n, RED)

    return icon_sheet(24, True, mark)


def qie_icon(level):
    def mark(cv, x0, y0, x1, y1):
        cv.disc((x0 + x1) // 2, (y0 + y1) // 2, 4, [GRAY, BLUE, GREEN, ORANGE, RED][level])
        for i in range(level):
            cv.rect(x0 + 2 + 3 * i, y1 - 4, x0 + 4 + 3 * i, y1 - 2, DARK)

    return icon_sheet(24, True, mark)


def edge_icon(edge, portrait, back):
    """A sheet with its binding edge; the back side is drawn mirrored and shaded."""
    def mark(cv, x0, y0, x1, y1):
        if back:
            cv.rect(x0 + 1, y0 + 1, x1 - 1, y1 - 1, PALE)
        # turned over its binding edge, the back has the margin on the other side
        e = {"l": "r", "r": "l", "t": "b", "b": "t"}.get(edge, edge) if back else edge
        if e == "n":
            return
        if e == "l":
            cv.rect(x0, y0, x0 + 3, y1, NAVY)
        elif e == "r":
            cv.rect(x1 - 3, y0, x1, y1, NAVY)
        elif e == "t":
            cv.rect(x0, y0, x1, y0 + 3, NAVY)
        elif e == "b":
            cv.rect(x0, y1 - 3, x1, y1, NAVY)

    return icon_sheet(32, portrait, mark)


def booklet_icon(number):
    cv = Canvas(32, 32)
    left = number in (801, 802, 805, 806)
    glyph_page(cv, 2, 6, 16, 28)
    glyph_page(cv, 16, 6, 30, 28)
    cv.text(6 if left else 20, 12, "1", NAVY)
    if number in (802, 803, 804, 808):
        staple_mark(cv, 15, 10, True)
        staple_mark(cv, 15, 18, True)
    return cv


def reference_icon(where, portrait):
    def mark(cv, x0, y0, x1, y1):
        pts = {0: ((x0 + x1) // 2, (y0 + y1) // 2), 1: (x0 + 3, y0 + 3), 2: (x1 - 4, y0 + 3),
               3: (x0 + 3, y1 - 4), 4: (x1 - 4, y1 - 4)}
        x, y = pts[where]
        cv.disc(x, y, 2, RED)

    return icon_sheet(32, portrait, mark)


def space_icon(side, portrait):
    def mark(cv, x0, y0, x1, y1):
        cx, cy = (x0 + x1) // 2, (y0 + y1) // 2
        end = {"t": (cx, y0 + 1), "b": (cx, y1 - 2), "l": (x0 + 1, cy), "r": (x1 - 2, cy)}[side]
        cv.line(cx, cy, end[0], end[1], BLUE)
        cv.disc(end[0], end[1], 1, BLUE)

    return icon_sheet(32, portrait, mark)


def printer_icon(size):
    cv = Canvas(size, size)
    s = size / 32
    def r(a, b, c, d, col):
        cv.rect(int(a * s), int(b * s), int(c * s), int(d * s), col)
    r(8, 2, 24, 12, WHITE)
    r(2, 12, 30, 26, GRAY)
    r(2, 12, 30, 13, DARK)
    r(6, 22, 26, 30, WHITE)
    r(24, 15, 27, 17, GREEN)
    cv.frame(int(2 * s), int(12 * s), int(30 * s), int(26 * s), DARK)
    return cv


# ---- the catalogue ---------------------------------------------------------------------------------------------------

def layout_bitmaps():
    out = {}

    def table(base, rows, fn, numbering=None):
        for k in range(rows):
            n = numbering(k) if numbering else base + k
            if n and n not in out:
                out[n] = (lambda k=k: fn(k))

    table(7000, 2, lay_paper)
    table(7002, 4, lambda k: lay_1up(k))
    table(7006, 16, lay_2up)
    table(7022, 96, lay_nup)
    table(7118, 8, lay_manyup)
    table(7126, 4, lambda k: lay_1up(k, True))
    table(7130, 40, lay_colour_nup)
    table(7170, 32, lay_32up_order)
    table(0, 16, lambda k: lay_back(k, False), lambda k: 7202 + k if k < 8 else 7290 + k - 8)
    table(0, 160, lambda k: lay_back(k, True), lambda k: 7210 + k if k < 80 else 7298 + k - 80)
    table(0, 16, lay_colour_back1, lambda k: 7378 + (k if k <= 3 else k - 12) if k <= 3 or k >= 12 else 0)
    empty = {1, 4, 11, 14, 19, 22, 25, 28, 33, 36, 43, 46, 51, 54, 57, 60, 65, 68, 75, 78, 82, 87, 89, 92, 97, 100,
             106, 111, 114, 119, 121, 124, 129, 132, 138, 143, 10, 15}
    n = 7382
    for k in range(160):
        if k in empty or n > 7494:
            continue
        out.setdefault(n, (lambda k=k: lay_colour_backn(k)))
        n += 1
    table(7495, 8, lay_background)
    table(0, 18, lay_staple, lambda k: 7503 + k if k < 14 else 0)
    table(0, 24, lay_punch, lambda k: 7517 + k if k < 12 else 0)
    table(7529, 4, lay_book_part)
    table(7533, 4, lay_book_staple)
    table(7537, 4, lambda k: lay_book_page(k))
    for k in range(8):
        if k % 2:
            out[7541 + k // 2] = (lambda k=k: lay_book_page(k, rev=True))
    table(7545, 8, lambda k: lay_book_page(k, colour=True, rev=True))
    table(7553, 24, lay_poster)
    table(7577, 6, lay_poster_lines)
    table(7706, 8, icon_orient)
    table(7714, 2, icon_collate)
    for k in range(1, 18):
        out[7722 + k] = (lambda k=k: icon_added(k))
    for k in range(1, 8):
        out[7715 + k] = (lambda k=k: icon_merge(k))
    table(7740, 2, icon_mixed)
    table(7742, 8, icon_fold)
    return out


GRAPHICS = [903, 902, 901, 906, 912, 936, 943, 931, 922, 905, 911, 935, 942, 932, 921, 907, 913, 937, 944, 930, 923,
            896, 915, 917, 900, 909, 926, 940, 947, 925, 1015, 898, 908, 919, 939, 946, 918, 1014, 897, 924, 938, 945,
            1013, 899, 910, 948, 941, 933, 920, 895, 914, 916]


def bitmaps():
    out = layout_bitmaps()
    for n in GRAPHICS:
        out[n] = (lambda n=n: graphics_picture(n))
    out[374] = pattern
    out[529] = lambda: stamp_paper(True)
    out[530] = lambda: stamp_paper(False)
    out[5135] = lambda: paper_glyph(24, 32, "A")
    out[5136] = arrow
    out[5137] = lambda: paper_glyph(32, 40, "B")
    return out


# binding edges of the margin icons in table order: none, left, right, bottom, top
EDGES = "nlrbt"


def icons():
    out = {}
    out[252] = lambda: [on_off(False)]
    out[253] = lambda: [on_off(True)]
    out[859] = lambda: [forbidden()]
    out[384] = lambda: [warning()]

    def small_orient(portrait):
        cv = Canvas(14, 14)
        if portrait:
            glyph_page(cv, 3, 1, 11, 13)
        else:
            glyph_page(cv, 1, 3, 13, 11)
        return cv

    out[1011] = lambda: [small_orient(True)]
    out[1012] = lambda: [small_orient(False)]
    nup = {1: (2357, 2357), 2: (2358, 2359), 4: (2360, 2361), 8: (2362, 2363), 16: (2364, 2365), 32: (2366, 2367)}
    for n, (p, l) in nup.items():
        out[p] = (lambda n=n: [nup_icon(n, 1)])
        if l != p:
            out[l] = (lambda n=n: [nup_icon(n, 2)])
    order = {1: (2369, 2371), 2: (2368, 2370), 3: (2375, 2375), 4: (2374, 2374), 5: (2373, 2373), 6: (2372, 2372)}
    for v, (p, l) in order.items():
        out.setdefault(p, (lambda v=v: [order_icon(v, 1)]))
        out.setdefault(l, (lambda v=v: [order_icon(v, 2)]))
    for v, (p, l) in {1: (2354, 2405), 2: (2355, 2406), 3: (2356, 2407)}.items():
        out[p] = (lambda v=v: [duplex_icon(v, 1)])
        out[l] = (lambda v=v: [duplex_icon(v, 2)])
    for i, n in enumerate((2376, 2377, 2378)):
        out[n] = (lambda i=i: [colour_icon(i)])
    for i, n in enumerate((2379, 2380, 2381)):
        out[n] = (lambda i=i: [division_icon(i + 2)])
    for i, n in enumerate((2400, 2401, 2402, 2403, 2404)):
        out[n] = (lambda i=i: [qie_icon(i)])
    # binding-margin icons: front 358-362 (portrait) and 996-1000 (turned), back 363-367 and 368-372
    for i, n in enumerate((358, 359, 360, 361, 362)):
        out[n] = (lambda i=i: [edge_icon(EDGES[i], True, False)])
    for i, n in enumerate((1000, 999, 997, 996, 998)):
        out[n] = (lambda i=i: [edge_icon(EDGES[i], False, False)])
    for i, n in enumerate((363, 364, 365, 366, 367)):
        out[n] = (lambda i=i: [edge_icon(EDGES[i], True, True)])
    for i, n in enumerate((368, 369, 370, 372, 371)):
        out[n] = (lambda i=i: [edge_icon(EDGES[i], False, True)])
    for n in range(801, 809):
        out[n] = (lambda n=n: [booklet_icon(n)])
    # full-scale printing: the side whose space each control shows, portrait / landscape
    for side, (p, l) in {"t": (876, 900), "b": (882, 881), "l": (884, 883), "r": (880, 879)}.items():
        out[p] = (lambda side=side: [space_icon(side, True)])
        out[l] = (lambda side=side: [space_icon(side, False)])
    # print position: reference points of both controls, portrait / turned
    for where, (p, l) in enumerate([(893, 1003), (875, 1001), (896, 1004), (890, 1002), (887, 1005)]):
        out[p] = (lambda w=where: [reference_icon(w, True)])
        out[l] = (lambda w=where: [reference_icon(w, False)])
    for where, (p, l) in enumerate([(891, 892), (897, 898), (894, 895), (888, 889), (885, 886)]):
        out[p] = (lambda w=where: [reference_icon(w, True)])
        out[l] = (lambda w=where: [reference_icon(w, False)])
    out[64082] = lambda: [printer_icon(32), printer_icon(16)]
    return out


def rc_lines():
    lines = ["// Generated by res/make_art.py --rc: the bitmaps and icons of the external",
             "// resource file. The pictures themselves are drawn at build time into art/.", ""]
    lines += ['%d BITMAP "art/b%d.bmp"' % (n, n) for n in sorted(set(bitmaps()) | {373})]
    lines += ['%d ICON "art/i%d.ico"' % (n, n) for n in sorted(icons())]
    return "\n".join(lines) + "\n"


def main():
    if sys.argv[1:] == ["--rc"]:
        sys.stdout.write(rc_lines())
        return
    if len(sys.argv) != 2:
        sys.exit("usage: make_art.py OUTDIR | --rc")
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)

    def write(name, data):
        path = os.path.join(out, name)
        try:
            with open(path, "rb") as f:
                if f.read() == data:
                    return
        except OSError:
            pass
        with open(path, "wb") as f:
            f.write(data)

    for n, fn in bitmaps().items():
        write("b%d.bmp" % n, bmp_bytes(fn()))
    cv, table = lcc_sample()
    write("b373.bmp", bmp_bytes(cv, table))
    for n, fn in icons().items():
        write("i%d.ico" % n, ico_bytes(fn()))


if __name__ == "__main__":
    main()
