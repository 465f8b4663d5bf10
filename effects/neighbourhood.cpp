// The 3 × 3 neighbourhood filters of the pixel library (brush-area convolution, soft blur,
// rank filters, adaptive sharpening, tracing) and the noise removals built on them. Each
// reads its neighbourhoods from a copy taken before it writes, except RemoveNoise, whose
// weights read the picture as it is being rewritten and so must run row after row.
#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "effects/be_mask.h"
#include "effects/color_convert.h"
#include "effects/filter_rows.h"
#include "effects/mypix.h"
#include "effects/pixel_access.h"

namespace {

constexpr std::array<int32_t, 9> kNeighbourMean = {1, 1, 1, 1, 0, 1, 1, 1, 1};

// The interior of a clipped rectangle: rows and columns one in from its edges.
bool Interior(const TSpan2D& r) { return r.x1 - r.x0 >= 3 && r.y1 - r.y0 >= 3; }

// A 24-bit copy of the part r of bitmap.
void CopyPart24(const TBitmap& bitmap, const TSpan2D& r, TBitmap& part) {
    part.SetPixelFormat(pf24bit);
    part.SetSize(r.x1 - r.x0, r.y1 - r.y0);
    std::vector<TBgra> line(static_cast<size_t>(part.Width()));
    for (int32_t y = r.y0; y < r.y1; ++y) {
        ReadPixels(bitmap, y, r.x0, part.Width(), line.data());
        WritePixels(part, y - r.y0, 0, part.Width(), line.data());
    }
}


// The rank a 3 × 3 rank filter keeps of the nine values of each channel.
enum class TRank { Minimum, Median, Maximum };

// The byte operations of the rank filters, one byte at a time and, where the processor has
// them, sixteen at a time: the same minimum and maximum, so either gives the same bytes.
struct TOneByte {
    using T = uint8_t;
    static constexpr int32_t kWidth = 1;
    static T Load(const uint8_t* p) { return *p; }
    static void Store(uint8_t* p, T v) { *p = v; }
    static T Min(T a, T b) { return std::min(a, b); }
    static T Max(T a, T b) { return std::max(a, b); }
};
#if defined(__SSE2__)
struct TSixteenBytes {
    using T = __m128i;
    static constexpr int32_t kWidth = 16;
    static T Load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    static void Store(uint8_t* p, T v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
    static T Min(T a, T b) { return _mm_min_epu8(a, b); }
    static T Max(T a, T b) { return _mm_max_epu8(a, b); }
};
#endif

template <class B>
typename B::T Median3(typename B::T a, typename B::T b, typename B::T c) {
    return B::Max(B::Min(a, b), B::Min(B::Max(a, b), c));
}

// Sorts the byte columns i..end − 1 of three rows a, b, c: lo ≤ mid ≤ hi. Returns where it
// stopped (before end when fewer than a whole B are left).
template <class B>
int32_t SortColumns(const uint8_t* a, const uint8_t* b, const uint8_t* c, int32_t i, int32_t end, uint8_t* lo,
                    uint8_t* mid, uint8_t* hi) {
    for (; i + B::kWidth <= end; i += B::kWidth) {
        const typename B::T x = B::Load(a + i), y = B::Load(b + i), z = B::Load(c + i);
        const typename B::T low = B::Min(x, y), high = B::Max(x, y), upper = B::Max(low, z);
        B::Store(lo + i, B::Min(low, z));
        B::Store(mid + i, B::Min(high, upper));
        B::Store(hi + i, B::Max(high, upper));
    }
    return i;
}

// The rank of the nine neighbours of bytes i..end − 1 (the byte's own column and the same
// channel of the pixels left and right, three bytes away) from the sorted columns. The
// minimum of the nine is the least of the lows and their maximum the greatest of the highs;
// their median is the median of the greatest low, the median of the middles and the least
// high. Returns where it stopped, as SortColumns does.
template <class B>
int32_t RankBytes(TRank rank, const uint8_t* lo, const uint8_t* mid, const uint8_t* hi, int32_t i, int32_t end,
                  uint8_t* ranked) {
    const auto three = [](const uint8_t* p, auto op) { return op(op(B::Load(p - 3), B::Load(p)), B::Load(p + 3)); };
    for (; i + B::kWidth <= end; i += B::kWidth) {
        if (rank == TRank::Minimum) {
            B::Store(ranked + i, three(lo + i, B::Min));
        } else if (rank == TRank::Maximum) {
            B::Store(ranked + i, three(hi + i, B::Max));
        } else {
            const typename B::T lows = three(lo + i, B::Max), highs = three(hi + i, B::Min);
            const typename B::T middles = Median3<B>(B::Load(mid + i - 3), B::Load(mid + i), B::Load(mid + i + 3));
            B::Store(ranked + i, Median3<B>(lows, middles, highs));
        }
    }
    return i;
}

// One row of a 3 × 3 rank filter over n bytes of three rows: ranked[i] for i = 3..n − 4
// (the pixels one in from either end). lo, mid and hi are scratch rows of n bytes.
void RankRow(TRank rank, const uint8_t* above, const uint8_t* row, const uint8_t* below, int32_t n, uint8_t* lo,
             uint8_t* mid, uint8_t* hi, uint8_t* ranked) {
    int32_t i = 0;
#if defined(__SSE2__)
    i = SortColumns<TSixteenBytes>(above, row, below, i, n, lo, mid, hi);
#endif
    SortColumns<TOneByte>(above, row, below, i, n, lo, mid, hi);
    i = 3;
#if defined(__SSE2__)
    i = RankBytes<TSixteenBytes>(rank, lo, mid, hi, i, n - 3, ranked);
#endif
    RankBytes<TOneByte>(rank, lo, mid, hi, i, n - 3, ranked);
}

}  // namespace

void Tmypix::ConvolveBrushArea(TBitmap& destination, const TBitmap& source, const TRect& clip,
                               std::span<const int32_t, 9> kernel, int32_t divisor, float /*ignored*/,
                               TPoint centre, int32_t radius) const {
    const int32_t bytes = source.PixelFormat() == pf32bit ? 4 : 3;
    if (TBitmap::BitsOf(source.PixelFormat()) / 8 != bytes || TBitmap::BitsOf(destination.PixelFormat()) / 8 != bytes)
        return;
    // The dab is cut to the clip and to both pictures: a brush near the edge of a smaller
    // destination must not write past it.
    const int64_t x0 = std::max<int64_t>({static_cast<int64_t>(centre.X) - radius, clip.Left, 0});
    const int64_t y0 = std::max<int64_t>({static_cast<int64_t>(centre.Y) - radius, clip.Top, 0});
    const int64_t x1 = std::min<int64_t>({static_cast<int64_t>(centre.X) + radius + 1, clip.Right, source.Width(),
                                          destination.Width()});
    const int64_t y1 = std::min<int64_t>({static_cast<int64_t>(centre.Y) + radius + 1, clip.Bottom,
                                          source.Height(), destination.Height()});
    const int32_t lastRow = source.Height() - 1;
    for (int64_t y = y0; y < y1; ++y) {
        const int32_t yy = static_cast<int32_t>(y);
        const uint8_t* rows[3] = {source.ScanLine(std::max(yy - 1, 0)), source.ScanLine(yy),
                                  source.ScanLine(std::min(yy + 1, lastRow))};
        uint8_t* out = destination.ScanLine(yy);
        for (int64_t x = x0; x < x1; ++x) {
            if (x - 1 < 0 || x + 1 >= source.Width()) continue;
            int32_t channel[3];
            for (int32_t c = 0; c < 3; ++c) {
                std::array<uint8_t, 9> values;
                for (size_t k = 0; k < 9; ++k) values[k] = rows[k / 3][bytes * (x - 1 + static_cast<int64_t>(k % 3)) + c];
                channel[c] = Convolve3x3Value(kernel, values, divisor);
            }
            ClampRgbInts(channel[2], channel[1], channel[0]);
            for (int32_t c = 0; c < 3; ++c) out[bytes * x + c] = static_cast<uint8_t>(channel[c]);
        }
    }
    destination.Changed();
}

void Tmypix::SoftBlur(TBitmap& bitmap, int32_t strength, int32_t left, int32_t top, int32_t right,
                      int32_t bottom) const {
    TSpan2D r;
    if (!ClipToBitmap(bitmap, left, top, right, bottom, r)) return;
    MakeColourFormat(bitmap);
    TBitmap part;
    CopyPart24(bitmap, r, part);
    Filter3x3Kernel(part, 0, 0, part.Width(), part.Height(), kNeighbourMean, 8, 0);
    BlendRectOpacity(TBlendMode::Normal, part, bitmap, r.x0, r.y0, r.x0, r.y0, r.x1, r.y1, (100 - strength) / 100.0);
}

void Tmypix::RankFilter3x3(int32_t mode, int32_t percent, TBitmap& bitmap, int32_t left, int32_t top, int32_t right,
                           int32_t bottom) const {
    ConvertPixelFormat(bitmap, pf24bit);
    TSpan2D r;
    if (!ClipToBitmap(bitmap, left, top, right, bottom, r) || !Interior(r)) return;
    // Only the three ranks exist; another mode leaves the picture as it is.
    if (mode < -1 || mode > 2) return;
    const TRank rank = mode == 1 ? TRank::Minimum : (mode == 2 ? TRank::Maximum : TRank::Median);
    const int32_t transparency = 100 - percent;
    TBitmap source;
    source.Assign(bitmap);
    const int32_t n = 3 * (r.x1 - r.x0);
    parallel_rows::ForEachBand(r.y0 + 1, r.y1 - 1, static_cast<int64_t>(n) * 9, true, [&](int64_t first, int64_t last) {
        // One set of scratch rows for the band: the sorted columns and the ranked bytes.
        std::vector<uint8_t> scratch(static_cast<size_t>(4 * n));
        uint8_t* lo = scratch.data();
        uint8_t* ranked = lo + 3 * n;
        const int32_t at = 3 * r.x0;
        for (int64_t y = first; y < last; ++y) {
            const int32_t row = static_cast<int32_t>(y);
            // The ranked bytes cover the pixels one in from the area's left and right edges;
            // at full opacity they go straight into the picture.
            uint8_t* out = bitmap.ScanLine(row) + at;
            RankRow(rank, source.ScanLine(row - 1) + at, source.ScanLine(row) + at, source.ScanLine(row + 1) + at, n,
                    lo, lo + n, lo + 2 * n, transparency <= 0 ? out : ranked);
            if (transparency <= 0) continue;
            for (int32_t i = 3; i < n - 3; ++i)
                out[i] = static_cast<uint8_t>(ClampByte(MixOpacity(transparency, ranked[i], out[i])));
        }
    });
    bitmap.Changed();
}

void Tmypix::PixelRankFilter3x3(int32_t mode, TBitmap& bitmap, int32_t left, int32_t top, int32_t right,
                                int32_t bottom) const {
    ConvertPixelFormat(bitmap, pf24bit);
    TSpan2D r;
    if (!ClipToBitmap(bitmap, left, top, right, bottom, r) || !Interior(r)) return;
    if (mode < -1 || mode > 2) return;
    const size_t rank = mode == 1 ? 0 : (mode == 2 ? 8 : 4);
    TBitmap source;
    source.Assign(bitmap);
    ForEachFilterRow(r.y0 + 1, r.y1 - 1, (r.x1 - r.x0) * 3 * 9, [&](int32_t y) {
        const uint8_t* rows[3] = {source.ScanLine(y - 1), source.ScanLine(y), source.ScanLine(y + 1)};
        uint8_t* out = bitmap.ScanLine(y);
        for (int32_t x = r.x0 + 1; x <= r.x1 - 2; ++x) {
            std::array<const uint8_t*, 9> pixels;
            std::array<int32_t, 9> light, sorted;
            for (size_t k = 0; k < 9; ++k) {
                pixels[k] = rows[k / 3] + 3 * (x - 1 + static_cast<int32_t>(k % 3));
                light[k] = sorted[k] = PixelBrightness(pixels[k]);
            }
            std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(rank), sorted.end());
            const size_t first = static_cast<size_t>(std::find(light.begin(), light.end(), sorted[rank]) - light.begin());
            std::memcpy(out + 3 * x, pixels[first], 3);
        }
    });
    bitmap.Changed();
}

void Tmypix::SharpenAdaptive(TBitmap& bitmap, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t base,
                             int32_t amount) const {
    TSpan2D r;
    if (!ClipToBitmap(bitmap, left, top, right, bottom, r) || !Interior(r)) return;
    MakeColourFormat(bitmap);
    const int32_t bytes = ColourPixelBytes(bitmap);
    // Each pixel blends with the sharpening kernel's result by a weight from its brightness
    // against its neighbours', both read from the picture as it was. The rectangle's outer
    // ring has no weights and keeps the picture (the plain kernel result there would sharpen
    // it at any strength).
    const int32_t width = r.x1 - r.x0;
    const size_t spanBytes = static_cast<size_t>(width) * static_cast<size_t>(bytes);
    const double perStep = static_cast<double>(amount);
    RewriteRowsFromUnchanged(
        bitmap, r.y0 + 1, r.y1 - 1, static_cast<int64_t>(r.x0) * bytes, spanBytes, static_cast<int64_t>(spanBytes) * 4,
        [&](int32_t, const uint8_t* above, const uint8_t* current, const uint8_t* below, uint8_t* out) {
            // Sums of each column's three pixels, of bytes and of brightness, taken once for
            // the three pixels whose neighbourhoods share the column. The kernel is 13 times
            // the centre less the nine, the neighbours' brightness the nine less the centre's.
            thread_local std::vector<int32_t> columns, light, lightColumns;
            columns.resize(spanBytes);
            light.resize(static_cast<size_t>(width));
            lightColumns.resize(static_cast<size_t>(width));
            for (size_t i = 0; i < spanBytes; ++i) columns[i] = above[i] + current[i] + below[i];
            for (int32_t x = 0; x < width; ++x) {
                const size_t at = static_cast<size_t>(bytes * x);
                light[static_cast<size_t>(x)] = PixelBrightness(current + at);
                lightColumns[static_cast<size_t>(x)] =
                    PixelBrightness(above + at) + light[static_cast<size_t>(x)] + PixelBrightness(below + at);
            }
            const size_t step = static_cast<size_t>(bytes);
            for (int32_t x = 1; x <= width - 2; ++x) {
                const size_t i = static_cast<size_t>(x);
                const int32_t around = lightColumns[i - 1] + lightColumns[i] + lightColumns[i + 1] - light[i];
                const uint8_t* p = current + bytes * x;
                const int32_t w = light[i] - around / 8;
                const double weight = base + std::abs(w) * perStep / 30;
                const int32_t a = ClampTo(RoundSmall(std::clamp(weight, -1.0, 256.0)), 0, 255);
                for (int32_t c = 0; c < 3; ++c) {
                    const size_t at = static_cast<size_t>(bytes * x + c);
                    const int32_t sum = 13 * p[c] - (columns[at - step] + columns[at] + columns[at + step]);
                    const int32_t sharp = ClampByte(sum / 4);
                    out[at] = static_cast<uint8_t>(((255 - a) * p[c] + a * sharp) / 255);
                }
            }
        });
    bitmap.Changed();
}
