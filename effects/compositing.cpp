// Laying one bitmap over another: layers onto the picture, layers into layers, and the
// filtered copy of a picture blended back by amount, at random, along a fade or by hue.
// Every rectangle is clipped to each bitmap it reads or writes.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "effects/color_convert.h"
#include "effects/mypix.h"
#include "imaging/parallel_rows.h"
#include "platform/random.h"
#include "platform/row_kernel.h"

float SqrtRamp(int32_t a, int32_t b, int32_t c) {
    const double v = (static_cast<double>(a) - b) / c;
    return v < 0 ? 0.0f : static_cast<float>(std::sqrt(v));
}

float EllipticDistance(int32_t x, int32_t y, int32_t cx, int32_t cy, int32_t w, int32_t h) {
    const double dx = (static_cast<double>(x) - cx) / w, dy = (static_cast<double>(y) - cy) / h;
    return static_cast<float>(std::sqrt(dx * dx + dy * dy));
}

namespace {
ZT_WIDE_ROW_KERNEL void InvertBytes(uint8_t* d, int64_t n) {
    for (int64_t i = 0; i < n; ++i) d[i] = static_cast<uint8_t>(255 - d[i]);
}

// Bytes per pixel of the colour formats these routines work on; 0 for any other, which
// they leave alone.
int32_t PixelBytes(const TBitmap& bitmap) {
    switch (bitmap.PixelFormat()) {
    case pf24bit: return 3;
    case pf32bit: return 4;
    default: return 0;
    }
}

// A range of columns or rows [from, to) on the destination, after clipping.
struct TRange {
    int32_t from, to;
    bool Empty() const { return from >= to; }
};

// The destination range covered by a run of size pixels starting at offset, inside
// 0..limit and also inside [lo, hi).
TRange Cover(int64_t offset, int64_t size, int64_t limit, int64_t lo = 0, int64_t hi = INT32_MAX) {
    const int64_t from = std::max({offset, int64_t{0}, lo});
    const int64_t to = std::min({offset + size, limit, hi});
    return {static_cast<int32_t>(from), static_cast<int32_t>(std::max(from, to))};
}

// Blends the blend pixel b over the base pixel a of the same layout (blue, green, red)
// and writes the result over out.
inline void BlendInto(const Tmypix& pix, TBlendMode mode, int32_t transparency, const uint8_t* blend,
                      const uint8_t* base, uint8_t* out) {
    int32_t r = base[2], g = base[1], b = base[0];
    pix.BlendPixel(mode, transparency, blend[2], blend[1], blend[0], base[2], base[1], base[0], r, g, b);
    out[0] = static_cast<uint8_t>(b);
    out[1] = static_cast<uint8_t>(g);
    out[2] = static_cast<uint8_t>(r);
}

// The transparency a layer pixel is drawn at: the layer's own, raised in proportion to
// the pixel's transparency byte when the layer's mode applies.
std::array<int32_t, 256> PixelTransparencies(int32_t transparency, bool useLayerMode) {
    std::array<int32_t, 256> q{};
    for (int32_t t = 0; t < 256; ++t)
        q[static_cast<size_t>(t)] = useLayerMode ? transparency + Round(t / 255.0 * (100 - transparency)) : transparency;
    return q;
}

// Normal at no transparency for every transparency byte: a drawn pixel is the layer's colour.
bool DrawnPlainly(TBlendMode mode, const std::array<int32_t, 256>& q) {
    return mode == TBlendMode::Normal && std::all_of(q.begin(), q.end(), [](int32_t v) { return v == 0; });
}

// One destination row: the layer row's colour at src + colourBytes × x, its transparency
// byte at src + alphaOffset + alphaBytes × x (none when alphaBytes is 0), the layer's left
// edge at x on the destination.
template <int32_t DestBytes>
inline void CompositeRow(const Tmypix& pix, uint8_t* out, const uint8_t* src, TRange cols, int32_t x,
                         int32_t colourBytes, int32_t alphaOffset, int32_t alphaBytes,
                         const std::array<int32_t, 256>& q, TBlendMode mode, bool plain) {
    if (plain && colourBytes == 4 && alphaOffset == 3 && alphaBytes == 4) {
        // A 32-bit layer drawn plainly: every pixel that is drawn at all is the layer's
        // colour, which a loop without the table and the blend does faster.
        const uint8_t* s = src + 4 * static_cast<int64_t>(cols.from - x);
        uint8_t* p = out + DestBytes * static_cast<int64_t>(cols.from);
        for (int32_t n = cols.to - cols.from; n > 0; --n, s += 4, p += DestBytes)
            if (s[3] != 255) {
                p[0] = s[0];
                p[1] = s[1];
                p[2] = s[2];
            }
        return;
    }
    for (int32_t dx = cols.from; dx < cols.to; ++dx) {
        const int32_t lx = dx - x;
        const uint8_t t = alphaBytes ? src[alphaOffset + lx * alphaBytes] : 0;
        if (t == 255) continue;
        uint8_t* p = out + DestBytes * dx;
        // Normal at no transparency is the layer's colour itself.
        if (mode == TBlendMode::Normal && q[t] == 0) {
            std::memcpy(p, src + colourBytes * lx, 3);
            continue;
        }
        BlendInto(pix, mode, q[t], src + colourBytes * lx, p, p);
    }
}

// The row loop both layer forms share: colour at colour + x × colourBytes, transparency byte
// at alpha + x × alphaBytes of the layer row.
template <int32_t DestBytes>
void CompositeRows(const Tmypix& pix, TBitmap& dest, const TBitmap& layer, int32_t layerWidth, int32_t colourBytes,
                   int32_t alphaOffset, int32_t alphaBytes, int32_t transparency, int32_t x, int32_t y,
                   TBlendMode mode, bool useLayerMode) {
    const TRange cols = Cover(x, layerWidth, dest.Width()), rows = Cover(y, layer.Height(), dest.Height());
    if (cols.Empty() || rows.Empty()) return;
    const std::array<int32_t, 256> q = PixelTransparencies(transparency, useLayerMode);
    const bool plain = DrawnPlainly(mode, q);
    // Each pixel depends on its own two pixels only: bands of rows go to the cores.
    parallel_rows::ForEachBand(rows.from, rows.to, 2 * DestBytes * static_cast<int64_t>(cols.to - cols.from), true,
                               [&](int64_t first, int64_t last) {
        for (int32_t dy = static_cast<int32_t>(first); dy < last; ++dy)
            CompositeRow<DestBytes>(pix, dest.ScanLine(dy), layer.ScanLine(dy - y), cols, x, colourBytes, alphaOffset,
                                    alphaBytes, q, mode, plain);
    });
}
// The transparency byte of a merged pixel: 0 stays 0; otherwise the two bytes mixed by the
// pixel's transparency q. Over an empty destination (255) this makes the result more
// transparent than the source alone; kept in this one place so the rule can change.
inline int32_t MergedTransparency(int32_t hd, int32_t hs, int32_t q) {
    if (hd == 0) return 0;
    return (hd * q + (100 - q) * hs) / 100;
}


// Blends src (its top-left at (x, y) on dest) onto dest at transparency q, inside the
// rectangle left..right, top..bottom and both pictures.
void BlendRegion(const Tmypix& pix, TBlendMode mode, int32_t q, const TBitmap& src, TBitmap& dest, int32_t x,
                 int32_t y, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    const int32_t sb = PixelBytes(src), db = PixelBytes(dest);
    if (!sb || !db) return;
    const TRange cols = Cover(x, src.Width(), dest.Width(), left, right);
    const TRange rows = Cover(y, src.Height(), dest.Height(), top, bottom);
    if (cols.Empty() || rows.Empty()) return;
    for (int32_t dy = rows.from; dy < rows.to; ++dy) {
        const uint8_t* s = src.ScanLine(dy - y);
        uint8_t* d = dest.ScanLine(dy);
        for (int32_t dx = cols.from; dx < cols.to; ++dx) BlendInto(pix, mode, q, s + sb * (dx - x), d + db * dx, d + db * dx);
    }
    dest.Changed();
}
}  // namespace

void Tmypix::CompositeLayer32(TBitmap& dest, const TBitmap& layer, int32_t transparency, int32_t x, int32_t y,
                              int32_t /*reserved*/, TBlendMode blendMode, bool useLayerMode) const {
    const int32_t destBytes = PixelBytes(dest), layerBytes = PixelBytes(layer);
    if (!destBytes || !layerBytes) return;
    const TBlendMode mode = useLayerMode ? blendMode : TBlendMode::Normal;
    // A 24-bit layer has no transparency bytes: every pixel counts as opaque.
    const int32_t alphaBytes = layerBytes == 4 ? 4 : 0;
    if (destBytes == 3)
        CompositeRows<3>(*this, dest, layer, layer.Width(), layerBytes, 3, alphaBytes, transparency, x, y, mode,
                         useLayerMode);
    else
        CompositeRows<4>(*this, dest, layer, layer.Width(), layerBytes, 3, alphaBytes, transparency, x, y, mode,
                         useLayerMode);
    dest.Changed();
}

void Tmypix::CompositeLayer32Over(TBitmap& dest, const TBitmap& base, const TPixelRows& layer, int32_t transparency,
                                  int32_t x, int32_t y, TBlendMode blendMode, bool useLayerMode) const {
    if (base.PixelFormat() != pf24bit) {
        dest.Assign(base);
        return;
    }
    if (&dest != &base) {
        // Only the shape is set here: every row is written below, so a dest of the same shape
        // keeps its memory and nothing is filled twice.
        dest.SetPixelFormat(pf24bit);
        dest.SetSize(base.Width(), base.Height());
    }
    const TBlendMode mode = useLayerMode ? blendMode : TBlendMode::Normal;
    const TRange cols = Cover(x, layer.Width, dest.Width()), rows = Cover(y, layer.Height, dest.Height());
    const std::array<int32_t, 256> q = PixelTransparencies(transparency, useLayerMode);
    const bool plain = DrawnPlainly(mode, q);
    // Whole rows, padding included, as Assign copies them.
    const int64_t rowBytes = dest.RowLength();
    parallel_rows::ForEachBand(0, dest.Height(), 3 * rowBytes, true, [&](int64_t first, int64_t last) {
        for (int32_t dy = static_cast<int32_t>(first); dy < last; ++dy) {
            uint8_t* out = dest.ScanLine(dy);
            if (&dest != &base && rowBytes > 0) std::memcpy(out, base.ScanLine(dy), static_cast<size_t>(rowBytes));
            if (dy >= rows.from && dy < rows.to && !cols.Empty())
                CompositeRow<3>(*this, out, layer.Row(dy - y), cols, x, 4, 3, 4, q, mode, plain);
        }
    });
    dest.Changed();
}

void Tmypix::CompositeMaskedPair(TBitmap& dest, const TBitmap& pair, int32_t transparency, int32_t x, int32_t y,
                                 int32_t /*reserved*/, TBlendMode blendMode, bool useLayerMode) const {
    const int32_t destBytes = PixelBytes(dest), pairBytes = PixelBytes(pair);
    if (!destBytes || !pairBytes) return;
    const TBlendMode mode = useLayerMode ? blendMode : TBlendMode::Normal;
    const int32_t half = pair.Width() / 2;
    // The red byte of the mask pixel half a width to the right.
    const int32_t alphaOffset = half * pairBytes + 2;
    if (destBytes == 3)
        CompositeRows<3>(*this, dest, pair, half, pairBytes, alphaOffset, pairBytes, transparency, x, y, mode,
                         useLayerMode);
    else
        CompositeRows<4>(*this, dest, pair, half, pairBytes, alphaOffset, pairBytes, transparency, x, y, mode,
                         useLayerMode);
    dest.Changed();
}

void Tmypix::MergeLayer32Into32(TBitmap& dest, const TBitmap& src, int32_t destX, int32_t destY, int32_t srcX,
                                int32_t srcY, int32_t opacity, TBlendMode blendMode) const {
    if (dest.PixelFormat() != pf32bit || src.PixelFormat() != pf32bit) return;
    const int64_t ox = static_cast<int64_t>(srcX) - destX, oy = static_cast<int64_t>(srcY) - destY;
    const TRange cols = Cover(ox, src.Width(), dest.Width()), rows = Cover(oy, src.Height(), dest.Height());
    if (cols.Empty() || rows.Empty()) return;
    const float f = static_cast<float>((100 - opacity) / 100.0);
    int32_t qOf[256];
    for (int32_t hs = 0; hs < 256; ++hs) qOf[hs] = Round(100.0 * f + (1.0 - f) * Round(hs / 2.55));
    for (int32_t y = rows.from; y < rows.to; ++y) {
        const uint8_t* s = src.ScanLine(static_cast<int32_t>(y - oy));
        uint8_t* d = dest.ScanLine(y);
        for (int32_t x = cols.from; x < cols.to; ++x) {
            const uint8_t* sp = s + 4 * (x - ox);
            uint8_t* dp = d + 4 * x;
            const int32_t hs = sp[3], hd = dp[3], q = qOf[hs];
            if (hd == 255) std::memcpy(dp, sp, 3);
            else BlendInto(*this, blendMode, q, sp, dp, dp);
            dp[3] = static_cast<uint8_t>(MergedTransparency(hd, hs, q));
        }
    }
    dest.Changed();
}

void Tmypix::BlendBitmapAt(TBlendMode blendMode, const TBitmap& src, TBitmap& dest, int32_t x, int32_t y,
                           int32_t transparency) const {
    BlendRegion(*this, blendMode, transparency, src, dest, x, y, INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX);
}

void Tmypix::BlendRectOpacity(TBlendMode blendMode, const TBitmap& src, TBitmap& dest, int32_t x, int32_t y,
                              int32_t left, int32_t top, int32_t right, int32_t bottom, double transparency) const {
    BlendRegion(*this, blendMode, ClampedRound(transparency * 100, -100000, 100000), src, dest, x, y, left, top,
                right, bottom);
}

void Tmypix::CopyRectClipped(const TBitmap& src, TBitmap& dest, const TRect& destRect, const TPoint& srcTopLeft) const {
    const int32_t sb = PixelBytes(src), db = PixelBytes(dest);
    if (!sb || !db) return;
    // Source pixel of destination (x, y): (x + shiftX, y + shiftY).
    const int64_t shiftX = static_cast<int64_t>(srcTopLeft.X) - destRect.Left;
    const int64_t shiftY = static_cast<int64_t>(srcTopLeft.Y) - destRect.Top;
    const TRange cols = Cover(-shiftX, src.Width(), dest.Width(), destRect.Left, destRect.Right);
    const TRange rows = Cover(-shiftY, src.Height(), dest.Height(), destRect.Top, destRect.Bottom);
    if (cols.Empty() || rows.Empty()) return;
    for (int32_t y = rows.from; y < rows.to; ++y) {
        const uint8_t* s = src.ScanLine(static_cast<int32_t>(y + shiftY));
        uint8_t* d = dest.ScanLine(y);
        for (int32_t x = cols.from; x < cols.to; ++x) std::memcpy(d + db * x, s + sb * (x + shiftX), 3);
    }
    dest.Changed();
}

void Tmypix::BlendFilteredResult(int32_t blendMode, const TBitmap& src, TBitmap& dest, int32_t left, int32_t top,
                                 int32_t right, int32_t bottom, int32_t amount) const {
    const int32_t sb = PixelBytes(src), db = PixelBytes(dest);
    if (!sb || !db || blendMode < kDissolveMode) return;
    // Inside both pictures: the unfiltered one is read where the filtered one is written.
    const TRange cols = Cover(0, src.Width(), dest.Width(), left, right);
    const TRange rows = Cover(0, src.Height(), dest.Height(), top, bottom);
    if (cols.Empty() || rows.Empty()) return;
    const TBlendMode mode = static_cast<TBlendMode>(blendMode < 0 ? 0 : blendMode);
    for (int32_t y = rows.from; y < rows.to; ++y) {
        const uint8_t* s = src.ScanLine(y);
        uint8_t* d = dest.ScanLine(y);
        for (int32_t x = cols.from; x < cols.to; ++x) {
            if (blendMode == kDissolveMode) {
                if (Random(100) < 100 - amount) BlendInto(*this, TBlendMode::Normal, 0, s + sb * x, d + db * x, d + db * x);
            } else {
                BlendInto(*this, mode, amount, s + sb * x, d + db * x, d + db * x);
            }
        }
    }
    dest.Changed();
}

void Tmypix::ApplyWithGradientFade(TBlendMode blendMode, const TBitmap& src, TBitmap& dest, double strength,
                                   const TRect& rect, int32_t left, int32_t top, int32_t right, int32_t bottom,
                                   int32_t fadeType) const {
    const int32_t sb = PixelBytes(src), db = PixelBytes(dest);
    if (!sb || !db) return;
    const int32_t W = static_cast<int32_t>(std::clamp<int64_t>(static_cast<int64_t>(right) - left, 1, INT32_MAX));
    const int32_t H = static_cast<int32_t>(std::clamp<int64_t>(static_cast<int64_t>(bottom) - top, 1, INT32_MAX));
    top = std::max(top, 0);
    left = std::max(left, 0);
    bottom = std::min(bottom, src.Height());
    right = std::min(right, src.Width());
    // In 64 bits: an extent lying wholly outside the picture would overflow.
    const auto middle = [](int64_t a, int64_t b) {
        return static_cast<int32_t>(std::clamp<int64_t>(a + (b - a) / 2, INT32_MIN, INT32_MAX));
    };
    const int32_t cx = middle(left, right), cy = middle(top, bottom);
    const double S = strength + 0.5;
    // The pixels processed: the rectangle inside both pictures.
    const TRange cols = Cover(0, src.Width(), dest.Width(), rect.Left, rect.Right);
    const TRange rows = Cover(0, src.Height(), dest.Height(), rect.Top, rect.Bottom);
    if (cols.Empty() || rows.Empty()) return;
    for (int32_t y = rows.from; y < rows.to; ++y) {
        const uint8_t* s = src.ScanLine(y);
        uint8_t* d = dest.ScanLine(y);
        for (int32_t x = cols.from; x < cols.to; ++x) {
            double o;
            switch (fadeType) {
            case 0: o = S * SqrtRamp(y, top, H); break;
            case 1: o = S * SqrtRamp(bottom, y, H); break;
            case 2: o = S * SqrtRamp(x, left, W); break;
            case 3: o = S * SqrtRamp(right, x, W); break;
            case 4: o = (S * SqrtRamp(x, left, W) + S * SqrtRamp(y, top, H)) / 2; break;
            case 5: o = (S * SqrtRamp(right, x, W) + S * SqrtRamp(bottom, y, H)) / 2; break;
            case 6: o = (S * SqrtRamp(x, left, W) + S * SqrtRamp(bottom, y, H)) / 2; break;
            case 7: o = (S * SqrtRamp(right, x, W) + S * SqrtRamp(y, top, H)) / 2; break;
            case 8: o = S * EllipticDistance(x, y, cx, cy, W, H); break;
            case 9: o = S * (1 - EllipticDistance(x, y, cx, cy, W, H)); break;
            default: o = S; break;
            }
            const int32_t q = Round(std::clamp(o, 0.0, 1.0) * 100);
            // The filtered pixel is laid over the unfiltered one.
            BlendInto(*this, blendMode, q, d + db * x, s + sb * x, d + db * x);
        }
    }
    dest.Changed();
}

void Tmypix::BlendByColorMask(TBlendMode blendMode, const TBitmap& src, TBitmap& dest, const TRect& rect, int32_t x,
                              int32_t y, int32_t /*reserved*/, float selectivity, double centreHue,
                              double targetSaturation) const {
    const int32_t sb = PixelBytes(src), db = PixelBytes(dest);
    if (!sb || !db) return;
    const TRange cols = Cover(x, src.Width(), dest.Width(), rect.Left, rect.Right);
    const TRange rows = Cover(y, src.Height(), dest.Height(), rect.Top, rect.Bottom);
    if (cols.Empty() || rows.Empty()) return;
    for (int32_t dy = rows.from; dy < rows.to; ++dy) {
        const uint8_t* s = src.ScanLine(dy - y);
        uint8_t* d = dest.ScanLine(dy);
        for (int32_t dx = cols.from; dx < cols.to; ++dx) {
            uint8_t* p = d + db * dx;
            const double w = HueRangeWeight(p[2], p[1], p[0], centreHue, targetSaturation, selectivity, false);
            // A hard mask: the pixel is processed fully or not at all.
            const int32_t q = 100 * Round(1 - w);
            BlendInto(*this, blendMode, q, s + sb * (dx - x), p, p);
        }
    }
    dest.Changed();
}

void Tmypix::InvertRect(TBitmap& dest, int32_t left, int32_t top, int32_t right, int32_t bottom) const {
    const int32_t db = PixelBytes(dest);
    const TRange cols = Cover(left, static_cast<int64_t>(right) - left, dest.Width());
    const TRange rows = Cover(top, static_cast<int64_t>(bottom) - top, dest.Height());
    if (!db || cols.Empty() || rows.Empty()) return;
    const int64_t bytes = static_cast<int64_t>(db) * (cols.to - cols.from);
    parallel_rows::ForEachBand(rows.from, rows.to, 2 * bytes, true, [&](int64_t first, int64_t last) {
        for (auto y = static_cast<int32_t>(first); y < last; ++y) {
            uint8_t* d = dest.ScanLine(y) + static_cast<ptrdiff_t>(db) * cols.from;
            if (db == 3)
                InvertBytes(d, bytes);  // every byte of a 3-byte pixel is a colour
            else
                for (int32_t x = 0; x < cols.to - cols.from; ++x)
                    for (int32_t c = 0; c < 3; ++c) d[db * x + c] = static_cast<uint8_t>(255 - d[db * x + c]);
        }
    });
    dest.Changed();
}
