// Reading and writing pixels of a VCL bitmap of any format, for the routines of the pixel
// library that take whatever bitmap they are given. Pixels are blue, green, red and a fourth
// byte (0 for formats without one); indexed formats go through their colour table.
#pragma once

#include <cstdint>

#include "platform/vcl_bitmap.h"

struct TBgra {
    uint8_t b = 0, g = 0, r = 0, a = 0;
};

// count pixels of row y from column x0 (the caller keeps them inside the bitmap).
void ReadPixels(const TBitmap& bitmap, int32_t y, int32_t x0, int32_t count, TBgra* out);
// Writes count pixels into a pf24bit or pf32bit row (the fourth byte only in pf32bit);
// other formats are left alone.
void WritePixels(TBitmap& bitmap, int32_t y, int32_t x0, int32_t count, const TBgra* in);

// Changes the format keeping the colours, as the VCL does when a program sets PixelFormat:
// to pf24bit or pf32bit from any format (the fourth byte becomes 0 when there was none).
void ConvertPixelFormat(TBitmap& bitmap, TPixelFormat format);

// dest takes the colour table of source (the indexed formats); nothing when it has none.
void CopyPaletteOf(const TBitmap& source, TBitmap& dest);

// The rectangle [x, x + w) × [y, y + h) clipped to 0..width × 0..height; false when empty.
struct TSpan2D {
    int32_t x0, y0, x1, y1;  // exclusive ends
};
bool ClipToBitmap(const TBitmap& bitmap, int32_t left, int32_t top, int32_t right, int32_t bottom, TSpan2D& out);
