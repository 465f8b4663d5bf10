// Tone and colour adjustments of a rectangle, pixel by pixel: shadows, midtones and
// highlights, contrast about a pivot, brightness in a chosen colour space, the tone modes,
// saturation in RGB and HLS, and colour replacement. Most can be limited to a band of hues,
// which scales every amount per pixel by how strongly the pixel belongs to the band.
#include <algorithm>
#include <cmath>

#include "effects/color_convert.h"
#include "effects/mypix.h"
#include "effects/rect_pixels.h"

namespace {

// The area of the bitmap an adjustment changes; false when there is none. The bitmap
// becomes 24-bit.
bool PrepareArea(TBitmap& bitmap, int32_t left, int32_t top, int32_t right, int32_t bottom, TSpan2D& area) {
    // The conversion must come first, since the pixel code below addresses three bytes per pixel
    // in the order blue, green, red. It runs before the clipping, so the format changes even when
    // the area turns out empty.
    ConvertPixelFormat(bitmap, pf24bit);
    return ClipToBitmap(bitmap, left, top, right, bottom, area);
}

// The pixel's weight in the hue band, 1 when no band is asked for.
double WeightOf(const THueRange& range, const uint8_t* p, bool saturationSwitch) {
    if (!range.Use) return 1;
    // The weight function takes red, green, blue while the bytes lie as blue, green, red, hence
    // the falling indices.
    return HueRangeWeight(p[2], p[1], p[0], range.CentreHue, range.TargetSaturation, range.Selectivity,
                          saturationSwitch);
}

// An integer amount scaled by the weight, rounded to nearest.
int32_t Weighted(int32_t amount, double weight) { return weight == 1 ? amount : Round(amount * weight); }

// Takes wide integers because the adjustments may overshoot on either side. Clamping has to come
// before the narrowing: a plain cast would turn 260 into 4.
void StoreClamped(uint8_t* p, int64_t red, int64_t green, int64_t blue) {
    p[0] = static_cast<uint8_t>(ClampTo<int64_t>(blue, 0, 255));
    p[1] = static_cast<uint8_t>(ClampTo<int64_t>(green, 0, 255));
    p[2] = static_cast<uint8_t>(ClampTo<int64_t>(red, 0, 255));
}

// Channels 0..1 back to bytes.
void StoreUnit(uint8_t* p, double red, double green, double blue) {
    p[0] = static_cast<uint8_t>(ClampedRound(blue * 255, 0, 255));
    p[1] = static_cast<uint8_t>(ClampedRound(green * 255, 0, 255));
    p[2] = static_cast<uint8_t>(ClampedRound(red * 255, 0, 255));
}

double Unit(double v) { return ClampTo(v, 0.0, 1.0); }

// A hue moved by any number of degrees, brought into 0..360: HlsToRgb wraps a hue only once,
// so a shift of a full circle or more would otherwise give a wrong colour.
double WrapHue(double hue) {
    // An infinite or NaN hue has no remainder, so it falls back to 0 instead of spreading NaN into
    // the pixel.
    if (!std::isfinite(hue)) return 0;
    const double h = std::fmod(hue, 360.0);
    // fmod keeps the sign of its first argument: -390 leaves -30, which becomes 330 here.
    return h < 0 ? h + 360 : h;
}

}  // namespace

// Applies midtones, then shadows, then highlights, each on the channels left by the step before.
// Nothing is clamped until the final store, so a value may pass 255 in one step and be brought
// back by the next.
void Tmypix::AdjustShadowsMidHighlights(bool byLuminance, TBitmap& bitmap, int32_t left, int32_t top, int32_t right,
                                        int32_t bottom, int32_t shadows, int32_t midtones, int32_t highlights,
                                        const THueRange& hueRange) const {
    TSpan2D area;
    if (!PrepareArea(bitmap, left, top, right, bottom, area)) return;
    ForEachPixel24(bitmap, area, [&](uint8_t* p) {
        const double w = WeightOf(hueRange, p, false);
        // Note the letters: l carries the midtones amount and m the shadows amount.
        const int64_t l = Weighted(midtones, w), m = Weighted(shadows, w), h = Weighted(highlights, w);
        int64_t c[3] = {p[2], p[1], p[0]};
        // The luminance is measured once, before any step, so in the byLuminance variant all three
        // steps judge the pixel by its original brightness.
        const int64_t a = (55 * c[1] + 30 * c[0] + 15 * c[2]) / 100;
        if (l != 0) {
            for (int64_t& v : c) {
                // A parabola that is zero at 0 and 255 and highest in the middle, so black and
                // white stay put. For v = 128 and l = 50, t is 2 × 50 × 127 × 128 / 255 = 6374,
                // and the channel becomes (255 × 128 + 6374) / 255 = 152.
                const int64_t t = byLuminance ? (2 * (255 - a) * l * a) / 255 : (2 * l * (255 - v) * v) / 255;
                v = (255 * v + t) / 255;
            }
        }
        if (m != 0) {
            const double shade = (255 - a) / 255.0;
            // The lift is full at black and fades to nothing at white, by the square of the
            // darkness for luminance and linearly per channel. A channel of 51 with m = 50 gains
            // 0.8 × 50 = 40.
            for (int64_t& v : c) v += byLuminance ? Round(shade * shade * m) : Round((255 - v) / 255.0 * m);
        }
        if (h != 0) {
            // By luminance, all channels move by the same amount, which grows with brightness;
            // otherwise each channel is scaled. With h = 51, a channel of 200 becomes 306 × 200 /
            // 255 = 240.
            for (int64_t& v : c) v = byLuminance ? v + (a * h) / 255 : ((h + 255) * v) / 255;
        }
        StoreClamped(p, c[0], c[1], c[2]);
    });
}

void Tmypix::AdjustContrastAroundMean(TAdjustSpace space, int32_t pivot, TBitmap& bitmap, int32_t left, int32_t top,
                                      int32_t right, int32_t bottom, int32_t amount,
                                      const THueRange& hueRange) const {
    TSpan2D area;
    if (!PrepareArea(bitmap, left, top, right, bottom, area)) return;
    ForEachPixel24(bitmap, area, [&](uint8_t* p) {
        const int32_t k = Weighted(amount, WeightOf(hueRange, p, false));
        if (space == TAdjustSpace::RGB) {
            int64_t c[3] = {p[2], p[1], p[0]};
            if (k > 0) {
                const double t = static_cast<float>(pivot / 255.0);
                // Raising contrast stretches the window lo..hi to 0..255, placed so that the pivot
                // keeps its value. For pivot 51 and k = 100 the window is 20..175, and 51 maps to
                // 31 × 255 / 155 = 51.
                const int32_t lo = Round(k * t), hi = Round(255 - k * (1 - t));
                // At k = 255 the window closes to zero width. The minimum of 1 avoids dividing by
                // zero and turns the stretch into a threshold at the pivot.
                const int32_t v = std::max(1, hi - lo);
                for (int64_t& x : c) x = Round(static_cast<double>(x - lo) * 255 / v);
            } else {
                // Zero or a negative amount draws the channel towards the pivot: with k = -51 and
                // pivot 128, a value of 228 becomes 208, and k = -255 flattens everything to the
                // pivot.
                for (int64_t& x : c) x += ((x - pivot) * k) / 255;
            }
            StoreClamped(p, c[0], c[1], c[2]);
        } else if (space == TAdjustSpace::YCbCr) {
            double y, cr, cb;
            RgbToYCbCr(p[2], p[1], p[0], y, cr, cb);
            // Only the luma is spread about the pivot; cr and cb go back as they came, so the
            // colour part is kept.
            y = ClampTo(y + k * (y - pivot) / 255, 0.0, 255.0);
            int32_t r, g, b;
            YCbCrToRgbInts(y, cr, cb, r, g, b);
            StoreClamped(p, r, g, b);
        } else {
            double h, l, s, r, g, b;
            RgbToHls(p[2] / 255.0, p[1] / 255.0, p[0] / 255.0, h, l, s);
            // Here the centre is fixed at half lightness, the pivot is not used, and the amount
            // counts as a percentage: with k = 50, a lightness of 0.7 becomes 0.8.
            l = Unit(l + k / 100.0 * (l - 0.5));
            HlsToRgb(h, l, s, r, g, b);
            StoreUnit(p, r, g, b);
        }
    });
}

void Tmypix::AdjustBrightnessBySpace(TAdjustSpace space, int32_t curve, TBitmap& bitmap, int32_t left, int32_t top,
                                     int32_t right, int32_t bottom, int32_t amount,
                                     const THueRange& hueRange) const {
    TSpan2D area;
    // The curve matters in RGB alone, so the other spaces accept any value. The test stands before
    // PrepareArea so that a refused call leaves the pixel format as it was.
    if (space == TAdjustSpace::RGB && (curve < 0 || curve > 3)) return;
    if (!PrepareArea(bitmap, left, top, right, bottom, area)) return;
    ForEachPixel24(bitmap, area, [&](uint8_t* p) {
        const int64_t k = Weighted(amount, WeightOf(hueRange, p, false));
        if (space == TAdjustSpace::RGB) {
            int64_t c[3] = {p[2], p[1], p[0]};
            for (int64_t& v : c) {
                // Curve 0 closes part of the gap to white (55 with k = 51 becomes 95), 1 is the
                // per-channel midtone parabola of AdjustShadowsMidHighlights, 2 scales the channel
                // so black stays black, and 3 adds the same amount everywhere.
                switch (curve) {
                case 0: v += (k * (255 - v)) / 255; break;
                case 1: v = ((v * k * (510 - 2 * v)) / 255 + 255 * v) / 255; break;
                case 2: v += (k * v) / 255; break;
                default: v += k; break;
                }
            }
            StoreClamped(p, c[0], c[1], c[2]);
        } else if (space == TAdjustSpace::YCbCr) {
            double y, cr, cb;
            RgbToYCbCr(p[2], p[1], p[0], y, cr, cb);
            // The divisor 510 makes an amount of 255 close half the gap to white: a luma of 55
            // becomes 155.
            y = std::min(255.0, y + k * (255 - y) / 510);
            int32_t r, g, b;
            YCbCrToRgbInts(y, cr, cb, r, g, b);
            StoreClamped(p, r, g, b);
        } else {
            double h, l, s, r, g, b;
            RgbToHls(p[2] / 255.0, p[1] / 255.0, p[0] / 255.0, h, l, s);
            // An amount of 400 would reach full lightness; 100 closes a quarter of the gap, so 0.2
            // becomes 0.4.
            l = Unit(l + (1 - l) * k / 400);
            HlsToRgb(h, l, s, r, g, b);
            StoreUnit(p, r, g, b);
        }
    });
}

void Tmypix::AdjustToneByMode(uint8_t mode, TBitmap& bitmap, int32_t left, int32_t top, int32_t right, int32_t bottom,
                              int32_t percent) const {
    TSpan2D area;
    if (mode < 1 || mode > 17) return;
    if (!PrepareArea(bitmap, left, top, right, bottom, area)) return;
    const double pc = percent / 100.0;
    ForEachPixel24(bitmap, area, [&](uint8_t* px) {
        if (mode == 17) {
            double h, l, s, r, g, b;
            RgbToHls(px[2] / 255.0, px[1] / 255.0, px[0] / 255.0, h, l, s);
            // Mode 17 reads the percent argument as degrees of hue rotation, not as a fraction,
            // which is why the raw value is used instead of pc.
            HlsToRgb(WrapHue(h + percent), l, s, r, g, b);
            StoreUnit(px, Unit(r), Unit(g), Unit(b));
            return;
        }
        if (mode >= 8) {
            // One channel alone: 8, 11, 14 red, 9, 12, 15 green, 10, 13, 16 blue.
            const int32_t byteIndex = 2 - (mode - 8) % 3;
            const double v = px[byteIndex] / 255.0;
            double out;
            // The three groups scale the channel, add a mix that favours dark values, or move it
            // towards full. For v = 0.4 and 50 percent they give 0.6, 0.67 and 0.7.
            if (mode <= 10) out = v + pc * v;
            else if (mode <= 13) out = v + pc * (0.3 * v + 0.7 * (1 - v));
            else out = v + pc * (1 - v);
            px[byteIndex] = static_cast<uint8_t>(ClampedRound(Unit(out) * 255, 0, 255));
            return;
        }
        double c[3] = {px[2] / 255.0, px[1] / 255.0, px[0] / 255.0};
        // Taken before the loop because the loop overwrites c; mode 3 must compare each channel
        // with the untouched mean. At -100 percent that mode leaves plain grey.
        const double mean = (c[0] + c[1] + c[2]) / 3;
        constexpr double kChannelContrast[3] = {0.23, 0.7, 0.07};
        for (int32_t i = 0; i < 3; ++i) {
            double& v = c[i];
            switch (mode) {
            case 1: v = v + pc * (1 - v); break;
            case 2: v = v + pc * (v - 0.5); break;
            case 3: v = v + pc * (v - mean); break;
            case 4: v = v + pc * v; break;
            // The two terms add up to pc × (0.6 - 0.2 × v), so black gains 0.6 × pc and a full
            // channel 0.4 × pc.
            case 5: v = v + v * 0.4 * pc + 0.6 * pc * (1 - v); break;
            case 6: v = v + kChannelContrast[i] * pc * (v - 0.5); break;
            // Only mode 7 arrives here: the range was checked on entry, and modes from 8 up have
            // already returned.
            default: v = v + pc; break;
            }
            v = Unit(v);
        }
        StoreUnit(px, c[0], c[1], c[2]);
    });
}

void Tmypix::AdjustSaturationRgb(TBitmap& bitmap, int32_t left, int32_t top, int32_t right, int32_t bottom,
                                 int32_t redPercent, int32_t greenPercent, int32_t bluePercent,
                                 const THueRange& hueRange) const {
    TSpan2D area;
    if (!PrepareArea(bitmap, left, top, right, bottom, area)) return;
    ForEachPixel24(bitmap, area, [&](uint8_t* p) {
        const double w = WeightOf(hueRange, p, true);
        const int64_t r = p[2], g = p[1], b = p[0];
        const int64_t grey = (r + g + b) / 3;
        // Each channel moves away from the grey mean by its own percentage. For 200, 100, 60 the
        // mean is 120, and 50 percent each gives 240, 90, 30. A pixel with equal channels stays
        // unchanged whatever the amounts.
        StoreClamped(p, r + (Weighted(redPercent, w) * (r - grey)) / 100, g + (Weighted(greenPercent, w) * (g - grey)) / 100,
                     b + (Weighted(bluePercent, w) * (b - grey)) / 100);
    });
}

void Tmypix::AdjustHueSaturation(TBitmap& bitmap, int32_t left, int32_t top, int32_t right, int32_t bottom,
                                 double hueShift, int32_t lightnessPercent, int32_t saturationPercent,
                                 const THueRange& hueRange) const {
    TSpan2D area;
    if (!PrepareArea(bitmap, left, top, right, bottom, area)) return;
    ForEachPixel24(bitmap, area, [&](uint8_t* p) {
        // Every amount follows the band, the hue shift too: a pixel outside the band keeps
        // its hue as it keeps its saturation and lightness.
        const double w = WeightOf(hueRange, p, false);
        const double a = saturationPercent / 100.0 * w, b = lightnessPercent / 100.0 * w, c = hueShift * w;
        double h, l, s, red, green, blue;
        RgbToHls(p[2] / 255.0, p[1] / 255.0, p[0] / 255.0, h, l, s);
        // Mixes 15 percent of a flat shift with 85 percent of one that grows with saturation and
        // lightness. For s = 0.5, l = 0.5 and a = 0.2 this is 0.15 × 0.7 + 0.85 × 0.6 = 0.615.
        // With s = 0 just the flat part acts. It uses the original l, not l2.
        const double s2 = Unit(0.15 * (s + a) + 0.85 * (s + 2 * l * s * a));
        // Three quarters is a plain shift, one quarter grows with the square of the lightness: l =
        // 0.5 and b = 0.2 give 0.1375 + 0.525 = 0.6625.
        const double l2 = Unit(0.25 * (l + l * l * b) + 0.75 * (l + b));
        HlsToRgb(WrapHue(h + c), l2, s2, red, green, blue);
        StoreUnit(p, red, green, blue);
    });
}

void Tmypix::ReplaceColor(TBitmap& bitmap, int32_t left, int32_t top, int32_t right, int32_t bottom,
                          TColor sourceColor, TColor targetColor, int32_t /*reserved1*/, double tolerance,
                          int32_t /*reserved2*/, int32_t /*reserved3*/) const {
    TSpan2D area;
    if (!PrepareArea(bitmap, left, top, right, bottom, area)) return;
    // A TColor holds red in its lowest byte and blue in the third, the reverse of the byte order
    // in the pixel rows.
    const int32_t sourceRed = static_cast<int32_t>(sourceColor & 0xFF), sourceGreen = static_cast<int32_t>((sourceColor >> 8) & 0xFF),
                  sourceBlue = static_cast<int32_t>((sourceColor >> 16) & 0xFF);
    const int32_t targetRed = static_cast<int32_t>(targetColor & 0xFF), targetGreen = static_cast<int32_t>((targetColor >> 8) & 0xFF),
                  targetBlue = static_cast<int32_t>((targetColor >> 16) & 0xFF);
    double hs, ls, ss;
    RgbToHls(sourceRed / 255.0, sourceGreen / 255.0, sourceBlue / 255.0, hs, ls, ss);
    ForEachPixel24(bitmap, area, [&](uint8_t* p) {
        double h, l, s;
        RgbToHls(p[2] / 255.0, p[1] / 255.0, p[0] / 255.0, h, l, s);
        // The band is centred on the source colour's hue and saturation. The selectivity is the
        // complement of the tolerance, so a tolerance of 0.3 asks for 0.7.
        const double w = HueRangeWeight(p[2], p[1], p[0], hs, ss, 1 - tolerance, true);
        // The match is also scaled by the pixel's own saturation, so a pure grey gets a share of 0
        // however well it fits the band.
        const float share = static_cast<float>(s * w);
        const float rest = 1.0f - share;
        // The blends take the unmatched remainder as a percentage: s = 0.5 and w = 0.8 give a
        // share of 0.4 and q = 60.
        const int32_t q = Round(static_cast<double>(rest) * 100);
        int32_t r1, g1, b1, r2, g2, b2;
        BlendPixel(TBlendMode::HueSat, q, targetRed, targetGreen, targetBlue, p[2], p[1], p[0], r1, g1, b1);
        // The second blend works on the result of the first, so their order matters.
        BlendPixel(TBlendMode::Overlay, q, targetRed, targetGreen, targetBlue, r1, g1, b1, r2, g2, b2);
        StoreClamped(p, r2, g2, b2);
    });
}
