// Colour models in single precision: RGB to and from CIELAB through XYZ (the colour filter
// keeps a pixel's lightness with it), and the HSV, HLS and YCbCr conversions, brightness
// measure, level shift and hue-band weight of the adjustment engine.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "imaging/ie_types.h"  // TBGRTriple

// CIELAB set. RGB components 0..1 in the order red, green, blue; Lab is (L, a, b), L 0..100.
using TLabMatrix = std::array<std::array<float, 3>, 3>;  // [row][column]
using TLabVector = std::array<float, 3>;

// Built from the primaries and the white point when the program starts; read-only after.
extern TLabMatrix LabRgbToXyzMatrix;
extern TLabMatrix LabXyzToRgbMatrix;
extern const TLabVector LabPrimaryX;
extern const TLabVector LabPrimaryY;
extern const TLabVector LabWhitePoint;
extern const float LabGamma;

void InitLabMatrices();
int32_t NextIndex3(int32_t index);  // cyclic successor of 1..3
int32_t PrevIndex3(int32_t index);  // cyclic predecessor of 1..3
void MatMulVec3(const TLabMatrix& matrix, const TLabVector& vector, TLabVector& result);
// The inverse by cofactors over the determinant; a singular matrix gives the identity.
void InvertMatrix3(const TLabMatrix& matrix, TLabMatrix& result);
float LabCompand(float t);
float LabExpand(float t);
void XyzFromRgb(const TLabVector& rgb, TLabVector& xyz);
void RgbFromXyz(const TLabVector& xyz, TLabVector& rgb);
void LabFromXyz(const TLabVector& xyz, TLabVector& lab);
void XyzFromLab(const TLabVector& lab, TLabVector& xyz);
void LabFromRgb(const TLabVector& rgb, TLabVector& lab);
// Each component limited to 0..1.
void RgbFromLab(const TLabVector& lab, TLabVector& rgb);

// Adjustment-engine set. Hue in degrees, saturation, value and lightness 0..1.
void BeMakeBGR(uint8_t red, uint8_t green, uint8_t blue, TBGRTriple& triple);
// Any hue is taken modulo 360 (a hue shifted past a full turn still names a colour), and
// every byte of the triple is written.
void BeHsvToBgr(TBGRTriple& triple, float hue, float saturation, float value);
void BeHsvToRgb(uint8_t& red, uint8_t& green, uint8_t& blue, float hue, float saturation, float value);
// color holds red in bits 16..23, green in 8..15, blue in 0..7.
void BeRgbIntToHsv(float& hue, float& saturation, float& value, int32_t color);
void BeRgbToHsv(int32_t red, int32_t green, int32_t blue, float& hue, float& saturation, float& value);
void BeRgbToHls(float& hue, float& lightness, float& saturation, float red, float green, float blue);
float BeHueToChannel(float m1, float m2, float hue);
void BeHlsToRgb(float& red, float& green, float& blue, float hue, float lightness, float saturation);
// Without the +16 and +128 offsets, both ways; the way back limits to 0..255.
// Inline, since the sharpening runs them for every pixel.
inline void BeRgbToYCbCr(int32_t red, int32_t green, int32_t blue, float& y, float& cr, float& cb) {
    const float r = static_cast<float>(red), g = static_cast<float>(green), b = static_cast<float>(blue);
    y = 0.257f * r + 0.504f * g + 0.098f * b;
    cr = 0.439f * r - 0.368f * g - 0.071f * b;
    cb = -0.148f * r - 0.291f * g + 0.439f * b;
}

// ClampedRound(v, 0, 255) of a float without the long double: a value below 0 or above 255
// rounds to a whole number beyond the same end, a NaN gives 0, and in between the float's own
// rounding to the nearest (halves to even) is exact.
inline int32_t BeByteOfFloat(float v) {
    if (v >= 0.0f && v <= 255.0f) return static_cast<int32_t>(std::nearbyint(v));
    return v > 255.0f ? 255 : 0;
}

inline void BeYCbCrToRgb(int32_t& red, int32_t& green, int32_t& blue, float y, float cr, float cb) {
    red = BeByteOfFloat(1.164f * y + 1.596f * cr);
    green = BeByteOfFloat(1.164f * y - 0.813f * cr - 0.391f * cb);
    blue = BeByteOfFloat(1.164f * y + 2.018f * cb);
}

// The engine's brightness of a colour, Round(0.3 R + 0.6 G + 0.1 B): white is 255 and
// every channel counts. Every luminance-mode tone change and "keep luminosity" measure
// goes through this one function. It runs for every pixel of those changes, so it is inline:
// the sum lies in 0..255, where the processor's conversion rounds exact halves to the even
// neighbour as Round does.
inline int32_t BeLuminanceOf(int32_t red, int32_t green, int32_t blue) {
    const float sum = 0.3f * static_cast<float>(red) + 0.6f * static_cast<float>(green) + 0.1f * static_cast<float>(blue);
#if defined(__SSE2__)
    return _mm_cvtss_si32(_mm_set_ss(sum));
#else
    return static_cast<int32_t>(std::nearbyint(sum));
#endif
}
void BeLuminance(int32_t red, int32_t green, int32_t blue, int32_t& level);

// Moves the pixel from level current to level target, the channels in proportion to the
// level near the ends of the range.
void BeShiftLevel(int32_t red, int32_t green, int32_t blue, int32_t current, int32_t target, int32_t& newRed,
                  int32_t& newGreen, int32_t& newBlue);

// Weight 0..1 of the pixel's hue inside the band of hues around centre.
float BeHueRangeWeight(int32_t red, int32_t green, int32_t blue, double centre, double saturationReference,
                       double range, bool useSaturation);
