// Cropping: to a rectangle, and to the part of the picture that its alpha channel does not
// hide; and the rounded transparent corners of thumbnails.
#pragma once

#include <cstdint>

#include "platform/colors.h"
#include "platform/geometry.h"

class TIEBitmap;

// The box (inclusive) of the pixels whose alpha is not 0; a picture without alpha channel
// gives (0, 0, width - 1, height - 1). When every alpha value is 0 there is no box: Left is
// the width, Top the height and Right and Bottom are -1.
void GetAlphaBoundingBox(TIEBitmap& bitmap, TRect& rect);

// Makes the picture the rectangle x1..x2, y1..y2 (inclusive) of itself, in the same format
// with its palette; an alpha channel is cropped the same way. Parts of the rectangle outside
// the picture take background (for ie1g white when all three channels are above 0) and, in
// the alpha channel, 0. False, and nothing changes, for an empty rectangle or picture.
bool CropIEBitmap(TIEBitmap& bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, TColor background);

// Makes the four corners of the alpha channel transparent along a quarter curve of radii
// radiusX and radiusY. Nothing for an empty picture or a radius of 0. The last three
// arguments are not read.
void RoundAlphaCorners(TIEBitmap& bitmap, int32_t radiusX, int32_t radiusY, int32_t = 0, int32_t = 0, int32_t = 0);
