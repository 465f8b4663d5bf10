#!/usr/bin/env python3
"""Makes the seed files of the TIFF directory, TIFF LZW and CCITT fuzz targets with
ImageMagick and libtiff's tools. Run from the source root: python3 fuzz/corpus/make_tiff_seeds.py"""
import os, struct, subprocess, tempfile

root = os.path.join(os.path.dirname(os.path.abspath(__file__)))
tmp = tempfile.mkdtemp()

def run(cmd):
    subprocess.run(cmd, shell=True, check=True, cwd=tmp)

def strips(path):
    """The strips of the first page and its tags we need (both byte orders)."""
    d = open(path, 'rb').read()
    e = '<' if d[:2] == b'II' else '>'
    ifd = struct.unpack(e + 'I', d[4:8])[0]
    n = struct.unpack(e + 'H', d[ifd:ifd + 2])[0]
    tags = {}
    for i in range(n):
        tag, typ, cnt, val = struct.unpack(e + 'HHI4s', d[ifd + 2 + 12 * i: ifd + 14 + 12 * i])
        size = {3: 2, 4: 4}.get(typ, 1)
        raw = val if cnt * size <= 4 else d[struct.unpack(e + 'I', val)[0]:][:cnt * size]
        tags[tag] = list(struct.unpack(e + ('H' if size == 2 else 'I' if size == 4 else 'B') * cnt, raw[:cnt * size]))
    return tags, [d[o:o + c] for o, c in zip(tags[273], tags[279])]

def save(folder, name, data):
    os.makedirs(os.path.join(root, folder), exist_ok=True)
    open(os.path.join(root, folder, name), 'wb').write(data)

run('convert -size 9x5 gradient:red-blue -depth 8 -compress none rgb.tif')
run('convert -size 16x3 gradient:black-white -colors 16 -type palette -depth 4 pal.tif')
run('convert -seed 3 -size 40x12 plasma:fractal -threshold 50% bw.pbm && convert bw.pbm -compress none bw.tif')
run('tiffset -s 269 "Doc" rgb.tif')
run('tiffcp -B rgb.tif pal.tif multi_mm.tif')
run('tiffcp -L -c lzw rgb.tif lzw_ii.tif')
run('tiffcp -c g4 bw.tif g4.tif')
save('tiff_directory', 'multi_mm.tif', open(os.path.join(tmp, 'multi_mm.tif'), 'rb').read())
save('tiff_directory', 'lzw_ii.tif', open(os.path.join(tmp, 'lzw_ii.tif'), 'rb').read())
save('tiff_directory', 'g4.tif', open(os.path.join(tmp, 'g4.tif'), 'rb').read())

# LZW strips: two bytes of row length - 1 (low 12 bits) and fill order (bit 12), then the strip.
tags, s = strips(os.path.join(tmp, 'lzw_ii.tif'))
row = tags[256][0] * 3
save('tiff_lzw', 'rgb_rows.bin', struct.pack('<H', row - 1) + s[0])
run('tiffcp -c lzw -f lsb2msb bw.tif bw_lzw.tif')
tags, s = strips(os.path.join(tmp, 'bw_lzw.tif'))
save('tiff_lzw', 'bilevel_fill2.bin', struct.pack('<H', ((tags[256][0] + 7) // 8 - 1) | 0x1000) + s[0])

# Fax strips: width (13 bits), mode (2 bits: 0 MH, 1 G3 1-D, 2 G3 2-D, 3 G4), fill order
# (bit 15), then a byte whose bit 0 asks for end-of-line awareness.
for opts, mode, aware, name in [('-c g3:1d', 1, 0, 'g3_1d'), ('-c g3:2d:fill', 2, 1, 'g3_2d_fill'),
                                ('-c g4', 3, 0, 'g4'), ('-c g4 -f lsb2msb', 3, 0, 'g4_fill2')]:
    run('tiffcp %s bw.tif %s.tif' % (opts, name))
    tags, s = strips(os.path.join(tmp, name + '.tif'))
    fill = 0x8000 if tags.get(266, [1])[0] == 2 else 0
    save('ccitt', name + '.bin', struct.pack('<H', tags[256][0] | (mode << 13) | fill) + bytes([aware]) + s[0])

# Whole files for the TIFF reader: small pages of the compression and layout matrix.
run('convert -seed 3 -size 19x11 plasma: -depth 8 -compress none base.tif')
run('convert -seed 3 -size 19x11 plasma: -alpha set -depth 8 -compress none rgba.tif')
run('convert -seed 3 -size 19x11 plasma: -colorspace CMYK -depth 8 -compress none cmyk.tif')
run('convert -seed 3 -size 19x11 plasma: -depth 16 -compress none rgb16.tif')
for source, opts, name in [('base.tif', '-c lzw:2 -r 4', 'lzw_predictor'), ('base.tif', '-c zip -t -w 16 -l 16', 'zip_tiles'),
                           ('base.tif', '-c packbits -p separate', 'packbits_planar'), ('base.tif', '-c jpeg -r 16', 'jpeg'),
                           ('rgba.tif', '-c lzw', 'rgba_lzw'), ('cmyk.tif', '-c zip -p separate', 'cmyk_planar'),
                           ('rgb16.tif', '-c lzw:2 -t -w 16 -l 16', 'rgb16_tiles'), ('bw.tif', '-c g3:2d', 'g3_2d'),
                           ('pal.tif', '-c lzw', 'palette4')]:
    run('tiffcp %s %s %s.tif' % (opts, source, name))
    save('tiff_reader', name + '.tif', open(os.path.join(tmp, name + '.tif'), 'rb').read())

# EXIF blocks whose second directory is a page in another coding than JPEG.
run('convert -size 8x4 xc:red -seed 9 -size 12x6 plasma: -depth 8 -compress none two.tif')
for opts, name in [('-c lzw:2', 'thumb_lzw'), ('-c packbits -p separate', 'thumb_planar'), ('-c zip', 'thumb_zip')]:
    run('tiffcp %s two.tif %s.tif' % (opts, name))
    save('exif', name + '.bin', open(os.path.join(tmp, name + '.tif'), 'rb').read())
