/*
 * Changes one pixel at a time by a strength and a colour operand, through functions of one
 * signature that a caller picks by number from Ops_BlendModes. The tonal, channel, ink and texture
 * mixers start from what R, G, B already hold; the gradient, colorize, hue and grey mixers build
 * their result from the operand and overwrite R, G, B. The texture and gradient mixers also read
 * the three variables below, so these must be set before painting.
 */
#include "editing/retouch_mixers.h"

#include "editing/document.h"
#include "effects/color_convert.h"
#include "effects/mypix.h"
#include "platform/arith.h"

TBlendMode TextureBlendMode = TBlendMode::Normal;
TBlendMode GradientBlendMode = TBlendMode::Normal;
std::array<uint8_t, 3 * 256> GradientRamp{};

namespace {

using ld = long double;

// Blends (blend) over (base) with the transparency that keeps 100 - A percent of the base.
void BlendOver(TBlendMode mode, double amount, int32_t blendR, int32_t blendG, int32_t blendB, int32_t baseR,
               int32_t baseG, int32_t baseB, int32_t& R, int32_t& G, int32_t& B) {
    // The base comes in by value, so a mixer may pass R, G, B both as the base and as the result.
    PixelLibrary().BlendPixel(mode, Round(100.0L - amount), blendR, blendG, blendB, baseR, baseG, baseB, R, G, B);
}

// Adds a rounded amount to one ink of the pixel's CMYK form and goes back to RGB; the ink
// is picked by index (0 cyan, 1 magenta, 2 yellow).
void AddToInk(int32_t& R, int32_t& G, int32_t& B, double amount, int ink) {
    int32_t cmy[3], k = 0;
    RgbToCmykInts(R, G, B, cmy[0], cmy[1], cmy[2], k);
    cmy[ink] = Round(static_cast<ld>(cmy[ink]) + amount);
    for (int32_t& v : cmy) v = ClampTo(v, 0, 255);
    // Black counts on top of each ink and the sum stops at 255: an ink of 120 with k = 50 gives
    // 255 - 170 = 85.
    const auto back = [k](int32_t v) { return v + k < 255 ? 255 - (v + k) : 0; };
    R = back(cmy[0]);
    G = back(cmy[1]);
    B = back(cmy[2]);
}

// Applies f to each channel and clamps the three.
template <class F>
void PerChannel(int32_t& R, int32_t& G, int32_t& B, F f) {
    R = f(R);
    G = f(G);
    B = f(B);
    ClampRgbInts(R, G, B);
}

#define ZT_MIXER(name)                                                                                        \
    void name(int32_t& R, int32_t& G, int32_t& B, [[maybe_unused]] const int32_t& ColorR,                     \
              [[maybe_unused]] const int32_t& ColorG, [[maybe_unused]] const int32_t& ColorB,                 \
              [[maybe_unused]] const double& Amount, [[maybe_unused]] const double& PaintSaturation,          \
              [[maybe_unused]] const double& PaintHue, [[maybe_unused]] const double& PaintLightness)

ZT_MIXER(MixTexture) { BlendOver(TextureBlendMode, Amount, ColorR, ColorG, ColorB, R, G, B, R, G, B); }

// Lifts or lowers the mid-tones; 0 and 255 stay.
ZT_MIXER(MixBrightness) {
    const int64_t a = Round(Amount);
    PerChannel(R, G, B, [a](int32_t c) {
        // For c = 128 and a = 50, t is 1625600 / 255 = 6374 and the result (6374 + 32640) / 255 =
        // 152.
        const int64_t t = (2 * (255 - int64_t{c}) * a * c) / 255;
        return static_cast<int32_t>(ClampTo<int64_t>((t + 255 * int64_t{c}) / 255, 0, 255));
    });
}

ZT_MIXER(MixSaturation) {
    // The mean is taken before a channel changes, and the channels move away from it: (200, 100,
    // 60) has m = 120 and at 50 becomes (240, 90, 30), while -100 gives plain grey.
    const int32_t m = Round((static_cast<ld>(R) + G + B) / 3);
    PerChannel(R, G, B, [m, &Amount](int32_t c) { return Round(static_cast<ld>(c - m) * Amount / 100 + c); });
}

ZT_MIXER(MixContrast) {
    PerChannel(R, G, B, [&Amount](int32_t c) { return Round(static_cast<ld>(c - 127) * Amount / 100 + c); });
}

ZT_MIXER(MixRed) {
    R = Round(static_cast<ld>(R) + Amount);
    ClampRgbInts(R, G, B);
}
ZT_MIXER(MixGreen) {
    G = Round(static_cast<ld>(G) + Amount);
    ClampRgbInts(R, G, B);
}
ZT_MIXER(MixBlue) {
    B = Round(static_cast<ld>(B) + Amount);
    ClampRgbInts(R, G, B);
}
ZT_MIXER(MixYellow) { AddToInk(R, G, B, Amount, 2); }
ZT_MIXER(MixMagenta) { AddToInk(R, G, B, Amount, 1); }
ZT_MIXER(MixCyan) { AddToInk(R, G, B, Amount, 0); }

// The gradient entry picked by the operand's grey level, blended over the operand.
ZT_MIXER(MixGradient) {
    const size_t i = static_cast<size_t>(ClampTo((ColorR + ColorG + ColorB) / 3, 0, 255));
    BlendOver(GradientBlendMode, Amount, GradientRamp[3 * i + 2], GradientRamp[3 * i + 1], GradientRamp[3 * i], ColorR,
              ColorG, ColorB, R, G, B);
}

ZT_MIXER(MixColorize) {
    double h = 0, l = 0, s = 0, r = 0, g = 0, b = 0;
    RgbToHls(ColorR / 255.0, ColorG / 255.0, ColorB / 255.0, h, l, s);
    const double d = Amount / 100;
    // Lightness stays the operand's own. Amount counts twice: in the step from the operand's
    // saturation to the paint's, and again in the blend below.
    HlsToRgb(PaintHue, l, PaintSaturation * d + (1 - d) * s, r, g, b);
    const int32_t cr = Round(static_cast<ld>(r) * 255), cg = Round(static_cast<ld>(g) * 255),
                  cb = Round(static_cast<ld>(b) * 255);
    BlendOver(TBlendMode::Normal, Amount, cr, cg, cb, ColorR, ColorG, ColorB, R, G, B);
}

ZT_MIXER(MixHueTurn) {
    double h = 0, l = 0, s = 0, r = 0, g = 0, b = 0;
    RgbToHls(ColorR / 255.0, ColorG / 255.0, ColorB / 255.0, h, l, s);
    // An amount of 100 turns the hue by half a circle: 300 degrees become 480 and wrap to 120.
    h += Amount * 180 / 100;
    if (h > 360) h -= 360;
    HlsToRgb(h, l, s, r, g, b);
    R = Round(255 * static_cast<ld>(r));
    G = Round(255 * static_cast<ld>(g));
    B = Round(255 * static_cast<ld>(b));
}

ZT_MIXER(MixXorAverage) {
    // The sum of two channels fits nine bits and the XOR flips the low eight, so the halved result
    // needs no clamp: 100 + 100 gives 55, then 27; 200 + 200 gives 367, then 183.
    R = Shr((R + ColorR) ^ 255, 1);
    G = Shr((G + ColorG) ^ 255, 1);
    B = Shr((B + ColorB) ^ 255, 1);
}

ZT_MIXER(MixGrey) {
    const int32_t y = Round(0.3L * ColorR + 0.59L * ColorG + 0.11L * ColorB);
    BlendOver(TBlendMode::Normal, Amount, y, y, y, ColorR, ColorG, ColorB, R, G, B);
}

ZT_MIXER(MixDarken) {
    PerChannel(R, G, B, [&Amount](int32_t c) { return Round(c - static_cast<ld>(255 - c) * Amount / 100); });
}

ZT_MIXER(MixScale) {
    PerChannel(R, G, B, [&Amount](int32_t c) { return Round(static_cast<ld>(c) * Amount / 100 + c); });
}

#undef ZT_MIXER

}  // namespace

// The order is tied to the numbers MixerSlotForPaintMode returns: paint mode 3 must find
// MixBrightness in slot 1 and mode 11 MixCyan in slot 9.
const std::array<TRetouchMixer, kMixerSlots> Ops_BlendModes = {
    MixTexture, MixBrightness, MixSaturation, MixContrast, MixRed,        MixGreen,    MixBlue,   MixYellow, MixMagenta,
    MixCyan,    MixGradient,   MixColorize,   MixHueTurn,  MixXorAverage, MixGrey,     MixDarken, MixScale};

int32_t MixerSlotForPaintMode(int32_t paintMode) {
    if (paintMode == 1) return 0;
    if (paintMode >= 3 && paintMode <= 11) return paintMode - 2;
    if (paintMode >= 12 && paintMode <= 14) return 10;
    return -1;
}

double TextureMixerAmount(int32_t maskLevel, int32_t textureIntensity) {
    // Mask level 102 leaves 60 percent, and an intensity of 50 makes that 30.
    return Round((255.0L - maskLevel) / 2.55L * textureIntensity / 100);
}
