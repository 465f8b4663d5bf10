/*
 * Checks the low-level colour and bit helpers: clamping, packing of colour values, single-bit
 * access and CopyBitRun. Most expectations are worked out by hand, and the last test compares
 * CopyBitRun with a plain loop over GetBitAt and SetBitAt. That loop is only as good as the two
 * bit helpers, which have their own test above it.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "imaging/color_ops.h"
#include "imaging/packed_dib.h"
#include "imaging/rotate.h"

TEST(Clamps, ClampIntegerLetsLowWinWhenTheBoundsCross) {
    // The lower bound is compared first: 7 is below 10 and gives 10, while 12 passes that check
    // and is then cut to 5.
    EXPECT_EQ(ClampInteger(7, 10, 5), 10);
    EXPECT_EQ(ClampInteger(12, 10, 5), 5);
    EXPECT_EQ(ClampInteger(3, 0, 9), 3);
    EXPECT_EQ(ClampInteger(9, 0, 9), 9);
    EXPECT_EQ(ClampInteger(-1, 0, 9), 0);
    EXPECT_EQ(ClampToByte(-5), 0);
    EXPECT_EQ(ClampToByte(256), 255);
    EXPECT_EQ(ClampToByte(128), 128);
}

TEST(ColourPacking, ConvertsBetweenTColorTripleAndPackedValues) {
    const TBGRTriple c = CreateRGB(0x12, 0x34, 0x56);
    EXPECT_EQ(c, (TBGRTriple{0x56, 0x34, 0x12}));
    // TColor keeps red in the lowest byte, so red 0x12 ends up rightmost.
    EXPECT_EQ(RGBToColor(c), 0x563412u);
    EXPECT_EQ(ColorToTRGB(0x563412u), c);
    const TColor face = ColorToRGB(clBtnFace);  // system colours resolve through the fixed table
    EXPECT_NE(face, clBtnFace);
    EXPECT_EQ(ColorToTRGB(clBtnFace), (TBGRTriple{GetBValue(face), GetGValue(face), GetRValue(face)}));
    // Here blue is lowest instead: alpha 0x80, then red 1, green 2, blue 3.
    EXPECT_EQ(ColorToBGRA(RGB(1, 2, 3), 0x80), 0x80010203u);
    EXPECT_EQ(CreateCMYK(1, 2, 3, 4), 0x04030201u);
    EXPECT_EQ(RGBToGrayLevel(CreateRGB(255, 255, 255)), 255);
    EXPECT_EQ(RGBToGrayLevel(CreateRGB(100, 0, 0)), 21);
    EXPECT_EQ(RGBToGrayLevel(CreateRGB(0, 100, 50)), 75);  // (7100 + 400) div 100
}

TEST(Bits, MostSignificantBitIsTheFirstPixel) {
    uint8_t row[2] = {0x80, 0x01};
    EXPECT_TRUE(GetBitAt(row, 0));
    EXPECT_FALSE(GetBitAt(row, 1));
    EXPECT_TRUE(GetBitAt(row, 15));
    SetBitAt(row, 9, true);
    SetBitAt(row, 0, false);
    EXPECT_EQ(row[0], 0x00);
    // Pixel 9 is the second bit of the second byte, 0x40, added to the 0x01 already there.
    EXPECT_EQ(row[1], 0x41);
}

TEST(BitRun, ChangesOnlyTheBitsOfTheRun) {
    const uint8_t source[2] = {0b00000011, 0b10000000};  // bits 6, 7, 8 set
    uint8_t dest[1] = {0b10000001};
    CopyBitRun(dest, source, 2, 6, 5, 2);  // bits 6..10 -> 2..6
    EXPECT_EQ(dest[0], 0b10111001);
}

TEST(BitRun, NothingForEmptyRunsOrNegativeOffsets) {
    const uint8_t source[1] = {0xFF};
    uint8_t dest[1] = {0};
    CopyBitRun(dest, source, 0, 0, 0, 1);
    CopyBitRun(dest, source, -1, 0, 4, 1);
    CopyBitRun(dest, source, 0, -1, 4, 1);
    EXPECT_EQ(dest[0], 0);
}

TEST(BitRun, ReadsNoMoreThanTheSourceByteCount) {
    const uint8_t source[2] = {0xFF, 0xFF};
    uint8_t dest[2] = {0, 0};
    // Bits 4 to 7 are copied to destination bits 0 to 3; the other eight requested bits lie past
    // the one-byte limit.
    CopyBitRun(dest, source, 0, 4, 12, 1);  // only 4 bits are there
    EXPECT_EQ(dest[0], 0xF0);
    EXPECT_EQ(dest[1], 0x00);
}

TEST(BitRun, MatchesABitByBitCopyForAnyOffsets) {
    std::mt19937 random(7);
    std::vector<uint8_t> source(40), dest(40), expected(40);
    for (int trial = 0; trial < 2000; ++trial) {
        for (auto& b : source) b = static_cast<uint8_t>(random());
        for (auto& b : dest) b = static_cast<uint8_t>(random());
        expected = dest;
        // The highest bit touched is 99 + 199 - 1 = 297, inside the 320 bits of a 40-byte buffer,
        // so the reference loop stays in range and the byte limit cuts nothing.
        const int32_t so = random() % 100, dof = random() % 100, count = random() % 200;
        for (int32_t i = 0; i < count; ++i) SetBitAt(expected.data(), dof + i, GetBitAt(source.data(), so + i));
        CopyBitRun(dest.data(), source.data(), dof, so, count, 40);
        ASSERT_EQ(dest, expected) << "source bit " << so << " dest bit " << dof << " count " << count;
    }
}
