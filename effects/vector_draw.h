// Anti-aliased lines drawn pixel by pixel through a canvas, and the flattening of cubic
// Bezier curves into polylines. The pixel library's line, arrow, polygon and ellipse
// drawers (Tmypix) build on these and on the smooth drawing component.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/geometry.h"

class TCanvas;

// A one-pixel Wu line in the canvas's pen colour: a 16-bit error accumulator steps the
// minor axis, and each step splits the pen between two neighbouring pixels by its top byte.
// Both end points are set to the pen colour; equal end points set one pixel.
void DrawWuLine(TCanvas& canvas, int32_t x0, int32_t y0, int32_t x1, int32_t y1);
// An anti-aliased line with a solid core of width + 1 pixels and one blended pixel on
// either side of it. Equal end points draw nothing.
void DrawWideAALine(int32_t width, TCanvas& canvas, int32_t x0, int32_t y0, int32_t x1, int32_t y1);

using TMyBezierPointArray = std::vector<TPoint>;

// Replaces points by the polyline of the cubic curve through the four control points:
// the first control point, the ends of the pieces into which the curve is halved until
// every piece's end points and middle lie closer together than tolerance (squared
// distances below tolerance², 1 for tolerance 0, in single precision), and the last
// control point once more.
void FlattenBezier(TMyBezierPointArray& points, std::span<const TPoint, 4> control, int32_t tolerance);
