// Channel, grey and palette operations, cropping and rotation of the pixel library, checked
// against exact values, python3's transcription of the power curve, and ImageMagick.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <numbers>
#include <set>

#include "effects_test_util.h"
#include "effects/mypix.h"
#include "effects/pixel_access.h"

namespace {

// A picture whose pixels differ from each other in every channel.
void Pattern(TBitmap& bitmap, int32_t w, int32_t h, TPixelFormat format = pf24bit) {
    // Channel 0 is blue, so the pixel at (0, 0) gets blue 11, green 64 and red 117. Neighbouring
    // pixels differ as well, so a shifted, mirrored or channel-swapped result doesn't match by
    // accident.
    FillBitmap(bitmap, format, w, h, [](int32_t x, int32_t y, int32_t c) { return (x * 37 + y * 91 + c * 53 + 11) % 256; });
}

// One kind number and the channels it is expected to complement.
struct TInvertCase {
    int32_t kind;
    bool red, green, blue;
};

class InvertChannelsKinds : public ::testing::TestWithParam<TInvertCase> {};

// The rectangle (1, 0, 2, 1) covers only the right pixel, as its right and bottom edges are
// exclusive. The left pixel must therefore keep its 10.
TEST_P(InvertChannelsKinds, ComplementsExactlyTheChosenChannels) {
    const TInvertCase k = GetParam();
    TBitmap bitmap;
    // A different value per channel lets the complements 245, 244 and 243 tell which channel was
    // changed.
    FillBitmap(bitmap, pf24bit, 2, 1, [](int32_t, int32_t, int32_t c) { return 10 + c; });  // blue 10, green 11, red 12
    Tmypix pix;
    pix.InvertChannels(k.kind, bitmap, 1, 0, 2, 1);
    EXPECT_EQ(At(bitmap, 1, 0, 0), k.blue ? 245 : 10);
    EXPECT_EQ(At(bitmap, 1, 0, 1), k.green ? 244 : 11);
    EXPECT_EQ(At(bitmap, 1, 0, 2), k.red ? 243 : 12);
    EXPECT_EQ(At(bitmap, 0, 0, 0), 10) << "outside the rectangle";
}

// Kinds 7 and -1 lie just outside the range 0 to 6 and must leave the picture as it was.
INSTANTIATE_TEST_SUITE_P(AllKinds, InvertChannelsKinds,
                         ::testing::Values(TInvertCase{0, true, true, true}, TInvertCase{1, true, false, false},
                                           TInvertCase{2, false, true, false}, TInvertCase{3, false, false, true},
                                           TInvertCase{4, true, true, false}, TInvertCase{5, true, false, true},
                                           TInvertCase{6, false, true, true}, TInvertCase{7, false, false, false},
                                           TInvertCase{-1, false, false, false}));

TEST(InvertChannels, TwiceRestoresAndKindZeroMatchesImageMagickNegate) {
    TTestFolder folder;
    TBitmap bitmap, original;
    Pattern(bitmap, 13, 7);
    original.Assign(bitmap);
    Tmypix pix;
    // Since 255 - (255 - v) = v, inverting twice restores each byte. The picture is then unchanged
    // when it is written out below as the input for ImageMagick.
    for (int32_t kind = 0; kind <= 6; ++kind) {
        pix.InvertChannels(kind, bitmap, 0, 0, 13, 7);
        pix.InvertChannels(kind, bitmap, 0, 0, 13, 7);
        EXPECT_EQ(PixelBytes(bitmap), PixelBytes(original)) << kind;
    }
    WritePnmFile(PpmFromBitmap(bitmap), folder / "in.ppm");
    RunTool("convert", "imagemagick", "convert " + folder / "in.ppm" + " -negate " + folder / "neg.ppm");
    // The rectangle reaches past all four sides of the 13 × 7 picture, so this also checks that it
    // is cut to the picture. The result must equal the negative of the whole image.
    pix.InvertChannels(0, bitmap, -5, -5, 100, 100);
    TBitmap expected;
    BitmapFromPnm(ReadPnmFile(folder / "neg.ppm"), expected);
    EXPECT_EQ(PixelBytes(bitmap), PixelBytes(expected));
}

TEST(CopyChannels, TakesOnlyTheChosenChannelsInsideTheRectangle) {
    TBitmap dest, source;
    FillBitmap(dest, pf24bit, 3, 1, [](int32_t, int32_t, int32_t) { return 0; });
    FillBitmap(source, pf32bit, 3, 1, [](int32_t, int32_t, int32_t c) { return 100 + c; });
    // The source has four bytes per pixel and the destination three, so a plain byte copy would
    // run out of step after the first pixel. The middle channel keeps its 0 and so does the pixel
    // at x = 0, which lies left of the rectangle.
    Tmypix().CopyChannels(dest, source, 1, 0, 3, 1, true, false, true);
    EXPECT_EQ(PixelBytes(dest), (std::vector<uint8_t>{0, 0, 0, 100, 0, 102, 100, 0, 102}));
}

TEST(ApplyColorMatrix, IdentityKeepsAndProductsAreDividedTruncatedAndLimited) {
    TBitmap bitmap;
    // The list is in memory order, blue 30, green 20, red 10 and a fourth byte of 0. Starting from
    // 32 bits also shows that the picture comes back in 24 bits.
    FillBitmap(bitmap, pf32bit, 1, 1, [](int32_t, int32_t, int32_t c) { return std::array{30, 20, 10, 0}[c]; });
    Tmypix pix;
    // A coefficient of 255 stands for one, because the sums are divided by 255. The tenth number,
    // 77, goes beyond the nine that are used and must have no effect.
    const int32_t identity[] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 77};
    pix.ApplyColorMatrix(bitmap, 0, 0, 1, 1, identity);
    EXPECT_EQ(bitmap.PixelFormat(), pf24bit);
    EXPECT_EQ(PixelBytes(bitmap), (std::vector<uint8_t>{30, 20, 10}));
    // red 10, green 20, blue 30: new red = (10·100 + 20·100) div 255 = 11; new green =
    // (−10·255) div 255 → 0; new blue = 30·255·3 div 255 = 90 (within 255), then 11·20000 div 255 → 255.
    const int32_t twist[] = {100, 100, 0, -255, 0, 0, 0, 0, 765};
    pix.ApplyColorMatrix(bitmap, 0, 0, 1, 1, twist);
    // The bytes are compared in the order blue, green, red, the reverse of the matrix rows, which
    // produce red, green and blue.
    EXPECT_EQ(PixelBytes(bitmap), (std::vector<uint8_t>{90, 0, 11}));
    const int32_t loud[] = {20000, 0, 0, 0, 0, 0, 0, 0, 0};
    // Red is 11 after the previous matrix: 11 × 20000 div 255 = 862, limited to 255.
    pix.ApplyColorMatrix(bitmap, 0, 0, 1, 1, loud);
    EXPECT_EQ(At(bitmap, 0, 0, 2), 255);
    // A matrix with fewer than nine numbers is ignored. Had its zeros been applied, red would have
    // dropped from 255 to 0.
    const int32_t shortMatrix[] = {0, 0};
    pix.ApplyColorMatrix(bitmap, 0, 0, 1, 1, shortMatrix);
    EXPECT_EQ(At(bitmap, 0, 0, 2), 255);
}

// python3: [round(255 * (i / 255) ** (f / d)) for i in range(256)] (Python rounds halves to
// even like the program).
std::vector<int32_t> PythonGammaTable(double d, double f) {
    char command[200];
    // %.17g prints enough digits for Python to read back exactly the same doubles, so both sides
    // compute with the same exponent f / d.
    std::snprintf(command, sizeof command,
                  "python3 -c \"print(' '.join(str(round(255 * (i / 255) ** (%.17g / %.17g))) for i in range(256)))\"",
                  f, d);
    std::vector<int32_t> table;
    FILE* pipe = popen(command, "r");
    // An empty table makes the caller's size check fail, so a missing pipe is reported there and
    // not taken for a match.
    if (!pipe) return table;
    int32_t v;
    while (std::fscanf(pipe, "%d", &v) == 1) table.push_back(v);
    pclose(pipe);
    return table;
}

TEST(ApplyChannelGamma, MatchesPythonTablesAndTheStatedMidGrey) {
    TBitmap bitmap;
    // Column x holds the value x, so one row of 256 pixels shows the complete curve.
    FillBitmap(bitmap, pf24bit, 256, 1, [](int32_t x, int32_t, int32_t) { return x; });
    for (const auto& [d, f] : {std::pair{2.2, 2.4}, {2.2, 1.6}, {1.8, 2.2}, {1.6, 2.2}}) {
        TBitmap b;
        b.Assign(bitmap);
        // The loop works on a copy each time. The ramp itself has to stay intact for the next pair
        // and for the last check of the test.
        Tmypix().ApplyChannelGamma(b, 0, 0, 256, 1, d, f, f, f);
        const std::vector<int32_t> expected = PythonGammaTable(d, f);
        ASSERT_EQ(expected.size(), 256u);
        for (int32_t i = 0; i < 256; ++i) ASSERT_EQ(At(b, i, 0, 1), expected[static_cast<size_t>(i)]) << d << " " << f << " " << i;
    }
    TBitmap grey;
    FillBitmap(grey, pf24bit, 1, 1, [](int32_t, int32_t, int32_t) { return 128; });
    // With d = 1 the exponents are 0.7 for red, 1 for green and 1.45 for blue. An exponent below
    // one brightens, 128 to 157, and one above darkens, 128 to 94; the expected bytes list blue
    // first.
    Tmypix().ApplyChannelGamma(grey, 0, 0, 1, 1, 1, 0.7, 1, 1.45);
    EXPECT_EQ(PixelBytes(grey), (std::vector<uint8_t>{94, 128, 157}));
    // Equal gammas give the exponent 1, so every value must come back unchanged.
    Tmypix().ApplyChannelGamma(bitmap, 0, 0, 256, 1, 2.2, 2.2, 2.2, 2.2);
    for (int32_t i = 0; i < 256; ++i) ASSERT_EQ(At(bitmap, i, 0, 2), i);
}

TEST(GreyConversions, WeightedAverageAndDesaturateAgree) {
    TBitmap bitmap;
    FillBitmap(bitmap, pf24bit, 1, 1, [](int32_t, int32_t, int32_t c) { return std::array{200, 100, 51}[c]; });
    Tmypix pix;
    TBitmap weighted, average, none, full;
    for (TBitmap* b : {&weighted, &average, &none, &full}) b->Assign(bitmap);
    // Only the weights of red and green are passed, and blue gets the remainder, 1 - 0.3 - 0.6 =
    // 0.1. The sum in the comment is in the order red 51, green 100, blue 200.
    pix.GrayscaleWeighted(weighted, 0, 0, 1, 1, 0.3, 0.6);  // 15.3 + 60 + 20 = 95.3
    EXPECT_EQ(PixelBytes(weighted), (std::vector<uint8_t>{95, 95, 95}));
    pix.GrayscaleAverage(average, 0, 0, 1, 1);  // 351 div 3
    EXPECT_EQ(PixelBytes(average), (std::vector<uint8_t>{117, 117, 117}));
    // An amount of 0 must leave the picture alone, and 100 must give exactly what
    // GrayscaleWeighted gives with the same weights.
    pix.Desaturate(0, none, 0, 0, 1, 1, 0.3, 0.6);
    EXPECT_EQ(PixelBytes(none), PixelBytes(bitmap));
    pix.Desaturate(100, full, 0, 0, 1, 1, 0.3, 0.6);
    EXPECT_EQ(PixelBytes(full), PixelBytes(weighted));
    pix.Desaturate(50, bitmap, 0, 0, 1, 1, 0.3, 0.6);  // (95 + c) / 2: 147.5 → 148, 97.5 → 98, 73
    EXPECT_EQ(PixelBytes(bitmap), (std::vector<uint8_t>{148, 98, 73}));
}

TEST(ReduceToPaletteBits, GivesTheNamedFormatWithNearestColoursAndOtherBitsChangeNothing) {
    TBitmap bitmap, original;
    Pattern(bitmap, 17, 9);
    original.Assign(bitmap);
    Tmypix pix;
    // 3 is not a supported bit depth, so neither the format nor the pixels may change.
    pix.ReduceToPaletteBits(bitmap, 3);
    EXPECT_EQ(bitmap.PixelFormat(), pf24bit);
    EXPECT_EQ(PixelBytes(bitmap), PixelBytes(original));

    pix.ReduceToPaletteBits(bitmap, 1);
    EXPECT_EQ(bitmap.PixelFormat(), pf1bit);
    EXPECT_EQ(bitmap.Width(), 17);
    EXPECT_EQ(bitmap.Height(), 9);
    // At reads one byte per channel, so the 1-bit picture has to be expanded before its colours
    // can be collected.
    ConvertPixelFormat(bitmap, pf24bit);
    std::set<std::vector<uint8_t>> colours;
    for (int32_t y = 0; y < 9; ++y)
        for (int32_t x = 0; x < 17; ++x) colours.insert({At(bitmap, x, y, 0), At(bitmap, x, y, 1), At(bitmap, x, y, 2)});
    EXPECT_LE(colours.size(), 2u);

    // Few colours survive an 8-bit and a 4-bit reduction exactly.
    for (const int32_t bits : {8, 4}) {
        TBitmap few;
        // The columns repeat three colours, which fit into a palette of 16 or of 256 entries. The
        // reduction therefore has no reason to replace any of them.
        FillBitmap(few, pf24bit, 11, 5, [](int32_t x, int32_t, int32_t c) { return x % 3 == 0 ? 250 - c : x % 3 == 1 ? 9 : 128 + c; });
        TBitmap expected;
        expected.Assign(few);
        pix.ReduceToPaletteBits(few, bits);
        EXPECT_EQ(few.PixelFormat(), bits == 8 ? pf8bit : pf4bit);
        ConvertPixelFormat(few, pf24bit);
        EXPECT_EQ(PixelBytes(few), PixelBytes(expected)) << bits;
    }
}

TEST(CropToRect, CropsAndLeavesEmptyOrFullSizedRectanglesAlone) {
    TBitmap bitmap, original;
    Pattern(bitmap, 10, 8);
    original.Assign(bitmap);
    Tmypix pix;
    pix.CropToRect(bitmap, 3, 3, 3, 7);   // empty
    // The rectangle is 10 × 8, the same size as the picture. Only the size is compared, so the
    // shift of 5 is ignored and nothing moves.
    pix.CropToRect(bitmap, 5, 0, 15, 8);  // the picture's own size, shifted
    EXPECT_EQ(PixelBytes(bitmap), PixelBytes(original));
    // Right and bottom are exclusive: 7 - 2 = 5 columns and 5 - 3 = 2 rows, and the new pixel (0,
    // 0) comes from (2, 3).
    pix.CropToRect(bitmap, 2, 3, 7, 5);
    ASSERT_EQ(bitmap.Width(), 5);
    ASSERT_EQ(bitmap.Height(), 2);
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 5; ++x)
            for (int32_t c = 0; c < 3; ++c) EXPECT_EQ(At(bitmap, x, y, c), At(original, x + 2, y + 3, c));
}

// The angle is in radians and turns the other way from ImageMagick, so a positive quarter turn is
// paired with -90.
struct TTurnCase {
    double angle;
    const char* magick;  // ImageMagick turns clockwise for positive degrees
};

class QuarterTurns : public ::testing::TestWithParam<TTurnCase> {};

TEST_P(QuarterTurns, MatchImageMagickExactly) {
    TTestFolder folder;
    TBitmap bitmap;
    Pattern(bitmap, 13, 6);
    WritePnmFile(PpmFromBitmap(bitmap), folder / "in.ppm");
    RunTool("convert", "imagemagick",
            "convert " + folder / "in.ppm" + " -rotate " + GetParam().magick + " " + folder / "out.ppm");
    // Integer division gives the centre (6, 3). The 13 × 6 picture becomes 6 × 13 in the quarter
    // turns, which is why the sizes are asserted before the bytes.
    Tmypix().Rotate(bitmap, true, GetParam().angle, 13 / 2, 6 / 2);
    TBitmap expected;
    BitmapFromPnm(ReadPnmFile(folder / "out.ppm"), expected);
    ASSERT_EQ(bitmap.Width(), expected.Width());
    ASSERT_EQ(bitmap.Height(), expected.Height());
    // Rotate may leave another pixel format, and the byte comparison needs 24 bits on both sides.
    ConvertPixelFormat(bitmap, pf24bit);
    EXPECT_EQ(PixelBytes(bitmap), PixelBytes(expected));
}

// The float constants miss the exact quarter and half turns by less than 1e-7. Rotate still has to
// treat them as exact turns, or the pixels would not all match.
INSTANTIATE_TEST_SUITE_P(LeftRightHalf, QuarterTurns,
                         ::testing::Values(TTurnCase{1.5707964f, "-90"}, TTurnCase{-1.5707964f, "90"},
                                           TTurnCase{3.1415927f, "180"}));

TEST(Rotate, OtherAnglesTurnNearestPixelIntoAnEnlargedOrKeptCanvas) {
    TBitmap bitmap;
    Pattern(bitmap, 100, 50);
    Tmypix pix;
    TBitmap kept;
    kept.Assign(bitmap);
    // The enlarged canvas is 100 × cos 30° + 50 × sin 30° = 111.6 wide and 100 × sin 30° + 50 ×
    // cos 30° = 93.3 high, both cut down to whole pixels.
    pix.Rotate(bitmap, true, 30 * std::numbers::pi / 180, 50, 25);
    EXPECT_EQ(bitmap.Width(), 111);
    EXPECT_EQ(bitmap.Height(), 93);
    EXPECT_EQ(At(bitmap, 0, 0, 0), 255) << "corners outside the turned picture are white";
    pix.Rotate(kept, false, 0.3, 50, 25);
    EXPECT_EQ(kept.Width(), 100);
    EXPECT_EQ(kept.Height(), 50);
    // Half a turn about another point than the centre takes the pixel path: (x, y) gets
    // (2·cx − x, 2·cy − y) where that lies inside.
    TBitmap half, source;
    Pattern(half, 20, 10);
    source.Assign(half);
    // The middle of the 20 × 10 picture is (10, 5), so turning about (4, 5) is off centre. Pixel
    // (3, 5) then comes from (5, 5), while (15, 5) would need x = -7, outside the picture, and
    // becomes white.
    pix.Rotate(half, false, std::numbers::pi, 4, 5);
    EXPECT_EQ(half.Width(), 20);
    for (int32_t c = 0; c < 3; ++c) {
        EXPECT_EQ(At(half, 3, 5, c), At(source, 5, 5, c));
        EXPECT_EQ(At(half, 15, 5, c), 255);
    }
}

}  // namespace
