// Counting a TIFF's pages and the two content tests of format detection: one that knows a
// TIFF stream, one that knows a camera-RAW file built on the TIFF structure (DNG, TIFF/EP),
// which is loaded as camera RAW and not as a plain TIFF.
//
// All three read the TIFF that starts at the stream's position (offsets count from there,
// so a TIFF inside a larger stream answers as the same bytes in a file of their own) and
// leave the position where they found it, whatever happens. The directory chain walk ends
// on every input: it stops at an IFD it has seen before.
#pragma once

#include <cstdint>

class TStream;

// The number of IFDs in the main chain; 0 for a stream that is no TIFF.
int32_t GetTiffPageCount(TStream& stream);

// "II" or "MM" (a big-endian header followed by the byte 0xBA is something else) whose
// first IFD loads and has ImageWidth and ImageLength. The magic number 42 is not tested.
bool IsTiffStream(TStream& stream);

// A TIFF whose first IFD says camera RAW: a DNGVersion (BYTE x 4), a Photometric of colour
// filter array or linear raw, or SubIFDs with a TIFF/EP standard identifier on a first IFD
// smaller than 200 pixels both ways (the thumbnail of a TIFF/EP camera file).
bool IsRawTiffStream(TStream& stream);
