/*
 * Warps or prints onto the 24-bit working picture while an untouched copy of it serves as the
 * source. The deformer works backwards: for each target pixel near the centre it computes where in
 * the source to look, then blends the four pixels there, so earlier writes never feed into later
 * ones. The stamp picks an object whose left half holds colour and right half the mask, varies it,
 * composites it onto the target, and only then copies back source pixels where printing was not
 * allowed. TStampPrint carries the falling percent from one print to the next, and random numbers
 * come from the caller's function.
 */
#include "editing/stamp_deformer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "editing/document.h"
#include "editing/editor_helpers.h"
#include "editing/layer_files.h"
#include "effects/gradients.h"
#include "effects/mypix.h"
#include "effects/pixel_access.h"
#include "io/editor/picture_loader.h"
#include "platform/streams.h"
#include "platform/arith.h"

bool DeformSourcePoint(int32_t x, int32_t y, int32_t cx, int32_t cy, int32_t amount, int32_t radius,
                       TDeformKind kind, float& theta, float& sx, float& sy) {
    const float dx = static_cast<float>(x - cx), dy = static_cast<float>(y - cy);
    const float d = std::sqrt(dx * dx + dy * dy);
    const float a = static_cast<float>(amount), r = static_cast<float>(radius);
    // D is the strength at distance d. Bulge is a tent, zero at the centre and the rim and highest
    // halfway: amount 40, radius 100, d 50 gives 50 * 20 / 100 = 10. The other kinds are strongest
    // at the centre and fade to zero at the rim, so the edge joins the untouched picture: d 25
    // gives 20 * (1 - 0.5) = 10.
    float D = kind == TDeformKind::Bulge ? (r / 2 - std::fabs(r / 2 - d)) * (a / 2) / r
                                         : (a / 2) * (1 - std::sqrt(d / r));
    if (!(D > 0)) return false;  // also a NaN beyond the radius
    if (kind == TDeformKind::Pinch || kind == TDeformKind::Bulge) {
        // Pinch samples farther out, which draws the picture inwards; Bulge samples nearer the
        // centre and stops at it rather than crossing to the other side.
        float e = kind == TDeformKind::Pinch ? d + D : (D > d ? 0 : d - D);
        if (x != cx && y != cy)
            theta = std::fabs(std::atan(dy / dx));
        else if (x == cx && y != cy)
            theta = std::numbers::pi_v<float> / 2;
        else if (y == cy && x != cx)
            theta = 0;
        // The centre keeps the direction of the pixel before it.
        sy = y > cy ? cy + e * std::sin(theta) : cy - e * std::sin(theta);
        sx = x > cx ? cx + e * std::cos(theta) : cx - e * std::cos(theta);
        return true;
    }
    // An angle in radians, so the swirl turns most at the centre: D = 22.5 gives 7 * 22.5 / 360 =
    // 0.4375.
    const float phi = (kind == TDeformKind::WhirlpoolAnticlockwise ? 7 : -7) * D / 360;
    sx = std::cos(phi) * dx - std::sin(phi) * dy + cx;
    sy = std::cos(phi) * dy + std::sin(phi) * dx + cy;
    return true;
}

void DeformAt(int32_t amount, int32_t radius, int32_t /*unused*/, TDeformKind kind, const TDeformTarget& on) {
    const TBitmap& source = on.Source;
    TBitmap& target = on.Target;
    if (radius <= 0 || source.PixelFormat() != pf24bit || target.PixelFormat() != pf24bit) return;
    const int32_t sw = source.Width(), sh = source.Height();
    const int32_t cx = on.CenterX, cy = on.CenterY;
    const int32_t x0 = std::max(0, cx - radius), x1 = std::min({target.Width() - 1, sw - 1, cx + radius});
    const int32_t y0 = std::max(0, cy - radius), y1 = std::min({target.Height() - 1, sh - 1, cy + radius});
    // Kept across the whole scan because the centre pixel of a pinch has no direction of its own
    // and reuses this one.
    float theta = 0;
    for (int32_t y = y0; y <= y1; ++y) {
        uint8_t* out = target.ScanLine(y);
        for (int32_t x = x0; x <= x1; ++x) {
            float sx = 0, sy = 0;
            if (!DeformSourcePoint(x, y, cx, cy, amount, radius, kind, theta, sx, sy)) continue;
            // Must come before Trunc, as a NaN or infinity has no integer value.
            if (!std::isfinite(sx) || !std::isfinite(sy)) continue;
            const int32_t i = Trunc(sx), j = Trunc(sy);
            // The blend also reads column i + 1 and row j + 1, hence the upper limits. Requiring i
            // and j above 0 also rejects points such as -0.5, which truncate to 0. A rejected
            // pixel keeps what the target holds.
            if (!(i > 0 && i < sw - 1 && j > 0 && j < sh - 1)) continue;
            if (on.Selection && (x >= on.Selection->Width() || y >= on.Selection->Height() || !(*on.Selection)[x][y]))
                continue;
            // The fractions weight the four neighbours: fx 0.25 and fy 0.5 give 0.375 to each left
            // pixel and 0.125 to each right one.
            const float fx = sx - static_cast<float>(i), fy = sy - static_cast<float>(j);
            const uint8_t* row0 = source.ScanLine(j) + 3 * static_cast<size_t>(i);
            const uint8_t* row1 = source.ScanLine(j + 1) + 3 * static_cast<size_t>(i);
            for (int c = 0; c < 3; ++c) {
                const float v = (1 - fx) * (1 - fy) * row0[c] + (1 - fx) * fy * row1[c] + fx * (1 - fy) * row0[3 + c] +
                                fx * fy * row1[3 + c];
                out[3 * static_cast<size_t>(x) + c] = static_cast<uint8_t>(std::clamp(Round(v), 0, 255));
            }
        }
    }
}

// The result stays a double so small steps add up: radius 10 adds 0.333 per call, radius 60 adds
// 2.
double NextDeformAmount(double amount, int32_t radius) { return amount + 6.0 * radius / 180; }

int32_t NextStampPercent(int32_t percent, int32_t graduality, int32_t order) {
    // Graduality 50 takes 100 to 90, then 80; nothing here stops the fall at zero.
    return order == 1 ? percent - Round(graduality / 5.0) : percent;
}

// A percent that has dropped to 3, or below zero, still prints at 10.
int32_t StampSizePercentOf(int32_t percent) { return std::max(percent, 10); }

int32_t RepositoryObjectIndex(double random, int32_t count) {
    if (count <= 0) return 0;
    // With 4 objects 0.6 gives index 2; the clamp keeps a random value of exactly 1 from giving 4.
    return std::clamp(Floor(random * count), 0, count - 1);
}

void RestoreOutsideStampArea(const TBitmap& source, TBitmap& target, int32_t gx, int32_t gy, int32_t w, int32_t h,
                             const TMaskArray* selection) {
    if (source.PixelFormat() != pf24bit || target.PixelFormat() != pf24bit) return;
    const int32_t maxX = std::min(source.Width(), target.Width()) - 1;
    const int32_t maxY = std::min(source.Height(), target.Height()) - 1;
    // w spans both halves, so a print reaches only w / 4 to each side: an 80 x 60 pair covers 20
    // columns and 30 rows either way from the centre.
    const int32_t x0 = std::max(0, gx - Round(w / 4.0)), x1 = std::min(gx + Round(w / 4.0), maxX);
    const int32_t y0 = std::max(0, gy - Round(h / 2.0)), y1 = std::min(gy + Round(h / 2.0), maxY);
    for (int32_t y = y0; y <= y1; ++y) {
        const uint8_t* s = source.ScanLine(y);
        uint8_t* t = target.ScanLine(y);
        for (int32_t x = x0; x <= x1; ++x) {
            const bool outsideArea = x < WorkAreaLeft || x >= WorkAreaRight || y < WorkAreaTop || y >= WorkAreaBottom;
            const bool unselected =
                selection && (x >= selection->Width() || y >= selection->Height() || !(*selection)[x][y]);
            if (outsideArea || unselected) std::memcpy(t + 3 * static_cast<size_t>(x), s + 3 * static_cast<size_t>(x), 3);
        }
    }
}

int32_t StampRandomBelow(int32_t n, double random) {
    if (n < 1) return 0;
    return std::clamp(Floor(random * n), 0, n - 1);
}

void ApplyStampEffects(TBitmap& object, TStampPrint& print, const std::function<double()>& random) {
    if (!print.VaryHue && !print.VaryLum && !print.VarySize) return;
    ConvertPixelFormat(object, pf24bit);
    const int32_t w = object.Width(), h = object.Height();
    // Drawn once, so random hue and lightness shifts of one print go the same way. It is drawn
    // even when the amounts are fixed, which matters to anyone replaying a random sequence.
    const int32_t sign = random() >= 0.5 ? 1 : -1;
    print.Percent = NextStampPercent(print.Percent, print.Graduality, print.Order);
    const int32_t s = print.Percent;
    const bool randomAmounts = print.Order == 0;
    if (print.VaryHue) {
        // At percent 100 the random shift is 0 to 179 either way, while the fixed one is 200 and
        // gets clamped to 180. The width w / 2 keeps the mask half unchanged.
        const int32_t hue = randomAmounts ? StampRandomBelow(Round(1.8 * s), random()) * sign : Round(2.0 * s);
        PixelLibrary().AdjustToneByMode(17, object, 0, 0, w / 2, h, std::clamp(hue, -180, 180));
    }
    if (print.VaryLum) {
        const int32_t midtones = randomAmounts ? StampRandomBelow(Round(s / 3.0), random()) * sign : Round(s / 3.0);
        PixelLibrary().AdjustShadowsMidHighlights(false, object, 0, 0, w / 2, h, 0, midtones, 0, THueRange{});
    }
    if (print.VarySize) {
        const int32_t z = StampSizePercentOf(randomAmounts ? StampRandomBelow(s, random()) : s);
        // The width passed is that of one half: an 80 x 60 pair at 50 percent becomes halves of 20
        // x 30.
        ApplyEffectToObjectHalves(object, Round(w / 2.0 * z / 100), Round(static_cast<double>(z) * h / 100),
                                  static_cast<int32_t>(TObjectResize::Bilinear), 1);
    }
}

bool StampObjectFor(TBitmap& object, const TBitmap& current,
                    const std::vector<std::unique_ptr<TMemoryStream>>* repository,
                    const std::function<double()>& random) {
    if (repository && repository->size() >= 2) {
        const auto count = static_cast<int32_t>(repository->size());
        TMemoryStream* stream = (*repository)[static_cast<size_t>(RepositoryObjectIndex(random(), count))].get();
        if (stream) {
            // The same stream may be read for many prints, so each read starts from the beginning.
            stream->SetPosition(0);
            RestoreBitmapFromStream(object, *stream);
        }
    } else {
        CopyBitmapInto(current, object);
    }
    // A pair needs at least one column per half. A null stream leaves the object as it came in,
    // which is empty when StampAt calls.
    if (object.Empty() || object.Width() < 2 || object.Height() < 1) return false;
    ConvertPixelFormat(object, pf24bit);
    return true;
}

TRect StampAt(const TBitmap& source, TBitmap& target, const TBitmap& current,
              const std::vector<std::unique_ptr<TMemoryStream>>* repository, TStampPrint& print, TPoint g,
              const TMaskArray* selection, const std::function<double()>& random) {
    TBitmap object;
    if (!StampObjectFor(object, current, repository, random)) return {0, 0, -1, -1};
    // Taken before the effects can shrink the object, because the restore below covers the
    // unvaried box.
    const int32_t w = object.Width(), h = object.Height();
    ApplyStampEffects(object, print, random);
    const int32_t printedW = object.Width(), printedH = object.Height();
    PixelLibrary().CompositeMaskedPair(target, object, print.Transparency, g.X - Round(printedW / 4.0),
                                       g.Y - Round(printedH / 2.0), 0, TBlendMode::Normal, true);
    RestoreOutsideStampArea(source, target, g.X, g.Y, w, h, selection);
    // Half the pair's full width is twice the print's real reach sideways, so the rectangle is
    // generous: an 80 x 60 pair gives max(30, 40) + 1 = 41.
    const int32_t m = std::max(printedH / 2, printedW / 2) + 1;
    return {g.X - m, g.Y - m, g.X + m, g.Y + m};
}
