#include "imaging/resample_kernel.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/arith.h"

#include "platform/row_kernel.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__) && !defined(ZT_THREAD_SANITIZER)
#include <immintrin.h>
#define ZT_RESAMPLE_AVX2 1
#endif

namespace resample_detail {

namespace {

struct TContributor {
    int32_t pixel;
    int32_t weight;
};

// Edges mirror: -1 reads 1, sw reads sw - 1; what still falls outside is clamped.
int32_t MirrorIndex(int64_t j, int32_t length) {
    if (j < 0) j = -j;
    if (j >= length) j = 2 * static_cast<int64_t>(length) - j - 1;
    return static_cast<int32_t>(std::clamp<int64_t>(j, 0, length - 1));
}

// The taps of destination index i: position c = i / scale, candidates from
// floor(c - width) to ceil(c + width), weights as the reduction or enlargement rule says.
void CollectTaps(std::vector<TContributor>& taps, int32_t i, double scale, int32_t length, double (*kernel)(double),
                 double support, bool unscaledWeights) {
    taps.clear();
    const double c = i / scale;
    if (scale >= 1) {
        const double width = support;
        const int64_t first = static_cast<int64_t>(std::floor(c - width));
        const int64_t last = static_cast<int64_t>(std::ceil(c + width));
        for (int64_t j = first; j <= last; ++j) {
            const int32_t w = Round(kernel(c - static_cast<double>(j)) * 256);
            if (w != 0) taps.push_back({MirrorIndex(j, length), w});
        }
    } else {
        const double width = support / scale;
        const double f = 1 / scale;
        const int64_t first = static_cast<int64_t>(std::floor(c - width));
        const int64_t last = static_cast<int64_t>(std::ceil(c + width));
        for (int64_t j = first; j <= last; ++j) {
            const double k = kernel((c - static_cast<double>(j)) / f);
            const int32_t w = unscaledWeights ? Round(k * 256) : Round(k * 256 / f);
            if (w != 0) taps.push_back({MirrorIndex(j, length), w});
        }
    }
}

}  // namespace

TTapTable BuildTaps(int32_t sourceLength, int32_t destLength, double (*kernel)(double), double support) {
    TTapTable table;
    table.runs.resize(destLength);
    // The first and last destination pixels map onto the first and last source pixels.
    const double scale = sourceLength == 1 || destLength == 1
                             ? static_cast<double>(destLength) / sourceLength
                             : static_cast<double>(destLength - 1) / (sourceLength - 1);
    std::vector<TContributor> taps;
    for (int32_t i = 0; i < destLength; ++i) {
        CollectTaps(taps, i, scale, sourceLength, kernel, support, false);
        // Beyond a reduction of about 512 every scaled weight rounds to 0 and the pixel
        // would come out black; the division by the weight sum normalises unscaled
        // weights just the same, so they are used instead.
        if (taps.empty()) CollectTaps(taps, i, scale, sourceLength, kernel, support, true);

        TTapRun& run = table.runs[i];
        int32_t lo = sourceLength - 1, hi = 0;
        for (const TContributor& t : taps) {
            lo = std::min(lo, t.pixel);
            hi = std::max(hi, t.pixel);
        }
        if (taps.empty()) lo = hi = 0;
        run.start = lo;
        run.count = hi - lo + 1;
        run.offset = static_cast<int32_t>(table.weights.size());
        const int32_t padded = run.count + (run.count & 1);
        table.weights.resize(table.weights.size() + padded, 0);
        int64_t sum = 0, magnitude = 0;
        for (const TContributor& t : taps) {
            table.weights[run.offset + (t.pixel - lo)] += t.weight;
            sum += t.weight;
        }
        bool fitsShort = true;
        for (int32_t t = 0; t < run.count; ++t) {
            const int32_t w = table.weights[run.offset + t];
            magnitude += std::abs(w);
            fitsShort = fitsShort && w >= -32768 && w <= 32767;
        }
        run.weightSum = static_cast<int32_t>(std::clamp<int64_t>(sum, INT32_MIN, INT32_MAX));
        // The vector path multiplies 16-bit weights, sums in 32 bits and divides in single
        // precision, which is exact for weight sums below 65536 (see DivideSamples).
        run.fast = fitsShort && sum >= 1 && sum <= 65535 && magnitude * 255 < (int64_t{1} << 30);
        table.maxCount = std::max(table.maxCount, run.count);
    }
    table.weights16.resize(table.weights.size());
    for (size_t k = 0; k < table.weights.size(); ++k)
        table.weights16[k] = static_cast<int16_t>(std::clamp(table.weights[k], -32768, 32767));
    table.offsets4.resize(destLength);
    for (int32_t i = 0; i < destLength; ++i) {
        const TTapRun& run = table.runs[i];
        table.offsets4[i] = static_cast<int32_t>(table.weights16x4.size());
        table.weights16x4.insert(table.weights16x4.end(), table.weights16.begin() + run.offset,
                                 table.weights16.begin() + run.offset + run.count);
        table.weights16x4.resize(table.weights16x4.size() + (4 - run.count % 4) % 4, 0);
    }
    return table;
}

namespace {

void HorizontalRowScalar(const TTapTable& taps, const uint8_t* src, uint8_t* dst, int32_t channels) {
    const int32_t dw = static_cast<int32_t>(taps.runs.size());
    for (int32_t i = 0; i < dw; ++i) {
        const TTapRun& run = taps.runs[i];
        const int32_t* w = taps.weights.data() + run.offset;
        const uint8_t* p = src + static_cast<int64_t>(run.start) * channels;
        for (int32_t c = 0; c < channels; ++c) {
            int64_t sum = 0;
            for (int32_t t = 0; t < run.count; ++t) sum += static_cast<int64_t>(w[t]) * p[t * channels + c];
            dst[static_cast<int64_t>(i) * channels + c] = DivideAndClamp(sum, run.weightSum);
        }
    }
}

#if defined(__SSE2__)

// sum div weightSum limited to 0 .. 255 for four 32-bit sums. Single-precision division
// is exact here: a sum in (0, 256 w) is an integer below 2^24, and for w < 65536 a true
// quotient that is not an integer stays more than half a unit in the last place away
// from the next integer, so truncation gives the integer quotient; sums outside that range
// only need to land at or below 0 or at or above 256, which saturating packs then clamp.
inline __m128i DivideSamples(__m128i sums, __m128 weightSum) {
    return _mm_cvttps_epi32(_mm_div_ps(_mm_cvtepi32_ps(sums), weightSum));
}

inline uint32_t Load32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// A pixel of a run whose weights do not fit the vector path, in 64-bit sums.
void WidePixel3(const TTapTable& taps, const TTapRun& run, const uint8_t* p, uint8_t* out) {
    const int32_t* w = taps.weights.data() + run.offset;
    for (int32_t c = 0; c < 3; ++c) {
        int64_t sum = 0;
        for (int32_t t = 0; t < run.count; ++t) sum += static_cast<int64_t>(w[t]) * p[t * 3 + c];
        out[c] = DivideAndClamp(sum, run.weightSum);
    }
}

// The pixel of the channel sums b g r in the low three lanes of sums; the fourth byte
// written is overwritten by the next pixel.
inline void StorePixel3(__m128i sums, int32_t weightSum, uint8_t* out) {
    __m128i q = DivideSamples(sums, _mm_set1_ps(static_cast<float>(weightSum)));
    q = _mm_packs_epi32(q, q);
    q = _mm_packus_epi16(q, q);
    const uint32_t bgr = static_cast<uint32_t>(_mm_cvtsi128_si32(q));
    std::memcpy(out, &bgr, 4);
}

// Three-byte pixels, two taps per step: the two pixels' bytes are interleaved into 16-bit
// lanes (b0 b1 g0 g1 r0 r1 ..) so that one multiply-add gives each channel's pair sum.
void HorizontalRow3(const TTapTable& taps, const uint8_t* src, uint8_t* dst) {
    const int32_t dw = static_cast<int32_t>(taps.runs.size());
    const __m128i zero = _mm_setzero_si128();
    for (int32_t i = 0; i < dw; ++i) {
        const TTapRun& run = taps.runs[i];
        uint8_t* out = dst + static_cast<int64_t>(i) * 3;
        const uint8_t* p = src + static_cast<int64_t>(run.start) * 3;
        if (!run.fast) {
            WidePixel3(taps, run, p, out);
            continue;
        }
        const int16_t* w = taps.weights16.data() + run.offset;
        __m128i acc = zero;
        for (int32_t t = 0; t < run.count; t += 2, p += 6) {
            const __m128i pair = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(Load32(p))),
                                                   _mm_cvtsi32_si128(static_cast<int>(Load32(p + 3))));
            int32_t weightPair;
            std::memcpy(&weightPair, w + t, 4);
            acc = _mm_add_epi32(acc, _mm_madd_epi16(_mm_unpacklo_epi8(pair, zero), _mm_set1_epi32(weightPair)));
        }
        StorePixel3(acc, run.weightSum, out);
    }
}

#if defined(ZT_RESAMPLE_AVX2)
// HorizontalRow3 on AVX2, four taps per step: a pixel pair's bytes go to each half of the
// register interleaved as above, so that one multiply-add gives the pair sums of four taps;
// the halves are added at the end. Integer sums in another order are the same sums.
__attribute__((target("avx2"))) void HorizontalRow3Avx2(const TTapTable& taps, const uint8_t* src, uint8_t* dst) {
    const int32_t dw = static_cast<int32_t>(taps.runs.size());
    // Bytes b0 b1 g0 g1 r0 r1 of pixels 0 and 1, then of pixels 2 and 3; -1 gives 0.
    const __m128i order = _mm_setr_epi8(0, 3, 1, 4, 2, 5, -1, -1, 6, 9, 7, 10, 8, 11, -1, -1);
    const __m256i halves = _mm256_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1);
    for (int32_t i = 0; i < dw; ++i) {
        const TTapRun& run = taps.runs[i];
        uint8_t* out = dst + static_cast<int64_t>(i) * 3;
        const uint8_t* p = src + static_cast<int64_t>(run.start) * 3;
        if (!run.fast) {
            WidePixel3(taps, run, p, out);
            continue;
        }
        const int16_t* w = taps.weights16x4.data() + taps.offsets4[i];
        __m256i acc = _mm256_setzero_si256();
        for (int32_t t = 0; t < run.count; t += 4, p += 12) {
            const __m128i bytes = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), order);
            int64_t four;
            std::memcpy(&four, w + t, 8);
            const __m256i weights = _mm256_permutevar8x32_epi32(_mm256_set1_epi64x(four), halves);
            acc = _mm256_add_epi32(acc, _mm256_madd_epi16(_mm256_cvtepu8_epi16(bytes), weights));
        }
        StorePixel3(_mm_add_epi32(_mm256_castsi256_si128(acc), _mm256_extracti128_si256(acc, 1)), run.weightSum, out);
    }
}
#endif

// Sixteen bytes of one destination row from the run's work rows, two rows per step.
inline void VerticalBlock16(const TTapTable& taps, const TTapRun& run, const uint8_t* const* rows, int64_t x,
                            uint8_t* dst) {
    const __m128i zero = _mm_setzero_si128();
    const int16_t* w = taps.weights16.data() + run.offset;
    __m128i a0 = zero, a1 = zero, a2 = zero, a3 = zero;
    for (int32_t t = 0; t < run.count; t += 2) {
        const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[t] + x));
        const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[t + 1] + x));
        int32_t weightPair;
        std::memcpy(&weightPair, w + t, 4);
        const __m128i wp = _mm_set1_epi32(weightPair);
        const __m128i lo = _mm_unpacklo_epi8(va, vb);
        const __m128i hi = _mm_unpackhi_epi8(va, vb);
        a0 = _mm_add_epi32(a0, _mm_madd_epi16(_mm_unpacklo_epi8(lo, zero), wp));
        a1 = _mm_add_epi32(a1, _mm_madd_epi16(_mm_unpackhi_epi8(lo, zero), wp));
        a2 = _mm_add_epi32(a2, _mm_madd_epi16(_mm_unpacklo_epi8(hi, zero), wp));
        a3 = _mm_add_epi32(a3, _mm_madd_epi16(_mm_unpackhi_epi8(hi, zero), wp));
    }
    const __m128 ws = _mm_set1_ps(static_cast<float>(run.weightSum));
    const __m128i q01 = _mm_packs_epi32(DivideSamples(a0, ws), DivideSamples(a1, ws));
    const __m128i q23 = _mm_packs_epi32(DivideSamples(a2, ws), DivideSamples(a3, ws));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x), _mm_packus_epi16(q01, q23));
}

#endif

}  // namespace

void HorizontalRow(const TTapTable& taps, const uint8_t* src, uint8_t* dst, int32_t channels) {
#if defined(ZT_RESAMPLE_AVX2)
    if (channels == 3 && CpuHasAvx2()) {
        HorizontalRow3Avx2(taps, src, dst);
        return;
    }
#endif
#if defined(__SSE2__)
    if (channels == 3) {
        HorizontalRow3(taps, src, dst);
        return;
    }
#endif
    HorizontalRowScalar(taps, src, dst, channels);
}

void VerticalRow(const TTapTable& taps, const TTapRun& run, const uint8_t* const* rows, uint8_t* dst, int64_t bytes) {
    int64_t x = 0;
#if defined(__SSE2__)
    if (run.fast)
        for (; x + 16 <= bytes; x += 16) VerticalBlock16(taps, run, rows, x, dst);
#endif
    const int32_t* w = taps.weights.data() + run.offset;
    for (; x < bytes; ++x) {
        int64_t sum = 0;
        for (int32_t t = 0; t < run.count; ++t) sum += static_cast<int64_t>(w[t]) * rows[t][x];
        dst[x] = DivideAndClamp(sum, run.weightSum);
    }
}

int32_t TKernelPlan::RingRows() const {
    int32_t ringRows = 1, highest = -1;
    for (const TTapRun& run : fRows.runs) {
        highest = std::max(highest, run.start + run.count - 1);
        ringRows = std::max(ringRows, highest - run.start + 1);
    }
    return std::min(ringRows, fSh);
}

int32_t TKernelPlan::BandRows(int32_t threads) const {
    const int64_t share = (fDh + 4 * int64_t{std::max(threads, 1)} - 1) / (4 * int64_t{std::max(threads, 1)});
    // A band of n rows filters about n * sh / dh source rows of its own and up to RingRows()
    // again: n is kept at or above twice that span in source rows.
    const int64_t least = (2 * int64_t{RingRows()} * fDh + fSh - 1) / fSh;
    return static_cast<int32_t>(std::clamp<int64_t>(std::max(share, least), 1, std::max(fDh, 1)));
}

}  // namespace resample_detail
