// White balance (gray world, a given colour as white, automatic) and the matching of one
// picture's tones to another's histogram.
#pragma once

#include <array>
#include <cstdint>

#include "imaging/color_ops.h"
#include "platform/colors.h"

class TIEBitmap;

// Gains of blue, green and red, in that order.
struct TWhiteBalanceGains {
    double blue = 1;
    double green = 1;
    double red = 1;
};

// Applies the gains to an ie24RGB picture and then restores each pixel's luminance
// (0.3 R + 0.6 G + 0.1 B); strength 255 restores it fully, lower values mix the corrected
// colour back in. rowDone is called after each row with the rows done so far.
void ApplyGainsKeepLuminance(TIEBitmap& bitmap, const TWhiteBalanceGains& gains, int32_t strength,
                             const TRowDoneEvent& rowDone);
// Applies the gains to an ie24RGB picture through HSV: hue and saturation stay those of the
// uncorrected pixel, the value moves toward the corrected one by (255 - strength) / 255.
void ApplyGainsKeepHue(TIEBitmap& bitmap, const TWhiteBalanceGains& gains, int32_t strength,
                       const TRowDoneEvent& rowDone);

// Per channel in storage order the smallest and largest value: bytes of an ie24RGB picture,
// words of an ieRGB48 one. Other formats give minimum 65535 and maximum 0.
void ChannelMinMax(TIEBitmap& bitmap, std::array<int32_t, 3>& minimum, std::array<int32_t, 3>& maximum);

// The gains of the three white balances, measured on an ie24RGB picture.
TWhiteBalanceGains GrayWorldGains(TIEBitmap& bitmap);
TWhiteBalanceGains WhiteAtGains(TIEBitmap& bitmap, TColor white);
TWhiteBalanceGains AutoWhiteGains(TIEBitmap& bitmap);

// Gives target (ie24RGB or ieRGB48) the channel histograms of reference (a non-empty ie24RGB
// picture). Anything else leaves target unchanged.
void MatchHistogram(TIEBitmap& reference, TIEBitmap& target);
// Gives one channel (0 blue, 1 green, 2 red) of an ie24RGB or ieRGB48 picture the
// distribution of refHist, a histogram of refCount values. The last argument is not read.
void MatchChannelHistogram(TIEBitmap& bitmap, int32_t channel, const std::array<uint32_t, 256>& refHist,
                           int32_t refCount, int32_t = 0);
