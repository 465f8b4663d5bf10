// Exchange of pictures with packed device-independent bitmaps; for now the copy of bit runs
// between 1-bit rows.
#pragma once

#include <cstdint>

// Copies bitCount bits, most significant first, from source at bit sourceBitOffset to dest
// at bit destBitOffset; the destination bits outside the run keep their values. Nothing
// happens when bitCount < 1 or an offset is negative. At most sourceByteCount bytes of
// source are read (counted from source itself): a run that would reach beyond them is
// shortened to the bits that are there.
void CopyBitRun(uint8_t* dest, const uint8_t* source, int32_t destBitOffset, int32_t sourceBitOffset, int32_t bitCount,
                int32_t sourceByteCount);

class TBitmap;

// Makes dest a copy of source's pixels: its size, pixel format, colour table and the whole
// pixel block in one move. A source without pixels leaves dest 1 x 1 in source's format.
void CopyTBitmapPixels(const TBitmap& source, TBitmap& dest);
