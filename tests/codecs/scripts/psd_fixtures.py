#!/usr/bin/env python3
"""Hand-made Photoshop documents for the reader's tests, laid out field by field with struct.

usage: psd_fixtures.py <name> <file>

Every colour sample is value(x, y, c) = (x * 31 + y * 17 + c * 70) % 256, so the tests can
work out what each pixel must read as.
"""
import struct
import sys


def value(x, y, c):
    return (x * 31 + y * 17 + c * 70) % 256


def plane(w, h, c):
    return bytes(value(x, y, c) for y in range(h) for x in range(w))


def header(channels, h, w, depth, mode):
    return b"8BPS" + struct.pack(">H6xHIIHH", 1, channels, h, w, depth, mode)


def section(data):
    return struct.pack(">I", len(data)) + data


def resource(rid, data, name=b""):
    pascal = bytes([len(name)]) + name
    if len(pascal) % 2:
        pascal += b"\0"
    pad = b"\0" if len(data) % 2 else b""
    return b"8BIM" + struct.pack(">H", rid) + pascal + struct.pack(">I", len(data)) + data + pad


def raw_plane(data):
    return struct.pack(">H", 0) + data


def layer_record(rect, channels, opacity=255, flags=0, name=b"", mask=b""):
    top, left, bottom, right = rect
    out = struct.pack(">iiiiH", top, left, bottom, right, len(channels))
    for cid, length in channels:
        out += struct.pack(">hI", cid, length)
    out += b"8BIMnorm" + struct.pack(">BBBB", opacity, 0, flags, 0)
    pascal = bytes([len(name)]) + name
    while len(pascal) % 4:
        pascal += b"\0"
    extra = struct.pack(">I", len(mask)) + mask + struct.pack(">I", 0) + pascal
    return out + struct.pack(">I", len(extra)) + extra


def merged_raw(w, h, channels):
    return struct.pack(">H", 0) + b"".join(plane(w, h, c) for c in range(channels))


def layers_document():
    """An RGB document of three layers in a negative count: a full opaque background; a
    hidden half-opaque layer with a 36-byte mask block, its mask and a user channel (-3)
    before its colours; and an empty layer whose mask ends the list."""
    w, h = 8, 6
    records, data = b"", b""
    # Background: alpha then colours.
    planes = [raw_plane(bytes([200] * (w * h)))] + [raw_plane(plane(w, h, c)) for c in range(3)]
    records += layer_record((0, 0, h, w), [(-1, len(planes[0]))] + [(c, len(planes[c + 1])) for c in range(3)],
                            name=b"Background")
    data += b"".join(planes)
    # Hidden layer at (2, 1), 3 x 2, with a mask at (1, 1) of 2 x 3.
    lw, lh = 3, 2
    user = raw_plane(bytes([7] * 11))  # not a whole plane: only its recorded length says where it ends
    colours = [raw_plane(plane(lw, lh, c)) for c in range(3)]
    mask_plane = raw_plane(bytes([9, 99, 199, 29, 129, 229]))
    mask = struct.pack(">iiiiBB", 1, 1, 4, 3, 0, 0) + b"\0\0" + bytes(16)  # 36 bytes: user and vector masks
    records += layer_record((1, 2, 1 + lh, 2 + lw),
                            [(-3, len(user))] + [(c, len(colours[c])) for c in range(3)] + [(-2, len(mask_plane))],
                            opacity=128, flags=2, name=b"Hidden", mask=mask)
    data += user + b"".join(colours) + mask_plane
    # Empty layer with a mask: both go.
    empty_mask = raw_plane(bytes([1, 2, 3, 4]))
    records += layer_record((0, 0, 0, 0), [(0, 2), (1, 2), (2, 2), (-2, len(empty_mask))], name=b"Empty",
                            mask=struct.pack(">iiiiBB", 0, 0, 2, 2, 0, 0) + b"\0\0")
    data += raw_plane(b"") * 3 + empty_mask
    info = struct.pack(">h", -3) + records + data
    if len(info) % 2:
        info += b"\0"
    layer_section = section(info) + struct.pack(">I", 0)
    return (header(3, h, w, 8, 3) + section(b"") + section(b"") + section(layer_section) + merged_raw(w, h, 3))


def indexed_document(with_palette):
    """A 5 x 3 indexed document with a named resource before resolution (150 by 75 dpi) and
    transparent index 5, with or without its 768-byte colour table."""
    w, h = 5, 3
    palette = bytes((i * 3) % 256 for i in range(256)) + bytes((i * 5) % 256 for i in range(256)) + \
        bytes((255 - i) for i in range(256))
    resources = resource(1000, b"abc", name=b"Res") + \
        resource(1005, struct.pack(">IHHIHH", 150 << 16 | 0x8000, 1, 1, 75 << 16, 1, 1)) + \
        resource(1047, struct.pack(">H", 5))
    pixels = bytes((x + y * w) % 8 for y in range(h) for x in range(w))
    return (header(1, h, w, 8, 2) + section(palette if with_palette else b"") + section(resources) +
            section(b"") + struct.pack(">H", 0) + pixels)


def overlong_rows_document():
    """A 4 x 2 gray document whose PackBits rows expand past the row (a run of 100, a
    literal of 6) and whose count table claims more bytes than a row takes."""
    w, h = 4, 2
    rows = [bytes([256 - 99, 0x40]), bytes([5, 1, 2, 3, 4, 5, 6]) + bytes([0x80, 0x80])]
    table = b"".join(struct.pack(">H", len(r)) for r in rows)
    return header(1, h, w, 8, 1) + section(b"") + section(b"") + section(b"") + struct.pack(">H", 1) + table + \
        b"".join(rows)


def lab_document():
    """A 23 x 13 Lab document: L, a and b are the samples of channels 0, 1 and 2."""
    w, h = 23, 13
    return header(3, h, w, 8, 9) + section(b"") + section(b"") + section(b"") + merged_raw(w, h, 3)


FIXTURES = {
    "lab": lab_document,
    "layers": layers_document,
    "indexed": lambda: indexed_document(True),
    "indexed-nopalette": lambda: indexed_document(False),
    "overlong-rows": overlong_rows_document,
}

if __name__ == "__main__":
    with open(sys.argv[2], "wb") as f:
        f.write(FIXTURES[sys.argv[1]]())
