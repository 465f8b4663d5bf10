// Runs a routine over every pixel of a rectangle of a 24-bit bitmap, rows shared over the
// cores. Each pixel is computed alone, so the result does not depend on the threads.
#pragma once

#include <cstdint>

#include "effects/pixel_access.h"
#include "imaging/parallel_rows.h"

// pixel(p) gets the pixel's three bytes (blue, green, red) to read and change.
template <class Pixel>
void ForEachPixel24(TBitmap& bitmap, const TSpan2D& area, Pixel pixel) {
    const int32_t rowBytes = (area.x1 - area.x0) * 3;
    parallel_rows::ForEachBand(area.y0, area.y1, rowBytes, true, [&](int64_t first, int64_t last) {
        for (int64_t y = first; y < last; ++y) {
            uint8_t* p = bitmap.ScanLine(static_cast<int32_t>(y)) + 3 * area.x0;
            for (int32_t x = area.x0; x < area.x1; ++x, p += 3) pixel(p);
        }
    });
}
