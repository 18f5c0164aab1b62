#!/usr/bin/env python3
"""Writes the sample model's device-font metrics (XFM) into models/.

Layout (little-endian): the fixed fields at offsets 0..86 of the block, then
the face and family names, the extended text metrics, the width table, the
kerning table, the font ID and the extended width tables. Every offset
field counts from byte 6 of the block. Widths are 1/1000 em. Run it again
after changing a font.

  sans.xfm  "Orvu Sans", proportional swiss, font ID 1A2B, two kerning
            pairs, extended widths above 0xFF
  mono.xfm  "Orvu Mono", fixed-pitch modern, font ID 3C, every width 600
            (a width for each code, so that it can stand in for a
            TrueType face)
"""
import os
import struct

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "models")
FIXED = 87
HEAD = 6


def etm(kern_pairs):
    # The 26 fields in the order of the extended text metrics record.
    v = [52, 240, 0, 1000, 3, 1000, 1000, 716, 519, 750, 212, 0, -350, 140, 550, 550, 100, 50, 0, 0, 0, 0,
         260, 50, kern_pairs, 0]
    return struct.pack("<26h", *v)


def xfm(face, family, pitch_family, weight, avg, maxw, widths, kerns, font_id, ext):
    tail = bytearray()

    def put(data):
        at = FIXED + len(tail) - HEAD
        tail.extend(data)
        return at

    face_at = put(face.encode("latin-1") + b"\0" + family.encode("latin-1") + b"\0")
    etm_at = put(etm(len(kerns)))
    width_at = put(struct.pack("<%dh" % len(widths), *widths)) if widths else 0
    kern_at = 0
    if kerns:
        kern_at = put(struct.pack("<H", len(kerns)) + b"".join(struct.pack("<BBh", ord(a), ord(b), k)
                                                              for a, b, k in kerns))
    id_at = put(font_id.encode("ascii") + b"\0")
    ext_at = 0
    if ext:
        defaults, areas, pairs = ext
        ext_at = FIXED + len(tail) - HEAD
        tail.extend(bytes(18))  # 4 unused, 2 unused, three offsets, filled below
        def_at = put(struct.pack("<H", len(defaults)) + b"".join(struct.pack("<3H", *d) for d in defaults))
        arrays = []
        for first, ws in areas:
            arrays.append(put(struct.pack("<%dh" % len(ws), *ws)))
        area_at = put(bytes(4) + struct.pack("<H", len(areas)) +
                      b"".join(struct.pack("<HHI", first, first + len(ws) - 1, a)
                               for (first, ws), a in zip(areas, arrays)))
        pair_at = put(struct.pack("<H", len(pairs)) + b"".join(struct.pack("<2H", *p) for p in sorted(pairs)))
        o = ext_at + HEAD - FIXED
        tail[o + 6:o + 18] = struct.pack("<3I", def_at, area_at, pair_at)
    size = FIXED + len(tail)
    head = bytearray(FIXED)
    struct.pack_into("<HI", head, 0, 0x0100, size)
    struct.pack_into("<HH", head, 6, 0x0080, 12)
    struct.pack_into("<HHHhh", head, 10, 600, 600, 905, 117, 150)
    struct.pack_into("<BBBHB", head, 20, 0, 0, 0, weight, 0)
    struct.pack_into("<B", head, 30, pitch_family)
    struct.pack_into("<hhBBBB", head, 31, avg, maxw, 0x20, 0xFF, ord("?") - 0x20, 0)
    struct.pack_into("<I", head, 45, face_at)
    struct.pack_into("<I", head, 59, etm_at)
    struct.pack_into("<I", head, 63, width_at)
    struct.pack_into("<I", head, 71, kern_at)
    struct.pack_into("<I", head, 79, id_at)
    struct.pack_into("<I", head, 83, ext_at)
    return bytes(head) + bytes(tail)


def sans_widths():
    w = []
    for c in range(0x20, 0x100):
        if c == 0x20:
            w.append(278)
        elif 0x41 <= c <= 0x5A:
            w.append(667)
        elif 0x61 <= c <= 0x7A:
            w.append(556)
        else:
            w.append(500 + (c * 37) % 200)
    return w


def main():
    sans = xfm("Orvu Sans", "Orvu Sans", 0x21, 400, 0, 1000, sans_widths(),
               [("A", "V", -80), ("T", "o", -60)], "1A2B",
               ([(0x0100, 0x017F, 500)], [(0x0400, [600, 610, 620, 630])], [(0x2022, 350), (0x20AC, 556)]))
    mono = xfm("Orvu Mono", "Orvu Mono", 0x30, 400, 600, 600, [600] * (0xFF - 0x20 + 1), [], "3C", None)
    for name, data in (("sans.xfm", sans), ("mono.xfm", mono)):
        with open(os.path.join(HERE, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
