// The small colour routines every colour operation of the pixel library shares: clamps,
// RGB to and from HLS, HSV, YCbCr, CMY and CMYK, and the weight that limits an adjustment
// to a band of hues. Doubles throughout unless a routine says otherwise.
#pragma once

#include <cstdint>

#include "imaging/ie_types.h"  // TBGRTriple

// Above 254 gives 255, below 1 gives 0.
int32_t ClampByte(int32_t value);
void ClampRgbInts(int32_t& red, int32_t& green, int32_t& blue);

double HueToChannel(double m1, double m2, double hue);
// Channels 0..1; hue in degrees (0 up to 360), lightness and saturation 0..1.
void RgbToHls(double red, double green, double blue, double& hue, double& lightness, double& saturation);
void HlsToRgb(double hue, double lightness, double saturation, double& red, double& green, double& blue);

void MakeRgbTriple(uint8_t red, uint8_t green, uint8_t blue, TBGRTriple& triple);
// A hue of 360 counts as 0; a hue outside 0..360 leaves the triple as it was.
void HsvToRgbTriple(double hue, double saturation, double value, TBGRTriple& triple);
// packed holds blue in bits 0-7, green in 8-15 and red in 16-23 (a 24-bit pixel read as an
// integer, not a TColor).
void ColorToHsv(int32_t packed, double& hue, double& saturation, double& value);

// Luma and colour differences without the +16/+128 offsets; the way back adds none either.
void RgbToYCbCr(int32_t red, int32_t green, int32_t blue, double& y, double& cr, double& cb);
void YCbCrToRgbInts(double y, double cr, double cb, int32_t& red, int32_t& green, int32_t& blue);

void RgbToCmyOffset(int32_t red, int32_t green, int32_t blue, int32_t offset, int32_t& c, int32_t& m, int32_t& y);
void RgbToCmykInts(int32_t red, int32_t green, int32_t blue, int32_t& c, int32_t& m, int32_t& y, int32_t& k);

// How strongly a pixel belongs to the band of hues around centreHue (degrees): a sine
// hump 0..1 over a half-width of (1 - selectivity) × 140 + 1 degrees. With the switch on,
// the weight also falls off with the distance of the pixel's saturation from the target.
double HueRangeWeight(int32_t red, int32_t green, int32_t blue, double centreHue, double targetSaturation,
                      double selectivity, bool saturationSwitch);
