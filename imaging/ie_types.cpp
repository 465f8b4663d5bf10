/*
 * Converts single pixels between RGB and the CIELab, YCbCr and CMYK records, and computes padded
 * row lengths. The way to CIELab linearises each channel, forms x, y and z and passes them through
 * LabF; the way back applies LabInverse, the opposite matrix and Companding, then limits to bytes.
 * The gray weights are the only mutable shared state, and no conversion here reads them.
 */
#include "imaging/ie_types.h"

#include <cmath>

#include "platform/arith.h"

// The three weights sum to 100, so white stays white: 255 * 100 div 100 = 255.
int32_t GrayWeightRed = 21;
int32_t GrayWeightGreen = 71;
int32_t GrayWeightBlue = 8;

void StartUpImvoradefs() {
    GrayWeightRed = 21;
    GrayWeightGreen = 71;
    GrayWeightBlue = 8;
}

void ShutDownImvoradefs() {}

int64_t CalcRowLength(int32_t width, int32_t bitsPerPixel, int32_t alignmentBits) {
    if (width <= 0 || bitsPerPixel <= 0 || alignmentBits <= 0) return 0;
    // Widened before multiplying, since the product can exceed 32 bits.
    const int64_t bits = static_cast<int64_t>(width) * bitsPerPixel;
    // Rounds up to whole 32-bit words: 5 pixels of 24 bits are 120 bits, giving 4 words or 16
    // bytes.
    if (alignmentBits == 32) return ((bits + 31) >> 5) * 4;
    return ((bits + alignmentBits - 1) / alignmentBits) * (alignmentBits / 8);
}

namespace {
// Powers as the colour conversions compute them: an integral exponent by repeated
// squaring, any other as 2 raised to (exponent * log2 base).
long double PowerLD(long double base, long double exponent) {
    // The limit also rejects infinity, which equals its own floor, and so keeps the cast to an
    // integer defined.
    if (exponent == std::floor(exponent) && std::fabs(exponent) <= 1024) {
        long long n = static_cast<long long>(exponent);
        const bool negative = n < 0;
        if (negative) n = -n;
        long double result = 1, b = base;
        while (n) {
            if (n & 1) result *= b;
            b *= b;
            n >>= 1;
        }
        return negative ? 1 / result : result;
    }
    // Needs a positive base; the callers here use fractional exponents only above a positive
    // threshold.
    return std::exp2(exponent * std::log2(base));
}

// The straight line replaces the cube root near zero; both give about 0.2069 at the threshold.
long double LabF(long double t) { return t > 0.008856L ? PowerLD(t, 1.0L / 3.0L) : 7.787L * t + 16.0L / 116.0L; }

long double Linearise(long double c) { return c <= 0.03928L ? c / 12.92L : PowerLD((c + 0.055L) / 1.055L, 2.4L); }

long double Companding(long double c) { return c > 0.0031308L ? 1.055L * PowerLD(c, 1.0L / 2.4L) - 0.055L : 12.92L * c; }

// The branch is chosen on the cube, so a negative f takes the linear side.
long double LabInverse(long double f) {
    const long double f3 = PowerLD(f, 3);
    return f3 > 0.008856L ? f3 : (f - 0.13793103448L) / 7.787L;
}
}  // namespace

TCIELabTriple RGBToCIELab(const TBGRTriple& colour) {
    const long double r = Linearise(colour.rgbtRed / 255.0L);
    const long double g = Linearise(colour.rgbtGreen / 255.0L);
    const long double b = Linearise(colour.rgbtBlue / 255.0L);
    // Dividing x and z by their white values brings white to about 1 on all three axes, so grays
    // get a and b near 0.
    const long double x = (0.412453L * r + 0.35758L * g + 0.180423L * b) / 0.95047L;
    const long double y = 0.212671L * r + 0.71516L * g + 0.072169L * b;
    const long double z = (0.019334L * r + 0.119193L * g + 0.950227L * b) / 1.088883L;
    const long double fx = LabF(x), fy = LabF(y), fz = LabF(z);
    const long double l = y > 0.008856L ? 116.0L * fy - 16.0L : 903.3L * y;
    const long double a = 500.0L * (fx - fy);
    const long double bb = 200.0L * (fy - fz);
    TCIELabTriple out;
    // Truncated, then the low byte of the integer: negative a and b become their
    // two's-complement byte.
    out.l = static_cast<uint8_t>(static_cast<uint32_t>(Trunc(l * 255.0L / 100.0L)));
    out.a = static_cast<int8_t>(static_cast<uint8_t>(static_cast<uint32_t>(Trunc(a))));
    out.b = static_cast<int8_t>(static_cast<uint8_t>(static_cast<uint32_t>(Trunc(bb))));
    return out;
}

TBGRTriple CIELabToRGB(const TCIELabTriple& lab) {
    // The factor is 100/255, undoing the byte scaling of l.
    const long double l = lab.l * 0.39215686275L;
    const long double fy = (l + 16.0L) / 116.0L;
    const long double fx = lab.a / 500.0L + fy;
    const long double fz = fy - lab.b / 200.0L;
    const long double x = LabInverse(fx) * 0.95047L;
    const long double y = LabInverse(fy);
    const long double z = LabInverse(fz) * 1.08883L;
    const long double r = Companding(3.2406L * x - 1.5372L * y - 0.4986L * z);
    const long double g = Companding(-0.9689L * x + 1.8758L * y + 0.0415L * z);
    const long double b = Companding(0.0557L * x - 0.204L * y + 1.057L * z);
    // Colours that RGB cannot hold leave 0..1 and are limited here; the initialiser order is blue,
    // green, red.
    return TBGRTriple{static_cast<uint8_t>(ClampedRound(b * 255.0L, 0, 255)),
                      static_cast<uint8_t>(ClampedRound(g * 255.0L, 0, 255)),
                      static_cast<uint8_t>(ClampedRound(r * 255.0L, 0, 255))};
}

void YCbCrToRGB(TBGRTriple* out, uint8_t y, uint8_t cb, uint8_t cr) {
    // 128 is the neutral chroma value: with cb and cr at 128 all three channels equal y.
    const double r = y + 1.402 * (cr - 128);
    const double g = y - 0.34414 * (cb - 128) - 0.71414 * (cr - 128);
    const double b = y + 1.772 * (cb - 128);
    out->rgbtRed = static_cast<uint8_t>(ClampTo(Trunc(r), 0, 255));
    out->rgbtGreen = static_cast<uint8_t>(ClampTo(Trunc(g), 0, 255));
    out->rgbtBlue = static_cast<uint8_t>(ClampTo(Trunc(b), 0, 255));
}

TBGRTriple CMYKToRGB(const TCMYKQuad& cmyk) {
    // Stored bytes are inverted, so a plain product darkens: c = 200 and k = 128 give red 25600 /
    // 255 = 100.
    return TBGRTriple{static_cast<uint8_t>(cmyk.y * cmyk.k / 255), static_cast<uint8_t>(cmyk.m * cmyk.k / 255),
                      static_cast<uint8_t>(cmyk.c * cmyk.k / 255)};
}

TCMYKQuad RGBToCMYK(const TBGRTriple& rgb) {
    int32_t k = rgb.rgbtRed;
    if (rgb.rgbtGreen > k) k = rgb.rgbtGreen;
    if (rgb.rgbtBlue > k) k = rgb.rgbtBlue;
    // Black would divide by zero; k = 1 with the other bytes 0 still converts back to black.
    if (k == 0) k = 1;
    return TCMYKQuad{static_cast<uint8_t>(rgb.rgbtRed * 255 / k), static_cast<uint8_t>(rgb.rgbtGreen * 255 / k),
                     static_cast<uint8_t>(rgb.rgbtBlue * 255 / k), static_cast<uint8_t>(k)};
}
