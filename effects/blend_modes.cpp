/*
 * Turns a blend colour, a base colour and a transparency into a result pixel. Modes that treat
 * each channel alone go from BlendPixelCompute through BlendChannel to ChannelResult; the others
 * need the whole pixel, for its luminance or hue, and are worked out in BlendPixelCompute itself.
 * Either way the raw result is then mixed with the base by MixOpacity. BuildBlendTables runs the
 * channel modes over all 65536 pairs of values once per process and keeps the results in
 * BlendTables, which all Tmypix objects share.
 */
#include <cstdlib>
#include <mutex>

#include "effects/blend_modes.h"
#include "effects/color_convert.h"
#include "effects/mypix.h"

// The position is the mode number, so the order must follow TBlendMode. LumaColorize (25) has no
// text here, and indexing with it would run past the end.
const std::array<const char*, kBlendModeCount> kBlendModeNames = {
    "Normal", "Average", "Difference", "Multiply", "Screen",  "Overlay",  "C.Overlay", "Hue",       "Hue&Sat.",
    "HardLight", "SoftLight", "Dodge", "Burn",     "Boost",   "Reflect",  "Glow",      "Heat",      "Freeze",
    "Stamp",  "Additive", "Darker", "Lighter",     "Colorize1", "Colorize2", "Colorize3"};

std::array<tblendarray, 22> BlendTables;

namespace {
// Shared by the whole process, like the tables it guards.
std::once_flag gBlendTablesOnce;

// One channel of a channel mode before the opacity mix: b is the base, l the blend.
int32_t ChannelResult(TBlendMode mode, int32_t l, int32_t b) {
    switch (mode) {
    case TBlendMode::Normal: return l;
    case TBlendMode::Average: return (b + l) / 2;
    case TBlendMode::Difference: return std::abs(b - l);
    // Rounds where Screen and others truncate: 200 over 200 is 156.86 and gives 157, not 156.
    case TBlendMode::Multiply: return Round(l * b / 255.0);
    case TBlendMode::Screen: return 255 - ((255 - b) * (255 - l)) / 255;
    // Mid-grey over mid-grey stays put: with l and b at 128 this is (32768 + 16384 - 16448) / 255
    // = 128.
    case TBlendMode::COverlay: return (2 * l * b + b * b - (2 * l * b * b) / 255) / 255;
    // Mixes the screen result b + l - m and the multiply result m, weighted by the blend: l = 255
    // gives 255 and l = 0 gives 0.
    case TBlendMode::HardLight: {
        const int32_t m = (l * b) / 255;
        return (l * (b + l - m) + (255 - l) * m) / 255;
    }
    case TBlendMode::SoftLight: return std::min(255, Round(b + l * b / 255.0));
    // The test for 255 keeps the divisor from being zero; the tests in Burn, Reflect, Glow, Heat
    // and Freeze do the same for theirs.
    case TBlendMode::Dodge: return l == 255 ? 255 : std::min(255, (b * 256) / (255 - l));
    case TBlendMode::Burn: return l == 0 ? 0 : std::max(0, 255 - ((255 - b) * 256) / l);
    case TBlendMode::Boost: return std::max(0, b - ((255 - l) * (255 - b)) / 255);
    case TBlendMode::Reflect: return l == 255 ? 255 : std::min(255, (b * b) / (255 - l));
    // Reflect with blend and base swapped; Freeze is Heat swapped in the same way.
    case TBlendMode::Glow: return b == 255 ? 255 : std::min(255, (l * l) / (255 - b));
    case TBlendMode::Heat: return l == 0 ? 0 : std::max(0, 255 - ((255 - b) * (255 - b)) / l);
    case TBlendMode::Freeze: return b == 0 ? 0 : std::max(0, 255 - ((255 - l) * (255 - l)) / b);
    // A blend of 128 leaves the base as it is; the sum spans -256 to 509, hence the clamp at both
    // ends.
    case TBlendMode::Stamp: return ClampTo(b + 2 * l - 256, 0, 255);
    case TBlendMode::Additive: return std::min(255, b + l);
    case TBlendMode::Darker: return std::min(b, l);
    case TBlendMode::Lighter: return std::max(b, l);
    default: return l;
    }
}

// Luminance of the base pixel as the pixel modes weigh it.
int32_t BaseLuminance(int32_t r, int32_t g, int32_t b) { return Round(0.35 * r + 0.5 * g + 0.15 * b); }

// A channel scaled by a single-precision factor, at most 255.
int32_t ScaledChannel(int32_t l, float f) { return std::min(255, Round(static_cast<double>(l) * f)); }

// Hue (and with keepSaturation false also saturation) of the blend over the base's HLS.
void HlsMix(bool takeSaturation, int32_t lr, int32_t lg, int32_t lb, int32_t br, int32_t bg, int32_t bb,
            int32_t& outR, int32_t& outG, int32_t& outB) {
    double blendHue, blendLight, blendSat, baseHue, baseLight, baseSat;
    RgbToHls(lr / 255.0, lg / 255.0, lb / 255.0, blendHue, blendLight, blendSat);
    RgbToHls(br / 255.0, bg / 255.0, bb / 255.0, baseHue, baseLight, baseSat);
    double r, g, b;
    // Lightness comes from the base in both cases. A grey blend has hue 0, so without
    // takeSaturation it turns a coloured base red, and with it the result is grey.
    HlsToRgb(blendHue, baseLight, takeSaturation ? blendSat : baseSat, r, g, b);
    outR = Round(r * 255);
    outG = Round(g * 255);
    outB = Round(b * 255);
}
}  // namespace

int32_t Tmypix::BlendChannel(TBlendMode mode, int32_t transparency, int32_t blendValue, int32_t baseValue) const {
    return MixOpacity(transparency, ChannelResult(mode, blendValue, baseValue), baseValue);
}

void Tmypix::BlendPixelCompute(TBlendMode mode, int32_t transparency, int32_t blendR, int32_t blendG, int32_t blendB,
                               int32_t baseR, int32_t baseG, int32_t baseB, int32_t& outR, int32_t& outG,
                               int32_t& outB) const {
    // Returns here because BlendChannel has already mixed in the opacity; falling through to the
    // end would mix it a second time.
    if (IsChannelMode(mode)) {
        outR = BlendChannel(mode, transparency, blendR, baseR);
        outG = BlendChannel(mode, transparency, blendG, baseG);
        outB = BlendChannel(mode, transparency, blendB, baseB);
        return;
    }
    switch (mode) {
    case TBlendMode::Overlay: {
        // One luminance steers all three channels, from multiply at 0 to screen at 255, so a
        // result depends on more than its own channel and cannot come from a 256 × 256 table.
        const int32_t lum = BaseLuminance(baseR, baseG, baseB);
        auto overlay = [lum](int32_t l, int32_t b) {
            const int32_t m = (l * b) / 255;
            return ((l + b - m) * lum + (255 - lum) * m) / 255;
        };
        outR = overlay(blendR, baseR);
        outG = overlay(blendG, baseG);
        outB = overlay(blendB, baseB);
        break;
    }
    case TBlendMode::Hue: HlsMix(false, blendR, blendG, blendB, baseR, baseG, baseB, outR, outG, outB); break;
    case TBlendMode::HueSat: HlsMix(true, blendR, blendG, blendB, baseR, baseG, baseB, outR, outG, outB); break;
    case TBlendMode::Colorize1: {
        // The grey stands in for the base and is also the weight. Grey 128 with a blend channel of
        // 200 gives m = 100 and (228 × 128 + 127 × 100) / 255 = 164.
        const int32_t g = Round(0.33 * baseR + 0.56 * baseG + 0.11 * baseB);
        auto colorize = [g](int32_t l) {
            const int32_t m = (g * l) / 255;
            return ((g + l - m) * g + (255 - g) * m) / 255;
        };
        outR = colorize(blendR);
        outG = colorize(blendG);
        outB = colorize(blendB);
        break;
    }
    case TBlendMode::Colorize2:
    case TBlendMode::Colorize3: {
        // Colorize2 brightens the blend by its own mean as well.
        const double boost = mode == TBlendMode::Colorize2 ? (blendR + blendG + blendB) / 3 / 510.0 + 1 : 1;
        // With Colorize2 the boost runs from 1 for black to 1.5 for a white blend, so f can exceed
        // 1 and ScaledChannel has to cap the result.
        const float f = static_cast<float>(boost * BaseLuminance(baseR, baseG, baseB) / 255);
        outR = ScaledChannel(blendR, f);
        outG = ScaledChannel(blendG, f);
        outB = ScaledChannel(blendB, f);
        break;
    }
    case TBlendMode::LumaColorize: {
        // A base luminance of 127 leaves the blend's brightness alone, and 254 doubles it.
        const float f = static_cast<float>(BaseLuminance(baseR, baseG, baseB) / 127.0);
        double baseY, baseCr, baseCb, y, cr, cb;
        RgbToYCbCr(baseR, baseG, baseB, baseY, baseCr, baseCb);
        RgbToYCbCr(ScaledChannel(blendR, f), ScaledChannel(blendG, f), ScaledChannel(blendB, f), y, cr, cb);
        // Only the luma is taken from the base and only the colour differences from the scaled
        // blend; baseCr, baseCb and y are just required outputs.
        YCbCrToRgbInts(baseY, cr, cb, outR, outG, outB);
        break;
    }
    default: break;  // no such mode: the caller's outputs stay and only the mix applies
    }
    outR = MixOpacity(transparency, outR, baseR);
    outG = MixOpacity(transparency, outG, baseG);
    outB = MixOpacity(transparency, outB, baseB);
}

void Tmypix::BuildBlendTable(TBlendMode mode, tblendarray& table) {
    table.assign(256 * 256, 0);
    for (int32_t i = 0; i < 256; ++i)
        for (int32_t j = 0; j < 256; ++j) {
            int32_t r = 0, g = 0, b = 0;
            // All three channels get the same pair, so any one output serves as the entry. For
            // Multiply, base 100 and blend 200 fill entry 25800 with 78.
            BlendPixel(mode, 0, j, j, j, i, i, i, r, g, b);
            table[static_cast<size_t>(i * 256 + j)] = static_cast<uint8_t>(b);
        }
}

void Tmypix::BuildBlendTables() {
    // Callers arriving while the first one is still filling wait here until it has finished, so
    // nobody goes on with half-filled tables.
    std::call_once(gBlendTablesOnce, [] {
        Tmypix builder;  // without tables, so every entry is computed
        for (int32_t mode = 0; mode < 22; ++mode)
            if (IsChannelMode(static_cast<TBlendMode>(mode)))
                builder.BuildBlendTable(static_cast<TBlendMode>(mode), BlendTables[static_cast<size_t>(mode)]);
    });
    // Set per object and only after call_once returns, so the flag implies that the shared tables
    // are complete.
    fTablesBuilt = true;
}
