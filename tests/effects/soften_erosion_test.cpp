// "Soft", "Erosion" and the vignette blend: Soften 100 against ImageMagick's normalised 3 × 3 convolution,
// the stated values at the edges of their ranges, and the vignette's shape.
#include <algorithm>
#include <cmath>

#include "effects/mypix.h"
#include "effects_oracle.h"
#include "noisy_fixture.h"

namespace {

TEST(Soften, FullAmountIsImageMagicksMeanInsideTheRing) {
    // The tall picture's rows are shared over the threads in several bands, each reading the
    // rows beside it as they were.
    for (const auto& [h, r] : {std::pair{21, TRect{2, 3, 25, 19}}, std::pair{203, TRect{2, 3, 25, 201}}}) {
        TBitmap picture, before, expected;
        Noisy(picture, 29, h);
        before.Assign(picture);
        TTestFolder folder;
        WritePnmFile(PpmFromBitmap(picture), folder / "in.ppm");
        RunTool("convert", "imagemagick",
                "convert " + folder / "in.ppm" +
                    " -define convolve:scale='!' -morphology Convolve '3x3:1,1,1,1,1,1,1,1,1' " + folder / "out.ppm");
        BitmapFromPnm(ReadPnmFile(folder / "out.ppm"), expected);
        ASSERT_EQ(expected.Width(), 29);
        Tmypix().Soften(picture, r.Left, r.Top, r.Right, r.Bottom, 100);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < 29; ++x) {
                const bool inner = x > r.Left && x < r.Right - 1 && y > r.Top && y < r.Bottom - 1;
                for (int32_t c = 0; c < 3; ++c)
                    ASSERT_EQ(At(picture, x, y, c), At(inner ? expected : before, x, y, c)) << x << "," << y << " of " << h;
            }
    }
}

TEST(Soften, PartialAmountsRoundTheMixAndNarrowRectanglesStay) {
    TBitmap b;
    FillBitmap(b, pf24bit, 5, 5, [](int32_t x, int32_t y, int32_t) { return x == 2 && y == 2 ? 255 : 0; });
    Tmypix().Soften(b, 0, 0, 5, 5, 100);
    for (int32_t y = 1; y <= 3; ++y)
        for (int32_t x = 1; x <= 3; ++x) EXPECT_EQ(At(b, x, y, 0), 28) << x << "," << y;  // Round(255 / 9)
    EXPECT_EQ(At(b, 0, 0, 0), 0);
    FillBitmap(b, pf24bit, 5, 5, [](int32_t x, int32_t y, int32_t) { return x == 2 && y == 2 ? 255 : 0; });
    Tmypix().Soften(b, 0, 0, 5, 5, 50);
    // 0.5 × 255 + 50 × 255 / 900 = 141.67; a neighbour gets 50 × 255 / 900 = 14.17.
    EXPECT_EQ(At(b, 2, 2, 1), 142);
    EXPECT_EQ(At(b, 1, 2, 1), 14);
    Tmypix().Soften(b, 0, 0, 2, 5, 100);
    Tmypix().Soften(b, 0, 0, 5, 2, 100);
    EXPECT_EQ(At(b, 2, 2, 1), 142);
}

TEST(ErosionEffect, EdgesErodeTowardTheDarkSideByStrength) {
    const auto erode = [](int32_t strength, uint8_t mode = 2) {
        TBitmap b;
        // 200 at column 2, 50 from column 3 on.
        FillBitmap(b, pf24bit, 6, 3, [](int32_t x, int32_t, int32_t) { return x <= 2 ? 200 : 50; });
        Tmypix().ErosionEffect(mode, b, 0, 0, 6, 3, strength);
        return b.ScanLine(1)[3 * 2] + 1000 * b.ScanLine(1)[3 * 3];
    };
    EXPECT_EQ(erode(100), 50 + 1000 * 50);   // m = 1: all of the difference; the neighbour stays
    EXPECT_EQ(erode(0), 150 + 1000 * 50);    // m = 3: a third
    EXPECT_EQ(erode(50), 125 + 1000 * 50);   // m = 2: half
    EXPECT_EQ(erode(200), erode(100));       // beyond the slider's range counts as 100
    EXPECT_EQ(erode(-40), erode(0));
    EXPECT_EQ(erode(100, 1), 200 + 1000 * 50);  // other modes change nothing
}

TEST(ErosionEffect, TouchesEveryRowButNeitherEndColumn) {
    TBitmap b, before;
    Noisy(b, 10, 6);
    before.Assign(b);
    Tmypix().ErosionEffect(2, b, 2, 1, 8, 5, 100);
    for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 0; x < 10; ++x) {
            const bool worked = y >= 1 && y < 5 && x >= 3 && x <= 6;
            const int32_t v = At(before, x, y, 0), n = x + 1 < 10 ? At(before, x + 1, y, 0) : 0;
            const int32_t want = worked ? std::clamp(v - std::abs(n - v), 0, 255) : v;
            ASSERT_EQ(At(b, x, y, 0), want) << x << "," << y;
        }
}

TEST(BlendVignette, FullAtTheCentreFadingToNothingAtTheEdgeMiddles) {
    TBitmap src, dest;
    FillBitmap(src, pf24bit, 21, 11, [](int32_t, int32_t, int32_t) { return 200; });
    FillBitmap(dest, pf24bit, 25, 15, [](int32_t, int32_t, int32_t) { return 0; });
    Tmypix().BlendVignette(src, dest, 2, 2, 0, 0, 25, 15, 0, 100, TBlendMode::Normal);
    // Centre (10, 5) of src at (12, 7): transparency 0.
    EXPECT_EQ(At(dest, 12, 7, 0), 200);
    // Middle of the left edge: dx = -10, cx = 10: q = 100, unchanged; likewise the top edge.
    EXPECT_EQ(At(dest, 2, 7, 0), 0);
    EXPECT_EQ(At(dest, 12, 2, 0), 0);
    // Half way along x: q = Round(25) → 200 × 0.75 = 150.
    EXPECT_EQ(At(dest, 7, 7, 0), 150);
    // Outside src nothing is touched.
    EXPECT_EQ(At(dest, 0, 0, 0), 0);
    EXPECT_EQ(At(dest, 24, 14, 0), 0);
}

TEST(BlendVignette, NegativeOffsetsBlendFullyAndOnePixelPicturesWork) {
    TBitmap src, dest;
    FillBitmap(src, pf24bit, 9, 9, [](int32_t, int32_t, int32_t) { return 200; });
    FillBitmap(dest, pf24bit, 9, 9, [](int32_t, int32_t, int32_t) { return 0; });
    Tmypix().BlendVignette(src, dest, 0, 0, 0, 0, 9, 9, -50, 100, TBlendMode::Normal);
    EXPECT_EQ(At(dest, 4, 4, 0), 200);
    EXPECT_EQ(At(dest, 5, 4, 0), 200);  // q = Round(1/16 × 100 − 50) < 0
    // A source one pixel wide: its half width counts as 1 in the divisor, so the pixels
    // above and below the centre still fade (0 / 0 would count them as the centre).
    FillBitmap(src, pf24bit, 1, 3, [](int32_t, int32_t, int32_t) { return 200; });
    FillBitmap(dest, pf24bit, 3, 5, [](int32_t, int32_t, int32_t) { return 0; });
    Tmypix().BlendVignette(src, dest, 1, 1, 0, 0, 3, 5, 0, 40, TBlendMode::Normal);
    EXPECT_EQ(At(dest, 1, 2, 0), 200);  // the centre: q = 0
    EXPECT_EQ(At(dest, 1, 1, 0), 120);  // dy = −1, cy = 1: q = 40
    EXPECT_EQ(At(dest, 1, 3, 0), 120);
    EXPECT_EQ(At(dest, 0, 2, 0), 0);
}

}  // namespace
