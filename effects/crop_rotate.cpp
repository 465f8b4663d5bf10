// Cropping to a rectangle.
#include <cmath>
#include <cstring>
#include <numbers>

#include "effects/mypix.h"
#include "effects/pixel_access.h"
#include "imaging/imvora_proc.h"

// Builds the cropped picture in a second bitmap, row by row, then swaps it into the caller's;
// parts of the rectangle beyond the source stay filled with 0xFF bytes.
void Tmypix::CropToRect(TBitmap& bitmap, int32_t left, int32_t top, int32_t right, int32_t bottom) const {
    if (left >= right || top >= bottom) return;
    const int64_t w = static_cast<int64_t>(right) - left, h = static_cast<int64_t>(bottom) - top;
    if (w == bitmap.Width() && h == bitmap.Height()) return;
    // The row copy below addresses pixels by whole bytes, so formats with a fractional byte per
    // pixel become 24-bit first.
    if (TBitmap::BitsOf(bitmap.PixelFormat()) % 8 != 0) ConvertPixelFormat(bitmap, pf24bit);
    const int32_t bytes = TBitmap::BitsOf(bitmap.PixelFormat()) / 8;
    TBitmap out;
    out.SetPixelFormat(bitmap.PixelFormat());
    // Rows are copied raw, so palette indices keep their meaning only with the same palette.
    for (int32_t i = 0; i < bitmap.PaletteLength(); ++i) {
        const TPaletteEntry e = bitmap.PaletteEntry(i);
        out.SetPaletteEntries(i, 1, &e);
    }
    out.SetSize(static_cast<int32_t>(w), static_cast<int32_t>(h));
    for (int32_t y = 0; y < out.Height(); ++y) {
        uint8_t* d = out.ScanLine(y);
        std::memset(d, 0xFF, static_cast<size_t>(bytes) * out.Width());
        const int64_t sy = y + static_cast<int64_t>(top);
        if (sy < 0 || sy >= bitmap.Height()) continue;
        const int64_t x0 = std::max<int64_t>(0, -static_cast<int64_t>(left));
        // With left = -2, w = 5 and a source 10 wide, x0 = 2 and x1 = 5: source columns 0 to 2
        // land in output columns 2 to 4.
        const int64_t x1 = std::min<int64_t>(w, static_cast<int64_t>(bitmap.Width()) - left);
        if (x0 < x1)
            std::memcpy(d + x0 * bytes, bitmap.ScanLine(static_cast<int32_t>(sy)) + (x0 + left) * bytes,
                        static_cast<size_t>((x1 - x0) * bytes));
    }
    bitmap.Swap(out);
    bitmap.Changed();
}
