/*
 * Converts colours between RGB and the HLS, HSV, YCbCr, CMY and CMYK models and derives a few
 * adjustment values from them. The HLS and HSV routines calculate with channels of 0..1 and hues
 * in degrees, while the YCbCr, CMY and CMYK ones take channels as integers of 0..255, so callers
 * have to scale to suit. HlsToRgb gets its channels from HueToChannel, and HueRangeWeight starts
 * from RgbToHls. No routine keeps state between calls.
 */
#include "effects/color_convert.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "effects/mypix.h"
#include "platform/arith.h"

int32_t ClampByte(int32_t value) {
    if (value > 254) return 255;
    if (value < 1) return 0;
    return value;
}

void ClampRgbInts(int32_t& red, int32_t& green, int32_t& blue) {
    red = ClampTo(red, 0, 255);
    green = ClampTo(green, 0, 255);
    blue = ClampTo(blue, 0, 255);
}

// Traces one channel around the colour circle: rising from m1 to m2 over 0..60, level to 180,
// falling until 240, then m1. The hue is wrapped just once, which is enough for the -120..480 that
// HlsToRgb passes for hues of 0..360.
double HueToChannel(double m1, double m2, double hue) {
    if (hue >= 360) hue -= 360;
    else if (hue < 0) hue += 360;
    if (hue < 60) return m1 + (m2 - m1) * hue / 60;
    if (hue < 180) return m2;
    if (hue < 240) return m1 + (m2 - m1) * (240 - hue) / 60;
    return m1;
}

void RgbToHls(double red, double green, double blue, double& hue, double& lightness, double& saturation) {
    const double mx = std::max({red, green, blue});
    const double mn = std::min({red, green, blue});
    lightness = (mx + mn) / 2;
    // Greys leave here with hue 0; for them d is zero, and for black or white the saturation's
    // divisor is zero too.
    if (mx == mn) {
        saturation = 0;
        hue = 0;
        return;
    }
    const double d = mx - mn;
    saturation = lightness >= 0.5 ? d / (2 - mx - mn) : d / (mx + mn);
    double h;
    if (red == mx) h = (green - blue) / d;
    else if (green == mx) h = (blue - red) / d + 2;
    else h = (red - green) / d + 4;
    hue = h * 60;
    // Happens when red is the largest and blue exceeds green: magenta comes out at -60 and becomes
    // 300.
    if (hue < 0) hue += 360;
}

void HlsToRgb(double hue, double lightness, double saturation, double& red, double& green, double& blue) {
    if (saturation == 0) {
        red = green = blue = lightness;
        return;
    }
    // m2 is the highest channel and m1 the lowest, and their mean is the lightness. Hue 30,
    // lightness 0.5 and saturation 1 give m2 = 1 and m1 = 0, hence red 1, green 0.5, blue 0.
    const double m2 = lightness <= 0.5 ? lightness * (1 + saturation) : lightness + saturation - lightness * saturation;
    const double m1 = 2 * lightness - m2;
    red = HueToChannel(m1, m2, hue + 120);
    green = HueToChannel(m1, m2, hue);
    blue = HueToChannel(m1, m2, hue - 120);
}

void MakeRgbTriple(uint8_t red, uint8_t green, uint8_t blue, TBGRTriple& triple) {
    triple.rgbtRed = red;
    triple.rgbtGreen = green;
    triple.rgbtBlue = blue;
}

namespace {
uint8_t ByteOf(double v) { return static_cast<uint8_t>(ClampedRound(v, 0, 255)); }
}  // namespace

void HsvToRgbTriple(double hue, double saturation, double value, TBGRTriple& triple) {
    // Otherwise 360 would fall into sector 6, which has no case below.
    if (hue == 360) hue = 0;
    const double position = hue / 60;
    // Tested ahead of the sector, so a grey is written whatever the hue is.
    if (saturation == 0) {
        const uint8_t v = ByteOf(value * 255);
        MakeRgbTriple(v, v, v, triple);
        return;
    }
    // i is the 60-degree sector and f the position inside it. Of the bytes below, p is the lowest
    // channel, q one that falls through the sector and t one that rises. Hue 75 at full saturation
    // and value gives i = 1, f = 0.25 and the colour 191, 255, 0.
    const int32_t i = Floor(position);
    const double f = position - i;
    const uint8_t v = ByteOf(value * 255);
    const uint8_t p = ByteOf(value * (1 - saturation) * 255);
    const uint8_t q = ByteOf(value * (1 - saturation * f) * 255);
    const uint8_t t = ByteOf(value * (1 - saturation * (1 - f)) * 255);
    switch (i) {
    case 0: MakeRgbTriple(v, t, p, triple); break;
    case 1: MakeRgbTriple(q, v, p, triple); break;
    case 2: MakeRgbTriple(p, v, t, triple); break;
    case 3: MakeRgbTriple(p, q, v, triple); break;
    case 4: MakeRgbTriple(t, p, v, triple); break;
    case 5: MakeRgbTriple(v, p, q, triple); break;
    default: break;
    }
}

void ColorToHsv(int32_t packed, double& hue, double& saturation, double& value) {
    const double red = ((packed >> 16) & 0xFF) / 255.0;
    const double green = ((packed >> 8) & 0xFF) / 255.0;
    const double blue = (packed & 0xFF) / 255.0;
    const double mx = std::max({red, green, blue});
    const double mn = std::min({red, green, blue});
    value = mx;
    // Black has no maximum to divide by and counts as unsaturated, which also sends it through the
    // grey exit below.
    saturation = mx == 0 ? 0 : (mx - mn) / mx;
    if (saturation == 0) {
        hue = 0;
        return;
    }
    const double d = mx - mn;
    if (red == mx) hue = (green - blue) / d * 60;
    else if (green == mx) hue = (blue - red) / d * 60 + 120;
    else hue = (red - green) / d * 60 + 240;
    if (hue < 0) hue += 360;
}

void RgbToYCbCr(int32_t red, int32_t green, int32_t blue, double& y, double& cr, double& cb) {
    y = 0.257 * red + 0.504 * green + 0.098 * blue;
    // The weights of each colour difference add up to zero, so a grey gives none. Those of y add
    // up to 0.859, which the factor 1.164 on the way back undoes: white is 219.045 and returns as
    // 255.
    cr = 0.439 * red - 0.368 * green - 0.071 * blue;
    cb = -0.148 * red - 0.291 * green + 0.439 * blue;
}

void YCbCrToRgbInts(double y, double cr, double cb, int32_t& red, int32_t& green, int32_t& blue) {
    red = ClampedRound(1.164 * y + 1.596 * cr, 0, 255);
    green = ClampedRound(1.164 * y - 0.813 * cr - 0.391 * cb, 0, 255);
    blue = ClampedRound(1.164 * y + 2.018 * cb, 0, 255);
}

void RgbToCmyOffset(int32_t red, int32_t green, int32_t blue, int32_t offset, int32_t& c, int32_t& m, int32_t& y) {
    // The offset takes ink away, down to none: red 200 leaves 25 with an offset of 30, and 0 with
    // 60.
    c = red + offset >= 255 ? 0 : 255 - red - offset;
    m = green + offset >= 255 ? 0 : 255 - green - offset;
    y = blue + offset >= 255 ? 0 : 255 - blue - offset;
}

void RgbToCmykInts(int32_t red, int32_t green, int32_t blue, int32_t& c, int32_t& m, int32_t& y, int32_t& k) {
    c = 255 - red;
    m = 255 - green;
    y = 255 - blue;
    // Black is the share common to all three inks, so at least one of them ends at 0. The colour
    // 200, 100, 50 gives 55, 155, 205, then k = 55 and 0, 100, 150.
    k = std::min({c, m, y});
    if (k > 0) {
        c -= k;
        m -= k;
        y -= k;
    }
}

double HueRangeWeight(int32_t red, int32_t green, int32_t blue, double centreHue, double targetSaturation,
                      double selectivity, bool saturationSwitch) {
    double h, l, s;
    RgbToHls(red / 255.0, green / 255.0, blue / 255.0, h, l, s);
    const float w = static_cast<float>((1 - selectivity) * 140 + 1);
    float lo = static_cast<float>(centreHue - w);
    // Wrapping an end at 0 or 360 makes lo greater than hi, which the branches below take as the
    // sign of a band across red.
    if (lo < 0) lo += 360;
    float hi = static_cast<float>(centreHue + w);
    if (hi > 360) hi -= 360;
    constexpr double pi = std::numbers::pi;
    double weight = 0;
    if (lo <= hi) {
        if (h >= lo && h <= hi) weight = std::sin((h - lo) * pi / (hi - lo));
    } else if (h >= lo) {
        weight = std::sin((h - lo) * pi / (hi + 360.0 - lo));
    } else if (h <= hi) {
        // Here the hue lies past 0, so lo is moved back by a turn. Centre 10 and selectivity 0.8
        // give the band 341 to 39; hue 10 is then 29 of 58 degrees in, the peak of 1.
        weight = std::sin((h - (lo - 360.0)) * pi / (hi + 360.0 - lo));
    }
    if (saturationSwitch) {
        const double near = 1 - std::sqrt(std::abs(targetSaturation - s));
        // An exact saturation match keeps the full weight in both cases. Nearly grey pixels can
        // drop to a tenth of it, others to 0.55.
        weight *= s < 0.1 ? near * 0.9 + 0.1 : near * 0.45 + 0.55;
    }
    return weight;
}

int32_t Tmypix::Convolve3x3Value(std::span<const int32_t, 9> kernel, std::span<const uint8_t, 9> bytes,
                                 int32_t divisor) const {
    int32_t sum = 0;
    // Kernel and bytes are paired by position, so both must list the neighbourhood in the same
    // order.
    for (size_t k = 0; k < 9; ++k) sum += bytes[k] * kernel[k];
    // A divisor of 0 would divide by zero; it counts as 1.
    return ClampedRound(static_cast<double>(sum) / (divisor == 0 ? 1 : divisor), 0, 255);
}

void Tmypix::BuildStretchTable(int32_t lo, int32_t hi, std::span<int32_t, 256> table) const {
    // Keeps the divisor from being zero: lo then maps to 0 and lo + 1 to 255.
    if (hi == lo) hi = lo + 1;
    // Entries are not clamped. With lo 50 and hi 200, index 40 gives -17, so whoever stores them
    // as bytes must limit them first.
    for (int32_t i = 0; i < 256; ++i) table[static_cast<size_t>(i)] = Round(static_cast<double>((i - lo) * 255) / (hi - lo));
}
