// Two-colour linear gradients for the frames of album pictures and thumbnails.
#pragma once

#include "platform/colors.h"
#include "platform/geometry.h"

class TBitmap;

// Fills rect (right and bottom exclusive, clipped to the bitmap) of a 24-bit bitmap with a
// gradient from colourA at p0 to colourB at p1. Nothing happens when p0 equals p1 or the
// bitmap has another pixel format.
void FillLinearGradient(TBitmap& bitmap, const TRect& rect, TPoint p0, TPoint p1, TColor colourA, TColor colourB);
