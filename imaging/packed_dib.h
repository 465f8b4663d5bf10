// Exchange of pictures with packed device-independent bitmaps (a BITMAPINFOHEADER, a colour
// table and bottom-up rows in one block, as the clipboard and printing use them), the copy
// of bit runs between 1-bit rows, the gamma of 24-bit packed DIBs, and quick copies of VCL
// bitmaps.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

class TIEBitmap;
class TIEDibbitmap;

// A packed DIB in one block of memory: the 40-byte header, the colour table, the rows. It
// stands for the global memory handle of the clipboard and printing; an empty block is the
// null handle.
using TPackedDIB = std::vector<uint8_t>;

// A packed DIB of the rectangle [x1, x2) x [y1, y2) of bitmap (x2 = 0 means the width, y2 = 0
// the height): 1 bit for ie1g (table black, white), 8 bits for ie8g (gray ramp) and ie8p (its
// palette), 24 bits for ie24RGB; other formats are converted to 24 bits on a copy first. The
// rows are bottom-up, each holding exactly the rectangle's pixels with zero padding to 32
// bits; the resolution is Trunc(dpi * 39.3700787) pixels per metre. The block has 4 bytes
// more than header, table and rows. The rectangle is limited to the picture; an empty
// rectangle, a picture without pixels or a block that cannot be had gives an empty result.
TPackedDIB _CopyBitmaptoDIBEx(TIEBitmap& bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t dpiX,
                              int32_t dpiY);

// Draws a packed DIB into dest at its own size: 1-bit DIBs as 1 bit per pixel, all others
// (4, 8, 16, 24 and 32 bits, run-length and bit-field layouts, video frames) as 24 bits.
// bits, when not empty, holds the pixels instead of the block. Returns the DIB's bit count;
// 0 when the block is refused (see PackedDIBToIEBitmap), dest then unchanged.
int32_t PackedDIBToDibbitmap(std::span<const uint8_t> dib, TIEDibbitmap& dest, std::span<const uint8_t> bits = {});

// Replaces every byte c of the rows of a 24-bit uncompressed packed DIB by
// Round(((c / 255) ^ (1 / gamma)) * 255) limited to 0..255. Other DIBs, a gamma that is
// not positive and rows beyond the block are left alone.
void GammaCorrectPackedDIB(TPackedDIB& dib, double gamma);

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

// A new VCL bitmap holding a copy of source (CopyTBitmapPixels).
std::unique_ptr<TBitmap> CloneTBitmap(const TBitmap& source);
