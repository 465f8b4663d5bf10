// The single-purpose effects of the Filters/Effects and transformation dialogs.
#include <algorithm>
#include <vector>

#include "effects/mypix.h"
#include "effects/pixel_access.h"
#include "effects/rect_pixels.h"

void Tmypix::EmbossOffset(TBitmap& bitmap, int32_t dx, int32_t dy, int32_t left, int32_t top, int32_t right,
                          int32_t bottom) const {
    if (bitmap.PixelFormat() != pf24bit) ConvertPixelFormat(bitmap, pf24bit);
    TSpan2D area;
    if (!ClipToBitmap(bitmap, left, top, right, bottom, area)) return;
    const int32_t w = area.x1 - area.x0, h = area.y1 - area.y0;
    // Partners are read from a copy so that every one comes from the unchanged picture.
    std::vector<uint8_t> copy(static_cast<size_t>(w) * h * 3);
    for (int32_t y = 0; y < h; ++y)
        std::copy_n(bitmap.ScanLine(area.y0 + y) + 3 * area.x0, 3 * w, copy.data() + static_cast<size_t>(y) * w * 3);
    const int64_t ddx = dx, ddy = dy;
    parallel_rows::ForEachBand(0, h, 3 * w, true, [&](int64_t first, int64_t last) {
        for (int64_t y = first; y < last; ++y) {
            const int64_t py = (y + ddy >= 0 && y + ddy < h) ? y + ddy : y;
            const uint8_t* own = copy.data() + y * w * 3;
            const uint8_t* partnerRow = copy.data() + py * w * 3;
            uint8_t* out = bitmap.ScanLine(area.y0 + static_cast<int32_t>(y)) + 3 * area.x0;
            for (int64_t x = 0; x < w; ++x) {
                const int64_t px = (x + ddx >= 0 && x + ddx < w) ? x + ddx : x;
                for (int32_t c = 0; c < 3; ++c)
                    out[3 * x + c] = static_cast<uint8_t>(((255 - partnerRow[3 * px + c]) + own[3 * x + c]) / 2);
            }
        }
    });
    bitmap.Changed();
}
