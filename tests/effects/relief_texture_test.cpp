// Relief, displacement and texture effects, and the transparency checkerboard.
#include <algorithm>

#include "effects/mypix.h"
#include "effects_test_util.h"

namespace {

// Grey where ((x − left) div size + (y − top) div size) is even inside the rectangle;
// everything else keeps the fill.
void ExpectCheckerboard(const TBitmap& b, const TRect& r, int32_t size, uint8_t fill) {
    for (int32_t y = 0; y < b.Height(); ++y)
        for (int32_t x = 0; x < b.Width(); ++x) {
            const bool inside = x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom;
            const bool grey = inside && ((x - r.Left) / size + (y - r.Top) / size) % 2 == 0;
            for (int32_t c = 0; c < 3; ++c) ASSERT_EQ(At(b, x, y, c), grey ? 128 : fill) << x << "," << y;
        }
}

struct CheckerCase {
    const char* name;
    int32_t w, h;
    TRect rect;
    int32_t size, expectedSize;
    TPixelFormat format;
};

class CheckerboardCases : public ::testing::TestWithParam<CheckerCase> {};

TEST_P(CheckerboardCases, GreySquaresStayInsideTheRectangle) {
    const CheckerCase& c = GetParam();
    TBitmap b;
    FillBitmap(b, c.format, c.w, c.h, [](int32_t, int32_t, int32_t) { return 7; });
    Tmypix().DrawCheckerboard(b, c.rect.Left, c.rect.Top, c.rect.Right, c.rect.Bottom, c.size);
    // Squares count from the rectangle's own corner even where it starts off the picture.
    ExpectCheckerboard(b, c.rect, c.expectedSize, 7);
}

INSTANTIATE_TEST_SUITE_P(
    Squares, CheckerboardCases,
    ::testing::Values(
        // A 100 × 40 rectangle: a tenth of the shorter side is 4.
        CheckerCase{"AutomaticFromHeight", 110, 50, {5, 5, 105, 45}, -1, 4, pf24bit},
        CheckerCase{"AutomaticFromWidth", 40, 90, {0, 0, 25, 90}, -1, 2, pf24bit},
        CheckerCase{"ZeroCountsAsAutomatic", 30, 30, {0, 0, 30, 30}, 0, 3, pf24bit},
        // 3 squares of 4 and a bit: the last column and row of squares are cut at the edge.
        CheckerCase{"CutAtTheRectangle", 20, 20, {2, 3, 13, 12}, 4, 4, pf24bit},
        CheckerCase{"TinyRectangleGetsSizeOne", 6, 6, {1, 1, 4, 3}, -1, 1, pf24bit},
        CheckerCase{"FourBytePixels", 16, 12, {1, 2, 15, 11}, 3, 3, pf32bit},
        CheckerCase{"RectanglePastThePicture", 10, 10, {-3, -2, 14, 15}, 4, 4, pf24bit}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Checkerboard, DrawnPixelsOfAFourBytePictureBecomeOpaque) {
    TBitmap b;
    FillBitmap(b, pf32bit, 4, 4, [](int32_t, int32_t, int32_t) { return 255; });
    Tmypix().DrawCheckerboard(b, 0, 0, 4, 4, 2);
    EXPECT_EQ(At(b, 0, 0, 3), 0);
    EXPECT_EQ(At(b, 2, 0, 3), 255);
}

TEST(Checkerboard, EmptyRectangleChangesNothing) {
    TBitmap b;
    FillBitmap(b, pf24bit, 5, 5, [](int32_t, int32_t, int32_t) { return 9; });
    const auto before = PixelBytes(b);
    Tmypix().DrawCheckerboard(b, 3, 3, 3, 5, -1);
    Tmypix().DrawCheckerboard(b, 4, 1, 2, 5, 2);
    EXPECT_EQ(PixelBytes(b), before);
}

}  // namespace
