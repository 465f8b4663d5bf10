// Relief, displacement and texture effects of the pixel library, and the transparency
// checkerboard.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include <vector>

#include "effects/color_convert.h"
#include "effects/gauss_blur.h"
#include "effects/filter_rows.h"
#include "effects/mypix.h"
#include "effects/pixel_access.h"
#include "platform/vcl_canvas.h"

namespace {

void Make24(TBitmap& bitmap) {
    if (bitmap.PixelFormat() != pf24bit) ConvertPixelFormat(bitmap, pf24bit);
}

void StorePixel(uint8_t* p, int32_t red, int32_t green, int32_t blue) {
    p[0] = static_cast<uint8_t>(ClampByte(blue));
    p[1] = static_cast<uint8_t>(ClampByte(green));
    p[2] = static_cast<uint8_t>(ClampByte(red));
}

}  // namespace

void Tmypix::GlassDisplace(TBitmap& bitmap, int32_t left, int32_t top, int32_t right, int32_t bottom, double amplitude,
                           double frequency) const {
    TSpan2D r;
    if (!ClipToBitmap(bitmap, left, top, right, bottom, r)) return;
    Make24(bitmap);
    const double d = std::clamp(100 - frequency, 1.0, 100.0);
    const double a = std::max(amplitude, 1.0);
    // Per call: two runs at once never share their tables.
    std::array<int32_t, 256> offsetX, offsetY;
    for (int32_t i = 0; i < 256; ++i) {
        offsetX[static_cast<size_t>(i)] = Round(-a * std::sin(i / d));
        offsetY[static_cast<size_t>(i)] = Round(a * std::cos(i / d));
    }
    TBitmap copy;
    copy.Assign(bitmap);
    const int64_t w = bitmap.Width(), h = bitmap.Height();
    ForEachFilterRow(r.y0, r.y1, static_cast<int64_t>(r.x1 - r.x0) * 6, [&](int32_t y) {
        const uint8_t* own = copy.ScanLine(y);
        uint8_t* out = bitmap.ScanLine(y);
        for (int32_t x = r.x0; x < r.x1; ++x) {
            const size_t g = static_cast<size_t>(PixelBrightness(own + 3 * x));
            const int64_t sx = static_cast<int64_t>(x) + offsetX[g], sy = static_cast<int64_t>(y) + offsetY[g];
            if (sx < 0 || sx >= w || sy < 0 || sy >= h) continue;
            std::memcpy(out + 3 * x, copy.ScanLine(static_cast<int32_t>(sy)) + 3 * sx, 3);
        }
    });
    bitmap.Changed();
}

void Tmypix::BlendWithShiftedCopy(int32_t mode, int32_t dx, int32_t dy, TBitmap& bitmap, int32_t left, int32_t top,
                                  int32_t right, int32_t bottom, double depth) const {
    TSpan2D r;
    if (!ClipToBitmap(bitmap, left, top, right, bottom, r)) return;
    // Below 100 a mode is a blend mode; numbers that are none change nothing.
    if (mode < 0) mode = 0;
    if (mode > static_cast<int32_t>(TBlendMode::LumaColorize) && mode < 100) return;
    Make24(bitmap);
    TBitmap copy;
    copy.Assign(bitmap);
    const double factor = (depth + 1) / 3;
    ForEachFilterRow(r.y0, r.y1, static_cast<int64_t>(r.x1 - r.x0) * 6, [&](int32_t y) {
        const int64_t qy = static_cast<int64_t>(y) - dy;
        const bool rowInside = qy >= r.y0 && qy < r.y1;
        uint8_t* out = bitmap.ScanLine(y);
        for (int32_t x = r.x0; x < r.x1; ++x) {
            const int64_t qx = static_cast<int64_t>(x) - dx;
            // The shifted copy holds the picture's pixel from (−dx, −dy) away where that lies
            // in the rectangle, and the picture's own pixel elsewhere.
            const uint8_t* q = rowInside && qx >= r.x0 && qx < r.x1
                                   ? copy.ScanLine(static_cast<int32_t>(qy)) + 3 * qx
                                   : copy.ScanLine(y) + 3 * x;
            uint8_t* p = out + 3 * x;
            if (mode >= 100) {
                const int32_t e = Round(factor * ((p[0] + p[1] + p[2]) - (q[0] + q[1] + q[2])));
                StorePixel(p, p[2] + e, p[1] + e, p[0] + e);
            } else {
                int32_t red, green, blue;
                BlendPixel(static_cast<TBlendMode>(mode), 0, q[2], q[1], q[0], p[2], p[1], p[0], red, green, blue);
                StorePixel(p, red, green, blue);
            }
        }
    });
    bitmap.Changed();
}

void Tmypix::BuildBevelReliefMap(TBitmap& relief, const TBitmap& source, int32_t dx, int32_t dy,
                                 int32_t softness) const {
    TBitmap original, copy;
    original.Assign(source);
    Make24(original);
    copy.Assign(original);
    const int32_t w = copy.Width(), h = copy.Height();
    InvertRect(copy, 0, 0, w, h);
    const int64_t x0 = dx < 1 ? std::abs(static_cast<int64_t>(dx)) : 0;
    const int64_t x1 = dx < 1 ? w - 1 : static_cast<int64_t>(w) - dx - 1;
    const int64_t y0 = dy < 1 ? std::abs(static_cast<int64_t>(dy)) : 0;
    const int64_t y1 = dy < 1 ? h - 1 : static_cast<int64_t>(h) - dy - 1;
    for (int64_t y = y0; y <= y1; ++y) {
        const uint8_t* s = original.ScanLine(static_cast<int32_t>(y));
        uint8_t* c = copy.ScanLine(static_cast<int32_t>(y + dy));
        for (int64_t x = x0; x <= x1; ++x) {
            uint8_t* target = c + 3 * (x + dx);
            if (s[3 * x + 2] < target[2]) std::memcpy(target, s + 3 * x, 3);
        }
    }
    relief.Assign(copy);
    GaussianBlurBitmap(relief, Round(softness / 100.0 * (std::abs(static_cast<double>(dx)) + std::abs(static_cast<double>(dy))) + 1));
    relief.Changed();
}

void Tmypix::AddReliefShading(TBitmap& bitmap, const TBitmap& relief, TReliefDirection direction,
                              int32_t amount) const {
    Make24(bitmap);
    TBitmap shades;
    shades.Assign(relief);
    Make24(shades);
    int32_t c = Round(amount * 1.8);
    if (direction == TReliefDirection::Darken) c = -c;
    // A relief smaller than the picture shades only where it has pixels.
    const int32_t w = std::min(bitmap.Width(), shades.Width()), h = std::min(bitmap.Height(), shades.Height());
    ForEachFilterRow(0, h, static_cast<int64_t>(w) * 6, [&](int32_t y) {
        const uint8_t* s = shades.ScanLine(y);
        uint8_t* p = bitmap.ScanLine(y);
        for (int32_t x = 0; x < w; ++x, p += 3) {
            const float level = static_cast<float>(s[3 * x + 2]) / 255.0f;
            const int32_t e = Round(c * static_cast<double>(level));
            StorePixel(p, p[2] + e, p[1] + e, p[0] + e);
        }
    });
    bitmap.Changed();
}

void Tmypix::MakeSeamless(TBitmap& bitmap, int32_t percent) const {
    // Above 100 % the margins would overlap and read left of the picture.
    percent = std::clamp(percent, 0, 100);
    const int32_t w = bitmap.Width(), h = bitmap.Height();
    const int32_t mx = Round(static_cast<double>(w) * percent / 200), my = Round(static_cast<double>(h) * percent / 200);
    if (w <= 0 || h <= 0 || (mx == 0 && my == 0)) return;
    Make24(bitmap);
    const auto blend = [this](const uint8_t* over, uint8_t* base, int32_t transparency) {
        int32_t red, green, blue;
        BlendPixel(TBlendMode::Normal, transparency, over[2], over[1], over[0], base[2], base[1], base[0], red, green,
                   blue);
        StorePixel(base, red, green, blue);
    };
    if (mx > 0)
        ForEachFilterRow(0, h, static_cast<int64_t>(mx) * 6, [&](int32_t y) {
            uint8_t* row = bitmap.ScanLine(y);
            for (int32_t v = w - mx; v < w; ++v)
                blend(row + 3 * (v - (w - mx)), row + 3 * v, Round(static_cast<double>(w - v) / mx * 100));
        });
    if (my > 0)
        ForEachFilterRow(h - my, h, static_cast<int64_t>(w) * 6, [&](int32_t y) {
            const uint8_t* over = bitmap.ScanLine(y - (h - my));
            uint8_t* row = bitmap.ScanLine(y);
            const int32_t transparency = Round(static_cast<double>(h - y) / my * 100);
            for (int32_t x = 0; x < w; ++x) blend(over + 3 * x, row + 3 * x, transparency);
        });
    // The left and top margins, now blended into the right and bottom ones, are dropped.
    CropToRect(bitmap, mx, my, w, h);
}

void Tmypix::BlendTiledTexture(int32_t blendMode, TBitmap& bitmap, const TBitmap& texture, int32_t opacity,
                               int32_t left, int32_t top, int32_t right, int32_t bottom) const {
    // An empty texture has nothing to lay; a mode beyond the list changes nothing.
    if (texture.Width() <= 0 || texture.Height() <= 0) return;
    if (blendMode < 0) blendMode = 0;
    if (blendMode > static_cast<int32_t>(TBlendMode::LumaColorize)) return;
    TSpan2D r;
    if (!ClipToBitmap(bitmap, left, top, right, bottom, r)) return;
    Make24(bitmap);
    TBitmap tile;
    tile.Assign(texture);
    Make24(tile);
    const int32_t tw = tile.Width(), th = tile.Height();
    const TBlendMode mode = static_cast<TBlendMode>(blendMode);
    ForEachFilterRow(r.y0, r.y1, static_cast<int64_t>(r.x1 - r.x0) * 6, [&](int32_t y) {
        // Tiles start at the picture's origin, whatever the rectangle.
        const uint8_t* t = tile.ScanLine(y % th);
        uint8_t* p = bitmap.ScanLine(y) + 3 * r.x0;
        for (int32_t x = r.x0; x < r.x1; ++x, p += 3) {
            const uint8_t* q = t + 3 * (x % tw);
            int32_t red, green, blue;
            BlendPixel(mode, 100 - opacity, q[2], q[1], q[0], p[2], p[1], p[0], red, green, blue);
            StorePixel(p, red, green, blue);
        }
    });
    bitmap.Changed();
}

void Tmypix::PaperCanvas(TBitmap& bitmap, TBitmap& texture, int32_t amount, int32_t left, int32_t top, int32_t right,
                         int32_t bottom, int32_t dx, int32_t dy) const {
    if (texture.Width() <= 0 || texture.Height() <= 0) return;
    EmbossOffset(texture, dx, dy, 0, 0, texture.Width(), texture.Height());
    GrayscaleAverage(texture, 0, 0, texture.Width(), texture.Height());
    AdjustToneByMode(2, texture, 0, 0, texture.Width(), texture.Height(), amount);
    BlendTiledTexture(static_cast<int32_t>(TBlendMode::Stamp), bitmap, texture, amount, left, top, right, bottom);
}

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
