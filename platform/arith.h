// The arithmetic rules the whole program relies on: Pascal-style rounding and truncation,
// 32-bit wrap-around without signed overflow, logical shifts, and float-to-integer
// conversions that never see NaN or out-of-range values.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

// Round to the nearest integer, exact halves to the even neighbour. NaN gives 0;
// values beyond the 32-bit range saturate.
inline int32_t Round(long double v) {
    if (std::isnan(v)) return 0;
    long double r = std::nearbyint(v);  // the default rounding mode is to-nearest-even
    if (r >= 2147483647.0L) return std::numeric_limits<int32_t>::max();
    if (r <= -2147483648.0L) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(r);
}

inline int64_t Round64(long double v) {
    if (std::isnan(v)) return 0;
    long double r = std::nearbyint(v);
    if (r >= 9223372036854775807.0L) return std::numeric_limits<int64_t>::max();
    if (r <= -9223372036854775808.0L) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(r);
}

// Cut toward zero. NaN gives 0; values beyond the 32-bit range saturate.
inline int32_t Trunc(long double v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0L) return std::numeric_limits<int32_t>::max();
    if (v <= -2147483648.0L) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

inline int64_t Trunc64(long double v) {
    if (std::isnan(v)) return 0;
    if (v >= 9223372036854775807.0L) return std::numeric_limits<int64_t>::max();
    if (v <= -9223372036854775808.0L) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(v);
}

// Floor toward minus infinity, saturating like Trunc.
inline int32_t Floor(long double v) { return Trunc(std::floor(v)); }

// Integer division and remainder that truncate toward zero (Pascal div and mod);
// C++ already does that for signed operands, the names only make the intent plain.
constexpr int32_t Div(int32_t a, int32_t b) { return a / b; }
constexpr int32_t Mod(int32_t a, int32_t b) { return a % b; }

// 32-bit two's-complement wrap-around, computed without signed overflow.
constexpr int32_t Wrap32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }
constexpr int32_t AddWrap(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }
constexpr int32_t SubWrap(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)); }
constexpr int32_t MulWrap(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b)); }

// Logical shift right of the 32-bit pattern of a signed value (Pascal shr).
constexpr int32_t Shr(int32_t v, unsigned n) { return static_cast<int32_t>(static_cast<uint32_t>(v) >> (n & 31)); }
// Arithmetic shift right, for the places that need the sign kept.
constexpr int32_t Asr(int32_t v, unsigned n) { return v >> (n & 31); }
// Shift left of the 32-bit pattern (Pascal shl), wrapping instead of overflowing.
constexpr int32_t Shl(int32_t v, unsigned n) { return static_cast<int32_t>(static_cast<uint32_t>(v) << (n & 31)); }

template <class T>
constexpr T ClampTo(T v, T low, T high) { return v < low ? low : (v > high ? high : v); }

// A floating value clamped into [low, high] before it becomes an integer; NaN gives low.
inline int32_t ClampedTrunc(long double v, int32_t low, int32_t high) {
    if (std::isnan(v)) return low;
    if (v <= low) return low;
    if (v >= high) return high;
    return static_cast<int32_t>(v);
}

inline int32_t ClampedRound(long double v, int32_t low, int32_t high) {
    if (std::isnan(v)) return low;
    return ClampTo(Round(v), low, high);
}

// Round for inner pixel loops: the same result as Round (halves to even) for values well
// inside ±2^51, without the long double round trip. Adding and removing 1.5 × 2^52 leaves
// the double rounded by the processor's default to-nearest-even mode (no -ffast-math, which
// would fold the two away). The caller keeps the value in that range (a channel
// computation always is); NaN is not allowed here.
inline int32_t RoundSmall(double v) {
    constexpr double kShift = 6755399441055744.0;  // 1.5 × 2^52
    return static_cast<int32_t>((v + kShift) - kShift);
}
