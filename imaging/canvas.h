// Painting a rectangle of a picture with one colour (the canvas operations of the processing
// component build on it).
#pragma once

#include <cstdint>

#include "imaging/ie_progress.h"
#include "imaging/ie_types.h"

class TIEBitmap;
class TObject;

// Fills the columns x1 <= x < min(x2, width) and rows y1 <= y < min(y2, height) (x1 and y1
// at least 0) with colour: ie24RGB pixels take it whole, ie1g bits are set when its red is
// not 0 and cleared otherwise; other formats are left unchanged. ie24RGB reports progress
// after each row: Trunc((y - y1 + 1) * (100 / (last row - y1 + 0.5))).
void FillArea(TIEBitmap& bitmap, int32_t x1, int32_t y1, TObject* sender, const TIEProgressEvent& onProgress,
              const TBGRTriple& colour, int32_t x2, int32_t y2);
