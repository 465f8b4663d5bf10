// The arithmetic of the Gradients window without the window: the stop strip's band edges,
// picking and dragging a band, a stop's width, adding, deleting and reversing stops, the
// hue, saturation and luminosity shift, and the geometry picked in the preview box.
#pragma once

#include <cstdint>
#include <vector>

#include "effects/gradients.h"
#include "platform/geometry.h"

// The right edge, in strip pixels, of each stop's band on a strip of width pixels: each
// band is trunc(width × its percent / 100) wide, the last ends at the strip's width.
std::vector<int32_t> StopEdges(const std::vector<int32_t>& widths, int32_t width);
// The stop whose band holds x; -1 left of the strip or at and beyond its right end.
int32_t PickStop(const std::vector<int32_t>& edges, int32_t x);

// A band drag as it started: the mouse-down x, the selected stop's width and that of the
// neighbour it trades with (the next stop, the previous one for the last stop).
struct TStripDrag {
    int32_t StartX = 0;
    int32_t StopWidth = 0;
    int32_t NeighbourWidth = 0;
};
TStripDrag BeginStripDrag(const Tmultigradient& g, int32_t stop, int32_t x);
// Moves the boundary between the stop and its neighbour to the mouse at x on a strip of
// width pixels; the total stays 100. A move that would make either band 0 or narrower is
// not applied (false).
bool DragStrip(Tmultigradient& g, int32_t stop, const TStripDrag& drag, int32_t x, int32_t width);

// Sets the stop's width; its neighbour gives or takes the difference and keeps at least 1.
// Returns the width applied (pulled back when the value asked for would squeeze the
// neighbour).
int32_t SetStopWidth(Tmultigradient& g, int32_t stop, int32_t value);

// A new stop after stop a, fully applied, in colour: every other stop gets round(100 / n)
// percent (n the new count, halves to even), the new one the rest. A gradient holds at most
// 50 stops and no band narrower than 1: where the rest would be less than 1 the first
// stops give one percent each. False (nothing changes) for an a outside the stops or a full
// gradient; else selected becomes a + 1.
bool InsertColor(Tmultigradient& g, int32_t a, const TBGRTriple& colour, int32_t& selected);
// Removes stop a; its band goes to the previous stop (to the next one for the first stop),
// which becomes selected. False with two stops (a gradient keeps at least two) or an a
// outside the stops.
bool DeleteColor(Tmultigradient& g, int32_t a, int32_t& selected);
// The colours and amounts in reverse order; the widths stay where they are.
void InvertOrder(Tmultigradient& g);
// Swaps the stop's colour with its neighbour's in the direction (-1 left, +1 right); the
// selection follows. False at the end of the strip.
bool MoveStopColor(Tmultigradient& g, int32_t& selected, int32_t direction);

// Each stop's colour from saved, shifted in hue (degrees), saturation and luminosity
// (percent, -100..100).
void ApplyHueSaturation(const Tmultigradient& saved, Tmultigradient& g, double hue, double saturation,
                        double luminosity);

// The angle (radians) of the vector from the preview box's centre to (x, y), y downwards;
// the centre column gives pi / 2.
double PreviewAngle(int32_t x, int32_t y, int32_t width, int32_t height);
// The radial centre picked at (x, y): percent of the box, rounded.
TPoint PreviewCenter(int32_t x, int32_t y, int32_t width, int32_t height);
// The exact-angle query's value for an angle in radians, and back.
int32_t AngleToDegrees(double angle);
double DegreesToAngle(double degrees);
