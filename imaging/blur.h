// The separable Gaussian blur of 8-bit gray and 24-bit pictures on a fixed-point kernel, and
// the soft drop shadow built on it.
#pragma once

#include <cstdint>

#include "imaging/ie_progress.h"
#include "imaging/ie_types.h"

class TIEBitmap;
class TObject;

// The kernel: weights for offsets -100..100 as reals and in 16.16 fixed point (their sum is
// about 65536), and the half-width beyond which every weight is 0.
struct TGaussianKernel {
    uint8_t HalfWidth = 1;   // 1 .. 100
    double Values[201] = {};
    int32_t Weights[201] = {};
    double Value(int32_t k) const { return Values[k + 100]; }
    int32_t Weight(int32_t k) const { return Weights[k + 100]; }
};

// v[k] = exp(-((k / radius)^2) / 2); w[k] = Round(v[k] * 65536 / sum of v) half to even;
// the half-width starts at 100 and shrinks while it is above 1 and both outer weights are 0.
// radius must be positive.
void BuildGaussianKernel(TGaussianKernel& kernel, double radius);

// One row of count pixels convolved with the kernel: for each output sample, 32768 plus the
// weighted sum of the samples at offsets -h..h (positions before the row take its first
// pixel, after it its last), shifted right by 16. source and dest must not overlap.
void BlurRow24(const TGaussianKernel& kernel, const uint8_t* source, uint8_t* dest, int32_t count);
void BlurRow8(const TGaussianKernel& kernel, const uint8_t* source, uint8_t* dest, int32_t count);

// The weighted sum both passes reduce to, for blurs that keep their own rows (a column pass
// over a ring of rows): out[i] = (32768 + the sum over j = 0..2h of w[j - h] × taps[j][i])
// shr 16 for i < n, where taps[j] is the run of samples at offset j - h and h the kernel's
// half-width. out may be one of the runs only if no other run overlaps it.
void BlurTaps(const TGaussianKernel& kernel, const uint8_t* const* taps, uint8_t* out, int64_t n);

// Blurs the whole of an ie8g or ie24RGB picture in place, rows first, then columns; other
// formats and a radius that is not positive change nothing. Progress runs over height +
// width steps: Trunc(y * per) after row y of the first pass, then on to Trunc((height +
// width) * per) through the second, per = 100 / (height + width), always below 100.
void GaussianBlurArea(TIEBitmap& bitmap, TObject* sender, const TIEProgressEvent& onProgress, double radius);

// Gives an ie24RGB or ie1g picture a soft shadow of colour cast by its alpha channel (made
// fully opaque when missing): with growCanvas the canvas grows by max(2 * max(|offsetX|,
// |offsetY|) + Trunc(radius * 5), 1) in each direction with the picture centred and the new
// area transparent; the alpha channel, blurred by radius and moved by the offsets, is the
// shadow. Where the picture was transparent the shadow shows in colour (ie1g: black) with
// the shadow's alpha, divided by 3 - intensity / 50 (intensity limited to 0..100);
// half-transparent pixels of a 24-bit picture are laid over the shadow. Other pixel formats
// are left unchanged.
void AddSoftShadowToBitmap(TIEBitmap& bitmap, int32_t offsetX, int32_t offsetY, TObject* sender,
                           const TIEProgressEvent& onProgress, const TBGRTriple& color, bool growCanvas,
                           int32_t intensity, double radius);
