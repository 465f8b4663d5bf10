#include "platform/arith.h"

#include <gtest/gtest.h>

#include <limits>

TEST(Arith, RoundTakesExactHalvesToTheEvenNeighbour) {
    EXPECT_EQ(Round(0.5), 0);
    EXPECT_EQ(Round(1.5), 2);
    EXPECT_EQ(Round(2.5), 2);
    EXPECT_EQ(Round(-0.5), 0);
    EXPECT_EQ(Round(-1.5), -2);
    EXPECT_EQ(Round(2.4999), 2);
    EXPECT_EQ(Round(2.5001), 3);
}

TEST(Arith, RoundSmallAgreesWithRoundOnPixelValuesAndTies) {
    // Ties, their neighbours one ulp away, and the mixes of the blend code (t × d + r).
    for (double v : {0.5, 1.5, 2.5, -0.5, -1.5, -2.5, 254.5, 255.5, 0.49999999999999994, 1.4999999999999998,
                     -0.49999999999999994, 1e9 + 0.5})
        EXPECT_EQ(RoundSmall(v), Round(v)) << v;
    for (int q = 0; q <= 100; ++q)
        for (int d = -255; d <= 255; ++d)
            for (int r : {0, 1, 2, 127, 128, 254, 255}) {
                const double v = q / 100.0 * d + r;
                ASSERT_EQ(RoundSmall(v), Round(v)) << q << " " << d << " " << r;
            }
}

TEST(Arith, TruncCutsTowardZero) {
    EXPECT_EQ(Trunc(1.9), 1);
    EXPECT_EQ(Trunc(-1.9), -1);
    EXPECT_EQ(Mod(-7, 2), -1);
    EXPECT_EQ(Div(-7, 2), -3);
}

TEST(Arith, NaNAndOutOfRangeValuesNeverReachACast) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(Round(nan), 0);
    EXPECT_EQ(Trunc(nan), 0);
    EXPECT_EQ(Trunc(1e30), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(Round(-1e30), std::numeric_limits<int32_t>::min());
    EXPECT_EQ(ClampedTrunc(nan, 0, 255), 0);
    EXPECT_EQ(ClampedTrunc(300.7, 0, 255), 255);
    EXPECT_EQ(ClampedRound(-3.0, 0, 255), 0);
}

TEST(Arith, WrapAndShiftFollowThe32BitPattern) {
    EXPECT_EQ(AddWrap(std::numeric_limits<int32_t>::max(), 1), std::numeric_limits<int32_t>::min());
    EXPECT_EQ(MulWrap(65536, 65536), 0);
    EXPECT_EQ(Shr(-1, 28), 15);
    EXPECT_EQ(Asr(-16, 2), -4);
    EXPECT_EQ(Wrap32(0x1'0000'0005LL), 5);
}
