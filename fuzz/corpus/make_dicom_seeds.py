#!/usr/bin/env python3
"""Makes the seed files of the DICOM fuzz target with dcmtk: 8 x 8 pictures in the three
uncompressed transfer syntaxes, RLE, lossless and baseline JPEG, a multi-frame RLE file and
one with a sequence. Run from the source root: python3 fuzz/corpus/make_dicom_seeds.py"""
import os, shutil, subprocess, tempfile

out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "dicom")
tmp = tempfile.mkdtemp()
os.makedirs(out, exist_ok=True)


def run(*cmd):
    subprocess.run(cmd, check=True, cwd=tmp, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def dump(name, samples, bits, photometric, pixels, extra="", frames=1):
    with open(os.path.join(tmp, name + ".raw"), "wb") as f:
        f.write(pixels)
    text = f"""(0002,0002) UI =SecondaryCaptureImageStorage
(0002,0003) UI [1.2.3.4]
(0002,0010) UI =LittleEndianExplicit
(0008,0016) UI =SecondaryCaptureImageStorage
(0008,0018) UI [1.2.3.4]
(0010,0010) PN [Seed^Patient]
{extra}
(0028,0002) US {samples}
(0028,0004) CS [{photometric}]
{"(0028,0006) US 0" if samples == 3 else ""}
{"(0028,0008) IS [%d]" % frames if frames > 1 else ""}
(0028,0010) US 8
(0028,0011) US 8
(0028,0100) US {bits}
(0028,0101) US {bits}
(0028,0102) US {bits - 1}
(0028,0103) US 0
(0028,1050) DS [1000]
(0028,1051) DS [1500]
(7fe0,0010) {"OW" if bits == 16 else "OB"} ={name}.raw
"""
    with open(os.path.join(tmp, name + ".dump"), "w") as f:
        f.write(text)
    run("dump2dcm", "+E", name + ".dump", name + ".dcm")


g16 = b"".join(((x * 300 + y * 41) % 4096).to_bytes(2, "little") for y in range(8) for x in range(8))
g8 = bytes((x * 30 + y * 7) % 256 for y in range(8) for x in range(8))
rgb = bytes(v for y in range(8) for x in range(8) for v in ((x * 30) % 256, (y * 30) % 256, 128))
dump("g16", 1, 16, "MONOCHROME2", g16,
     extra="(0008,1140) SQ (Sequence with undefined length #=1)\n(fffe,e000) na (Item with undefined length #=1)\n"
           "(0008,1150) UI [1.2.3]\n(fffe,e00d) na (ItemDelimitationItem)\n(fffe,e0dd) na (SequenceDelimitationItem)")
dump("g8", 1, 8, "MONOCHROME1", g8)
dump("rgb", 3, 8, "RGB", rgb)
dump("mf", 1, 8, "MONOCHROME2", g8 * 3, frames=3)
run("dcmconv", "+te", "g16.dcm", "explicit_le.dcm")
run("dcmconv", "+tb", "g16.dcm", "explicit_be.dcm")
run("dcmconv", "+ti", "g16.dcm", "implicit_le.dcm")
run("dcmcrle", "g16.dcm", "rle16.dcm")
run("dcmcrle", "rgb.dcm", "rle_rgb.dcm")
run("dcmcrle", "mf.dcm", "rle_frames.dcm")
run("dcmcjpeg", "+e1", "g16.dcm", "lossless16.dcm")
run("dcmcjpeg", "+el", "+sv", "7", "g8.dcm", "lossless8_sv7.dcm")
run("dcmcjpeg", "+e1", "rgb.dcm", "lossless_rgb.dcm")
run("dcmcjpeg", "+eb", "g8.dcm", "baseline8.dcm")
for name in ("explicit_le", "explicit_be", "implicit_le", "rle16", "rle_rgb", "rle_frames", "lossless16",
             "lossless8_sv7", "lossless_rgb", "baseline8"):
    shutil.copy(os.path.join(tmp, name + ".dcm"), os.path.join(out, name + ".dcm"))
shutil.copy(os.path.join(tmp, "rgb.dcm"), os.path.join(out, "native_rgb.dcm"))
shutil.rmtree(tmp)
