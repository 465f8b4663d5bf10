// What a drag with the selection and shape tools shows on the working picture while the
// button is held: rubber bands drawn with the inverting pen (each call erases the band of
// the previous call by drawing it again), the free-hand path, the select-by-painting brush
// and the moved selection, plus the picture rectangle each tick must refresh. The main
// window's drag timer calls RenderDragOnPicture and copies the rectangle into the view.
#pragma once

#include <cstdint>
#include <vector>

#include "editing/editor_helpers.h"  // TBrushShapeArray
#include "platform/geometry.h"

class TBitmap;
class TMaskArray;

// The free-hand path: index 0 is the press point, the drag points follow at 1..count.
struct TFreehandPath {
    std::vector<TPoint> PathPoints = std::vector<TPoint>(100000);
    int32_t PathPointCount = 0;
};

// Clamps g into the work area (right and bottom exclusive, so to Right - 1 and Bottom - 1)
// and stores it when it differs by more than half a pixel from the point before the last
// stored one, so a resting pointer stores one repeated point and then nothing. The array
// grows by 100000 entries when it is nearly full; false when it cannot grow (the gesture
// must end; nothing was written).
[[nodiscard]] bool StoreFreehandPoint(TFreehandPath& path, TPoint& g, const TRect& workArea);

// The smallest and largest x and y over points; the number of points looked at (0, and the
// bounds untouched, for none).
int32_t PathBounds(const std::vector<TPoint>& points, int32_t& minX, int32_t& maxX, int32_t& minY, int32_t& maxY);

// The select-by-painting brush of size s at g: every pixel of the work area under the part of
// mask darker than meanLevel joins the selection; a pixel that joins is inverted in picture
// (24-bit) to show it, so painting over the same place again inverts nothing more.
void PaintSelectionBrush(TBitmap& picture, TMaskArray& selection, const TBrushShapeArray& mask, int64_t meanLevel,
                         int32_t s, TPoint g, const TRect& workArea);

// The view of a selection being moved from d to g: every view pixel (vx, vy) of view inside
// rect (right and bottom exclusive) shows the picture pixel p = (pictureX[vx - rect.Left],
// pictureY[vy - rect.Top]), inverted when the selection holds p + d - g. View pixels whose p
// lies outside the picture are left alone. view and picture 24-bit.
void RenderMovedSelection(TBitmap& view, const TBitmap& picture, const TMaskArray& selection, TPoint d, TPoint g,
                          const TRect& rect, const std::vector<int32_t>& pictureX, const std::vector<int32_t>& pictureY);

// The corners of a rounded rectangle's outline (corner ellipse ew x eh), for drawing it as a
// polygon with the inverting pen.
std::vector<TPoint> RoundRectOutline(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t ew, int32_t eh);

// One drag tick of the selection and shape tools, on the working picture.
struct TDragGesture {
    int32_t Tool = 0;
    TPoint MouseDown;  // d
    TPoint Drag;       // g; the free-hand tools clamp it in place
    TPoint LastDrag;   // l: the band drawn at the previous tick
    int32_t PenSize = 1;
    int32_t PolygonSides = 5;
    uint8_t SelectionShapeMode = 0;  // 2 for the selection shape tools
    double ZoomFactor = 1;
    TRect WorkArea;
    TBitmap* Picture = nullptr;  // the working picture, its canvas's pen prepared at the press
    TFreehandPath* Path = nullptr;
    // select by painting
    TMaskArray* Selection = nullptr;
    const TBrushShapeArray* BrushMask = nullptr;
    int64_t BrushMeanLevel = 0;
    int32_t BrushSize = 0;
    // the object stamp's picture size and the deformer's radius, for their refresh
    int32_t StampWidth = 0, StampHeight = 0;
    int32_t DeformerRadius = 0;
};

// Draws the tool's step on the picture and returns the picture rectangle to refresh (left
// and top inclusive, right and bottom inclusive). Tools without a step here return an empty
// rectangle (right < left). ok turns false when the free-hand path could not grow: the
// gesture ends cleanly.
TRect RenderDragOnPicture(TDragGesture& gesture, bool& ok);

// The refresh rectangle of the free-hand tools around g: m = 80 div round(zoom / 2 + 1) +
// 2 pen when zoomed in, else 80 + 2 pen.
int32_t FreehandRefreshMargin(double zoomFactor, int32_t penSize);
