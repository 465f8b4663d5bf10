#!/usr/bin/env python3
"""Makes the DICOM test files in the folder given as the only argument.

dcmtk writes the transfer-syntax and compression variants (dump2dcm, dcmconv, dcmcrle,
dcmcjpeg, img2dcm); pydicom writes the signed, rescaled, MONOCHROME1, flat and multi-frame
files. For every compressed file NAME.dcm, NAME.raw holds its samples as dcmdjpeg or
dcmdrle decompress them, read back with pydicom's pixel_array (little-endian, row order,
colour interleaved). base16.raw, base8.raw and rgb.raw are the source samples.
"""
import os
import subprocess
import sys

import numpy as np
import pydicom
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.uid import ExplicitVRLittleEndian

OUT = sys.argv[1]
ROWS, COLS = 16, 24


def path(name):
    return os.path.join(OUT, name)


def run(*args):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, cwd=OUT)


def gray16():
    y, x = np.mgrid[0:ROWS, 0:COLS]
    v = (x * 2731 + y * 5113 + ((x * y * 37) % 97) * 61) % 65536
    v[0, 0], v[-1, -1] = 0, 65535
    v[0, 1] = 32768  # the centre of the width-1 window
    return v.astype("<u2")


def gray8():
    y, x = np.mgrid[0:ROWS, 0:COLS]
    v = (x * 11 + y * 7 + (x * y) % 13) % 256
    v[0, 0], v[-1, -1] = 0, 255
    return v.astype("u1")


def rgb():
    y, x = np.mgrid[0:ROWS, 0:COLS]
    return np.stack([(x * 10) % 256, (y * 15) % 256, (x * y * 3) % 256], axis=-1).astype("u1")


def dump(name, rows, cols, samples, bits, photometric, pixels_file, extra=""):
    vr = "OW" if bits == 16 else "OB"
    text = f"""(0002,0002) UI =SecondaryCaptureImageStorage
(0002,0003) UI [1.2.826.0.1.3680043.2.1143.1]
(0002,0010) UI =LittleEndianExplicit
(0008,0016) UI =SecondaryCaptureImageStorage
(0008,0018) UI [1.2.826.0.1.3680043.2.1143.1]
(0008,0060) CS [OT]
(0010,0010) PN [Test^Patient]
(0010,0020) LO [ID42]
(0018,0050) DS [0.5]
(0020,0013) IS [7]
(0028,0002) US {samples}
(0028,0004) CS [{photometric}]
{"(0028,0006) US 0" if samples == 3 else ""}
(0028,0010) US {rows}
(0028,0011) US {cols}
(0028,0100) US {bits}
(0028,0101) US {bits}
(0028,0102) US {bits - 1}
(0028,0103) US 0
{extra}
(7fe0,0010) {vr} ={pixels_file}
"""
    with open(path(name + ".dump"), "w") as f:
        f.write(text)
    run("dump2dcm", "+E", name + ".dump", name + ".dcm")


def samples_of(name):
    ds = pydicom.dcmread(path(name))
    a = ds.pixel_array
    return a.astype("<u2" if ds.BitsAllocated == 16 else "u1").tobytes()


def reference(name, decompress):
    run(decompress, name + ".dcm", name + ".ref.dcm")
    with open(path(name + ".raw"), "wb") as f:
        f.write(samples_of(name + ".ref.dcm"))


def native(name, pixels, photometric="MONOCHROME2", signed=False, **elements):
    meta = FileMetaDataset()
    meta.MediaStorageSOPClassUID = "1.2.840.10008.5.1.4.1.1.7"
    meta.MediaStorageSOPInstanceUID = "1.2.826.0.1.3680043.2.1143.2"
    meta.TransferSyntaxUID = ExplicitVRLittleEndian
    ds = Dataset()
    ds.file_meta = meta
    ds.SOPClassUID = meta.MediaStorageSOPClassUID
    ds.SOPInstanceUID = meta.MediaStorageSOPInstanceUID
    frames = pixels.shape[0] if pixels.ndim == 3 and elements.get("NumberOfFrames") else 1
    ds.Rows, ds.Columns = pixels.shape[-2], pixels.shape[-1]
    ds.SamplesPerPixel = 1
    ds.PhotometricInterpretation = photometric
    bits = 8 if pixels.dtype.itemsize == 1 else 16
    ds.BitsAllocated = ds.BitsStored = bits
    ds.HighBit = bits - 1
    ds.PixelRepresentation = 1 if signed else 0
    for key, value in elements.items():
        setattr(ds, key, value)
    ds.PixelData = pixels.astype(pixels.dtype.newbyteorder("<")).tobytes()
    ds.is_little_endian, ds.is_implicit_VR = True, False
    ds.save_as(path(name + ".dcm"), write_like_original=False)
    del frames


def main():
    g16, g8, colour = gray16(), gray8(), rgb()
    g16.tofile(path("base16.raw"))
    g8.tofile(path("base8.raw"))
    colour.tofile(path("rgb.raw"))

    # Transfer syntaxes
    dump("base16", ROWS, COLS, 1, 16, "MONOCHROME2", "base16.raw")
    run("dcmconv", "+te", "base16.dcm", "el.dcm")
    run("dcmconv", "+tb", "base16.dcm", "eb.dcm")
    run("dcmconv", "+ti", "base16.dcm", "il.dcm")

    # Compression
    dump("base8", ROWS, COLS, 1, 8, "MONOCHROME2", "base8.raw")
    dump("rgb", ROWS, COLS, 3, 8, "RGB", "rgb.raw")
    for base in ("base16", "base8", "rgb"):
        run("dcmcrle", base + ".dcm", "rle_" + base + ".dcm")
        reference("rle_" + base, "dcmdrle")
        run("dcmcjpeg", "+e1", base + ".dcm", "e1_" + base + ".dcm")
        reference("e1_" + base, "dcmdjpeg")
    for base in ("base16", "base8"):
        for sv in range(1, 8):
            name = "sv%d_%s" % (sv, base)
            run("dcmcjpeg", "+el", "+sv", str(sv), base + ".dcm", name + ".dcm")
            reference(name, "dcmdjpeg")

    # Baseline JPEG through img2dcm: black and white blocks so that the stretch changes nothing.
    run("convert", "-size", "32x16", "xc:black", "-fill", "white", "-draw", "rectangle 16,0 31,15",
        "-fill", "gray50", "-draw", "rectangle 4,4 11,11", "-type", "Grayscale", "bl_gray.jpg")
    run("img2dcm", "bl_gray.jpg", "bl_gray.dcm")
    run("convert", "-size", "32x16", "gradient:red-blue", "bl_rgb.jpg")
    run("img2dcm", "bl_rgb.jpg", "bl_rgb.dcm")

    # Window, rescale, inversion
    wide = g16.astype(np.uint16)
    native("win16", wide, WindowCenter="30000", WindowWidth="20000")
    native("mono1", wide, photometric="MONOCHROME1", WindowCenter="30000", WindowWidth="20000")
    # Several windows: the first one counts
    native("win16_two", wide, WindowCenter=["30000", "40000"], WindowWidth=["20000", "100"])
    y, x = np.mgrid[0:ROWS, 0:COLS]
    signed = ((x * 170 + y * 37) % 4001 - 2000).astype("<i2")
    native("signed", signed, signed=True, WindowCenter="100", WindowWidth="2001")
    native("signed_nowindow", signed, signed=True)
    rescaled = ((x * 90 + y * 17) % 2001).astype("<u2")
    native("rescaled", rescaled, RescaleSlope="2", RescaleIntercept="-1024", WindowCenter="500",
           WindowWidth="1500")
    native("flat", np.full((ROWS, COLS), 1234, "<u2"))
    native("width1", wide, WindowCenter="32768", WindowWidth="1")
    native("centre0", wide, WindowCenter="0", WindowWidth="100")
    native("nowindow8", ((x * 5 + y * 3) % 191 + 10).astype("u1"))
    native("stored8in16", g8.astype("<u2"), BitsStored=8, HighBit=7)

    # Multi-frame: three 8-bit frames by pydicom, RLE with and without an offset table.
    frames = np.stack([np.roll(g8, 5 * k, axis=1) for k in range(3)])
    native("mf_native", frames, NumberOfFrames="3")
    run("dcmcrle", "+ot", "mf_native.dcm", "mf_bot.dcm")
    run("dcmcrle", "-ot", "mf_native.dcm", "mf_nobot.dcm")
    frames.tofile(path("mf.raw"))


main()
