// Relief, displacement and texture effects, and the transparency checkerboard: glass and
// shifts against the offsets worked out here, the bevel's two steps, seamless margins, and
// textures against ImageMagick's tiling.
#include <algorithm>
#include <cmath>
#include <tuple>
#include <utility>

#include "effects/gauss_blur.h"
#include "effects/mypix.h"
#include "effects_oracle.h"
#include "noisy_fixture.h"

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

namespace {

int32_t Light(const TBitmap& b, int32_t x, int32_t y) { return (At(b, x, y, 0) + At(b, x, y, 1) + At(b, x, y, 2)) / 3; }

TEST(GlassDisplace, EachPixelComesFromItsBrightnessOffsetInsideThePicture) {
    for (const auto& [amplitude, frequency] : {std::pair{4.0, 60.0}, std::pair{1.0, 100.0}, std::pair{0.2, 130.0}}) {
        TBitmap b, before;
        Noisy(b, 23, 17);
        before.Assign(b);
        const TRect r{2, 1, 20, 15};
        Tmypix().GlassDisplace(b, r.Left, r.Top, r.Right, r.Bottom, amplitude, frequency);
        // D limited to 1..100, the amplitude at least 1.
        const double d = std::clamp(100 - frequency, 1.0, 100.0), a = std::max(amplitude, 1.0);
        for (int32_t y = 0; y < 17; ++y)
            for (int32_t x = 0; x < 23; ++x) {
                int32_t sx = x, sy = y;
                if (x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom) {
                    const int32_t g = Light(before, x, y);
                    const int32_t tx = x + static_cast<int32_t>(std::nearbyint(-a * std::sin(g / d)));
                    const int32_t ty = y + static_cast<int32_t>(std::nearbyint(a * std::cos(g / d)));
                    if (tx >= 0 && tx < 23 && ty >= 0 && ty < 17) sx = tx, sy = ty;
                }
                if (frequency >= 100) {
                    ASSERT_LE(std::abs(sx - x) + std::abs(sy - y), 2);
                }
                for (int32_t c = 0; c < 3; ++c) ASSERT_EQ(At(b, x, y, c), At(before, sx, sy, c)) << x << "," << y;
            }
    }
}

TEST(BlendWithShiftedCopy, BumpingAddsTheDepthWeightedDifferenceToTheShiftedCopy) {
    TBitmap b, before;
    Noisy(b, 12, 9);
    before.Assign(b);
    Tmypix().BlendWithShiftedCopy(100, 0, 0, b, 0, 0, 12, 9, 3);
    EXPECT_EQ(PixelBytes(b), PixelBytes(before));
    const TRect r{1, 1, 11, 8};
    Tmypix().BlendWithShiftedCopy(100, 2, -1, b, r.Left, r.Top, r.Right, r.Bottom, 0.5);
    for (int32_t y = 0; y < 9; ++y)
        for (int32_t x = 0; x < 12; ++x) {
            const bool inside = x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom;
            const int32_t qx = x - 2, qy = y + 1;
            const bool shifted = qx >= r.Left && qx < r.Right && qy >= r.Top && qy < r.Bottom;
            const int32_t sumP = At(before, x, y, 0) + At(before, x, y, 1) + At(before, x, y, 2);
            const int32_t sumQ = shifted ? At(before, qx, qy, 0) + At(before, qx, qy, 1) + At(before, qx, qy, 2) : sumP;
            const int32_t e = inside ? static_cast<int32_t>(std::nearbyint(1.5 / 3 * (sumP - sumQ))) : 0;
            for (int32_t c = 0; c < 3; ++c)
                ASSERT_EQ(At(b, x, y, c), std::clamp(At(before, x, y, c) + e, 0, 255)) << x << "," << y;
        }
}

TEST(BlendWithShiftedCopy, PixelShiftingBlendsTheShiftedCopyInItsMode) {
    TBitmap b, before;
    Noisy(b, 10, 6);
    before.Assign(b);
    Tmypix().BlendWithShiftedCopy(static_cast<int32_t>(TBlendMode::Darker), 1, 1, b, 0, 0, 10, 6, 0);
    for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 0; x < 10; ++x)
            for (int32_t c = 0; c < 3; ++c) {
                const int32_t q = x >= 1 && y >= 1 ? At(before, x - 1, y - 1, c) : At(before, x, y, c);
                ASSERT_EQ(At(b, x, y, c), std::min<int32_t>(q, At(before, x, y, c))) << x << "," << y;
            }
}

TEST(BevelRelief, KeepsTheDarkerOfTheSourceAndTheShiftedNegativeThenBlurs) {
    for (const auto& [dx, dy, softness] : {std::tuple{2, 1, 0}, std::tuple{-3, 2, 50}, std::tuple{0, -2, 100}}) {
        TBitmap source, relief;
        Noisy(source, 15, 11);
        Tmypix().BuildBevelReliefMap(relief, source, dx, dy, softness);
        TBitmap expected;
        expected.Assign(source);
        for (int32_t y = 0; y < 11; ++y)
            for (int32_t x = 0; x < 15 * 3; ++x) expected.ScanLine(y)[x] = static_cast<uint8_t>(255 - source.ScanLine(y)[x]);
        for (int32_t y = 0; y < 11; ++y)
            for (int32_t x = 0; x < 15; ++x) {
                const int32_t tx = x + dx, ty = y + dy;
                if (tx < 0 || tx >= 15 || ty < 0 || ty >= 11) continue;
                if (At(source, x, y, 2) < At(expected, tx, ty, 2))
                    for (int32_t c = 0; c < 3; ++c) expected.ScanLine(ty)[3 * tx + c] = At(source, x, y, c);
            }
        GaussianBlurBitmap(expected, std::nearbyint(softness / 100.0 * (std::abs(dx) + std::abs(dy)) + 1));
        EXPECT_EQ(PixelBytes(relief), PixelBytes(expected)) << dx << "," << dy << " softness " << softness;
    }
}

TEST(ReliefShading, MovesEachChannelByTheScaledReliefOnlyWhereTheReliefReaches) {
    TBitmap b, relief;
    FillBitmap(b, pf24bit, 6, 4, [](int32_t, int32_t, int32_t c) { return 100 + c; });
    FillBitmap(relief, pf24bit, 4, 3, [](int32_t x, int32_t, int32_t) { return x * 85; });  // red 0, 85, 170, 255
    Tmypix().AddReliefShading(b, relief, TReliefDirection::Lighten, 50);
    // c = Round(50 × 1.8) = 90: e = Round(90 × red / 255) = 0, 30, 60, 90.
    for (int32_t x = 0; x < 6; ++x) EXPECT_EQ(At(b, x, 1, 0), x < 4 ? 100 + 30 * x : 100) << x;
    EXPECT_EQ(At(b, 3, 3, 0), 100);  // below the relief
    EXPECT_EQ(At(b, 3, 0, 2), 192);
    Tmypix().AddReliefShading(b, relief, TReliefDirection::Darken, 100);  // c = −180
    EXPECT_EQ(At(b, 3, 0, 2), 12);
    EXPECT_EQ(At(b, 2, 0, 0), 160 - 120);
}

TEST(MakeSeamless, MarginsFadeIntoTheDroppedOnesAndTheSizeShrinks) {
    TBitmap b, before;
    FillBitmap(b, pf24bit, 200, 100, [](int32_t x, int32_t y, int32_t c) { return c == 0 ? x : (c == 1 ? y * 2 : 77); });
    before.Assign(b);
    Tmypix().MakeSeamless(b, 50);
    ASSERT_EQ(b.Width(), 150);
    ASSERT_EQ(b.Height(), 75);
    // Row 10 of the result is row 35 of the original, above the bottom margin. The last
    // column (old 199) is 98 % of old column 49 and 2 % of itself.
    EXPECT_EQ(At(b, 149, 10, 0), static_cast<int32_t>(std::nearbyint(0.02 * (199 - 49) + 49)));
    // The first column is old column 50, untouched.
    EXPECT_EQ(At(b, 0, 10, 0), 50);
    // The bottom margin is 25 rows: the last row (old 99) is 96 % old row 24 (green = 2y).
    EXPECT_EQ(At(b, 0, 74, 1), static_cast<int32_t>(std::nearbyint(0.04 * (198 - 48) + 48)));
    TBitmap c;
    c.Assign(before);
    Tmypix().MakeSeamless(c, 0);
    EXPECT_EQ(PixelBytes(c), PixelBytes(before));
    // Above 100 % counts as 100 %: half of each side remains.
    c.Assign(before);
    Tmypix().MakeSeamless(c, 250);
    EXPECT_EQ(c.Width(), 100);
    EXPECT_EQ(c.Height(), 50);
}

TEST(BlendTiledTexture, NormalAtFullOpacityIsImageMagicksTileFromTheOrigin) {
    TBitmap texture, picture, tiled;
    Noisy(texture, 7, 5);
    FillBitmap(picture, pf24bit, 30, 20, [](int32_t, int32_t, int32_t) { return 9; });
    TTestFolder folder;
    WritePnmFile(PpmFromBitmap(texture), folder / "tex.ppm");
    RunTool("convert", "imagemagick", "convert -size 30x20 tile:" + folder / "tex.ppm" + " -depth 8 " + folder / "tiled.ppm");
    BitmapFromPnm(ReadPnmFile(folder / "tiled.ppm"), tiled);
    ASSERT_EQ(tiled.Width(), 30);
    ASSERT_EQ(tiled.Height(), 20);
    const TRect r{3, 4, 26, 17};
    Tmypix().BlendTiledTexture(0, picture, texture, 100, r.Left, r.Top, r.Right, r.Bottom);
    for (int32_t y = 0; y < 20; ++y)
        for (int32_t x = 0; x < 30; ++x) {
            const bool inside = x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom;
            for (int32_t c = 0; c < 3; ++c) ASSERT_EQ(At(picture, x, y, c), inside ? At(tiled, x, y, c) : 9) << x << "," << y;
        }
}

TEST(BlendTiledTexture, OpacityMixesAndAnEmptyTextureChangesNothing) {
    TBitmap texture, picture;
    FillBitmap(texture, pf24bit, 2, 2, [](int32_t, int32_t, int32_t) { return 200; });
    FillBitmap(picture, pf24bit, 4, 4, [](int32_t, int32_t, int32_t) { return 100; });
    Tmypix().BlendTiledTexture(-3, picture, texture, 25, 0, 0, 4, 4);  // a negative mode is Normal
    EXPECT_EQ(At(picture, 3, 3, 1), 125);
    TBitmap empty;
    empty.SetPixelFormat(pf24bit);
    Tmypix().BlendTiledTexture(0, picture, empty, 100, 0, 0, 4, 4);
    EXPECT_EQ(At(picture, 3, 3, 1), 125);
}

TEST(PaperCanvas, ChangesTheTextureItselfAndStampsItOverTheRectangle) {
    TBitmap texture, picture, expectedTexture, expected;
    Noisy(texture, 8, 6);
    Noisy(picture, 20, 12);
    expectedTexture.Assign(texture);
    expected.Assign(picture);
    const Tmypix pix;
    pix.EmbossOffset(expectedTexture, 2, 1, 0, 0, 8, 6);
    pix.GrayscaleAverage(expectedTexture, 0, 0, 8, 6);
    pix.AdjustToneByMode(2, expectedTexture, 0, 0, 8, 6, 40);
    pix.BlendTiledTexture(static_cast<int32_t>(TBlendMode::Stamp), expected, expectedTexture, 40, 2, 2, 18, 10);
    pix.PaperCanvas(picture, texture, 40, 2, 2, 18, 10, 2, 1);
    EXPECT_EQ(PixelBytes(texture), PixelBytes(expectedTexture));
    EXPECT_EQ(At(texture, 3, 3, 0), At(texture, 3, 3, 2));  // grey now
    EXPECT_EQ(PixelBytes(picture), PixelBytes(expected));
}

}  // namespace
