#!/usr/bin/python3
"""Synthetic camera-RAW containers for the identification tests, one of each kind.

Usage: raw_fixtures.py OUTDIR

Writes the files below into OUTDIR. Each holds made-up sensor data; only the layout of the
container follows the cameras' files. The TIFF-based ones are written by tifffile; for them
a sidecar NAME.offset holds the offset of the raw data as tifffile reports it.
"""
import struct
import sys
from pathlib import Path

try:
    import numpy as np
    import tifffile
except ImportError as e:  # the tests print this line
    sys.exit(f"raw_fixtures.py: {e.name} is missing: install the Debian package python3-tifffile")

out = Path(sys.argv[1])


def put(name, data):
    (out / name).write_bytes(bytes(data))


def ascii_tags(make, model):
    return [(271, 's', 0, make, True), (272, 's', 0, model, True)]


# --- CIFF (Canon CRW): a heap of records; a directory at the end of each heap ---------------

def heap(records):
    """records: (type, bytes) pairs; a sub-heap is given as its bytes."""
    body = bytearray()
    entries = []
    for kind, data in records:
        entries.append((kind, len(data), len(body)))
        body += data
        if len(body) % 2:
            body += b'\0'
    directory = struct.pack('<H', len(entries))
    for kind, length, offset in entries:
        directory += struct.pack('<HII', kind, length, offset)
    return bytes(body + directory + struct.pack('<I', len(body)))


def ciff():
    make_model = b'Canon\0Canon PowerShot G2\0'
    image_info = struct.pack('<II', 2376, 1728) + bytes(20)        # exiftool's ImageWidth/Height
    sensor = struct.pack('<7H', 14, 2376, 1728, 0, 0, 0, 0)        # stored width, height at +2, +4
    balance = bytes(100) + struct.pack('<4H', 512, 1024, 1000, 500)  # red 1024/512, blue 1000/500
    table = struct.pack('<I', 1)
    exif_heap = heap([(0x1031, sensor), (0x1835, table)])
    props = heap([(0x1810, image_info), (0x2807, heap([(0x080A, make_model)])), (0x300B, exif_heap),
                  (0x102C, balance)])
    root = heap([(0x2005, bytes(64)), (0x300A, props)])
    header = b'II' + struct.pack('<I', 26) + b'HEAPCCDR' + struct.pack('<I', 0x00010002) + bytes(8)
    put('canon.crw', header + root)


# --- Minolta MRW: PRD, TTW (a TIFF) and WBG blocks -------------------------------------------

def minolta_tiff():
    # A big-endian TIFF of one directory: make and model.
    make, model = b'MINOLTA\0', b'DiMAGE A1\0'
    entries = [(271, 2, len(make), 8 + 2 + 2 * 12 + 4), (272, 2, len(model), 8 + 2 + 2 * 12 + 4 + len(make))]
    t = b'MM' + struct.pack('>HI', 42, 8) + struct.pack('>H', len(entries))
    for tag, kind, count, value in entries:
        t += struct.pack('>HHII', tag, kind, count, value)
    return t + struct.pack('>I', 0) + make + model


def mrw():
    height, width = 6, 8
    prd = b'21810002' + struct.pack('>4H', height, width, height, width) + bytes([12, 12, 0x59, 0]) + bytes(4)
    ttw = minolta_tiff()
    wbg = bytes(4) + struct.pack('>4H', 600, 300, 400, 800)   # red 600/300, blue 800/400
    blocks = b'\0PRD' + struct.pack('>I', len(prd)) + prd + b'\0TTW' + struct.pack('>I', len(ttw)) + ttw
    blocks += b'\0WBG' + struct.pack('>I', len(wbg)) + wbg
    head = b'\0MRM' + struct.pack('>I', len(blocks))
    put('minolta.mrw', head + blocks + bytes(width * height * 3 // 2))


# --- Fuji RAF: a header, an EXIF JPEG and the sensor data -------------------------------------

def exif_jpeg(make, model):
    make, model = make + b'\0', model + b'\0'
    t = b'II' + struct.pack('<HI', 42, 8) + struct.pack('<H', 2)
    t += struct.pack('<HHII', 271, 2, len(make), 8 + 2 + 24 + 4)
    t += struct.pack('<HHII', 272, 2, len(model), 8 + 2 + 24 + 4 + len(make))
    t += struct.pack('<I', 0) + make + model
    app1 = b'Exif\0\0' + t
    return b'\xFF\xD8\xFF\xE1' + struct.pack('>H', len(app1) + 2) + app1


def raf():
    jpeg = exif_jpeg(b'FUJIFILM', b'FinePix S5000') + b'\xFF\xD9'
    head = b'FUJIFILMCCD-RAW 0201FF383501' + b'FinePix S5000'.ljust(32, b'\0') + b'0100' + bytes(20)
    assert len(head) == 84 + 0
    jpeg_at = 160
    cfa_at = jpeg_at + len(jpeg) + 16
    head += struct.pack('>6I', jpeg_at, len(jpeg), 0, 0, cfa_at, 64)
    data = head.ljust(jpeg_at, b'\0') + jpeg
    put('fuji.raf', data.ljust(cfa_at, b'\0') + bytes(64))


# --- Sigma X3F: header, property section, directory -------------------------------------------

def x3f():
    names = [('CAMMANUF', 'SIGMA'), ('CAMMODEL', 'SD10')]
    chars = ''
    offsets = []
    for n, v in names:
        offsets.append((len(chars), len(chars) + len(n) + 1))
        chars += n + '\0' + v + '\0'
    prop = b'SECp' + struct.pack('<5I', 0x00020000, len(names), 0, 0, len(chars))
    for a, b in offsets:
        prop += struct.pack('<2I', a, b)
    prop += chars.encode('utf-16-le')
    header = bytearray(256)
    header[0:4] = b'FOVb'
    header[4:8] = struct.pack('<I', 0x00020000)
    header[248:256] = struct.pack('<2I', 1152, 763)     # the columns and rows the decoder reads
    camf = b'CAMF' + bytes(12)
    camf_at = len(header)
    prop_at = camf_at + len(camf)
    directory_at = prop_at + len(prop)
    directory = b'SECd' + struct.pack('<2I', 0x00020000, 2)
    directory += struct.pack('<2I', camf_at, len(camf)) + b'CAMF'
    directory += struct.pack('<2I', prop_at, len(prop)) + b'PROP'
    put('sigma.x3f', bytes(header) + camf + prop + directory + struct.pack('<I', directory_at))


# --- Nucore, Rollei, Phase One, Contax, a JPEG-EXIF-wrapped sensor ---------------------------

def nucore():
    head = bytearray(64)
    head[0:2] = b'BR'
    head[10:14] = struct.pack('<I', 64)          # raw data follows the header
    head[18:26] = struct.pack('<2I', 16, 12)      # stored width, height
    put('nucore.raw', bytes(head) + bytes(16 * 12 * 2))
    # The "BM" variant: two resolutions of 2834 mark it; its width of 2597 is one short.
    head = bytearray(64)
    head[0:2] = b'BM'
    head[10:14] = struct.pack('<I', 8192)
    head[18:26] = struct.pack('<2I', 2597, 1950)
    head[38:46] = struct.pack('<2I', 2834, 2834)
    put('nucore_bmq.raw', bytes(head))


def rollei():
    def record(text):
        return text.encode().ljust(128, b'\0')
    recs = [record('DSC-Image'), record('HDR=1024'), record('X  =1316'), record('Y  =1032'),
            record('TX =10'), record('TY =8'), record('EOHD')]
    put('rollei.rdc', b''.join(recs))


def phase_one():
    d = bytearray(b'MMMMRawT') + struct.pack('>I', 4) + bytes(4 + 136)
    d += struct.pack('>I', 4012 + 60) + bytes(12) + struct.pack('>I', 2682)
    put('phaseone.tif', bytes(d) + bytes(64))


def contax():
    head = bytearray(64)
    head[25:32] = b'ARECOYK'
    put('contax.raw', bytes(head))


def kodak_jpeg_wrapped():
    # An EXIF header followed by sensor rows instead of a JPEG marker.
    put('kodak_dc120.kdc', exif_jpeg(b'Eastman Kodak Company', b'KODAK DC120 ZOOM DIGITAL CAMERA') + bytes(range(1, 200)))
    # A whole DC120 frame: 976 rows of 848 sensor bytes after the header, which the reader
    # decodes, whatever the file's extension.
    rows = bytes((r * 7 + c * 3) % 251 for r in range(976) for c in range(848))
    put('kodak_dc120_frame.kdc', exif_jpeg(b'Eastman Kodak Company', b'KODAK DC120 ZOOM DIGITAL CAMERA') + rows)
    # A DC50 the same way: a camera of the DC40 family, whose code lists the decoder lacks.
    put('kodak_dc50.kdc', exif_jpeg(b'Eastman Kodak Company', b'KODAK DC50 ZOOM DIGITAL CAMERA') + bytes(range(1, 200)))
    # The same header before an ordinary JPEG marker is no RAW file.
    put('plain_exif.jpg', exif_jpeg(b'Eastman Kodak Company', b'KODAK DC120 ZOOM DIGITAL CAMERA') + b'\xFF\xDB' + bytes(64))


# --- TIFF-based, written by tifffile -----------------------------------------------------------

def offset_of(name, page):
    (out / (name + '.offset')).write_text(str(page.dataoffsets[0]))


def olympus(name, height):
    data = (np.arange(height * 10, dtype=np.uint16).reshape(height, 10) * 37) & 0xFFF
    tifffile.imwrite(out / name, data, byteorder='>', photometric='minisblack', rowsperstrip=height,
                     extratags=ascii_tags('OLYMPUS OPTICAL CO.,LTD', 'E-10'), metadata=None)
    with tifffile.TiffFile(out / name) as t:
        offset_of(name, t.pages[0])


def nikon(name, with_raw):
    thumb = np.zeros((4, 6, 3), dtype=np.uint8)
    raw = np.zeros((12, 20), dtype=np.uint16)
    with tifffile.TiffWriter(out / name) as t:
        t.write(thumb, subifds=1 if with_raw else 0, extratags=ascii_tags('NIKON CORPORATION', 'NIKON D1X'),
                metadata=None)
        if with_raw:
            t.write(raw, photometric='minisblack', rowsperstrip=12, metadata=None)
    if with_raw:
        with tifffile.TiffFile(out / name) as t:
            offset_of(name, t.pages[0].pages[0])


def leaf():
    data = np.zeros((32, 48), dtype=np.uint16)
    tifffile.imwrite(out / 'leaf.mos', data, tile=(16, 16), photometric='minisblack',
                     extratags=ascii_tags('Leaf', 'Valeo 6'), metadata=None)
    with tifffile.TiffFile(out / 'leaf.mos') as t:
        offset_of('leaf.mos', t.pages[0])


def kodak_dcs():
    thumb = np.zeros((4, 6, 3), dtype=np.uint8)
    # 4 rows of 12 bytes: columns 2..9 are visible (width 12 - 4, left 2), the rest masked.
    raw = (np.arange(48, dtype=np.uint8).reshape(4, 12) * 5)
    with tifffile.TiffWriter(out / 'kodak.tif') as t:
        t.write(thumb, subifds=1, extratags=ascii_tags('KODAK', 'KODAK DCS460'), metadata=None)
        t.write(raw, photometric='minisblack', rowsperstrip=4, metadata=None)
    with tifffile.TiffFile(out / 'kodak.tif') as t:
        offset_of('kodak.tif', t.pages[0].pages[0])


for make_fixture in (ciff, mrw, raf, x3f, nucore, rollei, phase_one, contax, kodak_jpeg_wrapped, leaf, kodak_dcs):
    make_fixture()
olympus('olympus.orf', 8)
olympus('olympus_odd.orf', 7)
nikon('nikon.nef', True)
nikon('nikon_noraw.nef', False)
