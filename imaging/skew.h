// Skew detection of scanned pages: the page reduced, turned into a 1-bit edge map by a
// Shen-Castan edge detector (infinite symmetric exponential smoothing, band-limited
// Laplacian zero crossings, adaptive gradient, hysteresis), and the tilt of its text lines
// found by a Hough vote of the black pixels.
#pragma once

#include <cstdint>

#include "imaging/ie_progress.h"

class TIEBitmap;
class TObject;

// The detector's settings and, while it runs, its progress.
struct TShenCastanParams {
    int32_t Width = 0;
    int32_t Height = 0;
    double Smoothing = 0.9;      // b of the exponential filter
    double HighThreshold = 22;   // replaced by the estimate from the gradient histogram
    double LowThreshold = 20;
    double Ratio = 0.99;         // share of pixels below the high threshold
    int32_t WindowSize = 7;      // of the adaptive gradient
    uint8_t Hysteresis = 1;      // 1: edges continue down to the low threshold
    int32_t ThinFactor = 0;      // 0: no thinning
    TObject* Sender = nullptr;
    TIEProgressEvent OnProgress;
    double ProgressStep = 100.0 / 6;
};

// dest becomes an ie1g edge map of source's size (source ie24RGB): edges black, the rest
// white; column 0 and the last row are always white. Progress Trunc(k * 100 / 6) after each
// of the six stages (below 100).
void ShenCastanEdges(TIEBitmap& source, TIEBitmap& dest, int32_t windowSize, TObject* sender,
                     const TIEProgressEvent& onProgress, uint8_t hysteresis, int32_t thinFactor, double smoothing,
                     double ratio);

// The angle in degrees, -90 <= angle < 90, of the lines most black pixels of an ie1g
// picture lie on, searched angleRange degrees around the horizontal in steps of precision
// (cut to tenths; 0.1 to 1). 0 for another format, a precision or range outside those
// limits, or a picture without a single black pixel.
double HoughSkewAngle(TIEBitmap& bitmap, TObject* sender, const TIEProgressEvent& onProgress, int32_t angleRange,
                      double precision);

// The skew of a page (ie1g or ie24RGB): reduced to resampleWidth pixels wide unless that is
// below 1 or the width, edge-detected (always for 24-bit pictures, for 1-bit ones with
// edgeDetect), then HoughSkewAngle. A positive result means lines falling to the right as
// seen on screen; Rotate by the result levels them.
double DetectSkewOnBitmap(TIEBitmap& bitmap, int32_t resampleWidth, int32_t angleRange, TObject* sender,
                          const TIEProgressEvent& onProgress, bool edgeDetect, double precision);
