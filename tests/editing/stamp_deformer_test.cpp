#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <memory>

#include "editing/document.h"
#include "editing/stamp_deformer.h"
#include "effects/gradients.h"
#include "effects/mypix.h"
#include "io/editor/picture_loader.h"
#include "platform/streams.h"
#include "tests/editing/rgb_pictures.h"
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

// An object pair w x h (colour half w / 2 wide) of one colour, its mask half from mask(x, y).
void ObjectPair(TBitmap& pair, int32_t w, int32_t h, zt_test::Pixel colour,
                const std::function<int32_t(int32_t, int32_t)>& mask) {
    zt_test::MakePicture(pair, w, h, [&](int32_t x, int32_t y) {
        if (x < w / 2) return colour;
        const int32_t m = mask(x - w / 2, y);
        return zt_test::Pixel{m, m, m};
    });
}

// A scripted random source: the numbers in order, then 0.
std::function<double()> Script(std::deque<double> numbers) {
    auto left = std::make_shared<std::deque<double>>(std::move(numbers));
    return [left] {
        if (left->empty()) return 0.0;
        const double n = left->front();
        left->pop_front();
        return n;
    };
}

void WholeWorkArea(const TBitmap& picture) {
    WorkAreaLeft = WorkAreaTop = 0;
    WorkAreaRight = picture.Width();
    WorkAreaBottom = picture.Height();
}

TEST(ObjectStamp, APrintIsCentredOnThePointerWithItsMaskScalingTheTransparency) {
    TBitmap source, target;
    MakeFilled(source, pf24bit, 40, 30, 100);
    MakeFilled(target, pf24bit, 40, 30, 100);
    WholeWorkArea(target);
    // A 5 x 5 red object (pair 10 wide): column 1 of the mask is transparent, column 2 half.
    TBitmap object;
    ObjectPair(object, 10, 5, {255, 0, 0}, [](int32_t x, int32_t) { return x == 1 ? 255 : x == 2 ? 128 : 0; });
    TStampPrint print;
    const TRect r = StampAt(source, target, object, nullptr, print, {20, 15}, nullptr, Script({}));
    // round(10 / 4) and round(5 / 2) are 2 (halves to even): columns 18..22, rows 13..17.
    using zt_test::PixelAt;
    EXPECT_EQ(PixelAt(target, 18, 13), (zt_test::Pixel{255, 0, 0}));
    EXPECT_EQ(PixelAt(target, 22, 17), (zt_test::Pixel{255, 0, 0}));
    EXPECT_EQ(PixelAt(target, 19, 15), (zt_test::Pixel{100, 100, 100})) << "mask 255 is not drawn";
    const zt_test::Pixel half = PixelAt(target, 20, 15);
    EXPECT_GT(half[0], 150);
    EXPECT_LT(half[0], 205);
    EXPECT_EQ(half[1], half[2]);
    for (const TPoint p : {TPoint{17, 15}, TPoint{23, 15}, TPoint{20, 12}, TPoint{20, 18}})
        EXPECT_EQ(PixelAt(target, p.X, p.Y), (zt_test::Pixel{100, 100, 100})) << p.X << "," << p.Y;
    // The refresh covers g +- (max(5 div 2, 10 div 2) + 1).
    EXPECT_EQ(r, (TRect{14, 9, 26, 21}));

    // A base transparency of 100 draws nothing; an object of no width prints nothing.
    MakeFilled(target, pf24bit, 40, 30, 100);
    print.Transparency = 100;
    StampAt(source, target, object, nullptr, print, {20, 15}, nullptr, Script({}));
    EXPECT_EQ(PixelAt(target, 18, 13), (zt_test::Pixel{100, 100, 100}));
    const TRect none = StampAt(source, target, TBitmap{}, nullptr, print, {20, 15}, nullptr, Script({}));
    EXPECT_LT(none.Right, none.Left);
}

TEST(ObjectStamp, AStepPutsBackWhatItPrintedBeyondTheWorkAreaAndTheSelection) {
    TBitmap source, target;
    MakeFilled(source, pf24bit, 40, 30, 100);
    MakeFilled(target, pf24bit, 40, 30, 100);
    WholeWorkArea(target);
    WorkAreaRight = 21;
    TBitmap object;
    ObjectPair(object, 10, 5, {0, 0, 255}, [](int32_t, int32_t) { return 0; });
    TStampPrint print;
    TMaskArray selection(40, 30);
    selection.Fill(1);
    selection[18][17] = 0;
    StampAt(source, target, object, nullptr, print, {20, 15}, &selection, Script({}));
    using zt_test::PixelAt;
    EXPECT_EQ(PixelAt(target, 20, 15), (zt_test::Pixel{0, 0, 255}));
    EXPECT_EQ(PixelAt(target, 21, 15), (zt_test::Pixel{100, 100, 100})) << "from the work area's right edge on";
    EXPECT_EQ(PixelAt(target, 18, 17), (zt_test::Pixel{100, 100, 100})) << "not selected";
    EXPECT_EQ(PixelAt(target, 18, 16), (zt_test::Pixel{0, 0, 255}));
    WorkAreaRight = 8;
    WorkAreaBottom = 6;
}

// The colour of a one-pixel object after the effects, against the pixel library's own
// adjustment with the amount the rules give.
struct EffectCase {
    const char* Name;
    int32_t Order, Graduality;
    bool Hue, Lum;
    std::deque<double> Random;
    int32_t Hue_, Midtones;  // the expected amounts (0: not applied)
    int32_t PercentAfter;
};

TEST(ObjectStamp, HueAndLightnessVaryByThePercentAndTheOrder) {
    const EffectCase cases[] = {
        // Fixed amounts: hue round(2 S) held to 180, lightness round(S / 3).
        {"fixed hue", -1, 20, true, false, {0.9}, 180, 0, 100},
        {"fixed lum", -1, 20, false, true, {0.9}, 0, 33, 100},
        // Decreasing lowers S before the print: 96 gives 192, held to 180, and 32.
        {"decreasing", 1, 20, true, true, {0.9}, 180, 32, 96},
        {"decreasing far", 1, 100, true, false, {0.9, 0, 0}, 160, 0, 80},
        // Random: the sign first (>= 0.5 is +), then rnd(round(1.8 S)) and rnd(round(S / 3)).
        {"random up", 0, 20, true, true, {0.5, 0.5, 0.99}, 90, 32, 100},
        {"random down", 0, 20, true, true, {0.49, 0.25, 0.5}, -45, -16, 100},
    };
    for (const EffectCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TBitmap object;
        ObjectPair(object, 8, 2, {200, 60, 30}, [](int32_t, int32_t) { return 0; });
        TBitmap varied, expected;
        CopyBitmapInto(object, varied);
        CopyBitmapInto(object, expected);
        TStampPrint print;
        print.Order = c.Order;
        print.Graduality = c.Graduality;
        print.VaryHue = c.Hue;
        print.VaryLum = c.Lum;
        ApplyStampEffects(varied, print, Script(c.Random));
        if (c.Hue_) PixelLibrary().AdjustToneByMode(17, expected, 0, 0, 4, 2, c.Hue_);
        if (c.Midtones) PixelLibrary().AdjustShadowsMidHighlights(false, expected, 0, 0, 4, 2, 0, c.Midtones, 0, THueRange{});
        EXPECT_EQ(print.Percent, c.PercentAfter);
        for (int32_t x : {0, 3, 4, 7}) EXPECT_EQ(zt_test::PixelAt(varied, x, 1), zt_test::PixelAt(expected, x, 1)) << x;
        EXPECT_NE(zt_test::PixelAt(varied, 0, 0), zt_test::PixelAt(object, 0, 0));
    }
    // No effect chosen: the object and the percent stay, even in decreasing order.
    TBitmap object;
    ObjectPair(object, 8, 2, {200, 60, 30}, [](int32_t, int32_t) { return 0; });
    TStampPrint print;
    print.Order = 1;
    print.Graduality = 20;
    ApplyStampEffects(object, print, Script({}));
    EXPECT_EQ(print.Percent, 100);
    EXPECT_EQ(zt_test::PixelAt(object, 0, 0), (zt_test::Pixel{200, 60, 30}));
}

TEST(ObjectStamp, TheSizeFollowsThePercentButNeverFallsBelowTenPercent) {
    struct Case {
        int32_t Order, Graduality, Percent;
        std::deque<double> Random;
        int32_t Width, Height;  // of the pair after the effect
    };
    const Case cases[] = {
        {-1, 20, 100, {0.9}, 40, 10},       // fixed: S itself
        {1, 100, 100, {0.9}, 32, 8},        // decreasing: 80 %
        {1, 100, 20, {0.9}, 4, 1},          // S = 0: held at 10 %
        {0, 20, 100, {0.9, 0.5}, 20, 5},    // random: rnd(100) = 50
        {0, 20, 100, {0.9, 0.05}, 4, 1},    // rnd(100) = 5: held at 10 %
    };
    for (const Case& c : cases) {
        TBitmap object;
        ObjectPair(object, 40, 10, {10, 20, 30}, [](int32_t x, int32_t) { return x < 10 ? 0 : 255; });
        TStampPrint print;
        print.Order = c.Order;
        print.Graduality = c.Graduality;
        print.Percent = c.Percent;
        print.VarySize = true;
        ApplyStampEffects(object, print, Script(c.Random));
        EXPECT_EQ(object.Width(), c.Width) << "order " << c.Order << " percent " << c.Percent;
        EXPECT_EQ(object.Height(), c.Height) << "order " << c.Order << " percent " << c.Percent;
    }
    // Printed smaller, the pair is still centred on the pointer: a 20 x 5 pair at (20, 15)
    // covers columns 15..24, rows 13..17.
    TBitmap source, target;
    MakeFilled(source, pf24bit, 40, 30, 100);
    MakeFilled(target, pf24bit, 40, 30, 100);
    WholeWorkArea(target);
    TBitmap object;
    ObjectPair(object, 40, 10, {0, 255, 0}, [](int32_t, int32_t) { return 0; });
    TStampPrint print;
    print.Order = 0;
    print.VarySize = true;
    const TRect r = StampAt(source, target, object, nullptr, print, {20, 15}, nullptr, Script({0.9, 0.5}));
    EXPECT_EQ(zt_test::PixelAt(target, 15, 13), (zt_test::Pixel{0, 255, 0}));
    EXPECT_EQ(zt_test::PixelAt(target, 24, 17), (zt_test::Pixel{0, 255, 0}));
    EXPECT_EQ(zt_test::PixelAt(target, 14, 13), (zt_test::Pixel{100, 100, 100}));
    EXPECT_EQ(zt_test::PixelAt(target, 25, 17), (zt_test::Pixel{100, 100, 100}));
    EXPECT_EQ(r, (TRect{9, 4, 31, 26}));
    WorkAreaRight = 8;
    WorkAreaBottom = 6;
}

TEST(ObjectStamp, TheRepositoryGivesTheObjectOnlyWhenItHoldsTwoOrMore) {
    std::vector<std::unique_ptr<TMemoryStream>> repository;
    const auto add = [&](zt_test::Pixel colour) {
        TBitmap object;
        ObjectPair(object, 4, 2, colour, [](int32_t, int32_t) { return 0; });
        repository.push_back(std::make_unique<TMemoryStream>());
        StoreBitmapInStream(object, *repository.back());
    };
    TBitmap current;
    ObjectPair(current, 6, 3, {255, 0, 0}, [](int32_t, int32_t) { return 0; });
    TBitmap object;
    add({0, 0, 255});
    ASSERT_TRUE(StampObjectFor(object, current, &repository, Script({0.99})));
    EXPECT_EQ(zt_test::PixelAt(object, 0, 0), (zt_test::Pixel{255, 0, 0})) << "one object: the current one";
    add({0, 255, 0});
    add({255, 255, 0});
    const std::pair<double, zt_test::Pixel> picks[] = {
        {0.0, {0, 0, 255}}, {0.5, {0, 255, 0}}, {0.99, {255, 255, 0}}};
    for (const auto& [random, colour] : picks) {
        ASSERT_TRUE(StampObjectFor(object, current, &repository, Script({random})));
        EXPECT_EQ(object.Width(), 4);
        EXPECT_EQ(zt_test::PixelAt(object, 0, 0), colour) << random;
    }
    ASSERT_TRUE(StampObjectFor(object, current, nullptr, Script({})));
    EXPECT_EQ(object.Width(), 6);
    EXPECT_FALSE(StampObjectFor(object, TBitmap{}, nullptr, Script({})));
}

}  // namespace
