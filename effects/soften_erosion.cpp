// "Soft", "Erosion" and the vignette blend of "Dissolvence". Each reads a copy of the area
// it works on, so every pixel is computed from unchanged neighbours.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "effects/color_convert.h"
#include "effects/filter_rows.h"
#include "effects/mypix.h"
#include "effects/pixel_access.h"

namespace {

// Bytes first..last − 1 of a row of Soften: the byte kept by `keep` and the nine around it,
// whose three column sums are given, taken by `take`, rounded and held in 0..255. Four at a
// time where the processor allows, with the same double products and sum as one at a time,
// so the bytes are the same.
void SoftenChannels(const uint8_t* current, const int32_t* columns, size_t first, size_t last, double keep,
                    double take, const double* kept, const double* taken, uint8_t* out) {
    size_t i = first;
    const size_t step = 3;
#if defined(__SSE2__)
    const __m128d vKeep = _mm_set1_pd(keep), vTake = _mm_set1_pd(take);
    const __m128d low = _mm_set1_pd(-1.0), high = _mm_set1_pd(256.0), shift = _mm_set1_pd(6755399441055744.0);
    const auto load = [](const int32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
    const auto level = [&](__m128d centre, __m128d sum) {
        const __m128d v = _mm_add_pd(_mm_mul_pd(centre, vKeep), _mm_mul_pd(sum, vTake));
        const __m128d held = _mm_min_pd(_mm_max_pd(v, low), high);
        return _mm_cvttpd_epi32(_mm_sub_pd(_mm_add_pd(held, shift), shift));
    };
    for (; i + 4 <= last; i += 4) {
        const __m128i sums = _mm_add_epi32(_mm_add_epi32(load(columns + i - step), load(columns + i)), load(columns + i + step));
        int32_t centre4;
        std::memcpy(&centre4, current + i, 4);
        const __m128i zero = _mm_setzero_si128();
        const __m128i centres = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(centre4), zero), zero);
        const __m128i lowTwo = level(_mm_cvtepi32_pd(centres), _mm_cvtepi32_pd(sums));
        const __m128i highTwo = level(_mm_cvtepi32_pd(_mm_shuffle_epi32(centres, 0xEE)), _mm_cvtepi32_pd(_mm_shuffle_epi32(sums, 0xEE)));
        // -1 and 256 saturate to 0 and 255, as the clamp does.
        const __m128i words = _mm_packs_epi32(_mm_unpacklo_epi64(lowTwo, highTwo), zero);
        const int32_t bytes4 = _mm_cvtsi128_si32(_mm_packus_epi16(words, zero));
        std::memcpy(out + i, &bytes4, 4);
    }
#endif
    for (; i < last; ++i) {
        const int32_t sum = columns[i - step] + columns[i] + columns[i + step];
        const double v = kept[current[i]] + taken[static_cast<size_t>(sum)];
        out[i] = static_cast<uint8_t>(ClampTo(RoundSmall(std::clamp(v, -1.0, 256.0)), 0, 255));
    }
}

}  // namespace

void Tmypix::Soften(TBitmap& bitmap, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t amount) const {
    TSpan2D r;
    if (!ClipToBitmap(bitmap, left, top, right, bottom, r) || r.x1 - r.x0 < 3 || r.y1 - r.y0 < 3) return;
    MakeColourFormat(bitmap);
    const int32_t bytes = ColourPixelBytes(bitmap);
    const double keep = (100 - amount) / 100.0, take = amount / 900.0;
    // The same products the formula takes for each pixel, looked up instead of multiplied.
    std::array<double, 256> kept;
    for (int32_t v = 0; v < 256; ++v) kept[static_cast<size_t>(v)] = keep * v;
    std::array<double, 9 * 255 + 1> taken;
    for (int32_t v = 0; v < static_cast<int32_t>(taken.size()); ++v) taken[static_cast<size_t>(v)] = take * v;

    const int32_t width = r.x1 - r.x0;
    const size_t spanBytes = static_cast<size_t>(width) * static_cast<size_t>(bytes);
    const size_t step = static_cast<size_t>(bytes);
    RewriteRowsFromUnchanged(bitmap, r.y0 + 1, r.y1 - 1, static_cast<int64_t>(r.x0) * bytes, spanBytes,
                             static_cast<int64_t>(spanBytes) * 9,
                             [&](int32_t, const uint8_t* above, const uint8_t* current, const uint8_t* below, uint8_t* out) {
                                 // Each column's three values added once, then three columns for a pixel.
                                 thread_local std::vector<int32_t> columns;
                                 columns.resize(spanBytes);
                                 for (size_t i = 0; i < spanBytes; ++i) columns[i] = above[i] + current[i] + below[i];
                                 if (bytes == 3) {
                                     // Every byte from the second pixel to the one before last is a channel.
                                     SoftenChannels(current, columns.data(), step, spanBytes - step, keep, take, kept.data(),
                                                    taken.data(), out);
                                     return;
                                 }
                                 for (int32_t x = 1; x <= width - 2; ++x)
                                     for (int32_t c = 0; c < 3; ++c) {
                                         const size_t at = static_cast<size_t>(bytes * x + c);
                                         const int32_t sum = columns[at - step] + columns[at] + columns[at + step];
                                         const double v = kept[current[at]] + taken[static_cast<size_t>(sum)];
                                         out[at] = static_cast<uint8_t>(ClampTo(RoundSmall(std::clamp(v, -1.0, 256.0)), 0, 255));
                                     }
                             });
    bitmap.Changed();
}

void Tmypix::ErosionEffect(uint8_t mode, TBitmap& bitmap, int32_t left, int32_t top, int32_t right, int32_t bottom,
                           int32_t strength) const {
    // Only the erosion has a caller; the other variants are not part of this program.
    if (mode != 2) return;
    TSpan2D r;
    if (!ClipToBitmap(bitmap, left, top, right, bottom, r)) return;
    MakeColourFormat(bitmap);
    const int32_t bytes = ColourPixelBytes(bitmap);
    // Above 150 the divisor would reach 0 and turn negative; the slider's range holds.
    const double m = (200 - 2.0 * std::clamp(strength, 0, 100)) / 100 + 1;
    TBitmap copy;
    copy.Assign(bitmap);
    ForEachFilterRow(r.y0, r.y1, static_cast<int64_t>(r.x1 - r.x0) * bytes * 2, [&](int32_t y) {
        const uint8_t* s = copy.ScanLine(y);
        uint8_t* out = bitmap.ScanLine(y);
        for (int32_t x = r.x0 + 1; x <= r.x1 - 2; ++x)
            for (int32_t c = 0; c < 3; ++c) {
                const double v = s[bytes * x + c] / 255.0, n = s[bytes * (x + 1) + c] / 255.0;
                const double eroded = std::clamp(v - std::abs(n - v) / m, 0.0, 1.0);
                out[bytes * x + c] = static_cast<uint8_t>(Round(eroded * 255));
            }
    });
    bitmap.Changed();
}

void Tmypix::BlendVignette(const TBitmap& src, TBitmap& dest, int32_t x, int32_t y, int32_t left, int32_t top,
                           int32_t right, int32_t bottom, int32_t offset, int32_t scale, TBlendMode blendMode) const {
    const int32_t w = src.Width(), h = src.Height();
    if (w <= 0 || h <= 0) return;
    const int32_t sb = TBitmap::BitsOf(src.PixelFormat()) / 8, db = TBitmap::BitsOf(dest.PixelFormat()) / 8;
    if ((sb != 3 && sb != 4) || (db != 3 && db != 4)) return;
    const int32_t cx = w / 2, cy = h / 2;
    // A picture one pixel wide or high has a half size of 0; as a divisor it counts as 1.
    const long double cx2 = std::max<long double>(static_cast<long double>(cx) * cx, 1);
    const long double cy2 = std::max<long double>(static_cast<long double>(cy) * cy, 1);
    const int64_t rowFrom = std::max<int64_t>({top, y, 0});
    const int64_t rowTo = std::min<int64_t>({bottom, static_cast<int64_t>(y) + h, dest.Height()});
    const int64_t colFrom = std::max<int64_t>({left, x, 0});
    const int64_t colTo = std::min<int64_t>({right, static_cast<int64_t>(x) + w, dest.Width()});
    if (rowFrom >= rowTo || colFrom >= colTo) return;
    ForEachFilterRow(static_cast<int32_t>(rowFrom), static_cast<int32_t>(rowTo), (colTo - colFrom) * db * 4, [&](int32_t row) {
        const int64_t dy = row - static_cast<int64_t>(y) - cy;
        const uint8_t* s = src.ScanLine(static_cast<int32_t>(row - static_cast<int64_t>(y)));
        uint8_t* d = dest.ScanLine(row);
        for (int64_t col = colFrom; col < colTo; ++col) {
            const int64_t dx = col - x - cx;
            const int32_t q = Round((static_cast<long double>(dx * dx) / cx2 + static_cast<long double>(dy * dy) / cy2) *
                                        scale + offset);
            if (q >= 100) continue;
            const uint8_t* sp = s + sb * (col - x);
            uint8_t* dp = d + db * col;
            int32_t red, green, blue;
            BlendPixel(blendMode, q, sp[2], sp[1], sp[0], dp[2], dp[1], dp[0], red, green, blue);
            dp[0] = static_cast<uint8_t>(ClampByte(blue));
            dp[1] = static_cast<uint8_t>(ClampByte(green));
            dp[2] = static_cast<uint8_t>(ClampByte(red));
        }
    });
    dest.Changed();
}
