// The multi-stop gradient the gradient tool, the Gradients window and the gradient
// colourings share, and the small typed choices the tone and colour adjustments take, so
// that a caller passing numbers in another order fails to compile.
#pragma once

#include <cstdint>
#include <vector>

#include "imaging/ie_types.h"  // TBGRTriple

// One entry per colour stop in each array, all three of equal length.
struct Tmultigradient {
    // The stop's colour.
    std::vector<TBGRTriple> Colors;
    // Percent of the whole ramp taken by the band that starts at the stop; the last stop's
    // width is not read.
    std::vector<int32_t> Widths;
    // The stop's opacity in percent (100 fully applied); 100 − amount is its transparency.
    std::vector<int32_t> Amounts;
};

enum class Tgradienttype : uint8_t { gtlinear = 0, gtcircular = 1 };

// How a band runs from one stop's colour to the next: straight, squared (slow at the start
// of the band), or held at the band's first colour.
enum class TGradientInterpolation : uint8_t { Straight = 0, Squared = 1, Held = 2 };

// The colour space a brightness or contrast change works in.
enum class TAdjustSpace : uint8_t { RGB = 0, YCbCr = 1, HLS = 2 };

// Limits an adjustment to a band of hues: with Use, every amount of the adjustment is
// scaled per pixel by HueRangeWeight of the pixel with these values.
struct THueRange {
    bool Use = false;
    double CentreHue = 0;         // degrees
    double TargetSaturation = 0;  // 0..1
    double Selectivity = 0;       // 0..1
};

// What the histogram statistics measure: the clipped lower and upper bounds and the mean of
// the luminance and of each channel, all 0..255.
struct TLevelStats {
    int32_t LumLo = 0, LumHi = 255, RedLo = 0, RedHi = 255, GreenLo = 0, GreenHi = 255, BlueLo = 0, BlueHi = 255;
    int32_t MeanLum = 0, MeanRed = 0, MeanGreen = 0, MeanBlue = 0;
};
