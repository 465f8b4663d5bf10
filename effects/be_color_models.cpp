/*
 * Converts colours between RGB and several other models, one colour at a time. On the CIELAB side
 * RGB is raised to a gamma, multiplied by a matrix into XYZ and companded into Lab, and the way
 * back undoes these steps in reverse order. The two matrices are the only state that changes, and
 * InitLabMatrices has to fill them before a conversion uses them, which a constant here triggers
 * at start-up. The HSV and HLS functions work directly on the largest and smallest channel, and
 * the hue-band weight builds on the HLS conversion.
 */
#include "effects/be_color_models.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/arith.h"

// Both matrices hold the identity until InitLabMatrices runs. They and the constants below stand
// above kLabMatricesReady because objects of one source file are initialised in the order they are
// defined.
TLabMatrix LabRgbToXyzMatrix = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
TLabMatrix LabXyzToRgbMatrix = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
const TLabVector LabPrimaryX = {0.64f, 0.30f, 0.15f};
const TLabVector LabPrimaryY = {0.33f, 0.60f, 0.06f};
const TLabVector LabWhitePoint = {0.95f, 1.0f, 1.09f};
const float LabGamma = 2.2222223f;

namespace {
// The matrices are ready before any other start-up code of the program runs a conversion.
const bool kLabMatricesReady = (InitLabMatrices(), true);
}  // namespace

// Both work on 1..3 without passing through 0: the successor of 3 is 1, and the predecessor of 1
// is 3.
int32_t NextIndex3(int32_t index) { return index % 3 + 1; }
int32_t PrevIndex3(int32_t index) { return (index + 1) % 3 + 1; }

void MatMulVec3(const TLabMatrix& matrix, const TLabVector& vector, TLabVector& result) {
    // Collected in a local first, so result may be the same object as vector.
    TLabVector r{};
    for (int i = 0; i < 3; ++i) r[i] = matrix[i][0] * vector[0] + matrix[i][1] * vector[1] + matrix[i][2] * vector[2];
    result = r;
}

void InvertMatrix3(const TLabMatrix& matrix, TLabMatrix& result) {
    auto m = [&](int32_t row, int32_t column) { return matrix[row - 1][column - 1]; };
    TLabMatrix cofactor{};
    // Taking the rows and columns in cyclic order gives each cofactor its right sign, so no
    // alternating plus and minus is needed.
    for (int32_t i = 1; i <= 3; ++i)
        for (int32_t j = 1; j <= 3; ++j)
            cofactor[i - 1][j - 1] = m(NextIndex3(i), NextIndex3(j)) * m(PrevIndex3(i), PrevIndex3(j)) -
                                     m(NextIndex3(i), PrevIndex3(j)) * m(PrevIndex3(i), NextIndex3(j));
    const float det = matrix[0][0] * cofactor[0][0] + matrix[0][1] * cofactor[0][1] + matrix[0][2] * cofactor[0][2];
    // A determinant that is infinite or not a number is treated like a singular matrix, which
    // keeps such values out of the result.
    if (det == 0.0f || !std::isfinite(det)) {
        result = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
        return;
    }
    TLabMatrix r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r[j][i] = cofactor[i][j] / det;
    result = r;
}

// The columns of p are the red, green and blue primaries, with z = 1 - x - y, so red has 0.64,
// 0.33, 0.03. Solving for s scales each column so that RGB (1, 1, 1) lands on LabWhitePoint. The
// inverse has to come last, from the finished matrix.
void InitLabMatrices() {
    TLabMatrix p{};
    for (int j = 0; j < 3; ++j) {
        p[0][j] = LabPrimaryX[j];
        p[1][j] = LabPrimaryY[j];
        p[2][j] = 1.0f - LabPrimaryX[j] - LabPrimaryY[j];
    }
    TLabMatrix inverse;
    InvertMatrix3(p, inverse);
    TLabVector s;
    MatMulVec3(inverse, LabWhitePoint, s);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) LabRgbToXyzMatrix[i][j] = p[i][j] * s[j];
    InvertMatrix3(LabRgbToXyzMatrix, LabXyzToRgbMatrix);
}

// The cube root is infinitely steep at 0, so small values use a straight line. Both pieces give
// about 0.2069 at the limit, the very value at which LabExpand changes over; the limits and
// factors of the two functions must be changed together.
float LabCompand(float t) {
    if (t < 0.008856451679f) return t * 7.787037037f + 16.0f / 116.0f;
    return std::cbrt(t);
}

float LabExpand(float t) {
    if (t >= 0.2068965517f) return t * t * t;
    return (t - 4.0f / 29.0f) * 0.1284185493f;
}

void XyzFromRgb(const TLabVector& rgb, TLabVector& xyz) {
    TLabVector linear{};
    // Components of 0 or less become 0, since a negative number raised to a broken power is not a
    // number. RgbFromXyz does the same on the way back.
    for (int i = 0; i < 3; ++i) linear[i] = rgb[i] > 0 ? std::pow(rgb[i], LabGamma) : 0.0f;
    MatMulVec3(LabRgbToXyzMatrix, linear, xyz);
}

void RgbFromXyz(const TLabVector& xyz, TLabVector& rgb) {
    TLabVector linear;
    MatMulVec3(LabXyzToRgbMatrix, xyz, linear);
    for (int i = 0; i < 3; ++i) rgb[i] = linear[i] > 0 ? std::pow(linear[i], 1.0f / LabGamma) : 0.0f;
}

void LabFromXyz(const TLabVector& xyz, TLabVector& lab) {
    // Dividing by the white point makes white 1 in each component, so white gives L = 100 with a
    // and b at 0, and black gives 116 * 16 / 116 - 16 = 0.
    const float fy = LabCompand(xyz[1] / LabWhitePoint[1]);
    const TLabVector r = {116.0f * fy - 16.0f, 500.0f * (LabCompand(xyz[0] / LabWhitePoint[0]) - fy),
                          200.0f * (fy - LabCompand(xyz[2] / LabWhitePoint[2]))};
    lab = r;
}

void XyzFromLab(const TLabVector& lab, TLabVector& xyz) {
    // Solves the formulas of LabFromXyz backwards: L alone gives fy, then a / 500 is added for X
    // and b / 200 is subtracted for Z.
    const float fy = (lab[0] + 16.0f) / 116.0f;
    const TLabVector r = {LabWhitePoint[0] * LabExpand(fy + lab[1] / 500.0f), LabWhitePoint[1] * LabExpand(fy),
                          LabWhitePoint[2] * LabExpand(fy - lab[2] / 200.0f)};
    xyz = r;
}

void LabFromRgb(const TLabVector& rgb, TLabVector& lab) {
    TLabVector xyz;
    XyzFromRgb(rgb, xyz);
    LabFromXyz(xyz, lab);
}

void RgbFromLab(const TLabVector& lab, TLabVector& rgb) {
    TLabVector xyz;
    XyzFromLab(lab, xyz);
    RgbFromXyz(xyz, rgb);
    // Lab can name colours that RGB cannot hold, hence the limits. NaN needs its own test because
    // std::clamp would pass it through.
    for (float& c : rgb) c = std::isnan(c) ? 0.0f : std::clamp(c, 0.0f, 1.0f);
}

void BeMakeBGR(uint8_t red, uint8_t green, uint8_t blue, TBGRTriple& triple) {
    triple.rgbtRed = red;
    triple.rgbtGreen = green;
    triple.rgbtBlue = blue;
}

namespace {
// A float times 255 is exact in a double (24 + 8 significant bits), so the double product is
// the long double one; clamped first, it is well inside RoundSmall's range.
uint8_t UnitToByte(float v) {
    const double x = static_cast<double>(v) * 255.0;
    // Must come before the conversion, because clamping does not remove a NaN.
    if (std::isnan(x)) return 0;
    return static_cast<uint8_t>(ClampTo(RoundSmall(std::clamp(x, -1.0, 256.0)), 0, 255));
}

// fmod(hue, 360) without the library call where the result is plain: a hue within one turn
// either side is itself, and one between one and two turns loses one turn exactly.
float HueWithinTurn(float hue) {
    if (hue > -360.0f && hue < 360.0f) return hue;
    if (hue >= 360.0f && hue < 720.0f) return hue - 360.0f;
    return std::fmod(hue, 360.0f);
}
}  // namespace

void BeHsvToBgr(TBGRTriple& triple, float hue, float saturation, float value) {
    if (saturation == 0.0f) {
        const uint8_t v = UnitToByte(value);
        BeMakeBGR(v, v, v, triple);
        return;
    }
    // A hue one or more turns away names the same colour; NaN is taken as 0.
    float h = std::isfinite(hue) ? HueWithinTurn(hue) : 0.0f;
    // Adding 360 to a tiny negative hue can round to exactly 360, which the next line takes back
    // to 0.
    if (h < 0) h += 360.0f;
    if (h >= 360.0f) h = 0.0f;
    h /= 60.0f;
    // h is within 0..6 here, so the float floor is the integer one.
    const int32_t sector = std::clamp(static_cast<int32_t>(std::floor(h)), 0, 5);
    const float f = h - static_cast<float>(sector);
    // Within a sector one channel stays at v, one at the low value p, and the third falls along q
    // or rises along t. Hue 75 with saturation and value 1 lies in sector 1 with f = 0.25, so red
    // is q = 191, green 255 and blue 0.
    const uint8_t p = UnitToByte(value * (1 - saturation));
    const uint8_t q = UnitToByte(value * (1 - saturation * f));
    const uint8_t t = UnitToByte(value * (1 - saturation * (1 - f)));
    const uint8_t v = UnitToByte(value);
    switch (sector) {
        case 0: BeMakeBGR(v, t, p, triple); break;
        case 1: BeMakeBGR(q, v, p, triple); break;
        case 2: BeMakeBGR(p, v, t, triple); break;
        case 3: BeMakeBGR(p, q, v, triple); break;
        case 4: BeMakeBGR(t, p, v, triple); break;
        default: BeMakeBGR(v, p, q, triple); break;
    }
}

void BeHsvToRgb(uint8_t& red, uint8_t& green, uint8_t& blue, float hue, float saturation, float value) {
    TBGRTriple triple;
    BeHsvToBgr(triple, hue, saturation, value);
    red = triple.rgbtRed;
    green = triple.rgbtGreen;
    blue = triple.rgbtBlue;
}

void BeRgbIntToHsv(float& hue, float& saturation, float& value, int32_t color) {
    const float r = static_cast<float>((color >> 16) & 0xFF) / 255.0f;
    const float g = static_cast<float>((color >> 8) & 0xFF) / 255.0f;
    const float b = static_cast<float>(color & 0xFF) / 255.0f;
    const float max = std::max({r, g, b});
    const float min = std::min({r, g, b});
    value = max;
    // Black is caught here to avoid dividing by 0. Greys also leave with hue 0, so delta is above
    // 0 further down.
    saturation = max == 0.0f ? 0.0f : (max - min) / max;
    if (saturation == 0.0f) {
        hue = 0.0f;
        return;
    }
    const float delta = max - min;
    if (r == max)
        hue = 60.0f * (g - b) / delta;
    else if (g == max)
        hue = 60.0f * (b - r) / delta + 120.0f;
    else
        hue = 60.0f * (r - g) / delta + 240.0f;
    // Red with more blue than green comes out negative: 0xFF0080 gives about -30.1, which becomes
    // 329.9.
    if (hue < 0) hue += 360.0f;
}

void BeRgbToHsv(int32_t red, int32_t green, int32_t blue, float& hue, float& saturation, float& value) {
    // Each channel is limited before packing; otherwise an excess or a sign would spill into the
    // bits of its neighbours.
    const int32_t color = (std::clamp(red, 0, 255) << 16) | (std::clamp(green, 0, 255) << 8) | std::clamp(blue, 0, 255);
    BeRgbIntToHsv(hue, saturation, value, color);
}

void BeRgbToHls(float& hue, float& lightness, float& saturation, float red, float green, float blue) {
    const float max = std::max({red, green, blue});
    const float min = std::min({red, green, blue});
    lightness = (max + min) / 2.0f;
    if (max == min) {
        hue = 0.0f;
        saturation = 0.0f;
        return;
    }
    const float delta = max - min;
    // The divisor is the widest spread possible at this lightness, so a full colour gets 1. At
    // lightness 0.5 both forms divide by 1 and agree, and for components in 0..1 with max above
    // min neither divisor is 0.
    saturation = lightness < 0.5f ? delta / (max + min) : delta / (2.0f - max - min);
    float h;
    if (red == max)
        h = (green - blue) / delta;
    else if (green == max)
        h = (blue - red) / delta + 2.0f;
    else
        h = (red - green) / delta + 4.0f;
    h *= 60.0f;
    if (h < 0) h += 360.0f;
    hue = h;
}

// Follows one channel round the hue circle: it rises from m1 to m2 over 0..60, stays there to 180,
// falls back by 240 and then rests at m1. A single turn is corrected, which suffices for a hue of
// 0..360 shifted by 120 either way.
float BeHueToChannel(float m1, float m2, float hue) {
    if (hue >= 360.0f)
        hue -= 360.0f;
    else if (hue < 0.0f)
        hue += 360.0f;
    if (hue < 60.0f) return m1 + (m2 - m1) * hue / 60.0f;
    if (hue < 180.0f) return m2;
    if (hue < 240.0f) return m1 + (m2 - m1) * (240.0f - hue) / 60.0f;
    return m1;
}

void BeHlsToRgb(float& red, float& green, float& blue, float hue, float lightness, float saturation) {
    if (saturation == 0.0f) {
        red = green = blue = lightness;
        return;
    }
    // m1 and m2 lie equally far from lightness. Lightness 0.5 and saturation 0.6 give 0.8 and 0.2,
    // and with hue 30 red is 0.8, green 0.5 and blue 0.2.
    const float m2 = lightness > 0.5f ? lightness + saturation * (1.0f - lightness) : lightness * (1.0f + saturation);
    const float m1 = 2.0f * lightness - m2;
    red = BeHueToChannel(m1, m2, hue + 120.0f);
    green = BeHueToChannel(m1, m2, hue);
    blue = BeHueToChannel(m1, m2, hue - 120.0f);
}

void BeLuminance(int32_t red, int32_t green, int32_t blue, int32_t& level) { level = BeLuminanceOf(red, green, blue); }

void BeShiftLevel(int32_t red, int32_t green, int32_t blue, int32_t current, int32_t target, int32_t& newRed,
                  int32_t& newGreen, int32_t& newBlue) {
    if (target == current) {
        newRed = red;
        newGreen = green;
        newBlue = blue;
        return;
    }
    const bool darken = target < current;
    float delta, g;
    if (darken) {
        delta = static_cast<float>(std::max(0, target) - current);
        // g tells how near the current level is to the end it moves towards, and is 0 in the other
        // half of the range. At g = 0 every non-zero channel moves by about the same delta; at g =
        // 1 it moves in proportion to its share of current.
        g = current < 127 ? static_cast<float>(127 - current) / 127.0f : 0.0f;
    } else {
        delta = static_cast<float>(std::min(255, target) - current);
        g = current > 127 ? static_cast<float>(current - 127) / 127.0f : 0.0f;
    }
    auto shift = [&](int32_t channel) {
        const float x = static_cast<float>(channel);
        // Going from level 100 to 50, g is 0.21 and a channel of 150 has the reference 139.4, so
        // it drops by 53.8 to 96. The floor of 0.0001 prevents 0 / 0, and a channel at 0 stays at
        // 0.
        const float reference = std::max(g * static_cast<float>(current) + (1.0f - g) * x, 0.0001f);
        const int32_t v = Round(x + x / reference * delta);
        return darken ? std::max(v, 0) : std::min(v, 255);
    };
    newRed = shift(red);
    newGreen = shift(green);
    newBlue = shift(blue);
}

float BeHueRangeWeight(int32_t red, int32_t green, int32_t blue, double centre, double saturationReference,
                       double range, bool useSaturation) {
    float h, l, s;
    BeRgbToHls(h, l, s, static_cast<float>(red) / 255.0f, static_cast<float>(green) / 255.0f,
               static_cast<float>(blue) / 255.0f);
    // A range of 1 leaves 1 degree on either side of centre and a range of 0 leaves 141, so a
    // larger range means a narrower band.
    const float halfWidth = static_cast<float>((1.0 - range) * 140.0 + 1.0);
    double low = centre - halfWidth;
    if (low < 0) low += 360.0;
    double high = centre + halfWidth;
    if (high > 360.0) high -= 360.0;
    double weight = 0.0;
    // Low above high means that the band crosses 0 degrees. Centre 30 with range 0.5 runs from 319
    // to 101; hue 30 is then measured from -41, 71 degrees into a band of 142, and the sine gives
    // its peak of 1. The weight falls to 0 at both edges.
    if (low > high) {
        if (h >= low || h <= high) {
            const double lowFrom = h >= low ? low : low - 360.0;
            weight = std::sin((h - lowFrom) * std::numbers::pi / (high + 360.0 - low));
        }
    } else if (h >= low && h <= high) {
        weight = std::sin((h - low) * std::numbers::pi / (high - low));
    }
    // A saturation equal to the reference leaves the weight as it is, and a distance of 1 cuts it
    // to 0.55, or to 0.1 for nearly grey pixels.
    if (useSaturation) {
        const double r = 1.0 - std::sqrt(std::abs(saturationReference - s));
        weight *= s < 0.1f ? 0.9 * r + 0.1 : 0.45 * r + 0.55;
    }
    return static_cast<float>(weight);
}
