#!/usr/bin/python3
"""TIFF files built like camera-RAW files, for the content tests that tell them from TIFF.

Usage: tiff_detect_fixtures.py OUTDIR

Each file is written by tifffile: a first IFD (a small RGB preview or the raw data itself)
with the tags a camera file carries, and for most a sub-IFD holding colour-filter-array
data. Only the tags matter; the pixels are zeros.
"""
import sys
from pathlib import Path

try:
    import numpy as np
    import tifffile
except ImportError as e:  # the tests print this line
    sys.exit(f"tiff_detect_fixtures.py: {e.name} is missing: install the Debian package python3-tifffile")

out = Path(sys.argv[1])
CFA = tifffile.PHOTOMETRIC.CFA
LINEAR_RAW = tifffile.PHOTOMETRIC.LINEAR_RAW
DNG_VERSION = (50706, 'B', 4, (1, 4, 0, 0), True)
TIFF_EP_STANDARD_ID = (37398, 'B', 4, (1, 0, 0, 0), True)


def camera_file(name, preview_size, extratags, byteorder='<'):
    """A preview IFD with one sub-IFD of sensor data, as DNG and TIFF/EP files are laid out."""
    width, height = preview_size
    with tifffile.TiffWriter(out / name, byteorder=byteorder) as tif:
        tif.write(np.zeros((height, width, 3), np.uint8), photometric='rgb', compression='zlib', subifds=1,
                  extratags=extratags)
        tif.write(np.zeros((12, 16), np.uint16), photometric=CFA)


def sensor_first(name, photometric, samples):
    """The sensor data in the first IFD itself."""
    shape = (12, 16, samples) if samples > 1 else (12, 16)
    tifffile.imwrite(out / name, np.zeros(shape, np.uint16), photometric=photometric)


camera_file('dng.tif', (32, 24), [DNG_VERSION])
camera_file('ep_small.tif', (160, 120), [TIFF_EP_STANDARD_ID])
camera_file('ep_small_be.tif', (160, 120), [TIFF_EP_STANDARD_ID], byteorder='>')
camera_file('ep_large.tif', (640, 480), [TIFF_EP_STANDARD_ID])
camera_file('subifd_only.tif', (160, 120), [])
sensor_first('cfa.tif', CFA, 1)
sensor_first('linear_raw.tif', LINEAR_RAW, 3)
