#include <gtest/gtest.h>

#include <cmath>

#include "editing/document.h"
#include "editing/stamp_deformer.h"
#include "tests/editing/editing_fixture.h"

using zt_test::MakeFilled;

namespace {

// A picture whose every channel is 2 x (the column), so a sample's value tells its column.
void ColumnRamp(TBitmap& bitmap, int32_t w, int32_t h) {
    MakeFilled(bitmap, pf24bit, w, h, 0);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) std::fill_n(bitmap.ScanLine(y) + 3 * x, 3, static_cast<uint8_t>(2 * x));
}

TEST(Deformer, APinchTakesTheCentreFromHalfTheAmountOutAndLeavesTheRadiusAlone) {
    TBitmap source, target;
    ColumnRamp(source, 121, 121);
    ColumnRamp(target, 121, 121);
    DeformAt(7, 50, 0, TDeformKind::Pinch, {source, target, 60, 60});
    // The centre keeps the direction of the pixel left of it (along the row): it samples
    // (56.5, 60), halfway between columns 56 and 57.
    EXPECT_EQ(target.ScanLine(60)[3 * 60], 113);
    // Column 61 on the centre's row samples 61 + D farther out.
    float theta = 0, sx = 0, sy = 0;
    ASSERT_TRUE(DeformSourcePoint(61, 60, 60, 60, 7, 50, TDeformKind::Pinch, theta, sx, sy));
    EXPECT_NEAR(sx, 61 + 3.5f * (1 - std::sqrt(1.0f / 50)), 1e-4);
    EXPECT_FLOAT_EQ(sy, 60);
    // 50 or more away nothing moves.
    EXPECT_FALSE(DeformSourcePoint(110, 60, 60, 60, 7, 50, TDeformKind::Pinch, theta, sx, sy));
    EXPECT_FALSE(DeformSourcePoint(96, 96, 60, 60, 7, 50, TDeformKind::Pinch, theta, sx, sy));
    EXPECT_EQ(target.ScanLine(60)[3 * 110], 220);
}

TEST(Deformer, ABulgeMovesNeitherTheCentreNorTheRingAtTheRadius) {
    float theta = 0, sx = 0, sy = 0;
    EXPECT_FALSE(DeformSourcePoint(60, 60, 60, 60, 40, 20, TDeformKind::Bulge, theta, sx, sy));
    EXPECT_FALSE(DeformSourcePoint(80, 60, 60, 60, 40, 20, TDeformKind::Bulge, theta, sx, sy));
    // Halfway out D is largest: (10 - 0) × 20 / 20 = 10, so (70, 60) samples the centre.
    ASSERT_TRUE(DeformSourcePoint(70, 60, 60, 60, 40, 20, TDeformKind::Bulge, theta, sx, sy));
    EXPECT_FLOAT_EQ(sx, 60);
    // Below and left of the centre the ray points the other way.
    ASSERT_TRUE(DeformSourcePoint(55, 65, 60, 60, 40, 20, TDeformKind::Bulge, theta, sx, sy));
    EXPECT_GT(sx, 55);
    EXPECT_LT(sy, 65);
}

TEST(Deformer, AWhirlpoolTurnsMoreTowardTheCentreAndNotAtTheEdge) {
    float theta = 0, sx = 0, sy = 0;
    EXPECT_FALSE(DeformSourcePoint(90, 60, 60, 60, 100, 30, TDeformKind::WhirlpoolAnticlockwise, theta, sx, sy));
    const auto angle = [&](int32_t x, TDeformKind kind) {
        EXPECT_TRUE(DeformSourcePoint(x, 60, 60, 60, 100, 30, kind, theta, sx, sy));
        return std::atan2(sy - 60, sx - 60);
    };
    // φ = 7 D / 360 with D = 50 (1 - sqrt(d / 30)).
    EXPECT_NEAR(angle(61, TDeformKind::WhirlpoolAnticlockwise), 7 * 50 * (1 - std::sqrt(1 / 30.0)) / 360, 1e-4);
    EXPECT_GT(angle(61, TDeformKind::WhirlpoolAnticlockwise), angle(80, TDeformKind::WhirlpoolAnticlockwise));
    EXPECT_NEAR(angle(70, TDeformKind::WhirlpoolClockwise), -angle(70, TDeformKind::WhirlpoolAnticlockwise), 1e-6);
}

TEST(Deformer, OnlySelectedPixelsWithSourcesInsideTheInnerPictureChange) {
    TBitmap source, target;
    ColumnRamp(source, 40, 40);
    ColumnRamp(target, 40, 40);
    TMaskArray selection(40, 40);
    selection.Fill(0);
    selection[21][20] = 1;
    DeformAt(20, 10, 0, TDeformKind::Pinch, {source, target, 20, 20, &selection});
    EXPECT_NE(target.ScanLine(20)[3 * 21], 42);
    EXPECT_EQ(target.ScanLine(20)[3 * 19], 38) << "not selected";
    // Near the picture's edge the sources fall on its outer ring or beyond: nothing changes.
    ColumnRamp(target, 40, 40);
    DeformAt(60, 10, 0, TDeformKind::Pinch, {source, target, 1, 20});
    EXPECT_EQ(target.ScanLine(20)[3 * 0], 0);
}

TEST(Deformer, TheAmountGrowsByAThirtiethOfTheRadiusEveryTick) {
    double amount = 10;
    for (int tick = 0; tick < 100; ++tick) amount = NextDeformAmount(amount, 60);
    EXPECT_NEAR(amount, 210, 1e-9);
}

TEST(ObjectStamp, DecreasingLowersThePercentByAFifthOfTheGradualityNeverSizingBelowTen) {
    int32_t s = 100;
    std::vector<int32_t> sizes;
    for (int print = 0; print < 3; ++print) {
        s = NextStampPercent(s, 20, 1);
        sizes.push_back(s);
    }
    EXPECT_EQ(sizes, (std::vector<int32_t>{96, 92, 88}));
    EXPECT_EQ(NextStampPercent(100, 22, 1), 96);  // round(4.4)
    EXPECT_EQ(NextStampPercent(100, 10, 1), 98);  // round(2.0)
    EXPECT_EQ(NextStampPercent(100, 12, 1), 98);  // round(2.4)
    EXPECT_EQ(NextStampPercent(100, 20, 0), 100) << "random keeps the percent";
    EXPECT_EQ(NextStampPercent(100, 20, -1), 100);
    EXPECT_EQ(StampSizePercentOf(4), 10);
    EXPECT_EQ(StampSizePercentOf(-30), 10);
    EXPECT_EQ(StampSizePercentOf(11), 11);
}

TEST(ObjectStamp, EveryRepositoryObjectIsEquallyLikely) {
    EXPECT_EQ(RepositoryObjectIndex(0.0, 3), 0);
    EXPECT_EQ(RepositoryObjectIndex(0.33, 3), 0);
    EXPECT_EQ(RepositoryObjectIndex(0.34, 3), 1);
    EXPECT_EQ(RepositoryObjectIndex(0.9999, 3), 2);
    // Over evenly spread numbers each of four objects gets a quarter.
    int hits[4] = {};
    for (int i = 0; i < 1000; ++i) ++hits[RepositoryObjectIndex(i / 1000.0, 4)];
    for (int h : hits) EXPECT_EQ(h, 250);
}

TEST(ObjectStamp, ThePrintIsUndoneOutsideTheWorkAreaAndTheSelection) {
    TBitmap source, target;
    MakeFilled(source, pf24bit, 20, 10, 1);
    MakeFilled(target, pf24bit, 20, 10, 9);
    WorkAreaLeft = WorkAreaTop = 0;
    WorkAreaRight = 12;
    WorkAreaBottom = 10;
    // A 16 x 6 pair (8 x 6 colour half) at (10, 5): columns 6..14, rows 2..8.
    RestoreOutsideStampArea(source, target, 10, 5, 16, 6, nullptr);
    EXPECT_EQ(target.ScanLine(5)[3 * 11], 9);
    EXPECT_EQ(target.ScanLine(5)[3 * 12], 1) << "from the work area's right edge on";
    EXPECT_EQ(target.ScanLine(5)[3 * 14], 1);
    EXPECT_EQ(target.ScanLine(5)[3 * 15], 9) << "outside the print's box";
    TMaskArray selection(20, 10);
    selection.Fill(1);
    selection[7][5] = 0;
    RestoreOutsideStampArea(source, target, 10, 5, 16, 6, &selection);
    EXPECT_EQ(target.ScanLine(5)[3 * 7], 1);
    EXPECT_EQ(target.ScanLine(5)[3 * 8], 9);
    WorkAreaRight = 8;
    WorkAreaBottom = 6;
}

}  // namespace
