/*
 * Checks the arithmetic helpers for float-to-integer conversion, wrapping integer operations,
 * shifts, clamping and MulDiv against fixed expected results. Where one set of helpers is tried on
 * many inputs, a table row holds the inputs beside the expected outputs, and a parameterised test
 * body runs once for each row, so a new case is just a new row. The remaining tests call the
 * helpers directly. The tests share nothing but constants, so their order does not matter.
 */
#include "platform/arith.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

constexpr int32_t kMin32 = std::numeric_limits<int32_t>::min();
constexpr int32_t kMax32 = std::numeric_limits<int32_t>::max();
constexpr int64_t kMin64 = std::numeric_limits<int64_t>::min();
constexpr int64_t kMax64 = std::numeric_limits<int64_t>::max();
// NaN compares unequal even to itself, so it serves only as an input here; the expected results
// are ordinary integers.
const long double kNaN = std::numeric_limits<long double>::quiet_NaN();
const long double kInf = std::numeric_limits<long double>::infinity();

// One row per input: what each float-to-integer helper must give for it.
struct ToIntegerCase {
    long double v;
    // These three stop at kMin32 and kMax32 instead of wrapping. Round sends ties to the even
    // neighbour, so 2.5 gives 2 and 3.5 gives 4.
    int32_t round, trunc, floor;
    int64_t round64, trunc64;
};

// Negative ties tell the helpers apart: -7.5 rounds to -8 (even), truncates to -7 and floors to
// -8. Past the 32-bit edge, -2147483649.5 still rounds to the even -2147483650 in 64 bits, while
// the 32-bit columns stay at kMin32.
const ToIntegerCase kToInteger[] = {
    //  value        Round  Trunc  Floor  Round64  Trunc64
    {0.5L, 0, 0, 0, 0, 0},
    {1.5L, 2, 1, 1, 2, 1},
    {2.5L, 2, 2, 2, 2, 2},
    {3.5L, 4, 3, 3, 4, 3},
    {-0.5L, 0, 0, -1, 0, 0},
    {-1.5L, -2, -1, -2, -2, -1},
    {-2.5L, -2, -2, -3, -2, -2},
    {2.4999L, 2, 2, 2, 2, 2},
    {2.5001L, 3, 2, 2, 3, 2},
    {-1.9L, -2, -1, -2, -2, -1},
    {1.9L, 2, 1, 1, 2, 1},
    {-0.0L, 0, 0, 0, 0, 0},
    // The 32-bit edges: exact, then saturated; the 64-bit helpers go on.
    {2147483646.5L, 2147483646, 2147483646, 2147483646, 2147483646, 2147483646},
    {2147483647.0L, kMax32, kMax32, kMax32, 2147483647LL, 2147483647LL},
    {2147483648.5L, kMax32, kMax32, kMax32, 2147483648LL, 2147483648LL},
    {-2147483648.0L, kMin32, kMin32, kMin32, -2147483648LL, -2147483648LL},
    {-2147483649.5L, kMin32, kMin32, kMin32, -2147483650LL, -2147483649LL},
    {1e12L + 0.5L, kMax32, kMax32, kMax32, 1000000000000LL, 1000000000000LL},
    {-1e12L - 0.5L, kMin32, kMin32, kMin32, -1000000000000LL, -1000000000000LL},
    {-7.5L, -8, -7, -8, -8, -7},
    // NaN gives 0; infinities and values past 64 bits saturate.
    {kNaN, 0, 0, 0, 0, 0},
    {kInf, kMax32, kMax32, kMax32, kMax64, kMax64},
    {-kInf, kMin32, kMin32, kMin32, kMin64, kMin64},
    {1e30L, kMax32, kMax32, kMax32, kMax64, kMax64},
    {-1e30L, kMin32, kMin32, kMin32, kMin64, kMin64},
};

class ToInteger : public ::testing::TestWithParam<ToIntegerCase> {};

TEST_P(ToInteger, RoundsTruncatesAndFloorsLikePascal) {
    const ToIntegerCase& c = GetParam();
    EXPECT_EQ(Round(c.v), c.round);
    EXPECT_EQ(Trunc(c.v), c.trunc);
    EXPECT_EQ(Floor(c.v), c.floor);
    EXPECT_EQ(Round64(c.v), c.round64);
    EXPECT_EQ(Trunc64(c.v), c.trunc64);
}

INSTANTIATE_TEST_SUITE_P(Values, ToInteger, ::testing::ValuesIn(kToInteger));

TEST(Arith, RoundSmallAgreesWithRoundOnPixelValuesAndTies) {
    // Ties, their neighbours one ulp away, and the mixes of the blend code (t x d + r).
    for (double v : {0.5, 1.5, 2.5, -0.5, -1.5, -2.5, 254.5, 255.5, 0.49999999999999994, 1.4999999999999998,
                     -0.49999999999999994, 1e9 + 0.5})
        EXPECT_EQ(RoundSmall(v), Round(v)) << v;
    // 101 * 511 * 7 = 361277 combinations; the ASSERT stops at the first mismatch instead of
    // printing one for each.
    for (int q = 0; q <= 100; ++q)
        for (int d = -255; d <= 255; ++d)
            for (int r : {0, 1, 2, 127, 128, 254, 255}) {
                // The divisor has to be floating point: an integer q / 100 would be 0 for every q
                // below 100. With q = 50, d = 1 and r = 2 this gives the tie 2.5.
                const double v = q / 100.0 * d + r;
                ASSERT_EQ(RoundSmall(v), Round(v)) << q << " " << d << " " << r;
            }
}

struct IntegerCase {
    int32_t a, b;
    int32_t div, mod, add, sub, mul;
};

// The remainder takes the sign of the dividend: -7 mod 2 is -1, but 7 mod -2 is 1. Wrapped results
// keep the low 32 bits: 65536 * 65536 is 2^32, which leaves 0, and kMin32 - kMax32 is -2^32 + 1,
// which leaves 1.
const IntegerCase kIntegers[] = {
    //  a        b     div  mod  AddWrap          SubWrap          MulWrap
    {7, 2, 3, 1, 9, 5, 14},
    {-7, 2, -3, -1, -5, -9, -14},
    {7, -2, -3, 1, 5, 9, -14},
    {-7, -2, 3, -1, -9, -5, 14},
    {kMax32, 1, kMax32, 0, kMin32, kMax32 - 1, kMax32},
    {kMin32, 1, kMin32, 0, kMin32 + 1, kMax32, kMin32},
    {65536, 65536, 1, 0, 131072, 0, 0},
    {kMin32, kMax32, -1, -1, -1, 1, kMin32},
};

class IntegerOps : public ::testing::TestWithParam<IntegerCase> {};

TEST_P(IntegerOps, DivideTowardZeroAndWrapIn32Bits) {
    const IntegerCase& c = GetParam();
    EXPECT_EQ(Div(c.a, c.b), c.div);
    EXPECT_EQ(Mod(c.a, c.b), c.mod);
    EXPECT_EQ(AddWrap(c.a, c.b), c.add);
    EXPECT_EQ(SubWrap(c.a, c.b), c.sub);
    EXPECT_EQ(MulWrap(c.a, c.b), c.mul);
}

INSTANTIATE_TEST_SUITE_P(Values, IntegerOps, ::testing::ValuesIn(kIntegers));

TEST(Arith, Wrap32KeepsTheLow32Bits) {
    EXPECT_EQ(Wrap32(0x1'0000'0005LL), 5);
    EXPECT_EQ(Wrap32(0x8000'0000LL), kMin32);
    EXPECT_EQ(Wrap32(0xFFFF'FFFFLL), -1);
    EXPECT_EQ(Wrap32(-1), -1);
    // -0x100000001 plus 2^32 is -1, so dropping the high half keeps the sign here.
    EXPECT_EQ(Wrap32(-0x1'0000'0001LL), -1);
}

struct ShiftCase {
    int32_t v;
    unsigned n;
    // shr fills with zeros from the left and asr with copies of the sign bit, so the two differ
    // only for negative v.
    int32_t shr, asr, shl;
};

// -1 is 0xFFFFFFFF: shr by 28 leaves 0xF = 15, asr leaves -1, and shl gives 0xF0000000 =
// -268435456.
const ShiftCase kShifts[] = {
    {-1, 28, 15, -1, -268435456},
    {-16, 2, 0x3FFFFFFC, -4, -64},
    {1, 31, 0, 0, kMin32},
    {0x40000000, 1, 0x20000000, 0x20000000, kMin32},
    {0x40000000, 2, 0x10000000, 0x10000000, 0},
    {kMin32, 31, 1, -1, 0},
    // The count is taken modulo 32, as the processor does for 32-bit shifts.
    {5, 32, 5, 5, 5},
    {5, 33, 2, 2, 10},
};

class Shifts : public ::testing::TestWithParam<ShiftCase> {};

TEST_P(Shifts, FollowThe32BitPattern) {
    const ShiftCase& c = GetParam();
    EXPECT_EQ(Shr(c.v, c.n), c.shr);
    EXPECT_EQ(Asr(c.v, c.n), c.asr);
    EXPECT_EQ(Shl(c.v, c.n), c.shl);
}

INSTANTIATE_TEST_SUITE_P(Values, Shifts, ::testing::ValuesIn(kShifts));

TEST(Arith, ClampToKeepsValuesInsideTheBounds) {
    EXPECT_EQ(ClampTo(-1, 0, 255), 0);
    EXPECT_EQ(ClampTo(0, 0, 255), 0);
    EXPECT_EQ(ClampTo(255, 0, 255), 255);
    EXPECT_EQ(ClampTo(256, 0, 255), 255);
    EXPECT_EQ(ClampTo(17, 0, 255), 17);
    EXPECT_DOUBLE_EQ(ClampTo(1.5, 0.0, 1.0), 1.0);
    // The explicit int64_t keeps the value at full width. Cut to 32 bits, kMin64 would become 0,
    // which lies inside the bounds and would hide the error.
    EXPECT_EQ(ClampTo<int64_t>(kMin64, -5, 5), -5);
}

struct MulDivCase {
    // expected is a * b / c. An expected -1 is not always a refusal: -1 * 1 / 2 rounds to it as
    // well, so a caller cannot tell the two apart by the result alone.
    int32_t a, b, c, expected;
};

// Windows MulDiv: the product in 64 bits, halves rounded away from zero (not to even), -1
// for a zero divisor or a result beyond 32 bits.
const MulDivCase kMulDivs[] = {
    {300, 96, 72, 400},
    {10, 3, 4, 8},       // 7.5
    {-10, 3, 4, -8},     // -7.5
    {10, -3, -4, 8},     // 7.5
    {5, 1, 2, 3},        // 2.5: away from zero, where Round gives 2
    {-1, 1, 2, -1},      // -0.5
    {7, 1, 3, 2},
    {8, 1, 3, 3},
    {-8, 1, 3, -3},
    {65536, 65536, 65536, 65536},  // the product needs 33 bits, the result does not
    {kMax32, 2, 2, kMax32},
    {1, 1, 0, -1},
    {0, 0, 0, -1},
    {65536, 65536, 1, -1},
    {kMax32, kMax32, 1, -1},
};

class MulDivs : public ::testing::TestWithParam<MulDivCase> {};

TEST_P(MulDivs, RoundHalvesAwayFromZeroInSixtyFourBits) {
    const MulDivCase& c = GetParam();
    EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.expected) << c.a << " * " << c.b << " / " << c.c;
}

INSTANTIATE_TEST_SUITE_P(Values, MulDivs, ::testing::ValuesIn(kMulDivs));

// NaN gives the lower bound, not zero: the call with bounds 3 and 255 returns 3. Infinities go to
// the bound on their side.
TEST(Arith, ClampedConversionsNeverSeeNaNOrOutOfRangeValues) {
    EXPECT_EQ(ClampedTrunc(kNaN, 0, 255), 0);
    EXPECT_EQ(ClampedTrunc(300.7L, 0, 255), 255);
    // Truncation goes toward zero; a floor would give -1, which these bounds would let through.
    EXPECT_EQ(ClampedTrunc(-0.9L, -5, 5), 0);
    EXPECT_EQ(ClampedTrunc(254.99L, 0, 255), 254);
    EXPECT_EQ(ClampedTrunc(kInf, 0, 255), 255);
    EXPECT_EQ(ClampedTrunc(-kInf, 0, 255), 0);
    EXPECT_EQ(ClampedRound(kNaN, 3, 255), 3);
    EXPECT_EQ(ClampedRound(-3.0L, 0, 255), 0);
    // Both ties, 254.5 and 253.5, go to the even 254, as with Round.
    EXPECT_EQ(ClampedRound(254.5L, 0, 255), 254);
    EXPECT_EQ(ClampedRound(253.5L, 0, 255), 254);
    EXPECT_EQ(ClampedRound(1e30L, 0, 255), 255);
}

}  // namespace
