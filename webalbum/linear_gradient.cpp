/*
 * Projects each pixel onto the line from p0 to p1 and mixes the two colours by how far along it
 * lies, so that pixels before p0 or beyond p1 keep the end shades.
 */
#include "webalbum/linear_gradient.h"

#include <algorithm>

#include "platform/arith.h"
#include "platform/vcl_bitmap.h"

void FillLinearGradient(TBitmap& bitmap, const TRect& rect, TPoint p0, TPoint p1, TColor colourA, TColor colourB) {
    const int64_t dx = int64_t(p1.X) - p0.X, dy = int64_t(p1.Y) - p0.Y;
    if ((dx == 0 && dy == 0) || bitmap.PixelFormat() != pf24bit) return;
    const int32_t left = std::max(rect.Left, 0), right = std::min(rect.Right, bitmap.Width());
    const int32_t top = std::max(rect.Top, 0), bottom = std::min(rect.Bottom, bitmap.Height());
    if (left >= right || top >= bottom) return;
    const long double length2 = static_cast<long double>(dx * dx + dy * dy);
    // Memory order is blue, green, red.
    const int32_t a[3] = {GetBValue(colourA), GetGValue(colourA), GetRValue(colourA)};
    const int32_t b[3] = {GetBValue(colourB), GetGValue(colourB), GetRValue(colourB)};
    for (int32_t y = top; y < bottom; ++y) {
        uint8_t* px = bitmap.ScanLine(y) + 3 * left;
        for (int32_t x = left; x < right; ++x, px += 3) {
            const int64_t along = (int64_t(x) - p0.X) * dx + (int64_t(y) - p0.Y) * dy;
            // 255 times the projection over the squared length gives t from 0 to 255. The mix
            // divides by 256, so a channel going from 0 to 255 starts at 0 and ends at 254.
            const int32_t t = ClampedRound(255.0L * static_cast<long double>(along) / length2, 0, 255);
            for (int c = 0; c < 3; ++c) px[c] = static_cast<uint8_t>(a[c] + (b[c] - a[c]) * t / 256);
        }
    }
}
