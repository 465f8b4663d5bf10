// The single-purpose effects of the Filters/Effects and transformation dialogs, checked
// against exact values, python3 transcriptions, netpbm and ImageMagick.
#include <gtest/gtest.h>

#include "effects_test_util.h"
#include "effects/mypix.h"

namespace {

void Pattern(TBitmap& bitmap, int32_t w, int32_t h, TPixelFormat format = pf24bit) {
    FillBitmap(bitmap, format, w, h, [](int32_t x, int32_t y, int32_t c) { return (x * 37 + y * 91 + c * 53 + 11) % 256; });
}

TEST(EmbossOffset, FlatPictureTurnsMidGrey) {
    TBitmap bitmap;
    FillBitmap(bitmap, pf32bit, 6, 5, [](int32_t, int32_t, int32_t c) { return 90 + c; });
    Tmypix().EmbossOffset(bitmap, 2, -1, -3, -3, 50, 50);
    ASSERT_EQ(bitmap.PixelFormat(), pf24bit);
    for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 6; ++x)
            for (int32_t c = 0; c < 3; ++c) ASSERT_EQ(At(bitmap, x, y, c), 127);
}

TEST(EmbossOffset, PartnerFallsBackPerAxisInsideTheRectangle) {
    // A 5 × 4 picture with one value per pixel in every channel; the rectangle is
    // (1, 1)..(4, 3) and the offset (1, 1).
    TBitmap bitmap, original;
    FillBitmap(bitmap, pf24bit, 5, 4, [](int32_t x, int32_t y, int32_t) { return 10 * x + 60 * y; });
    original.Assign(bitmap);
    Tmypix().EmbossOffset(bitmap, 1, 1, 1, 1, 4, 3);
    const auto v = [](int32_t x, int32_t y) { return 10 * x + 60 * y; };
    const auto relief = [&](int32_t x, int32_t y, int32_t px, int32_t py) { return ((255 - v(px, py)) + v(x, y)) / 2; };
    struct TCase {
        int32_t x, y, px, py;
    } cases[] = {
        {1, 1, 2, 2},  // partner inside
        {3, 1, 3, 2},  // column offset leaves the rectangle: own column
        {1, 2, 2, 2},  // row offset leaves it: own row
        {3, 2, 3, 2},  // both: the pixel itself, mid-grey
    };
    for (const TCase& k : cases)
        for (int32_t c = 0; c < 3; ++c) EXPECT_EQ(At(bitmap, k.x, k.y, c), relief(k.x, k.y, k.px, k.py)) << k.x << "," << k.y;
    EXPECT_EQ(At(bitmap, 3, 2, 0), 127);
    // Outside the rectangle nothing changes.
    for (int32_t x = 0; x < 5; ++x) {
        EXPECT_EQ(At(bitmap, x, 0, 1), At(original, x, 0, 1));
        EXPECT_EQ(At(bitmap, x, 3, 1), At(original, x, 3, 1));
    }
    EXPECT_EQ(At(bitmap, 4, 1, 2), At(original, 4, 1, 2));
    EXPECT_EQ(At(bitmap, 0, 2, 2), At(original, 0, 2, 2));
}

TEST(EmbossOffset, ReadsEveryPartnerFromTheUnchangedPicture) {
    // With offset (−1, 0) a write-through would feed each result into its right neighbour.
    TBitmap bitmap;
    Pattern(bitmap, 9, 3);
    TBitmap original;
    original.Assign(bitmap);
    Tmypix().EmbossOffset(bitmap, -1, 0, 0, 0, 9, 3);
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 1; x < 9; ++x)
            for (int32_t c = 0; c < 3; ++c)
                ASSERT_EQ(At(bitmap, x, y, c), ((255 - At(original, x - 1, y, c)) + At(original, x, y, c)) / 2);
}

}  // namespace
