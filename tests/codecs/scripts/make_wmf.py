#!/usr/bin/env python3
"""Writes a placeable Windows metafile with known shapes, for the metafile tests.

make_wmf.py OUT [WIDTH HEIGHT [INCH [key|framed]]]

The picture spans WIDTH x HEIGHT logical units (default 200 x 100) at INCH units per inch
(default 96, so one unit is one pixel). On a white background it holds:
  - a red filled rectangle without outline from (10%, 10%) to (40%, 60%) of the picture;
  - a blue filled ellipse without outline in the box (55%, 20%) to (90%, 80%);
  - a 1-unit black pen line along the bottom at y = 90%.
With "key", also a rectangle without outline in red 3, green 2, blue 1 from (50%, 85%) to
(70%, 98%). The rest of the picture stays undrawn. With "framed", a white rectangle without
outline covers the whole window first, so that what is drawn reaches the window's edges.
"""
import struct
import sys


def rec(function, *words, fmt=None):
    payload = struct.pack(fmt, *words) if fmt else b"".join(struct.pack("<h", w) for w in words)
    size_words = 3 + len(payload) // 2
    return struct.pack("<IH", size_words, function) + payload


def main():
    out = sys.argv[1]
    w = int(sys.argv[2]) if len(sys.argv) > 2 else 200
    h = int(sys.argv[3]) if len(sys.argv) > 3 else 100
    inch = int(sys.argv[4]) if len(sys.argv) > 4 else 96
    px = lambda f: int(round(w * f))
    py = lambda f: int(round(h * f))
    framed = len(sys.argv) > 5 and sys.argv[5] == "framed"
    records = [
        rec(0x0103, 8),                  # SETMAPMODE MM_ANISOTROPIC
        rec(0x020B, 0, 0),               # SETWINDOWORG y, x
        rec(0x020C, h, w),               # SETWINDOWEXT y, x
        rec(0x02FA, 5, 0, 0, 0, fmt="<HhhI"),          # CREATEPENINDIRECT null pen -> object 0
        rec(0x02FC, 0, 0x000000FF, 0, fmt="<HIH"),        # CREATEBRUSHINDIRECT solid red -> 1
        rec(0x02FC, 0, 0x00FF0000, 0, fmt="<HIH"),        # solid blue -> 2
        rec(0x02FA, 0, 1, 0, 0x00000000, fmt="<HhhI"),    # black pen, width 1 -> 3
        rec(0x012D, 0),                  # SELECTOBJECT null pen
    ]
    if framed:
        records += [
            rec(0x02FC, 0, 0x00FFFFFF, 0, fmt="<HIH"),    # solid white -> 4
            rec(0x012D, 4),
            rec(0x041B, h, w, 0, 0),
        ]
    records += [
        rec(0x012D, 1),                  # red brush
        rec(0x041B, py(0.6), px(0.4), py(0.1), px(0.1)),  # RECTANGLE bottom, right, top, left
        rec(0x012D, 2),                  # blue brush
        rec(0x0418, py(0.8), px(0.9), py(0.2), px(0.55)), # ELLIPSE
        rec(0x012D, 3),                  # black pen
        rec(0x0214, py(0.9), px(0.05)),  # MOVETO y, x
        rec(0x0213, py(0.9), px(0.95)),  # LINETO y, x
    ]
    if len(sys.argv) > 5 and sys.argv[5] == "key":
        records += [
            rec(0x02FC, 0, 0x00010203, 0, fmt="<HIH"),    # solid red 3, green 2, blue 1 -> 4
            rec(0x012D, 0),
            rec(0x012D, 4),
            rec(0x041B, py(0.98), px(0.7), py(0.85), px(0.5)),
        ]
    records.append(rec(0x0000))         # EOF
    body = b"".join(records)
    max_record = max(len(r) for r in records) // 2
    header = struct.pack("<HHHIHIH", 1, 9, 0x0300, (18 + len(body)) // 2, 5, max_record, 0)
    words = struct.pack("<IHhhhhH", 0x9AC6CDD7, 0, 0, 0, w, h, inch) + struct.pack("<I", 0)
    checksum = 0
    for i in range(0, 20, 2):
        checksum ^= struct.unpack_from("<H", words, i)[0]
    placeable = words + struct.pack("<H", checksum)
    with open(out, "wb") as f:
        f.write(placeable + header + body)


if __name__ == "__main__":
    main()
