/*
 * Checks the row length calculation and the colour conversions against fixed bytes. Row lengths
 * and Lab values come from tables that feed one parameterized test each, while the other
 * conversions are called directly with chosen inputs. Colour triples are listed in the order blue,
 * green, red throughout, so {0, 0, 255} is red.
 */
#include <gtest/gtest.h>

#include "imaging/ie_types.h"

// Width is in pixels, bits is per pixel and alignment is in bits, while the expected length is in
// bytes. It is 64 bits wide because the largest cases exceed 32 bits.
struct RowLengthCase {
    int32_t width, bits, alignment;
    int64_t expected;
};

class RowLength : public ::testing::TestWithParam<RowLengthCase> {};

TEST_P(RowLength, PadsToTheAlignment) {
    const auto& c = GetParam();
    EXPECT_EQ(CalcRowLength(c.width, c.bits, c.alignment), c.expected);
}

// The bits of a row are rounded up to the alignment and divided by 8: 3 pixels of 24 bits are 72
// bits, padded to 96, or 12 bytes. A negative width or a zero alignment gives 0.
INSTANTIATE_TEST_SUITE_P(Table, RowLength,
                         ::testing::Values(RowLengthCase{0, 24, 32, 0}, RowLengthCase{1, 1, 32, 4},
                                           RowLengthCase{3, 24, 32, 12}, RowLengthCase{5, 8, 8, 5},
                                           RowLengthCase{5, 1, 8, 1}, RowLengthCase{7, 16, 16, 14},
                                           RowLengthCase{3, 24, 8, 9}, RowLengthCase{33, 1, 32, 8},
                                           RowLengthCase{-4, 24, 32, 0}, RowLengthCase{10, 24, 0, 0},
                                           // Products beyond 32 bits stay exact instead of wrapping.
                                           RowLengthCase{1 << 30, 48, 32, 6442450944LL},
                                           RowLengthCase{2147483647, 32, 32, 8589934588LL},
                                           RowLengthCase{2147483647, 48, 16, 12884901882LL}),
                         [](const auto& info) { return "Case" + std::to_string(info.index); });

// Lightness fills the whole byte, so white is 255, and the other two values are signed, with 0 for
// neutral colours.
struct LabCase {
    TBGRTriple rgb;
    TCIELabTriple lab;
};
class CIELab : public ::testing::TestWithParam<LabCase> {};

TEST_P(CIELab, ConvertsToTheStatedBytes) {
    EXPECT_EQ(RGBToCIELab(GetParam().rgb), GetParam().lab);
}

INSTANTIATE_TEST_SUITE_P(Colours, CIELab,
                         ::testing::Values(LabCase{{0, 0, 0}, {0, 0, 0}},
                                           LabCase{{0, 0, 255}, {135, 80, 67}},                    // red
                                           LabCase{{255, 0, 0}, {82, 79, static_cast<int8_t>(-107)}},  // blue
                                           LabCase{{255, 255, 255}, {255, 0, 0}}),
                         [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST(CIELabBack, BlackAndWhiteComeBack) {
    EXPECT_EQ(CIELabToRGB(TCIELabTriple{0, 0, 0}), (TBGRTriple{0, 0, 0}));
    EXPECT_EQ(CIELabToRGB(TCIELabTriple{255, 0, 0}), (TBGRTriple{255, 255, 255}));
    // Saturated colours survive the round trip within a step or two.
    for (const TBGRTriple c : {TBGRTriple{0, 0, 255}, TBGRTriple{0, 255, 0}, TBGRTriple{40, 120, 200}}) {
        const TBGRTriple back = CIELabToRGB(RGBToCIELab(c));
        // Lab values are stored as whole steps, so the way back cannot be exact.
        EXPECT_NEAR(back.rgbtRed, c.rgbtRed, 3);
        EXPECT_NEAR(back.rgbtGreen, c.rgbtGreen, 3);
        EXPECT_NEAR(back.rgbtBlue, c.rgbtBlue, 3);
    }
}

TEST(YCbCr, StaysInByteRange) {
    TBGRTriple out;
    // The arguments after the output are Y, Cb and Cr. Chroma 128 is neutral, so all three
    // channels equal Y.
    YCbCrToRGB(&out, 255, 128, 128);
    EXPECT_EQ(out, (TBGRTriple{255, 255, 255}));
    YCbCrToRGB(&out, 0, 128, 128);
    EXPECT_EQ(out, (TBGRTriple{0, 0, 0}));
    // R would be 255 + 1.402 * 127, about 433, and must stop at 255 instead of wrapping.
    YCbCrToRGB(&out, 255, 255, 255);  // R and B would overflow
    EXPECT_EQ(out.rgbtRed, 255);
    EXPECT_EQ(out.rgbtBlue, 255);
    YCbCrToRGB(&out, 0, 0, 0);  // R and B would be negative
    EXPECT_EQ(out.rgbtRed, 0);
    EXPECT_EQ(out.rgbtBlue, 0);
    // Fractions are dropped, not rounded: 200.9 becomes 200.
    YCbCrToRGB(&out, 100, 100, 200);
    // R = 100 + 1.402 * 72 = 200.9, G = 100 + 9.6 - 51.4 = 58.2, B = 100 - 49.6 = 50.4
    EXPECT_EQ(out, (TBGRTriple{50, 58, 200}));
}

TEST(CMYK, ArithmeticConversionOnStoredBytes) {
    EXPECT_EQ(RGBToCMYK(TBGRTriple{0, 0, 0}), (TCMYKQuad{0, 0, 0, 1}));
    EXPECT_EQ(RGBToCMYK(TBGRTriple{255, 255, 255}), (TCMYKQuad{255, 255, 255, 255}));
    // K is the largest channel, 200, and the others are scaled by 255 / K with fractions dropped:
    // 100 * 255 / 200 = 127.5 gives 127, and 50 gives 63.
    EXPECT_EQ(RGBToCMYK(TBGRTriple{50, 100, 200}), (TCMYKQuad{255, 127, 63, 200}));
    // The way back multiplies by K / 255, so 127 * 200 / 255 = 99.6 gives 99; dropping fractions
    // twice loses one step.
    EXPECT_EQ(CMYKToRGB(TCMYKQuad{255, 127, 63, 200}), (TBGRTriple{49, 99, 200}));
    EXPECT_EQ(CMYKToRGB(TCMYKQuad{255, 255, 255, 0}), (TBGRTriple{0, 0, 0}));
}

TEST(GrayWeights, StartUpSetsThemTo21_71_8) {
    // A wrong value first, so that the test cannot pass on weights set earlier. The three weights
    // add up to 100.
    GrayWeightRed = 1;
    StartUpImvoradefs();
    EXPECT_EQ(GrayWeightRed, 21);
    EXPECT_EQ(GrayWeightGreen, 71);
    EXPECT_EQ(GrayWeightBlue, 8);
}
