// Brush strokes and geometry: the turned box against the turned corners worked out here,
// and the copy of the bands outside a rectangle.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "effects/mypix.h"
#include "effects_test_util.h"

namespace {

// The box around a w × h rectangle turned clockwise on screen (y down) by angle degrees,
// and where its top-left corner lands in that box.
TRotatedBounds TurnedCorners(double angle, int32_t w, int32_t h) {
    const double a = angle * std::numbers::pi / 180;
    const double xs[4] = {0, w * std::cos(a), -h * std::sin(a), w * std::cos(a) - h * std::sin(a)};
    const double ys[4] = {0, w * std::sin(a), h * std::cos(a), w * std::sin(a) + h * std::cos(a)};
    const double minX = *std::min_element(xs, xs + 4), maxX = *std::max_element(xs, xs + 4);
    const double minY = *std::min_element(ys, ys + 4), maxY = *std::max_element(ys, ys + 4);
    return {static_cast<int32_t>(std::lround(maxX - minX)), static_cast<int32_t>(std::lround(maxY - minY)),
            static_cast<int32_t>(std::lround(-minX)), static_cast<int32_t>(std::lround(-minY))};
}

TEST(CalcRotatedBounds, BoxAndCornerFollowTheTurnedRectangleInEveryQuadrant) {
    const Tmypix pix;
    for (const double angle : {1.0, 30.0, 45.0, 89.0, 91.0, 120.0, 179.0, -1.0, -30.0, -75.0, -100.0, -150.0}) {
        const TRotatedBounds got = pix.CalcRotatedBounds(angle, 100, 40);
        const TRotatedBounds want = TurnedCorners(angle, 100, 40);
        SCOPED_TRACE(angle);
        EXPECT_NEAR(got.NewWidth, want.NewWidth, 1);
        EXPECT_NEAR(got.NewHeight, want.NewHeight, 1);
        EXPECT_NEAR(got.CornerX, want.CornerX, 1);
        EXPECT_NEAR(got.CornerY, want.CornerY, 1);
    }
}

TEST(CalcRotatedBounds, ExactValuesAtNoTurnQuarterTurnAndThirtyDegrees) {
    const Tmypix pix;
    EXPECT_EQ(pix.CalcRotatedBounds(0, 100, 40), (TRotatedBounds{100, 40, 0, 0}));
    EXPECT_EQ(pix.CalcRotatedBounds(90, 100, 40), (TRotatedBounds{40, 100, 40, 0}));
    EXPECT_EQ(pix.CalcRotatedBounds(-90, 100, 40), (TRotatedBounds{40, 100, 0, 100}));
    // 100 cos 30 + 50 sin 30 = 111.6, 50 cos 30 + 100 sin 30 = 93.3, 50 cos 60 = 25.
    EXPECT_EQ(pix.CalcRotatedBounds(30, 100, 50), (TRotatedBounds{112, 93, 25, 0}));
    // 180 degrees: g = 90, the box is the rectangle again with the corner at the far side.
    EXPECT_EQ(pix.CalcRotatedBounds(180, 100, 40), (TRotatedBounds{100, 40, 100, 40}));
    EXPECT_EQ(pix.CalcRotatedBounds(-180, 100, 40), (TRotatedBounds{100, 40, 100, 40}));
}

struct OutsideCase {
    const char* name;
    int32_t sourceW, sourceH, destW, destH;
    TRect rect;
    TPixelFormat format;
};

class CopyOutsideRectCases : public ::testing::TestWithParam<OutsideCase> {};

TEST_P(CopyOutsideRectCases, OutsideTakesTheSourceInsideKeepsTheDestination) {
    const OutsideCase& c = GetParam();
    TBitmap source, dest;
    FillBitmap(source, c.format, c.sourceW, c.sourceH, [](int32_t x, int32_t y, int32_t ch) { return x * 7 + y * 13 + ch; });
    FillBitmap(dest, c.format, c.destW, c.destH, [](int32_t, int32_t, int32_t ch) { return 200 + ch; });
    Tmypix().CopyOutsideRect(dest, source, c.rect);
    const int32_t bytes = TBitmap::BitsOf(c.format) / 8;
    for (int32_t y = 0; y < c.destH; ++y)
        for (int32_t x = 0; x < c.destW; ++x) {
            const bool inside = x >= c.rect.Left && x < c.rect.Right && y >= c.rect.Top && y < c.rect.Bottom;
            const bool fromSource = !inside && x < c.sourceW && y < c.sourceH;
            for (int32_t ch = 0; ch < bytes; ++ch)
                ASSERT_EQ(At(dest, x, y, ch), fromSource ? At(source, x, y, ch) : 200 + ch)
                    << "pixel " << x << "," << y << " channel " << ch;
        }
}

INSTANTIATE_TEST_SUITE_P(
    Bands, CopyOutsideRectCases,
    ::testing::Values(OutsideCase{"Inner", 12, 9, 12, 9, {3, 2, 8, 6}, pf24bit},
                      OutsideCase{"FourBytes", 12, 9, 12, 9, {3, 2, 8, 6}, pf32bit},
                      OutsideCase{"TouchingEdges", 12, 9, 12, 9, {0, 0, 12, 4}, pf24bit},
                      OutsideCase{"ReachingPastThePicture", 12, 9, 12, 9, {-5, 3, 30, 20}, pf24bit},
                      OutsideCase{"SmallerDestination", 12, 9, 7, 5, {2, 1, 5, 3}, pf24bit},
                      OutsideCase{"LargerDestination", 8, 6, 12, 9, {2, 1, 5, 3}, pf24bit}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
