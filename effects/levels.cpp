// Histogram statistics of a picture and the automatic levels built on them: clipped lower
// and upper bounds per channel and for the luminance, and the stretches that map them onto
// 0..255.
#include <array>
#include <mutex>

#include "effects/color_convert.h"
#include "effects/mypix.h"
#include "effects/rect_pixels.h"

namespace {

// The index is shared by both arrays, so sums[c] is the total of the values whose counts are in
// counts[c]. Each band fills one of these, and one more receives the merged result.
struct THistograms {
    std::array<std::array<int64_t, 256>, 4> counts{};  // luminance, red, green, blue
    std::array<int64_t, 4> sums{};
};

// Lower bound: step up from 0 while below the mean and fewer than clip pixels lie below.
int32_t LowerBound(const std::array<int64_t, 256>& h, int64_t clip, int32_t mean) {
    // The value that brings the total to clip is itself passed. With clip 10, h[0] = 4 and h[1] =
    // 7, the walk stops at 2. A clip of 0 returns 0.
    int32_t v = 0;
    int64_t total = 0;
    while (v < mean && total < clip) total += h[static_cast<size_t>(v++)];
    return v;
}

// Mirror of LowerBound, from 255 down. Since both walks stop at the mean, the lower bound cannot
// end above the upper one.
int32_t UpperBound(const std::array<int64_t, 256>& h, int64_t clip, int32_t mean) {
    int32_t v = 255;
    int64_t total = 0;
    while (v > mean && total < clip) total += h[static_cast<size_t>(v--)];
    return v;
}

// The table of a stretch from lo..hi, clamped; the identity where the channel is left alone.
using TByteTable = std::array<uint8_t, 256>;

TByteTable StretchTable(const Tmypix& pix, int32_t lo, int32_t hi) {
    std::array<int32_t, 256> table;
    pix.BuildStretchTable(lo, hi, table);
    TByteTable out;
    // Clamping must come before the cast, which would wrap. For 50..200, entry 110 becomes 102,
    // while entry 20 comes out as −51 and has to end as 0, not 205.
    for (size_t i = 0; i < 256; ++i) out[i] = static_cast<uint8_t>(ClampByte(table[i]));
    return out;
}

// Lets ApplyTables run the same loop when a channel is to stay as it is.
TByteTable IdentityTable() {
    TByteTable out;
    for (size_t i = 0; i < 256; ++i) out[i] = static_cast<uint8_t>(i);
    return out;
}

void ApplyTables(TBitmap& bitmap, int32_t left, int32_t top, int32_t right, int32_t bottom, const TByteTable& red,
                 const TByteTable& green, const TByteTable& blue) {
    // Conversion comes before clipping, so the bitmap turns 24-bit even when the rectangle misses
    // it.
    ConvertPixelFormat(bitmap, pf24bit);
    TSpan2D area;
    if (!ClipToBitmap(bitmap, left, top, right, bottom, area)) return;
    ForEachPixel24(bitmap, area, [&](uint8_t* p) {
        // Bytes lie in the order blue, green, red.
        p[0] = blue[p[0]];
        p[1] = green[p[1]];
        p[2] = red[p[2]];
    });
}

// The statistics the automatic levels work from: the whole sample when one is asked for and
// given, else the whole picture.
TLevelStats MeasureForLevels(const Tmypix& pix, const TBitmap& bitmap, bool useSample, const TBitmap* sample) {
    const TBitmap& measured = useSample && sample != nullptr ? *sample : bitmap;
    return pix.ComputeHistogramStats(measured, 0, 0, measured.Width(), measured.Height());
}

}  // namespace

TLevelStats Tmypix::ComputeHistogramStats(const TBitmap& bitmap, int32_t left, int32_t top, int32_t right,
                                          int32_t bottom) const {
    TLevelStats stats;
    TSpan2D area;
    // Also keeps the divisions by rows and cols below from meeting a zero.
    if (!ClipToBitmap(bitmap, left, top, right, bottom, area)) return stats;
    const bool direct = bitmap.PixelFormat() == pf24bit;
    THistograms all;
    std::mutex merge;
    const int32_t cols = area.x1 - area.x0, rows = area.y1 - area.y0;
    parallel_rows::ForEachBand(area.y0, area.y1, cols * 3, true, [&](int64_t first, int64_t last) {
        // Each band counts into its own histogram, so the lock is taken once per band and not per
        // pixel.
        THistograms own;
        std::vector<TBgra> converted(direct ? 0 : static_cast<size_t>(cols));
        for (int64_t y = first; y < last; ++y) {
            const uint8_t* p = bitmap.ScanLine(static_cast<int32_t>(y)) + 3 * area.x0;
            if (!direct) ReadPixels(bitmap, static_cast<int32_t>(y), area.x0, cols, converted.data());
            for (int32_t i = 0; i < cols; ++i) {
                int32_t r, g, b;
                if (direct) {
                    b = p[3 * i], g = p[3 * i + 1], r = p[3 * i + 2];
                } else {
                    b = converted[static_cast<size_t>(i)].b, g = converted[static_cast<size_t>(i)].g,
                    r = converted[static_cast<size_t>(i)].r;
                }
                // The weights add up to 1, which keeps lum within the 256 counters. Red 100, green
                // 200, blue 50 gives 30 + 120 + 5 = 155.
                const int32_t lum = RoundSmall(0.3 * r + 0.6 * g + 0.1 * b);
                ++own.counts[0][static_cast<size_t>(lum)];
                ++own.counts[1][static_cast<size_t>(r)];
                ++own.counts[2][static_cast<size_t>(g)];
                ++own.counts[3][static_cast<size_t>(b)];
                own.sums[0] += lum;
                own.sums[1] += r;
                own.sums[2] += g;
                own.sums[3] += b;
            }
        }
        // Bands may finish in any order; the merge only adds integers, so the result is the same.
        const std::lock_guard<std::mutex> hold(merge);
        for (size_t c = 0; c < 4; ++c) {
            for (size_t v = 0; v < 256; ++v) all.counts[c][v] += own.counts[c][v];
            all.sums[c] += own.sums[c];
        }
    });
    auto mean = [&](size_t c) { return Round(static_cast<double>(all.sums[c]) / rows / cols); };
    // The product is formed in floating point, so a large picture cannot overflow 32 bits.
    auto clip = [&](double f) { return static_cast<int64_t>(Round64(rows * (cols * f))); };
    // The means must be known before the bounds, because they limit both walks.
    stats.MeanLum = mean(0);
    stats.MeanRed = mean(1);
    stats.MeanGreen = mean(2);
    stats.MeanBlue = mean(3);
    // Pixels to pass over at each end: 1500, 900, 2200 and 500 for a million pixels. For 100
    // pixels all four round to 0, and the bounds stay 0 and 255.
    const int64_t lumLow = clip(0.0015), lumHigh = clip(0.0009), colourLow = clip(0.0022), colourHigh = clip(0.0005);
    stats.LumLo = LowerBound(all.counts[0], lumLow, stats.MeanLum);
    stats.LumHi = UpperBound(all.counts[0], lumHigh, stats.MeanLum);
    stats.RedLo = LowerBound(all.counts[1], colourLow, stats.MeanRed);
    stats.RedHi = UpperBound(all.counts[1], colourHigh, stats.MeanRed);
    stats.GreenLo = LowerBound(all.counts[2], colourLow, stats.MeanGreen);
    stats.GreenHi = UpperBound(all.counts[2], colourHigh, stats.MeanGreen);
    stats.BlueLo = LowerBound(all.counts[3], colourLow, stats.MeanBlue);
    stats.BlueHi = UpperBound(all.counts[3], colourHigh, stats.MeanBlue);
    return stats;
}

// At 80 percent, 50..200 becomes 40..211; at 0 percent it becomes 0..255, which stretches nothing.
void Tmypix::SoftenLevelBounds(int32_t& lo, int32_t& hi, int32_t percent) const {
    if (percent >= 100) return;
    // The single-precision step can decide a rounding: 70 percent of 5 falls just under 3.5 and
    // gives 3.
    const double p = static_cast<float>(percent / 100.0);
    hi = Round(hi * p + (1 - p) * 255);
    lo = Round(p * lo);
}

void Tmypix::AutoLevelsPerChannel(TBitmap& bitmap, int32_t left, int32_t top, int32_t right, int32_t bottom,
                                  int32_t percent, bool useSample, const TBitmap* sample) const {
    TLevelStats s = MeasureForLevels(*this, bitmap, useSample, sample);
    // A channel of one value has no range: stretching it would send it to black.
    auto table = [&](int32_t lo, int32_t hi) {
        // Tested on the measured bounds, before softening: equal bounds of 100 would become 80 and
        // 131 at 80 percent and no longer look equal.
        if (hi <= lo) return IdentityTable();
        SoftenLevelBounds(lo, hi, percent);
        return StretchTable(*this, lo, hi);
    };
    ApplyTables(bitmap, left, top, right, bottom, table(s.RedLo, s.RedHi), table(s.GreenLo, s.GreenHi),
                table(s.BlueLo, s.BlueHi));
}

// One table serves all three channels, unlike AutoLevelsPerChannel, where each channel gets its
// own and the colour balance can shift.
void Tmypix::AutoLevelsLuminance(TBitmap& bitmap, int32_t left, int32_t top, int32_t right, int32_t bottom,
                                 int32_t percent, bool useSample, const TBitmap* sample) const {
    TLevelStats s = MeasureForLevels(*this, bitmap, useSample, sample);
    // Leaves before any conversion, so the bitmap keeps its pixel format too.
    if (s.LumHi <= s.LumLo) return;
    SoftenLevelBounds(s.LumLo, s.LumHi, percent);
    StretchChannelTable(bitmap, left, top, right, bottom, s.LumLo, s.LumHi, 0, 0);
}

// Has no identity fallback: with lo equal to hi, values up to lo become 0 and higher ones 255.
void Tmypix::StretchChannels(TBitmap& bitmap, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t redLo,
                             int32_t redHi, int32_t greenLo, int32_t greenHi, int32_t blueLo, int32_t blueHi) const {
    ApplyTables(bitmap, left, top, right, bottom, StretchTable(*this, redLo, redHi),
                StretchTable(*this, greenLo, greenHi), StretchTable(*this, blueLo, blueHi));
}

void Tmypix::StretchChannelTable(TBitmap& bitmap, int32_t left, int32_t top, int32_t right, int32_t bottom,
                                 int32_t lo, int32_t hi, int32_t channel, int32_t /*reserved*/) const {
    if (channel < 0) channel = 0;
    // Must precede the conversions below, so that an unknown channel leaves even the pixel format
    // alone.
    if (channel > 6) return;
    const TByteTable table = StretchTable(*this, lo, hi);
    const TByteTable same = IdentityTable();
    if (channel <= 3) {
        ApplyTables(bitmap, left, top, right, bottom, channel == 0 || channel == 1 ? table : same,
                    channel == 0 || channel == 2 ? table : same, channel == 0 || channel == 3 ? table : same);
        return;
    }
    ConvertPixelFormat(bitmap, pf24bit);
    TSpan2D area;
    if (!ClipToBitmap(bitmap, left, top, right, bottom, area)) return;
    ForEachPixel24(bitmap, area, [&](uint8_t* p) {
        int32_t c, m, y, k;
        RgbToCmykInts(p[2], p[1], p[0], c, m, y, k);
        // 4 stretches the cyan, 5 the yellow and 6 the magenta share.
        int32_t& chosen = channel == 4 ? c : channel == 5 ? y : m;
        // chosen is a reference, so this changes c, y or m itself before the pixel is rebuilt; k
        // stays as split. The share serves as an index and must lie in 0..255.
        chosen = table[static_cast<size_t>(chosen)];
        int32_t red, green, blue;
        RgbToCmyOffset(c, m, y, k, red, green, blue);
        p[0] = static_cast<uint8_t>(blue);
        p[1] = static_cast<uint8_t>(green);
        p[2] = static_cast<uint8_t>(red);
    });
}

int32_t Tmypix::MeanLuminance(const TBitmap& bitmap, int32_t left, int32_t top, int32_t right, int32_t bottom) const {
    TSpan2D area;
    if (!ClipToBitmap(bitmap, left, top, right, bottom, area)) return 0;
    const int32_t cols = area.x1 - area.x0;
    // A 32-bit sum would overflow after about 8.4 million pixels of value 255.
    int64_t sumR = 0, sumG = 0, sumB = 0;
    std::vector<TBgra> row(static_cast<size_t>(cols));
    for (int32_t y = area.y0; y < area.y1; ++y) {
        // ReadPixels delivers TBgra entries whatever the format, so the const bitmap needs no
        // conversion.
        ReadPixels(bitmap, y, area.x0, cols, row.data());
        for (const TBgra& p : row) sumR += p.r, sumG += p.g, sumB += p.b;
    }
    const int64_t pixels = std::max<int64_t>(1, static_cast<int64_t>(area.y1 - area.y0) * cols);
    // These weights differ from those behind MeanLum in ComputeHistogramStats: red 100, green 200,
    // blue 50 gives 126 here and 155 there.
    return Round((sumR * 0.32 + sumG * 0.4 + sumB * 0.28) / pixels);
}
