// Cropping to a rectangle and turning about a point.
#include <cmath>
#include <cstring>
#include <numbers>

#include "effects/mypix.h"
#include "effects/pixel_access.h"
#include "imaging/imvora_proc.h"

void Tmypix::CropToRect(TBitmap& bitmap, int32_t left, int32_t top, int32_t right, int32_t bottom) const {
    if (left >= right || top >= bottom) return;
    const int64_t w = static_cast<int64_t>(right) - left, h = static_cast<int64_t>(bottom) - top;
    if (w == bitmap.Width() && h == bitmap.Height()) return;
    if (TBitmap::BitsOf(bitmap.PixelFormat()) % 8 != 0) ConvertPixelFormat(bitmap, pf24bit);
    const int32_t bytes = TBitmap::BitsOf(bitmap.PixelFormat()) / 8;
    TBitmap out;
    out.SetPixelFormat(bitmap.PixelFormat());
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
        const int64_t x1 = std::min<int64_t>(w, static_cast<int64_t>(bitmap.Width()) - left);
        if (x0 < x1)
            std::memcpy(d + x0 * bytes, bitmap.ScanLine(static_cast<int32_t>(sy)) + (x0 + left) * bytes,
                        static_cast<size_t>((x1 - x0) * bytes));
    }
    bitmap.Swap(out);
    bitmap.Changed();
}

void Tmypix::Rotate(TBitmap& bitmap, bool enlarge, double angle, int32_t centreX, int32_t centreY) const {
    if (angle == 0 || !std::isfinite(angle) || bitmap.Empty()) return;
    const int32_t w = bitmap.Width(), h = bitmap.Height();
    const int32_t d = ClampedRound(angle / std::numbers::pi * 180, -1000000, 1000000);
    if (std::abs(d) == 90 || (std::abs(d) == 180 && centreX == w / 2 && centreY == h / 2)) {
        TImvoraProc proc;
        proc.SetAttachedBitmap(&bitmap);
        proc.Rotate(d, false);
        proc.SetAttachedBitmap(nullptr);
        return;
    }
    if (bitmap.PixelFormat() != pf24bit && bitmap.PixelFormat() != pf32bit) ConvertPixelFormat(bitmap, pf24bit);
    const int32_t bytes = bitmap.PixelFormat() == pf32bit ? 4 : 3;
    const double c = std::cos(angle), s = std::sin(angle);
    int32_t nw = w, nh = h;
    if (enlarge) {
        const double a = std::abs(angle);
        nw = ClampedTrunc(std::abs(std::cos(a) * w) + std::abs(std::sin(a) * h), 1, 1 << 20);
        nh = ClampedTrunc(std::abs(std::sin(a) * w) + std::abs(std::cos(a) * h), 1, 1 << 20);
    }
    const int64_t ox = centreX + static_cast<int64_t>((nw - w) / 2), oy = centreY + static_cast<int64_t>((nh - h) / 2);
    TBitmap source;
    source.Assign(bitmap);
    bitmap.SetSize(nw, nh);
    for (int32_t y = 0; y < nh; ++y) {
        uint8_t* out = bitmap.ScanLine(y);
        for (int32_t x = 0; x < nw; ++x) {
            uint8_t* p = out + static_cast<ptrdiff_t>(bytes) * x;
            const double dx = static_cast<double>(x - ox), dy = static_cast<double>(y - oy);
            const double fx = dx * c - dy * s + centreX, fy = dy * c + dx * s + centreY;
            // Trunc toward zero, as the sources between -1 and 0 land on column or row 0.
            if (fx > -1 && fy > -1 && fx < w && fy < h) {
                const int32_t sx = static_cast<int32_t>(fx), sy = static_cast<int32_t>(fy);
                std::memcpy(p, source.ScanLine(sy) + static_cast<ptrdiff_t>(bytes) * sx, static_cast<size_t>(bytes));
            } else {
                std::memset(p, 0xFF, 3);
                if (bytes == 4) p[3] = 0;
            }
        }
    }
    bitmap.Changed();
}
