/*
 * Counts how often each byte value occurs per channel inside a rectangle and turns those counts
 * into figures about the picture's tones. AnalyzeToneBands runs the whole chain:
 * ComputeBeHistogram fills Counts and PixelCount, then AnalyzeHistogram derives shares, weights,
 * means and limits from them, so the counting has to come first. A border search for cropping
 * shares the clipping step but uses no histogram. The remaining functions turn single colours or
 * whole bitmaps into grey.
 */
#include "effects/be_histogram.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "effects/bitmap_editor.h"
#include "effects/pixel_access.h"
#include "imaging/parallel_rows.h"
#include "platform/arith.h"

namespace {
// Edges are inclusive, so the defaults (right and bottom at -1) describe an empty area, and class
// 4 stands for an unsupported bitmap until Prepare has filled the fields.
struct TClipped {
    int32_t bytesPerPixel = 0, lastByte = 0, left = 0, top = 0, right = -1, bottom = -1;
    uint8_t pixelClass = 4;
};

// False for a missing, empty or unsupported bitmap.
bool Prepare(const TBitmap* bitmap, const TRect& rect, TClipped& c) {
    ClassifyPixelFormat(c.pixelClass, bitmap);
    // The class is tested first, so the size is read only once the bitmap has a supported class.
    if (c.pixelClass == 4 || bitmap->Width() <= 0 || bitmap->Height() <= 0) return false;
    PixelFormatByteCounts(c.bytesPerPixel, c.lastByte, c.pixelClass, false);
    ClipRectToBitmap(c.left, c.top, c.right, c.bottom, rect, bitmap->Width(), bitmap->Height());
    return true;
}
}  // namespace

void ComputeBeHistogram(TbeHistogram& Histogram, const TBitmap* Bitmap, const TRect& Rect) {
    TClipped c;
    if (!Prepare(Bitmap, Rect, c)) return;
    // Clearing waits until Prepare has accepted the bitmap: an unusable one leaves the earlier
    // counts in place, while a rectangle wholly outside the picture gives zero counts and a
    // PixelCount of 0.
    for (auto& level : Histogram.Counts) level.fill(0);
    Histogram.PixelCount = 0;
    if (c.left > c.right || c.top > c.bottom) return;
    // Counts go into flat arrays per block of rows, summed at the end: integer sums, so the
    // result does not depend on how the rows were shared out.
    using TCounts = std::array<std::array<int32_t, 256>, 5>;
    // Both edges belong to the area, hence the + 1: left 10 and right 19 make 10 pixels.
    const int32_t width = c.right - c.left + 1;
    auto countRows = [&](int32_t from, int32_t to, TCounts& counts) {
        std::vector<TBgra> decoded;
        for (int32_t y = from; y < to; ++y) {
            const uint8_t* p = Bitmap->ScanLine(y) + static_cast<size_t>(c.left) * c.bytesPerPixel;
            // With one byte per pixel the value is its own luminance, so it goes into channels 0
            // and 4 alike and channels 1 to 3 stay zero.
            if (c.pixelClass == 0) {
                for (int32_t x = 0; x < width; ++x) {
                    ++counts[0][p[x]];
                    ++counts[4][p[x]];
                }
                continue;
            }
            if (c.pixelClass == 1) {
                // A 16-bit pixel has no third byte: its luminance comes from its decoded colour.
                decoded.resize(static_cast<size_t>(width));
                ReadPixels(*Bitmap, y, c.left, width, decoded.data());
                for (int32_t x = 0; x < width; ++x, p += 2) {
                    // Channels 0 and 1 take the two raw bytes of the pixel, not colour components;
                    // only channel 4 uses the decoded colour.
                    ++counts[0][p[0]];
                    ++counts[1][p[1]];
                    const TBgra& d = decoded[static_cast<size_t>(x)];
                    ++counts[4][HistogramLuminance(d.r, d.g, d.b)];
                }
                continue;
            }
            for (int32_t x = 0; x < width; ++x, p += c.bytesPerPixel) {
                // Channels above lastByte stay zero. The luminance call reverses the order because
                // the bytes lie as blue, green, red.
                for (int32_t k = 0; k <= c.lastByte; ++k) ++counts[k][p[k]];
                ++counts[4][HistogramLuminance(p[2], p[1], p[0])];
            }
        }
    };
    TCounts counts{};
    std::mutex merging;
    parallel_rows::ForEachBand(c.top, c.bottom + 1, static_cast<int64_t>(width) * c.bytesPerPixel, true,
                               [&](int64_t from, int64_t to) {
                                   // Each band counts into a table of its own without locking, and
                                   // the mutex is held just for adding 5 × 256 sums. Counting
                                   // straight into the shared table would lose increments when two
                                   // bands met on one level.
                                   TCounts band{};
                                   countRows(static_cast<int32_t>(from), static_cast<int32_t>(to), band);
                                   const std::lock_guard<std::mutex> hold(merging);
                                   for (int32_t k = 0; k < 5; ++k)
                                       for (int32_t level = 0; level < 256; ++level) counts[k][level] += band[k][level];
                               });
    // The working tables are indexed [channel][level], the histogram [level][channel], so the copy
    // swaps the two indices.
    for (int32_t level = 0; level < 256; ++level)
        for (int32_t k = 0; k < 5; ++k) Histogram.Counts[level][k] = counts[k][level];
    Histogram.PixelCount = (c.right - c.left + 1) * (c.bottom - c.top + 1);
}

// Splits the levels into three bands and weighs them for the corrections. With LuminanceOnly,
// entries 0 to 3 of the count and share arrays keep their earlier values and the largest share is
// the luminance one, so each weight starts as plain luminance share.
void ToneBandShares(TbeHistogram& Histogram, bool LuminanceOnly) {
    const int32_t first = LuminanceOnly ? 4 : 0;
    // At least 1, so an empty histogram gives shares of 0 instead of a division by zero.
    const float pixels = static_cast<float>(std::max(1, Histogram.PixelCount));
    auto sum = [&](int32_t channel, int32_t from, int32_t to) {
        int64_t total = 0;
        for (int32_t level = from; level <= to; ++level) total += Histogram.Counts[level][channel];
        return total;
    };
    float largestShadow = 0, largestMidtone = 0, largestHighlight = 0;
    for (int32_t c = first; c <= 4; ++c) {
        Histogram.ShadowCount[c] = static_cast<int32_t>(sum(c, 0, 57));
        Histogram.MidtoneCount[c] = static_cast<int32_t>(sum(c, 58, 169));
        Histogram.HighlightCount[c] = static_cast<int32_t>(sum(c, 170, 255));
        Histogram.ShadowShare[c] = static_cast<float>(Histogram.ShadowCount[c]) / pixels;
        Histogram.MidtoneShare[c] = static_cast<float>(Histogram.MidtoneCount[c]) / pixels;
        Histogram.HighlightShare[c] = static_cast<float>(Histogram.HighlightCount[c]) / pixels;
        largestShadow = std::max(largestShadow, Histogram.ShadowShare[c]);
        largestMidtone = std::max(largestMidtone, Histogram.MidtoneShare[c]);
        largestHighlight = std::max(largestHighlight, Histogram.HighlightShare[c]);
    }
    Histogram.DeepShadowShare = static_cast<float>(sum(4, 20, 43)) / static_cast<float>(std::max<int64_t>(1, sum(4, 0, 57)));
    Histogram.BrightHighlightShare =
        static_cast<float>(sum(4, 225, 255)) / static_cast<float>(std::max<int64_t>(1, sum(4, 170, 255)));
    // The mean of the luminance share and the largest share of any channel examined: luminance 0.2
    // with a largest share of 0.4 gives 0.3, so a band strong in one colour still counts.
    Histogram.ShadowWeight = (Histogram.ShadowShare[4] + largestShadow) / 2;
    Histogram.MidtoneWeight = (Histogram.MidtoneShare[4] + largestMidtone) / 2;
    Histogram.HighlightWeight = (Histogram.HighlightShare[4] + largestHighlight) / 2;
    // Each divisor takes the weights already divided, so the three do not sum to 1; the
    // corrections are tuned on these values.
    if (Histogram.ShadowWeight + Histogram.MidtoneWeight + Histogram.HighlightWeight > 0) {
        // The order of these three lines changes the result. Three weights of 0.4 become 0.4 / 1.2
        // = 0.333, then 0.4 / 1.133 = 0.353, then 0.4 / 1.086 = 0.368.
        Histogram.ShadowWeight /= Histogram.ShadowWeight + Histogram.MidtoneWeight + Histogram.HighlightWeight;
        Histogram.MidtoneWeight /= Histogram.ShadowWeight + Histogram.MidtoneWeight + Histogram.HighlightWeight;
        Histogram.HighlightWeight /= Histogram.ShadowWeight + Histogram.MidtoneWeight + Histogram.HighlightWeight;
    }
}

// Finds where the dark and bright ends of each channel begin to hold a noticeable number of
// pixels, walking inwards from 0 and 255 towards the mean. Channel 3 gets a mean, but its limits
// stay 0.
void ToneLevelLimits(TbeHistogram& Histogram, bool LuminanceOnly) {
    const int64_t n = Histogram.PixelCount;
    const int32_t first = LuminanceOnly ? 4 : 0;
    for (int32_t c = first; c <= 4; ++c) {
        int64_t total = 0;
        for (int32_t level = 0; level < 256; ++level) total += static_cast<int64_t>(level) * Histogram.Counts[level][c];
        // Rounded down. Without pixels the mean is 0 and the thresholds below are 0 too, so
        // neither walk moves and the luminance limits come out as 0 and 255.
        Histogram.Mean[c] = static_cast<int32_t>(total / std::max<int64_t>(1, n));
        Histogram.LowLimit[c] = 0;
        Histogram.HighLimit[c] = 0;
    }
    // The loops stop at the mean, so a picture of one level has its limits there.
    auto limits = [&](int32_t c, int64_t lowThreshold, int64_t highThreshold) {
        // The level reached is the one after the last level added. For 10000 pixels the luminance
        // threshold is 20: with 5 pixels at level 0 and 18 at level 1 the total goes 5, 23 and
        // LowLimit becomes 2.
        int32_t level = 0;
        int64_t total = 0;
        while (level < Histogram.Mean[c] && total < lowThreshold) total += Histogram.Counts[level++][c];
        Histogram.LowLimit[c] = static_cast<uint8_t>(level);
        level = 255;
        total = 0;
        while (level > Histogram.Mean[c] && total < highThreshold) total += Histogram.Counts[level--][c];
        Histogram.HighLimit[c] = static_cast<uint8_t>(level);
    };
    const long double count = static_cast<long double>(n);
    if (!LuminanceOnly)
        for (int32_t c = 0; c <= 2; ++c) limits(c, Round64(0.0015L * count), Round64(0.0003L * count));
    limits(4, Round64(0.002L * count), Round64(0.001L * count));
}

// Needs Counts and PixelCount filled beforehand. Neither step reads what the other writes, so a
// histogram counted elsewhere can be analysed again with another LuminanceOnly.
void AnalyzeHistogram(TbeHistogram& Histogram, bool LuminanceOnly) {
    ToneBandShares(Histogram, LuminanceOnly);
    ToneLevelLimits(Histogram, LuminanceOnly);
}

void AnalyzeToneBands(TbeHistogram& Histogram, const TBitmap* Bitmap, const TRect& Rect, bool LuminanceOnly) {
    ComputeBeHistogram(Histogram, Bitmap, Rect);
    AnalyzeHistogram(Histogram, LuminanceOnly);
}

// Walks inwards from each side until a pixel differs from that side's reference corner, and keeps
// the outermost such position over all rows or columns.
TRect DetectCropBorders(const TRect& Rect, const TBitmap* Bitmap, int32_t Tolerance) {
    TClipped c;
    if (Tolerance < 0 || Tolerance > 255 || !Prepare(Bitmap, Rect, c)) return Rect;
    const int32_t L = c.left, T = c.top, R = c.right, B = c.bottom;
    if (L > R || T > B) return Rect;
    auto pixel = [&](int32_t x, int32_t y) { return Bitmap->ScanLine(y) + static_cast<size_t>(x) * c.bytesPerPixel; };
    auto matches = [&](const uint8_t* a, const uint8_t* b) {
        // A difference equal to Tolerance still matches: with 10, bytes 200 and 210 count as the
        // same border and 200 and 211 do not.
        for (int32_t k = 0; k <= c.lastByte; ++k)
            if (std::abs(a[k] - b[k]) > Tolerance) return false;
        return true;
    };
    // The edges start at the opposite sides so that min and max can move them outwards. If no
    // pixel differs they stay crossed, which the final test recognises as no content.
    int32_t left = R, top = B, right = L, bottom = T;
    // Left and top compare with the top-left pixel, right with the top-right one and bottom
    // with the bottom-right one, so frames whose corners differ are each measured on their own.
    const uint8_t* topLeft = pixel(L, T);
    const uint8_t* topRight = pixel(R, T);
    const uint8_t* bottomRight = pixel(R, B);
    // In a row 10 wide with two border pixels on each side, the first scan stops at x = 2 and the
    // second at x = 7. Each scan ends at its first mismatch, so the content between is not read.
    for (int32_t y = T; y <= B; ++y) {
        for (int32_t x = L; x <= R; ++x)
            if (!matches(pixel(x, y), topLeft)) {
                left = std::min(left, x);
                break;
            }
        for (int32_t x = R; x >= L; --x)
            if (!matches(pixel(x, y), topRight)) {
                right = std::max(right, x);
                break;
            }
    }
    for (int32_t x = L; x <= R; ++x) {
        for (int32_t y = T; y <= B; ++y)
            if (!matches(pixel(x, y), topLeft)) {
                top = std::min(top, y);
                break;
            }
        for (int32_t y = B; y >= T; --y)
            if (!matches(pixel(x, y), bottomRight)) {
                bottom = std::max(bottom, y);
                break;
            }
    }
    if (left < right && top < bottom) return TRect{left, top, right, bottom};
    // Without a content area of at least two pixels each way the whole rectangle is returned, its
    // exclusive right and bottom turned into inclusive ones: 0, 0, 100, 80 becomes 0, 0, 99, 79.
    return TRect{Rect.Left, Rect.Top, Rect.Right - 1, Rect.Bottom - 1};
}

TColor ColorToWeightedGray(TColor Color) {
    // The three factors add up to 1, so a grey colour keeps its level; pure red gives 84.15,
    // rounded to 84.
    const float g = 0.33f * static_cast<float>(GetRValue(Color)) + 0.34f * static_cast<float>(GetGValue(Color)) +
                    0.33f * static_cast<float>(GetBValue(Color));
    const auto v = static_cast<uint8_t>(ClampedRound(g, 0, 255));
    return RGB(v, v, v);
}

TColor ColorToAverageGray(TColor Color) {
    // Integer division drops the remainder: 10, 10, 12 gives 10.
    const auto v = static_cast<uint8_t>((GetRValue(Color) + GetGValue(Color) + GetBValue(Color)) / 3);
    return RGB(v, v, v);
}

void SetGray8Palette(TBitmap& Bitmap) {
    // Entry i is the grey i, so a pixel's byte is its brightness and reading the bitmap through
    // its palette gives the same value back.
    std::array<TPaletteEntry, 256> entries;
    for (int32_t i = 0; i < 256; ++i) {
        const auto v = static_cast<uint8_t>(i);
        entries[static_cast<size_t>(i)] = TPaletteEntry{v, v, v, 0};
    }
    Bitmap.SetPaletteEntries(0, 256, entries.data());
}

namespace {
// Replaces a 24- or 32-bit picture by an 8-bit grey one whose byte is grey(b, g, r).
template <class F>
void ConvertToGray8(TBitmap& bitmap, F grey) {
    // Formats other than these two get 0 and return at once, so callers holding 8- or 16-bit
    // pixels have to convert them first.
    const int32_t bytes = bitmap.PixelFormat() == pf24bit ? 3 : bitmap.PixelFormat() == pf32bit ? 4 : 0;
    if (bytes == 0) return;
    TBitmap result;
    result.SetPixelFormat(pf8bit);
    result.SetSize(bitmap.Width(), bitmap.Height());
    SetGray8Palette(result);
    for (int32_t y = 0; y < bitmap.Height(); ++y) {
        const uint8_t* from = bitmap.ScanLine(y);
        uint8_t* to = result.ScanLine(y);
        for (int32_t x = 0; x < bitmap.Width(); ++x, from += bytes) to[x] = grey(from[0], from[1], from[2]);
    }
    // Assigned after the last row, because the loop still reads the colour rows of bitmap until
    // then.
    bitmap.Assign(result);
}
}  // namespace

void ConvertToLuminance8(TBitmap& Bitmap) {
    ConvertToGray8(Bitmap, [](int32_t b, int32_t g, int32_t r) {
        // The terms are rounded one by one and can exceed a byte: white gives 26 + 156 + 74 = 256,
        // which the min brings back to 255. BeMaskGrey uses the same arithmetic, and the two have
        // to stay alike.
        const int32_t sum = Round(static_cast<float>(b) * 0.10f) + Round(static_cast<float>(g) * 0.61f) +
                            Round(static_cast<float>(r) * 0.29f);
        return static_cast<uint8_t>(std::min(sum, 255));
    });
}

void ConvertToGray8Average(TBitmap& Bitmap) {
    ConvertToGray8(Bitmap, [](int32_t b, int32_t g, int32_t r) { return static_cast<uint8_t>((b + g + r) / 3); });
}
