/*
 * Corrects the colour cast of pictures and matches the histogram of one picture to another. White
 * balance runs in two passes: GrayWorldGains, WhiteAtGains or AutoWhiteGains reads the picture and
 * returns one factor per channel, then ApplyGainsKeepLuminance or ApplyGainsKeepHue writes the
 * pixels through lookup tables built from those factors. The TImvoraProc methods join the two
 * passes inside ProcessArea and add progress. MatchHistogram is separate from this and remaps each
 * channel on its own.
 */
#include "imaging/white_balance.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "imaging/histogram.h"
#include "imaging/ie_bitmap.h"
#include "imaging/proc_area.h"
#include "platform/arith.h"

namespace {

// T[channel][v] = ClampToByte(Trunc(v * gain)), channels blue, green, red.
void GainTables(const TWhiteBalanceGains& gains, uint8_t table[3][256]) {
    // The order equals the byte order of an ie24RGB pixel, so table[c] belongs to byte c. A level
    // of 200 with gain 1.5 is held at 255.
    const double g[3] = {gains.blue, gains.green, gains.red};
    for (int c = 0; c < 3; ++c)
        for (int v = 0; v < 256; ++v) table[c][v] = static_cast<uint8_t>(ClampedTrunc(v * g[c], 0, 255));
}

// The weights add up to 1, so a gray pixel keeps its level. Red 200, green 100, blue 50 give 60 +
// 60 + 5 = 125.
int32_t Luminance(int32_t r, int32_t g, int32_t b) { return Round(0.3 * r + 0.6 * g + 0.1 * b); }

// rows is the number of rows finished so far, so it is 1 after the first row.
void RowDone(const TRowDoneEvent& rowDone, int32_t rows) {
    if (rowDone) rowDone(rows);
}

// A gain that makes mean reach target. A channel with nothing in it (mean 0) cannot be
// balanced by a factor: it keeps the gain 1 instead of an infinite one.
double GainFor(double target, double mean) { return mean > 0 ? target / mean : 1.0; }

}  // namespace

// Applies the gains, then scales the three channels together so that the pixel gets its old
// luminance back. Gray 100 with a blue gain of 1.5 becomes blue 150 with luminance 105; the factor
// 100 / 105 then gives blue 143 and green and red 95. strength weighs this restoring step: 255
// applies it fully, 0 leaves the plain gains.
void ApplyGainsKeepLuminance(TIEBitmap& bitmap, const TWhiteBalanceGains& gains, int32_t strength,
                             const TRowDoneEvent& rowDone) {
    if (bitmap.PixelFormat() != ie24RGB || bitmap.IsEmpty()) return;
    uint8_t table[3][256];
    GainTables(gains, table);
    const int32_t width = bitmap.Width(), height = bitmap.Height();
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* p = bitmap.GetScanline(y);
        for (int32_t x = 0; x < width; ++x, p += 3) {
            const int32_t Y = Luminance(p[2], p[1], p[0]);
            const int32_t c[3] = {table[0][p[0]], table[1][p[1]], table[2][p[2]]};
            int32_t Y2 = Luminance(c[2], c[1], c[0]);
            // Luminance rounds to 0 for black and for very dark colours such as a blue of 4 alone,
            // and it is the divisor below.
            if (Y2 == 0) Y2 = 1;
            for (int k = 0; k < 3; ++k) {
                const double scaled = static_cast<double>(c[k]) * Y / Y2;
                // A weighted mean of the restored and the plainly corrected channel. In the
                // example above, strength 95 gives blue (142.86 * 95 + 160 * 150) / 255, which
                // rounds to 147.
                const double v = strength == 255 ? scaled : (scaled * strength + (255 - strength) * c[k]) / 255;
                p[k] = static_cast<uint8_t>(ClampedRound(v, 0, 255));
            }
        }
        RowDone(rowDone, y + 1);
    }
    bitmap.SetFull(false);
}

// Keeps hue and saturation of the old pixel and lets the gains act on its HSV value alone.
// strength is the weight of the old value, so a smaller strength means a stronger correction, and
// 255 takes nothing from the gains.
void ApplyGainsKeepHue(TIEBitmap& bitmap, const TWhiteBalanceGains& gains, int32_t strength,
                       const TRowDoneEvent& rowDone) {
    if (bitmap.PixelFormat() != ie24RGB || bitmap.IsEmpty()) return;
    uint8_t table[3][256];
    GainTables(gains, table);
    const int32_t width = bitmap.Width(), height = bitmap.Height();
    for (int32_t y = 0; y < height; ++y) {
        TBGRTriple* p = reinterpret_cast<TBGRTriple*>(bitmap.GetScanline(y));
        for (int32_t x = 0; x < width; ++x) {
            int32_t H1, S1, V1, H2, S2, V2;
            RGBToHSV(H1, S1, V1, p[x]);
            const TBGRTriple corrected{table[0][p[x].rgbtBlue], table[1][p[x].rgbtGreen], table[2][p[x].rgbtRed]};
            RGBToHSV(H2, S2, V2, corrected);
            // Integer arithmetic cuts the result: old value 60, corrected value 80 and strength
            // 128 give (127 * 80 + 128 * 60) / 255 = 69.
            HSVToRGB(p[x], H1, S1, strength == 255 ? V1 : ((255 - strength) * V2 + strength * V1) / 255);
        }
        RowDone(rowDone, y + 1);
    }
    bitmap.SetFull(false);
}

// The index follows the order in memory: 0 is blue in ie24RGB but red in ieRGB48. For another
// format or an empty picture the start values remain, so a minimum of 65535 above a maximum of 0
// means that nothing was measured.
void ChannelMinMax(TIEBitmap& bitmap, std::array<int32_t, 3>& minimum, std::array<int32_t, 3>& maximum) {
    minimum.fill(65535);
    maximum.fill(0);
    const TIEPixelKind kind = bitmap.PixelFormat();
    if ((kind != ie24RGB && kind != ieRGB48) || bitmap.IsEmpty()) return;
    TIEAccessScope readOnly(bitmap, AccessRead);
    const int32_t width = bitmap.Width();
    for (int32_t y = 0; y < bitmap.Height(); ++y) {
        const uint8_t* row = bitmap.GetScanline(y);
        for (int32_t x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) {
                int32_t v;
                if (kind == ie24RGB) {
                    v = row[3 * x + c];
                } else {
                    uint16_t w;
                    // Copied bytewise because row is a byte pointer, and reading a word through it
                    // directly could break alignment and aliasing rules.
                    std::memcpy(&w, row + 6 * x + 2 * c, 2);
                    v = w;
                }
                minimum[static_cast<size_t>(c)] = std::min(minimum[static_cast<size_t>(c)], v);
                maximum[static_cast<size_t>(c)] = std::max(maximum[static_cast<size_t>(c)], v);
            }
    }
}

// Averages the pixels that pass the hue and tone tests and raises the weaker channels to the
// strongest mean. Means of 90, 120 and 100 for blue, green and red give gains of 1.33, 1 and 1.2;
// no gain computed this way is below 1.
TWhiteBalanceGains GrayWorldGains(TIEBitmap& bitmap) {
    TWhiteBalanceGains gains;
    if (bitmap.PixelFormat() != ie24RGB || bitmap.IsEmpty()) return gains;
    // The pixels that should be gray in a balanced picture: neither saturated skin and sky
    // tones nor the darkest and brightest ones.
    int64_t sumB = 0, sumG = 0, sumR = 0, count = 0;
    TIEAccessScope readOnly(bitmap, AccessRead);
    for (int32_t y = 0; y < bitmap.Height(); ++y) {
        const TBGRTriple* row = reinterpret_cast<const TBGRTriple*>(bitmap.GetScanline(y));
        for (int32_t x = 0; x < bitmap.Width(); ++x) {
            double H, S, L;
            RGBToHSL(row[x], H, S, L);
            const bool hueOk = (H < 0.35 || H > 0.5) && (H < 0.01 || H > 0.05);
            // Two kinds of pixel pass: dark and strongly saturated ones, and fairly light ones of
            // moderate saturation. A pixel with saturation 0 fails both.
            const bool toneOk = (S > 0.69 && L < 0.25) || (S > 0.05 && S < 0.65 && L > 0.5 && L < 0.7);
            if (!hueOk || !toneOk) continue;
            sumB += row[x].rgbtBlue;
            // Green and red count at 97 percent, which lowers their means and so shifts the
            // balance slightly towards them.
            sumG += Round(row[x].rgbtGreen * 0.97);
            sumR += Round(row[x].rgbtRed * 0.97);
            ++count;
        }
    }
    // When no pixel qualified, the three means are equal and every gain becomes 1, so the picture
    // keeps its colours.
    const double meanB = count ? static_cast<double>(sumB) / count : 1.0;
    const double meanG = count ? static_cast<double>(sumG) / count : 1.0;
    const double meanR = count ? static_cast<double>(sumR) / count : 1.0;
    const double m = std::max({meanB, meanG, meanR, 0.0});
    gains.blue = GainFor(m, meanB);
    gains.green = GainFor(m, meanG);
    gains.red = GainFor(m, meanR);
    return gains;
}

// The gains carry the given colour to the highest level found in each channel: a maximum of 240
// and a white of 200 give 1.2. Index 0 is taken as blue, so the picture has to be ie24RGB.
TWhiteBalanceGains WhiteAtGains(TIEBitmap& bitmap, TColor white) {
    std::array<int32_t, 3> minimum, maximum;
    ChannelMinMax(bitmap, minimum, maximum);
    const TBGRTriple w = ColorToTRGB(white);
    TWhiteBalanceGains gains;
    // A white with a channel of 0 is divided by 1 instead of 0.
    gains.blue = static_cast<double>(maximum[0]) / std::max<int32_t>(w.rgbtBlue, 1);
    gains.green = static_cast<double>(maximum[1]) / std::max<int32_t>(w.rgbtGreen, 1);
    gains.red = static_cast<double>(maximum[2]) / std::max<int32_t>(w.rgbtRed, 1);
    return gains;
}

// Takes the mean of the nearly white pixels as the colour that should be pure white. A blue mean
// of 204 gives a blue gain of 1.25.
TWhiteBalanceGains AutoWhiteGains(TIEBitmap& bitmap) {
    TWhiteBalanceGains gains;
    if (bitmap.PixelFormat() != ie24RGB || bitmap.IsEmpty()) return gains;
    int64_t sumB = 0, sumG = 0, sumR = 0, count = 0;
    const auto inside = [](double h, double low, double high) { return h >= low && h <= high; };
    TIEAccessScope readOnly(bitmap, AccessRead);
    for (int32_t y = 0; y < bitmap.Height(); ++y) {
        const TBGRTriple* row = reinterpret_cast<const TBGRTriple*>(bitmap.GetScanline(y));
        for (int32_t x = 0; x < bitmap.Width(); ++x) {
            double H, S, L;
            RGBToHSL(row[x], H, S, L);
            // Nearly white means low saturation and high lightness; the next test drops three hue
            // bands even among these.
            if (S > 0.19 || L < 0.79) continue;
            if (inside(H, 0.01, 0.04) || inside(H, 0.35, 0.5) || inside(H, 0.57, 0.59)) continue;
            if (!(S < 0.3 && L > 0.7)) continue;
            sumB += row[x].rgbtBlue;
            sumG += row[x].rgbtGreen;
            sumR += row[x].rgbtRed;
            ++count;
        }
    }
    // Without a nearly white pixel the means are 255 and the gains 1.
    const double meanB = count ? static_cast<double>(sumB) / count : 255.0;
    const double meanG = count ? static_cast<double>(sumG) / count : 255.0;
    const double meanR = count ? static_cast<double>(sumR) / count : 255.0;
    gains.blue = GainFor(255, meanB);
    gains.green = GainFor(255, meanG);
    gains.red = GainFor(255, meanR);
    return gains;
}

void MatchHistogram(TIEBitmap& reference, TIEBitmap& target) {
    if (reference.PixelFormat() != ie24RGB || reference.IsEmpty() || target.IsEmpty()) return;
    TIEHistogram hist;
    // The reference is counted completely before the target is written, and the three channels are
    // then matched independently.
    ComputeHistogram(reference, hist, 0, 0, reference.Width(), reference.Height(), nullptr);
    std::array<uint32_t, 256> blue, green, red;
    for (size_t i = 0; i < 256; ++i) {
        blue[i] = hist[i].B;
        green[i] = hist[i].G;
        red[i] = hist[i].R;
    }
    const int64_t count = static_cast<int64_t>(reference.Width()) * reference.Height();
    // The parameter it feeds is 32-bit, so the pixel count of a huge reference is held at the
    // largest value that fits.
    const int32_t refCount = static_cast<int32_t>(std::min<int64_t>(count, INT32_MAX));
    MatchChannelHistogram(target, 0, blue, refCount);
    MatchChannelHistogram(target, 1, green, refCount);
    MatchChannelHistogram(target, 2, red, refCount);
}

// Sends each level to the reference level with about the same share of pixels at or below it. If
// half the pixels lie at or below 80, the curve gives 127; if the reference's curve comes nearest
// to 127 at level 110, level 80 becomes 110. channel is 0 for blue, 1 for green and 2 for red in
// both formats.
void MatchChannelHistogram(TIEBitmap& bitmap, int32_t channel, const std::array<uint32_t, 256>& refHist,
                           int32_t refCount, int32_t) {
    const TIEPixelKind kind = bitmap.PixelFormat();
    if ((kind != ie24RGB && kind != ieRGB48) || bitmap.IsEmpty() || channel < 0 || channel > 2 || refCount <= 0) return;
    const int32_t width = bitmap.Width(), height = bitmap.Height();
    const bool wide = kind == ieRGB48;
    // Byte offset of the channel in a pixel: the words of ieRGB48 run red, green, blue.
    const int32_t offset = wide ? 2 * (2 - channel) : channel, stride = wide ? 6 : 3;
    const auto levelAt = [&](const uint8_t* p) -> int32_t {
        if (!wide) return p[0];
        uint16_t w;
        std::memcpy(&w, p, 2);
        // The high byte serves as the level of a 16-bit channel: 51400 gives 200.
        return w / 256;
    };

    // 1. The channel's histogram.
    std::array<uint64_t, 256> h{};
    {
        TIEAccessScope readOnly(bitmap, AccessRead);
        for (int32_t y = 0; y < height; ++y) {
            const uint8_t* p = bitmap.GetScanline(y) + offset;
            for (int32_t x = 0; x < width; ++x, p += stride) ++h[static_cast<size_t>(levelAt(p))];
        }
    }
    // 2. Its equalizing curve, 3. the reference's cumulative curve, 4. the inverse of the
    // latter; 5. each level goes through the first and then the third.
    const double pixels = static_cast<double>(width) * height;
    double equalized[256], reference[256];
    uint64_t sum = 0, refSum = 0;
    for (size_t i = 0; i < 256; ++i) {
        sum += h[i];
        equalized[i] = static_cast<double>(sum) * (255 / pixels);
        refSum += refHist[i];
        reference[i] = 255.0 / refCount * static_cast<double>(refSum);
    }
    int32_t inverse[256];
    // For each curve height, finds the level whose reference value is nearest. The strict
    // comparison keeps the lowest level on a tie, as on flat stretches where the reference has no
    // pixels.
    for (int i = 0; i < 256; ++i) {
        int32_t best = 0;
        double bestDistance = std::abs(i - reference[0]);
        for (int j = 1; j < 256; ++j) {
            const double d = std::abs(i - reference[j]);
            if (d < bestDistance) {
                bestDistance = d;
                best = j;
            }
        }
        inverse[i] = best;
    }
    int32_t map[256];
    // The sums are floating point, so the clamp keeps a rounding error from leading outside the
    // 256 entries.
    for (size_t v = 0; v < 256; ++v) map[v] = inverse[std::clamp(Trunc(equalized[v]), 0, 255)];
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* p = bitmap.GetScanline(y) + offset;
        for (int32_t x = 0; x < width; ++x, p += stride) {
            if (!wide) {
                p[0] = static_cast<uint8_t>(map[p[0]]);
            } else {
                // Multiplying by 257 spreads a byte over the full word: 0 stays 0 and 255 becomes
                // 65535. A matched ieRGB48 channel therefore holds at most 256 different values.
                const uint16_t w = static_cast<uint16_t>(map[static_cast<size_t>(levelAt(p))] * 257);
                std::memcpy(p, &w, 2);
            }
        }
    }
    bitmap.SetFull(false);
}

// ---------------------------------------------------------------------------------------
// White balance by the processing component

namespace {

// Progress after row r (counted from 0): Trunc(r * 100 / height).
TRowDoneEvent BalanceProgress(TImvoraProc& proc, int32_t height) {
    // proc is held by reference, so the returned callback must not outlive it. At a height of 200
    // the first row reports 0 and the last 99.
    return [&proc, height](int32_t done) {
        if (proc.OnProgress) proc.OnProgress(&proc, WorkProgress(Trunc((done - 1) * 100.0 / height)));
    };
}

}  // namespace

void TImvoraProc::WhiteBalance_GrayWorld() {
    ProcessArea(*this, {ie24RGB}, "WhiteBalance_GrayWorld", [this](TIEBitmap& work, int32_t, int32_t, int32_t, int32_t) {
        // The gains are an argument, so their reading pass is finished before the first pixel is
        // written. Strength 255 restores the luminance fully.
        ApplyGainsKeepLuminance(work, GrayWorldGains(work), 255, BalanceProgress(*this, work.Height()));
    });
}

void TImvoraProc::WhiteBalance_WhiteAt(TColor white) {
    ProcessArea(*this, {ie24RGB}, "WhiteBalance_WhiteAt", [this, white](TIEBitmap& work, int32_t, int32_t, int32_t, int32_t) {
        // Strength 95 restores about 37 percent of the luminance change, so the picked colour can
        // come out visibly brighter.
        ApplyGainsKeepLuminance(work, WhiteAtGains(work, white), 95, BalanceProgress(*this, work.Height()));
    });
}

void TImvoraProc::WhiteBalance_AutoWhite() {
    ProcessArea(*this, {ie24RGB}, "WhiteBalance_AutoWhite", [this](TIEBitmap& work, int32_t, int32_t, int32_t, int32_t) {
        // With strength 128 the old and the corrected value count about equally, while hue and
        // saturation stay as they were.
        ApplyGainsKeepHue(work, AutoWhiteGains(work), 128, BalanceProgress(*this, work.Height()));
    });
}
