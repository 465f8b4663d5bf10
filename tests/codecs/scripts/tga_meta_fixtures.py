#!/usr/bin/python3
"""Fixtures and oracle reads for the Targa, metafile and PNG tests.

  pil-write SRC OUT MODE RLE ORIENT   Pillow writes SRC (any file it reads) as a Targa file
                                       in MODE (RGB, RGBA, L, P), run-length coded when RLE
                                       is 1, top row first when ORIENT is 1 (-1 bottom first)
  pil-rgba FILE                        Pillow's decode: "W H\n" and the RGBA bytes
  tga-ext OUT                          a 3 x 2 true-colour Targa with a version-2 extension
                                       area (author, job name, date, key colour, aspect
                                       ratio and gamma) and footer
  png-pal-trns OUT                     a 3 x 1 palette PNG whose transparency chunk gives the
                                       entries alpha 0, 128 and 255
  png-text OUT KEY VALUE               a 1 x 1 PNG with one text chunk
  wmf OUT PLACEABLE HEADERWORDS        the header of a Windows metafile, with or without the
                                       placeable header, with the header size word given
  emf OUT                              the header record of an enhanced metafile
"""
import struct
import sys


def pil_write(src, out, mode, rle, orient):
    from PIL import Image
    im = Image.open(src)
    if mode == "P":
        im = im.convert("RGB").quantize(colors=256)
    else:
        im = im.convert(mode)
    im.save(out, format="TGA", rle=rle == "1", orientation=int(orient))


def pil_rgba(path):
    from PIL import Image
    im = Image.open(path).convert("RGBA")
    sys.stdout.buffer.write(b"%d %d\n" % im.size)
    sys.stdout.buffer.write(im.tobytes())


def tga_ext(out):
    width, height = 3, 2
    header = struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, width, height, 24, 0x20)
    pixels = bytes(range(width * height * 3))
    ext = bytearray(495)
    struct.pack_into("<H", ext, 0, 495)
    ext[2:2 + 11] = b"Ada Author\0"
    struct.pack_into("<6H", ext, 367, 7, 14, 2021, 13, 45, 30)
    ext[379:379 + 9] = b"Job Name\0"
    ext[470:474] = bytes([0, 10, 20, 30])          # 0, red, green, blue
    struct.pack_into("<4H", ext, 474, 4, 3, 18, 10)  # aspect 4/3, gamma 1.8
    offset = len(header) + len(pixels)
    footer = struct.pack("<II", offset, 0) + b"TRUEVISION-XFILE.\0"
    open(out, "wb").write(header + pixels + bytes(ext) + footer)


def png_pal_trns(out):
    from PIL import Image
    im = Image.new("P", (3, 1))
    im.putpalette([255, 0, 0, 0, 255, 0, 0, 0, 255])
    im.putdata([0, 1, 2])
    im.save(out, transparency=bytes([0, 128, 255]))


def png_text(out, key, value):
    from PIL import Image, PngImagePlugin
    info = PngImagePlugin.PngInfo()
    info.add_text(key, value)
    Image.new("RGB", (1, 1)).save(out, pnginfo=info)


def wmf(out, placeable, words):
    data = b""
    if placeable == "1":
        data += struct.pack("<IHhhhhHIH", 0x9AC6CDD7, 0, 0, 0, 100, 100, 1440, 0, 0)
    data += struct.pack("<HHHIHIH", 1, int(words), 0x300, 12, 0, 3, 0)
    data += struct.pack("<IH", 3, 0)  # the end record
    open(out, "wb").write(data)


def emf(out):
    record = bytearray(108)
    struct.pack_into("<II", record, 0, 1, 108)
    struct.pack_into("<I", record, 40, 0x464D4520)
    open(out, "wb").write(bytes(record) + struct.pack("<III", 14, 20, 0) + bytes(8))


if __name__ == "__main__":
    command, args = sys.argv[1], sys.argv[2:]
    {"pil-write": pil_write, "pil-rgba": pil_rgba, "tga-ext": tga_ext, "png-pal-trns": png_pal_trns, "png-text": png_text, "wmf": wmf, "emf": emf}[command](*args)
