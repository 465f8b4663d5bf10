/*
 * Turns one tick of a mouse drag into drawing on the working picture and reports which rectangle
 * of it needs refreshing. RenderDragOnPicture picks the step by tool number: FreehandStep extends
 * the stored path, PolygonLassoStep and DrawBand move a rubber band, and PaintSelectionBrush adds
 * to the selection. The steps share one TDragGesture, and nothing here advances its LastDrag, so
 * the caller must set it to the drawn Drag between ticks or the old band is not erased.
 * RenderMovedSelection stands apart: it draws into a view and leaves the picture unchanged.
 */
#include "editing/drag_renderer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <new>
#include <numbers>

#include "editing/document.h"
#include "effects/mypix.h"
#include "platform/arith.h"
#include "platform/vcl_bitmap.h"
#include "platform/vcl_canvas.h"

// The clamp is written back through g, so the caller goes on drawing with the clamped point, even
// when false is returned.
bool StoreFreehandPoint(TFreehandPath& path, TPoint& g, const TRect& workArea) {
    // The work area's right and bottom are exclusive: the last pixel inside is one less.
    g.X = std::max(workArea.Left, std::min(g.X, workArea.Right - 1));
    // With an empty work area the outer max wins and g lands on Left and Top. With Top 0 and
    // Bottom 100, a g.Y of 120 becomes 99.
    g.Y = std::max(workArea.Top, std::min(g.Y, workArea.Bottom - 1));
    std::vector<TPoint>& points = path.PathPoints;
    // Checked before the write at index count + 1, so that index exists whenever the store below
    // runs. With 100000 entries the array grows once the count reaches 99995.
    if (static_cast<int64_t>(path.PathPointCount) >= static_cast<int64_t>(points.size()) - 5) {
        try {
            points.resize(points.size() + 100000);
        } catch (const std::bad_alloc&) {
            return false;
        } catch (const std::length_error&) {
            return false;
        }
    }
    // The first two points are stored without a comparison; at n = 0 the index n - 1 would be -1.
    const int32_t n = path.PathPointCount;
    if (n < 2 || std::abs(g.X - points[static_cast<size_t>(n - 1)].X) > 0.5 ||
        std::abs(g.Y - points[static_cast<size_t>(n - 1)].Y) > 0.5) {
        path.PathPointCount = n + 1;
        points[static_cast<size_t>(n + 1)] = g;
    }
    return true;
}

// A caller that may pass an empty vector has to set the bounds itself or test the returned count.
int32_t PathBounds(const std::vector<TPoint>& points, int32_t& minX, int32_t& maxX, int32_t& minY, int32_t& maxY) {
    if (points.empty()) return 0;
    minX = maxX = points[0].X;
    minY = maxY = points[0].Y;
    for (const TPoint& p : points) {
        minX = std::min(minX, p.X);
        maxX = std::max(maxX, p.X);
        minY = std::min(minY, p.Y);
        maxY = std::max(maxY, p.Y);
    }
    return static_cast<int32_t>(points.size());
}

void PaintSelectionBrush(TBitmap& picture, TMaskArray& selection, const TBrushShapeArray& mask, int64_t meanLevel,
                         int32_t s, TPoint g, const TRect& workArea) {
    // The brush covers 2 * s rows and columns, from g - s to g + s - 1. All four limits are
    // inclusive and cut to the work area, the picture and the selection, so the loops need no
    // further test before touching either one.
    const int32_t top = std::max({workArea.Top, 0, g.Y - s});
    const int32_t bottom = std::min({workArea.Bottom - 1, picture.Height() - 1, selection.Height() - 1, g.Y + s - 1});
    const int32_t left = std::max({workArea.Left, 0, g.X - s});
    const int32_t right = std::min({workArea.Right - 1, picture.Width() - 1, selection.Width() - 1, g.X + s - 1});
    for (int32_t y = top; y <= bottom; ++y) {
        // The mask is indexed row first, while the selection takes x first. The unsigned cast lets
        // one comparison reject both a negative index and one past the end, so a mask smaller than
        // 2 * s is simply not painted beyond its cells.
        const auto row = static_cast<size_t>(s + y - g.Y);
        if (row >= mask.size()) continue;
        uint8_t* line = picture.ScanLine(y);
        for (int32_t x = left; x <= right; ++x) {
            const auto column = static_cast<size_t>(s + x - g.X);
            if (column >= mask[row].size() || mask[row][column] >= meanLevel) continue;
            uint8_t& cell = selection[x][y];
            // The cell is tested before it is set: a pixel inverts only on the step from 0, for
            // instance from 200 to 55. Setting the cell first would leave the new selection
            // invisible.
            if (cell == 0) {
                uint8_t* p = line + 3 * static_cast<ptrdiff_t>(x);
                for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>(255 - p[c]);
            }
            cell = 1;
        }
    }
}

void RenderMovedSelection(TBitmap& view, const TBitmap& picture, const TMaskArray& selection, TPoint d, TPoint g,
                          const TRect& rect, const std::vector<int32_t>& pictureX, const std::vector<int32_t>& pictureY) {
    const int32_t top = std::max(rect.Top, 0), bottom = std::min(rect.Bottom, view.Height());
    const int32_t left = std::max(rect.Left, 0), right = std::min(rect.Right, view.Width());
    for (int32_t vy = top; vy < bottom; ++vy) {
        // Counted from rect.Top and not from the clipped top, so a rectangle that starts above the
        // view still finds its own entries: with rect.Top = -10, view row 0 reads pictureY[10].
        // Past the end of the table no later row can have an entry, hence the break.
        const auto iy = static_cast<size_t>(vy - rect.Top);
        if (iy >= pictureY.size()) break;
        const int32_t py = pictureY[iy];
        if (py < 0 || py >= picture.Height()) continue;
        const uint8_t* in = picture.ScanLine(py);
        uint8_t* out = view.ScanLine(vy);
        // Goes back from the moved place to where the selection was made, in 64 bits so that the
        // sum cannot overflow. With d.Y = 10 and g.Y = 30, picture row 50 looks up selection row
        // 30.
        const int64_t sy = int64_t{py} + d.Y - g.Y;
        for (int32_t vx = left; vx < right; ++vx) {
            const auto ix = static_cast<size_t>(vx - rect.Left);
            if (ix >= pictureX.size()) break;
            const int32_t px = pictureX[ix];
            if (px < 0 || px >= picture.Width()) continue;
            const int64_t sx = int64_t{px} + d.X - g.X;
            // The range tests must come before the lookup, as the selection's index operator does
            // no checking. Selection cells that lie outside the picture do not count as selected.
            const bool selected = sx >= 0 && sy >= 0 && sx < selection.Width() && sy < selection.Height() &&
                                  sx < picture.Width() && sy < picture.Height() &&
                                  selection[static_cast<int32_t>(sx)][static_cast<int32_t>(sy)] != 0;
            const uint8_t* p = in + 3 * static_cast<ptrdiff_t>(px);
            uint8_t* v = out + 3 * static_cast<ptrdiff_t>(vx);
            for (int c = 0; c < 3; ++c) v[c] = selected ? static_cast<uint8_t>(255 - p[c]) : p[c];
        }
    }
}

std::vector<TPoint> RoundRectOutline(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t ew, int32_t eh) {
    // The corners are put in order first, because a drag may run up or left and the radii need
    // sides that are not negative.
    if (x2 < x1) std::swap(x1, x2);
    if (y2 < y1) std::swap(y1, y2);
    // A radius is at most half its side: with x1 = 0, x2 = 10 and ew = 40, rx is 5 and not 20, so
    // the left and right arcs do not run past each other.
    const double rx = std::min(std::abs(ew), x2 - x1) / 2.0, ry = std::min(std::abs(eh), y2 - y1) / 2.0;
    // The four corner arcs, clockwise from the top-left, eight steps each.
    const std::array<std::array<double, 4>, 4> corners = {{
        {x1 + rx, y1 + ry, std::numbers::pi, 1.5 * std::numbers::pi},
        {x2 - 1 - rx, y1 + ry, 1.5 * std::numbers::pi, 2 * std::numbers::pi},
        {x2 - 1 - rx, y2 - 1 - ry, 0, 0.5 * std::numbers::pi},
        {x1 + rx, y2 - 1 - ry, 0.5 * std::numbers::pi, std::numbers::pi},
    }};
    std::vector<TPoint> points;
    for (const auto& c : corners)
        for (int step = 0; step <= 8; ++step) {
            // With y growing downward, the angle from pi to 1.5 pi runs from the leftmost point of
            // the corner ellipse to its top, which is clockwise on screen.
            const double a = c[2] + (c[3] - c[2]) * step / 8;
            const TPoint p{Round(c[0] + rx * std::cos(a)), Round(c[1] + ry * std::sin(a))};
            // Neighbouring steps of a small arc often round to the same pixel and are kept once.
            // With ew = eh = 0, the square (0, 0) to (10, 10) gives just (0, 0), (9, 0), (9, 9),
            // (0, 9), since x2 and y2 are exclusive.
            if (points.empty() || !(points.back() == p)) points.push_back(p);
        }
    return points;
}

int32_t FreehandRefreshMargin(double zoomFactor, int32_t penSize) {
    // At zoom 4 and pen 1 this is 80 / 3 + 2 = 28 picture pixels; at zoom 1 the margin is 82. The
    // closer the view, the smaller the part of the picture that is refreshed.
    if (zoomFactor > 1) return 80 / std::max(1, Round(zoomFactor / 2 + 1)) + 2 * penSize;
    return 80 + 2 * penSize;
}

namespace {

TRect Around(TPoint c, int32_t m) { return {c.X - m, c.Y - m, c.X + m, c.Y + m}; }
// Right below left marks the rectangle as empty; {0, 0, 0, 0} would still mean one pixel, since
// the edges are inclusive.
constexpr TRect kNothing{0, 0, -1, -1};

// Draws with the inverting pen and puts the canvas's mode back afterwards.
class TInvertingPen {
public:
    // The old mode is read in the initializer list, before the body replaces it.
    explicit TInvertingPen(TCanvas& canvas) : fCanvas(canvas), fMode(canvas.Pen.Mode) { canvas.Pen.Mode = pmNot; }
    ~TInvertingPen() { fCanvas.Pen.Mode = fMode; }
    // A copy would put the mode back a second time, at the end of its own scope.
    TInvertingPen(const TInvertingPen&) = delete;
    TInvertingPen& operator=(const TInvertingPen&) = delete;

private:
    TCanvas& fCanvas;
    TPenMode fMode;
};

int32_t Distance(TPoint a, TPoint b) {
    // Widened before subtracting, so that points far apart cannot overflow 32 bits.
    return Round(std::hypot(static_cast<long double>(a.X) - b.X, static_cast<long double>(a.Y) - b.Y));
}

// One band of the shape tools from d to p; the regular polygon's radius is r.
void DrawBand(TDragGesture& gesture, TPoint p) {
    TBitmap& picture = *gesture.Picture;
    TCanvas& canvas = picture.Canvas();
    const TPoint d = gesture.MouseDown;
    TInvertingPen inverting(canvas);
    switch (gesture.Tool) {
        case 11: case 21: case 12: case 22:
            if (gesture.Tool == 12 || gesture.Tool == 22) {
                PixelLibrary().DrawArrowLine(picture, d.X, d.Y, p.X, p.Y);
            } else {
                canvas.MoveTo(d.X, d.Y);
                canvas.LineTo(p.X, p.Y);
            }
            // A thin line's end pixel is set, not inverted: it stays until the commit.
            if (canvas.Pen.Width <= 1) canvas.SetPixels(p.X, p.Y, canvas.Pen.Color);
            break;
        case 13: case 23: canvas.Ellipse(d.X, d.Y, p.X, p.Y); break;
        case 14: case 24: canvas.Rectangle(d.X, d.Y, p.X, p.Y); break;
        case 15: case 25:
            // The corner ellipse is a third of the band in each direction, so a band of 90 x 60
            // gets corners of 30 x 20.
            canvas.Polygon(RoundRectOutline(d.X, d.Y, p.X, p.Y, std::abs(p.X - d.X) / 3, std::abs(p.Y - d.Y) / 3));
            break;
        case 16: case 26: {
            const int32_t sides = gesture.PolygonSides;
            if (sides < 3 || !gesture.Path) break;
            // The path's array serves as scratch space for the corners, so its first entries are
            // overwritten on each call. It is far longer than the polygon, which is why only the
            // first sides entries are handed to the canvas.
            std::vector<TPoint>& corners = gesture.Path->PathPoints;
            if (corners.size() < static_cast<size_t>(sides)) corners.resize(static_cast<size_t>(sides));
            if (PixelLibrary().CalcArrowHeadPoints(corners, sides, d, Distance(d, p), d, p))
                canvas.Polygon(std::vector<TPoint>(corners.begin(), corners.begin() + sides));
            break;
        }
        default: break;
    }
}

TRect FreehandStep(TDragGesture& gesture, bool& ok) {
    TFreehandPath* path = gesture.Path;
    if (!path || !StoreFreehandPoint(*path, gesture.Drag, gesture.WorkArea)) {
        ok = false;
        return kNothing;
    }
    TCanvas& canvas = gesture.Picture->Canvas();
    // Read after StoreFreehandPoint, which has clamped Drag in place; a copy taken earlier could
    // draw outside the work area.
    const TPoint g = gesture.Drag;
    if (gesture.SelectionShapeMode == 2) {
        TInvertingPen inverting(canvas);
        canvas.LineTo(g.X, g.Y);
    } else {
        // The line continues from the canvas's pen position, so nothing else may move the pen
        // between two steps of one path.
        canvas.LineTo(g.X, g.Y);
        if (gesture.Tool == 20 && gesture.PenSize <= 1) canvas.SetPixels(g.X, g.Y, canvas.Pen.Color);
    }
    return Around(g, FreehandRefreshMargin(gesture.ZoomFactor, gesture.PenSize));
}

TRect PolygonLassoStep(TDragGesture& gesture) {
    if (!gesture.Path) return kNothing;
    TFreehandPath& path = *gesture.Path;
    // The press point has index 0, so the entry at index count is the last fixed corner and the
    // rubber line starts there.
    const auto count = static_cast<size_t>(std::max(0, path.PathPointCount));
    if (count >= path.PathPoints.size()) return kNothing;
    const TPoint last = path.PathPoints[count];
    TCanvas& canvas = gesture.Picture->Canvas();
    {
        TInvertingPen inverting(canvas);
        const int32_t width = canvas.Pen.Width;
        canvas.Pen.Width = 0;
        // The line to LastDrag goes over the one from the previous tick and removes it; the line
        // to Drag is the new one. Both need the same pen width, or the first would not cover the
        // old line exactly.
        for (TPoint p : {gesture.LastDrag, gesture.Drag}) {
            canvas.MoveTo(last.X, last.Y);
            canvas.LineTo(p.X, p.Y);
        }
        canvas.Pen.Width = width;
    }
    // Entries 0 to count are count + 1 points. With LastDrag added the list is never empty, so
    // PathBounds is sure to fill r.
    std::vector<TPoint> points(path.PathPoints.begin(), path.PathPoints.begin() + static_cast<ptrdiff_t>(count) + 1);
    points.push_back(gesture.LastDrag);
    TRect r;
    PathBounds(points, r.Left, r.Right, r.Top, r.Bottom);
    return r;
}

}  // namespace

TRect RenderDragOnPicture(TDragGesture& gesture, bool& ok) {
    ok = true;
    if (!gesture.Picture) return kNothing;
    const TPoint d = gesture.MouseDown, l = gesture.LastDrag, g = gesture.Drag;
    switch (gesture.Tool) {
        case 7: case 10: case 20: return FreehandStep(gesture, ok);
        case 8: return PolygonLassoStep(gesture);
        case 9:
            if (gesture.Selection && gesture.BrushMask)
                PaintSelectionBrush(*gesture.Picture, *gesture.Selection, *gesture.BrushMask, gesture.BrushMeanLevel,
                                    gesture.BrushSize, g, gesture.WorkArea);
            return Around(g, gesture.BrushSize);
        case 16: case 26: {
            // The larger of the two radii covers both the polygon being erased and the new one, as
            // both are centred on d. Distances of 40 and 25 with pen 2 give a margin of 42.
            const int32_t r = std::max(Distance(d, l), Distance(d, g));
            DrawBand(gesture, l);
            DrawBand(gesture, g);
            return Around(d, gesture.PenSize + r);
        }
        case 11: case 12: case 13: case 14: case 15: case 21: case 22: case 23: case 24: case 25: {
            DrawBand(gesture, l);
            DrawBand(gesture, g);
            int32_t m = gesture.PenSize;
            // An arrow head is wider than its line, so its size is added to the margin.
            if (gesture.Tool == 12 || gesture.Tool == 22) m += PixelLibrary().ArrowHeadSize(*gesture.Picture);
            return {std::min(d.X, l.X) - m, std::min(d.Y, l.Y) - m, std::max(d.X, l.X) + m, std::max(d.Y, l.Y) + m};
        }
        // Half of an odd side is rounded down, and the extra 1 makes up for it: a stamp of 15 x 9
        // gives 7 + 1 = 8.
        case 33: return Around(g, std::max(gesture.StampHeight / 2, gesture.StampWidth / 2) + 1);
        case 34: return Around(g, gesture.DeformerRadius);
        default: return kNothing;
    }
}
