// The adjustment engine's colour models: CIELAB against a python3 transcription, HSV, HLS
// and YCbCr at the primaries, the brightness measure, the level shift and the hue weight.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "be_oracle.h"
#include "effects/be_color_models.h"
#include "platform/arith.h"

namespace {
// The level of every colour is its weighted sum in float rounded to the nearest, exact halves
// to the even neighbour.
TEST(BeLuminance, EveryColourIsItsWeightedSumRoundedHalfToEven) {
    EXPECT_EQ(BeLuminanceOf(255, 255, 255), 255);
    int32_t wrong = 0;
    for (int32_t r = 0; r < 256; ++r)
        for (int32_t g = 0; g < 256; ++g)
            for (int32_t b = 0; b < 256; ++b) {
                const float sum = 0.3f * static_cast<float>(r) + 0.6f * static_cast<float>(g) + 0.1f * static_cast<float>(b);
                wrong += BeLuminanceOf(r, g, b) != Round(sum);
            }
    EXPECT_EQ(wrong, 0);
}

TEST(BeLab, WhiteIsTheWhitePointAndBlackIsZero) {
    TLabVector lab;
    LabFromRgb({1, 1, 1}, lab);
    EXPECT_NEAR(lab[0], 100, 1e-3);
    EXPECT_NEAR(lab[1], 0, 1e-3);
    EXPECT_NEAR(lab[2], 0, 1e-3);
    LabFromRgb({0, 0, 0}, lab);
    EXPECT_NEAR(lab[0], 0, 1e-4);
}

TEST(BeLab, MatchesPythonTranscriptionAndRoundTrips) {
    const TLabVector colours[] = {{1, 0, 0}, {0, 1, 0}, {0.2f, 0.4f, 0.9f}, {0.5f, 0.5f, 0.1f}};
    for (const TLabVector& rgb : colours) {
        std::ostringstream arguments;
        arguments << "lab " << rgb[0] << " " << rgb[1] << " " << rgb[2];
        std::istringstream expected(BeOracle(arguments.str()));
        TLabVector lab, back;
        LabFromRgb(rgb, lab);
        for (int i = 0; i < 3; ++i) {
            double v = 0;
            ASSERT_TRUE(expected >> v);
            EXPECT_NEAR(lab[i], v, 2e-3) << i;
        }
        RgbFromLab(lab, back);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(back[i], rgb[i], 2e-3);
    }
}

TEST(BeLab, RgbFromLabStaysInsideTheUnitRange) {
    TLabVector rgb;
    RgbFromLab({100, 100, 0}, rgb);
    EXPECT_EQ(rgb[0], 1.0f);
    for (const TLabVector& lab : {TLabVector{50, -128, 127}, TLabVector{0, 80, -80}, TLabVector{100, 0, -100}}) {
        RgbFromLab(lab, rgb);
        for (float c : rgb) EXPECT_TRUE(c >= 0 && c <= 1);
    }
}

TEST(BeHsv, PrimariesHaveTheirHues) {
    struct {
        int32_t color;
        float hue;
    } cases[] = {{0xFF0000, 0}, {0x00FF00, 120}, {0x0000FF, 240}, {0xFF00FF, 300}};
    for (const auto& c : cases) {
        float h, s, v;
        BeRgbIntToHsv(h, s, v, c.color);
        EXPECT_FLOAT_EQ(h, c.hue);
        EXPECT_FLOAT_EQ(s, 1);
        EXPECT_FLOAT_EQ(v, 1);
    }
}

TEST(BeHsv, HueIsTakenModuloAFullTurnAndEveryByteIsWritten) {
    auto colour = [](float hue) {
        TBGRTriple t{0xAB, 0xAB, 0xAB};
        BeHsvToBgr(t, hue, 0.8f, 0.9f);
        return t;
    };
    EXPECT_EQ(colour(360), colour(0));
    EXPECT_EQ(colour(400), colour(40));
    EXPECT_EQ(colour(770), colour(50));
    EXPECT_EQ(colour(-20), colour(340));
    const TBGRTriple nan = colour(NAN);
    EXPECT_EQ(nan, colour(0));
    uint8_t r = 1, g = 2, b = 3;
    BeHsvToRgb(r, g, b, 120, 1, 1);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(g, 255);
    EXPECT_EQ(b, 0);
}

TEST(BeHls, RedRoundTrips) {
    float h, l, s, r, g, b;
    BeRgbToHls(h, l, s, 1, 0, 0);
    EXPECT_FLOAT_EQ(h, 0);
    EXPECT_FLOAT_EQ(l, 0.5f);
    EXPECT_FLOAT_EQ(s, 1);
    BeHlsToRgb(r, g, b, 0, 0.5f, 1);
    EXPECT_FLOAT_EQ(r, 1);
    EXPECT_FLOAT_EQ(g, 0);
    EXPECT_FLOAT_EQ(b, 0);
}

TEST(BeYCbCr, RoundTripsWithinOneLevel) {
    for (int32_t c : {0x000000, 0xFFFFFF, 0x123456, 0xFF8000, 0x20F0A0}) {
        float y, cr, cb;
        BeRgbToYCbCr(c >> 16, (c >> 8) & 0xFF, c & 0xFF, y, cr, cb);
        int32_t r, g, b;
        BeYCbCrToRgb(r, g, b, y, cr, cb);
        EXPECT_NEAR(r, c >> 16, 1);
        EXPECT_NEAR(g, (c >> 8) & 0xFF, 1);
        EXPECT_NEAR(b, c & 0xFF, 1);
    }
}

// Each channel is its float sum rounded to the nearest level (halves to even) and clamped:
// exact halves, both ends, values far beyond them and a NaN.
TEST(BeYCbCr, ChannelsRoundHalvesToEvenAndClamp) {
    struct {
        float y;
        int32_t level;
    } cases[] = {{0.5f / 1.164f, 0},  {1.5f / 1.164f, 2},   {2.5f / 1.164f, 2},  {254.5f / 1.164f, 254},
                 {255.4f / 1.164f, 255}, {255.6f / 1.164f, 255}, {-0.4f, 0},   {-700.0f, 0},
                 {1e30f, 255},        {std::nanf(""), 0}};
    for (const auto& c : cases) {
        int32_t r = -1, g = -1, b = -1;
        BeYCbCrToRgb(r, g, b, c.y, 0, 0);
        const int32_t expected = ClampedRound(1.164f * c.y, 0, 255);
        EXPECT_EQ(r, expected) << c.y;
        EXPECT_EQ(g, expected) << c.y;
        EXPECT_EQ(b, expected) << c.y;
        if (!std::isnan(c.y) && std::fabs(1.164f * c.y - (c.level + 0.5f)) > 0.01f) {
            EXPECT_EQ(r, c.level) << c.y;
        }
    }
    // A sweep over sums with fractions: the same as the long double rounding everywhere.
    for (int32_t i = -2000; i <= 300000; i += 7) {
        const float y = static_cast<float>(i) / 1000.0f, cr = static_cast<float>(i % 97) / 8.0f - 6.0f;
        int32_t r, g, b;
        BeYCbCrToRgb(r, g, b, y, cr, -cr);
        ASSERT_EQ(r, ClampedRound(1.164f * y + 1.596f * cr, 0, 255)) << y << " " << cr;
        ASSERT_EQ(g, ClampedRound(1.164f * y - 0.813f * cr - 0.391f * -cr, 0, 255)) << y << " " << cr;
        ASSERT_EQ(b, ClampedRound(1.164f * y + 2.018f * -cr, 0, 255)) << y << " " << cr;
    }
}

// Round(0.3 R + 0.6 G + 0.1 B) in single precision; every channel counts and white is 255.
TEST(BeLuminance, CountsEveryChannel) {
    struct {
        int32_t r, g, b, level;
    } cases[] = {{255, 0, 0, 76}, {0, 255, 0, 153}, {0, 0, 255, 26}, {255, 255, 255, 255}, {0, 0, 0, 0}};
    for (const auto& c : cases) {
        int32_t level = -1;
        BeLuminance(c.r, c.g, c.b, level);
        EXPECT_EQ(level, c.level) << c.r << " " << c.g << " " << c.b;
    }
}

TEST(BeShiftLevel, MidRangeShiftAddsTheDifferenceToNonZeroChannels) {
    int32_t r, g, b;
    BeShiftLevel(50, 0, 200, 100, 120, r, g, b);
    EXPECT_EQ(r, 70);
    EXPECT_EQ(g, 0);
    EXPECT_EQ(b, 220);
    BeShiftLevel(50, 0, 200, 100, 100, r, g, b);
    EXPECT_EQ(r, 50);
    EXPECT_EQ(b, 200);
    // Brightening near white moves channels in proportion: g = (200 - 127) / 127.
    BeShiftLevel(250, 200, 150, 200, 255, r, g, b);
    EXPECT_EQ(r, 255);
    EXPECT_LE(b, 255);
    EXPECT_GT(b, 150);
    // Darkening never goes below 0.
    BeShiftLevel(10, 20, 30, 20, -50, r, g, b);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(g, 0);
}

TEST(BeHueRangeWeight, NarrowestRangeWeighsOnlyTheCentre) {
    EXPECT_NEAR(BeHueRangeWeight(255, 0, 0, 0, 0, 1, false), 1.0f, 1e-6);  // the band wraps through 0
    EXPECT_NEAR(BeHueRangeWeight(0, 255, 0, 120, 0, 1, false), 1.0f, 1e-6);
    EXPECT_EQ(BeHueRangeWeight(0, 255, 0, 123, 0, 1, false), 0.0f);
    // A wide band around red reaches orange (hue 30).
    EXPECT_GT(BeHueRangeWeight(255, 128, 0, 10, 0, 0.5, false), 0.5f);
}
}  // namespace
