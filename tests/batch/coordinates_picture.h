// A small picture whose every pixel tells where it is, so that a moved, cut or turned pixel
// shows where it came from.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/vcl_bitmap.h"

// A 24-bit picture whose pixel (x, y) is (x, y, x + y) in blue, green, red, wrapped to bytes.
inline std::unique_ptr<TBitmap> Coordinates(int32_t w, int32_t h) {
    auto b = std::make_unique<TBitmap>();
    b->SetPixelFormat(pf24bit);
    b->SetSize(w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            uint8_t* p = b->ScanLine(y) + 3 * x;
            p[0] = static_cast<uint8_t>(x), p[1] = static_cast<uint8_t>(y), p[2] = static_cast<uint8_t>(x + y);
        }
    return b;
}
