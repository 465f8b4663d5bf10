// Resizing a picture read where its rows lie (a BMP kept in memory, bottom-up), without
// copying it into a bitmap first.
#pragma once

#include <cstdint>

#include "effects/mypix.h"

// result becomes what Tmypix::ResizeBilinear32 makes of a 32-bit picture with these rows;
// empty when a side of the result is below 3 (that size has no bilinear form) or there are
// no rows.
void ResizeBilinear32Rows(const TPixelRows& rows, TBitmap& result, int32_t newWidth, int32_t newHeight);
