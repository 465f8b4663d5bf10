// Distortions that move pixels: every output pixel is fetched from a computed source
// position in a copy of the picture. The copy belongs to the call (not to the process), so a
// batch rotation on its thread and a wave on the main thread never share it.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "effects/mypix.h"
#include "effects/pixel_access.h"
#include "imaging/parallel_rows.h"
#include "platform/colors.h"
#include "platform/random.h"
#include "platform/row_kernel.h"
#include "platform/vcl_canvas.h"

namespace {

// The picture as it was when the call began, with five rows and columns of black beyond
// its right and bottom edges (a bilinear read at the last allowed position reaches one
// pixel further). Positions outside this table are never allowed.
class TSourcePixels {
public:
    explicit TSourcePixels(const TBitmap& bitmap)
        : fWidth(bitmap.Width()), fHeight(bitmap.Height()), fStride(static_cast<size_t>(fWidth + kMargin) * 3),
          fBytes(fStride * static_cast<size_t>(fHeight + kMargin), 0) {
        for (int32_t y = 0; y < fHeight; ++y)
            std::copy_n(bitmap.ScanLine(y), static_cast<size_t>(fWidth) * 3, fBytes.data() + fStride * static_cast<size_t>(y));
    }
    int32_t Width() const { return fWidth; }
    int32_t Height() const { return fHeight; }
    // True when (x, y) and its right and lower neighbours lie in the table.
    bool Holds(int32_t x, int32_t y) const {
        return x >= 0 && y >= 0 && x + 1 < fWidth + kMargin && y + 1 < fHeight + kMargin;
    }
    const uint8_t* At(int32_t x, int32_t y) const {
        return fBytes.data() + fStride * static_cast<size_t>(y) + static_cast<size_t>(x) * 3;
    }
    void CopyTo(int32_t x, int32_t y, uint8_t* out) const { std::copy_n(At(x, y), 3, out); }
    // The four pixels around (ix + fx, iy + fy), weights in single precision. A position
    // just left of or above the table's edge (truncated to 0, negative fraction) would
    // extrapolate; the channels are held in 0..255.
    void Bilinear(int32_t ix, int32_t iy, float fx, float fy, uint8_t* out) const {
        BilinearOf(At(ix, iy), At(ix, iy + 1), fx, fy, out);
    }
    // The four pixels from p (top left) and below (the pixel under it), three bytes apart.
    static void BilinearOf(const uint8_t* p, const uint8_t* below, float fx, float fy, uint8_t* out) {
        const float w00 = (1 - fx) * (1 - fy), w01 = (1 - fx) * fy, w10 = fx * (1 - fy), w11 = fx * fy;
        const uint8_t *p00 = p, *p01 = below, *p10 = p + 3, *p11 = below + 3;
        for (int32_t c = 0; c < 3; ++c) {
            const double v = static_cast<double>(w00) * p00[c] + static_cast<double>(w01) * p01[c] +
                             static_cast<double>(w10) * p10[c] + static_cast<double>(w11) * p11[c];
            out[c] = static_cast<uint8_t>(ClampTo(RoundSmall(v), 0, 255));
        }
    }

private:
    static constexpr int32_t kMargin = 5;
    int32_t fWidth, fHeight;
    size_t fStride;
    std::vector<uint8_t> fBytes;
};

// Trunc of a coordinate, saturating, so that any value is safe to test: Trunc's result,
// without the trip through long double that costs more than the rest of a pixel.
int32_t TruncPos(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

void Fill(TBitmap& bitmap, TColor color) {
    const TColor rgb = ColorToRGB(color);
    const uint8_t bytes[3] = {GetBValue(rgb), GetGValue(rgb), GetRValue(rgb)};
    for (int32_t y = 0; y < bitmap.Height(); ++y) {
        uint8_t* p = bitmap.ScanLine(y);
        for (int32_t x = 0; x < bitmap.Width(); ++x, p += 3) std::copy_n(bytes, 3, p);
    }
}

// Calls pixel(x, y, p) for every pixel of the bitmap, rows shared over the cores.
template <class Pixel>
void ForEachOutputPixel(TBitmap& bitmap, Pixel pixel) {
    parallel_rows::ForEachBand(0, bitmap.Height(), static_cast<int64_t>(bitmap.Width()) * 12, true,
                               [&](int64_t first, int64_t last) {
                                   for (int32_t y = static_cast<int32_t>(first); y < last; ++y) {
                                       uint8_t* p = bitmap.ScanLine(y);
                                       for (int32_t x = 0; x < bitmap.Width(); ++x, p += 3) pixel(x, y, p);
                                   }
                               });
}

constexpr uint8_t kWhite[3] = {255, 255, 255};

// Columns of the result a rotation makes at a time down its band of rows.
constexpr int32_t kRotateStrip = 256;

// A source position of the waves: allowed strictly inside the given range (and inside the
// table); white otherwise.
void TakeWaveSource(const TSourcePixels& src, int32_t minX, int32_t minY, int32_t maxX, int32_t maxY, float fsx,
                    float fsy, bool interpolate, uint8_t* p) {
    const int32_t sx = TruncPos(fsx), sy = TruncPos(fsy);
    const bool allowed = minX < sx && static_cast<int64_t>(sx) < static_cast<int64_t>(maxX) - 1 && minY < sy &&
                         static_cast<int64_t>(sy) < static_cast<int64_t>(maxY) - 1 && src.Holds(sx, sy);
    if (!allowed) {
        std::copy_n(kWhite, 3, p);
    } else if (interpolate) {
        src.Bilinear(sx, sy, fsx - static_cast<float>(sx), fsy - static_cast<float>(sy), p);
    } else {
        src.CopyTo(sx, sy, p);
    }
}

#if defined(__x86_64__) || defined(__i386__)
// The three bytes of a pixel as four doubles (the fourth 0), reading no byte beyond them.
__attribute__((target("avx2"))) inline __m256d LoadPixel3(const uint8_t* p) {
    const int32_t word = p[0] | (p[1] << 8) | (p[2] << 16);
    return _mm256_cvtepi32_pd(_mm_cvtepu8_epi32(_mm_cvtsi32_si128(word)));
}

// Eight pixels of four bytes each (the fourth is dropped) stored as 24 bytes at p, by two
// 16-byte stores: the 4 bytes beyond p + 24 are written too, so at least 28 bytes of the row
// must lie ahead.
__attribute__((target("avx2"))) inline void StorePixels8(__m256i pixels, uint8_t* p) {
    const __m256i pack = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, 0, 1, 2, 4, 5, 6, 8, 9,
                                          10, 12, 13, 14, -1, -1, -1, -1);
    const __m256i packed = _mm256_shuffle_epi8(pixels, pack);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm256_castsi256_si128(packed));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 12), _mm256_extracti128_si256(packed, 1));
}

// The 4-byte words at base + at[k] + shift for the eight k.
__attribute__((target("avx2"))) inline __m256i Words8(const uint8_t* base, const int32_t* at, int32_t shift) {
    int32_t v[8];
    for (int k = 0; k < 8; ++k) std::memcpy(&v[k], base + at[k] + shift, 4);
    return _mm256_setr_epi32(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]);
}

// Lanes of v in [0, limit).
__attribute__((target("avx2"))) inline __m256i InRange(__m256i v, __m256i limit) {
    return _mm256_and_si256(_mm256_cmpgt_epi32(v, _mm256_set1_epi32(-1)), _mm256_cmpgt_epi32(limit, v));
}

// Columns [x0, x1) of a row of Rotate (out: the row), eight pixels at once: the same sums in
// double and the same truncation as the one-pixel loop (a position beyond the 32-bit range
// truncates to the lowest integer here rather than saturating; either lies outside the
// picture), so the same bytes. The source offsets must fit in 32 bits. Returns the first
// column left to the one-pixel loop.
__attribute__((target("avx2"))) int32_t RotateNearestRowAvx2(const uint8_t* source, ptrdiff_t stride,
                                                             int64_t sourceBytes, int32_t w, int32_t h,
                                                             const double* columnCos, const double* columnSin,
                                                             double rowSin, double rowCos, double fcx, double fcy,
                                                             int32_t x0, int32_t x1, int32_t nw, uint8_t* out) {
    const __m256d vRowSin = _mm256_set1_pd(rowSin), vRowCos = _mm256_set1_pd(rowCos);
    const __m256d vFcx = _mm256_set1_pd(fcx), vFcy = _mm256_set1_pd(fcy);
    const __m256i vW = _mm256_set1_epi32(w), vH = _mm256_set1_epi32(h);
    const __m256i vStride = _mm256_set1_epi32(static_cast<int32_t>(stride));
    // A 4-byte read at an offset past this one would leave the picture's storage.
    const __m256i vLastRead = _mm256_set1_epi32(static_cast<int32_t>(sourceBytes - 4));
    const __m256i white = _mm256_set1_epi32(-1);
    int32_t x = x0;
    for (; x + 8 <= x1 && x + 10 <= nw; x += 8) {
        const __m256i sx = _mm256_set_m128i(
            _mm256_cvttpd_epi32(_mm256_add_pd(_mm256_sub_pd(_mm256_loadu_pd(columnCos + x + 4), vRowSin), vFcx)),
            _mm256_cvttpd_epi32(_mm256_add_pd(_mm256_sub_pd(_mm256_loadu_pd(columnCos + x), vRowSin), vFcx)));
        const __m256i sy = _mm256_set_m128i(
            _mm256_cvttpd_epi32(_mm256_add_pd(_mm256_add_pd(vRowCos, _mm256_loadu_pd(columnSin + x + 4)), vFcy)),
            _mm256_cvttpd_epi32(_mm256_add_pd(_mm256_add_pd(vRowCos, _mm256_loadu_pd(columnSin + x)), vFcy)));
        const __m256i inside = _mm256_and_si256(InRange(sx, vW), InRange(sy, vH));
        const __m256i offset = _mm256_add_epi32(_mm256_mullo_epi32(sy, vStride),
                                                _mm256_add_epi32(sx, _mm256_add_epi32(sx, sx)));
        if (!_mm256_testz_si256(inside, _mm256_cmpgt_epi32(offset, vLastRead))) break;
        // A gather would be slower than eight loads on some processors.
        const int lanes = _mm256_movemask_ps(_mm256_castsi256_ps(inside));
        __m256i pixels;
        if (lanes == 0xFF) {
            alignas(32) int32_t at[8];
            _mm256_store_si256(reinterpret_cast<__m256i*>(at), offset);
            pixels = Words8(source, at, 0);
        } else if (lanes == 0) {
            pixels = white;
        } else {
            alignas(32) int32_t at[8], v[8];
            _mm256_store_si256(reinterpret_cast<__m256i*>(at), offset);
            for (int k = 0; k < 8; ++k) {
                v[k] = -1;
                if (lanes & (1 << k)) std::memcpy(&v[k], source + at[k], 4);
            }
            pixels = _mm256_load_si256(reinterpret_cast<const __m256i*>(v));
        }
        StorePixels8(pixels, out + static_cast<ptrdiff_t>(3) * x);
    }
    return x;
}

// One pixel of RotateInterpolated, its three channels blended at once: the same products,
// added in the same order and rounded the same way as BilinearOf, so the same bytes.
__attribute__((target("avx2"))) inline void RotateInterpolatedPixelAvx2(const uint8_t* source, ptrdiff_t stride,
                                                                        int32_t w, int32_t h, float fsx, float fsy,
                                                                        uint8_t* p) {
    const int32_t ix = TruncPos(fsx), iy = TruncPos(fsy);
    if (ix < 0 || iy < 0 || ix >= w - 1 || iy >= h - 1) {
        std::copy_n(kWhite, 3, p);
        return;
    }
    const uint8_t* at = source + stride * iy + static_cast<ptrdiff_t>(3) * ix;
    if (ix == 0 || iy == 0) {
        std::copy_n(at, 3, p);
        return;
    }
    const __m256d shift = _mm256_set1_pd(6755399441055744.0);
    const float fx = fsx - static_cast<float>(ix), fy = fsy - static_cast<float>(iy);
    const float w00 = (1 - fx) * (1 - fy), w01 = (1 - fx) * fy, w10 = fx * (1 - fy), w11 = fx * fy;
    __m256d v = _mm256_mul_pd(_mm256_set1_pd(w00), LoadPixel3(at));
    v = _mm256_add_pd(v, _mm256_mul_pd(_mm256_set1_pd(w01), LoadPixel3(at + stride)));
    v = _mm256_add_pd(v, _mm256_mul_pd(_mm256_set1_pd(w10), LoadPixel3(at + 3)));
    v = _mm256_add_pd(v, _mm256_mul_pd(_mm256_set1_pd(w11), LoadPixel3(at + stride + 3)));
    const __m128i levels = _mm256_cvttpd_epi32(_mm256_sub_pd(_mm256_add_pd(v, shift), shift));
    const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(levels, levels), levels);
    const int32_t word = _mm_cvtsi128_si32(bytes);
    p[0] = static_cast<uint8_t>(word);
    p[1] = static_cast<uint8_t>(word >> 8);
    p[2] = static_cast<uint8_t>(word >> 16);
}

// Byte `byte` of eight 4-byte words as two times four doubles.
__attribute__((target("avx2"))) inline void ChannelOf(__m256i words, int byte, __m256d& low, __m256d& high) {
    const __m256i levels = _mm256_and_si256(_mm256_srlv_epi32(words, _mm256_set1_epi32(8 * byte)), _mm256_set1_epi32(0xFF));
    low = _mm256_cvtepi32_pd(_mm256_castsi256_si128(levels));
    high = _mm256_cvtepi32_pd(_mm256_extracti128_si256(levels, 1));
}

// Columns [x0, x1) of row y of RotateInterpolated (p: the row). Where eight neighbouring
// pixels all blend four source pixels, they are made at once, each lane by the same
// single-precision position and weights, the same double products added in the same order
// and the same rounding as one pixel alone; groups at the picture's edge go pixel by pixel.
// The source offsets must fit in 32 bits when `wide` is set.
__attribute__((target("avx2"))) void RotateInterpolatedRowAvx2(const uint8_t* source, ptrdiff_t stride, int32_t w,
                                                               int32_t h, int32_t ox, int32_t oy, float c, float s,
                                                               float fcx, float fcy, int32_t y, int32_t x0, int32_t x1,
                                                               int32_t nw, bool wide, uint8_t* p) {
    const float ry = static_cast<float>(y - oy);
    const float ryS = ry * s, ryCFcy = ry * c + fcy;
    int32_t x = x0;
    if (wide) {
        const __m256 vC = _mm256_set1_ps(c), vS = _mm256_set1_ps(s), vFcx = _mm256_set1_ps(fcx);
        const __m256 vRyS = _mm256_set1_ps(ryS), vRyCFcy = _mm256_set1_ps(ryCFcy), one = _mm256_set1_ps(1);
        const __m256i vInnerW = _mm256_set1_epi32(w - 1), vInnerH = _mm256_set1_epi32(h - 1);
        const __m256i zero = _mm256_setzero_si256(), lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
        const __m256i vStride = _mm256_set1_epi32(static_cast<int32_t>(stride));
        const __m256d shift = _mm256_set1_pd(6755399441055744.0);
        for (; x + 8 <= x1 && x + 10 <= nw; x += 8) {
            uint8_t* out = p + static_cast<ptrdiff_t>(3) * x;
            const __m256 rx = _mm256_cvtepi32_ps(_mm256_add_epi32(_mm256_set1_epi32(x - ox), lanes));
            const __m256 fsx = _mm256_sub_ps(_mm256_add_ps(_mm256_mul_ps(rx, vC), vFcx), vRyS);
            const __m256 fsy = _mm256_add_ps(vRyCFcy, _mm256_mul_ps(rx, vS));
            const __m256i ix = _mm256_cvttps_epi32(fsx), iy = _mm256_cvttps_epi32(fsy);
            // Blended: 0 < ix < w - 1 and 0 < iy < h - 1.
            const __m256i blended = _mm256_and_si256(
                _mm256_and_si256(_mm256_cmpgt_epi32(ix, zero), _mm256_cmpgt_epi32(vInnerW, ix)),
                _mm256_and_si256(_mm256_cmpgt_epi32(iy, zero), _mm256_cmpgt_epi32(vInnerH, iy)));
            if (_mm256_movemask_epi8(blended) != -1) {
                // Wholly outside (ix < 0, iy < 0, ix >= w - 1 or iy >= h - 1 in every lane):
                // the corners of an enlarged picture.
                const __m256i held = _mm256_and_si256(InRange(ix, vInnerW), InRange(iy, vInnerH));
                if (_mm256_testz_si256(held, held)) {
                    StorePixels8(_mm256_set1_epi32(-1), out);
                    continue;
                }
                alignas(32) float xs[8], ys[8];
                _mm256_store_ps(xs, fsx);
                _mm256_store_ps(ys, fsy);
                for (int k = 0; k < 8; ++k) RotateInterpolatedPixelAvx2(source, stride, w, h, xs[k], ys[k], out + 3 * k);
                continue;
            }
            const __m256 fx = _mm256_sub_ps(fsx, _mm256_cvtepi32_ps(ix)), fy = _mm256_sub_ps(fsy, _mm256_cvtepi32_ps(iy));
            const __m256 gx = _mm256_sub_ps(one, fx), gy = _mm256_sub_ps(one, fy);
            const __m256 weights[4] = {_mm256_mul_ps(gx, gy), _mm256_mul_ps(gx, fy), _mm256_mul_ps(fx, gy),
                                       _mm256_mul_ps(fx, fy)};
            // Each word's upper three bytes are a pixel: top left, below it, right of it,
            // below right. Every read starts one byte early, which never leaves the picture
            // (the column before is inside it) where a read one byte late could.
            const __m256i offset = _mm256_add_epi32(_mm256_mullo_epi32(iy, vStride),
                                                    _mm256_add_epi32(ix, _mm256_add_epi32(ix, ix)));
            // (Eight loads of their own are faster than a gather on some processors.)
            alignas(32) int32_t at[8];
            _mm256_store_si256(reinterpret_cast<__m256i*>(at), offset);
            const int32_t below = static_cast<int32_t>(stride);
            const __m256i words[4] = {Words8(source, at, -1), Words8(source, at, below - 1), Words8(source, at, 2),
                                      Words8(source, at, below + 2)};
            __m256d lo[4], hi[4];
            for (int k = 0; k < 4; ++k) {
                lo[k] = _mm256_cvtps_pd(_mm256_castps256_ps128(weights[k]));
                hi[k] = _mm256_cvtps_pd(_mm256_extractf128_ps(weights[k], 1));
            }
            __m256i pixels = zero;
            for (int channel = 0; channel < 3; ++channel) {
                __m256d sumLo = _mm256_setzero_pd(), sumHi = _mm256_setzero_pd();
                for (int k = 0; k < 4; ++k) {
                    __m256d levelLo, levelHi;
                    ChannelOf(words[k], channel + 1, levelLo, levelHi);
                    const __m256d productLo = _mm256_mul_pd(lo[k], levelLo), productHi = _mm256_mul_pd(hi[k], levelHi);
                    sumLo = k == 0 ? productLo : _mm256_add_pd(sumLo, productLo);
                    sumHi = k == 0 ? productHi : _mm256_add_pd(sumHi, productHi);
                }
                const __m128i roundedLo = _mm256_cvttpd_epi32(_mm256_sub_pd(_mm256_add_pd(sumLo, shift), shift));
                const __m128i roundedHi = _mm256_cvttpd_epi32(_mm256_sub_pd(_mm256_add_pd(sumHi, shift), shift));
                const __m256i levels = _mm256_min_epi32(_mm256_max_epi32(_mm256_set_m128i(roundedHi, roundedLo), zero),
                                                        _mm256_set1_epi32(255));
                pixels = _mm256_or_si256(pixels, _mm256_sllv_epi32(levels, _mm256_set1_epi32(8 * channel)));
            }
            StorePixels8(pixels, out);
        }
    }
    for (p += static_cast<ptrdiff_t>(3) * x; x < x1; ++x, p += 3) {
        const float rx = static_cast<float>(x - ox);
        RotateInterpolatedPixelAvx2(source, stride, w, h, rx * c + fcx - ryS, ryCFcy + rx * s, p);
    }
}
#endif

}  // namespace

void Tmypix::WaveDistort(TBitmap& bitmap, int32_t minX, int32_t minY, int32_t maxX, int32_t maxY, int32_t amplitude,
                         int32_t period, int32_t phase, bool interpolate) const {
    if (period == 0) return;
    ConvertPixelFormat(bitmap, pf24bit);
    const TSourcePixels src(bitmap);
    std::vector<float> shift(static_cast<size_t>(bitmap.Width()));
    for (int32_t x = 0; x < bitmap.Width(); ++x)
        shift[static_cast<size_t>(x)] = static_cast<float>(std::sin(phase / 180.0 + static_cast<double>(x) / period) * amplitude);
    ForEachOutputPixel(bitmap, [&](int32_t x, int32_t y, uint8_t* p) {
        // The column does not move sideways: the horizontal fraction is 0.
        const float fsy = shift[static_cast<size_t>(x)] + static_cast<float>(y);
        TakeWaveSource(src, minX, minY, maxX, maxY, static_cast<float>(x), fsy, interpolate, p);
    });
}

void Tmypix::WaveDistort2D(TBitmap& bitmap, int32_t minX, int32_t minY, int32_t maxX, int32_t maxY, int32_t amplitude,
                           int32_t columnPeriod, int32_t rowPeriod, bool interpolate) const {
    if (rowPeriod == 0 || columnPeriod == 0) return;
    ConvertPixelFormat(bitmap, pf24bit);
    const TSourcePixels src(bitmap);
    std::vector<float> dx(static_cast<size_t>(bitmap.Height())), dy(static_cast<size_t>(bitmap.Width()));
    for (int32_t y = 0; y < bitmap.Height(); ++y)
        dx[static_cast<size_t>(y)] = static_cast<float>(std::sin(static_cast<double>(y) / rowPeriod) * amplitude);
    for (int32_t x = 0; x < bitmap.Width(); ++x)
        dy[static_cast<size_t>(x)] = static_cast<float>(amplitude * std::sin(static_cast<double>(x) / columnPeriod));
    ForEachOutputPixel(bitmap, [&](int32_t x, int32_t y, uint8_t* p) {
        const float fsx = static_cast<float>(x) + dx[static_cast<size_t>(y)];
        const float fsy = static_cast<float>(y) + dy[static_cast<size_t>(x)];
        TakeWaveSource(src, minX, minY, maxX, maxY, fsx, fsy, interpolate, p);
    });
}

void Tmypix::Spray(TBitmap& bitmap, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t radius) const {
    ConvertPixelFormat(bitmap, pf24bit);
    TSpan2D area;
    if (!ClipToBitmap(bitmap, left, top, right, bottom, area)) return;
    const TSourcePixels src(bitmap);
    const int32_t w = bitmap.Width(), h = bitmap.Height();
    // One thread, rows first: the pictures replay from the generator's seed.
    for (int32_t y = area.y0; y < area.y1; ++y) {
        uint8_t* p = bitmap.ScanLine(y) + 3 * area.x0;
        for (int32_t x = area.x0; x < area.x1; ++x, p += 3) {
            const int32_t b = Random(radius);
            const int32_t span = b > INT32_MAX / 2 ? INT32_MAX : 2 * b;
            const int32_t u = Random(span), v = Random(span);
            const int64_t sx = int64_t{x} + b - u, sy = int64_t{y} + b - v;
            if (sx >= 0 && sx < w && sy >= 0 && sy < h)
                src.CopyTo(static_cast<int32_t>(sx), static_cast<int32_t>(sy), p);
        }
    }
}

void Tmypix::Whirlpool(TBitmap& bitmap, bool interpolate, double angle) const {
    ConvertPixelFormat(bitmap, pf24bit);
    const int32_t w = bitmap.Width(), h = bitmap.Height();
    const int32_t a = std::max(w, h);
    if (a == 0) return;
    const TColor brush = bitmap.Canvas().Brush.Color;
    // The picture centred on a square of the brush colour.
    TBitmap square;
    square.SetPixelFormat(pf24bit);
    square.SetSize(a, a);
    Fill(square, brush);
    const int32_t ox = (a - w) / 2, oy = (a - h) / 2;
    for (int32_t y = 0; y < h; ++y) std::copy_n(bitmap.ScanLine(y), static_cast<size_t>(w) * 3, square.ScanLine(y + oy) + 3 * ox);
    const TSourcePixels src(square);
    bitmap.SetSize(a, a);
    Fill(bitmap, brush);
    const TColor rgb = ColorToRGB(brush);
    const uint8_t fill[3] = {GetBValue(rgb), GetGValue(rgb), GetRValue(rgb)};

    const double half = (a + a) / 4.0;
    const double r2 = std::max(half * half, 0.1);
    const int32_t c = a / 2;
    ForEachOutputPixel(bitmap, [&](int32_t x, int32_t y, uint8_t* p) {
        const int32_t dx = x - c, dy = y - c;
        const float theta = static_cast<float>(angle * (1 - (static_cast<double>(dx) * dx + static_cast<double>(dy) * dy) / r2));
        // The sine and cosine of the single-precision angle, computed in double and held in single.
        const float cs = static_cast<float>(std::cos(static_cast<double>(theta)));
        const float sn = static_cast<float>(std::sin(static_cast<double>(theta)));
        const float fdx = static_cast<float>(dx), fdy = static_cast<float>(dy), fc = static_cast<float>(c);
        const float fsx = cs * fdx - sn * fdy + fc, fsy = fdy * cs + fdx * sn + fc;
        const int32_t sx = TruncPos(fsx), sy = TruncPos(fsy);
        if (sx < 0 || sx >= a - 1 || sy < 0 || sy >= a - 1) {
            std::copy_n(fill, 3, p);
        } else if (interpolate) {
            src.Bilinear(sx, sy, fsx - static_cast<float>(sx), fsy - static_cast<float>(sy), p);
        } else {
            src.CopyTo(sx, sy, p);
        }
    });
}

void Tmypix::Rotate(TBitmap& bitmap, bool enlarge, double angle, int32_t centreX, int32_t centreY) const {
    if (angle == 0 || !std::isfinite(angle)) return;
    ConvertPixelFormat(bitmap, pf24bit);
    const int32_t w = bitmap.Width(), h = bitmap.Height();
    // Only an exact quarter or half turn goes to the lossless turn: an angle that merely
    // rounds to 90 degrees is turned by itself.
    constexpr double kExact = 1e-6;
    const double pi = std::numbers::pi;
    if (std::abs(std::abs(angle) - pi / 2) <= kExact) {
        RotateQuarterTurn(bitmap, angle > 0 ? 90 : -90);  // the centre does not matter here
        return;
    }
    if (std::abs(std::abs(angle) - pi) <= kExact && centreX == w / 2 && centreY == h / 2) {
        RotateQuarterTurn(bitmap, angle > 0 ? 180 : -180);
        return;
    }
    const double c = std::cos(angle), s = std::sin(angle);
    int32_t nw = w, nh = h;
    if (enlarge) {
        const double ca = std::cos(std::abs(angle)), sa = std::sin(std::abs(angle));
        nw = Trunc(std::abs(ca * w) + std::abs(sa * h));
        nh = Trunc(std::abs(sa * w) + std::abs(ca * h));
    }
    const int32_t ox = centreX + (nw - w) / 2, oy = centreY + (nh - h) / 2;
    // Every pixel of the result is written below, read from the picture as it is (it is
    // replaced only at the end): neither a copy of the picture nor a filled result is needed.
    const uint8_t* const source = w > 0 && h > 0 ? bitmap.ScanLine(0) : nullptr;
    const ptrdiff_t stride = bitmap.RowLength();
    TBitmap rotated;
    rotated.SetPixelFormat(pf24bit);
    rotated.SetSizeForWriting(nw, nh);
    // The products of the column's offset, the same for every row.
    std::vector<double> columnCos(static_cast<size_t>(nw)), columnSin(static_cast<size_t>(nw));
    for (int32_t x = 0; x < nw; ++x) {
        const double rx = static_cast<double>(x) - ox;
        columnCos[static_cast<size_t>(x)] = rx * c;
        columnSin[static_cast<size_t>(x)] = rx * s;
    }
    const double fcx = centreX, fcy = centreY;
    const int64_t sourceBytes = static_cast<int64_t>(stride) * h;
#if defined(__x86_64__) || defined(__i386__)
    const bool wide = CpuHasAvx2() && sourceBytes >= 4 && sourceBytes <= std::numeric_limits<int32_t>::max();
#else
    const bool wide = false;
#endif
    parallel_rows::ForEachBand(0, nh, static_cast<int64_t>(nw) * 12, true, [&](int64_t first, int64_t last) {
        // A band goes in strips of columns: a strip's rows read a few neighbouring source
        // rows, which stay in the cache from one row of the strip to the next.
        for (int32_t x0 = 0; x0 < nw; x0 += kRotateStrip) {
            const int32_t x1 = std::min(nw, x0 + kRotateStrip);
            for (int32_t y = static_cast<int32_t>(first); y < last; ++y) {
                const double ry = static_cast<double>(y) - oy, rowSin = ry * s, rowCos = ry * c;
                uint8_t* p = rotated.ScanLine(y) + static_cast<ptrdiff_t>(3) * x0;
                int32_t x = x0;
#if defined(__x86_64__) || defined(__i386__)
                if (wide) {
                    x = RotateNearestRowAvx2(source, stride, sourceBytes, w, h, columnCos.data(), columnSin.data(),
                                             rowSin, rowCos, fcx, fcy, x0, x1, nw, rotated.ScanLine(y));
                    p += static_cast<ptrdiff_t>(3) * (x - x0);
                }
#endif
                for (; x < x1; ++x, p += 3) {
                    const int32_t sx = TruncPos(columnCos[static_cast<size_t>(x)] - rowSin + fcx);
                    const int32_t sy = TruncPos(rowCos + columnSin[static_cast<size_t>(x)] + fcy);
                    if (sx >= 0 && sx < w && sy >= 0 && sy < h)
                        std::memcpy(p, source + stride * sy + 3 * static_cast<ptrdiff_t>(sx), 3);
                    else std::copy_n(kWhite, 3, p);
                }
            }
        }
    });
    bitmap.Swap(rotated);
}

void Tmypix::RotateInterpolated(TBitmap& bitmap, bool enlarge, double angle, int32_t centreX, int32_t centreY,
                                int32_t /*reserved*/) const {
    if (angle == 0 || !std::isfinite(angle)) return;
    ConvertPixelFormat(bitmap, pf24bit);
    const int32_t w = bitmap.Width(), h = bitmap.Height();
    const float a = static_cast<float>(std::abs(angle));
    int32_t nw = w, nh = h, ox = centreX, oy = centreY;
    if (enlarge) {
        const double ca = std::cos(static_cast<double>(a)), sa = std::sin(static_cast<double>(a));
        const double fw = std::abs(ca * w) + std::abs(sa * h), fh = std::abs(sa * w) + std::abs(ca * h);
        ox = centreX + Round((fw - w) / 2);
        oy = centreY + Round((fh - h) / 2);
        nw = Round(fw);
        nh = Round(fh);
    }
    // Every read stays inside the picture (a bilinear one at most at its last row and
    // column), so the pixels are read where they are, into a new picture that is not
    // filled first: every one of its pixels is written below.
    const uint8_t* const source = bitmap.ScanLine(0);
    const ptrdiff_t stride = bitmap.RowLength();
    TBitmap rotated;
    rotated.Canvas().Brush.Color = clBlack;
    rotated.SetPixelFormat(pf24bit);
    rotated.SetSize(nw, nh);
    const double held = static_cast<float>(angle);
    const float c = static_cast<float>(std::cos(held)), s = static_cast<float>(std::sin(held));
    const float fcx = static_cast<float>(centreX), fcy = static_cast<float>(centreY);
#if defined(__x86_64__) || defined(__i386__)
    if (CpuHasAvx2()) {
        const int64_t sourceBytes = static_cast<int64_t>(stride) * h;
        const bool wide = sourceBytes <= std::numeric_limits<int32_t>::max();
        parallel_rows::ForEachBand(0, nh, static_cast<int64_t>(nw) * 12, true, [&](int64_t first, int64_t last) {
            // In strips of columns, as Rotate goes.
            for (int32_t x0 = 0; x0 < nw; x0 += kRotateStrip)
                for (int32_t y = static_cast<int32_t>(first); y < last; ++y)
                    RotateInterpolatedRowAvx2(source, stride, w, h, ox, oy, c, s, fcx, fcy, y, x0,
                                              std::min(nw, x0 + kRotateStrip), nw, wide, rotated.ScanLine(y));
        });
        bitmap.Swap(rotated);
        return;
    }
#endif
    ForEachOutputPixel(rotated, [&](int32_t x, int32_t y, uint8_t* p) {
        const float rx = static_cast<float>(x - ox), ry = static_cast<float>(y - oy);
        const float fsx = rx * c + fcx - ry * s, fsy = ry * c + fcy + rx * s;
        const int32_t ix = TruncPos(fsx), iy = TruncPos(fsy);
        if (ix < 0 || iy < 0 || ix >= w - 1 || iy >= h - 1) {
            std::copy_n(kWhite, 3, p);
            return;
        }
        const uint8_t* at = source + stride * iy + static_cast<ptrdiff_t>(3) * ix;
        if (ix == 0 || iy == 0) std::copy_n(at, 3, p);
        else TSourcePixels::BilinearOf(at, at + stride, fsx - static_cast<float>(ix), fsy - static_cast<float>(iy), p);
    });
    bitmap.Swap(rotated);
}

void Tmypix::Skew(TBitmap& bitmap, bool interpolate, double angle) const {
    // The slanted sides keep the picture's height: at a quarter turn or beyond there is no
    // parallelogram (the source position divides by the cosine).
    if (!(std::abs(angle) < std::numbers::pi / 2)) return;
    ConvertPixelFormat(bitmap, pf24bit);
    const int32_t w = bitmap.Width(), h = bitmap.Height();
    const double sinA = std::abs(std::sin(angle));
    const int32_t nw = w + Round(sinA * h), nh = Round(h * std::cos(angle));
    const int32_t d = angle >= 0 ? 0 : Round(h * sinA);
    // Every read below stays inside the picture (a bilinear one at most at its last row and
    // column), so the pixels are read where they are, into a new picture that is not filled
    // first: every one of its pixels is written.
    const uint8_t* const source = w > 0 && h > 0 ? bitmap.ScanLine(0) : nullptr;
    const ptrdiff_t stride = bitmap.RowLength();
    TBitmap skewed;
    skewed.SetPixelFormat(pf24bit);
    skewed.SetSizeForWriting(nw, nh);
    const float S = static_cast<float>(std::sin(angle)), C = static_cast<float>(std::cos(angle));
    const float slope = std::abs(S / C), fd = static_cast<float>(d);
    // The slanted distance, the source row and the shift depend on the row alone.
    std::vector<float> rowSource(static_cast<size_t>(nh)), rowShift(static_cast<size_t>(nh));
    for (int32_t y = 0; y < nh; ++y) {
        const float fy = static_cast<float>(y);
        const float o = std::sqrt((slope * fy) * (slope * fy) + fy * fy);
        rowSource[static_cast<size_t>(y)] = fy + (1 - C) * o;
        rowShift[static_cast<size_t>(y)] = S * o;
    }
    ForEachOutputPixel(skewed, [&](int32_t x, int32_t y, uint8_t* p) {
        const float fsx = static_cast<float>(x) - rowShift[static_cast<size_t>(y)] - fd;
        const float fsy = rowSource[static_cast<size_t>(y)];
        const int32_t sx = TruncPos(fsx), sy = TruncPos(fsy);
        // Column 0 of the source is never used.
        if (sx <= 0 || sy < 0 || sx >= w - 1 || sy >= h - 1) {
            std::copy_n(kWhite, 3, p);
            return;
        }
        const uint8_t* at = source + stride * sy + static_cast<ptrdiff_t>(3) * sx;
        if (interpolate) TSourcePixels::BilinearOf(at, at + stride, fsx - static_cast<float>(sx), fsy - static_cast<float>(sy), p);
        else std::copy_n(at, 3, p);
    });
    bitmap.Swap(skewed);
}
