/*
 * Works out what the pointer grabs on the work area and what the user sees while dragging it.
 * UpdateWorkAreaHover or WorkAreaHoverForMode fills a TWorkAreaHover with mode, proportion and
 * grabbed corner; WorkAreaDragBand turns that and the two drag points into lines in picture
 * coordinates, which DrawWorkAreaBand maps to the view. WorkAreaDragLabels writes the matching
 * texts. The remaining functions do the same kind of work for a layer: a resize frame, and a ghost
 * combined with the view by XOR.
 */
#include "editing/work_area_feedback.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "platform/arith.h"
#include "platform/vcl_bitmap.h"
#include "platform/vcl_canvas.h"

namespace {

// The area must have a size: the proportion divides by its height.
void SetProportion(TWorkAreaHover& hover, const TRect& workArea) {
    const int64_t w = int64_t{workArea.Right} - workArea.Left, h = int64_t{workArea.Bottom} - workArea.Top;
    hover.WorkAreaAspect = static_cast<float>(static_cast<double>(w) / static_cast<double>(h));
    // The inverse is useful for wide areas only: 400 x 200 gives aspect 2 and inverse 0.5, but 200
    // x 400 gives 0.5 and 1. WorkAreaDragBand therefore reads it only when WorkAreaIsWide is set.
    hover.WorkAreaAspectInverse = 1.0f / std::max(hover.WorkAreaAspect, 1.0f);
    hover.WorkAreaIsWide = w >= h;
}

// Right and bottom are exclusive, so the corner's last pixel lies at r - 1 and b - 1. Modes other
// than the four corners leave the stored corner as it was.
void SetGrabbedCorner(TWorkAreaHover& hover, uint8_t mode, const TRect& workArea) {
    const int32_t l = workArea.Left, tp = workArea.Top, r = workArea.Right, b = workArea.Bottom;
    switch (mode) {
        case 9: hover.WorkAreaGrabbedCorner = {l, tp}; break;
        case 10: hover.WorkAreaGrabbedCorner = {r - 1, tp}; break;
        case 11: hover.WorkAreaGrabbedCorner = {l, b - 1}; break;
        case 12: hover.WorkAreaGrabbedCorner = {r - 1, b - 1}; break;
        default: break;
    }
}

}  // namespace

// Gives the reach in picture pixels for about 7 screen pixels: 8 at zoom 1, 15 at zoom 0.5, 2 at
// zoom 7. The added 1 suits the strict comparison in the hover test, so an exact hit still counts
// at high zoom. Zero, negative and NaN zooms give 1.
int32_t HoverTolerance(double zoomFactor) {
    if (!(zoomFactor > 0)) return 1;
    return Round(7.0L / zoomFactor) + 1;
}

void UpdateWorkAreaHover(TWorkAreaHover& hover, bool shiftOnly, int32_t x, int32_t y, const TRect& workArea,
                         double zoomFactor) {
    // Set before the early return, so an empty area leaves the state for drawing a new rectangle.
    hover.WorkAreaDragMode = 0;
    hover.Cursor = kCursorMyCrop;
    const int64_t L = workArea.Left, T = workArea.Top, R = workArea.Right, B = workArea.Bottom;
    // The proportion divides by the height: an empty or inside-out area has no edges to grab.
    if (R <= L || B <= T) return;
    SetProportion(hover, workArea);

    const int64_t t = HoverTolerance(zoomFactor);
    const auto near = [t](int64_t a, int64_t b) { return std::llabs(a - b) < t; };
    const bool insideY = T < y && y < B, insideX = L < x && x < R;
    // Later matches overwrite earlier ones, so the order is the priority: sides, then the move,
    // then corners. With an area of 0, 0, 100, 100 at zoom 1, the point 3, 50 gives mode 3, or 13
    // with shiftOnly, while 3, 3 ends as 9 either way.
    uint8_t mode = 0;
    if (insideY && near(x, L)) mode = 3;
    if (insideY && near(x, R - 1)) mode = 4;
    if (insideX && near(y, T)) mode = 1;
    if (insideX && near(y, B - 1)) mode = 2;
    if (insideY && insideX && shiftOnly) mode = 13;
    if (near(x, R - 1) && near(y, B - 1)) mode = 12;
    if (near(x, L - 1) && near(y, T - 1)) mode = 9;
    if (near(x, R - 1) && near(y, T - 1)) mode = 10;
    if (near(x, L - 1) && near(y, B - 1)) mode = 11;
    hover.WorkAreaDragMode = mode;
    switch (mode) {
        case 1: case 2: hover.Cursor = kCursorVertResize; break;
        case 3: case 4: hover.Cursor = kCursorHorzResize; break;
        case 9: case 12: hover.Cursor = kCursorMyDiagonalResize2K; break;
        case 10: case 11: hover.Cursor = kCursorMyDiagonalResize1K; break;
        case 13: hover.Cursor = kCursorMyMoveCrop; break;
        default: break;
    }
    SetGrabbedCorner(hover, mode, workArea);
}

// Builds the state for a known mode without a pointer position. An empty area skips the
// proportion, which would divide by its height.
TWorkAreaHover WorkAreaHoverForMode(uint8_t mode, const TRect& workArea) {
    TWorkAreaHover hover;
    hover.WorkAreaDragMode = mode;
    if (workArea.Right > workArea.Left && workArea.Bottom > workArea.Top) SetProportion(hover, workArea);
    SetGrabbedCorner(hover, mode, workArea);
    return hover;
}

// At zoom 4 the pen is 3 wide; at zoom 1 or below it is 0.
int32_t WorkAreaBandPenWidth(double zoomFactor) { return zoomFactor > 1 ? Round(zoomFactor) - 1 : 0; }

// Here d is the fixed point of the drag and g the pointer. The side modes draw a closed rectangle
// only if d is the opposite corner, as WorkAreaDragAnchor returns it: for mode 1 that is R - 1, B
// - 1, so the path runs left, up to g.Y, right and back to d.
TWorkAreaBand WorkAreaDragBand(const TWorkAreaHover& hover, const TRect& a, TPoint d, TPoint g) {
    TWorkAreaBand band;
    const int32_t mode = hover.WorkAreaDragMode;
    const int32_t L = a.Left, T = a.Top, R = a.Right, B = a.Bottom;
    // The old area stays visible while a side or corner is dragged; the fifth point closes the
    // loop.
    if (mode != 0 && mode != 13) band.Outline = {{L, T}, {R - 1, T}, {R - 1, B - 1}, {L, B - 1}, {L, T}};
    band.Start = d;
    switch (mode) {
        case 0: band.Band = {{g.X, d.Y}, g, {d.X, g.Y}, d}; break;
        case 1: band.Band = {{L, d.Y}, {L, g.Y}, {d.X, g.Y}, d}; break;
        case 2: band.Band = {{R - 1, d.Y}, {R - 1, g.Y}, {d.X, g.Y}, d}; break;
        case 3: band.Band = {{g.X, d.Y}, {g.X, T}, {d.X, T}, d}; break;
        case 4: band.Band = {{g.X, d.Y}, {g.X, B - 1}, {d.X, B - 1}, d}; break;
        case 9: case 10: case 11: case 12: {
            const TPoint G = hover.WorkAreaGrabbedCorner;
            int32_t u = 0, v = 0;
            // The longer axis follows the pointer and the other is derived from it. For a 400 x
            // 200 area in mode 12, moving 40 right moves the corner 20 down. Modes 10 and 11 lie
            // on the other diagonal, so the derived step changes sign: 40 right in mode 10 means
            // 20 up.
            if (hover.WorkAreaIsWide) {
                u = g.X - G.X;
                v = Round(static_cast<long double>(u) * hover.WorkAreaAspectInverse);
                if (mode == 10 || mode == 11) v = -v;
            } else {
                v = g.Y - G.Y;
                u = Round(static_cast<long double>(v) * hover.WorkAreaAspect);
                if (mode == 10 || mode == 11) u = -u;
            }
            const TPoint corner{G.X + u, G.Y + v};
            // Kept besides the lines because this computed corner, not the pointer, is what
            // CompleteWorkAreaDrag expects as ratioCorner.
            band.WorkAreaRatioCorner = corner;
            band.Band = {{corner.X, d.Y}, corner, {d.X, corner.Y}, d};
            break;
        }
        case 13: {
            const int32_t u = g.X - d.X, v = g.Y - d.Y;
            // A move starts at the shifted top-left corner instead of d, which may lie anywhere
            // inside the area.
            band.Start = {L + u, T + v};
            band.Band = {{R - 1 + u, T + v}, {R - 1 + u, B - 1 + v}, {L + u, B - 1 + v}, {L + u, T + v}};
            break;
        }
        default: break;
    }
    return band;
}

void DrawWorkAreaBand(TBitmap& view, const TWorkAreaBand& band, const std::function<int32_t(float)>& toScreenX,
                      const std::function<int32_t(float)>& toScreenY, int32_t penWidth) {
    TCanvas& canvas = view.Canvas();
    const TPen saved = canvas.Pen;
    // pmNot inverts the pixels under the pen, so drawing the same band again with the same mapping
    // and pen width removes it.
    canvas.Pen.Mode = pmNot;
    canvas.Pen.Width = penWidth;
    canvas.Pen.Style = psSolid;
    const auto path = [&](TPoint start, const std::vector<TPoint>& points) {
        std::vector<TPoint> view{{toScreenX(static_cast<float>(start.X)), toScreenY(static_cast<float>(start.Y))}};
        for (const TPoint& p : points)
            view.push_back({toScreenX(static_cast<float>(p.X)), toScreenY(static_cast<float>(p.Y))});
        canvas.Polyline(view);
    };
    // The outline carries its own starting point as first element, whereas Band is drawn from the
    // separate Start.
    if (!band.Outline.empty())
        path(band.Outline.front(), std::vector<TPoint>(band.Outline.begin() + 1, band.Outline.end()));
    if (!band.Band.empty()) path(band.Start, band.Band);
    canvas.Pen = saved;
}

// The drag points are inclusive pixels, hence the + 1 in sizes: from 10 to 19 is 10 wide, with a
// right margin of 99 - 19 = 80 in a picture 100 wide. Values taken from the area use its exclusive
// right and bottom, so there the picture's full size is the one to subtract from.
TWorkAreaLabels WorkAreaDragLabels(uint8_t mode, const TRect& a, TPoint d, TPoint g, int32_t pictureWidth,
                                   int32_t pictureHeight) {
    TWorkAreaLabels labels;
    const int32_t maxX = pictureWidth - 1, maxY = pictureHeight - 1;
    const int32_t x0 = std::min(d.X, g.X), x1 = std::max(d.X, g.X);
    const int32_t y0 = std::min(d.Y, g.Y), y1 = std::max(d.Y, g.Y);
    const int32_t u = g.X - d.X, v = g.Y - d.Y;
    const int32_t L = a.Left, T = a.Top, R = a.Right, B = a.Bottom;
    const auto n = [](int64_t value) { return std::to_string(value); };
    int64_t w = 0, h = 0, ml = 0, mr = 0, mt = 0, mb = 0;
    switch (mode) {
        case 0:
            labels.Label_Left = "L: " + n(x0);
            labels.Label_Right = "R: " + n(x1);
            labels.Label_Top = "T: " + n(y0);
            labels.Label_Bottom = "B: " + n(y1);
            w = std::abs(u) + 1, h = std::abs(v) + 1;
            ml = x0, mr = maxX - x1, mt = y0, mb = maxY - y1;
            break;
        case 1: case 2:
            labels.Label_Top = "T: " + n(y0);
            labels.Label_Bottom = "B: " + n(y1);
            w = R - L, h = std::abs(v) + 1;
            ml = L, mr = pictureWidth - R, mt = y0, mb = maxY - y1;
            break;
        case 3: case 4:
            labels.Label_Left = "L: " + n(x0);
            labels.Label_Right = "R: " + n(x1);
            w = std::abs(u) + 1, h = B - T;
            ml = x0, mr = maxX - x1, mt = T, mb = pictureHeight - B;
            break;
        case 13:
            labels.Label_Left = "L: " + n(int64_t{L} + u);
            labels.Label_Right = "R: " + n(int64_t{R} - 1 + u);
            labels.Label_Top = "T: " + n(int64_t{T} + v);
            labels.Label_Bottom = "B: " + n(int64_t{B} - 1 + v);
            w = R - L, h = B - T;
            // These margins follow the raw pointer and can turn negative: an area at left 0
            // dragged 5 to the left shows L=-5, although CompleteWorkAreaDrag clamps the final
            // position.
            ml = int64_t{L} + u, mr = maxX - (int64_t{R} - 1 + u), mt = int64_t{T} + v, mb = maxY - (int64_t{B} - 1 + v);
            break;
        default:
            // The corner modes keep the edge and margin texts; the size is not shown.
            labels.Label2 = "";
            return labels;
    }
    labels.Label25 = " Margins: L=" + n(ml) + " R=" + n(mr) + " T=" + n(mt) + " B=" + n(mb);
    labels.Label2 = "Work Area = " + n(w) + " x " + n(h);
    return labels;
}

// Edges are computed from the starting frame S, not from the last F, so repeated moves don't add
// up. Handles 1 to 4 move one side, 5 to 8 two. An edge stops at the opposite one: with S from 10
// to 50 and d.X = 12, x = 30 gives left 28, and x = 90 gives 50.
void UpdateResizeFrame(TResizeFrame& F, const TResizeFrame& S, uint8_t handle, TPoint d, int32_t x, int32_t y) {
    const bool left = handle == 1 || handle == 5 || handle == 7;
    const bool right = handle == 2 || handle == 6 || handle == 8;
    const bool top = handle == 3 || handle == 5 || handle == 6;
    const bool bottom = handle == 4 || handle == 7 || handle == 8;
    // 64-bit sums: a pointer far outside the view must not wrap before the comparison.
    const auto moved = [](int32_t p, int32_t edge, int32_t from) {
        return static_cast<int32_t>(std::clamp<int64_t>(int64_t{p} + edge - from, INT32_MIN, INT32_MAX));
    };
    if (left) F.Left = std::min(S.Right, moved(x, S.Left, d.X));
    if (right) F.Right = std::max(S.Left, moved(x, S.Right, d.X));
    if (top) F.Top = std::min(S.Bottom, moved(y, S.Top, d.Y));
    if (bottom) F.Bottom = std::max(S.Top, moved(y, S.Bottom, d.Y));
    // Right and Bottom are the last pixels inside the frame, so a frame squeezed to one column has
    // width 1, not 0.
    F.Width = F.Right - F.Left + 1;
    F.Height = F.Bottom - F.Top + 1;
}

TRect ResizeFrameViewRect(const TResizeFrame& F, const TLayerViewMapping& view) {
    const int32_t h = view.HalfPixel;
    return {view.ImageToScreenXRound(static_cast<float>(F.Left)) - h, view.ImageToScreenYRound(static_cast<float>(F.Top)) - h,
            view.ImageToScreenXRound(static_cast<float>(F.Right)) - h,
            view.ImageToScreenYRound(static_cast<float>(F.Bottom)) - h};
}

// Clips the moved layer to the view first, then maps the clipped edges back into layer pixels, so
// a layer half outside shows the matching half of its ghost. On false nothing can be drawn, though
// dest, and possibly source, has already been written.
bool LayerGhostRects(const TLayerViewMapping& view, int32_t left, int32_t top, int32_t width, int32_t height,
                     TPoint offset, int32_t viewWidth, int32_t viewHeight, TRect& dest, TRect& source) {
    const int32_t h = view.HalfPixel;
    const int32_t movedLeft = left + offset.X, movedTop = top + offset.Y;
    dest.Left = std::max(0, view.ImageToScreenXRound(static_cast<float>(movedLeft)) - h);
    dest.Top = std::max(0, view.ImageToScreenYRound(static_cast<float>(movedTop)) - h);
    dest.Right = std::min(viewWidth, view.ImageToScreenXRound(static_cast<float>(movedLeft + width)) - h);
    dest.Bottom = std::min(viewHeight, view.ImageToScreenYRound(static_cast<float>(movedTop + height)) - h);
    if (dest.Right <= dest.Left || dest.Bottom <= dest.Top) return false;
    source.Left = view.ScreenToLayerXRound(movedLeft, static_cast<float>(dest.Left));
    source.Top = view.ScreenToLayerYRound(movedTop, static_cast<float>(dest.Top));
    source.Right = view.ScreenToLayerXRound(movedLeft, static_cast<float>(dest.Right));
    source.Bottom = view.ScreenToLayerYRound(movedTop, static_cast<float>(dest.Bottom));
    return source.Right > source.Left && source.Bottom > source.Top;
}

// Applying the same ghost twice with the same rectangles restores the view. Both bitmaps must hold
// three bytes per pixel, as the indexing assumes.
void XorStretchGhost(TBitmap& view, const TRect& dest, const TBitmap& ghost, const TRect& source) {
    const int64_t dw = int64_t{dest.Right} - dest.Left, dh = int64_t{dest.Bottom} - dest.Top;
    const int64_t sw = int64_t{source.Right} - source.Left, sh = int64_t{source.Bottom} - source.Top;
    if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0) return;
    for (int32_t y = std::max(dest.Top, 0); y < std::min(dest.Bottom, view.Height()); ++y) {
        // Scaling starts from the unclipped dest, so cutting the loop to the view does not shift
        // the image. The division picks the nearest lower source row: with 5 rows stretched over
        // 10, row 7 reads row 3. Rows or columns outside the ghost leave the view unchanged.
        const int64_t sy = source.Top + (y - dest.Top) * sh / dh;
        if (sy < 0 || sy >= ghost.Height()) continue;
        const uint8_t* in = ghost.ScanLine(static_cast<int32_t>(sy));
        uint8_t* out = view.ScanLine(y);
        for (int32_t x = std::max(dest.Left, 0); x < std::min(dest.Right, view.Width()); ++x) {
            const int64_t sx = source.Left + (x - dest.Left) * sw / dw;
            if (sx < 0 || sx >= ghost.Width()) continue;
            for (int c = 0; c < 3; ++c) out[3 * x + c] ^= in[3 * sx + c];
        }
    }
}
