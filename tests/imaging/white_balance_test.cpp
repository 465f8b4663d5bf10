#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "imaging/color_ops.h"
#include "imaging/ie_bitmap.h"
#include "imaging/imvora_proc.h"
#include "imaging/white_balance.h"
#include "ops_test_util.h"

TEST(WhiteBalanceWhiteAt, ChangesNothingWhenTheBrightestIsAlreadyWhite) {
    TImvoraProc proc;
    TIEBitmap& image = *proc.IEBitmap();
    auto source = RandomPicture(20, 10, ie24RGB, 8);
    image.Assign(source.get());
    image.SetPixel24(0, 0, CreateRGB(255, 255, 255));
    auto before = CopyOf(image);
    proc.WhiteBalance_WhiteAt(clWhite);
    EXPECT_TRUE(SamePixels(image, *before));
}

TEST(WhiteBalanceWhiteAt, ScalesEachChannelByItsMaximumOverTheWhite) {
    TIEBitmap picture(2, 1, ie24RGB);
    picture.SetPixel24(0, 0, CreateRGB(200, 100, 50));
    picture.SetPixel24(1, 0, CreateRGB(100, 100, 100));
    const TWhiteBalanceGains gains = WhiteAtGains(picture, RGB(100, 200, 0));
    EXPECT_DOUBLE_EQ(gains.red, 2.0);
    EXPECT_DOUBLE_EQ(gains.green, 0.5);
    EXPECT_DOUBLE_EQ(gains.blue, 100.0);  // a white channel of 0 counts as 1
}

TEST(ApplyGainsKeepLuminance, KeepsThePixelsLuminance) {
    TIEBitmap picture(1, 1, ie24RGB);
    picture.SetPixel24(0, 0, CreateRGB(100, 100, 100));
    ApplyGainsKeepLuminance(picture, TWhiteBalanceGains{1.0, 1.0, 2.0}, 255, nullptr);
    // Red doubled to 200 (Y' 130), then all scaled by 100 / 130.
    EXPECT_EQ(picture.GetPixel24(0, 0), CreateRGB(154, 77, 77));
    // Strength 0 keeps the plain gains.
    picture.SetPixel24(0, 0, CreateRGB(100, 100, 100));
    ApplyGainsKeepLuminance(picture, TWhiteBalanceGains{1.0, 1.0, 2.0}, 0, nullptr);
    EXPECT_EQ(picture.GetPixel24(0, 0), CreateRGB(200, 100, 100));
}

TEST(WhiteBalanceGrayWorld, UsesGainsOfOneWithoutAcceptedPixels) {
    TIEBitmap black(4, 4, ie24RGB);
    black.Fill(RGB(0, 0, 0));
    const TWhiteBalanceGains gains = GrayWorldGains(black);
    EXPECT_EQ(gains.red, 1.0);
    EXPECT_EQ(gains.green, 1.0);
    EXPECT_EQ(gains.blue, 1.0);
}

TEST(WhiteBalanceGrayWorld, AChannelWithoutAnyValueKeepsItsGain) {
    // Every accepted pixel lacks blue: the mean of blue is 0. Its gain stays 1 rather than
    // becoming infinite, and the other channels are balanced.
    TImvoraProc proc;
    TIEBitmap& image = *proc.IEBitmap();
    image.Allocate(6, 6, ie24RGB);
    image.Fill(RGB(170, 140, 0));                  // saturated, lightness 0.33: not accepted
    image.SetPixel24(0, 0, CreateRGB(20, 60, 0));  // saturated and dark: accepted
    const TWhiteBalanceGains gains = GrayWorldGains(image);
    EXPECT_EQ(gains.blue, 1.0);
    EXPECT_TRUE(std::isfinite(gains.red) && std::isfinite(gains.green));
    EXPECT_GT(gains.red, 1.0);
    proc.WhiteBalance_GrayWorld();
    for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 0; x < 6; ++x) EXPECT_EQ(image.GetPixel24(x, y).rgbtBlue, 0);
}

TEST(WhiteBalanceAutoWhite, PullsABrightCastTowardWhite) {
    TImvoraProc proc;
    TIEBitmap& image = *proc.IEBitmap();
    image.Allocate(10, 10, ie24RGB);
    image.Fill(RGB(205, 210, 218));  // a bluish white: hue 0.60, saturation 0.15
    const TWhiteBalanceGains gains = AutoWhiteGains(image);
    EXPECT_NEAR(gains.red, 255.0 / 205, 1e-12);
    EXPECT_NEAR(gains.blue, 255.0 / 218, 1e-12);
    TProgressLog log;
    proc.OnProgress = log.Event();
    proc.WhiteBalance_AutoWhite();
    const TBGRTriple after = image.GetPixel24(5, 5);
    // Hue and saturation are the pixel's own: only the value moves.
    int32_t h0, s0, v0, h1, s1, v1;
    RGBToHSV(h0, s0, v0, CreateRGB(205, 210, 218));
    RGBToHSV(h1, s1, v1, after);
    EXPECT_NEAR(s1, s0, 1);
    EXPECT_GT(v1, v0);
    // Trunc(r * 100 / 10) after row r counted from 0, then the finish.
    EXPECT_EQ(log.values, (std::vector<int32_t>{0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100}));
}

TEST(ChannelMinMax, ReadsBytesAndWordsInStorageOrder) {
    TIEBitmap wide(2, 1, ieRGB48);
    wide.SetPixel48(0, 0, TRGB48Triple{1000, 2, 60000});
    wide.SetPixel48(1, 0, TRGB48Triple{3, 4000, 5});
    std::array<int32_t, 3> lo, hi;
    ChannelMinMax(wide, lo, hi);
    EXPECT_EQ(lo, (std::array<int32_t, 3>{3, 2, 5}));
    EXPECT_EQ(hi, (std::array<int32_t, 3>{1000, 4000, 60000}));
}

TEST(MatchHistogram, GivesTheTargetTheReferencesTones) {
    // The reference's levels 50 and 200 in equal parts; the target's 10 and 20. After the
    // match the target holds the reference's two levels in the same places.
    TIEBitmap reference(4, 1, ie24RGB);
    reference.Fill(RGB(50, 50, 50));
    reference.FillRect(2, 0, 3, 0, RGB(200, 200, 200));
    TIEBitmap target(2, 2, ie24RGB);
    target.Fill(RGB(10, 10, 10));
    target.SetPixel24(1, 1, CreateRGB(20, 20, 20));
    target.SetPixel24(0, 1, CreateRGB(20, 20, 20));
    MatchHistogram(reference, target);
    EXPECT_EQ(target.GetPixel24(0, 0), CreateRGB(50, 50, 50));
    EXPECT_EQ(target.GetPixel24(1, 1), CreateRGB(200, 200, 200));

    TIEBitmap wide(2, 1, ieRGB48);
    wide.SetPixel48(0, 0, TRGB48Triple{2560, 2560, 2560});
    wide.SetPixel48(1, 0, TRGB48Triple{5120, 5120, 5120});
    MatchHistogram(reference, wide);
    EXPECT_EQ(wide.GetPixel48(0, 0), (TRGB48Triple{50 * 257, 50 * 257, 50 * 257}));
    EXPECT_EQ(wide.GetPixel48(1, 0), (TRGB48Triple{200 * 257, 200 * 257, 200 * 257}));
}
