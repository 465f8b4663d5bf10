/*
 * Turns sampled pointer positions into segments of clipped dab boxes. TStrokePlanner holds the
 * last painted point and the one before it; NextSegment asks SegmentIsPainted whether the new
 * point is worth painting, then spaces the dabs, places each centre on the line and cuts its box.
 * Points must arrive in stroke order, because each decision depends on the segment painted before.
 * SamplingDelay works separately, from the movement on each axis.
 */
#include "editing/brush_stroke.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/arith.h"

int32_t SegmentStepsFor(double dist, int32_t brushStep, bool largeSteps) {
    if (largeSteps) return 1;
    // A step below 1 counts as 1, which avoids dividing by zero, and a segment of length 0 still
    // gets one dab. Length 25 at step 10 gives 2.5, rounded to 2.
    return std::max(1, Round(static_cast<long double>(dist) / std::max(1, brushStep)));
}

double SpacingFactor(int32_t paintStyle, int32_t radius, bool largeSteps) {
    if (largeSteps) return 0.6;
    const double base = paintStyle == 1 ? 0.45 : 0.35;
    // Radius 90 in style 0 gives 0.35 + 0.1 = 0.45.
    return base + 0.2 * radius / 180;
}

bool SegmentIsPainted(bool paintOnlyWhenMoving, const TStrokeSettings& settings, TPoint prevPrev, TPoint prev,
                      TPoint target, double dist) {
    if (!paintOnlyWhenMoving) return true;
    const double f = SpacingFactor(settings.PaintStyle, settings.Radius, settings.LargeSteps);
    if (!(settings.BrushStep * f < dist)) return false;
    if (settings.LargeSteps) return true;
    // Only the lengths of the steps are compared, so a reversal of equal length is no jerk. After
    // a step of 30 along one axis, a step of 10 differs by 20 and is refused, while 20 differs by
    // 10 and passes. The 64-bit differences cannot overflow.
    const int64_t jerkX = std::llabs(std::llabs(int64_t{target.X} - prev.X) - std::llabs(int64_t{prev.X} - prevPrev.X));
    const int64_t jerkY = std::llabs(std::llabs(int64_t{target.Y} - prev.Y) - std::llabs(int64_t{prev.Y} - prevPrev.Y));
    return jerkX <= dist && jerkY <= dist;
}

TPoint DabCentre(int32_t k, int32_t steps, TPoint prev, TPoint target) {
    const double dx = static_cast<double>(target.X) - prev.X, dy = static_cast<double>(target.Y) - prev.Y;
    const double stepX = dx / steps, stepY = dy / steps;
    // Handling segments along an axis here, zero length included, keeps both dx and dy nonzero for
    // the slope and its inverse below.
    if (target.X == prev.X || target.Y == prev.Y)
        return {Round(k * stepX) + prev.X, Round(k * stepY) + prev.Y};
    const double m = dy / dx;
    // The minor axis is computed from the already rounded major one, so the centre stays as near
    // the line as whole pixels allow. Equal lengths take the Y branch.
    if (std::fabs(dx) > std::fabs(dy)) {
        const int32_t x = Round(k * stepX) + prev.X;
        return {x, Round((static_cast<double>(x) - prev.X) * m) + prev.Y};
    }
    const int32_t y = Round(k * stepY) + prev.Y;
    return {Round((1 / m) * (static_cast<double>(y) - prev.Y)) + prev.X, y};
}

TDabBox ClipDabBox(TPoint centre, const TStrokeSettings& s) {
    const int32_t r = s.Radius;
    TDabBox d;
    d.DabX = centre.X;
    d.DabY = centre.Y;
    d.DabLeft = centre.X - r;
    d.DabTop = centre.Y - r;
    // Right and bottom are inclusive and must be set before the left and top are cut: centre 100
    // with radius 10 covers 90 to 109.
    d.DabRight = d.DabLeft + 2 * r - 1;
    d.DabBottom = d.DabTop + 2 * r - 1;
    const int32_t left = std::max(s.WorkArea.Left, s.LayerLeft);
    if (left > d.DabLeft) {
        // Cutting on the left has to skip as many mask columns: a box from 90 cut at 95 gets
        // offset 5. Cuts at the right and bottom need no offset.
        d.DabMaskOffsetX = left - d.DabLeft;
        d.DabLeft = left;
    }
    const int32_t top = std::max(s.WorkArea.Top, s.LayerTop);
    if (top > d.DabTop) {
        d.DabMaskOffsetY = top - d.DabTop;
        d.DabTop = top;
    }
    if (d.DabRight >= s.WorkArea.Right) d.DabRight = s.WorkArea.Right - 1;
    if (d.DabBottom >= s.WorkArea.Bottom) d.DabBottom = s.WorkArea.Bottom - 1;
    if (d.DabRight - s.LayerLeft >= s.TargetWidth) d.DabRight = s.LayerLeft + s.TargetWidth - 1;
    if (d.DabBottom - s.LayerTop >= s.TargetHeight) d.DabBottom = s.LayerTop + s.TargetHeight - 1;
    return d;
}

TRect SegmentPictureRect(TPoint prev, TPoint target, const TStrokeSettings& s) {
    // (a + b) / 2 -/+ |a - b| / 2 is exactly the smaller/larger of the two.
    const int32_t r = s.Radius;
    TRect rect{std::min(prev.X, target.X) - r, std::min(prev.Y, target.Y) - r, std::max(prev.X, target.X) + r,
               std::max(prev.Y, target.Y) + r};
    // Only the target's extent cuts this rectangle, not the work area, so it can be larger than
    // what the dabs cover.
    rect.Left = std::max(s.LayerLeft, rect.Left);
    rect.Right = std::min(s.LayerLeft + s.TargetWidth - 1, rect.Right);
    rect.Top = std::max(s.LayerTop, rect.Top);
    rect.Bottom = std::min(s.LayerTop + s.TargetHeight - 1, rect.Bottom);
    return rect;
}

int32_t SamplingDelay(const TStrokeSettings& s, int32_t adx, int32_t ady) {
    if (s.LargeSteps) return 0;
    if (s.RotateBrushStrokes) return 12;
    const long double zoom = s.ZoomFactor;
    const long double r = s.Radius;
    const long double share = (180 - r) / 180;
    const long double a = (1 + 2.5L * share * share) * zoom;
    // This term is largest for diagonal movement and negative for long straight ones, where the
    // maximum below turns it into 0. The added 1 avoids a division by zero when the pointer has
    // not moved.
    const long double b = (0.5L - std::fabs(static_cast<long double>(adx) - ady) / (static_cast<long double>(adx) + ady + 1)) *
                          2.7L / (r / 180 + 1) * zoom;
    const float v = static_cast<float>(std::max(0.0L, std::min(a, b)) + (s.PrecisePaintControl ? 1 : 0));
    // A larger v shortens the pause. At zoom 1, step 7 and without precise control, movement of 99
    // by 0 gives v = 0 and 16 - 1 = 15 ms.
    return std::max(5, std::min(30, Round((16 - 2.8L * v - s.BrushStep / 7.0L) * zoom)));
}

TStrokePlanner::TStrokePlanner(const TStrokeSettings& settings, TPoint mouseDown)
    : fSettings(settings), fPrev(mouseDown), fPrevPrev(mouseDown), fTarget(mouseDown) {}

int32_t TStrokePlanner::DriftX() const { return std::abs(fTarget.X - fPrev.X); }
int32_t TStrokePlanner::DriftY() const { return std::abs(fTarget.Y - fPrev.Y); }

bool TStrokePlanner::NextSegment(TPoint point, TStrokeSegment& segment) {
    // Stored even when the point is then refused, so DriftX and DriftY report the unpainted
    // movement.
    fTarget = point;
    const long double ddx = static_cast<long double>(point.X) - fPrev.X;
    const long double ddy = static_cast<long double>(point.Y) - fPrev.Y;
    const double dist = static_cast<double>(std::sqrt(ddx * ddx + ddy * ddy));
    // The first point is the mouse-down dab, painted whatever the option says.
    const bool onlyWhenMoving = fFirst ? false : fSettings.PaintOnlyWhenMoving;
    fFirst = false;
    // A refusal leaves fPrev and the caller's segment alone, so slow movement adds up from the
    // same start until it is long enough to paint.
    if (!SegmentIsPainted(onlyWhenMoving, fSettings, fPrevPrev, fPrev, point, dist)) return false;
    segment.Prev = fPrev;
    segment.Target = point;
    segment.SegmentSteps = SegmentStepsFor(dist, fSettings.BrushStep, fSettings.LargeSteps);
    segment.PictureRect = SegmentPictureRect(fPrev, point, fSettings);
    segment.Dabs.clear();
    // Counting down puts the dab at the target first. The start point, k = 0, is left out, since
    // it was the target of the previous painted segment.
    for (int32_t k = segment.SegmentSteps; k >= 1; --k)
        segment.Dabs.push_back(ClipDabBox(DabCentre(k, segment.SegmentSteps, fPrev, point), fSettings));
    // The old start has to be saved before it is replaced, or the next jerk test would see a
    // previous step of 0.
    fPrevPrev = fPrev;
    fPrev = point;
    return true;
}
