// The anti-aliased drawing component: smooth lines, round dots, ellipse outlines and
// regular polygons drawn into a 24-bit copy of a picture, which is then copied back onto
// the picture's canvas. Two pages hold pictures; page numbers 2 to 9 are valid but have no
// picture, so drawing there only moves their pen positions.
//
// The smooth figures take the pen's colour, width, style and mode at each call. They draw
// nothing with the pen modes pmNop, pmNot, pmMergePenNot, pmMaskPenNot, pmMaskNotPen,
// pmNotMerge, pmMask, pmNotMask, pmXor, pmNotXor, nor with the styles psClear and
// psInsideFrame. pmMerge, pmWhite and pmMergeNotPen add the pen colour, white or the
// inverted pen colour (limited to 255); pmCopy, pmBlack and pmNotCopy blend towards the pen
// colour, black or the inverted pen colour. A pixel at distance value d from the figure is
// covered by 1 − d / 1.5 (limited to 0..1). Dash styles apply to SmoothLineTo only.
// Coordinates are the picture's (row 0 at the top); pixels outside the page are skipped.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include "effects/fast_bmp.h"
#include "platform/geometry.h"
#include "platform/object.h"
#include "platform/vcl_canvas.h"

class TSmoothLn {
public:
    TSmoothLn();

    // Width 1, black, solid, pmCopy.
    TPen Pen;
    // White, solid.
    TBrush Brush;
    // Where Draw and DrawRect go (nothing while unset).
    TCanvas* Canvas = nullptr;

    int32_t Page() const { return fPage; }
    // Limited to 0..9.
    void SetPage(int32_t value);
    TColor BackgroundColor() const { return fBackgroundColor; }
    // The colour of hatch and dash gaps of LineTo and Polygon on both pages.
    void SetBackgroundColor(TColor value);
    TBkMode BackgroundMode() const { return fBackgroundMode; }
    void SetBackgroundMode(TBkMode value);

    // The current page's picture; nullptr for pages 2 to 9.
    TFastBMP* PageBitmap();

    void Draw(int32_t x, int32_t y);
    void ExportDraw(TCanvas& canvas, int32_t x, int32_t y);
    // The w × h part of the page whose top-left corner is (sx, sy), drawn at (x, y).
    void DrawRect(int32_t x, int32_t y, int32_t w, int32_t h, int32_t sx, int32_t sy);
    void ExportDrawRect(TCanvas& canvas, int32_t x, int32_t y, int32_t w, int32_t h, int32_t sx, int32_t sy);
    // The current page (or a part of it) onto page targetPage (0 or 1) at (x, y).
    void Copy(int32_t x, int32_t y, int32_t targetPage);
    void CopyRect(int32_t x, int32_t y, int32_t w, int32_t h, int32_t sx, int32_t sy, int32_t targetPage);
    void Erase(TColor color);
    void SetSize(int32_t width, int32_t height);
    void ImportBitmap(TBitmap& bitmap);

    void MoveTo(int32_t x, int32_t y);
    // A plain line with the pen (its mode as raster operation, its style's dashes).
    void LineTo(int32_t x, int32_t y);
    // A plain regular polygon filled with the brush. Sides are limited to 3..60, a radius
    // below 1 counts as 1; vertex i lies at angle i × 2π / sides + angle degrees, at
    // (x + Round(sin × radius), y + Round(cos × radius)).
    void Polygon(int32_t x, int32_t y, int32_t radius, int32_t sides, int32_t angle);
    // The outline of the ellipse inscribed in the rectangle (corners in any order), from
    // the distances to its two focal points. The fifth argument is not used.
    void SmoothEllipse(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t unused);
    void Spot(int32_t x, int32_t y);
    // From the pen position; the last row (steep) or column (shallow) is left to the dot
    // at the start of the next segment or a final Spot.
    void SmoothLineTo(int32_t x, int32_t y);
    // The same line drawn first in black 3 pixels wider.
    void SmoothBorderLineTo(int32_t x, int32_t y);
    void SmoothRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    void SmoothPolyline(std::span<const TPoint> points);
    void SmoothBorderPolyline(std::span<const TPoint> points);
    void SmoothPolygon(int32_t x, int32_t y, int32_t radius, int32_t sides, int32_t angle);
    // A plain polygon filled in the brush colour with a smooth outline.
    void SmoothFilledPolygon(int32_t x, int32_t y, int32_t radius, int32_t sides, int32_t angle);
    void SmoothBorderPolygon(int32_t x, int32_t y, int32_t radius, int32_t sides, int32_t angle);
    void StyleChanged(TObject*) {}

    TPoint PenPos() const { return fCurrentPoints[static_cast<size_t>(fPage)]; }

private:
    TPoint& Position() { return fCurrentPoints[static_cast<size_t>(fPage)]; }
    TFastBMP* PageAt(int32_t page);
    void ApplyBackground();
    void Bordered(const std::function<void()>& draw);

    TPen fSavePen;
    std::array<std::unique_ptr<TFastBMP>, 2> fBitmapPages;
    std::array<TPoint, 10> fCurrentPoints{};
    int32_t fPage = 0;
    TColor fBackgroundColor = 0x808080;
    TBkMode fBackgroundMode = bkClear;
};
