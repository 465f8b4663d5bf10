// Pictures for window tests: a pattern that differs in every pixel and channel, and a
// bitmap's pixel bytes row by row without the row padding.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/vcl_bitmap.h"

inline std::vector<uint8_t> Bytes(const TBitmap& bitmap) {
    std::vector<uint8_t> out;
    const int32_t row = bitmap.Width() * TBitmap::BitsOf(bitmap.PixelFormat()) / 8;
    for (int32_t y = 0; y < bitmap.Height(); ++y) out.insert(out.end(), bitmap.ScanLine(y), bitmap.ScanLine(y) + row);
    return out;
}

inline void Pattern(TBitmap& bitmap, int32_t w, int32_t h, TPixelFormat format = pf24bit) {
    bitmap.SetPixelFormat(format);
    bitmap.SetSize(w, h);
    const int32_t bytes = TBitmap::BitsOf(format) / 8;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            for (int32_t c = 0; c < bytes; ++c)
                bitmap.ScanLine(y)[bytes * x + c] = static_cast<uint8_t>((x * 29 + y * 71 + c * 43 + 5) % 256);
}
