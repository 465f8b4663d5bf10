// Small pieces the editor loader, saver and flattening tests share.
#pragma once

#include <cstdint>
#include <string>

#include "platform/vcl_bitmap.h"
#include "tests/codecs/codec_test_util.h"

// A 24-bit picture in one colour (blue, green, red as the bitmap keeps them).
inline void SolidBitmap(TBitmap& bitmap, int32_t width, int32_t height, uint8_t b, uint8_t g, uint8_t r,
                        TPixelFormat format = pf24bit) {
    bitmap.SetPixelFormat(format);
    bitmap.SetSize(width, height);
    const int32_t step = format == pf32bit ? 4 : 3;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            uint8_t* p = bitmap.ScanLine(y) + step * x;
            p[0] = b;
            p[1] = g;
            p[2] = r;
            if (step == 4) p[3] = 0;
        }
}

inline const uint8_t* PixelOf(const TBitmap& bitmap, int32_t x, int32_t y) {
    return bitmap.ScanLine(y) + (bitmap.PixelFormat() == pf32bit ? 4 : 3) * x;
}

// Output of a command as text, trailing new line removed.
inline std::string CommandText(const std::string& command) {
    const std::vector<uint8_t> out = CommandOutput(command);
    std::string text(out.begin(), out.end());
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}
