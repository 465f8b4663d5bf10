// The colour conversions and small pixel routines, as tables of pure functions.
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "effects/color_convert.h"
#include "effects/mypix.h"

TEST(ColorConvert, ClampsLimitToBytes) {
    // The values lie on and around both ends of the byte range, where an off-by-one in the limits
    // would show.
    const std::array<std::pair<int32_t, int32_t>, 7> cases = {{{-5, 0}, {0, 0}, {1, 1}, {128, 128}, {254, 254}, {255, 255}, {300, 255}}};
    for (const auto& [in, out] : cases) EXPECT_EQ(ClampByte(in), out) << in;
    // ClampRgbInts changes its arguments in place; 17 is already in range and must survive.
    int32_t r = -1, g = 256, b = 17;
    ClampRgbInts(r, g, b);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(g, 255);
    EXPECT_EQ(b, 17);
}

TEST(ColorConvert, RgbToHlsOfKnownColours) {
    struct Case {
        double r, g, b, hue, light, sat;
    };
    // Hue is in degrees, lightness and saturation are fractions of 1. A grey has no hue and
    // reports 0. The two rows with saturation 1/3 take different branches: 0.2 / (0.4 + 0.2) for
    // the dark one and 0.2 / (2 - 0.8 - 0.6) for the light one.
    const Case cases[] = {
        {0.5, 0.5, 0.5, 0, 0.5, 0},   {1, 0, 0, 0, 0.5, 1},       {0, 1, 0, 120, 0.5, 1},   {0, 0, 1, 240, 0.5, 1},
        {1, 1, 0, 60, 0.5, 1},        {1, 0, 1, 300, 0.5, 1},     {0.2, 0.4, 0.4, 180, 0.3, 1.0 / 3},
        {0.8, 0.6, 0.6, 0, 0.7, 1.0 / 3},  // lightness above 0.5: d / (2 - max - min)
    };
    for (const Case& c : cases) {
        double h, l, s;
        RgbToHls(c.r, c.g, c.b, h, l, s);
        EXPECT_NEAR(h, c.hue, 1e-9) << c.r << " " << c.g << " " << c.b;
        EXPECT_NEAR(l, c.light, 1e-9);
        EXPECT_NEAR(s, c.sat, 1e-9);
    }
}

TEST(ColorConvert, HlsRoundTripKeepsTheHue) {
    // The hue stops short of 360, which would come back as 0. The lightness values lie below, at
    // and above 0.5, where the saturation formula changes.
    for (double hue = 0; hue < 360; hue += 7.5)
        for (double light : {0.3, 0.5, 0.7}) {
            double r, g, b, h2, l2, s2;
            HlsToRgb(hue, light, 0.8, r, g, b);
            RgbToHls(r, g, b, h2, l2, s2);
            EXPECT_NEAR(h2, hue, 1e-9);
            EXPECT_NEAR(l2, light, 1e-9);
            EXPECT_NEAR(s2, 0.8, 1e-9);
        }
    double r, g, b;
    // With saturation 0 the hue has no influence and all channels equal the lightness exactly.
    HlsToRgb(200, 0.25, 0, r, g, b);
    EXPECT_EQ(r, 0.25);
    EXPECT_EQ(g, 0.25);
    EXPECT_EQ(b, 0.25);
}

TEST(ColorConvert, HsvToRgbTripleSectors) {
    struct Case {
        double hue, sat, value;
        TBGRTriple expected;  // blue, green, red
    };
    // For hue 90, saturation 0.5 and value 0.8 the largest channel is 0.8 × 255 = 204 and the
    // smallest half of that, 102. Red lies midway between them at 153. Hue 30 gives a green of
    // 127.5, stored as 128.
    const Case cases[] = {
        {0, 1, 1, {0, 0, 255}},      {360, 1, 1, {0, 0, 255}},     {60, 1, 1, {0, 255, 255}},
        {120, 1, 1, {0, 255, 0}},    {180, 1, 1, {255, 255, 0}},   {240, 1, 1, {255, 0, 0}},
        {300, 1, 1, {255, 0, 255}},  {30, 1, 1, {0, 128, 255}},    {90, 0.5, 0.8, {102, 204, 153}},
        {10, 0, 0.5, {128, 128, 128}},
    };
    for (const Case& c : cases) {
        TBGRTriple t{1, 2, 3};
        HsvToRgbTriple(c.hue, c.sat, c.value, t);
        EXPECT_EQ(t, c.expected) << c.hue;
    }
    // 360 is accepted as red, but hues beyond 0 to 360 are not wrapped round. The triple keeps
    // what the caller had in it, so callers must bring the hue into range or set the triple first.
    for (double hue : {400.0, -10.0}) {
        TBGRTriple t{1, 2, 3};
        HsvToRgbTriple(hue, 1, 1, t);
        EXPECT_EQ(t, (TBGRTriple{1, 2, 3})) << "hue " << hue << " is no sector";
    }
}

TEST(ColorConvert, ColorToHsvReadsBlueFromTheLowestByte) {
    struct Case {
        int32_t packed;
        double hue, sat, value;
    };
    // This byte order is the reverse of the colours passed to ApplyColorFilter, which have red in
    // the lowest byte. Passing one for the other swaps red and blue.
    const Case cases[] = {{0x0000FF, 240, 1, 1}, {0xFF0000, 0, 1, 1},         {0x00FF00, 120, 1, 1},
                          {0x000000, 0, 0, 0},   {0x808080, 0, 0, 128 / 255.0}, {0xFF00FF, 300, 1, 1}};
    for (const Case& c : cases) {
        double h, s, v;
        ColorToHsv(c.packed, h, s, v);
        EXPECT_NEAR(h, c.hue, 1e-9) << std::hex << c.packed;
        EXPECT_NEAR(s, c.sat, 1e-9);
        EXPECT_NEAR(v, c.value, 1e-9);
    }
}

TEST(ColorConvert, YCbCrHasNoOffsetsAndGreysRoundTrip) {
    double y, cr, cb;
    // The outputs come in the order y, cr, cb, with cr before cb.
    RgbToYCbCr(255, 0, 0, y, cr, cb);
    EXPECT_NEAR(y, 0.257 * 255, 1e-9);
    EXPECT_NEAR(cr, 0.439 * 255, 1e-9);
    EXPECT_NEAR(cb, -0.148 * 255, 1e-9);
    // For a grey both colour differences are zero up to rounding, so only y carries the value, and
    // the way back must restore each of the 256 levels exactly.
    for (int32_t g = 0; g < 256; ++g) {
        RgbToYCbCr(g, g, g, y, cr, cb);
        int32_t r, gg, b;
        YCbCrToRgbInts(y, cr, cb, r, gg, b);
        EXPECT_EQ(r, g);
        EXPECT_EQ(gg, g);
        EXPECT_EQ(b, g);
    }
    int32_t r, g, b;
    YCbCrToRgbInts(300, 100, -100, r, g, b);  // clamped
    EXPECT_EQ(r, 255);
    EXPECT_EQ(b, 147);
    EXPECT_EQ(g, 255);
}

TEST(ColorConvert, CmyAndCmyk) {
    int32_t c, m, y, k;
    // The offset is added to each channel before the complement: 255 - (10 + 10) = 235 and 255 -
    // (200 + 10) = 45.
    RgbToCmyOffset(10, 200, 250, 10, c, m, y);
    EXPECT_EQ(c, 235);
    EXPECT_EQ(m, 45);
    EXPECT_EQ(y, 0);  // 250 + 10 reaches 255
    RgbToCmyOffset(245, 0, 0, 10, c, m, y);
    EXPECT_EQ(c, 0);
    // Black is 255 - 200 = 55, taken from the largest channel. The other inks are what remains
    // after subtracting it, 155 - 55 = 100 and 205 - 55 = 150, with no rescaling.
    RgbToCmykInts(200, 100, 50, c, m, y, k);
    EXPECT_EQ(k, 55);
    EXPECT_EQ(c, 0);
    EXPECT_EQ(m, 100);
    EXPECT_EQ(y, 150);
    RgbToCmykInts(255, 0, 0, c, m, y, k);
    EXPECT_EQ(k, 0);
    EXPECT_EQ(c, 0);
    EXPECT_EQ(m, 255);
}

TEST(ColorConvert, HueRangeWeightIsASineHumpAroundTheCentre) {
    // Pure hues: red 0, yellow 60, green 120, cyan 180; (255, 128, 0) is hue 30.1...
    struct Case {
        const char* what;
        int32_t r, g, b;
        double centre, selectivity, expected;
    };
    // The cases here fit a half-width of 1 + 140 × (1 - selectivity) degrees: 71 at 0.5, 30 at 1 -
    // 29 / 140, and 1 at selectivity 1.
    const double w50 = 71;  // half-width at selectivity 0.5
    // In the "inside" row the band starts at 120 - 71 = 49, so hue 60 lies 11 of 142 degrees into
    // it and weighs sin(11π / 142), about 0.24. Where the band wraps, red counts as 360 and lies
    // 61 degrees past the start at 299.
    const Case cases[] = {
        {"centre", 0, 255, 0, 120, 0.5, 1},
        {"beyond the band", 0, 255, 255, 60, 0.5, 0},
        {"inside", 255, 255, 0, 120, 0.5, std::sin((60 - (120 - w50)) * M_PI / (2 * w50))},
        {"selectivity 1: one degree each side", 255, 255, 0, 60, 1, 1},
        {"selectivity 1: two degrees off", 255, 0, 0, 2, 1, 0},
        {"band wrapping past 0, red below hi", 255, 0, 0, 10, 0.5, std::sin((360 - (10 - w50 + 360)) * M_PI / (2 * w50))},
        {"band wrapping past 0, yellow below hi", 255, 255, 0, 10, 0.5, std::sin((60 - (10 - w50)) * M_PI / (2 * w50))},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(HueRangeWeight(c.r, c.g, c.b, c.centre, 1, c.selectivity, false), c.expected, 1e-6) << c.what;
    // A centre of 10 with half-width 30 (selectivity 1 - 29/140) takes hues 340 up to 40.
    const double sel = 1 - 29.0 / 140;
    EXPECT_GT(HueRangeWeight(255, 0, 43, 10, 1, sel, false), 0);   // hue about 350
    EXPECT_EQ(HueRangeWeight(255, 0, 128, 10, 1, sel, false), 0);  // hue about 330
    // The saturation switch: a fully saturated pixel at target 1 keeps its weight, at
    // target 0 it keeps 0.55 of it.
    EXPECT_NEAR(HueRangeWeight(0, 255, 0, 120, 1, 0.5, true), 1, 1e-9);
    EXPECT_NEAR(HueRangeWeight(0, 255, 0, 120, 0, 0.5, true), 0.55, 1e-9);
    // Hue 60 is opposite the centre 240, so the saturation switch must not give weight to a pixel
    // outside the band.
    EXPECT_NEAR(HueRangeWeight(128, 128, 127, 240, 0, 0.5, true), 0, 1e-9);
}

TEST(PixelRoutines, Convolve3x3ValueRoundsAndLimits) {
    Tmypix pix;
    const std::array<int32_t, 9> ones = {1, 1, 1, 1, 1, 1, 1, 1, 1};
    // The weights add up to zero, so a flat area gives 0. Here 8 × 15 - 8 × 10 = 40, and the
    // divisor -1 turns it into -40, which is limited to 0.
    const std::array<int32_t, 9> edge = {-1, -1, -1, -1, 8, -1, -1, -1, -1};
    const std::array<uint8_t, 9> bytes = {10, 10, 10, 10, 15, 10, 10, 10, 10};
    EXPECT_EQ(pix.Convolve3x3Value(ones, bytes, 9), 11);   // 95 / 9 = 10.56
    EXPECT_EQ(pix.Convolve3x3Value(ones, bytes, 10), 10);  // 9.5 rounds to the even 10
    EXPECT_EQ(pix.Convolve3x3Value(ones, bytes, 38), 2);   // 2.5 rounds to 2
    EXPECT_EQ(pix.Convolve3x3Value(edge, bytes, 1), 40);
    EXPECT_EQ(pix.Convolve3x3Value(edge, bytes, -1), 0);
    EXPECT_EQ(pix.Convolve3x3Value(ones, bytes, 0), 95);  // a divisor of 0 counts as 1
    const std::array<uint8_t, 9> white = {255, 255, 255, 255, 255, 255, 255, 255, 255};
    EXPECT_EQ(pix.Convolve3x3Value(ones, white, 1), 255);
}

TEST(PixelRoutines, StretchTableIsNotLimited) {
    Tmypix pix;
    std::array<int32_t, 256> table{};
    // With equal limits the span would be zero, and the results show it counted as 1: (101 - 100)
    // × 255 = 255.
    pix.BuildStretchTable(100, 100, table);
    EXPECT_EQ(table[100], 0);
    EXPECT_EQ(table[101], 255);
    EXPECT_EQ(table[99], -255);
    pix.BuildStretchTable(50, 200, table);
    EXPECT_EQ(table[50], 0);
    EXPECT_EQ(table[200], 255);
    // (0 - 50) × 255 / 150 = -85. Entries may fall outside a byte, so whoever uses the table must
    // limit them before storing.
    EXPECT_EQ(table[0], -85);
    EXPECT_EQ(table[255], 348);  // 205 × 255 / 150 = 348.5, the half to the even 348
}
