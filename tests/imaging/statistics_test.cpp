/*
 * Checks the statistics taken from a picture's pixels: per-level histograms, the number of
 * distinct colours, and the split of a two-colour picture into a 1-bit one. Small pictures are
 * filled with one colour and a few pixels changed, so each expected count can be worked out by
 * hand. Some tests call the free functions with explicit bounds, others go through TImvoraProc and
 * the bitmap it holds. Right and bottom bounds are exclusive.
 */
#include <gtest/gtest.h>

#include <vector>

#include "imaging/color_ops.h"
#include "imaging/histogram.h"
#include "imaging/ie_bitmap.h"
#include "imaging/ie_mask.h"
#include "imaging/imvora_proc.h"
#include "ops_test_util.h"

TEST(ComputeHistogram, CountsChannelsAndGrayOfTheSelectedPixels) {
    TIEBitmap picture(3, 2, ie24RGB);
    picture.Fill(RGB(0, 100, 50));
    picture.SetPixel24(2, 1, CreateRGB(255, 255, 255));
    TIEHistogram hist;
    ComputeHistogram(picture, hist, 0, 0, 99, 99, nullptr);  // right and bottom limited to the picture
    EXPECT_EQ(hist[0].R, 5u);
    EXPECT_EQ(hist[100].G, 5u);
    EXPECT_EQ(hist[50].B, 5u);
    // Gray is the weighted sum (21 R + 71 G + 8 B) div 100, here (0 + 7100 + 400) div 100 = 75.
    EXPECT_EQ(hist[75].Gray, 5u);
    EXPECT_EQ(hist[255].Gray, 1u);

    TIEMask mask;
    mask.AllocateBits(3, 2, 8);
    mask.SetPixel(2, 1, 200);
    ComputeHistogram(picture, hist, 0, 0, 3, 2, &mask);
    EXPECT_EQ(hist[255].R, 1u);
    // The five pixels counted here by the first call are gone: each counting call starts from zero
    // instead of adding to the old contents.
    EXPECT_EQ(hist[0].R, 0u);

    // Other formats leave the histogram as it was.
    TIEBitmap gray(3, 2, ie8g);
    ComputeHistogram(gray, hist, 0, 0, 3, 2, nullptr);
    EXPECT_EQ(hist[255].R, 1u);
}

TEST(GetHistogram, ConvertsToTwentyFourBitsFirst) {
    TImvoraProc proc;
    proc.IEBitmap()->Allocate(4, 4, ie8g);
    proc.IEBitmap()->Fill(30);
    TIEHistogram hist{};
    proc.GetHistogram(hist);
    EXPECT_EQ(hist[30].Gray, 16u);
    // The conversion is done on the component's own bitmap, so asking for a histogram changes its
    // pixel format.
    EXPECT_EQ(proc.IEBitmap()->PixelFormat(), ie24RGB);
}

TEST(CountImageColors, CountsDistinctColoursOfTwentyFourBitPictures) {
    TImvoraProc proc;
    TIEBitmap& image = *proc.IEBitmap();
    image.Allocate(5, 5, ie24RGB);
    image.Fill(RGB(1, 2, 3));
    EXPECT_EQ(proc.CountImageColors(), 1);
    // The fill colour with red and blue exchanged, which must count as a colour of its own.
    image.SetPixel24(0, 0, CreateRGB(3, 2, 1));
    image.SetPixel24(4, 4, CreateRGB(0, 0, 0));
    EXPECT_EQ(proc.CountImageColors(), 3);
    TIEBitmap ramp(200, 100, ie24RGB);
    for (int32_t y = 0; y < 100; ++y)
        for (int32_t x = 0; x < 200; ++x) ramp.SetPixel24(x, y, CreateRGB(uint8_t(x), uint8_t(y), uint8_t((x + y) & 1)));
    // Red and green alone identify x and y, so all 200 x 100 pixels differ.
    EXPECT_EQ(CountColorsInArea(ramp, 0, 0, 200, 100), 20000);
    // Columns 10 and 11 by rows 10 to 99: 2 x 90 = 180.
    EXPECT_EQ(CountColorsInArea(ramp, 10, 10, 12, 300), 180);  // bottom limited to the picture

    image.Allocate(5, 5, ie1g);
    image.Fill(0);
    // All pixels are equal, yet the answer is 2: for this format it doesn't depend on the pixels.
    EXPECT_EQ(proc.CountImageColors(), 2);
    image.Allocate(5, 5, ieCMYK);
    EXPECT_EQ(proc.CountImageColors(), 0);
}

TEST(ExtractTwoColorBitmap, PutsTheDarkerColourOnTheBlackBits) {
    const TBGRTriple white = CreateRGB(255, 255, 255), darkBlue = CreateRGB(0, 0, 90);
    TIEBitmap picture(10, 3, ie24RGB);
    picture.Fill(RGB(255, 255, 255));
    picture.SetPixel24(4, 1, darkBlue);
    // Column 9 lies in the second byte of the 1-bit row.
    picture.SetPixel24(9, 2, darkBlue);
    TBGRTriple c0, c1;
    auto bw = ExtractTwoColorBitmap(picture, c0, c1);
    ASSERT_TRUE(bw);
    EXPECT_EQ(c0, darkBlue);
    EXPECT_EQ(c1, white);
    EXPECT_EQ(bw->PixelFormat(), ie1g);
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 10; ++x)
            EXPECT_EQ(GetBitAt(bw->GetScanline(y), x), picture.GetPixel24(x, y) == white) << x << "," << y;

    // Any readable format: a gray picture of two levels.
    TIEBitmap gray(4, 1, ie8g);
    gray.Fill(200);
    gray.SetPixel8(3, 0, 10);
    ASSERT_TRUE(ExtractTwoColorBitmap(gray, c0, c1));
    EXPECT_EQ(c0, CreateRGB(10, 10, 10));
}

TEST(ExtractTwoColorBitmap, RefusesOneAndThreeColours) {
    TBGRTriple c0, c1;
    TIEBitmap one(4, 4, ie24RGB);
    one.Fill(RGB(7, 7, 7));
    EXPECT_FALSE(ExtractTwoColorBitmap(one, c0, c1));
    TIEBitmap three(4, 4, ie24RGB);
    three.Fill(RGB(7, 7, 7));
    three.SetPixel24(0, 0, CreateRGB(1, 1, 1));
    // The third colour is in the very last pixel, so stopping the scan early would miss it.
    three.SetPixel24(3, 3, CreateRGB(2, 2, 2));
    EXPECT_FALSE(ExtractTwoColorBitmap(three, c0, c1));
}
