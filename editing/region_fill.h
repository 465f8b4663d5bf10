// The paint bucket (a flood from the clicked pixel through neighbours of similar colour)
// and replace colour (every work-area pixel close to the clicked colour): both recolour the
// pixels they take by the current paint mode, inside the work area and an active selection
// (the document's WorkArea* and SelectionActive / SelectionMask), and can smooth the
// region's edge afterwards.
#pragma once

#include <cstdint>

#include "editing/paint_modes.h"
#include "platform/geometry.h"

class TBitmap;
class TMaskArray;

// The options of the fill/replace page.
struct TFillOptions {
    double Tolerance = 0.5;  // the tolerance slider's position / 100
    bool Limit = false;      // the tolerance shrinks with the distance from the click
    bool Antialias = false;  // smooth the region's edge afterwards
};

// The allowed distance at (x, y): the tolerance, or with limit the tolerance times
// 1 - distance / 100 (negative beyond 100 pixels, so nothing is taken there).
double FillAllowedDistance(double tolerance, bool limit, TPoint press, int32_t x, int32_t y);
// Whether each channel lies within 150 x allowed of the reference colour (inclusive).
bool FillColorAccepted(int32_t R, int32_t G, int32_t B, int32_t R0, int32_t G0, int32_t B0, double allowed);
// The tolerance for the remaining neighbours of a step after one was taken.
double UpdatedFillTolerance(double tolerance, int32_t R, int32_t G, int32_t B, int32_t R0, int32_t G0, int32_t B0);

// Floods from press over the 24-bit picture. Returns false, changing nothing, when press lies
// outside the work area or the picture. region, when given, receives the taken pixels (1).
bool PaintBucketFill(TBitmap& picture, TPoint press, const TFillOptions& options, const TPaintModeSettings& paint,
                     TMaskArray* region = nullptr);

// Recolours every work-area pixel close to the colour at press. False, changing nothing,
// when press lies outside the picture.
bool ReplaceColor(TBitmap& picture, TPoint press, const TFillOptions& options, const TPaintModeSettings& paint,
                  TMaskArray* region = nullptr);

// The edge smoothing of both tools, in place: inside the work area less its outer ring, row
// by row, a taken pixel with an untaken four-neighbour gets the rounded mean of its four
// neighbours' current values.
void SmoothRegionEdges(TBitmap& picture, const TMaskArray& region);
