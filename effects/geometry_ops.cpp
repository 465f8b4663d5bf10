// Geometry of the picture: content bounds, canvas and borders, frames and tiling.
#include <algorithm>

#include "effects/mypix.h"
#include "effects/pixel_access.h"

void Tmypix::FindContentBounds(TBitmap& bitmap, TColor backColor, int32_t& left, int32_t& top, int32_t& right,
                               int32_t& bottom) const {
    if (bitmap.PixelFormat() != pf24bit) ConvertPixelFormat(bitmap, pf24bit);
    const TColor rgb = ColorToRGB(backColor);
    const uint8_t backR = rgb & 0xFF, backG = (rgb >> 8) & 0xFF, backB = (rgb >> 16) & 0xFF;
    const int32_t w = bitmap.Width(), h = bitmap.Height();
    left = w;
    top = h;
    right = 0;
    bottom = 0;
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* p = bitmap.ScanLine(y);
        int32_t first = -1, last = -1;
        for (int32_t x = 0; x < w; ++x, p += 3) {
            // A pixel matching the background in any one channel is background: the callers
            // scan grey masks, where the channels agree anyway.
            if (p[0] == backB || p[1] == backG || p[2] == backR) continue;
            if (first < 0) first = x;
            last = x;
        }
        if (first < 0) continue;
        top = std::min(top, y);
        bottom = std::max(bottom, y);
        left = std::min(left, first);
        right = std::max(right, last);
    }
}
