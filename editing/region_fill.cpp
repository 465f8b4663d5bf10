#include "editing/region_fill.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <vector>

#include "editing/document.h"
#include "editing/selection.h"
#include "effects/mypix.h"
#include "platform/arith.h"
#include "platform/vcl_bitmap.h"

namespace {

// The work area within the picture.
TRect ClippedWorkArea(const TBitmap& picture) {
    return {std::max(0, WorkAreaLeft), std::max(0, WorkAreaTop), std::min(WorkAreaRight, picture.Width()),
            std::min(WorkAreaBottom, picture.Height())};
}

bool Inside(const TRect& r, int32_t x, int32_t y) { return x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom; }

bool Selected(int32_t x, int32_t y) {
    return !SelectionActive || x >= SelectionMask.Width() || y >= SelectionMask.Height() || SelectionMask[x][y] != 0;
}

// The recolouring amounts of the fill tools: t = (100 - p) / 100 and I = p / 100 of the mode's
// slider position p.
TRecolorAmounts FillAmounts(const TPaintModeSettings& paint, TChangeRounding rounding) {
    const double t = (100 - paint.SliderPosition) / 100.0;
    const double intensity = paint.SliderPosition / 100.0;
    TRecolorAmounts amounts;
    amounts.Transparency = Round(100 * static_cast<long double>(t));
    // The gradient-replace mixer at amount 100 x I.
    amounts.GradientTransparency = Round(100.0L - 100 * static_cast<long double>(intensity));
    amounts.Strength = intensity;
    amounts.Rounding = rounding;
    return amounts;
}

// A texture mode without a texture paints a fixed blank one.
struct TFillTexture {
    TPaintModeSettings Paint;
    TBitmap Blank;
    explicit TFillTexture(const TPaintModeSettings& paint) : Paint(paint) {
        if (Paint.PaintMode != kPaintTexture) return;
        if (Paint.Texture != nullptr && !Paint.Texture->Empty() && Paint.Texture->PixelFormat() == pf24bit) return;
        Blank.SetPixelFormat(pf24bit);
        Blank.SetSize(100, 100);
        for (int32_t y = 0; y < 100; ++y) std::fill_n(Blank.ScanLine(y), Blank.RowLength(), uint8_t{0});
        Paint.Texture = &Blank;
    }
};

void ReadPixel(const TBitmap& picture, int32_t x, int32_t y, int32_t& R, int32_t& G, int32_t& B) {
    const uint8_t* p = picture.ScanLine(y) + 3 * x;
    B = p[0];
    G = p[1];
    R = p[2];
}

void WritePixel(TBitmap& picture, int32_t x, int32_t y, int32_t R, int32_t G, int32_t B) {
    uint8_t* p = picture.ScanLine(y) + 3 * x;
    p[0] = static_cast<uint8_t>(B);
    p[1] = static_cast<uint8_t>(G);
    p[2] = static_cast<uint8_t>(R);
}

void Prepare(TBitmap& picture, TMaskArray& region) {
    if (picture.PixelFormat() != pf24bit) picture.SetPixelFormat(pf24bit);
    region.SetSize(picture.Width(), picture.Height());
    region.Fill(0);
}


// The four-connected pixels of the reference colour around seed inside area, found span by
// span; take is told each one after its mask cell is set.
template <class Take>
void SpanFill(const TBitmap& picture, const TRect& area, TMaskArray& mask, TPoint seed, const uint8_t (&reference)[3],
              Take take) {
    const auto open = [&](int32_t x, int32_t y) {
        if (mask[x][y] != 0) return false;
        const uint8_t* p = picture.ScanLine(y) + 3 * x;
        return p[0] == reference[0] && p[1] == reference[1] && p[2] == reference[2];
    };
    std::vector<TPoint> seeds{seed};
    while (!seeds.empty()) {
        const TPoint s = seeds.back();
        seeds.pop_back();
        if (!open(s.X, s.Y)) continue;
        int32_t left = s.X, right = s.X;
        while (left > area.Left && open(left - 1, s.Y)) --left;
        while (right + 1 < area.Right && open(right + 1, s.Y)) ++right;
        for (int32_t x = left; x <= right; ++x) {
            mask[x][s.Y] = 1;
            take(x, s.Y);
        }
        for (const int32_t y : {s.Y - 1, s.Y + 1}) {
            if (y < area.Top || y >= area.Bottom) continue;
            bool inRun = false;
            for (int32_t x = left; x <= right; ++x) {
                const bool o = open(x, y);
                if (o && !inRun) seeds.push_back({x, y});
                inRun = o;
            }
        }
    }
}

}  // namespace

double FillAllowedDistance(double tolerance, bool limit, TPoint press, int32_t x, int32_t y) {
    if (!limit) return tolerance;
    const double dx = x - press.X, dy = y - press.Y;
    return tolerance * (1 - std::sqrt(dx * dx + dy * dy) / 100);
}

bool FillColorAccepted(int32_t R, int32_t G, int32_t B, int32_t R0, int32_t G0, int32_t B0, double allowed) {
    const double limit = 150 * allowed;
    return std::abs(R - R0) <= limit && std::abs(G - G0) <= limit && std::abs(B - B0) <= limit;
}

double UpdatedFillTolerance(double tolerance, int32_t R, int32_t G, int32_t B, int32_t R0, int32_t G0, int32_t B0) {
    const int32_t sum = std::abs(R - R0) + std::abs(G - G0) + std::abs(B - B0);
    return (tolerance + sum / 150.0 / 3) / 2;
}

bool PaintBucketFill(TBitmap& picture, TPoint press, const TFillOptions& options, const TPaintModeSettings& paint,
                     TMaskArray* region) {
    const TRect area = ClippedWorkArea(picture);
    // The whole work area, not only its right and bottom edges: a click left of or above it
    // must not fill.
    if (!Inside(area, press.X, press.Y)) return false;
    TMaskArray ownRegion;
    TMaskArray& mask = region != nullptr ? *region : ownRegion;
    Prepare(picture, mask);
    if (BusyCursorHook) BusyCursorHook(true);
    const TFillTexture texture(paint);
    const TRecolorAmounts amounts = FillAmounts(paint, TChangeRounding::RoundSum);
    const bool perPixel = !IsRegionEffectMode(paint.PaintMode);
    int32_t R0 = 0, G0 = 0, B0 = 0;
    ReadPixel(picture, press.X, press.Y, R0, G0, B0);

    // A queue visited in the order the points were taken, so that the tolerance each step
    // inherits follows the same path whatever the region's size.
    std::deque<TPoint> pending;
    const auto step = [&](int32_t x, int32_t y) {
        double b = options.Tolerance;
        const TPoint candidates[5] = {{x + 1, y}, {x - 1, y}, {x, y + 1}, {x, y - 1}, {x, y}};
        for (const TPoint& c : candidates) {
            if (!Inside(area, c.X, c.Y) || mask[c.X][c.Y] != 0) continue;
            int32_t R = 0, G = 0, B = 0;
            ReadPixel(picture, c.X, c.Y, R, G, B);
            if (!FillColorAccepted(R, G, B, R0, G0, B0, FillAllowedDistance(b, options.Limit, press, c.X, c.Y)))
                continue;
            b = UpdatedFillTolerance(b, R, G, B, R0, G0, B0);
            if (perPixel && Selected(c.X, c.Y)) {
                RecolorPixel(texture.Paint, amounts, c.X, c.Y, R, G, B);
                WritePixel(picture, c.X, c.Y, R, G, B);
            }
            mask[c.X][c.Y] = 1;
            pending.push_back(c);
        }
    };
    if (options.Tolerance == 0) {
        // Every pixel taken then equals the reference, so the tolerance each step passes on
        // stays 0 and the region is the four-connected set of equal pixels in any visit
        // order: spans find it far faster than single points.
        const uint8_t reference[3] = {static_cast<uint8_t>(B0), static_cast<uint8_t>(G0), static_cast<uint8_t>(R0)};
        // Only the texture depends on where the pixel is; every other mode gives all of them
        // one colour.
        int32_t R1 = R0, G1 = G0, B1 = B0;
        RecolorPixel(texture.Paint, amounts, press.X, press.Y, R1, G1, B1);
        const bool onePaint = paint.PaintMode != kPaintTexture;
        SpanFill(picture, area, mask, press, reference, [&](int32_t x, int32_t y) {
            if (!perPixel || !Selected(x, y)) return;
            int32_t R = R1, G = G1, B = B1;
            if (!onePaint) {
                R = R0, G = G0, B = B0;
                RecolorPixel(texture.Paint, amounts, x, y, R, G, B);
            }
            WritePixel(picture, x, y, R, G, B);
        });
    } else {
        step(press.X, press.Y);
        while (!pending.empty()) {
            const TPoint p = pending.front();
            pending.pop_front();
            step(p.X, p.Y);
        }
    }

    if (!perPixel) {
        TBitmap old;
        old.Assign(picture);
        int32_t left = 0, top = 0, right = 0, bottom = 0;
        GetMaskBounds(mask, left, top, right, bottom);
        const TRect bounds{left, top, right + 1, bottom + 1};
        if (paint.PaintMode == kPaintGlobalGradient)
            ApplyRegionEffect(picture, paint, area, area);
        else
            ApplyRegionEffect(picture, paint, bounds, bounds);
        RestoreOutsideMask(mask, old, picture);
        if (SelectionActive) RestoreOutsideMask(SelectionMask, old, picture);
    }
    if (BusyCursorHook) BusyCursorHook(false);
    if (options.Antialias) SmoothRegionEdges(picture, mask);
    return true;
}

bool ReplaceColor(TBitmap& picture, TPoint press, const TFillOptions& options, const TPaintModeSettings& paint,
                  TMaskArray* region) {
    if (press.X < 0 || press.Y < 0 || press.X >= picture.Width() || press.Y >= picture.Height()) return false;
    TMaskArray ownRegion;
    TMaskArray& mask = region != nullptr ? *region : ownRegion;
    Prepare(picture, mask);
    const TRect area = ClippedWorkArea(picture);
    if (BusyCursorHook) BusyCursorHook(true);
    const TFillTexture texture(paint);
    const TRecolorAmounts amounts = FillAmounts(paint, TChangeRounding::RoundChange);
    int32_t R0 = 0, G0 = 0, B0 = 0;
    ReadPixel(picture, press.X, press.Y, R0, G0, B0);

    TBitmap effect;
    const bool perPixel = !IsRegionEffectMode(paint.PaintMode);
    if (!perPixel) {
        effect.Assign(picture);
        ApplyRegionEffect(effect, paint, area, area);
    }
    for (int32_t y = area.Top; y < area.Bottom; ++y)
        for (int32_t x = area.Left; x < area.Right; ++x) {
            if (!Selected(x, y)) continue;
            int32_t R = 0, G = 0, B = 0;
            ReadPixel(picture, x, y, R, G, B);
            if (!FillColorAccepted(R, G, B, R0, G0, B0, FillAllowedDistance(options.Tolerance, options.Limit, press, x, y)))
                continue;
            mask[x][y] = 1;
            if (perPixel)
                RecolorPixel(texture.Paint, amounts, x, y, R, G, B);
            else
                ReadPixel(effect, x, y, R, G, B);
            WritePixel(picture, x, y, R, G, B);
        }
    if (BusyCursorHook) BusyCursorHook(false);
    if (options.Antialias) SmoothRegionEdges(picture, mask);
    return true;
}

void SmoothRegionEdges(TBitmap& picture, const TMaskArray& region) {
    const TRect area = ClippedWorkArea(picture);
    const int32_t right = std::min(area.Right, region.Width()) - 1;
    const int32_t bottom = std::min(area.Bottom, region.Height()) - 1;
    for (int32_t y = area.Top + 1; y < bottom; ++y)
        for (int32_t x = area.Left + 1; x < right; ++x) {
            if (region[x][y] != 1) continue;
            if (region[x][y - 1] != 0 && region[x][y + 1] != 0 && region[x - 1][y] != 0 && region[x + 1][y] != 0)
                continue;
            const uint8_t* above = picture.ScanLine(y - 1) + 3 * x;
            const uint8_t* below = picture.ScanLine(y + 1) + 3 * x;
            uint8_t* p = picture.ScanLine(y) + 3 * x;
            for (int c = 0; c < 3; ++c) {
                const int32_t sum = above[c] + below[c] + p[c - 3] + p[c + 3];
                p[c] = static_cast<uint8_t>(Round(sum / 4.0L));
            }
        }
}
