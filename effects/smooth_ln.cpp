/*
 * Draws soft-edged spots, lines, ellipses and polygons straight into the 3-byte pixels of a page
 * bitmap, next to plain canvas figures on the same pages. Each smooth figure first reduces the pen
 * to a mixing rule, then walks the pixels near its outline, turns their distance from it into a
 * coverage and mixes the pen in by that share. Lines start at a shared pen position and leave it
 * at their end, so polylines, rectangles and polygons are chains of line calls that put the
 * position back afterwards. Bordered figures are the same ones drawn twice.
 */
#include "effects/smooth_ln.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "platform/arith.h"
#include "platform/colors.h"

namespace {

// Add brightens the old pixel by the colour, Blend moves it towards the colour, and None makes the
// smooth figures return without drawing.
enum class TMix { None, Add, Blend };

// What the smooth figures do with the pen: add a colour, blend towards it, or nothing.
struct TSmoothPen {
    TMix Mix = TMix::None;
    uint8_t Red = 0, Green = 0, Blue = 0;
    double Width = 0;
};

// Reduces the pen to what the smooth figures can do. A clear or inside-frame style, or a mode
// without a case below, leaves Mix at None. The dash styles are not looked at here, as
// SmoothLineTo applies them itself.
TSmoothPen SmoothPenOf(const TPen& pen) {
    TSmoothPen s;
    if (pen.Style == psClear || pen.Style == psInsideFrame) return s;
    const TColor c = ColorToRGB(pen.Color);
    const uint8_t r = GetRValue(c), g = GetGValue(c), b = GetBValue(c);
    const auto set = [&](TMix mix, uint8_t red, uint8_t green, uint8_t blue) {
        s.Mix = mix;
        s.Red = red;
        s.Green = green;
        s.Blue = blue;
    };
    switch (pen.Mode) {
    case pmMerge: set(TMix::Add, r, g, b); break;
    case pmWhite: set(TMix::Add, 255, 255, 255); break;
    case pmMergeNotPen: set(TMix::Add, static_cast<uint8_t>(~r), static_cast<uint8_t>(~g), static_cast<uint8_t>(~b)); break;
    case pmCopy: set(TMix::Blend, r, g, b); break;
    case pmBlack: set(TMix::Blend, 0, 0, 0); break;
    case pmNotCopy: set(TMix::Blend, static_cast<uint8_t>(~r), static_cast<uint8_t>(~g), static_cast<uint8_t>(~b)); break;
    default: break;
    }
    s.Width = pen.Width;
    return s;
}

// Add stops at 255: colour 200 at coverage 0.5 on an old 200 gives 300, stored as 255. Blend needs
// no limit, because with a coverage from 0 to 1 the result lies between old and colour: old 200
// towards 0 at 0.5 gives 100.
uint8_t MixChannel(TMix mix, uint8_t colour, uint8_t old, double coverage) {
    if (mix == TMix::Add) return static_cast<uint8_t>(std::min(255, RoundSmall(colour * coverage) + old));
    return static_cast<uint8_t>(old + RoundSmall(coverage * (colour - old)));
}

// Mixes the pen into a pixel (blue, green, red) at distance value d.
void MixPixel(uint8_t* p, const TSmoothPen& pen, double d) {
    // Full coverage up to d = 0, then a linear fade over 1.5 pixels: d = 0.75 mixes half the pen,
    // and from 1.5 on the pixel stays as it was. The pointer is not checked for null, so callers
    // limit their ranges to the page first.
    double coverage = 1 - d / 1.5;
    if (coverage <= 0) return;
    if (coverage > 1) coverage = 1;
    p[0] = MixChannel(pen.Mix, pen.Blue, p[0], coverage);
    p[1] = MixChannel(pen.Mix, pen.Green, p[1], coverage);
    p[2] = MixChannel(pen.Mix, pen.Red, p[2], coverage);
}

// The picture pixel (x, y) of the page; nullptr outside it.
uint8_t* PixelAt(TFastBMP& page, int64_t x, int64_t y) {
    if (x < 0 || y < 0 || x >= page.Width() || y >= page.Height()) return nullptr;
    // Here y counts from the top, but the page's rows are indexed from the bottom: with a height
    // of 100, y = 0 is row 99.
    return page.Pixels(page.Height() - 1 - static_cast<int32_t>(y)) + 3 * x;
}

// An integer range lo..hi limited to 0..size − 1 (empty when it does not meet it).
void Limit(int64_t& lo, int64_t& hi, int32_t size) {
    // A range wholly off the page ends up with lo above hi, so the callers' loops do not run.
    lo = std::max<int64_t>(lo, 0);
    hi = std::min<int64_t>(hi, static_cast<int64_t>(size) - 1);
}

// Kept in 64 bits because a coordinate plus a wide pen's reach can pass the 32-bit range before
// Limit cuts it to the page.
int64_t RoundWide(double v) { return Round64(v); }

// A filled disc around (x, y), which also serves as the start cap of every smooth line. With width
// 10 it is solid up to 4.68 pixels from the centre and gone at 6.18. With width 1 the centre has d
// = -0.09 and is solid, while its direct neighbours have d = 0.91, above e = 0.75, and are left
// out.
void SpotOn(TFastBMP& page, const TSmoothPen& pen, int32_t x, int32_t y) {
    const double w = pen.Width, e = 0.75 * w;
    int64_t top = RoundWide(y - e), bottom = RoundWide(y + e), left = RoundWide(x - e), right = RoundWide(x + e);
    Limit(top, bottom, page.Height());
    Limit(left, right, page.Width());
    for (int64_t row = top; row <= bottom; ++row)
        for (int64_t col = left; col <= right; ++col) {
            const double dx = static_cast<double>(x) - static_cast<double>(col);
            const double dy = static_cast<double>(y) - static_cast<double>(row);
            const double d = std::sqrt(dx * dx + dy * dy) - 0.51 * w + 0.42;
            if (d > e) continue;
            MixPixel(PixelAt(page, col, row), pen, d);
        }
}

// Whether the dash pattern of the style leaves out the n-th row or column of a segment
// (n from 1): one counter runs 1..20 and one 1..5, both advanced before each.
bool DashSkips(TPenStyle style, int64_t n) {
    // Because both counters start one step in, the first dash is a step short: psDash draws n = 1
    // to 9, skips 10 to 19, then draws 20 to 29. psDashDot skips 13, 14, 18 and 19 of each 20.
    const int64_t first = n % 20 + 1, second = n % 5 + 1;
    switch (style) {
    case psDash: return first > 10;
    case psDot: return second > 3;
    case psDashDot: return first > 10 && second > 3;
    case psDashDotDot: return first > 5 && second > 3;
    default: return false;
    }
}

// The angle is in degrees, and vertex 0 lies below the centre at angle 0: radius 10 with 4 sides
// gives (x, y + 10), (x + 10, y), (x, y - 10), (x - 10, y). At least three vertices come back, so
// callers may index the first one without a check.
std::vector<TPoint> RegularPolygon(int32_t x, int32_t y, int32_t radius, int32_t sides, int32_t angle) {
    sides = std::clamp(sides, 3, 60);
    radius = std::max(radius, 1);
    std::vector<TPoint> vertices;
    for (int32_t i = 0; i < sides; ++i) {
        const double theta = i * 2 * std::numbers::pi / sides + angle * std::numbers::pi / 180;
        vertices.push_back({AddWrap(x, Round(std::sin(theta) * radius)), AddWrap(y, Round(std::cos(theta) * radius))});
    }
    return vertices;
}

}  // namespace

TSmoothLn::TSmoothLn() {
    fBitmapPages[0] = std::make_unique<TFastBMP>();
    fBitmapPages[1] = std::make_unique<TFastBMP>();
    ApplyBackground();
}

// Values up to 9 are accepted although only pages 0 and 1 hold a bitmap. With another page
// selected, PageBitmap gives nullptr and the drawing methods leave the pixels alone.
void TSmoothLn::SetPage(int32_t value) { fPage = std::clamp(value, 0, 9); }

TFastBMP* TSmoothLn::PageAt(int32_t page) { return page >= 0 && page < 2 ? fBitmapPages[static_cast<size_t>(page)].get() : nullptr; }

TFastBMP* TSmoothLn::PageBitmap() { return PageAt(fPage); }

void TSmoothLn::ApplyBackground() {
    for (auto& page : fBitmapPages) {
        page->Canvas().BackgroundColor = fBackgroundColor;
        page->Canvas().BackgroundMode = fBackgroundMode;
    }
}

void TSmoothLn::SetBackgroundColor(TColor value) {
    fBackgroundColor = value;
    ApplyBackground();
}

void TSmoothLn::SetBackgroundMode(TBkMode value) {
    fBackgroundMode = value;
    ApplyBackground();
}

void TSmoothLn::Draw(int32_t x, int32_t y) {
    if (TFastBMP* page = PageBitmap(); page && Canvas) page->Draw(*Canvas, x, y);
}

void TSmoothLn::ExportDraw(TCanvas& canvas, int32_t x, int32_t y) {
    if (TFastBMP* page = PageBitmap()) page->Draw(canvas, x, y);
}

void TSmoothLn::DrawRect(int32_t x, int32_t y, int32_t w, int32_t h, int32_t sx, int32_t sy) {
    if (Canvas) ExportDrawRect(*Canvas, x, y, w, h, sx, sy);
}

void TSmoothLn::ExportDrawRect(TCanvas& canvas, int32_t x, int32_t y, int32_t w, int32_t h, int32_t sx, int32_t sy) {
    if (TFastBMP* page = PageBitmap()) page->DrawRect(canvas, x, y, w, h, sx, sy);
}

void TSmoothLn::Copy(int32_t x, int32_t y, int32_t targetPage) {
    TFastBMP* page = PageBitmap();
    TFastBMP* target = PageAt(targetPage);
    if (page && target) page->Draw(target->Canvas(), x, y);
}

void TSmoothLn::CopyRect(int32_t x, int32_t y, int32_t w, int32_t h, int32_t sx, int32_t sy, int32_t targetPage) {
    TFastBMP* page = PageBitmap();
    TFastBMP* target = PageAt(targetPage);
    if (page && target) page->DrawRect(target->Canvas(), x, y, w, h, sx, sy);
}

// Overwrites the current page's pixels directly, in blue, green, red order, whatever the pen and
// brush are.
void TSmoothLn::Erase(TColor color) {
    TFastBMP* page = PageBitmap();
    if (!page) return;
    const TColor c = ColorToRGB(color);
    for (int32_t i = 0; i < page->Height(); ++i) {
        uint8_t* row = page->Pixels(i);
        for (int32_t x = 0; x < page->Width(); ++x) {
            row[3 * x] = GetBValue(c);
            row[3 * x + 1] = GetGValue(c);
            row[3 * x + 2] = GetRValue(c);
        }
    }
}

void TSmoothLn::SetSize(int32_t width, int32_t height) {
    if (TFastBMP* page = PageBitmap()) page->SetSize(width, height);
    ApplyBackground();
}

void TSmoothLn::ImportBitmap(TBitmap& bitmap) {
    if (TFastBMP* page = PageBitmap()) page->LoadFromBitmap(bitmap);
}

// Only records the position; the page canvas gets it when LineTo draws.
void TSmoothLn::MoveTo(int32_t x, int32_t y) { Position() = {x, y}; }

void TSmoothLn::LineTo(int32_t x, int32_t y) {
    if (TFastBMP* page = PageBitmap()) {
        TCanvas& canvas = page->Canvas();
        // The page canvas has a pen, brush and position of its own, so they are set from this
        // object's before each figure.
        canvas.Pen = Pen;
        canvas.Brush = Brush;
        canvas.MoveTo(Position().X, Position().Y);
        canvas.LineTo(x, y);
    }
    Position() = {x, y};
}

void TSmoothLn::Polygon(int32_t x, int32_t y, int32_t radius, int32_t sides, int32_t angle) {
    if (TFastBMP* page = PageBitmap()) {
        TCanvas& canvas = page->Canvas();
        canvas.Pen = Pen;
        canvas.Brush = Brush;
        canvas.Polygon(RegularPolygon(x, y, radius, sides, angle));
    }
}

void TSmoothLn::Spot(int32_t x, int32_t y) {
    const TSmoothPen pen = SmoothPenOf(Pen);
    TFastBMP* page = PageBitmap();
    if (pen.Mix == TMix::None || !page) return;
    SpotOn(*page, pen, x, y);
}

// A pen that mixes nothing leaves the position unchanged, while a missing page still moves it.
void TSmoothLn::SmoothLineTo(int32_t x, int32_t y) {
    const TSmoothPen pen = SmoothPenOf(Pen);
    if (pen.Mix == TMix::None) return;
    const TPoint from = Position();
    Position() = {x, y};
    TFastBMP* page = PageBitmap();
    if (!page) return;
    const double x0 = from.X, y0 = from.Y, y1 = y;
    // A vertical line is tilted by a millionth of a pixel so that the slope's divisor is not 0. A
    // segment of no length then gets slope 0 and an empty column range, and draws just its start
    // spot.
    const double x1 = from.X == x ? x + 0.000001 : x;
    const double m = (y0 - y1) / (x0 - x1);
    const double b = y0 - m * x0;
    const double w = pen.Width;
    SpotOn(*page, pen, from.X, from.Y);
    if (std::fabs(m) >= 1) {
        // Steep lines go row by row, so no row is left with a gap. The sine turns a horizontal
        // offset into the distance square to the line: at 45 degrees, 2 columns off is 1.41 pixels
        // away. The span is divided by it so that the window stays wide enough at any slope.
        const double s = std::fabs(std::sin(std::atan(m)));
        const double span = 5.25 * w / s;
        const int64_t first = std::min(from.Y, y);
        // The larger end row is left out. Going up, it is the start, which the spot covers; going
        // down, the start spot of a following segment covers it.
        int64_t lo = first, hi = static_cast<int64_t>(std::max(from.Y, y)) - 1;
        Limit(lo, hi, page->Height());
        for (int64_t k = lo; k <= hi; ++k) {
            // Counted from the segment's unclipped end, so a part off the page does not shift the
            // pattern. Each segment begins the pattern anew.
            if (DashSkips(Pen.Style, k - first + 1)) continue;
            const double at = m == 0 ? 999999 : (static_cast<double>(k) - b) / m;
            int64_t left = RoundWide(at - span / 2), right = RoundWide(at + span / 2);
            Limit(left, right, page->Width());
            for (int64_t l = left; l <= right; ++l)
                MixPixel(PixelAt(*page, l, k), pen, std::fabs(at - static_cast<double>(l)) * s - 0.51 * w + 0.42);
        }
    } else {
        // The same walk column by column for shallow lines, with the cosine scaling vertical
        // offsets.
        const double s = std::fabs(std::cos(std::atan(m)));
        const double span = 5.25 * w / s;
        const int64_t first = std::min(from.X, x);
        int64_t lo = first, hi = static_cast<int64_t>(std::max(from.X, x)) - 1;
        Limit(lo, hi, page->Width());
        for (int64_t i = lo; i <= hi; ++i) {
            if (DashSkips(Pen.Style, i - first + 1)) continue;
            const double at = b + m * static_cast<double>(i);
            int64_t top = RoundWide(at - span / 2), bottom = RoundWide(at + span / 2);
            Limit(top, bottom, page->Height());
            for (int64_t row = top; row <= bottom; ++row)
                MixPixel(PixelAt(*page, i, row), pen, std::fabs(at - static_cast<double>(row)) * s - 0.51 * w + 0.42);
        }
    }
}

// Uses the rule that the distances from a point on an ellipse to its two foci add up to the long
// axis. A box from (0, 0) to (100, 60) has foci (10, 30) and (90, 30); the point (100, 30) is 90
// and 10 away, which makes the length of 100.
void TSmoothLn::SmoothEllipse(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t) {
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    const double a = (static_cast<double>(x2) - x1) / 2, c = (static_cast<double>(y2) - y1) / 2;
    double f1x, f1y, f2x, f2y, length;
    if (static_cast<int64_t>(y2) - y1 < static_cast<int64_t>(x2) - x1) {
        // The long axis is picked first so that the root is never taken of a negative number. A
        // circle takes the other branch, with both foci at its centre.
        const double e = std::sqrt(a * a - c * c);
        f1y = f2y = y1 + static_cast<double>(RoundWide(c));
        f1x = static_cast<double>(RoundWide(x1 + a - e));
        f2x = static_cast<double>(RoundWide(x1 + a + e));
        length = static_cast<double>(x2) - x1;
    } else {
        const double e = std::sqrt(c * c - a * a);
        f1x = f2x = x1 + static_cast<double>(RoundWide(a));
        f1y = static_cast<double>(RoundWide(y1 + c - e));
        f2y = static_cast<double>(RoundWide(y1 + c + e));
        length = static_cast<double>(y2) - y1;
    }
    const TSmoothPen pen = SmoothPenOf(Pen);
    TFastBMP* page = PageBitmap();
    if (pen.Mix == TMix::None || !page) return;
    const double w = pen.Width, v = 1.5 * w;
    int64_t top = RoundWide(y1 - v), bottom = RoundWide(y2 + v), left = RoundWide(x1 - v), right = RoundWide(x2 + v);
    Limit(top, bottom, page->Height());
    Limit(left, right, page->Width());
    for (int64_t row = top; row <= bottom; ++row)
        for (int64_t col = left; col <= right; ++col) {
            const double px = static_cast<double>(col), py = static_cast<double>(row);
            const double d1 = std::sqrt((px - f1x) * (px - f1x) + (py - f1y) * (py - f1y));
            const double d2 = std::sqrt((px - f2x) * (px - f2x) + (py - f2y) * (py - f2y));
            // One pixel outwards at the ends of the long axis changes the sum by 2, so the whole
            // width is subtracted here where lines take about half.
            const double d = std::fabs(length - (d1 + d2)) - w + 0.42;
            if (d > v) continue;
            MixPixel(PixelAt(*page, col, row), pen, d);
        }
}

void TSmoothLn::SmoothRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    const TPoint saved = Position();
    MoveTo(x1, y1);
    SmoothLineTo(x1, y2);
    SmoothLineTo(x2, y2);
    SmoothLineTo(x2, y1);
    SmoothLineTo(x1, y1);
    Position() = saved;
}

// A single point draws nothing, since only the segments after it lay down spots.
void TSmoothLn::SmoothPolyline(std::span<const TPoint> points) {
    if (points.empty()) return;
    const TPoint saved = Position();
    MoveTo(points[0].X, points[0].Y);
    for (size_t i = 1; i < points.size(); ++i) SmoothLineTo(points[i].X, points[i].Y);
    Position() = saved;
}

void TSmoothLn::SmoothPolygon(int32_t x, int32_t y, int32_t radius, int32_t sides, int32_t angle) {
    const std::vector<TPoint> vertices = RegularPolygon(x, y, radius, sides, angle);
    const TPoint saved = Position();
    MoveTo(vertices[0].X, vertices[0].Y);
    // The first pass goes from vertex 0 to itself and lays only a spot; the last one wraps round
    // to vertex 0 and closes the figure.
    for (size_t i = 0; i <= vertices.size(); ++i) {
        const TPoint& v = vertices[i % vertices.size()];
        SmoothLineTo(v.X, v.Y);
    }
    Position() = saved;
}

void TSmoothLn::SmoothFilledPolygon(int32_t x, int32_t y, int32_t radius, int32_t sides, int32_t angle) {
    const TPoint saved = Position();
    const TPen pen = Pen;
    // The plain polygon's outline takes the brush colour at width 1, so it merges with the fill.
    // The smooth outline has to come second, or the fill would cover its inner half.
    Pen.Width = 1;
    Pen.Color = Brush.Color;
    Polygon(x, y, radius, sides, angle);
    Pen = pen;
    SmoothPolygon(x, y, radius, sides, angle);
    Position() = saved;
}

// The figure drawn first in black, 3 pixels wider, then again from the same pen position
// with the pen restored from fSavePen.
void TSmoothLn::Bordered(const std::function<void()>& draw) {
    // Both draws must start from the same point, so the position is put back between them. It is
    // not restored after the second, which lets a bordered line end at its target like a plain
    // one. The extra 3 of width shows as about 1.5 pixels of black on each side.
    const TPoint saved = Position();
    fSavePen = Pen;
    Pen.Mode = pmBlack;
    Pen.Width = AddWrap(Pen.Width, 3);
    draw();
    Pen = fSavePen;
    Position() = saved;
    draw();
}

void TSmoothLn::SmoothBorderLineTo(int32_t x, int32_t y) {
    Bordered([&] { SmoothLineTo(x, y); });
}

void TSmoothLn::SmoothBorderPolyline(std::span<const TPoint> points) {
    Bordered([&] { SmoothPolyline(points); });
}

void TSmoothLn::SmoothBorderPolygon(int32_t x, int32_t y, int32_t radius, int32_t sides, int32_t angle) {
    Bordered([&] { SmoothPolygon(x, y, radius, sides, angle); });
}
