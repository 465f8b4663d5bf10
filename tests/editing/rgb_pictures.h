// Small 24-bit pictures for the painting tests: pixels as (R, G, B), pictures made from a
// function of (x, y), and the background set up as the working picture with the whole
// picture as work area and no selection.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "editing/document.h"
#include "platform/vcl_bitmap.h"

namespace zt_test {

using Pixel = std::array<int32_t, 3>;  // R, G, B

inline Pixel PixelAt(const TBitmap& b, int32_t x, int32_t y) {
    const uint8_t* p = b.ScanLine(y) + 3 * x;
    return {p[2], p[1], p[0]};
}

inline void SetPixel(TBitmap& b, int32_t x, int32_t y, Pixel c) {
    uint8_t* p = b.ScanLine(y) + 3 * x;
    p[0] = static_cast<uint8_t>(c[2]);
    p[1] = static_cast<uint8_t>(c[1]);
    p[2] = static_cast<uint8_t>(c[0]);
}

inline void MakePicture(TBitmap& b, int32_t w, int32_t h, const std::function<Pixel(int32_t, int32_t)>& f) {
    b.SetPixelFormat(pf24bit);
    b.SetSize(w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) SetPixel(b, x, y, f(x, y));
}

inline void UseBackground(int32_t w, int32_t h, const std::function<Pixel(int32_t, int32_t)>& f) {
    MakePicture(BackgroundBitmap, w, h, f);
    PictureWidth = w;
    PictureHeight = h;
    WorkAreaLeft = WorkAreaTop = 0;
    WorkAreaRight = w;
    WorkAreaBottom = h;
    SelectionActive = false;
}

}  // namespace zt_test
