// What the pixel library's filters share: the bytes of a colour pixel, bringing a picture
// to a colour format, its brightness, and rows spread over the cores for filters whose
// pixels depend only on a copy taken before they write.
#pragma once

#include <cstdint>

#include "effects/pixel_access.h"
#include "imaging/parallel_rows.h"

// 4 for a 32-bit picture, else 3.
inline int32_t ColourPixelBytes(const TBitmap& bitmap) { return bitmap.PixelFormat() == pf32bit ? 4 : 3; }

// 24- and 32-bit pictures stay as they are; any other format becomes 24-bit.
inline void MakeColourFormat(TBitmap& bitmap) {
    if (bitmap.PixelFormat() != pf24bit && bitmap.PixelFormat() != pf32bit) ConvertPixelFormat(bitmap, pf24bit);
}

// (R + G + B) div 3 of a pixel stored blue, green, red.
inline int32_t PixelBrightness(const uint8_t* p) { return (p[0] + p[1] + p[2]) / 3; }

// row(y) for y in first..last − 1; each row computed alone, so the result does not depend on
// the threads.
template <class Row>
void ForEachFilterRow(int32_t first, int32_t last, int64_t rowBytes, Row row) {
    parallel_rows::ForEachBand(first, last, rowBytes, true, [&](int64_t a, int64_t b) {
        for (int64_t y = a; y < b; ++y) row(static_cast<int32_t>(y));
    });
}
