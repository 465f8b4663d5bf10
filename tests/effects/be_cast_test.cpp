// Colour-cast and saturation analyses against a python3 transcription, and their handling
// of pictures without references, of thin rectangles and of 8- and 16-bit pictures.
#include <gtest/gtest.h>

#include <sstream>

#include "be_oracle.h"
#include "effects/bitmap_editor.h"
#include "effects/pixel_access.h"
#include "effects_test_util.h"

namespace {
TColor ColorFromOracle(const std::string& text) {
    std::istringstream s(text);
    int r = -1, g = -1, b = -1;
    s >> r >> g >> b;
    return RGB(static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b));
}

TEST(BeCast, MatchesTheTranscription) {
    TTestFolder folder;
    // Plasma pictures pushed toward the ends so that near-neutral bright and dark pixels exist.
    const char* variants[] = {"-level 20%,80%", "-fill '#3050a0' -colorize 15% -level 25%,75%",
                              "-fill '#a08020' -colorize 10% -level 10%,70%"};
    int index = 0;
    for (const char* variant : variants) {
        const std::string ppm = folder / ("p" + std::to_string(index++) + ".ppm");
        RunTool("convert", "imagemagick",
                "convert -seed 7 -size 80x60 plasma: -modulate 100,15 " + std::string(variant) + " -depth 8 " + ppm);
        TBitmap bitmap;
        BitmapFromPnm(ReadPnmFile(ppm), bitmap);
        Tbitmapeditor editor;
        TColor cast = 0x123456;
        editor.DetectColorCast(cast, &bitmap, {0, 0, 80, 60});
        EXPECT_EQ(cast, ColorFromOracle(BeOracle("cast " + ppm))) << variant;
        int32_t amount = -999, level = -999;
        editor.DetectSaturationAmount(amount, level, &bitmap, {0, 0, 80, 60});
        std::istringstream expected(BeOracle("saturation " + ppm));
        int expectedAmount, expectedLevel;
        expected >> expectedAmount >> expectedLevel;
        EXPECT_EQ(amount, expectedAmount) << variant;
        EXPECT_EQ(level, expectedLevel) << variant;
    }
}

TEST(BeCast, WithoutReferencesTheCastIsThePulledBrightGrey) {
    Tbitmapeditor editor;
    for (int value : {128, 250}) {  // mid tones, and exact greys (A = 0)
        TBitmap bitmap;
        FillBitmap(bitmap, pf24bit, 10, 10, [&](int32_t x, int32_t, int32_t c) { return value == 128 ? value + c * x : value; });
        TColor cast = 0;
        editor.DetectColorCast(cast, &bitmap, {0, 0, 10, 10});
        EXPECT_EQ(cast, RGB(210, 210, 210)) << value;
    }
}

TEST(BeCast, ThresholdCountsTheInclusiveArea) {
    // One counted dark pixel in a one-pixel-wide column of 30000: fewer than 0.0001 of the
    // area, so the bright reference stands (a width of R - L = 0 made the threshold 0).
    TBitmap bitmap;
    FillBitmap(bitmap, pf24bit, 1, 30000, [](int32_t, int32_t y, int32_t c) { return y == 5 ? (c == 0 ? 34 : 30) : 128; });
    Tbitmapeditor editor;
    TColor cast = 0;
    editor.DetectColorCast(cast, &bitmap, {0, 0, 1, 30000});
    EXPECT_EQ(cast, RGB(210, 210, 210));
}

TEST(BeCast, EightAndSixteenBitPicturesAreMeasuredOnTheirColours) {
    Tbitmapeditor editor;
    TBitmap grey;
    FillBitmap(grey, pf8bit, 8, 8, [](int32_t x, int32_t y, int32_t) { return x * 30 + y; });
    TColor cast = 0x00123456;
    editor.DetectColorCast(cast, &grey, {0, 0, 8, 8});
    EXPECT_EQ(GetRValue(cast), GetGValue(cast));
    EXPECT_EQ(GetGValue(cast), GetBValue(cast));
    int32_t amount = -999, level = -999;
    editor.DetectSaturationAmount(amount, level, &grey, {0, 0, 8, 8});
    EXPECT_EQ(level, 0);
    EXPECT_EQ(amount, 11);
    // A 16-bit picture gives what its colours give in 24 bits.
    TBitmap sixteen, wide;
    sixteen.SetPixelFormat(pf16bit);
    sixteen.SetSize(16, 16);
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 16; ++x) {
            const uint32_t v = sixteen.PixelValueOf(RGB(static_cast<uint8_t>(200 + x), static_cast<uint8_t>(205 + y),
                                                        static_cast<uint8_t>(230 - x)));
            sixteen.ScanLine(y)[2 * x] = static_cast<uint8_t>(v);
            sixteen.ScanLine(y)[2 * x + 1] = static_cast<uint8_t>(v >> 8);
        }
    wide.Assign(sixteen);
    ConvertPixelFormat(wide, pf24bit);
    TColor fromSixteen = 0, fromWide = 1;
    editor.DetectColorCast(fromSixteen, &sixteen, {0, 0, 16, 16});
    editor.DetectColorCast(fromWide, &wide, {0, 0, 16, 16});
    EXPECT_EQ(fromSixteen, fromWide);
    EXPECT_NE(fromWide, RGB(210, 210, 210));
}

TEST(BeSaturation, NoExtremeTonesGivesElevenAndChannelDifferences) {
    TBitmap bitmap;
    FillBitmap(bitmap, pf24bit, 6, 6, [](int32_t x, int32_t, int32_t c) { return 120 + c * x; });
    Tbitmapeditor editor;
    int32_t amount = 0, level = -1;
    editor.DetectSaturationAmount(amount, level, &bitmap, {0, 0, 6, 6});
    EXPECT_EQ(level, 0);
    EXPECT_EQ(amount, 11);
    EXPECT_EQ(MinChannelDifference(0x00503010, 2), 32);
    EXPECT_EQ(MinChannelDifference(0x00503010, 0), 0);
    // Level 10 among extreme tones, few midtones: B = 20, C = 20, Round(1.2 × 10) = 12.
    FillBitmap(bitmap, pf24bit, 6, 6, [](int32_t, int32_t, int32_t c) { return 30 + c * 10; });
    editor.DetectSaturationAmount(amount, level, &bitmap, {0, 0, 6, 6});
    EXPECT_EQ(level, 10);
    EXPECT_EQ(amount, -13);  // Round((5.5 - 12) × 2)
}

TEST(BeSaturation, MidtonesUpToOneAndAHalfTimesTheExtremesStillUseTwiceTheLevel) {
    // Two extreme tones of difference 5 (Level 5) and three or four midtones of difference 16.
    // Three is 1.5 × 2: B = 2 × 5 = 10, Round(1.6 × 5) = 8, Amount Round((5.5 - 8) × 2) = -5.
    // Four is one more: B = 16, Round(1.36 × 5) = 7, Amount Round((5.5 - 7) × 2) = -3.
    for (const auto& [midtones, expected] : {std::pair{3, -5}, std::pair{4, -3}}) {
        TBitmap bitmap;
        FillBitmap(bitmap, pf24bit, 2 + midtones, 1,
                   [](int32_t x, int32_t, int32_t c) { return x < 2 ? 35 + 5 * c : 120 + 16 * c; });
        Tbitmapeditor editor;
        int32_t amount = 0, level = -1;
        editor.DetectSaturationAmount(amount, level, &bitmap, {0, 0, 2 + midtones, 1});
        EXPECT_EQ(level, 5) << midtones;
        EXPECT_EQ(amount, expected) << midtones;
    }
}
}  // namespace
