#include "commands/alpha_render.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>

#include "editing/document.h"
#include "effects/gauss_blur.h"
#include "effects/gradients.h"
#include "effects/mypix.h"
#include "effects/pixel_access.h"
#include "imaging/imvora_proc.h"
#include "imaging/parallel_rows.h"
#include "platform/arith.h"
#include "platform/vcl_bitmap.h"
#include "platform/vcl_canvas.h"

namespace {

void FillWhite(TBitmap& bitmap, int32_t w, int32_t h) {
    bitmap.SetPixelFormat(pf24bit);
    bitmap.SetSize(w, h);
    for (int32_t y = 0; y < h; ++y) std::memset(bitmap.ScanLine(y), 255, static_cast<size_t>(3) * w);
}

// The right half of a split picture, at w x h.
void OldTransparency(const TBitmap& fullLayer, int32_t w, int32_t h, bool scaled, TBitmap& m) {
    // At full size the layer's own rows are read; only a reduction needs a copy.
    TBitmap copy;
    const TBitmap* source = &fullLayer;
    if (scaled || fullLayer.PixelFormat() != pf24bit) {
        copy.Assign(fullLayer);
        if (copy.PixelFormat() != pf24bit) ConvertPixelFormat(copy, pf24bit);
        if (scaled) PixelLibrary().ResizeNearest24(copy, 2 * w, h);
        source = &copy;
    }
    const TBitmap& full = *source;
    FillWhite(m, w, h);
    const int32_t half = full.Width() / 2;
    const int32_t rows = std::min(h, full.Height());
    const int32_t cols = std::min(w, full.Width() - half);
    for (int32_t y = 0; y < rows && cols > 0; ++y)
        std::memcpy(m.ScanLine(y), full.ScanLine(y) + static_cast<ptrdiff_t>(3) * half, static_cast<size_t>(3) * cols);
}

void Resample(TBitmap& bitmap, int32_t w, int32_t h, TResampleFilter filter) {
    TImvoraProc proc;
    proc.SetAttachedBitmap(&bitmap);
    proc.Resample(w, h, filter);
    proc.SetAttachedBitmap(nullptr);
}

void Negative(TBitmap& bitmap) { PixelLibrary().InvertRect(bitmap, 0, 0, bitmap.Width(), bitmap.Height()); }

void FeatherOld(TBitmap& m, int32_t feather) {
    const Tmypix& pix = PixelLibrary();
    const int32_t w = m.Width(), h = m.Height();
    TBitmap kept;
    kept.Assign(m);
    pix.GaussianBlurRect(m, feather / 10.0 + 1, 0, 0, w, h);
    // What was fully transparent stays so.
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* k = kept.ScanLine(y);
        uint8_t* p = m.ScanLine(y);
        for (int32_t x = 0; x < w; ++x, k += 3, p += 3)
            if (k[0] == 255 && k[1] == 255 && k[2] == 255) std::memcpy(p, k, 3);
    }
    pix.AdjustBrightnessBySpace(TAdjustSpace::RGB, 1, m, 0, 0, w, h, 4 * feather, THueRange{});
}

// The brightening curve of amount 4F that pushes a feathered edge toward transparent, as one
// table for every value (it keeps 255 at 255).
std::array<uint8_t, 256> FeatherPush(int32_t feather) {
    const int64_t k = 4 * static_cast<int64_t>(feather);
    std::array<uint8_t, 256> push{};
    for (int64_t v = 0; v < 256; ++v)
        push[static_cast<size_t>(v)] = static_cast<uint8_t>(std::clamp<int64_t>(((v * k * (510 - 2 * v)) / 255 + 255 * v) / 255, 0, 255));
    return push;
}

// The feather of a grey old transparency (the layer files keep it as three equal channels,
// so it nearly always is): one channel blurred and pushed alone gives the same bytes as the
// three, at a third of the work and without the copies. This first step takes the old
// transparency of a split of 2w x h into m8 and blurs it; false, with nothing done, when the
// transparency half is not grey (the three-channel path then runs). The push follows where
// the result is wanted (PushGreyFeather), from the old transparency, which still stands in
// the split: what was fully transparent stays so.
bool BlurGreyOld(const TBitmap& fullLayer, int32_t w, int32_t h, int32_t feather, TBitmap& m8) {
    if (fullLayer.PixelFormat() != pf24bit || fullLayer.Height() != h || fullLayer.Width() != 2 * w) return false;
    m8.SetPixelFormat(pf8bit);
    m8.SetSizeForWriting(w, h);
    std::atomic<bool> grey{true};
    parallel_rows::ForEachBand(0, h, static_cast<int64_t>(4) * w, true, [&](int64_t y0, int64_t y1) {
        for (int32_t y = static_cast<int32_t>(y0); y < y1 && grey.load(std::memory_order_relaxed); ++y) {
            const uint8_t* s = fullLayer.ScanLine(y) + static_cast<ptrdiff_t>(3) * w;
            uint8_t* d = m8.ScanLine(y);
            bool rowGrey = true;
            for (int32_t x = 0; x < w; ++x, s += 3) {
                rowGrey &= (s[0] == s[1]) & (s[0] == s[2]);
                d[x] = s[0];
            }
            if (!rowGrey) grey = false;
        }
    });
    if (!grey) return false;
    GaussianBlurBitmap(m8, feather / 10.0 + 1);
    return true;
}

// The feathered value of each pixel from the blurred one (m8) and the old one (the split's
// right half), handed to put(row, x, value) row by row over the cores.
template <class Put>
void PushGreyFeather(const TBitmap& fullLayer, const TBitmap& m8, int32_t feather, Put put) {
    const int32_t w = m8.Width(), h = m8.Height();
    const std::array<uint8_t, 256> push = FeatherPush(feather);
    parallel_rows::ForEachBand(0, h, static_cast<int64_t>(4) * w, true, [&](int64_t y0, int64_t y1) {
        for (int32_t y = static_cast<int32_t>(y0); y < y1; ++y) {
            const uint8_t* old = fullLayer.ScanLine(y) + static_cast<ptrdiff_t>(3) * w;
            const uint8_t* blurred = m8.ScanLine(y);
            put(y, [&](auto store) {
                for (int32_t x = 0; x < w; ++x) store(x, old[3 * x] == 255 ? uint8_t{255} : push[blurred[x]]);
            });
        }
    });
}

// The whole one-channel feather into m8, for a caller that builds a new split from it.
bool FeatherGreyOld(const TBitmap& fullLayer, int32_t w, int32_t h, int32_t feather, TBitmap& m8) {
    if (!BlurGreyOld(fullLayer, w, h, feather, m8)) return false;
    PushGreyFeather(fullLayer, m8, feather, [&](int32_t y, auto each) {
        uint8_t* d = m8.ScanLine(y);
        each([d](int32_t x, uint8_t v) { d[x] = v; });
    });
    return true;
}

// A feather of a grey transparency at full size changes the split's right half alone, so it
// is done where it stands: bands of rows go to the cores, each blurring its rows through a
// small ring (no picture-sized copy) and writing each new value just after reading the old
// one. The rows a band's blur needs beyond its ends belong to its neighbours, which may
// already have written them, so those are kept aside before any band starts. The bytes are
// those of BlurGreyOld and PushGreyFeather. False, with nothing changed, when the
// transparency half is not grey or the split is not 2w x h at 24 bits.
bool FeatherGreyInPlace(TBitmap& split, int32_t w, int32_t h, int32_t feather) {
    if (split.PixelFormat() != pf24bit || split.Width() != 2 * w || split.Height() != h || w < 1 || h < 1) return false;
    std::atomic<bool> grey{true};
    parallel_rows::ForEachBand(0, h, static_cast<int64_t>(3) * w, true, [&](int64_t y0, int64_t y1) {
        for (int32_t y = static_cast<int32_t>(y0); y < y1 && grey.load(std::memory_order_relaxed); ++y) {
            const uint8_t* s = split.ScanLine(y) + static_cast<ptrdiff_t>(3) * w;
            bool rowGrey = true;
            for (int32_t x = 0; x < w; ++x, s += 3) rowGrey &= (s[0] == s[1]) & (s[0] == s[2]);
            if (!rowGrey) grey = false;
        }
    });
    if (!grey) return false;
    const double radius = feather / 10.0 + 1;
    const int32_t half = KernelHalfWidth(radius);
    const int32_t bandRows = std::max(128, 2 * half);
    const int32_t bands = (h + bandRows - 1) / bandRows;
    // Band b's old rows [start - half, start) and [end, end + half), grey, w bytes each.
    // (Every byte of it is written before it is read.)
    const auto aside = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(bands) * 2 * half * w);
    const auto asideRow = [&](int32_t band, int32_t y) {
        const int32_t start = band * bandRows, end = std::min(h, start + bandRows);
        const int32_t index = y < start ? y - (start - half) : half + (y - end);
        return aside.get() + (static_cast<size_t>(band) * 2 * half + index) * w;
    };
    const auto oldRow = [&](int32_t y, uint8_t* line) {
        const uint8_t* s = split.ScanLine(y) + static_cast<ptrdiff_t>(3) * w;
        for (int32_t x = 0; x < w; ++x) line[x] = s[3 * x];
    };
    const int64_t bandBytes = static_cast<int64_t>(6) * w * bandRows;
    if (half > 0)
        parallel_rows::ForEachBand(0, bands, static_cast<int64_t>(2) * half * w, true, [&](int64_t b0, int64_t b1) {
            for (int32_t b = static_cast<int32_t>(b0); b < b1; ++b) {
                const int32_t start = b * bandRows, end = std::min(h, start + bandRows);
                for (int32_t y = std::max(0, start - half); y < start; ++y) oldRow(y, asideRow(b, y));
                for (int32_t y = end; y < std::min(h, end + half); ++y) oldRow(y, asideRow(b, y));
            }
        });
    const std::array<uint8_t, 256> push = FeatherPush(feather);
    parallel_rows::ForEachBand(0, bands, bandBytes, true, [&](int64_t b0, int64_t b1) {
        for (int32_t b = static_cast<int32_t>(b0); b < b1; ++b) {
            const int32_t start = b * bandRows, end = std::min(h, start + bandRows);
            GaussianBlurRows8(
                radius, w, h, start, end,
                [&](int32_t y, uint8_t* line) {
                    if (y >= start && y < end) oldRow(y, line);
                    else std::memcpy(line, asideRow(b, y), static_cast<size_t>(w));
                },
                [&](int32_t y, const uint8_t* blurred) {
                    // What was fully transparent stays so.
                    uint8_t* right = split.ScanLine(y) + static_cast<ptrdiff_t>(3) * w;
                    for (int32_t x = 0; x < w; ++x, right += 3) {
                        const uint8_t v = right[0] == 255 ? uint8_t{255} : push[blurred[x]];
                        right[0] = right[1] = right[2] = v;
                    }
                });
        }
    });
    split.Changed();
    return true;
}

void DrawShape(TBitmap& m, const TAlphaControls& c, int32_t W, int32_t H, int32_t X, int32_t Y, double s) {
    TCanvas& canvas = m.Canvas();
    canvas.Brush.Color = clBlack;
    canvas.Brush.Style = bsSolid;
    canvas.Pen.Color = clBlack;
    canvas.Pen.Width = 1;
    canvas.Pen.Style = psSolid;
    // A negative half-size draws the same shape as its absolute value.
    const int32_t w = std::abs(W), h = std::abs(H);
    if (c.Shape == TAlphaShape::Rectangular)
        canvas.Rectangle(X - w, Y - h, X + w, Y + h);
    else
        canvas.Ellipse(X - w, Y - h, X + w, Y + h);
    PixelLibrary().GaussianBlurRect(m, std::max(c.Feather * s / 3, 0.1), 0, 0, m.Width(), m.Height());
}

void ShapeFromFile(TBitmap& m, const TBitmap& fullLayer, const TAlphaControls& c, int32_t W, int32_t H, int32_t X,
                   int32_t Y, bool scaled) {
    const Tmypix& pix = PixelLibrary();
    const int32_t w = m.Width(), h = m.Height();
    if (!c.ShapePicture || c.ShapePicture->Width() < 1 || c.ShapePicture->Height() < 1) return;
    TBitmap p;
    p.Assign(*c.ShapePicture);
    if (p.PixelFormat() != pf24bit) ConvertPixelFormat(p, pf24bit);
    if (c.Adapt) {
        int32_t l = 0, t = 0, r = 0, b = 0;
        pix.FindContentBounds(p, clWhite, l, t, r, b);
        if (l <= r && t <= b) pix.CropToRect(p, l, t, r + 1, b + 1);
    }
    Resample(p, W, H, rfBSpline);
    if (c.Invert) Negative(p);
    if (c.TextureLike) Negative(p);
    pix.GrayscaleAverage(p, 0, 0, p.Width(), p.Height());
    pix.AdjustContrastAroundMean(TAdjustSpace::RGB, 127, p, 0, 0, p.Width(), p.Height(), 300 - 3 * c.Feather,
                                 THueRange{});
    if (c.TextureLike) {
        OldTransparency(fullLayer, w, h, scaled, m);
        Negative(m);
        pix.BlendTiledTexture(static_cast<int32_t>(TBlendMode::Multiply), m, p, 100, 0, 0, w, h);
        Negative(m);
        return;
    }
    const int32_t left = X - p.Width() / 2, top = Y - p.Height() / 2;
    for (int32_t y = std::max(0, top); y < std::min(h, top + p.Height()); ++y) {
        const int32_t x0 = std::max(0, left), x1 = std::min(w, left + p.Width());
        if (x1 <= x0) break;
        std::memcpy(m.ScanLine(y) + static_cast<ptrdiff_t>(3) * x0,
                    p.ScanLine(y - top) + static_cast<ptrdiff_t>(3) * (x0 - left), static_cast<size_t>(3) * (x1 - x0));
    }
}

void GradientOverOld(TBitmap& m, const TAlphaControls& c) {
    Tmultigradient g;
    g.Colors = {TBGRTriple{255, 255, 255}, TBGRTriple{0, 0, 0}};
    g.Widths = {std::max(1, std::min(99, c.Feather)), 100 - c.Feather};
    g.Amounts = {100, 100};
    const TRect all{0, 0, m.Width(), m.Height()};
    PixelLibrary().FillMultiGradient(m, all, all, g, TPoint{0, 0}, c.Angle / 180.0 * std::numbers::pi,
                                     TBlendMode::Lighter, TGradientInterpolation::Straight, Tgradienttype::gtlinear);
}

// Side by side: the colours left, the new transparency (24-bit, or 8-bit widened to three
// equal channels) right.
void JoinSplit(TBitmap& colour, const TBitmap& m, int32_t w, int32_t h) {
    TBitmap split;
    split.SetPixelFormat(pf24bit);
    split.SetSize(2 * w, h);
    const bool grey = m.PixelFormat() == pf8bit;
    parallel_rows::ForEachBand(0, h, static_cast<int64_t>(9) * w, true, [&](int64_t y0, int64_t y1) {
        for (int32_t y = static_cast<int32_t>(y0); y < y1; ++y) {
            uint8_t* row = split.ScanLine(y);
            std::memcpy(row, colour.ScanLine(y), static_cast<size_t>(3) * w);
            uint8_t* right = row + static_cast<ptrdiff_t>(3) * w;
            const uint8_t* t = m.ScanLine(y);
            if (!grey) {
                std::memcpy(right, t, static_cast<size_t>(3) * w);
                continue;
            }
            for (int32_t x = 0; x < w; ++x) right[3 * x] = right[3 * x + 1] = right[3 * x + 2] = t[x];
        }
    });
    colour.Swap(split);
}

void Compose(const TBitmap& split, int32_t w, int32_t h, TBitmap& preview) {
    const Tmypix& pix = PixelLibrary();
    FillWhite(preview, w, h);
    pix.DrawCheckerboard(preview, 0, 0, w, h, -1);
    pix.CompositeMaskedPair(preview, split, 0, 0, 0, 0, TBlendMode::Normal, true);
}

}  // namespace

TAlphaScale AlphaWorkingSize(TPictureSize colour, TPictureSize box, bool apply) {
    TAlphaScale r{1, colour.Width, colour.Height};
    if (apply || (colour.Width <= box.Width && colour.Height <= box.Height) || colour.Width < 1 || colour.Height < 1)
        return r;
    if (colour.Height < colour.Width) {
        r.Width = box.Width;
        r.Scale = static_cast<double>(box.Width) / colour.Width;
        r.Height = Round(static_cast<long double>(box.Width) * colour.Height / colour.Width);
    } else {
        r.Height = box.Height;
        r.Scale = static_cast<double>(box.Height) / colour.Height;
        r.Width = Round(static_cast<long double>(box.Height) * colour.Width / colour.Height);
    }
    // A thin layer still has a pixel to show.
    r.Width = std::max(1, r.Width);
    r.Height = std::max(1, r.Height);
    return r;
}

void RenderAlpha(TBitmap& colour, const TBitmap& fullLayer, const TAlphaControls& c, bool apply, TPictureSize box,
                 TBitmap* preview) {
    const Tmypix& pix = PixelLibrary();
    if (colour.PixelFormat() != pf24bit) ConvertPixelFormat(colour, pf24bit);
    const TAlphaScale scale = AlphaWorkingSize({colour.Width(), colour.Height()}, box, apply);
    const double s = scale.Scale;
    const bool scaled = s != 1;
    const int32_t w = scale.Width, h = scale.Height;
    if (scaled) pix.ResizeNearest24(colour, w, h);
    // Applying a feather at full size to a grey transparency: the one-channel path.
    TBitmap m8;
    if (c.Mode == TAlphaMode::Feather && !scaled && FeatherGreyOld(fullLayer, w, h, c.Feather, m8)) {
        JoinSplit(colour, m8, w, h);
        if (preview) Compose(colour, w, h, *preview);
        return;
    }
    TBitmap m;
    FillWhite(m, w, h);
    const int32_t W = Round(static_cast<long double>(c.Width) * s), H = Round(static_cast<long double>(c.Height) * s);
    const int32_t X = Round(static_cast<long double>(c.X) * s), Y = Round(static_cast<long double>(c.Y) * s);
    switch (c.Mode) {
    case TAlphaMode::Feather:
        OldTransparency(fullLayer, w, h, scaled, m);
        FeatherOld(m, c.Feather);
        break;
    case TAlphaMode::GeometricShape:
        DrawShape(m, c, W, H, X, Y, s);
        break;
    case TAlphaMode::ShapeFromFile:
        ShapeFromFile(m, fullLayer, c, W, H, X, Y, scaled);
        break;
    case TAlphaMode::TransparenceGradient:
        OldTransparency(fullLayer, w, h, scaled, m);
        GradientOverOld(m, c);
        break;
    case TAlphaMode::Invert:
        OldTransparency(fullLayer, w, h, scaled, m);
        Negative(m);
        break;
    }
    JoinSplit(colour, m, w, h);
    if (preview) Compose(colour, w, h, *preview);
}

void ApplyAlphaToSplit(TBitmap& split, const TAlphaControls& c) {
    const int32_t w = split.Width() / 2, h = split.Height();
    if (c.Mode == TAlphaMode::Feather && FeatherGreyInPlace(split, w, h, c.Feather)) return;
    TBitmap colour;
    colour.Assign(split);
    colour.SetWidth(w);
    RenderAlpha(colour, split, c, true, kAlphaPreviewBox, nullptr);
    split.Swap(colour);
}
