// Relief, displacement and texture effects of the pixel library, and the transparency
// checkerboard.
#include <algorithm>
#include <cmath>

#include "effects/mypix.h"
#include "platform/vcl_canvas.h"

void Tmypix::DrawCheckerboard(TBitmap& bitmap, int32_t left, int32_t top, int32_t right, int32_t bottom,
                              int32_t squareSize) const {
    if (right <= left || bottom <= top) return;
    int32_t size = squareSize;
    if (size < 1) {
        // A size of 0 would never advance; any size below 1 counts as automatic.
        const int32_t side = std::min(right - left, bottom - top);
        size = std::max(1, Round(side / 10.0));
    }
    // Whole squares would spill past the rectangle over pixels the caller did not offer
    // (outside the work area); they are cut at its edges and at the picture's.
    const int32_t clipRight = std::min(right, bitmap.Width()), clipBottom = std::min(bottom, bitmap.Height());
    const int32_t clipLeft = std::max(left, 0), clipTop = std::max(top, 0);
    if (clipRight <= clipLeft || clipBottom <= clipTop) return;
    const TPixelFormat format = bitmap.PixelFormat();
    const bool direct = format == pf24bit || format == pf32bit;
    TCanvas* canvas = nullptr;
    if (!direct) {
        canvas = &bitmap.Canvas();
        canvas->Brush.Color = RGB(128, 128, 128);
        canvas->Brush.Style = bsSolid;
    }
    const int32_t bytes = format == pf32bit ? 4 : 3;
    int32_t band = 0;
    for (int64_t y0 = top; y0 < bottom; y0 += size, ++band) {
        const int32_t t = static_cast<int32_t>(std::max<int64_t>(y0, clipTop));
        const int32_t b = static_cast<int32_t>(std::min<int64_t>(y0 + size, clipBottom));
        if (t >= b) continue;
        for (int64_t x0 = left + (band % 2 == 0 ? 0 : size); x0 < right; x0 += 2 * static_cast<int64_t>(size)) {
            const int32_t l = static_cast<int32_t>(std::max<int64_t>(x0, clipLeft));
            const int32_t r = static_cast<int32_t>(std::min<int64_t>(x0 + size, clipRight));
            if (l >= r) continue;
            if (!direct) {
                canvas->FillRect(TRect{l, t, r, b});
                continue;
            }
            for (int32_t y = t; y < b; ++y) {
                uint8_t* p = bitmap.ScanLine(y) + static_cast<size_t>(l) * bytes;
                for (int32_t x = l; x < r; ++x, p += bytes) {
                    p[0] = p[1] = p[2] = 128;
                    // As a canvas fill: a drawn 32-bit pixel is opaque.
                    if (bytes == 4) p[3] = 0;
                }
            }
        }
    }
}
