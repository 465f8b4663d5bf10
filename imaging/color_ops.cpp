#include "imaging/color_ops.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "imaging/histogram.h"
#include "imaging/ie_bitmap.h"
#include "imaging/imvora_proc.h"
#include "imaging/parallel_rows.h"
#include "imaging/proc_area.h"
#include "imaging/work_rows.h"
#include "platform/row_kernel.h"
#include "platform/arith.h"
#include "platform/sanitizers.h"
#include "platform/unaligned.h"

int32_t RGBToGrayLevel(const TBGRTriple& c) {
    return (c.rgbtRed * GrayWeightRed + c.rgbtGreen * GrayWeightGreen + c.rgbtBlue * GrayWeightBlue) / 100;
}

TBGRTriple ColorToTRGB(TColor c) {
    const TColor rgb = ColorToRGB(c);
    return TBGRTriple{GetBValue(rgb), GetGValue(rgb), GetRValue(rgb)};
}

uint32_t ColorToBGRA(TColor c, uint8_t alpha) {
    const TColor rgb = ColorToRGB(c);
    return GetBValue(rgb) | (static_cast<uint32_t>(GetGValue(rgb)) << 8) | (static_cast<uint32_t>(GetRValue(rgb)) << 16) |
           (static_cast<uint32_t>(alpha) << 24);
}

// ---------------------------------------------------------------------------------------
// Small routines

int32_t CeilToInt(double x) {
    const int32_t t = Trunc(x);
    return x - t > 0 ? t + 1 : t;
}

int32_t FloorToInt(double x) {
    const int32_t t = Trunc(x);
    return x - t < 0 ? t - 1 : t;
}

void OrderCorners(int32_t& x1, int32_t& y1, int32_t& x2, int32_t& y2) {
    if (x2 < x1) SwapIntegers(x1, x2);
    if (y2 < y1) SwapIntegers(y1, y2);
}

void MaxMinOf3(int32_t a, int32_t b, int32_t c, int32_t& max, int32_t& min) {
    max = std::max({a, b, c});
    min = std::min({a, b, c});
}

void InvertBytes(uint8_t* buffer, int32_t count) {
    for (int32_t i = 0; i < count; ++i) buffer[i] = static_cast<uint8_t>(~buffer[i]);
}

void InvertBitmapBits(TIEBitmap& bitmap) {
    if (bitmap.IsEmpty()) return;
    const int32_t words = bitmap.RowLength() / 2;
    for (int32_t y = 0; y < bitmap.Height(); ++y) {
        uint8_t* row = bitmap.GetScanline(y);
        for (int32_t i = 0; i < 2 * words; ++i) row[i] = static_cast<uint8_t>(~row[i]);
    }
    bitmap.SetFull(false);
}

namespace {

void CopySwapRBBytes(uint8_t* dest, const uint8_t* source, int32_t n) {
    for (int32_t i = 0; i < n; ++i, dest += 3, source += 3) {
        const uint8_t b0 = source[0], b1 = source[1], b2 = source[2];
        dest[0] = b2;
        dest[1] = b1;
        dest[2] = b0;
    }
}

#if defined(__x86_64__) || defined(__i386__)
// Five pixels a step through one byte shuffle. A step reads and writes 16 bytes, the last one
// being the next pixel's first byte copied unchanged (and written again by the next step), so
// steps run while six pixels or more are left and the bytewise loop ends the row. The same
// holds when dest is source.
__attribute__((target("ssse3"))) void CopySwapRBSsse3(uint8_t* dest, const uint8_t* source, int32_t n) {
    const __m128i order = _mm_setr_epi8(2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 14, 13, 12, 15);
    int32_t i = 0;
    for (; i + 6 <= n; i += 5) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + 3 * static_cast<ptrdiff_t>(i)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dest + 3 * static_cast<ptrdiff_t>(i)), _mm_shuffle_epi8(v, order));
    }
    CopySwapRBBytes(dest + 3 * static_cast<ptrdiff_t>(i), source + 3 * static_cast<ptrdiff_t>(i), n - i);
}

// Asked at start-up, when the processor's description may not have been read yet.
const bool kHaveSsse3 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("ssse3") != 0;
}();
#endif

}  // namespace

void CopySwapRB(uint8_t* dest, const uint8_t* source, int32_t n) {
#if defined(__x86_64__) || defined(__i386__)
    if (kHaveSsse3) {
        CopySwapRBSsse3(dest, source, n);
        return;
    }
#endif
    CopySwapRBBytes(dest, source, n);
}

void SwapRBInRow(uint8_t* p, int32_t n) {
    for (int32_t i = 0; i < n; ++i, p += 3) std::swap(p[0], p[2]);
}

void SwapRB48(uint8_t* p, int32_t n) {
    for (int32_t i = 0; i < n; ++i, p += 6) {
        std::swap(p[0], p[4]);
        std::swap(p[1], p[5]);
    }
}

void SwapPaletteRB(TBGRTriple* palette, int32_t, int32_t n) {
    for (int32_t i = 0; i < n; ++i) std::swap(palette[i].rgbtRed, palette[i].rgbtBlue);
}

// ---------------------------------------------------------------------------------------
// HSL and HSV

void RGBToHSL(const TBGRTriple& c, double& H, double& S, double& L) {
    const double r = c.rgbtRed / 255.0, g = c.rgbtGreen / 255.0, b = c.rgbtBlue / 255.0;
    const double max = std::max({r, g, b}), min = std::min({r, g, b});
    L = (max + min) / 2;
    if (max == min) {
        H = S = 0;
        return;
    }
    const double d = max - min;
    S = L >= 0.5 ? d / (2 - max - min) : d / (max + min);
    double h;
    if (max == r)
        h = (g - b) / d;
    else if (max != g)
        h = (r - g) / d + 4;
    else
        h = (b - r) / d + 2;
    H = h / 6;
    if (H < 0) H += 1;
}

double HueToRGBComponent(double h, double m2, double m1) {
    if (h < 0) h += 1;
    if (h > 1) h -= 1;
    if (6 * h < 1) return m1 + (m2 - m1) * 6 * h;
    if (2 * h < 1) return m2;
    if (3 * h < 2) return m1 + (m2 - m1) * (2.0 / 3 - h) * 6;
    return m1;
}

void HSLToRGB(TBGRTriple& c, double H, double S, double L) {
    if (H < 0) H += 1;
    if (H > 1) H -= 1;
    S = ClampTo(S, 0.0, 1.0);
    L = ClampTo(L, 0.0, 1.0);
    double r = L, g = L, b = L;
    if (S != 0) {
        const double m2 = L > 0.5 ? L + S - L * S : L * (1 + S);
        const double m1 = 2 * L - m2;
        r = HueToRGBComponent(H + 1.0 / 3, m2, m1);
        g = HueToRGBComponent(H, m2, m1);
        b = HueToRGBComponent(H - 1.0 / 3, m2, m1);
    }
    c.rgbtRed = ClampToByte(Round(r * 255));
    c.rgbtGreen = ClampToByte(Round(g * 255));
    c.rgbtBlue = ClampToByte(Round(b * 255));
}

void RGBToHSV(int32_t& H, int32_t& S, int32_t& V, const TBGRTriple& c) {
    const int32_t r = Round(c.rgbtRed / 255.0 * 99), g = Round(c.rgbtGreen / 255.0 * 99),
                  b = Round(c.rgbtBlue / 255.0 * 99);
    int32_t max, min;
    MaxMinOf3(r, g, b, max, min);
    V = max;
    S = max == 0 ? 0 : (max - min) * 99 / max;
    if (S == 0) {
        H = 0;
        return;
    }
    const int32_t d = max - min;
    if (r == max)
        H = (g - b) * 60 / d;
    else if (g == max)
        H = (b - r) * 60 / d + 120;
    else
        H = (r - g) * 60 / d + 240;
    if (H < 0) H += 360;
}

void HSVToRGB(TBGRTriple& c, int32_t H, int32_t S, int32_t V) {
    if (H < 0) H += 360;
    if (H >= 360) H -= 360;
    S = ClampTo(S, 0, 99);
    V = ClampTo(V, 0, 99);
    int32_t r = V, g = V, b = V;
    if (S != 0) {
        // A hue still outside 0..359 after the single wrap is brought in fully, so that the
        // sector below is always one of the six.
        H = ((H % 360) + 360) % 360;
        const int32_t f = H % 60;
        const int32_t p = V - S * V / 99;
        const int32_t q = V - S * V * f / 5940;
        const int32_t t = V - S * V * (60 - f) / 5940;
        switch (H / 60) {
        case 0: r = V, g = t, b = p; break;
        case 1: r = q, g = V, b = p; break;
        case 2: r = p, g = V, b = t; break;
        case 3: r = p, g = q, b = V; break;
        case 4: r = t, g = p, b = V; break;
        default: r = V, g = p, b = q; break;
        }
    }
    c.rgbtRed = ClampToByte(Round(r / 99.0 * 255));
    c.rgbtGreen = ClampToByte(Round(g / 99.0 * 255));
    c.rgbtBlue = ClampToByte(Round(b / 99.0 * 255));
}

// ---------------------------------------------------------------------------------------
// Tone operations

namespace {

// Limits an area to the picture; false when nothing is left.
bool ClipArea(TIEBitmap& bitmap, int32_t& x1, int32_t& y1, int32_t& x2, int32_t& y2) {
    if (bitmap.IsEmpty()) return false;
    x1 = std::max(x1, 0);
    y1 = std::max(y1, 0);
    x2 = std::min(x2, bitmap.Width());
    y2 = std::min(y2, bitmap.Height());
    return x1 < x2 && y1 < y2;
}

void RowDone(const TRowDoneEvent& rowDone, int32_t rows) {
    if (rowDone) rowDone(rows);
}

// Calls rowWork(y) for the rows y1 .. y2 - 1 (a pass whose rows do not depend on each
// other), then rowDone with the count so far: on every core for a large picture in memory,
// else in the order the storage is fastest read.
template <class F>
void ForEachRow(TIEBitmap& bitmap, int32_t y1, int32_t y2, const TRowDoneEvent& rowDone, F rowWork) {
    const int64_t rowBytes = bitmap.RowLength();
    if (parallel_rows::SharesRows(bitmap) && (y2 - y1) * rowBytes >= parallel_rows::kSharedBytes &&
        parallel_rows::ManyThreads()) {
        parallel_rows::ForEachUnit(
            y1, y2, rowBytes, true, [&](int64_t done) { RowDone(rowDone, static_cast<int32_t>(done)); },
            [&](int64_t y) { rowWork(static_cast<int32_t>(y)); });
        return;
    }
    const bool upward = RowsRunUpward(bitmap);
    for (int32_t k = 0; k < y2 - y1; ++k) {
        rowWork(upward ? y2 - 1 - k : y1 + k);
        RowDone(rowDone, k + 1);
    }
}

// The gray weights allow the fast kernels when none is negative and they add up to at most
// 100: a level sum then stays below 25,600, where (v * 5243) >> 19 equals v div 100 and the
// level stays within a byte.
struct TGrayWeights {
    int32_t r, g, b;
    bool Fast() const { return r >= 0 && g >= 0 && b >= 0 && r + g + b <= 100; }
    static TGrayWeights Current() { return {GrayWeightRed, GrayWeightGreen, GrayWeightBlue}; }
};

// The level of a sum below 25,600 in 16-bit steps, which the compiler widens to many pixels
// at once: ((s * 5243) >> 16) >> 3 is s div 100 there.
inline uint8_t LevelOfSum(uint16_t s) { return static_cast<uint8_t>(static_cast<uint16_t>((s * 5243u) >> 16) >> 3); }

ZT_WIDE_ROW_KERNEL void GrayRowFast(uint8_t* p, int32_t count, uint16_t wr, uint16_t wg, uint16_t wb) {
    for (int32_t x = 0; x < count; ++x) {
        const uint8_t v = LevelOfSum(static_cast<uint16_t>(p[3 * x + 2] * wr + p[3 * x + 1] * wg + p[3 * x] * wb));
        p[3 * x] = p[3 * x + 1] = p[3 * x + 2] = v;
    }
}

ZT_WIDE_ROW_KERNEL void GrayLevelsFast(const uint8_t* p, int32_t count, uint16_t wr, uint16_t wg, uint16_t wb,
                                       uint8_t* out) {
    for (int32_t x = 0; x < count; ++x)
        out[x] = LevelOfSum(static_cast<uint16_t>(p[3 * x + 2] * wr + p[3 * x + 1] * wg + p[3 * x] * wb));
}

// The gray level of every pixel of a row segment into all three channels.
void GrayRow(uint8_t* p, int32_t count, const TGrayWeights& w) {
    if (w.Fast()) {
        GrayRowFast(p, count, static_cast<uint16_t>(w.r), static_cast<uint16_t>(w.g), static_cast<uint16_t>(w.b));
        return;
    }
    for (int32_t x = 0; x < count; ++x, p += 3) {
        const uint8_t v = ClampToByte((p[2] * w.r + p[1] * w.g + p[0] * w.b) / 100);
        p[0] = p[1] = p[2] = v;
    }
}

// The gray levels of count pixels (limited to a byte).
void GrayLevels(const uint8_t* p, int32_t count, const TGrayWeights& w, uint8_t* out) {
    if (w.Fast()) {
        GrayLevelsFast(p, count, static_cast<uint16_t>(w.r), static_cast<uint16_t>(w.g), static_cast<uint16_t>(w.b),
                       out);
        return;
    }
    for (int32_t x = 0; x < count; ++x, p += 3) out[x] = ClampToByte((p[2] * w.r + p[1] * w.g + p[0] * w.b) / 100);
}

ZT_WIDE_ROW_KERNEL void InvertRow(uint8_t* p, int32_t count) {
    for (int32_t i = 0; i < count; ++i) p[i] = static_cast<uint8_t>(~p[i]);
}

// Per byte: the sum of the three rows.
ZT_WIDE_ROW_KERNEL void SumOfThreeRows(const uint8_t* a, const uint8_t* b, const uint8_t* c, int32_t count,
                                  uint16_t* out) {
    for (int32_t i = 0; i < count; ++i) out[i] = static_cast<uint16_t>(a[i] + b[i] + c[i]);
}

// Per byte i of the interior: the mean of the 3 x 3 block, sums[i - 3] + sums[i] + sums[i + 3]
// div 9 ((v * 3641) >> 15 is v div 9 up to 9 * 255).
ZT_WIDE_ROW_KERNEL void BlockMeans(const uint16_t* sums, int32_t first, int32_t last, uint8_t* out) {
    for (int32_t i = first; i < last; ++i)
        out[i] = static_cast<uint8_t>((static_cast<uint32_t>(sums[i - 3] + sums[i] + sums[i + 3]) * 3641u) >> 15);
}

}  // namespace

void ConvertToGrayArea(TIEBitmap& bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                       const TRowDoneEvent& rowDone) {
    if (bitmap.PixelFormat() != ie24RGB || !ClipArea(bitmap, x1, y1, x2, y2)) return;
    const TGrayWeights weights = TGrayWeights::Current();
    ForEachRow(bitmap, y1, y2, rowDone, [&](int32_t y) {
        GrayRow(bitmap.GetScanline(y) + static_cast<int64_t>(x1) * 3, x2 - x1, weights);
    });
}

void ThresholdArea(TIEBitmap& bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const TBGRTriple& downLimit,
                   const TBGRTriple& upLimit, const TBGRTriple& downVal, const TBGRTriple& upVal,
                   const TRowDoneEvent& rowDone) {
    if (bitmap.PixelFormat() != ie24RGB || !ClipArea(bitmap, x1, y1, x2, y2)) return;
    if (downLimit == TBGRTriple{0, 0, 0} && upLimit == TBGRTriple{255, 255, 255}) return;
    // One table per channel (blue, green, red): the two tests in their order.
    uint8_t table[3][256];
    const uint8_t lows[3] = {downLimit.rgbtBlue, downLimit.rgbtGreen, downLimit.rgbtRed};
    const uint8_t highs[3] = {upLimit.rgbtBlue, upLimit.rgbtGreen, upLimit.rgbtRed};
    const uint8_t lowValues[3] = {downVal.rgbtBlue, downVal.rgbtGreen, downVal.rgbtRed};
    const uint8_t highValues[3] = {upVal.rgbtBlue, upVal.rgbtGreen, upVal.rgbtRed};
    for (int c = 0; c < 3; ++c)
        for (int v = 0; v < 256; ++v) {
            int32_t r = v <= lows[c] ? lowValues[c] : v;
            if (r > highs[c]) r = highValues[c];
            table[c][v] = static_cast<uint8_t>(r);
        }
    ForEachRow(bitmap, y1, y2, rowDone, [&](int32_t y) {
        uint8_t* p = bitmap.GetScanline(y) + static_cast<int64_t>(x1) * 3;
        for (int32_t x = x1; x < x2; ++x, p += 3) {
            p[0] = table[0][p[0]];
            p[1] = table[1][p[1]];
            p[2] = table[2][p[2]];
        }
    });
}

void HistAutoEqualizeArea(TIEBitmap& bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                          const TRowDoneEvent& rowDone) {
    if (bitmap.PixelFormat() != ie24RGB || !ClipArea(bitmap, x1, y1, x2, y2)) return;
    const int32_t width = bitmap.Width(), height = bitmap.Height();

    // 1. The gray histogram of the whole picture, and the even share of each level.
    const TGrayWeights weights = TGrayWeights::Current();
    const size_t rowBytes = static_cast<size_t>(width) * 3;
    std::vector<uint8_t> levels(static_cast<size_t>(width)), means(rowBytes), meanLevels(static_cast<size_t>(width));
    uint64_t hist[256] = {};
    {
        // Four partial counts, so that runs of one level do not wait on the same counter.
        uint32_t part[4][256] = {};
        TIEAccessScope readOnly(bitmap, AccessRead);
        for (int32_t y = 0; y < height; ++y) {
            GrayLevels(bitmap.GetScanline(y), width, weights, levels.data());
            int32_t x = 0;
            for (; x + 4 <= width; x += 4)
                for (int k = 0; k < 4; ++k) ++part[k][levels[static_cast<size_t>(x + k)]];
            for (; x < width; ++x) ++part[0][levels[static_cast<size_t>(x)]];
            // Partial counts go to the total before they could overflow (a row has at most
            // 2^31 pixels, each partial count gets a quarter of a row).
            for (int v = 0; v < 256; ++v)
                if (part[0][v] | part[1][v] | part[2][v] | part[3][v]) {
                    hist[v] += uint64_t{part[0][v]} + part[1][v] + part[2][v] + part[3][v];
                    part[0][v] = part[1][v] = part[2][v] = part[3][v] = 0;
                }
        }
    }
    const double avg = static_cast<double>(width) * height / 256;

    // 2. The range of output levels [Left, Right] that each input level spreads over.
    // The three output tables one after the other: Left, Right, and their middle.
    uint8_t tables[3][256];
    uint8_t* left = tables[0];
    uint8_t* right = tables[1];
    uint8_t* middle = tables[2];
    int32_t R = 0;
    double A = 0;
    for (int z = 0; z < 256; ++z) {
        left[z] = ClampToByte(R);
        A += static_cast<double>(hist[z]);
        while (A > avg) {
            A -= avg;
            ++R;
        }
        right[z] = ClampToByte(R);
    }
    for (int v = 0; v < 256; ++v) middle[v] = static_cast<uint8_t>((left[v] + right[v]) / 2);

    // 3. Each pixel of the area takes the level from Left, Right or their middle by how its
    // neighbourhood compares with its own level. The results are written in place: the
    // rows above and at the pixel are kept as they were, so every neighbourhood sees the
    // original picture (rows and columns beyond the edge repeat the edge).
    std::vector<uint8_t> above(rowBytes), here(rowBytes), below(rowBytes);
    std::vector<uint16_t> sums(rowBytes);  // per column and channel: the sum of the three rows
    const auto readRow = [&](int32_t y, std::vector<uint8_t>& into) {
        std::memcpy(into.data(), bitmap.GetScanline(std::clamp(y, 0, height - 1)), rowBytes);
    };
    const auto edgeMean = [&](int32_t x, int c) {
        const size_t l = static_cast<size_t>(std::max(x - 1, 0)) * 3 + c, m = static_cast<size_t>(x) * 3 + c,
                     r = static_cast<size_t>(std::min(x + 1, width - 1)) * 3 + c;
        return static_cast<uint8_t>((sums[l] + sums[m] + sums[r]) / 9);
    };
    readRow(y1 - 1, above);
    readRow(y1, here);
    const int32_t n = x2 - x1;
    for (int32_t y = y1; y < y2; ++y) {
        readRow(y + 1, below);
        SumOfThreeRows(above.data(), here.data(), below.data(), static_cast<int32_t>(rowBytes), sums.data());
        // Means of the area's pixels: the interior at once, the picture's edge columns apart.
        const int32_t inner1 = std::max(x1, 1), inner2 = std::min(x2, width - 1);
        if (inner1 < inner2) BlockMeans(sums.data(), inner1 * 3, inner2 * 3, means.data());
        for (int32_t x : {x1, x2 - 1})
            if (x < inner1 || x >= inner2)
                for (int c = 0; c < 3; ++c) means[static_cast<size_t>(x) * 3 + c] = edgeMean(x, c);
        GrayLevels(here.data() + static_cast<size_t>(x1) * 3, n, weights, levels.data());
        GrayLevels(means.data() + static_cast<size_t>(x1) * 3, n, weights, meanLevels.data());
        const uint8_t* p = here.data() + static_cast<size_t>(x1) * 3;
        uint8_t* q = bitmap.GetScanline(y) + static_cast<int64_t>(x1) * 3;
        for (int32_t i = 0; i < n; ++i, p += 3, q += 3) {
            const int32_t z = levels[static_cast<size_t>(i)], m = meanLevels[static_cast<size_t>(i)];
            const int32_t lz = left[z], rz = right[z];
            // Left when the range is one level or the neighbourhood lies below it, else Right
            // when it lies above, else the middle; without branches, as noise makes them
            // unpredictable.
            const int32_t toLeft = (lz == rz) | (m < lz), toRight = m > rz;
            const uint8_t* table = tables[(1 - toLeft) * (2 - toRight)];
            q[0] = table[p[0]];
            q[1] = table[p[1]];
            q[2] = table[p[2]];
        }
        std::swap(above, here);
        std::swap(here, below);
        RowDone(rowDone, y - y1 + 1);
    }
    bitmap.SetFull(false);
}

namespace {

template <class F>
void MapColourRows(TIEBitmap& bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t bytesPerPixel,
                   const TRowDoneEvent& rowDone, F map) {
    ForEachRow(bitmap, y1, y2, rowDone, [&](int32_t y) {
        uint8_t* p = bitmap.GetScanline(y) + static_cast<int64_t>(x1) * bytesPerPixel;
        for (int32_t x = x1; x < x2; ++x, p += bytesPerPixel) map(p);
    });
}

}  // namespace

void NegativeArea(TIEBitmap& bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const TRowDoneEvent& rowDone) {
    const TIEPixelKind kind = bitmap.PixelFormat();
    if (kind == ieNoPixels || !ClipArea(bitmap, x1, y1, x2, y2)) return;
    switch (kind) {
    case ie1g:
        ForEachRow(bitmap, y1, y2, rowDone, [&](int32_t y) {
            uint8_t* row = bitmap.GetScanline(y);
            int32_t x = x1;
            for (; x < x2 && (x & 7) != 0; ++x) row[x >> 3] ^= static_cast<uint8_t>(0x80 >> (x & 7));
            for (; x + 8 <= x2; x += 8) row[x >> 3] = static_cast<uint8_t>(~row[x >> 3]);
            for (; x < x2; ++x) row[x >> 3] ^= static_cast<uint8_t>(0x80 >> (x & 7));
        });
        break;
    case ie8p:
        // The colours are in the palette: inverting it inverts every pixel at once.
        for (int32_t i = 0; i < bitmap.PaletteLength(); ++i) {
            const TBGRTriple c = bitmap.GetPaletteColor(i);
            bitmap.SetPaletteColor(i, TBGRTriple{static_cast<uint8_t>(255 - c.rgbtBlue),
                                                 static_cast<uint8_t>(255 - c.rgbtGreen),
                                                 static_cast<uint8_t>(255 - c.rgbtRed)});
        }
        break;
    case ie8g:
    case ie24RGB:
    case ie16gray:
    case ieRGB48: {
        // 255 - v for bytes; 65535 - v is the complement of each byte of the word too.
        const int32_t bytes = bitmap.BitCount() / 8;
        ForEachRow(bitmap, y1, y2, rowDone, [&](int32_t y) {
            InvertRow(bitmap.GetScanline(y) + static_cast<int64_t>(x1) * bytes, (x2 - x1) * bytes);
        });
        break;
    }
    case ie32f:
        MapColourRows(bitmap, x1, y1, x2, y2, 4, rowDone, [](uint8_t* p) { StoreAt(p, 1.0f - LoadAt<float>(p)); });
        break;
    case ieCMYK:
        MapColourRows(bitmap, x1, y1, x2, y2, 4, rowDone, [](uint8_t* p) {
            TBGRTriple c = CMYKToRGB(LoadAt<TCMYKQuad>(p));
            c = TBGRTriple{static_cast<uint8_t>(255 - c.rgbtBlue), static_cast<uint8_t>(255 - c.rgbtGreen),
                           static_cast<uint8_t>(255 - c.rgbtRed)};
            StoreAt(p, RGBToCMYK(c));
        });
        break;
    case ieCIELab:
        MapColourRows(bitmap, x1, y1, x2, y2, 3, rowDone, [](uint8_t* p) {
            TBGRTriple c = CIELabToRGB(LoadAt<TCIELabTriple>(p));
            c = TBGRTriple{static_cast<uint8_t>(255 - c.rgbtBlue), static_cast<uint8_t>(255 - c.rgbtGreen),
                           static_cast<uint8_t>(255 - c.rgbtRed)};
            StoreAt(p, RGBToCIELab(c));
        });
        break;
    case ie32bgrx:
        MapColourRows(bitmap, x1, y1, x2, y2, 4, rowDone, [](uint8_t* p) {
            p[0] = static_cast<uint8_t>(255 - p[0]);
            p[1] = static_cast<uint8_t>(255 - p[1]);
            p[2] = static_cast<uint8_t>(255 - p[2]);
        });
        break;
    default: break;
    }
    bitmap.SetFull(false);
}

// ---------------------------------------------------------------------------------------
// The tone operations of the processing component

TRowDoneEvent TImvoraProc::AreaProgress(TIEBitmap& work, int32_t y1, int32_t y2) {
    const int32_t rows = std::min(y2, work.Height()) - y1;
    return [this, rows](int32_t done) {
        if (OnProgress) OnProgress(this, RowProgress(done, rows));
    };
}


void TImvoraProc::ConvertToGray() {
    ProcessArea(*this, {}, "ConvertToGray", [this](TIEBitmap& work, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
        ConvertToGrayArea(work, x1, y1, x2, y2, AreaProgress(work, y1, y2));
    });
}

void TImvoraProc::Threshold(const TBGRTriple& downLimit, const TBGRTriple& upLimit, const TBGRTriple& downVal,
                            const TBGRTriple& upVal) {
    ProcessArea(*this, {ie24RGB}, "Threshold", [&](TIEBitmap& work, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
        ThresholdArea(work, x1, y1, x2, y2, downLimit, upLimit, downVal, upVal, AreaProgress(work, y1, y2));
    });
}

void TImvoraProc::HistAutoEqualize() {
    ProcessArea(*this, {ie24RGB}, "HistAutoEqualize",
                [this](TIEBitmap& work, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
                    HistAutoEqualizeArea(work, x1, y1, x2, y2, AreaProgress(work, y1, y2));
                });
}

void TImvoraProc::Negative() {
    ProcessArea(*this, {}, "Negative", [this](TIEBitmap& work, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
        NegativeArea(work, x1, y1, x2, y2, AreaProgress(work, y1, y2));
    });
}
