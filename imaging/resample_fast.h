// The fast resampling paths: nearest-pixel stretch, fast linear, the projections that keep
// thin lines of scanned pages, the 1-bit to gray paths and the bilinear/bicubic resampler
// on exact cell overlaps. Each writes into a destination the caller allocated at the
// wanted size; only the projections set up the destination's pixel format themselves.
#pragma once

#include <cstdint>

#include "imaging/ie_progress.h"

class TIEBitmap;
class TObject;

// Nearest-pixel stretch for every pixel format: destination column i takes source column
// Trunc(sw / dw * i), rows likewise. A dest in another format is re-laid in source's.
TIEBitmap& _IEBmpStretchEx(TIEBitmap& source, TIEBitmap& dest, TObject* sender, const TIEProgressEvent& onProgress);

// ie24RGB (resp. ie8g) fast linear resampling: blends of two neighbours with a 17-bit
// fraction where enlarging, plain averages where reducing.
void ResampleFastLinear24(TIEBitmap& source, TIEBitmap& dest, TObject* sender, const TIEProgressEvent& onProgress);
void ResampleFastLinearGray(TIEBitmap& source, TIEBitmap& dest);

// Shrinks an ie24RGB (resp. ie1g) page into an ie1g dest so that thin lines survive: with
// whiteWins false a cell turns black when any of its pixels is dark, with true it turns
// white when any is bright.
TIEBitmap& Project24To1Bit(TIEBitmap& source, TIEBitmap& dest, bool whiteWins, TObject* sender,
                           const TIEProgressEvent& onProgress);
TIEBitmap& Project1Bit(TIEBitmap& source, TIEBitmap& dest, bool whiteWins);

// ie1g into ie24RGB gray levels: area averages when reducing both ways, else linear blends.
void Resample1BitLinear(TIEBitmap& source, TIEBitmap& dest);
// The rectangle (x1, y1)-(x2, y2) of an ie1g source as area averages into an ie24RGB dest.
void Subsample1BitToGray(TIEBitmap& source, int32_t x1, int32_t y1, int32_t x2, int32_t y2, TIEBitmap& dest);

// Bilinear (bicubic false) or bicubic resampling weighted by the exact overlaps of source
// and destination cells: ie8g and ie24RGB, resp. ie16gray and ieRGB48.
void ResampleInterp8(TIEBitmap& source, TIEBitmap& dest, bool bicubic, TObject* sender,
                     const TIEProgressEvent& onProgress);
void ResampleInterp16(TIEBitmap& source, TIEBitmap& dest, bool bicubic, TObject* sender,
                      const TIEProgressEvent& onProgress);

// Cubic convolution (a = -1) of four samples at fraction frac between cur and next,
// limited to min .. max.
double CubicInterpolate(double prev, double cur, double next, double frac, double nextNext, double min, double max);
