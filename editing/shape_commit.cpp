/*
 * Turns a finished mouse gesture into a white-on-black mask and passes that mask either to the
 * selection or to the paint mode. CommitShape drives the steps in a fixed order: restore the
 * working picture, prepare the mask, draw the shape, stroke it with the brush, then choose the
 * outcome. The steps share the mask's canvas, whose pen and brush PrepareShapeMask sets and the
 * drawing reads back, and gesture.PathPoints, which the drawing fills for the stroke to follow.
 * The box set by the drawing limits the area the paint mode has to process.
 */
#include "editing/shape_commit.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numbers>

#include "editing/brush_masks.h"
#include "editing/canvas_gestures.h"
#include "editing/document.h"
#include "editing/selection.h"
#include "effects/mypix.h"
#include "effects/resample32.h"
#include "effects/vector_draw.h"
#include "io/editor/picture_loader.h"
#include "platform/arith.h"
#include "platform/streams.h"
#include "platform/vcl_bitmap.h"
#include "platform/vcl_canvas.h"

namespace {

// Tool numbers as the gesture carries them. Numbers below 20 here are selection tools or the free
// hand, those from 20 on draw; the geometric tools come in pairs ten apart, such as 13 and 23.
constexpr int32_t kLasso = 7, kPolygonLasso = 8, kFreeHand = 10, kBezierSelection = 17, kPencil = 20;
constexpr int32_t kBezierCurve = 27;

// True for either tool of such a pair, so one branch draws the same geometry for the selection and
// for the drawing tool.
bool ToolIs(int32_t tool, int32_t selection, int32_t drawing) { return tool == selection || tool == drawing; }

// Puts the two corners in order, since a drag may run in any direction; both corners belong to the
// box.
TRect CornerBox(TPoint d, TPoint g) {
    return {std::min(d.X, g.X), std::min(d.Y, g.Y), std::max(d.X, g.X), std::max(d.Y, g.Y)};
}

// The box of the path's points, started at (mask width, mask height, 0, 0).
TRect PathBox(const std::vector<TPoint>& points, const TBitmap& mask) {
    // Starting from the opposite extremes lets the first point set the edges: in a 100 x 80 mask,
    // (10, 20) and (30, 5) give 10, 5, 30, 20. Without points the box stays inverted at 100, 80,
    // 0, 0, so callers can't assume Left <= Right.
    TRect box{mask.Width(), mask.Height(), 0, 0};
    for (const TPoint& p : points) {
        box.Left = std::min(box.Left, p.X);
        box.Top = std::min(box.Top, p.Y);
        box.Right = std::max(box.Right, p.X);
        box.Bottom = std::max(box.Bottom, p.Y);
    }
    return box;
}

// The free-hand path: the press point and the points the drag stored.
void CutPath(TShapeGesture& g) {
    // The vector may be longer than the path in use, so PathPointCount decides. A negative count
    // is taken as 0 and keeps the press point; a vector that is already shorter is left alone.
    const size_t n = static_cast<size_t>(std::max(0, g.PathPointCount) + 1);
    if (g.PathPoints.size() > n) g.PathPoints.resize(n);
}

// Five points with the first repeated at the end, so the brush stroke gets a closed outline
// without adding a point.
std::vector<TPoint> RectanglePath(TPoint d, TPoint g) { return {{d.X, d.Y}, {d.X, g.Y}, {g.X, g.Y}, {g.X, d.Y}, {d.X, d.Y}}; }

// Whether a hatch of the brush style covers (x, y); the hatches repeat every 8 pixels.
bool HatchCovers(TBrushStyle style, int32_t x, int32_t y) {
    // The second modulo keeps the remainder in 0..7 when x - y is negative: for (2, 5), -3 % 8 is
    // -3, and adding 8 gives 5. On a picture whose y grows downwards, a == 0 marks lines rising to
    // the right and b == 0 lines falling to the right.
    const int32_t a = ((x + y) % 8 + 8) % 8, b = ((x - y) % 8 + 8) % 8;
    switch (style) {
        case bsClear: return false;
        case bsBDiagonal: return a == 0;
        case bsFDiagonal: return b == 0;
        case bsCross: return x % 8 == 0 || y % 8 == 0;
        case bsDiagCross: return a == 0 || b == 0;
        case bsHorizontal: return y % 8 == 0;
        case bsVertical: return x % 8 == 0;
        // Solid and any style not listed cover every pixel.
        default: return true;
    }
}

// Selects the test in TShapeRaster::Inside; the corner sizes matter for RoundRect alone.
enum class TClosedShape : uint8_t { Rectangle, Ellipse, RoundRect };

// The plain (not anti-aliased) closed shapes, rasterised here so that their pixels do not
// depend on the painter: the shape fills the box x1..x2-1, y1..y2-1 (corners in any order),
// the pen's outline lies inside it and the brush fills what the outline encloses.
class TShapeRaster {
public:
    // The corner sizes are whole widths and heights of the corner ellipse and are halved here to
    // radii, keeping the half pixel of an odd size.
    TShapeRaster(TClosedShape kind, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t cornerWidth,
                 int32_t cornerHeight)
        : fKind(kind), fLeft(std::min(x1, x2)), fTop(std::min(y1, y2)), fRight(std::max(x1, x2)),
          fBottom(std::max(y1, y2)), fCornerW(cornerWidth / 2.0), fCornerH(cornerHeight / 2.0) {}

    // Tests each pixel against the shape and against the shape shrunk by the pen width: inside the
    // first only is pen, inside both is brush. With pen 2 and a box from 10 to 20, columns 10, 11,
    // 18 and 19 are pen and 12 to 17 brush. Pixels a hatch or clear brush skips keep their value.
    void Draw(TBitmap& mask) const {
        TCanvas& canvas = mask.Canvas();
        // A pen width of 0 still draws one pixel; only the style psClear removes the outline and
        // gives its pixels to the brush.
        const int32_t w = canvas.Pen.Style == psClear ? 0 : std::max(1, canvas.Pen.Width);
        const auto write = [&](int32_t x, int32_t y, TColor c) {
            uint8_t* p = mask.ScanLine(y) + 3 * x;
            // The rows store blue, green, red.
            p[0] = GetBValue(c);
            p[1] = GetGValue(c);
            p[2] = GetRValue(c);
        };
        // Clipping to the mask keeps ScanLine and the column offset in range when the drag ends
        // outside the picture.
        const int32_t y0 = std::max(fTop, 0), y1 = std::min(fBottom, mask.Height());
        const int32_t x0 = std::max(fLeft, 0), x1 = std::min(fRight, mask.Width());
        for (int32_t y = y0; y < y1; ++y)
            for (int32_t x = x0; x < x1; ++x) {
                if (!Inside(x, y, 0)) continue;
                if (!Inside(x, y, w))
                    write(x, y, canvas.Pen.Color);
                else if (HatchCovers(canvas.Brush.Style, x, y))
                    write(x, y, canvas.Brush.Color);
            }
        mask.Changed();
    }

private:
    // Whether the centre of pixel (x, y) lies inside the shape shrunk by inset pixels.
    bool Inside(int32_t x, int32_t y, int32_t inset) const {
        const double l = fLeft + inset, t = fTop + inset, r = fRight - inset, b = fBottom - inset;
        const double px = x + 0.5, py = y + 0.5;
        // If the inset eats up the whole box, l exceeds r or t exceeds b and no pixel passes, so a
        // small shape with a thick pen becomes all outline.
        if (px < l || px > r || py < t || py > b) return false;
        if (fKind == TClosedShape::Rectangle) return true;
        double rx = (r - l) / 2, ry = (b - t) / 2, cx = (l + r) / 2, cy = (t + b) / 2;
        // The radii are capped at half the box, which also keeps the lower limit of the clamps
        // below from passing the upper one.
        if (fKind == TClosedShape::RoundRect) {
            // Only the corners are rounded, by quarter ellipses of the corner size.
            rx = std::min(rx, std::max(0.0, fCornerW - inset));
            ry = std::min(ry, std::max(0.0, fCornerH - inset));
            // A pen at least as thick as a corner radius leaves no curve, so the inner edge has
            // square corners.
            if (rx <= 0 || ry <= 0) return true;
            // Moves the ellipse centre to the one of the nearest corner. Between the corners the
            // clamp returns the pixel itself, the distance on that axis is 0 and the straight
            // edges stay straight.
            cx = std::clamp(px, l + rx, r - rx);
            cy = std::clamp(py, t + ry, b - ry);
        }
        if (rx <= 0 || ry <= 0) return false;
        const double ex = (px - cx) / rx, ey = (py - cy) / ry;
        return ex * ex + ey * ey <= 1.0;
    }

    TClosedShape fKind;
    int32_t fLeft, fTop, fRight, fBottom;
    double fCornerW, fCornerH;
};

// The plain branch draws with the pen and brush already set on the mask's canvas, so
// PrepareShapeMask has to run first.
void FilledPolygon(TBitmap& mask, const std::vector<TPoint>& points, bool antialias) {
    if (points.empty()) return;
    if (antialias)
        PixelLibrary().DrawAAPolygon(mask, points);
    else
        mask.Canvas().Polygon(points);
}

// The stamp of the brush stroke: 2s x 2s grey, 0 paints fully and 255 not at all.
void MakeStrokeStamp(TBitmap& stamp, int32_t s, const TShapeOptions& o) {
    // Brush amount 100 gives 0, a centre that paints fully; amount 0 gives 1, so every level
    // becomes 255 and the stamp paints nothing.
    const float amount = (100 - static_cast<float>(o.BrushAmount)) / 100;
    const int32_t size = 2 * s;
    bool fromFile = false;
    if (!o.BrushFile.empty() && std::filesystem::is_regular_file(o.BrushFile)) {
        try {
            LoadPictureToBitmap(stamp, o.BrushFile, "");
            stamp.SetPixelFormat(pf24bit);
            resample32::ResampleBitmap32(stamp, size, size, resample32::MitchellFilter, 2.0f);
            // A picture that did not come out at exactly 2s x 2s is dropped for the built-in
            // stamp, as the loop below indexes by that size.
            fromFile = stamp.Width() == size && stamp.Height() == size;
        } catch (const std::exception&) {
            fromFile = false;  // an unreadable brush gives the built-in stamp
        }
    }
    if (!fromFile) {
        stamp.SetPixelFormat(pf24bit);
        stamp.SetSize(size, size);
    }
    for (int32_t y = 0; y < size; ++y) {
        uint8_t* row = stamp.ScanLine(y);
        for (int32_t x = 0; x < size; ++x) {
            float v;
            if (fromFile) {
                // The red channel serves as the grey level. It is read before the same pixel is
                // overwritten below.
                v = amount + (1 - amount) * row[3 * x + 2] / 255.0f;
            } else {
                // The level grows with the square root of the distance from (s, s) and is capped
                // at the rim. For s = 4 and amount 50, a pixel 1 away has 0.5 + 0.5 x sqrt(1 / 4)
                // = 0.75, stored as 191. Here s must not be 0.
                const float d = std::sqrt(static_cast<float>((x - s) * (x - s) + (y - s) * (y - s)));
                v = std::min(1.0f, amount + (1 - amount) * std::sqrt(d / static_cast<float>(s)));
            }
            const uint8_t level = static_cast<uint8_t>(ClampedRound(static_cast<long double>(v) * 255, 0, 255));
            row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = level;
        }
    }
}

}  // namespace

int32_t ShapeMargin(const TShapeOptions& options) {
    return options.UseBrush ? Round(options.BrushSize * 2.1L) : 2 * options.PenWidth;
}

TRect GrowShapeBox(const TRect& box, int32_t margin) {
    // With margin 6 a box of 40..60 becomes 32..68, if the work area reaches that far.
    const int32_t m = margin + 2;
    return {std::max(WorkAreaLeft, box.Left - m), std::max(WorkAreaTop, box.Top - m),
            std::min(WorkAreaRight - 1, box.Right + m), std::min(WorkAreaBottom - 1, box.Bottom + m)};
}

// The order of the tests matters: a lasso with a single point falls through to the selection shape
// test, where a click without a drag gives Nothing.
TShapeOutcome ShapeOutcomeOf(const TShapeGesture& gesture) {
    const int32_t tool = gesture.Tool;
    if (tool == kPolygonLasso || tool == kBezierSelection) return TShapeOutcome::Selection;
    // Counts only the points in use, so the answer is the same before and after CutPath.
    if (tool == kLasso && std::min<size_t>(gesture.PathPoints.size(), std::max(0, gesture.PathPointCount) + 1) > 1)
        return TShapeOutcome::Selection;
    if (SelectionShapeModeOf(tool) == 2)
        return gesture.Drag == gesture.Press ? TShapeOutcome::Nothing : TShapeOutcome::Selection;
    return TShapeOutcome::Applied;
}

// Example: 4 sides, centre (50, 50) and direction (60, 50) give r = 10 and theta0 = 0, hence the
// corners (50, 60), (60, 50), (50, 40) and (40, 50).
bool RegularPolygonCorners(std::vector<TPoint>& corners, int32_t sides, TPoint centre, TPoint direction) {
    const double dx = static_cast<double>(direction.X) - centre.X, dy = static_cast<double>(direction.Y) - centre.Y;
    const double distance = std::sqrt(dx * dx + dy * dy);
    const int32_t r = Round(distance);
    // This has to come before the division by distance, which is 0 when both points coincide.
    if (sides < 3 || r == 0) return false;
    float theta0 = static_cast<float>(std::asin(std::clamp(dy / distance, -1.0, 1.0)));
    if (direction.X < centre.X) theta0 = -theta0;
    const float step = static_cast<float>(2 * std::numbers::pi / sides);
    corners.resize(static_cast<size_t>(sides));
    for (int32_t m = 0; m < sides; ++m) {
        const float theta = static_cast<float>(m * static_cast<double>(step) + theta0);
        corners[static_cast<size_t>(m)] = {centre.X + Round(r * std::sin(static_cast<double>(theta))),
                                           centre.Y + Round(r * std::cos(static_cast<double>(theta)))};
    }
    return true;
}

void PrepareShapeMask(TBitmap& mask, int32_t width, int32_t height, const TShapeOptions& options) {
    mask.SetPixelFormat(pf24bit);
    mask.SetSize(width, height);
    // Black means not covered, so whatever the drawing leaves untouched has no effect later.
    for (int32_t y = 0; y < height; ++y) std::fill_n(mask.ScanLine(y), mask.RowLength(), uint8_t{0});
    TCanvas& canvas = mask.Canvas();
    canvas.Brush.Color = clWhite;
    if (options.Filled) {
        switch (options.FillMode) {
            case 1: canvas.Brush.Style = bsBDiagonal; break;
            case 2: canvas.Brush.Style = bsFDiagonal; break;
            case 3: canvas.Brush.Style = bsCross; break;
            case 4: canvas.Brush.Style = bsDiagCross; break;
            case -1:
            case 0: canvas.Brush.Style = bsSolid; break;
            // Any other fill mode leaves the brush style as it was.
            default: break;
        }
    } else {
        canvas.Brush.Style = bsClear;
    }
    canvas.Pen.Mode = pmCopy;
    canvas.Pen.Style = psSolid;
    if (options.UseBrush) {
        // A black pen keeps the outline out of the mask, leaving the edge to the brush stroke.
        canvas.Pen.Color = clBlack;
        canvas.Pen.Width = 1;
    } else {
        canvas.Pen.Color = clWhite;
        canvas.Pen.Width = options.PenWidth;
    }
}

// Needs a mask from PrepareShapeMask, whose pen width it reads back. The Bezier branch sets
// neither box nor PathPoints: the caller's box stands, and the stroke flattens the curve itself.
void DrawShapeIntoMask(TShapeGesture& gesture, TRect& box, bool antialias, TBitmap& mask, TBitmap& picture) {
    const Tmypix& pix = PixelLibrary();
    TCanvas& canvas = mask.Canvas();
    const TPoint d = gesture.Press, g = gesture.Drag;
    const int32_t pw = canvas.Pen.Width;
    const int32_t tool = gesture.Tool;
    if (tool == kLasso) {
        CutPath(gesture);
        box = PathBox(gesture.PathPoints, mask);
        FilledPolygon(mask, gesture.PathPoints, antialias);
    } else if (tool == kPolygonLasso) {
        // The polygon lasso uses all its stored corners; PathPointCount plays no part.
        FilledPolygon(mask, gesture.PathPoints, antialias);
        box = PathBox(gesture.PathPoints, mask);
    } else if (tool == kFreeHand || tool == kPencil) {
        CutPath(gesture);
        const std::vector<TPoint>& path = gesture.PathPoints;
        box = PathBox(path, mask);
        // Makes a click without movement leave a dot.
        if (tool == kPencil) canvas.SetPixels(d.X, d.Y, clWhite);
        for (size_t i = 1; i < path.size(); ++i) {
            if (antialias) {
                pix.DrawAALine(mask, path[i - 1].X, path[i - 1].Y, path[i].X, path[i].Y);
            } else {
                canvas.MoveTo(path[i - 1].X, path[i - 1].Y);
                canvas.LineTo(path[i].X, path[i].Y);
            }
        }
        // LineTo stops short of its end pixel, so the last point is set by hand.
        if (!path.empty()) canvas.SetPixels(path.back().X, path.back().Y, clWhite);
        // Blurs only a path that extends more than 2 pixels both ways. The strength is 6 for pen
        // width 0 and, capped, 10 from width 1 on.
        if (antialias && box.Right > box.Left && box.Bottom > box.Top && box.Right - box.Left > 2 &&
            box.Bottom - box.Top > 2)
            pix.SoftBlur(mask, std::min(10, 6 * (pw + 1)), std::max(WorkAreaLeft, box.Left - pw - 2),
                         std::max(WorkAreaTop, box.Top - pw - 2), std::min(WorkAreaRight, box.Right + pw + 2),
                         std::min(WorkAreaBottom, box.Bottom + pw + 2));
    } else if (ToolIs(tool, 11, 21) || ToolIs(tool, 12, 22)) {
        const bool arrow = ToolIs(tool, 12, 22);
        // The two ends are the path the brush follows later.
        gesture.PathPoints = {d, g};
        box = CornerBox(d, g);
        if (arrow) {
            // The head can reach beyond the line's own box, so the box grows by its size on all
            // sides.
            const int32_t head = pix.ArrowHeadSize(picture);
            box = {box.Left - head, box.Top - head, box.Right + head, box.Bottom + head};
        }
        canvas.MoveTo(d.X, d.Y);
        if (antialias) {
            if (pw >= 2)
                pix.DrawSmoothLine(mask, d.X, d.Y, g.X, g.Y);
            else
                pix.DrawAALine(mask, d.X, d.Y, g.X, g.Y);
            if (arrow) {
                if (pw >= 2)
                    pix.DrawSmoothArrowLine(mask, d.X, d.Y, g.X, g.Y);
                else
                    pix.DrawAAArrowLine(mask, d.X, d.Y, g.X, g.Y);
            }
        } else {
            canvas.LineTo(g.X, g.Y);
            canvas.SetPixels(g.X, g.Y, canvas.Pen.Color);
            if (arrow) pix.DrawArrowLine(mask, d.X, d.Y, g.X, g.Y);
        }
    } else if (ToolIs(tool, 13, 23)) {
        const TRect corner = CornerBox(d, g);
        box = {corner.Left - 2 * pw, corner.Top - 2 * pw, corner.Right + 2 * pw, corner.Bottom + 2 * pw};
        // The number of steps for the brush outline, from the half axes: a 200 x 100 ellipse gives
        // (100 + 50) / 1.9, rounded to 79. Small ellipses get at least 10.
        const int32_t n =
            std::max(10, Round(((std::abs(g.X - d.X) / 2) + (std::abs(g.Y - d.Y) / 2)) / 1.9L));
        // Only the size counts here: n + 1 empty points, from which StrokeShapeWithBrush recovers
        // n and fills in the outline.
        gesture.PathPoints.assign(static_cast<size_t>(n) + 1, TPoint{});
        if (antialias) {
            pix.DrawAAEllipse(mask, d.X, d.Y, g.X, g.Y, canvas.Brush.Style, clWhite, clBlack);
        } else {
            TShapeRaster(TClosedShape::Ellipse, d.X, d.Y, g.X, g.Y, 0, 0).Draw(mask);
            // The plain ellipse keeps its pen inside the corners, so the wider box is not needed.
            box = corner;
        }
    } else if (ToolIs(tool, 14, 24) || ToolIs(tool, 15, 25)) {
        // Rectangles and rounded rectangles are rasterised the same way with or without
        // anti-aliasing. The corner ellipse is a third of each side: a 90 x 60 box gets radii 15
        // and 10.
        gesture.PathPoints = RectanglePath(d, g);
        box = CornerBox(d, g);
        if (ToolIs(tool, 14, 24))
            TShapeRaster(TClosedShape::Rectangle, d.X, d.Y, g.X, g.Y, 0, 0).Draw(mask);
        else
            TShapeRaster(TClosedShape::RoundRect, d.X, d.Y, g.X, g.Y, std::abs(g.X - d.X) / 3,
                         std::abs(g.Y - d.Y) / 3)
                .Draw(mask);
    } else if (ToolIs(tool, 16, 26)) {
        RegularPolygonCorners(gesture.PathPoints, gesture.PolygonSides, d, g);
        box = PathBox(gesture.PathPoints, mask);
        FilledPolygon(mask, gesture.PathPoints, antialias);
    } else if (ToolIs(tool, kBezierSelection, kBezierCurve)) {
        TMyBezierPointArray points;
        FlattenBezier(points, gesture.BezierPoints, antialias ? 7 : 3);
        if (antialias) {
            for (size_t i = 1; i < points.size(); ++i)
                pix.DrawAALine(mask, points[i - 1].X, points[i - 1].Y, points[i].X, points[i].Y);
        } else {
            canvas.Polyline(points);
        }
    }
}

// Runs after DrawShapeIntoMask, because for most tools it follows the points left in
// gesture.PathPoints.
void StrokeShapeWithBrush(TShapeGesture& gesture, TBitmap& mask, const TShapeOptions& options) {
    if (!options.UseBrush) return;
    const Tmypix& pix = PixelLibrary();
    // At least 1, as the stamp is 2s wide and its levels divide by s.
    const int32_t s = std::max(1, options.BrushSize);
    // The step is a share of the brush size: step 25 of 100 with size 40 gives 10, or 30 with
    // large steps. Without a maximum the spacing is the size itself.
    int32_t spacing = options.BrushStepMaximum > 0
                          ? Round(static_cast<long double>(options.BrushStep) / options.BrushStepMaximum * s)
                          : s;
    if (options.LargeSteps) spacing *= 3;
    spacing = std::max(1, spacing);

    TBitmap stamp, pattern;
    MakeStrokeStamp(stamp, s, options);
    if (options.UsePattern) PrepareTextureBitmap(pattern, options.PatternFile, false, false);
    // A missing pattern gives an empty one: the stroke then goes without it.
    const bool usePattern = options.UsePattern && !pattern.Empty();

    const TPoint d = gesture.Press, g = gesture.Drag;
    const int32_t tool = gesture.Tool;
    std::vector<TPoint> path;
    if (tool == kLasso || tool == kPolygonLasso || ToolIs(tool, 16, 26)) {
        path = gesture.PathPoints;
        // These corners are stored open; repeating the first one strokes the closing side too.
        if (!path.empty()) path.push_back(path.front());
    } else if (ToolIs(tool, 13, 23)) {
        const int32_t n = static_cast<int32_t>(gesture.PathPoints.size()) - 1;
        pix.RotatedEllipsePoints(gesture.PathPoints, n, (d.X + g.X) / 2, (d.Y + g.Y) / 2, std::abs(g.X - d.X) / 2,
                                 std::abs(g.Y - d.Y) / 2, 0);
        path = gesture.PathPoints;
    } else if (ToolIs(tool, kBezierSelection, kBezierCurve)) {
        FlattenBezier(path, gesture.BezierPoints, spacing);
    } else {
        path = gesture.PathPoints;
    }
    pix.StrokePathWithBrushMask(path, spacing, options.BrushDensity, stamp, usePattern, pattern, mask);

    if (ToolIs(tool, 12, 22)) {
        // The shaft is already stroked, so the points can be reused for the head's three corners,
        // closed by repeating the first. If DrawArrowHead returns false, no head is stroked.
        gesture.PathPoints.assign(3, TPoint{});
        if (pix.DrawArrowHead(gesture.PathPoints, mask, d.X, d.Y, g.X, g.Y)) {
            gesture.PathPoints.push_back(gesture.PathPoints.front());
            pix.StrokePathWithBrushMask(gesture.PathPoints, spacing, options.BrushDensity, stamp, usePattern, pattern,
                                        mask);
        }
    }
}

TShapeCommitResult CommitShape(TShapeGesture& gesture, const TShapeOptions& options,
                               const TPaintModeSettings& paint) {
    // Comes first because the mask takes its size from the restored picture. It also happens when
    // the gesture turns out to have no outcome.
    if (UndoBackgroundStream != nullptr && UndoBackgroundStream->Size() > 0)
        RestoreBitmapFromStream(BackgroundBitmap, *UndoBackgroundStream);
    const bool selectionShape = SelectionShapeModeOf(gesture.Tool) == 2;
    // A selection shape never goes onto a layer, even with alpha editing on.
    const bool onLayer = options.LayerAlphaEditing && CurrentLayer >= 1 && !selectionShape;
    // Using the brush turns anti-aliasing off for the shape, whatever the option says.
    const bool antialias = options.Antialias && !options.UseBrush;
    const int32_t margin = ShapeMargin(options);
    // The working picture's pen is the tool's pen, as set at the press.
    BackgroundBitmap.Canvas().Pen.Width = options.PenWidth;

    TBitmap mask;
    PrepareShapeMask(mask, BackgroundBitmap.Width(), BackgroundBitmap.Height(), options);
    // The whole work area is the starting box, and it stays in force for the Bezier tools.
    TRect box{WorkAreaLeft, WorkAreaTop, WorkAreaRight, WorkAreaBottom};
    DrawShapeIntoMask(gesture, box, antialias, mask, BackgroundBitmap);
    StrokeShapeWithBrush(gesture, mask, options);

    TShapeCommitResult result;
    result.Box = GrowShapeBox(box, margin);
    // Has to be read before the path is cleared below, since the lasso's outcome depends on its
    // number of points.
    result.Outcome = ShapeOutcomeOf(gesture);
    if (result.Outcome != TShapeOutcome::Nothing && BusyCursorHook) BusyCursorHook(true);
    if (result.Outcome == TShapeOutcome::Selection) {
        TMemoryStream stream;
        StoreBitmapInStream(mask, stream);
        // The selection receives the whole mask; the box limits only the paint mode.
        CombineShapeIntoSelection(options.SelectionMode, stream);
    } else if (result.Outcome == TShapeOutcome::Applied) {
        result.Apply = ApplyShapeMask(mask, result.Box, onLayer, paint);
    }
    if (result.Outcome != TShapeOutcome::Nothing && BusyCursorHook) BusyCursorHook(false);
    // Empties the path so that no points of this gesture carry over into the next one.
    gesture.PathPoints.clear();
    gesture.PathPointCount = 0;
    return result;
}
