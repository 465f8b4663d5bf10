// Histograms, tone bands, limits and crop borders against netpbm (ppmhist, pamsumm) on an
// ImageMagick plasma and on flat and two-level ppmmake/pnmcat fixtures.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "effects/be_histogram.h"
#include "effects/bitmap_editor.h"
#include "effects_test_util.h"

namespace {
TBitmap* LoadPpm(TBitmap& bitmap, const std::string& path) {
    BitmapFromPnm(ReadPnmFile(path), bitmap);
    return &bitmap;
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(BeHistogram, CountsAndMeansMatchNetpbm) {
    TTestFolder folder;
    const std::string ppm = folder / "plasma.ppm";
    RunTool("convert", "imagemagick", "convert -seed 7 -size 96x64 plasma: -depth 8 " + ppm);
    RunTool("ppmhist", "netpbm", "ppmhist -noheader " + ppm + " > " + folder / "hist.txt");
    TBitmap bitmap;
    TbeHistogram histogram;
    ComputeBeHistogram(histogram, LoadPpm(bitmap, ppm), {0, 0, 96, 64});
    ASSERT_EQ(histogram.PixelCount, 96 * 64);
    // ppmhist lists each colour once: summed per channel value, they are the channel counts.
    std::array<std::array<int32_t, 5>, 256> expected{};
    std::istringstream lines(ReadAll(folder / "hist.txt"));
    int r, g, b, lum, count;
    while (lines >> r >> g >> b >> lum >> count) {
        expected[b][0] += count;
        expected[g][1] += count;
        expected[r][2] += count;
        expected[(33 * r + 58 * g + 9 * b) / 100][4] += count;
    }
    EXPECT_EQ(histogram.Counts, expected);
    AnalyzeHistogram(histogram, false);
    const char* channel[] = {"2", "1", "0"};  // blue, green, red are PPM channels 2, 1, 0
    for (int c = 0; c < 3; ++c) {
        RunTool("pamsumm", "netpbm",
                "pamchannel -infile " + ppm + " " + channel[c] + " | pamsumm -mean -brief > " + folder / "mean.txt");
        const double mean = std::stod(ReadAll(folder / "mean.txt"));
        EXPECT_EQ(histogram.Mean[c], static_cast<int32_t>(std::floor(mean))) << c;
    }
}

TEST(BeHistogram, TwoLevelBandsLimitsAndShares) {
    TTestFolder folder;
    const std::string ppm = folder / "two.ppm";
    RunTool("ppmmake", "netpbm",
            "ppmmake rgb:1e/1e/1e 200 10 > " + folder / "a.ppm" + " && ppmmake rgb:f0/f0/f0 200 30 > " + folder / "b.ppm" +
                " && pnmcat -tb " + folder / "a.ppm" + " " + folder / "b.ppm" + " > " + ppm);
    TBitmap bitmap;
    TbeHistogram histogram;
    AnalyzeToneBands(histogram, LoadPpm(bitmap, ppm), {0, 0, 200, 40}, false);
    for (int c : {0, 1, 2, 4}) {
        EXPECT_EQ(histogram.ShadowCount[c], 2000) << c;
        EXPECT_EQ(histogram.HighlightCount[c], 6000) << c;
        EXPECT_FLOAT_EQ(histogram.ShadowShare[c], 0.25f);
        EXPECT_EQ(histogram.Mean[c], (2000 * 30 + 6000 * 240) / 8000);
        // The limit loops return one past the bin that reached the count.
        EXPECT_EQ(histogram.LowLimit[c], 31) << c;
        EXPECT_EQ(histogram.HighLimit[c], 239) << c;
    }
    EXPECT_FLOAT_EQ(histogram.DeepShadowShare, 1.0f);        // 30 lies in 20..43
    EXPECT_FLOAT_EQ(histogram.BrightHighlightShare, 1.0f);   // 240 lies in 225..255
}

TEST(BeHistogram, EveryBandEdgeLevelFallsInItsOwnBand) {
    // One power of two per level on each side of each edge: a sum then names the levels it
    // took, so a band that starts one level late or ends one early gives another number.
    TbeHistogram histogram;
    const std::pair<int, int32_t> levels[] = {{0, 1},     {19, 2},    {20, 4},     {43, 8},    {44, 16},
                                              {57, 32},   {58, 64},   {169, 128},  {170, 256}, {224, 512},
                                              {225, 1024}, {255, 2048}};
    int32_t total = 0;
    for (const auto& [level, count] : levels) {
        for (int c = 0; c < 5; ++c) histogram.Counts[level][c] = count;
        total += count;
    }
    histogram.PixelCount = total;
    ToneBandShares(histogram, false);
    for (int c : {0, 1, 2, 4}) {
        EXPECT_EQ(histogram.ShadowCount[c], 1 + 2 + 4 + 8 + 16 + 32) << c;
        EXPECT_EQ(histogram.MidtoneCount[c], 64 + 128) << c;
        EXPECT_EQ(histogram.HighlightCount[c], 256 + 512 + 1024 + 2048) << c;
    }
    EXPECT_FLOAT_EQ(histogram.DeepShadowShare, (4.0f + 8.0f) / 63.0f);
    EXPECT_FLOAT_EQ(histogram.BrightHighlightShare, (1024.0f + 2048.0f) / 3840.0f);
}

TEST(BeHistogram, SingleLevelPictureHasItsLimitsAtTheMean) {
    TBitmap bitmap;
    FillBitmap(bitmap, pf24bit, 100, 100, [](int32_t, int32_t, int32_t) { return 0; });
    TbeHistogram histogram;
    AnalyzeToneBands(histogram, &bitmap, {0, 0, 100, 100}, false);
    for (int c : {0, 1, 2, 4}) {
        EXPECT_EQ(histogram.LowLimit[c], 0);
        EXPECT_EQ(histogram.HighLimit[c], 0);
    }
}

TEST(BeHistogram, WeightsAreDividedOneAfterAnother) {
    // Pure red: blue and green all shadows, red all highlights, luminance (84) all midtones.
    TBitmap bitmap;
    FillBitmap(bitmap, pf24bit, 4, 4, [](int32_t, int32_t, int32_t c) { return c == 2 ? 255 : 0; });
    TbeHistogram histogram;
    AnalyzeToneBands(histogram, &bitmap, {0, 0, 4, 4}, false);
    const float s = 0.5f / 2.0f;
    const float m = 1.0f / (s + 1.0f + 0.5f);
    const float h = 0.5f / (s + m + 0.5f);
    EXPECT_FLOAT_EQ(histogram.ShadowWeight, s);
    EXPECT_FLOAT_EQ(histogram.MidtoneWeight, m);
    EXPECT_FLOAT_EQ(histogram.HighlightWeight, h);
}

TEST(BeHistogram, FourthByteAndSixteenBitLuminance) {
    TBitmap bitmap;
    FillBitmap(bitmap, pf32bit, 3, 2, [](int32_t, int32_t, int32_t c) { return c == 3 ? 77 : 10; });
    TbeHistogram histogram;
    ComputeBeHistogram(histogram, &bitmap, {0, 0, 3, 2});
    EXPECT_EQ(histogram.Counts[77][3], 6);
    FillBitmap(bitmap, pf24bit, 3, 2, [](int32_t, int32_t, int32_t) { return 10; });
    ComputeBeHistogram(histogram, &bitmap, {0, 0, 3, 2});
    for (int level = 0; level < 256; ++level) EXPECT_EQ(histogram.Counts[level][3], 0);
    // A 16-bit picture is measured on its decoded colour, never past its two bytes.
    FillBitmap(bitmap, pf16bit, 5, 3, [](int32_t, int32_t, int32_t) { return 0xFF; });
    ComputeBeHistogram(histogram, &bitmap, {0, 0, 5, 3});
    EXPECT_EQ(histogram.Counts[255][4], 15);
}

TEST(BeHistogram, LuminanceOnlyLeavesTheColourChannelsAlone) {
    TBitmap bitmap;
    FillBitmap(bitmap, pf24bit, 8, 8, [](int32_t x, int32_t, int32_t) { return x * 30; });
    TbeHistogram histogram;
    histogram.LowLimit.fill(99);
    histogram.ShadowShare.fill(0.5f);
    AnalyzeToneBands(histogram, &bitmap, {0, 0, 8, 8}, true);
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(histogram.LowLimit[c], 99);
        EXPECT_EQ(histogram.ShadowShare[c], 0.5f);
    }
    EXPECT_NE(histogram.LowLimit[4], 99);
}

TEST(BeCropBorders, FindsThePhotographInsideAFrame) {
    TBitmap bitmap;
    FillBitmap(bitmap, pf24bit, 50, 40, [](int32_t x, int32_t y, int32_t c) {
        const bool inside = x >= 10 && x < 40 && y >= 10 && y < 30;
        return inside ? (x * 7 + y * 3 + c * 50) % 200 : 255;
    });
    EXPECT_EQ(DetectCropBorders({0, 0, 50, 40}, &bitmap, 0), (TRect{10, 10, 39, 29}));
    // A little noise in the frame needs a tolerance at least as large.
    bitmap.ScanLine(2)[3 * 5] = 250;
    EXPECT_EQ(DetectCropBorders({0, 0, 50, 40}, &bitmap, 0).Left, 5);
    EXPECT_EQ(DetectCropBorders({0, 0, 50, 40}, &bitmap, 5), (TRect{10, 10, 39, 29}));
}

TEST(BeCropBorders, TheRightPassTakesTheTopRightCornerAndTheBottomPassTheBottomRightOne) {
    // Frames of three colours around a photograph (10..39 x 10..29): the left and top bands
    // 255, the right band 200, the bottom band 200 in one case and 100 in the other. The
    // bottom rows also cut the left band, and the right band the top one, so those passes stop
    // at once; the right and bottom passes find the photograph only against their own corners.
    struct Case {
        int bottom;
        TRect expected;
    };
    for (const Case c : {Case{200, {0, 0, 39, 29}}, Case{100, {0, 0, 49, 29}}}) {
        TBitmap bitmap;
        FillBitmap(bitmap, pf24bit, 50, 40, [&](int32_t x, int32_t y, int32_t ch) {
            if (y >= 30) return c.bottom;
            if (x >= 40) return 200;
            if (x < 10 || y < 10) return 255;
            return (x * 7 + y * 3 + ch * 50) % 150;
        });
        EXPECT_EQ(DetectCropBorders({0, 0, 50, 40}, &bitmap, 0), c.expected) << c.bottom;
    }
}

TEST(BeCropBorders, EachBorderHasItsOwnReferencePixel) {
    // Only the top-left corner of the white frame is grey: the left and top passes measure
    // against it and find the frame at once, while the right and bottom passes, measuring
    // against their own white corners, still find the photograph's edges.
    TBitmap bitmap;
    FillBitmap(bitmap, pf24bit, 50, 40, [](int32_t x, int32_t y, int32_t) {
        if (x == 0 && y == 0) return 128;
        return x >= 10 && x < 40 && y >= 10 && y < 30 ? 20 : 255;
    });
    EXPECT_EQ(DetectCropBorders({0, 0, 50, 40}, &bitmap, 0), (TRect{0, 0, 39, 29}));
}

TEST(BeCropBorders, UniformOrBadInput) {
    TBitmap bitmap;
    FillBitmap(bitmap, pf24bit, 20, 10, [](int32_t, int32_t, int32_t) { return 128; });
    EXPECT_EQ(DetectCropBorders({0, 0, 20, 10}, &bitmap, 0), (TRect{0, 0, 19, 9}));
    const TRect asked{2, 3, 7, 8};
    EXPECT_EQ(DetectCropBorders(asked, &bitmap, 256), asked);
    EXPECT_EQ(DetectCropBorders(asked, &bitmap, -1), asked);
    EXPECT_EQ(DetectCropBorders(asked, nullptr, 0), asked);
    TBitmap empty;
    empty.SetPixelFormat(pf24bit);
    EXPECT_EQ(DetectCropBorders(asked, &empty, 0), asked);
}

TEST(BeGrey, GreyValuesAndEightBitConversions) {
    EXPECT_EQ(ColorToWeightedGray(RGB(255, 255, 255)), RGB(255, 255, 255));
    EXPECT_EQ(ColorToWeightedGray(RGB(200, 0, 0)), RGB(66, 66, 66));
    EXPECT_EQ(ColorToAverageGray(RGB(10, 20, 31)), RGB(20, 20, 20));
    TBitmap bitmap;
    FillBitmap(bitmap, pf32bit, 4, 3, [](int32_t x, int32_t, int32_t c) { return x == 0 ? 255 : c == 2 ? 100 : 0; });
    ConvertToLuminance8(bitmap);
    ASSERT_EQ(bitmap.PixelFormat(), pf8bit);
    EXPECT_EQ(bitmap.ScanLine(0)[0], 255);  // 26 + 156 + 74, limited
    EXPECT_EQ(bitmap.ScanLine(0)[1], 29);   // Round(100 × 0.29)
    EXPECT_EQ(bitmap.PaletteEntry(17).peGreen, 17);
    FillBitmap(bitmap, pf24bit, 2, 2, [](int32_t, int32_t, int32_t c) { return c * 10 + 1; });
    ConvertToGray8Average(bitmap);
    ASSERT_EQ(bitmap.PixelFormat(), pf8bit);
    EXPECT_EQ(bitmap.ScanLine(1)[1], 11);
}
}  // namespace

namespace {
TEST(BeHistogram, LargePictureCountsAsItsHalvesDo) {
    // Large enough for the counting to be shared over threads; the halves are counted alone.
    TBitmap bitmap;
    FillBitmap(bitmap, pf32bit, 1000, 400, [](int32_t x, int32_t y, int32_t c) { return (x * 7 + y * 13 + c * 31 + x * y) % 256; });
    TbeHistogram whole, top, bottom;
    ComputeBeHistogram(whole, &bitmap, {0, 0, 1000, 400});
    ComputeBeHistogram(top, &bitmap, {0, 0, 1000, 199});
    ComputeBeHistogram(bottom, &bitmap, {0, 200, 1000, 400});
    for (int level = 0; level < 256; ++level)
        for (int c = 0; c < 5; ++c) ASSERT_EQ(whole.Counts[level][c], top.Counts[level][c] + bottom.Counts[level][c]);
    EXPECT_EQ(whole.PixelCount, 400000);
}
}  // namespace
