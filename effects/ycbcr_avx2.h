// Eight pixels at a time of the engine's YCbCr steps (be_color_models.h): the same float
// operations in the same order, each product rounded on its own (no fused multiply-add), so
// the bytes are those of the one-pixel functions. Only for code that has checked
// CpuHasAvx2().
#pragma once

#if defined(__x86_64__) && defined(__GNUC__)
#define ZT_YCBCR_AVX2 1
#include <immintrin.h>

#include <cstdint>

namespace ycbcr_avx2 {

__attribute__((target("avx2"))) inline __m256 Times(float k, __m256 v) { return _mm256_mul_ps(_mm256_set1_ps(k), v); }

__attribute__((target("avx2"))) inline __m256 FloatsOf(const int32_t* values) {
    return _mm256_cvtepi32_ps(_mm256_load_si256(reinterpret_cast<const __m256i*>(values)));
}

// BeByteOfFloat: rounded to the nearest (halves to even), then held to 0..255.
__attribute__((target("avx2"))) inline __m256i BytesOfFloats(__m256 v) {
    const __m256 rounded = _mm256_round_ps(v, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
    return _mm256_cvttps_epi32(_mm256_min_ps(_mm256_max_ps(rounded, _mm256_setzero_ps()), _mm256_set1_ps(255.0f)));
}

// BeRgbToYCbCr's Y of the first colour with its Cr and Cb of the second, back through
// BeYCbCrToRgb into red, green and blue bytes (as 32-bit lanes).
__attribute__((target("avx2"))) inline void LumaWithChroma(__m256 lr, __m256 lg, __m256 lb, __m256 cr, __m256 cg,
                                                           __m256 cb, int32_t* red, int32_t* green, int32_t* blue) {
    const __m256 ys = _mm256_add_ps(_mm256_add_ps(Times(0.257f, lr), Times(0.504f, lg)), Times(0.098f, lb));
    const __m256 r = _mm256_sub_ps(_mm256_sub_ps(Times(0.439f, cr), Times(0.368f, cg)), Times(0.071f, cb));
    const __m256 b = _mm256_add_ps(_mm256_sub_ps(Times(-0.148f, cr), Times(0.291f, cg)), Times(0.439f, cb));
    const __m256 y = Times(1.164f, ys);
    _mm256_store_si256(reinterpret_cast<__m256i*>(red), BytesOfFloats(_mm256_add_ps(y, Times(1.596f, r))));
    _mm256_store_si256(reinterpret_cast<__m256i*>(green),
                       BytesOfFloats(_mm256_sub_ps(_mm256_sub_ps(y, Times(0.813f, r)), Times(0.391f, b))));
    _mm256_store_si256(reinterpret_cast<__m256i*>(blue), BytesOfFloats(_mm256_add_ps(y, Times(2.018f, b))));
}

}  // namespace ycbcr_avx2
#endif
