#include "editing/region_fill.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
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


// Eight pixels of 24-bit colour: a block compared or written at once.
constexpr int32_t kBlock = 8;

struct TBlockPattern {
    uint8_t Bytes[3 * kBlock];
    explicit TBlockPattern(const uint8_t (&bgr)[3]) {
        for (int32_t i = 0; i < kBlock; ++i) std::copy_n(bgr, 3, Bytes + 3 * i);
    }
    bool Matches(const uint8_t* p) const { return std::memcmp(p, Bytes, sizeof Bytes) == 0; }
};

bool SameColor(const uint8_t* p, const uint8_t (&bgr)[3]) { return p[0] == bgr[0] && p[1] == bgr[1] && p[2] == bgr[2]; }

// The four-connected pixels of the reference colour around seed inside area, found span by
// span. A pixel is open while it has the reference colour and, with a mask (row-major, one
// byte per pixel of the picture), while its cell is 0. Without a mask the caller's run
// writer must change every pixel it is given to another colour (written, when known, as
// closedColor, which lets rows already filled be passed over in blocks). fillRun(y, left,
// right) gets each run, right exclusive, after its cells are set.
template <class FillRun>
void SpanFill(TBitmap& picture, const TRect& area, uint8_t* mask, TPoint seed, const uint8_t (&reference)[3],
              const uint8_t (*closedColor)[3], FillRun fillRun) {
    const size_t width = static_cast<size_t>(picture.Width());
    const TBlockPattern open8(reference);
    const uint8_t none[3] = {0, 0, 0};
    const TBlockPattern closed8(closedColor != nullptr ? *closedColor : none);
    constexpr uint64_t kAllTaken = 0x0101010101010101ULL;
    const auto cells = [&](int32_t x, int32_t y) { return mask + static_cast<size_t>(y) * width + x; };
    const auto open = [&](const uint8_t* row, int32_t x, int32_t y) {
        return (mask == nullptr || *cells(x, y) == 0) && SameColor(row + 3 * x, reference);
    };
    const auto blockOpen = [&](const uint8_t* row, int32_t x, int32_t y) {
        if (mask != nullptr) {
            uint64_t m;
            std::memcpy(&m, cells(x, y), sizeof m);
            if (m != 0) return false;
        }
        return open8.Matches(row + 3 * x);
    };
    const auto blockClosed = [&](const uint8_t* row, int32_t x, int32_t y) {
        if (mask != nullptr) {
            uint64_t m;
            std::memcpy(&m, cells(x, y), sizeof m);
            return m == kAllTaken;
        }
        return closedColor != nullptr && closed8.Matches(row + 3 * x);
    };
    // The end (exclusive) of the open run from x, at most limit.
    const auto runEnd = [&](const uint8_t* row, int32_t x, int32_t y, int32_t limit) {
        while (x + kBlock <= limit && blockOpen(row, x, y)) x += kBlock;
        while (x < limit && open(row, x, y)) ++x;
        return x;
    };
    // The start of the open run that ends at x (exclusive), at least lower.
    const auto runStart = [&](const uint8_t* row, int32_t x, int32_t y, int32_t lower) {
        while (x - kBlock >= lower && blockOpen(row, x - kBlock, y)) x -= kBlock;
        while (x > lower && open(row, x - 1, y)) --x;
        return x;
    };
    const auto nextOpen = [&](const uint8_t* row, int32_t x, int32_t y, int32_t limit) {
        while (x + kBlock <= limit && blockClosed(row, x, y)) x += kBlock;
        while (x < limit && !open(row, x, y)) ++x;
        return x;
    };
    std::vector<TPoint> seeds{seed};
    while (!seeds.empty()) {
        const TPoint s = seeds.back();
        seeds.pop_back();
        const uint8_t* row = picture.ScanLine(s.Y);
        if (!open(row, s.X, s.Y)) continue;
        const int32_t left = runStart(row, s.X, s.Y, area.Left);
        const int32_t right = runEnd(row, s.X + 1, s.Y, area.Right);
        if (mask != nullptr) std::fill(cells(left, s.Y), cells(right, s.Y), uint8_t{1});
        fillRun(s.Y, left, right);
        for (const int32_t y : {s.Y - 1, s.Y + 1}) {
            if (y < area.Top || y >= area.Bottom) continue;
            const uint8_t* next = picture.ScanLine(y);
            for (int32_t x = nextOpen(next, left, y, right); x < right; x = nextOpen(next, x, y, right)) {
                seeds.push_back({x, y});
                x = runEnd(next, x + 1, y, right);
            }
        }
    }
}

// The row-major cells of the fill copied into the region mask, which is indexed [x][y], in
// tiles so that both sides stay in the cache.
void CopyCellsToRegion(const std::vector<uint8_t>& cells, TMaskArray& region) {
    const int32_t w = region.Width(), h = region.Height();
    constexpr int32_t kTile = 64;
    for (int32_t x0 = 0; x0 < w; x0 += kTile)
        for (int32_t y0 = 0; y0 < h; y0 += kTile)
            for (int32_t x = x0; x < std::min(w, x0 + kTile); ++x) {
                uint8_t* column = region[x];
                for (int32_t y = y0; y < std::min(h, y0 + kTile); ++y)
                    column[y] = cells[static_cast<size_t>(y) * w + x];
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
    if (picture.PixelFormat() != pf24bit) picture.SetPixelFormat(pf24bit);
    const bool perPixel = !IsRegionEffectMode(paint.PaintMode);
    // The region mask is filled only for those who read it: the caller, the edge smoothing
    // and the region effects.
    TMaskArray ownRegion;
    TMaskArray* mask = region != nullptr ? region : (options.Antialias || !perPixel ? &ownRegion : nullptr);
    if (mask != nullptr) {
        mask->SetSize(picture.Width(), picture.Height());
        mask->Fill(0);
    }
    if (BusyCursorHook) BusyCursorHook(true);
    const TFillTexture texture(paint);
    const TRecolorAmounts amounts = FillAmounts(paint, TChangeRounding::RoundSum);
    int32_t R0 = 0, G0 = 0, B0 = 0;
    ReadPixel(picture, press.X, press.Y, R0, G0, B0);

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
        const uint8_t paintColor[3] = {static_cast<uint8_t>(B1), static_cast<uint8_t>(G1), static_cast<uint8_t>(R1)};
        const bool selecting = SelectionActive && SelectionMask.Width() > 0;
        // Without a mask every taken pixel must leave the reference colour: one paint of
        // another colour over every pixel.
        const bool markless = mask == nullptr && perPixel && onePaint && !selecting && !SameColor(paintColor, reference);
        std::vector<uint8_t> cells;
        if (!markless) cells.assign(static_cast<size_t>(picture.Width()) * picture.Height(), 0);
        const TBlockPattern paint8(paintColor);
        SpanFill(picture, area, markless ? nullptr : cells.data(), press, reference, markless ? &paintColor : nullptr,
                 [&](int32_t y, int32_t left, int32_t right) {
                     if (!perPixel) return;
                     uint8_t* row = picture.ScanLine(y);
                     if (onePaint && !selecting) {
                         int32_t x = left;
                         for (; x + kBlock <= right; x += kBlock) std::memcpy(row + 3 * x, paint8.Bytes, sizeof paint8.Bytes);
                         for (; x < right; ++x) std::copy_n(paintColor, 3, row + 3 * x);
                         return;
                     }
                     for (int32_t x = left; x < right; ++x) {
                         if (!Selected(x, y)) continue;
                         int32_t R = R1, G = G1, B = B1;
                         if (!onePaint) {
                             R = R0, G = G0, B = B0;
                             RecolorPixel(texture.Paint, amounts, x, y, R, G, B);
                         }
                         WritePixel(picture, x, y, R, G, B);
                     }
                 });
        if (mask != nullptr) CopyCellsToRegion(cells, *mask);
    } else {
        // A queue visited in the order the points were taken, so that the tolerance each step
        // inherits follows the same path whatever the region's size.
        TMaskArray& cells = mask != nullptr ? *mask : ownRegion;
        if (mask == nullptr) {
            cells.SetSize(picture.Width(), picture.Height());
            cells.Fill(0);
        }
        std::deque<TPoint> pending;
        const auto step = [&](int32_t x, int32_t y) {
            double b = options.Tolerance;
            const TPoint candidates[5] = {{x + 1, y}, {x - 1, y}, {x, y + 1}, {x, y - 1}, {x, y}};
            for (const TPoint& c : candidates) {
                if (!Inside(area, c.X, c.Y) || cells[c.X][c.Y] != 0) continue;
                int32_t R = 0, G = 0, B = 0;
                ReadPixel(picture, c.X, c.Y, R, G, B);
                if (!FillColorAccepted(R, G, B, R0, G0, B0, FillAllowedDistance(b, options.Limit, press, c.X, c.Y)))
                    continue;
                b = UpdatedFillTolerance(b, R, G, B, R0, G0, B0);
                if (perPixel && Selected(c.X, c.Y)) {
                    RecolorPixel(texture.Paint, amounts, c.X, c.Y, R, G, B);
                    WritePixel(picture, c.X, c.Y, R, G, B);
                }
                cells[c.X][c.Y] = 1;
                pending.push_back(c);
            }
        };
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
        GetMaskBounds(*mask, left, top, right, bottom);
        const TRect bounds{left, top, right + 1, bottom + 1};
        if (paint.PaintMode == kPaintGlobalGradient)
            ApplyRegionEffect(picture, paint, area, area);
        else
            ApplyRegionEffect(picture, paint, bounds, bounds);
        RestoreOutsideMask(*mask, old, picture);
        if (SelectionActive) RestoreOutsideMask(SelectionMask, old, picture);
    }
    if (BusyCursorHook) BusyCursorHook(false);
    if (options.Antialias) SmoothRegionEdges(picture, *mask);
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
