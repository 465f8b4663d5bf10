// Reduction to black and white (ordered dither and thresholds), the expansion of 1-bit
// pictures, and the measurements they build on.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <utility>
#include <vector>

#include "imaging/histogram.h"
#include "imaging/ie_bitmap.h"
#include "imaging/reduce.h"
#include "imaging/rotate.h"

namespace {

TBGRTriple Rgb(uint8_t r, uint8_t g, uint8_t b) { return TBGRTriple{b, g, r}; }

std::unique_ptr<TIEBitmap> Uniform(int32_t w, int32_t h, const TBGRTriple& c) {
    auto b = std::make_unique<TIEBitmap>(w, h, ie24RGB);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) b->SetPixel24(x, y, c);
    return b;
}

std::set<std::pair<int, int>> WhitePixels(TIEBitmap& b) {
    std::set<std::pair<int, int>> white;
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x)
            if (GetBitAt(b.GetScanline(y), x)) white.insert({x, y});
    return white;
}

}  // namespace

TEST(OrderedDither, ReadsTheMatrixByColumnThenRow) {
    // Level 3 (gray 13): the matrix cells 0, 1 and 2 are white. Cell 2 lies at column 0,
    // row 4; a matrix read the other way round would put it at column 4, row 0.
    auto picture = Uniform(8, 8, Rgb(13, 13, 13));
    TProgressRec progress;
    DitherOrderedToBitmap1(*picture, progress);
    EXPECT_EQ(picture->PixelFormat(), ie1g);
    const std::set<std::pair<int, int>> expected = {{0, 0}, {4, 4}, {0, 4}};
    EXPECT_EQ(WhitePixels(*picture), expected);

    // The same rule serves the conversions of every format to ie1g.
    for (TIEPixelKind kind : {ie8g, ie16gray, ie24RGB, ie32f, ie8p, ieRGB48, ieCMYK, ie32bgrx}) {
        auto source = Uniform(8, 8, Rgb(13, 13, 13));
        source->ConvertToPixelFormat(kind);
        TIEBitmap bw(8, 8, ie1g);
        bw.SetDitherMode(dmOrdered);
        bw.CopyConvertFrom(source.get());
        EXPECT_EQ(WhitePixels(bw), expected) << "kind " << static_cast<int>(kind);
    }
}

TEST(OrderedDither, NearWhiteStaysWhiteAndMidGrayIsHalfWhite) {
    const struct {
        uint8_t level;
        size_t white;  // of 64 pixels
    } cases[] = {{128, 32}, {255, 64}, {251, 64}, {250, 62}, {0, 0}};
    for (const auto& c : cases) {
        auto picture = Uniform(16, 8, Rgb(c.level, c.level, c.level));
        TProgressRec progress;
        DitherOrderedToBitmap1(*picture, progress);
        EXPECT_EQ(WhitePixels(*picture).size(), 2 * c.white) << "level " << int(c.level);
    }
    // A colour with one channel at 250 is not near white: its gray level decides.
    auto picture = Uniform(8, 8, Rgb(255, 255, 250));
    TProgressRec progress;
    DitherOrderedToBitmap1(*picture, progress);
    EXPECT_EQ(WhitePixels(*picture).size(), 63u);
}

TEST(OrderedDither, KeepsTheAlphaChannelAndReportsProgress) {
    auto picture = Uniform(4, 3, Rgb(200, 10, 10));
    picture->SetAlphaPixel(1, 1, 33);
    std::vector<int32_t> reported;
    TProgressRec progress;
    progress.OnProgress = [&](TObject*, int32_t per) { reported.push_back(per); };
    DitherOrderedToBitmap1(*picture, progress);
    EXPECT_EQ(picture->GetAlphaPixel(1, 1), 33);
    EXPECT_EQ(reported, (std::vector<int32_t>{28, 57, 85}));
    // Other formats are left alone.
    TIEBitmap gray(2, 2, ie8g);
    DitherOrderedToBitmap1(gray, progress);
    EXPECT_EQ(gray.PixelFormat(), ie8g);
}

TEST(Threshold, FixedMeanAndMaximumEntropy) {
    TIEBitmap source(4, 1, ie8g);
    const uint8_t levels[4] = {127, 128, 0, 255};
    std::memcpy(source.GetScanline(0), levels, 4);
    TIEBitmap bw(4, 1, ie1g);
    TProgressRec progress;
    ConvertToBitmap1ByThreshold(source, bw, 128, progress);
    EXPECT_EQ(bw.GetScanline(0)[0] & 0xF0, 0x50);  // 128 and 255 white

    // -1: the mean is (127 + 128 + 0 + 255) div 4 = 127.
    ConvertToBitmap1ByThreshold(source, bw, -1, progress);
    EXPECT_EQ(bw.GetScanline(0)[0] & 0xF0, 0xD0);

    // -2 on one colour finds no level: every pixel white.
    auto uniform = Uniform(3, 3, Rgb(90, 20, 200));
    TIEBitmap all(3, 3, ie1g);
    ConvertToBitmap1ByThreshold(*uniform, all, -2, progress);
    EXPECT_EQ(WhitePixels(all).size(), 9u);

    // -2 on two well separated groups splits them.
    TIEBitmap two(8, 1, ie8g);
    const uint8_t groups[8] = {10, 12, 10, 11, 200, 201, 200, 199};
    std::memcpy(two.GetScanline(0), groups, 8);
    TIEBitmap split(8, 1, ie1g);
    ConvertToBitmap1ByThreshold(two, split, -2, progress);
    EXPECT_EQ(split.GetScanline(0)[0], 0x0F);

    // A destination of another size is left alone; a 1-bit source is copied.
    TIEBitmap wrong(5, 1, ie1g);
    wrong.Fill(0);
    ConvertToBitmap1ByThreshold(source, wrong, 0, progress);
    EXPECT_EQ(wrong.GetScanline(0)[0], 0);
    TIEBitmap oneBit(3, 1, ie1g);
    oneBit.GetScanline(0)[0] = 0xA0;
    TIEBitmap copy(3, 1, ie1g);
    ConvertToBitmap1ByThreshold(oneBit, copy, 200, progress);
    EXPECT_EQ(copy.GetScanline(0)[0] & 0xE0, 0xA0);
}

TEST(Expand, OneBitRowsBecomeBlackAndWhiteTriples) {
    TIEBitmap source(11, 2, ie1g);
    source.GetScanline(0)[0] = 0x81;
    source.GetScanline(0)[1] = 0x40;  // pixel 9
    source.GetScanline(1)[0] = 0x00;
    source.GetScanline(1)[1] = 0x20;  // pixel 10
    TIEBitmap dest;
    TProgressRec progress;
    Expand1BitTo24(source, dest, progress);
    ASSERT_EQ(dest.PixelFormat(), ie24RGB);
    ASSERT_EQ(dest.Width(), 11);
    for (int x = 0; x < 11; ++x) {
        const bool white0 = x == 0 || x == 7 || x == 9;
        EXPECT_EQ(dest.GetPixel24(x, 0), white0 ? Rgb(255, 255, 255) : Rgb(0, 0, 0)) << x;
        EXPECT_EQ(dest.GetPixel24(x, 1), x == 10 ? Rgb(255, 255, 255) : Rgb(0, 0, 0)) << x;
    }
    EXPECT_EQ(BitExpandTable[0x40][3], 255);
    EXPECT_EQ(BitExpandTable[0x40][0], 0);
}

TEST(Measure, ChannelMeansAndGrayHistogram) {
    TIEBitmap picture(3, 1, ie24RGB);
    picture.Fill(clBlack);
    picture.SetPixel24(2, 0, Rgb(255, 0, 0));
    int32_t r, g, b;
    ComputeRGBMeans(picture, r, g, b);
    EXPECT_EQ(r, 85);
    EXPECT_EQ(g, 0);
    TIEBitmap empty;
    ComputeRGBMeans(empty, r, g, b);
    EXPECT_EQ(r, 128);

    // Float levels outside 0..1 and NaN land at the ends of the table.
    TIEBitmap floats(4, 1, ie32f);
    const float values[4] = {-3.0f, 7.0f, std::numeric_limits<float>::quiet_NaN(), 0.5f};
    std::memcpy(floats.GetScanline(0), values, sizeof values);
    TIEGrayHistogram hist;
    ComputeGrayHistogram(floats, hist);
    EXPECT_EQ(hist[0], 2u);
    EXPECT_EQ(hist[255], 1u);
    EXPECT_EQ(hist[127], 1u);
    ComputeRGBMeans(floats, r, g, b);
    EXPECT_EQ(r, (0 + 255 + 0 + 127) / 4);

    TIEBitmap bits(10, 1, ie1g);
    bits.GetScanline(0)[0] = 0xF0;
    bits.GetScanline(0)[1] = 0x00;
    ComputeGrayHistogram(bits, hist);
    EXPECT_EQ(hist[0], 6u);
    EXPECT_EQ(hist[1], 4u);
}

TEST(Measure, IsSameImageComparesPixelsAndAlpha) {
    TIEBitmap a(5, 3, ie24RGB);
    a.Fill(clTeal);
    TIEBitmap b;
    b.Assign(&a);
    EXPECT_TRUE(IsSameImage(a, b));
    a.SetAlphaPixel(0, 0, 255);
    EXPECT_FALSE(IsSameImage(a, b)) << "one has an alpha channel";
    b.SetAlphaPixel(0, 0, 255);
    EXPECT_TRUE(IsSameImage(a, b));
    b.SetAlphaPixel(4, 2, 3);
    EXPECT_FALSE(IsSameImage(a, b));

    // Another format with shorter rows: different, and no row is read past its end.
    TIEBitmap wide(12, 1, ie8g), narrow(12, 1, ie1g);
    wide.Fill(0);
    narrow.Fill(0);
    EXPECT_FALSE(IsSameImage(wide, narrow));
    EXPECT_FALSE(IsSameImage(narrow, wide));
}
