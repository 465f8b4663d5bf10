#include "effects/resample32.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "effects/pixel_access.h"
#include "imaging/parallel_rows.h"
#include "platform/arith.h"
#include "platform/row_kernel.h"
#include "platform/vcl_bitmap.h"

namespace resample32 {

float BoxFilter(float x) { return x > -0.5f && x <= 0.5f ? 1.0f : 0.0f; }

float TriangleFilter(float x) {
    const float a = std::fabs(x);
    return a < 1.0f ? 1.0f - a : 0.0f;
}

float HermiteFilter(float x) {
    const float a = std::fabs(x);
    if (a >= 1.0f) return 0.0f;
    return (2.0f * a - 3.0f) * (x * x) + 1.0f;
}

float BellFilter(float x) {
    const float a = std::fabs(x);
    if (a < 0.5f) return 0.75f - x * x;
    if (a < 1.5f) {
        const float d = a - 1.5f;
        return 0.5f * (d * d);
    }
    return 0.0f;
}

float SplineFilter(float x) {
    const float a = std::fabs(x);
    const float x2 = x * x;
    if (a < 1.0f) return 0.5f * (x2 * a) - x2 + 2.0f / 3.0f;
    if (a < 2.0f) {
        const float d = 2.0f - a;
        return d * d * d / 6.0f;
    }
    return 0.0f;
}

float Sinc(float x) {
    if (x == 0.0f) return 1.0f;
    const float p = std::numbers::pi_v<float> * x;
    return std::sin(p) / p;
}

float Lanczos3Filter(float x) { return std::fabs(x) < 3.0f ? Sinc(x) * Sinc(x / 3.0f) : 0.0f; }

float MitchellFilter(float x) {
    const float a = std::fabs(x);
    const float x2 = x * x;
    const float a3 = x2 * a;
    if (a < 1.0f) return (7.0f * a3 - 12.0f * x2 + 16.0f / 3.0f) / 6.0f;
    if (a < 2.0f) return (-7.0f / 3.0f * a3 + 12.0f * x2 - 20.0f * a + 32.0f / 3.0f) / 6.0f;
    return 0.0f;
}

namespace {

int32_t MirrorIndex(int64_t j, int32_t size) {
    if (j < 0) j = -j;
    if (j >= size) j = 2 * static_cast<int64_t>(size) - 1 - j;
    // A source narrower than the filter's reach: one reflection is not enough.
    return static_cast<int32_t>(std::clamp<int64_t>(j, 0, size - 1));
}

uint8_t StoreSum(float sum) {
    if (sum > 255.0f) return 255;
    if (sum < 0.0f) return 0;
    return static_cast<uint8_t>(Round(sum));
}

// The picture as 32-bit words, in a bitmap of its own unless it is 32-bit already.
const TBitmap& As32(const TBitmap& bitmap, TBitmap& converted) {
    if (bitmap.PixelFormat() == pf32bit) return bitmap;
    converted.Assign(bitmap);
    ConvertPixelFormat(converted, pf32bit);
    return converted;
}

// result (32-bit) into the pixel format of original, its colour table kept.
void RestoreFormat(TBitmap& result, const TBitmap& original) {
    const TPixelFormat format = original.PixelFormat();
    if (format == pf32bit) return;
    if (format == pf24bit) {
        ConvertPixelFormat(result, pf24bit);
        return;
    }
    TBitmap out;
    out.SetPixelFormat(format);
    CopyPaletteOf(original, out);
    out.SetSize(result.Width(), result.Height());
    const int32_t bits = TBitmap::BitsOf(format);
    for (int32_t y = 0; y < result.Height(); ++y) {
        const uint8_t* from = result.ScanLine(y);
        uint8_t* to = out.ScanLine(y);
        for (int32_t x = 0; x < result.Width(); ++x) {
            const uint8_t* p = from + 4 * static_cast<size_t>(x);
            const uint32_t v = out.PixelValueOf(RGB(p[2], p[1], p[0]));
            if (bits >= 8) {
                for (int32_t k = 0; k < bits / 8; ++k) to[static_cast<size_t>(x) * (bits / 8) + k] = static_cast<uint8_t>(v >> (8 * k));
            } else {
                const int64_t bit = static_cast<int64_t>(x) * bits;
                const int32_t shift = 8 - bits - static_cast<int32_t>(bit % 8);
                uint8_t& byte = to[bit / 8];
                const uint8_t mask = static_cast<uint8_t>(((1u << bits) - 1) << shift);
                byte = static_cast<uint8_t>((byte & ~mask) | ((v << shift) & mask));
            }
        }
    }
    result.Assign(out);
}

// The contributor lists of one axis laid out for the kernels: every list padded at its end
// to the longest one's length with weights of 0 on its own last pixel. A padded term adds
// 0 × value = +0 to a finite sum, which leaves the sum (and its stored byte) as it was.
struct TPaddedContributors {
    int32_t Count = 0;             // terms of every list
    std::vector<int32_t> Pixel;    // Count source indices of each destination index
    std::vector<float> Weight;     // their weights
};

TPaddedContributors PadContributors(const std::vector<TContributorList>& lists) {
    TPaddedContributors padded;
    for (const TContributorList& list : lists) padded.Count = std::max(padded.Count, static_cast<int32_t>(list.size()));
    padded.Pixel.assign(lists.size() * static_cast<size_t>(padded.Count), 0);
    padded.Weight.assign(lists.size() * static_cast<size_t>(padded.Count), 0.0f);
    for (size_t i = 0; i < lists.size(); ++i) {
        int32_t* pixel = padded.Pixel.data() + i * padded.Count;
        float* weight = padded.Weight.data() + i * padded.Count;
        int32_t last = 0;
        for (size_t k = 0; k < lists[i].size(); ++k) {
            pixel[k] = last = lists[i][k].Pixel;
            weight[k] = lists[i][k].Weight;
        }
        for (size_t k = lists[i].size(); k < static_cast<size_t>(padded.Count); ++k) pixel[k] = last;
    }
    return padded;
}

// One row of the horizontal pass on pixels of Bytes bytes: each destination pixel adds its
// contributors in their order, a multiply and then an add.
template <int Bytes>
void ResampleRow(const uint8_t* in, uint8_t* out, const TPaddedContributors& columns, int32_t width) {
    const int32_t n = columns.Count;
    for (int32_t i = 0; i < width; ++i) {
        const int32_t* pixel = columns.Pixel.data() + static_cast<size_t>(i) * n;
        const float* weight = columns.Weight.data() + static_cast<size_t>(i) * n;
        float sum[Bytes] = {};
        for (int32_t k = 0; k < n; ++k) {
            const uint8_t* p = in + Bytes * static_cast<size_t>(pixel[k]);
            for (int c = 0; c < Bytes; ++c) sum[c] += weight[k] * static_cast<float>(p[c]);
        }
        for (int c = 0; c < Bytes; ++c) out[Bytes * static_cast<size_t>(i) + c] = StoreSum(sum[c]);
    }
}

// One row of the vertical pass: the destination bytes from the horizontal rows of its
// contributors, each byte's sum taken in the contributors' order.
void ResampleColumnBytes(const uint8_t* const* rows, const float* weight, int32_t count, uint8_t* out, size_t from,
                         size_t n) {
    for (size_t x = from; x < n; ++x) {
        float sum = 0.0f;
        for (int32_t k = 0; k < count; ++k) sum += weight[k] * static_cast<float>(rows[k][x]);
        out[x] = StoreSum(sum);
    }
}

#if defined(__x86_64__) && defined(__GNUC__)
// The AVX2 forms keep each multiply and add apart (no fused multiply-add: the target has
// none), so every sum is the float the plain loops give.

__attribute__((target("avx2"))) inline __m256i StoreSums8(__m256 sum) {
    // max(sum, 0) gives 0 for a NaN as well; the conversion rounds halves to even.
    return _mm256_cvtps_epi32(_mm256_min_ps(_mm256_max_ps(sum, _mm256_setzero_ps()), _mm256_set1_ps(255.0f)));
}

// The channels of a row's pixels as floats, four to a pixel (a 3-byte pixel's fourth is 0).
template <int Bytes>
__attribute__((target("avx2"))) void RowLevelsAvx2(const uint8_t* in, int32_t pixels, float* levels) {
    int32_t x = 0;
    for (; x + 1 < pixels; ++x) {  // a 3-byte pixel is loaded as 4 but for the last one
        int32_t word;
        std::memcpy(&word, in + Bytes * static_cast<size_t>(x), 4);
        if (Bytes == 3) word &= 0xFFFFFF;
        _mm_storeu_ps(levels + 4 * static_cast<size_t>(x), _mm_cvtepi32_ps(_mm_cvtepu8_epi32(_mm_cvtsi32_si128(word))));
    }
    for (; x < pixels; ++x) {
        int32_t word = 0;
        std::memcpy(&word, in + Bytes * static_cast<size_t>(x), Bytes);
        _mm_storeu_ps(levels + 4 * static_cast<size_t>(x), _mm_cvtepi32_ps(_mm_cvtepu8_epi32(_mm_cvtsi32_si128(word))));
    }
}

// Two destination pixels at once, one in each half of the register, from the row's levels
// (RowLevelsAvx2).
template <int Bytes>
__attribute__((target("avx2"))) void ResampleRowAvx2(const float* levels, uint8_t* out, const TPaddedContributors& columns,
                                                     int32_t width) {
    const int32_t n = columns.Count;
    int32_t i = 0;
    // Four pixels per step in two registers, whose sums go on side by side.
    for (; i + 4 <= width; i += 4) {
        const int32_t* pa = columns.Pixel.data() + static_cast<size_t>(i) * n;
        const float* wa = columns.Weight.data() + static_cast<size_t>(i) * n;
        __m256 s01 = _mm256_setzero_ps(), s23 = s01;
        for (int32_t k = 0; k < n; ++k) {
            const __m256 v01 = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(levels + 4 * static_cast<size_t>(pa[k]))),
                                                    _mm_loadu_ps(levels + 4 * static_cast<size_t>(pa[n + k])), 1);
            const __m256 v23 = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(levels + 4 * static_cast<size_t>(pa[2 * n + k]))),
                                                    _mm_loadu_ps(levels + 4 * static_cast<size_t>(pa[3 * n + k])), 1);
            const __m256 w01 = _mm256_setr_m128(_mm_set1_ps(wa[k]), _mm_set1_ps(wa[n + k]));
            const __m256 w23 = _mm256_setr_m128(_mm_set1_ps(wa[2 * n + k]), _mm_set1_ps(wa[3 * n + k]));
            s01 = _mm256_add_ps(s01, _mm256_mul_ps(w01, v01));
            s23 = _mm256_add_ps(s23, _mm256_mul_ps(w23, v23));
        }
        // packus works within each 128-bit half: pixels 0 2 1 3 come out, put back in order.
        const __m256i words = _mm256_packus_epi32(StoreSums8(s01), StoreSums8(s23));
        const __m128i bytes = _mm_packus_epi16(_mm256_castsi256_si128(words), _mm256_extracti128_si256(words, 1));
        alignas(16) uint32_t px[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(px), bytes);
        // bytes holds pixels 0, 2 (words of the low half) then 1, 3.
        std::memcpy(out + Bytes * static_cast<size_t>(i), &px[0], Bytes);
        std::memcpy(out + Bytes * static_cast<size_t>(i + 1), &px[2], Bytes);
        std::memcpy(out + Bytes * static_cast<size_t>(i + 2), &px[1], Bytes);
        std::memcpy(out + Bytes * static_cast<size_t>(i + 3), &px[3], Bytes);
    }
    for (; i + 2 <= width; i += 2) {
        const int32_t* pa = columns.Pixel.data() + static_cast<size_t>(i) * n;
        const int32_t* pb = pa + n;
        const float* wa = columns.Weight.data() + static_cast<size_t>(i) * n;
        const float* wb = wa + n;
        __m256 sum = _mm256_setzero_ps();
        for (int32_t k = 0; k < n; ++k) {
            const __m256 v = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(levels + 4 * static_cast<size_t>(pa[k]))),
                                                  _mm_loadu_ps(levels + 4 * static_cast<size_t>(pb[k])), 1);
            const __m256 w = _mm256_setr_m128(_mm_set1_ps(wa[k]), _mm_set1_ps(wb[k]));
            sum = _mm256_add_ps(sum, _mm256_mul_ps(w, v));
        }
        const __m256i i32 = StoreSums8(sum);
        const __m128i words = _mm_packus_epi32(_mm256_castsi256_si128(i32), _mm256_extracti128_si256(i32, 1));
        const __m128i bytes = _mm_packus_epi16(words, words);
        const uint32_t first = static_cast<uint32_t>(_mm_cvtsi128_si32(bytes));
        const uint32_t second = static_cast<uint32_t>(_mm_extract_epi32(bytes, 1));
        std::memcpy(out + Bytes * static_cast<size_t>(i), &first, Bytes);
        std::memcpy(out + Bytes * static_cast<size_t>(i + 1), &second, Bytes);
    }
    for (; i < width; ++i) {
        const int32_t* pixel = columns.Pixel.data() + static_cast<size_t>(i) * n;
        const float* weight = columns.Weight.data() + static_cast<size_t>(i) * n;
        __m128 sum = _mm_setzero_ps();
        for (int32_t k = 0; k < n; ++k)
            sum = _mm_add_ps(sum, _mm_mul_ps(_mm_set1_ps(weight[k]), _mm_loadu_ps(levels + 4 * static_cast<size_t>(pixel[k]))));
        const __m128i i32 = _mm_cvtps_epi32(_mm_min_ps(_mm_max_ps(sum, _mm_setzero_ps()), _mm_set1_ps(255.0f)));
        const __m128i words = _mm_packus_epi32(i32, i32);
        const int32_t bytes = _mm_cvtsi128_si32(_mm_packus_epi16(words, words));
        std::memcpy(out + Bytes * static_cast<size_t>(i), &bytes, Bytes);
    }
}

// 32 bytes of the destination row at a time, their sums held in registers over all the
// contributors.
__attribute__((target("avx2"))) void ResampleColumnsAvx2(const uint8_t* const* rows, const float* weight, int32_t count,
                                                         uint8_t* out, size_t n) {
    size_t x = 0;
    for (; x + 32 <= n; x += 32) {
        __m256 s0 = _mm256_setzero_ps(), s1 = s0, s2 = s0, s3 = s0;
        for (int32_t k = 0; k < count; ++k) {
            const __m256 w = _mm256_set1_ps(weight[k]);
            const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[k] + x));
            const __m128i lo = _mm256_castsi256_si128(v), hi = _mm256_extracti128_si256(v, 1);
            s0 = _mm256_add_ps(s0, _mm256_mul_ps(w, _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(lo))));
            s1 = _mm256_add_ps(s1, _mm256_mul_ps(w, _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(_mm_srli_si128(lo, 8)))));
            s2 = _mm256_add_ps(s2, _mm256_mul_ps(w, _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(hi))));
            s3 = _mm256_add_ps(s3, _mm256_mul_ps(w, _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(_mm_srli_si128(hi, 8)))));
        }
        // packus works within each 128-bit half: the halves are put back in order after it.
        const __m256i w01 = _mm256_packus_epi32(StoreSums8(s0), StoreSums8(s1));
        const __m256i w23 = _mm256_packus_epi32(StoreSums8(s2), StoreSums8(s3));
        const __m256i b = _mm256_packus_epi16(_mm256_permute4x64_epi64(w01, 0xD8), _mm256_permute4x64_epi64(w23, 0xD8));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), _mm256_permute4x64_epi64(b, 0xD8));
    }
    ResampleColumnBytes(rows, weight, count, out, x, n);
}
#endif

// ResampleRow on the fastest form the processor has; levels is scratch for the row's levels.
template <int Bytes>
void ResampleRowOf(const uint8_t* in, int32_t sourceWidth, uint8_t* out, const TPaddedContributors& columns,
                   int32_t width, std::vector<float>& levels) {
#if defined(__x86_64__) && defined(__GNUC__)
    if (CpuHasAvx2()) {
        levels.resize(4 * static_cast<size_t>(sourceWidth));
        RowLevelsAvx2<Bytes>(in, sourceWidth, levels.data());
        return ResampleRowAvx2<Bytes>(levels.data(), out, columns, width);
    }
#endif
    ResampleRow<Bytes>(in, out, columns, width);
}

void ResampleColumns(const uint8_t* const* rows, const float* weight, int32_t count, uint8_t* out, size_t n) {
#if defined(__x86_64__) && defined(__GNUC__)
    if (CpuHasAvx2()) return ResampleColumnsAvx2(rows, weight, count, out, n);
#endif
    ResampleColumnBytes(rows, weight, count, out, 0, n);
}

}  // namespace

std::vector<TContributorList> BuildContributors(int32_t sourceSize, int32_t destSize, TFilterProc filter,
                                                float support) {
    std::vector<TContributorList> lists(static_cast<size_t>(std::max(destSize, 0)));
    if (sourceSize < 1 || destSize < 1) return lists;
    const float scale = static_cast<float>(destSize) / static_cast<float>(sourceSize);
    const bool reducing = scale < 1.0f;
    // Reducing stretches the filter over 1 / scale source pixels and lowers it to match.
    const float width = reducing ? support / scale : support;
    const float stretch = reducing ? 1.0f / scale : 1.0f;
    for (int32_t i = 0; i < destSize; ++i) {
        const float centre = static_cast<float>(i) / scale;
        const int64_t first = static_cast<int64_t>(std::floor(centre - width));
        const int64_t last = static_cast<int64_t>(std::ceil(centre + width));
        TContributorList& list = lists[static_cast<size_t>(i)];
        list.reserve(static_cast<size_t>(last - first + 1));
        for (int64_t j = first; j <= last; ++j) {
            const float offset = centre - static_cast<float>(j);
            const float weight = reducing ? filter(offset / stretch) / stretch : filter(offset);
            if (weight == 0.0f) continue;
            list.push_back({MirrorIndex(j, sourceSize), weight});
        }
    }
    return lists;
}

void ResampleBitmap32(TBitmap& bitmap, int32_t newWidth, int32_t newHeight, TFilterProc filter, float support) {
    if (newWidth < 1 || newHeight < 1 || bitmap.Empty() || !filter) return;
    if (!std::isfinite(support) || support <= 0) return;  // no filter reach: nothing to weigh
    if (newWidth < 3 || newHeight < 3) {
        filter = ResampleFilterTable[1].Filter;
        support = ResampleFilterTable[1].Support;
    }
    const int32_t w0 = bitmap.Width(), h0 = bitmap.Height();
    // 24-bit pictures are resampled in their own 3 bytes: each channel's sums are the ones
    // the 32-bit words would give, and the 4th byte would be dropped again at the end.
    const bool own24 = bitmap.PixelFormat() == pf24bit;
    const TPixelFormat format = own24 ? pf24bit : pf32bit;
    const int32_t bpp = own24 ? 3 : 4;
    TBitmap converted;
    const TBitmap& source = own24 ? bitmap : As32(bitmap, converted);

    // No picture-sized intermediate: each band of destination rows keeps the horizontal
    // rows it needs in a ring, made as its rows reach them (a band's first rows make again
    // the few its neighbour made too), so only the source and the result are held.
    const TPaddedContributors columns = PadContributors(BuildContributors(w0, newWidth, filter, support));
    const TPaddedContributors rows = PadContributors(BuildContributors(h0, newHeight, filter, support));
    // Enough ring rows for the span of source rows of any one destination row.
    int32_t ringRows = 1;
    for (int32_t y = 0; y < newHeight; ++y) {
        const int32_t* pixel = rows.Pixel.data() + static_cast<size_t>(y) * rows.Count;
        const auto [lo, hi] = std::minmax_element(pixel, pixel + rows.Count);
        if (rows.Count > 0) ringRows = std::max(ringRows, *hi - *lo + 1);
    }
    TBitmap work;
    work.SetPixelFormat(format);
    work.SetSizeForWriting(newWidth, newHeight);  // every pixel is written below
    const size_t n = static_cast<size_t>(newWidth) * static_cast<size_t>(bpp);
    const size_t stride = (n + 63) / 64 * 64;
    const size_t rowBytes = static_cast<size_t>(w0) * static_cast<size_t>(bpp);
    // A band makes again the horizontal rows its first rows share with the band before it:
    // bands are long enough to keep that a small part of their work (their own source rows
    // at least twice the ring), and short enough that every thread gets several.
    const int32_t threads = std::max(parallel_rows::ThreadCount(), 1);
    const int64_t share = (newHeight + 4 * int64_t{threads} - 1) / (4 * int64_t{threads});
    const int64_t least = (2 * int64_t{ringRows} * newHeight + h0 - 1) / h0;
    const auto bandRows = static_cast<int32_t>(std::clamp<int64_t>(std::max(share, least), 1, newHeight));
    const int32_t bands = (newHeight + bandRows - 1) / bandRows;
    const int64_t bandBytes = static_cast<int64_t>(bandRows) * static_cast<int64_t>(n + rowBytes);
    parallel_rows::ForEachBand(0, bands, bandBytes, true, [&](int64_t firstBand, int64_t lastBand) {
        std::vector<uint8_t> ring(stride * static_cast<size_t>(ringRows));
        std::vector<float> levels;
        std::vector<int32_t> held(static_cast<size_t>(ringRows), -1);  // source row in each ring slot
        std::vector<const uint8_t*> sources(static_cast<size_t>(std::max(rows.Count, 1)));
        const auto last = static_cast<int32_t>(std::min<int64_t>(lastBand * bandRows, newHeight));
        for (auto y = static_cast<int32_t>(firstBand * bandRows); y < last; ++y) {
            const int32_t* pixel = rows.Pixel.data() + static_cast<size_t>(y) * rows.Count;
            for (int32_t k = 0; k < rows.Count; ++k) {
                const int32_t r = pixel[k];
                const size_t slot = static_cast<size_t>(r % ringRows);
                uint8_t* into = ring.data() + stride * slot;
                if (held[slot] != r) {
                    if (own24)
                        ResampleRowOf<3>(source.ScanLine(r), w0, into, columns, newWidth, levels);
                    else
                        ResampleRowOf<4>(source.ScanLine(r), w0, into, columns, newWidth, levels);
                    held[slot] = r;
                }
                sources[static_cast<size_t>(k)] = into;
            }
            ResampleColumns(sources.data(), rows.Weight.data() + static_cast<size_t>(y) * rows.Count, rows.Count,
                            work.ScanLine(y), n);
        }
    });
    RestoreFormat(work, bitmap);
    bitmap.Swap(work);
}

}  // namespace resample32
