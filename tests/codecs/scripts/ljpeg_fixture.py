#!/usr/bin/python3
"""A lossless JPEG stream (ITU T.81 process 14) of a synthetic 12-bit sensor picture and the
samples dcmtk decodes from it.

Usage: ljpeg_fixture.py PREFIX WIDTH HEIGHT DCMCJPEG-OPTIONS...

The picture goes into an uncompressed DICOM file (pydicom), dcmtk's dcmcjpeg compresses it
with the options given (+e1, or +el +sv N), dcmdjpeg decompresses that again. Written:
PREFIX.ljpg, the JPEG stream taken out of the compressed DICOM file (pydicom), and
PREFIX.u16, dcmdjpeg's samples as little-endian 16-bit values, row by row. PREFIX.dcm is the
compressed DICOM file (the peer of the benchmark decodes it).
"""
import subprocess
import sys

try:
    import numpy as np
    import pydicom
    from pydicom.dataset import Dataset, FileMetaDataset
    from pydicom.encaps import generate_pixel_data_frame
    from pydicom.uid import ExplicitVRLittleEndian, generate_uid
except ImportError as e:
    sys.exit(f"ljpeg_fixture.py: {e.name} is missing: install the Debian package python3-pydicom")

prefix, width, height = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
options = sys.argv[4:]

# A smooth sensor-like picture with noise: gradients, a disc, and a repeating 2 x 2 pattern.
y, x = np.mgrid[0:height, 0:width]
rng = np.random.default_rng(25)
picture = 600 + (x * 2000 // max(width, 1)) + (y * 900 // max(height, 1))
picture += ((x - width / 2) ** 2 + (y - height / 3) ** 2 < (min(width, height) / 4) ** 2) * 700
picture += ((x & 1) * 150 + (y & 1) * 90)
picture += rng.integers(-40, 41, size=picture.shape)
picture = np.clip(picture, 0, 4095).astype(np.uint16)

meta = FileMetaDataset()
meta.MediaStorageSOPClassUID = '1.2.840.10008.5.1.4.1.1.7'
meta.MediaStorageSOPInstanceUID = generate_uid()
meta.TransferSyntaxUID = ExplicitVRLittleEndian
ds = Dataset()
ds.file_meta = meta
ds.is_little_endian = True
ds.is_implicit_VR = False
ds.SOPClassUID = meta.MediaStorageSOPClassUID
ds.SOPInstanceUID = meta.MediaStorageSOPInstanceUID
ds.Modality = 'OT'
ds.Rows, ds.Columns = height, width
ds.SamplesPerPixel = 1
ds.PhotometricInterpretation = 'MONOCHROME2'
ds.BitsAllocated, ds.BitsStored, ds.HighBit, ds.PixelRepresentation = 16, 12, 11, 0
ds.PixelData = picture.tobytes()
ds.save_as(prefix + '.plain.dcm', write_like_original=False)

subprocess.run(['dcmcjpeg', *options, prefix + '.plain.dcm', prefix + '.dcm'], check=True)
subprocess.run(['dcmdjpeg', prefix + '.dcm', prefix + '.dec.dcm'], check=True)

compressed = pydicom.dcmread(prefix + '.dcm')
stream = next(generate_pixel_data_frame(compressed.PixelData))
open(prefix + '.ljpg', 'wb').write(stream)
decoded = pydicom.dcmread(prefix + '.dec.dcm')
open(prefix + '.u16', 'wb').write(np.frombuffer(decoded.PixelData, dtype='<u2').tobytes())
