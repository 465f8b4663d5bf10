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

// One row of the horizontal pass on pixels of Bytes bytes: each destination pixel adds its
// contributors in their order.
template <int Bytes>
void ResampleRow(const uint8_t* in, uint8_t* out, const std::vector<TContributorList>& columns) {
    for (size_t i = 0; i < columns.size(); ++i) {
        float sum[Bytes] = {};
        for (const TContributor& c : columns[i]) {
            const uint8_t* p = in + Bytes * static_cast<size_t>(c.Pixel);
            for (int k = 0; k < Bytes; ++k) sum[k] += c.Weight * static_cast<float>(p[k]);
        }
        for (int k = 0; k < Bytes; ++k) out[Bytes * i + k] = StoreSum(sum[k]);
    }
}

#if defined(__x86_64__) && defined(__GNUC__)
// ResampleRow with the channels of a pixel side by side in one register: each channel's sum
// still takes its contributors in order, a multiply and then an add, so the bytes are the
// same. in must hold one byte more than the row (a 3-byte pixel is loaded as 4).
template <int Bytes>
__attribute__((target("avx2"))) void ResampleRowAvx2(const uint8_t* in, uint8_t* out,
                                                     const std::vector<TContributorList>& columns) {
    const __m128 low = _mm_setzero_ps(), high = _mm_set1_ps(255.0f);
    for (size_t i = 0; i < columns.size(); ++i) {
        __m128 sum = _mm_setzero_ps();
        for (const TContributor& c : columns[i]) {
            int32_t word;
            std::memcpy(&word, in + Bytes * static_cast<size_t>(c.Pixel), 4);
            const __m128 v = _mm_cvtepi32_ps(_mm_cvtepu8_epi32(_mm_cvtsi32_si128(word)));
            sum = _mm_add_ps(sum, _mm_mul_ps(_mm_set1_ps(c.Weight), v));
        }
        const __m128i i32 = _mm_cvtps_epi32(_mm_min_ps(_mm_max_ps(sum, low), high));
        const __m128i words = _mm_packus_epi32(i32, i32);
        const int32_t bytes = _mm_cvtsi128_si32(_mm_packus_epi16(words, words));
        std::memcpy(out + Bytes * i, &bytes, Bytes);
    }
}
#endif

// ResampleRow on the fastest form the processor has; spare is scratch the size of a row and 4.
template <int Bytes>
void ResampleRowOf(const uint8_t* in, size_t rowBytes, uint8_t* out, const std::vector<TContributorList>& columns,
                   std::vector<uint8_t>& spare) {
#if defined(__x86_64__) && defined(__GNUC__)
    if (CpuHasAvx2()) {
        if (Bytes == 3) {
            spare.resize(rowBytes + 4);
            std::memcpy(spare.data(), in, rowBytes);
            in = spare.data();
        }
        return ResampleRowAvx2<Bytes>(in, out, columns);
    }
#endif
    ResampleRow<Bytes>(in, out, columns);
}

// sum[k] += weight × in[k] over n bytes, and the sums stored back as StoreSum does. The AVX2
// forms multiply and add in two steps, as the plain loop does, so every sum is the same float.
#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target("avx2"))) void AccumulateRowAvx2(float* sum, const uint8_t* in, float weight, size_t n) {
    const __m256 w = _mm256_set1_ps(weight);
    size_t k = 0;
    for (; k + 8 <= n; k += 8) {
        const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + k));
        const __m256 v = _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(bytes));
        _mm256_storeu_ps(sum + k, _mm256_add_ps(_mm256_loadu_ps(sum + k), _mm256_mul_ps(w, v)));
    }
    for (; k < n; ++k) sum[k] += weight * static_cast<float>(in[k]);
}

__attribute__((target("avx2"))) void StoreRowAvx2(uint8_t* out, const float* sum, size_t n) {
    const __m256 low = _mm256_setzero_ps(), high = _mm256_set1_ps(255.0f);
    size_t k = 0;
    for (; k + 8 <= n; k += 8) {
        // max(sum, 0) gives 0 for a NaN as well; the conversion rounds halves to even.
        const __m256 c = _mm256_min_ps(_mm256_max_ps(_mm256_loadu_ps(sum + k), low), high);
        const __m256i i = _mm256_cvtps_epi32(c);
        const __m128i words = _mm_packus_epi32(_mm256_castsi256_si128(i), _mm256_extracti128_si256(i, 1));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + k), _mm_packus_epi16(words, words));
    }
    for (; k < n; ++k) out[k] = StoreSum(sum[k]);
}
#endif

void AccumulateRow(float* sum, const uint8_t* in, float weight, size_t n) {
#if defined(__x86_64__) && defined(__GNUC__)
    if (CpuHasAvx2()) return AccumulateRowAvx2(sum, in, weight, n);
#endif
    for (size_t k = 0; k < n; ++k) sum[k] += weight * static_cast<float>(in[k]);
}

void StoreRow(uint8_t* out, const float* sum, size_t n) {
#if defined(__x86_64__) && defined(__GNUC__)
    if (CpuHasAvx2()) return StoreRowAvx2(out, sum, n);
#endif
    for (size_t k = 0; k < n; ++k) out[k] = StoreSum(sum[k]);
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

    TBitmap between;  // newWidth × the source height
    between.SetPixelFormat(format);
    between.SetSize(newWidth, h0);
    {
        const std::vector<TContributorList> columns = BuildContributors(w0, newWidth, filter, support);
        parallel_rows::ForEachBand(0, h0, static_cast<int64_t>(newWidth) * 16, true, [&](int64_t from, int64_t to) {
            std::vector<uint8_t> spare;
            const size_t rowBytes = static_cast<size_t>(w0) * static_cast<size_t>(bpp);
            for (auto y = static_cast<int32_t>(from); y < to; ++y) {
                if (own24)
                    ResampleRowOf<3>(source.ScanLine(y), rowBytes, between.ScanLine(y), columns, spare);
                else
                    ResampleRowOf<4>(source.ScanLine(y), rowBytes, between.ScanLine(y), columns, spare);
            }
        });
    }
    TBitmap work;
    work.SetPixelFormat(format);
    work.SetSize(newWidth, newHeight);
    {
        const std::vector<TContributorList> rows = BuildContributors(h0, newHeight, filter, support);
        const size_t n = static_cast<size_t>(newWidth) * static_cast<size_t>(bpp);
        parallel_rows::ForEachBand(0, newHeight, static_cast<int64_t>(n) * 4, true, [&](int64_t from, int64_t to) {
            // Each pixel adds its contributors in their order, as a column-wise loop would.
            std::vector<float> sum(n);
            for (auto y = static_cast<int32_t>(from); y < to; ++y) {
                std::fill(sum.begin(), sum.end(), 0.0f);
                for (const TContributor& c : rows[static_cast<size_t>(y)])
                    AccumulateRow(sum.data(), between.ScanLine(c.Pixel), c.Weight, n);
                StoreRow(work.ScanLine(y), sum.data(), n);
            }
        });
    }
    RestoreFormat(work, bitmap);
    bitmap.Swap(work);
}

}  // namespace resample32
