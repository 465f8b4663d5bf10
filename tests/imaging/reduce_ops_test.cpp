/*
 * Checks colour reduction as callers reach it through TImvoraProc, plus two of the free functions
 * for reduction and 1-bit expansion. Each test draws a small picture whose result can be counted
 * by hand, converts it in place and inspects its format and pixels. Two colours lead to a 1-bit
 * picture, while larger counts keep 24 bits per pixel. The caller's palette, the undo captions and
 * the finish event are checked along the way.
 */
#include <gtest/gtest.h>

#include <vector>

#include "imaging/color_ops.h"
#include "imaging/ie_bitmap.h"
#include "imaging/imvora_proc.h"
#include "imaging/reduce.h"
#include "ops_test_util.h"
#include "platform/vcl_bitmap.h"

namespace {
// Expects an ie1g picture. Stopping at the width keeps the unused bits at the end of a row out of
// the count.
int32_t WhiteCount(TIEBitmap& bw) {
    int32_t n = 0;
    for (int32_t y = 0; y < bw.Height(); ++y)
        for (int32_t x = 0; x < bw.Width(); ++x) n += GetBitAt(bw.GetScanline(y), x);
    return n;
}
}  // namespace

TEST(ConvertTo, TwoColoursDitherAUniformGrayToHalfWhite) {
    TImvoraProc proc;
    TIEBitmap& image = *proc.IEBitmap();
    // 16 x 8 pixels cover the 8 x 8 matrix exactly twice, so 32 white cells give 64 white pixels.
    image.Allocate(16, 8, ie24RGB);
    image.Fill(RGB(128, 128, 128));
    proc.ConvertTo(2, dmOrdered);
    ASSERT_EQ(image.PixelFormat(), ie1g);
    // Level 32: the cells of the matrix below 32 are white.
    EXPECT_EQ(WhiteCount(image), 64);
    EXPECT_TRUE(GetBitAt(image.GetScanline(0), 0));   // matrix value 0
    EXPECT_FALSE(GetBitAt(image.GetScanline(0), 1));  // matrix value 48
}

TEST(ConvertTo, KeepsFewColoursAndIgnoresHugeCounts) {
    TImvoraProc proc;
    TIEBitmap& image = *proc.IEBitmap();
    image.Allocate(10, 10, ie24RGB);
    for (int32_t y = 0; y < 10; ++y)
        for (int32_t x = 0; x < 10; ++x) image.SetPixel24(x, y, CreateRGB(uint8_t(25 * x), 3, 200));
    auto before = CopyOf(image);
    int32_t finished = 0;
    proc.OnFinishWork = [&](TObject*) { ++finished; };
    proc.ConvertTo(16, dmOrdered);  // 10 colours fit: the exact colours stay
    EXPECT_TRUE(SamePixels(image, *before));
    proc.ConvertTo(1500, dmOrdered);
    EXPECT_TRUE(SamePixels(image, *before));
    // The count of 1500 changes no pixel but still raises the finish event, unlike the count of 0
    // in ConvertToPalette below.
    EXPECT_EQ(finished, 2);

    // A photograph-like picture reduced to 4 colours has at most 4.
    auto random = RandomPicture(40, 30, ie24RGB);
    proc.UseIEBitmap(random.get());
    proc.ConvertTo(4, dmOrdered);
    EXPECT_EQ(random->PixelFormat(), ie24RGB);
    // An upper bound only, since a palette entry may end up with no pixel.
    EXPECT_LE(proc.CountImageColors(), 4);
}

TEST(ConvertTo, RecordsItsCaptionWithTheCount) {
    TImvoraProc proc;
    proc.SetAutoUndo(true);
    proc.IEBitmap()->Allocate(4, 4, ie24RGB);
    proc.ConvertTo(16, dmThreshold);
    ASSERT_EQ(proc.GetUndoCount(), 1);
    EXPECT_EQ(proc.GetUndoCaption(0), "ConvertTo 16");
    proc.ConvertToBWThreshold(-2);
    // Index 0 is the latest operation, so the earlier caption is no longer found there.
    EXPECT_EQ(proc.GetUndoCaption(0), "ConvertToBWThreshold -2");
}

TEST(ConvertToPalette, FillsTheCallersPalette) {
    TImvoraProc proc;
    TIEBitmap& image = *proc.IEBitmap();
    image.Allocate(6, 6, ie24RGB);
    image.Fill(RGB(200, 10, 10));
    // A marker colour that the picture lacks, so entries the conversion leaves alone can be
    // recognised.
    std::vector<TBGRTriple> palette(4, CreateRGB(9, 9, 9));
    int32_t finished = 0;
    proc.OnFinishWork = [&](TObject*) { ++finished; };
    proc.ConvertToPalette(0, palette, dmOrdered);
    EXPECT_EQ(finished, 0);
    EXPECT_EQ(image.PixelFormat(), ie24RGB);

    // Placed at the top left so that blue is met first and must take entry 0, although red fills
    // the rest.
    image.SetPixel24(0, 0, CreateRGB(0, 0, 255));
    proc.ConvertToPalette(4, palette, dmOrdered);
    // The exact colours in the order they appear from the top left; entries beyond them are
    // left as they were.
    EXPECT_EQ(palette[0], CreateRGB(0, 0, 255));
    EXPECT_EQ(palette[1], CreateRGB(200, 10, 10));
    EXPECT_EQ(palette[2], CreateRGB(9, 9, 9));

    // Two colours bypass the exact colours: the picture holds just blue and red, yet the palette
    // becomes black and white.
    proc.ConvertToPalette(2, palette, dmThreshold);
    EXPECT_EQ(image.PixelFormat(), ie1g);
    EXPECT_EQ(palette[0], CreateRGB(0, 0, 0));
    EXPECT_EQ(palette[1], CreateRGB(255, 255, 255));
}

TEST(ConvertToBWThreshold, TakesTheGivenLevelAsWhite) {
    TImvoraProc proc;
    TIEBitmap& image = *proc.IEBitmap();
    image.Allocate(2, 1, ie24RGB);
    image.SetPixel24(0, 0, CreateRGB(128, 128, 128));
    image.SetPixel24(1, 0, CreateRGB(127, 127, 127));
    // The level itself counts as white: 128 passes and 127 does not.
    proc.ConvertToBWThreshold(128);
    ASSERT_EQ(image.PixelFormat(), ie1g);
    EXPECT_TRUE(GetBitAt(image.GetScanline(0), 0));
    EXPECT_FALSE(GetBitAt(image.GetScanline(0), 1));
}

TEST(ConvertToBWThreshold, MaximumEntropyWithoutAScoreFallsBackToTheMeanLevel) {
    // A clean page of black text on white scores 0 at every level. It must keep its text
    // rather than turn all white; for several amounts of text.
    for (int32_t textRows : {1, 2, 4, 5, 8, 11, 15}) {
        SCOPED_TRACE(textRows);
        TImvoraProc proc;
        TIEBitmap& image = *proc.IEBitmap();
        image.Allocate(16, 16, ie24RGB);
        image.Fill(RGB(255, 255, 255));
        // The corners are inclusive, hence textRows - 1. With 4 rows the mean is 255 * 12 / 16,
        // about 191, which separates 0 from 255 and leaves 16 * 12 = 192 white pixels.
        image.FillRect(0, 0, 15, textRows - 1, RGB(0, 0, 0));
        proc.ConvertToBWThreshold(-2);
        ASSERT_EQ(image.PixelFormat(), ie1g);
        EXPECT_EQ(WhiteCount(image), 16 * (16 - textRows));
    }
    // One colour has no entropy threshold either: its pixels reach the mean level and stay white.
    TImvoraProc proc;
    proc.IEBitmap()->Allocate(5, 5, ie24RGB);
    proc.IEBitmap()->Fill(RGB(90, 20, 60));
    proc.ConvertToBWThreshold(-2);
    EXPECT_EQ(WhiteCount(*proc.IEBitmap()), 25);
}

TEST(QuantizeInPlace, LeavesOtherFormatsAlone) {
    auto gray = RandomPicture(8, 8, ie8g);
    auto before = CopyOf(*gray);
    // Random gray pixels almost surely hold more than 4 levels, so a reduction would be visible.
    QuantizeInPlace(*gray, 4, {}, nullptr, nullptr);
    EXPECT_TRUE(SamePixels(*gray, *before));
}

TEST(Expand1BitTBitmapTo24, GivesBlackAndWhitePixels) {
    TBitmap source;
    source.SetPixelFormat(pf1bit);
    source.SetSize(11, 2);
    // The highest bit is the leftmost pixel, so this sets pixels 0 and 2. Eleven pixels need a
    // second byte, whose third bit is pixel 8 + 2 = 10.
    source.ScanLine(0)[0] = 0b10100000;
    source.ScanLine(0)[1] = 0b00100000;  // pixel 10
    source.ScanLine(1)[0] = 0;
    source.ScanLine(1)[1] = 0;
    // Left without size or format, because the expansion has to set both.
    TBitmap dest;
    TProgressRec progress;
    Expand1BitTBitmapTo24(source, dest, progress);
    ASSERT_EQ(dest.PixelFormat(), pf24bit);
    ASSERT_EQ(dest.Width(), 11);
    ASSERT_EQ(dest.Height(), 2);
    for (int32_t x = 0; x < 11; ++x) {
        const bool white = x == 0 || x == 2 || x == 10;
        EXPECT_EQ(dest.ScanLine(0)[3 * x + 1], white ? 255 : 0) << x;
        EXPECT_EQ(dest.ScanLine(1)[3 * x], 0);
    }
}
