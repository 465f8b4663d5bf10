// Tmypix's vector drawers and the canvas-level anti-aliased lines.
#include "effects/vector_draw.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "effects/mypix.h"
#include "effects/smooth_ln.h"
#include "platform/arith.h"
#include "platform/colors.h"
#include "platform/vcl_canvas.h"

namespace {

// The pixel becomes (old × (255 − penWeight) + pen × penWeight) div 255 in each channel;
// pixels outside the picture are left alone.
void MixWeighted(TCanvas& canvas, int32_t x, int32_t y, TColor pen, int32_t penWeight) {
    const TColor old = canvas.Pixels(x, y);
    if (old == 0xFFFFFFFF) return;
    // The products are computed as int, so they cannot overflow a byte before the division. An old
    // value of 100 and a pen of 200 at weight 51 give (20400 + 10200) / 255 = 120.
    const auto mix = [&](uint8_t o, uint8_t p) { return static_cast<uint8_t>((o * (255 - penWeight) + p * penWeight) / 255); };
    canvas.SetPixels(x, y, RGB(mix(GetRValue(old), GetRValue(pen)), mix(GetGValue(old), GetGValue(pen)),
                               mix(GetBValue(old), GetBValue(pen))));
}

// The error step of the accumulator: (minor shl 16) div major, kept to 16 bits, so that
// a 45-degree line steps every time.
uint16_t ErrorStep(int64_t minor, int64_t major) { return static_cast<uint16_t>((minor << 16) / major); }

// Adds the step; true when the accumulator wrapped round (the new value is not above the old).
bool Accumulate(uint16_t& accumulator, uint16_t step) {
    const uint16_t old = accumulator;
    accumulator = static_cast<uint16_t>(accumulator + step);
    // Equality counts as a wrap because a 45-degree slope gives 65536, which is stored as 0:
    // adding it changes nothing, yet the line must step each time. Otherwise 60000 + 10000 leaves
    // 4464, which is below the old value.
    return accumulator <= old;
}

}  // namespace

void DrawWuLine(TCanvas& canvas, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    const TColor pen = ColorToRGB(canvas.Pen.Color);
    // After the swap y only ever grows, so the loops need a direction for x alone.
    if (y0 > y1) {
        std::swap(x0, x1);
        std::swap(y0, y1);
    }
    canvas.SetPixels(x0, y0, pen);
    // The differences are taken in 64 bits, since two far-apart int32_t coordinates could overflow
    // a 32-bit subtraction.
    const int64_t dx = std::abs(static_cast<int64_t>(x1) - x0), dy = static_cast<int64_t>(y1) - y0;
    const int32_t xDir = x1 >= x0 ? 1 : -1;
    int32_t x = x0, y = y0;
    // Horizontal, vertical and exactly diagonal lines pass through pixel centres, so they are
    // drawn solid with no blending. The start pixel is already set, hence max(dx, dy) further
    // ones.
    if (dy == 0 || dx == 0 || dx == dy) {
        for (int64_t i = 0; i < std::max(dx, dy); ++i) {
            if (dx != 0) x += xDir;
            if (dy != 0) ++y;
            canvas.SetPixels(x, y, pen);
        }
        return;
    }
    uint16_t accumulator = 0;
    if (dy > dx) {
        // The accumulator holds the fraction of a pixel by which the true line has left x. For dx
        // = 1 and dy = 4 the step is 16384, and the three rows between the ends get weights 64,
        // 128 and 192.
        const uint16_t step = ErrorStep(dx, dy);
        for (int64_t i = 0; i < dy - 1; ++i) {
            if (Accumulate(accumulator, step)) x += xDir;
            ++y;
            const int32_t weight = accumulator >> 8;
            // The two weights add up to 255, so the pair together carries one full pixel of pen.
            // The fraction is reckoned in the direction of travel, so the partner lies on the xDir
            // side.
            MixWeighted(canvas, x, y, pen, 255 - weight);
            MixWeighted(canvas, x + xDir, y, pen, weight);
        }
    } else {
        const uint16_t step = ErrorStep(dy, dx);
        for (int64_t i = 0; i < dx - 1; ++i) {
            if (Accumulate(accumulator, step)) ++y;
            x += xDir;
            const int32_t weight = accumulator >> 8;
            MixWeighted(canvas, x, y, pen, 255 - weight);
            // In a shallow line the roles of the axes change: x advances every time and the
            // partner is the pixel below, as y never decreases.
            MixWeighted(canvas, x, y + 1, pen, weight);
        }
    }
    // The loops stop one short of the end, so the last pixel is set solid here just like the
    // first.
    canvas.SetPixels(x1, y1, pen);
}

// Works like DrawWuLine, but puts a run of solid pixels between the two blended ones. Half the
// width goes to each side of the centre, so DrawAALine passes an even width.
void DrawWideAALine(int32_t width, TCanvas& canvas, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    const TColor pen = ColorToRGB(canvas.Pen.Color);
    const int32_t h = width / 2;
    if (x0 != x1 && y0 != y1 && std::abs(static_cast<int64_t>(x1) - x0) >= std::abs(static_cast<int64_t>(y1) - y0)) {
        // Lines at least as wide as they are high are drawn as vertical runs going down from y, so
        // y moves up by half the width to centre them: with width 4, a y of 10 gives the run
        // 8..12. The move of x is taken back where the shallow branch starts at x0 - h. Both ends
        // shift alike, so the slope stays.
        x0 = AddWrap(x0, h), y0 = SubWrap(y0, h), x1 = AddWrap(x1, h), y1 = SubWrap(y1, h);
    }
    if (y1 < y0) {
        std::swap(x0, x1);
        std::swap(y0, y1);
    }
    const int64_t dx = std::abs(static_cast<int64_t>(x1) - x0), dy = static_cast<int64_t>(y1) - y0;
    const int32_t xDir = x1 >= x0 ? 1 : -1;
    int32_t x = x0, y = y0;
    if (dy == 0) {
        for (int64_t i = 0; i < dx; ++i) {
            x += xDir;
            // The bar is 2 × h + 1 pixels thick, centred on y0: a width of 4 covers five rows.
            for (int32_t yy = y0 - h; yy <= y0 + h; ++yy) canvas.SetPixels(x, yy, pen);
        }
        return;
    }
    if (dx == 0) {
        for (int64_t i = 0; i < dy; ++i) {
            ++y;
            for (int32_t xx = x0 - h; xx <= x0 + h; ++xx) canvas.SetPixels(xx, y, pen);
        }
        return;
    }
    uint16_t accumulator = 0;
    if (dy > dx) {
        // The run extends in the direction of travel, so it starts on the opposite side of the
        // centre. For x0 = 10 and width 4 it covers 8..12 going right, or 12 down to 8 going left.
        x = xDir > 0 ? x0 - h : x0 + h;
        for (int32_t j = 0; j <= width; ++j) canvas.SetPixels(x + j * xDir, y, pen);
        const uint16_t step = ErrorStep(dx, dy);
        // Unlike in DrawWuLine, this goes the full dy, because no end pixel is set separately
        // afterwards.
        for (int64_t i = 0; i < dy; ++i) {
            if (Accumulate(accumulator, step)) x += xDir;
            ++y;
            const int32_t weight = accumulator >> 8;
            // What the near edge loses the far edge gains, so the stroke keeps the same visual
            // width in every row while it slides sideways.
            MixWeighted(canvas, x, y, pen, 255 - weight);
            for (int32_t j = 1; j <= width; ++j) canvas.SetPixels(x + j * xDir, y, pen);
            MixWeighted(canvas, x + (width + 1) * xDir, y, pen, weight);
        }
    } else {
        x = x0 - h;
        for (int32_t j = 0; j <= width; ++j) canvas.SetPixels(x, y + j, pen);
        const uint16_t step = ErrorStep(dy, dx);
        for (int64_t i = 0; i < dx; ++i) {
            // An exact diagonal also comes through this branch. Its step is 0, which Accumulate
            // reports as a wrap each time, so y advances with every column.
            if (Accumulate(accumulator, step)) ++y;
            x += xDir;
            const int32_t weight = accumulator >> 8;
            MixWeighted(canvas, x, y, pen, 255 - weight);
            for (int32_t j = 1; j <= width; ++j) canvas.SetPixels(x, y + j, pen);
            MixWeighted(canvas, x, y + width + 1, pen, weight);
        }
    }
}

namespace {

// Cuts a cubic curve into short pieces by repeated halving and appends the end of each piece to a
// list it does not own. The start of the curve is never added, so the caller must store it first
// and set Count to 1. Points may be larger than Count; the entries beyond are spare room.
struct TBezier {
    std::array<float, 4> X, Y;  // a, b, c, d of each axis
    // The square of the allowed distance, so that comparisons need no square root.
    float Tolerance2;
    TMyBezierPointArray* Points;
    size_t Count;

    // The cubic in plain power form, highest power first, so t = 0 gives k[3], the first control
    // point.
    float At(const std::array<float, 4>& k, float t) const { return k[0] * t * t * t + k[1] * t * t + k[2] * t + k[3]; }

    // Decides by the distances between the start, the middle and the end of the piece whether to
    // stop or to halve again.
    void Segment(float t0, float t1) {
        const float m = (t0 + t1) / 2;
        const float x0 = At(X, t0), y0 = At(Y, t0), xm = At(X, m), ym = At(Y, m), x1 = At(X, t1), y1 = At(Y, t1);
        const auto near = [&](float ax, float ay, float bx, float by) {
            return (bx - ax) * (bx - ax) + (by - ay) * (by - ay) < Tolerance2;
        };
        // A piece too short to halve in single precision counts as flat, so that the
        // halving always ends.
        const bool atom = m == t0 || m == t1;
        // All three distances must be below the tolerance. The one from start to end is needed
        // too: two neighbouring steps could each pass while the end points lie almost twice as far
        // apart. It is closeness that counts, so a long straight piece is also divided.
        if (atom || (near(x0, y0, xm, ym) && near(xm, ym, x1, y1) && near(x0, y0, x1, y1))) {
            // The list grows by 100 at a time, so most points are stored without a resize.
            if (Count == Points->size()) Points->resize(Count + 100);
            (*Points)[Count++] = {Round(x1), Round(y1)};
            return;
        }
        // The first half must be finished before the second, as points are appended in the order
        // of the calls and have to run along the curve.
        Segment(t0, m);
        Segment(m, t1);
    }
};

// Turns the four control values of one axis into power-form coefficients. Working in double keeps
// the multiples of 3 and 6 from overflowing int32_t. Evenly spaced values 0, 10, 20, 30 give 0, 0,
// 30, 0, a straight line that reaches 15 at t = 0.5.
std::array<float, 4> Coefficients(int32_t c0, int32_t c1, int32_t c2, int32_t c3) {
    const double p0 = c0, p1 = c1, p2 = c2, p3 = c3;
    return {static_cast<float>(3 * p1 + p3 - p0 - 3 * p2), static_cast<float>(3 * p0 + 3 * p2 - 6 * p1),
            static_cast<float>(3 * p1 - 3 * p0), static_cast<float>(p0)};
}

}  // namespace

void FlattenBezier(TMyBezierPointArray& points, std::span<const TPoint, 4> control, int32_t tolerance) {
    // Whatever the caller had in the list is discarded; the 100 entries are working room that is
    // trimmed at the end.
    points.assign(100, TPoint{});
    points[0] = control[0];
    TBezier bezier;
    bezier.X = Coefficients(control[0].X, control[1].X, control[2].X, control[3].X);
    bezier.Y = Coefficients(control[0].Y, control[1].Y, control[2].Y, control[3].Y);
    const int32_t t2 = MulWrap(tolerance, tolerance);
    // With a squared tolerance of 0 no distance could pass the strict comparison, and the halving
    // would go on to the limit of single precision. One pixel is used instead. Squaring also makes
    // the sign of the tolerance irrelevant.
    bezier.Tolerance2 = t2 == 0 ? 1.0f : static_cast<float>(t2);
    bezier.Points = &points;
    bezier.Count = 1;
    bezier.Segment(0, 1);
    // Trims the spare entries and leaves one place for the exact last control point, so float
    // rounding cannot move the end of the curve. The computed end stands just before it and is
    // often the same point.
    points.resize(bezier.Count + 1);
    points[bezier.Count] = control[3];
}

// ---- the pixel library's drawers ----

namespace {

// A smooth drawing component holding a copy of the bitmap on page 1, with the canvas's
// pen and brush.
void PrepareSmooth(TSmoothLn& smooth, TBitmap& bitmap) {
    const TCanvas& canvas = bitmap.Canvas();
    smooth.Pen.Mode = canvas.Pen.Mode;
    smooth.Pen.Style = canvas.Pen.Style;
    smooth.Pen.Color = canvas.Pen.Color;
    smooth.Pen.Width = canvas.Pen.Width;
    smooth.Brush.Color = canvas.Brush.Color;
    smooth.Brush.Style = canvas.Brush.Style;
    smooth.SetPage(1);
    smooth.ImportBitmap(bitmap);
}

}  // namespace

void Tmypix::DrawAALine(TBitmap& bitmap, int32_t x0, int32_t y0, int32_t x1, int32_t y1) const {
    TCanvas& canvas = bitmap.Canvas();
    const int32_t width = canvas.Pen.Width;
    canvas.MoveTo(x0, y0);
    // An odd width drops to the even number below, because the wide drawer spreads half to each
    // side: 3 becomes 2, while 1 becomes 0 and takes the thin line. The maximum keeps an odd
    // negative width from staying negative.
    const int32_t even = width % 2 != 0 ? std::max(width - 1, 0) : width;
    if (even <= 1)
        DrawWuLine(canvas, x0, y0, x1, y1);
    else
        DrawWideAALine(even, canvas, x0, y0, x1, y1);
    if (width > 0) {
        // The full pen over the smoothed line: a solid core, blended edges.
        canvas.MoveTo(x0, y0);
        canvas.LineTo(x1, y1);
    }
    // Leaves the canvas position at the end of the line on every path, also when a width of 0
    // skipped the LineTo.
    canvas.MoveTo(x1, y1);
}

void Tmypix::DrawSmoothLine(TBitmap& bitmap, int32_t x0, int32_t y0, int32_t x1, int32_t y1) const {
    TSmoothLn smooth;
    PrepareSmooth(smooth, bitmap);
    smooth.MoveTo(x0, y0);
    smooth.SmoothLineTo(x1, y1);
    smooth.Spot(x1, y1);
    // The smooth line was drawn on the component's copy, so it reaches the bitmap only with this
    // export.
    smooth.ExportDraw(bitmap.Canvas(), 0, 0);
}

int32_t Tmypix::ArrowHeadSize(TBitmap& bitmap) const {
    // The head grows with both picture and pen: 800 by 600 with a pen of 4 gives 4 + 5 = 9. A 200
    // by 200 picture with a pen of 1 would give 2 and is raised to 3.
    return std::max(3, (bitmap.Width() + bitmap.Height()) / 300 + Round(bitmap.Canvas().Pen.Width * 1.25));
}

bool Tmypix::CalcArrowHeadPoints(std::span<TPoint> points, int32_t count, TPoint centre, int32_t size, TPoint tail,
                                 TPoint tip) const {
    // These refusals leave the points untouched, whereas equal tail and tip below overwrite them
    // with the tail and still return false. Callers must therefore go by the result, not by the
    // points.
    if (count < 3 || size == 0 || points.size() < static_cast<size_t>(count)) return false;
    if (tip == tail) {
        std::fill_n(points.begin(), count, tail);
        return false;
    }
    const double dx = static_cast<double>(tip.X) - tail.X, dy = static_cast<double>(tip.Y) - tail.Y;
    // The angle is measured from the downward y axis, so sine later gives x and cosine y. Rounding
    // could push the quotient just past 1, where acos yields NaN, hence the clamp.
    float a = static_cast<float>(std::acos(std::clamp(dy / std::sqrt(dx * dx + dy * dy), -1.0, 1.0)));
    // The arc cosine covers only half the circle; directions to the left are its mirror image.
    if (tip.X < tail.X) a = -a;
    const float step = static_cast<float>(2 * std::numbers::pi / count);
    for (int32_t i = 0; i < count; ++i) {
        const float theta = static_cast<float>(i * static_cast<double>(step) + a);
        // Point 0 lies in the direction of the line and the others follow at equal angles. From
        // tail (0, 0) to tip and centre (10, 0) with size 8, three points come out as (18, 0), (6,
        // -7) and (6, 7).
        points[static_cast<size_t>(i)] = {AddWrap(centre.X, Round(std::sin(static_cast<double>(theta)) * size)),
                                          AddWrap(centre.Y, Round(std::cos(static_cast<double>(theta)) * size))};
    }
    return true;
}

bool Tmypix::DrawArrowHead(std::span<TPoint> points, TBitmap& bitmap, int32_t x0, int32_t y0, int32_t x1,
                           int32_t y1) const {
    // Only computes the triangle; painting is left to the caller. The centre is the end of the
    // line, so the point of the head reaches beyond it by the full size.
    return CalcArrowHeadPoints(points, 3, {x1, y1}, ArrowHeadSize(bitmap), {x0, y0}, {x1, y1});
}

void Tmypix::DrawArrowLine(TBitmap& bitmap, int32_t x0, int32_t y0, int32_t x1, int32_t y1) const {
    TCanvas& canvas = bitmap.Canvas();
    canvas.MoveTo(x0, y0);
    canvas.LineTo(x1, y1);
    std::array<TPoint, 3> head;
    if (!DrawArrowHead(head, bitmap, x0, y0, x1, y1)) return;
    const int32_t width = canvas.Pen.Width;
    // The pen is thinned only after DrawArrowHead, because the head size is derived from the real
    // pen width. A thick outline would also swell the triangle. The width is put back afterwards,
    // while the brush style stays solid.
    canvas.Pen.Width = 1;
    canvas.Brush.Style = bsSolid;
    canvas.Polygon({head.begin(), head.end()});
    canvas.Pen.Width = width;
}

namespace {
// The filled head of the smoothed arrows, drawn as the plain arrow draws its head.
void DrawAAHead(const Tmypix& pix, TBitmap& bitmap, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    std::array<TPoint, 3> head;
    if (!pix.DrawArrowHead(head, bitmap, x0, y0, x1, y1)) return;
    TCanvas& canvas = bitmap.Canvas();
    const int32_t width = canvas.Pen.Width;
    // With a width of 1 DrawAAPolygon takes its thin-line branch, and the solid brush makes it
    // fill the triangle. As in DrawArrowLine, the head must be measured before this change.
    canvas.Pen.Width = 1;
    canvas.Brush.Style = bsSolid;
    pix.DrawAAPolygon(bitmap, head);
    canvas.Pen.Width = width;
}
}  // namespace

void Tmypix::DrawAAArrowLine(TBitmap& bitmap, int32_t x0, int32_t y0, int32_t x1, int32_t y1) const {
    DrawAALine(bitmap, x0, y0, x1, y1);
    // The head comes second so that it covers the end of the line.
    DrawAAHead(*this, bitmap, x0, y0, x1, y1);
}

void Tmypix::DrawSmoothArrowLine(TBitmap& bitmap, int32_t x0, int32_t y0, int32_t x1, int32_t y1) const {
    DrawSmoothLine(bitmap, x0, y0, x1, y1);
    DrawAAHead(*this, bitmap, x0, y0, x1, y1);
}

void Tmypix::DrawAAPolygon(TBitmap& bitmap, std::span<const TPoint> points) const {
    // An empty list has no first point to start from, and the edge loop takes a remainder by the
    // number of points.
    if (points.empty()) return;
    TCanvas& canvas = bitmap.Canvas();
    if (canvas.Pen.Width >= 2) {
        TSmoothLn smooth;
        PrepareSmooth(smooth, bitmap);
        smooth.MoveTo(points[0].X, points[0].Y);
        for (size_t i = 1; i < points.size(); ++i) smooth.SmoothLineTo(points[i].X, points[i].Y);
        // Closes the outline, as the loop above ends at the last point.
        smooth.SmoothLineTo(points[0].X, points[0].Y);
        smooth.ExportDraw(canvas, 0, 0);
    } else {
        for (size_t i = 0; i < points.size(); ++i) {
            // The remainder leads the last edge back to the start: three points give the edges
            // 0-1, 1-2 and 2-0.
            const TPoint& to = points[(i + 1) % points.size()];
            DrawAALine(bitmap, points[i].X, points[i].Y, to.X, to.Y);
        }
    }
    if (canvas.Brush.Style != bsClear) {
        // The fill comes after the outline, with a one-pixel pen.
        const int32_t width = canvas.Pen.Width;
        canvas.Pen.Width = 0;
        canvas.Polygon({points.begin(), points.end()});
        canvas.Pen.Width = width;
    }
}

namespace {

// One smoothed ellipse outline and, unless brushStyle is bsClear, the plain fill of the
// bounds of what differs from backColor around it. The smoothing works on a 24-bit copy of
// the part of the bitmap the outline can reach, not of the whole picture, and the fill's
// bounds are sought there too: other figures elsewhere on the bitmap neither stretch the
// fill nor cost a whole-picture scan, and the bitmap keeps its pixel format.
void DrawSmoothEllipseOnBitmap(const Tmypix& pix, TBitmap& bitmap, TColor backColor, int32_t x1, int32_t y1,
                               int32_t x2, int32_t y2, TBrushStyle brushStyle, TColor penColor, TColor brushColor,
                               bool thick) {
    TCanvas& canvas = bitmap.Canvas();
    // The brush style is read as the previous drawing left it, so this must stay ahead of the
    // assignments to the canvas brush further down.
    const int32_t penWidth = thick || canvas.Brush.Style == bsSolid ? 2 : 1;
    // The outline reaches 1.5 × the pen width beyond the box, rounded.
    const int64_t margin = 2 * penWidth + 1;
    // The box plus margin, cut to the bitmap; Right and Bottom are exclusive, hence the extra 1.
    // For a box from 10 to 50 and a pen of 1 the margin is 3 and the region runs from 7 to 54. The
    // 64-bit sums cannot overflow near the int32_t limits.
    const TRect region{static_cast<int32_t>(std::max<int64_t>(std::min(x1, x2) - margin, 0)),
                       static_cast<int32_t>(std::max<int64_t>(std::min(y1, y2) - margin, 0)),
                       static_cast<int32_t>(std::min<int64_t>(std::max(x1, x2) + margin + 1, bitmap.Width())),
                       static_cast<int32_t>(std::min<int64_t>(std::max(y1, y2) + margin + 1, bitmap.Height()))};
    const int32_t w = region.Right - region.Left, h = region.Bottom - region.Top;
    TBitmap part;
    part.SetPixelFormat(pf24bit);
    // When the box misses the bitmap altogether, part keeps no size, and the Empty test below then
    // skips the fill.
    if (w > 0 && h > 0) {
        part.SetSize(w, h);
        part.Canvas().CopyRect({0, 0, w, h}, canvas, region);
        TSmoothLn smooth;
        smooth.Pen.Mode = canvas.Pen.Mode;
        smooth.Pen.Style = canvas.Pen.Style;
        smooth.Pen.Color = penColor;
        smooth.Pen.Width = penWidth;
        smooth.Brush.Color = brushColor;
        smooth.Brush.Style = brushStyle;
        smooth.SetPage(1);
        smooth.ImportBitmap(part);
        // The coordinates become relative to the region. They may still be negative or exceed the
        // part where the ellipse leaves the bitmap, which keeps its true shape.
        smooth.SmoothEllipse(x1 - region.Left, y1 - region.Top, x2 - region.Left, y2 - region.Top, 0);
        smooth.ExportDraw(part.Canvas(), 0, 0);
        canvas.CopyRect(region, part.Canvas(), {0, 0, w, h});
    }
    // An outline alone ends here, before the canvas's own pen and brush are altered.
    if (brushStyle == bsClear) return;
    canvas.Brush.Style = brushStyle;
    canvas.Pen.Color = penColor;
    canvas.Brush.Color = brushColor;
    if (part.Empty()) return;
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    pix.FindContentBounds(part, backColor, left, top, right, bottom);
    // Nothing drawn: there is no inside to fill.
    if (left > right || top > bottom) return;
    // The bounds were found inside the part and are moved back to bitmap coordinates here.
    left += region.Left, right += region.Left, top += region.Top, bottom += region.Top;
    // Where the ellipse runs off the bitmap, the bounds found stop at the picture's edge and would
    // squash the fill. The side of the box is used instead: with x1 = -20, left becomes -20 and
    // not 0.
    if (x1 < 0) left = x1;
    if (y1 < 0) top = y1;
    if (x2 >= bitmap.Width()) right = x2;
    if (y2 >= bitmap.Height()) bottom = y2;
    canvas.Pen.Width = 0;
    // Keeps the fill inside the outline. Ellipse excludes its right and bottom edge, so bounds of
    // 10 to 50 fill 11 to 49, one pixel in on each side.
    canvas.Ellipse(left + 1, top + 1, right, bottom);
}

}  // namespace

void Tmypix::DrawAAEllipse(TBitmap& bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, TBrushStyle brushStyle,
                           TColor drawColor, TColor backColor) const {
    // The corners must be in order, because the insets below add the pen width to the first and
    // subtract it from the second.
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    TCanvas& canvas = bitmap.Canvas();
    // Kept for the end, since the helper may leave the canvas with a pen width of 0.
    const int32_t w = canvas.Pen.Width;
    if (w <= 1) {
        DrawSmoothEllipseOnBitmap(*this, bitmap, backColor, x1, y1, x2, y2, brushStyle, drawColor, drawColor, false);
        canvas.Pen.Width = w;
        return;
    }
    // The outer edge with the whole ellipse filled, the inside cut out in the background
    // colour, the inner edge smoothed, and then the inside filled with the brush.
    DrawSmoothEllipseOnBitmap(*this, bitmap, backColor, x1, y1, x2, y2, bsSolid, drawColor, drawColor, true);
    canvas.Pen.Width = 0;
    canvas.Pen.Color = drawColor;
    canvas.Brush.Style = bsSolid;
    canvas.Brush.Color = backColor;
    // The hole begins one pixel outside the inner edge drawn next, so the smoothing meets the
    // background colour there. For a box from 0 to 100 and w = 5 it spans 4 to 96, and the inner
    // edge 5 to 95.
    canvas.Ellipse(x1 + w - 1, y1 + w - 1, x2 - w + 1, y2 - w + 1);
    // bsClear makes the helper stop after the outline, so it neither looks for bounds nor fills
    // the hole again.
    DrawSmoothEllipseOnBitmap(*this, bitmap, backColor, x1 + w, y1 + w, x2 - w, y2 - w, bsClear, drawColor, backColor,
                              true);
    // For bsClear the inside stays in the background colour left by the cut-out.
    if (brushStyle != bsClear) {
        canvas.Pen.Width = 0;
        canvas.Pen.Color = drawColor;
        canvas.Brush.Color = drawColor;
        canvas.Brush.Style = brushStyle;
        canvas.Ellipse(x1 + w - 1, y1 + w - 1, x2 - w + 1, y2 - w + 1);
    }
    canvas.Pen.Width = w;
}
