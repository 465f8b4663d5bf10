// Resampling filters and the filtered resampler: the TResampleFilter kernels, the choice of
// a resampling path for each pixel format and filter, and the separable kernel resampler
// with integer weights. The fast paths it can choose live in resample_fast.h.
#pragma once

#include <cstdint>

#include "imaging/ie_progress.h"
#include "imaging/ie_types.h"

class TBitmap;
class TIEBitmap;
class TObject;

// One byte; the values are part of saved settings and must not change.
enum TResampleFilter : uint8_t {
    rfNone = 0,
    rfTriangle = 1,
    rfHermite = 2,
    rfBell = 3,
    rfBSpline = 4,
    rfLanczos3 = 5,
    rfMitchell = 6,
    rfNearest = 7,
    rfLinear = 8,
    rfFastLinear = 9,
    rfBilinear = 10,
    rfBicubic = 11,
    rfProjectBW = 12,
    rfProjectWB = 13,
};

// The kernels, as functions of the distance in (scaled) source pixels.
double Sinc(double x);
double TriangleFilter(double x);
double HermiteFilter(double x);
double BellFilter(double x);
double BSplineFilter(double x);
double Lanczos3Filter(double x);
double MitchellFilter(double x);
double BoxFilter(double x);
double LinearFilter(double x);

struct TResampleFilterEntry {
    double (*Kernel)(double x);
    double Support;  // radius outside which the kernel is zero
};

// Indexed by TResampleFilter; only the entries rfTriangle .. rfLinear are kernels, the
// others have none and are never looked up.
extern const TResampleFilterEntry ResampleFilterTable[14];

// Resamples source into dest, which already has the wanted size (it is only re-laid for
// the pixel format a 1-bit source needs). When source has an alpha channel, its fully
// transparent ie24RGB pixels are first set to gray 128 (in source too, so that no hidden
// colour bleeds into the visible edge) and the alpha channel is resampled into dest's.
void ResampleAlphaAware(TIEBitmap& source, TIEBitmap& dest, TResampleFilter filter, TObject* sender,
                        const TIEProgressEvent& onProgress);

// Every pixel of an ie24RGB picture whose alpha is 0 becomes color; other formats are left alone.
void SetTransparentToColor(TIEBitmap& bitmap, const TBGRTriple& color);

// Chooses the resampling path for source's pixel format and filter. dest must be allocated
// at the wanted size in source's pixel format (the projections make it ie1g themselves).
// Pairs without a filtered path are stretched to the nearest pixel, so dest is always
// written in full.
void _ResampleEx(TIEBitmap& source, TIEBitmap& dest, TResampleFilter filter, TObject* sender,
                 const TIEProgressEvent& onProgress);

// The kernel resampler (rfTriangle .. rfLinear) of a 24-bit VCL bitmap into dest, made a
// 24-bit bitmap of width x height (both at least 1): the bytes an ie24RGB copy of source
// resampled by _ResampleEx gives, without that copy. False (dest untouched) for other
// filters, other pixel formats or sizes below 1.
bool ResampleKernel24(const TBitmap& source, TBitmap& dest, int32_t width, int32_t height, TResampleFilter filter);

// ie8g to ie8g without progress: the kernels for rfTriangle .. rfLinear, the fast linear
// resampler for rfFastLinear, rfBilinear, rfBicubic and the projections.
void ResampleFilteredGray(TIEBitmap& source, TIEBitmap& dest, TResampleFilter filter);

// ie1g source without progress: into ie24RGB gray levels for every filter but the
// projections, which keep ie1g.
void _Resample1BitEx(TIEBitmap& source, TIEBitmap& dest, TResampleFilter filter);
