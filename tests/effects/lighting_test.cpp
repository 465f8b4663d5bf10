/*
 * Checks RenderLighting from two sides. The parameterised test lights a noise picture and compares
 * every byte with the output of an external oracle, which gets the unlit rows through a raw file
 * and the parameters on its command line. Rendering happens in place, so the file has to be
 * written before the call. The second test needs no oracle: it works out single pixels by hand and
 * covers the inputs that must change nothing.
 */
#include <gtest/gtest.h>

#include <string>

#include "effects/mypix.h"
#include "effects_test_util.h"
#include "resample_oracle.h"

namespace {

// The cases below are brace-initialised by position, so a field inserted or moved among the
// integers silently shifts the numbers. In "Ellipse" the 30 is the brightness, 11 and 8 the
// centre, 9 and 4 the radii and -30 the angle.
struct LightCase {
    // Becomes part of the gtest test name, so it must be unique in the suite and hold only
    // letters, digits and underscores.
    const char* name;
    TLightMode mode;
    int32_t left, top, right, bottom, brightness, cx, cy, ra, rb, rayWidth, opening, angle;
    TColor color;
    double ambient;
};

class Lighting : public ::testing::TestWithParam<LightCase> {};

TEST_P(Lighting, MatchesThePythonTranscription) {
    const LightCase c = GetParam();
    TBitmap picture;
    NoisyPicture(picture, pf24bit, 23, 17, 11);
    TTestFolder folder;
    WriteRawRows(picture, folder / "in.raw");
    std::string args = "light " + folder / "in.raw";
    // The oracle reads these by position: the picture's size first, which must agree with the 23
    // by 17 above, then the mode as a number, and the colour last as red, green, blue.
    for (int32_t v : {23, 17, static_cast<int32_t>(c.mode), c.left, c.top, c.right, c.bottom, c.brightness, c.cx, c.cy,
                      c.ra, c.rb, c.rayWidth, c.opening, c.angle, static_cast<int32_t>(GetRValue(c.color)),
                      static_cast<int32_t>(GetGValue(c.color)), static_cast<int32_t>(GetBValue(c.color))})
        args += " " + std::to_string(v);
    // to_string writes six decimals, so 0.25 arrives as 0.250000; an ambient with finer digits
    // would reach the oracle rounded but RenderLighting in full.
    args += " " + std::to_string(c.ambient);
    const std::vector<uint8_t> expected = RunResampleOracle(args);
    Tmypix().RenderLighting(c.mode, picture, c.left, c.top, c.right, c.bottom, c.brightness, c.cx, c.cy, c.ra, c.rb,
                            c.rayWidth, c.opening, c.angle, c.color, c.ambient, true);
    EXPECT_EQ(PixelBytes(picture), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Lights, Lighting,
    ::testing::Values(
        LightCase{"Ellipse", TLightMode::Ellipse, 0, 0, 23, 17, 30, 11, 8, 9, 4, 2, 1, -30, RGB(250, 200, 90), 0.25},
        // A rectangle beyond the picture is clipped to it.
        LightCase{"EllipseClipped", TLightMode::Ellipse, -5, -4, 40, 30, 10, 2, 3, 12, 6, 2, 1, 60, RGB(90, 160, 255), 0.5},
        // RadiusA below RadiusB: a circle of RadiusB.
        LightCase{"Circle", TLightMode::Ellipse, 0, 0, 23, 17, 0, 11, 8, 3, 7, 2, 1, 0, RGB(255, 255, 255), 0},
        // RadiusB 0 counts as 1 instead of dividing by zero.
        LightCase{"FlatEllipse", TLightMode::Ellipse, 0, 0, 23, 17, 20, 11, 8, 6, 0, 2, 1, 0, RGB(200, 0, 0), 0},
        // A negative brightness and an ambient above 1 darken, limited at 0.
        LightCase{"Darkening", TLightMode::Ellipse, 0, 0, 23, 17, -90, 11, 8, 15, 15, 2, 1, 0, RGB(255, 255, 255), 1.8},
        LightCase{"RayHorizontal", TLightMode::Ray, 0, 0, 23, 17, 25, 11, 8, 2, 1, 2, 40, 0, RGB(255, 128, 0), 0.2},
        LightCase{"RayUp", TLightMode::Ray, 0, 0, 23, 17, 25, 11, 8, 2, 1, 3, 10, 90, RGB(0, 128, 255), 0.2},
        LightCase{"RayDown", TLightMode::Ray, 0, 0, 23, 17, 25, 5, 8, 2, 1, 1, 90, -90, RGB(0, 255, 0), 0},
        LightCase{"RayDiagonal", TLightMode::Ray, 2, 1, 20, 15, 0, 11, 8, 2, 1, 2, 70, 45, RGB(255, 255, 0), 0.1},
        // No width: a ray of one pixel.
        LightCase{"RayNoWidth", TLightMode::Ray, 0, 0, 23, 17, 40, 11, 8, 2, 1, 0, 0, 30, RGB(255, 255, 255), 0}),
    [](const ::testing::TestParamInfo<LightCase>& info) { return std::string(info.param.name); });

TEST(LightingRules, NoLightChangesNothingAndTheCentreTakesAllOfIt) {
    TBitmap picture, before;
    NoisyPicture(picture, pf24bit, 9, 9, 4);
    before.Assign(picture);
    Tmypix pix;
    // Ambient 1 cancels the light, (1 - 1) L = 0, and brightness 0 adds nothing, so both modes
    // must hand back the same bytes whatever the colour.
    pix.RenderLighting(TLightMode::Ellipse, picture, 0, 0, 9, 9, 0, 4, 4, 6, 6, 2, 1, 0, RGB(255, 0, 0), 1.0, true);
    pix.RenderLighting(TLightMode::Ray, picture, 0, 0, 9, 9, 0, 4, 4, 2, 1, 5, 5, 20, RGB(255, 0, 0), 1.0, true);
    EXPECT_EQ(PixelBytes(picture), PixelBytes(before));
    // The centre: c + (1 - Ambient) L + Brightness, at most 255.
    FillBitmap(picture, pf24bit, 9, 9, [](int32_t, int32_t, int32_t c) { return 10 + 60 * c; });
    // Ambient 0.5 halves the colour at the centre: red 100 adds 50, green 40 adds 20 and blue 20
    // adds 10. Channel 0 is blue, so the expectations below run from the smallest share to the
    // largest.
    pix.RenderLighting(TLightMode::Ellipse, picture, 0, 0, 9, 9, 7, 4, 4, 6, 3, 2, 1, 15, RGB(100, 40, 20), 0.5, true);
    EXPECT_EQ(At(picture, 4, 4, 0), 10 + 10 + 7);   // blue
    EXPECT_EQ(At(picture, 4, 4, 1), 70 + 20 + 7);   // green
    EXPECT_EQ(At(picture, 4, 4, 2), 130 + 50 + 7);  // red
    // Outside the ellipse nothing changes.
    EXPECT_EQ(At(picture, 0, 0, 2), 130);
    // Other formats are left alone.
    TBitmap wide;
    // Brightness 50 with a white light would show clearly if it were applied, so equal bytes mean
    // the 32-bit picture was skipped.
    NoisyPicture(wide, pf32bit, 5, 5, 2);
    const auto bytes = PixelBytes(wide);
    pix.RenderLighting(TLightMode::Ellipse, wide, 0, 0, 5, 5, 50, 2, 2, 3, 3, 2, 1, 0, clWhite, 0, true);
    EXPECT_EQ(PixelBytes(wide), bytes);
}

}  // namespace
