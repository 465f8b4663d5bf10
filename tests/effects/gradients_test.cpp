// The multi-stop gradient against the python3 transcription (ramp, dither matrix, both
// position formulas in every quadrant, clip, stop values), and the colour table.
#include <cstdlib>
#include <numbers>

#include "effects/mypix.h"
#include "effects_oracle.h"

namespace {

struct TStop {
    uint8_t r, g, b;
    int32_t width, value;
};

Tmultigradient MakeGradient(const std::vector<TStop>& stops) {
    Tmultigradient g;
    for (const TStop& s : stops) {
        TBGRTriple c;
        c.rgbtRed = s.r, c.rgbtGreen = s.g, c.rgbtBlue = s.b;
        g.Colors.push_back(c);
        g.Widths.push_back(s.width);
        g.Amounts.push_back(s.value);
    }
    return g;
}

std::string StopArgs(const std::vector<TStop>& stops) {
    std::string out;
    for (const TStop& s : stops)
        out += " " + std::to_string(s.r) + " " + std::to_string(s.g) + " " + std::to_string(s.b) + " " +
               std::to_string(s.width) + " " + std::to_string(s.value);
    return out;
}

const std::vector<TStop> kTwo = {{0, 0, 0, 100, 100}, {255, 255, 255, 0, 100}};
const std::vector<TStop> kThree = {{250, 10, 40, 30, 100}, {20, 200, 90, 60, 70}, {30, 60, 240, 0, 100}};
// A band of width 0 jumps at its stop; values below 100 let the picture through.
const std::vector<TStop> kFour = {{255, 0, 0, 25, 100}, {0, 255, 0, 0, 40}, {0, 0, 255, 50, 0}, {255, 255, 0, 0, 100}};

struct GradientCase {
    const char* name;
    std::vector<TStop> stops;
    TRect place, clip;
    TPoint centre;
    double angle;
    TGradientInterpolation interpolation;
    Tgradienttype type;
};

std::string Num(double v) {
    std::ostringstream s;
    s.precision(17);
    s << std::showpoint << v;
    return s.str();
}

constexpr double kPi = std::numbers::pi;
using enum TGradientInterpolation;
using enum Tgradienttype;

const std::vector<GradientCase> kGradientCases = {
    {"LinearAcross", kTwo, {0, 0, 40, 24}, {0, 0, 40, 24}, {}, 0.0, Straight, gtlinear},
    {"LinearDownward", kThree, {0, 0, 40, 24}, {0, 0, 40, 24}, {}, 0.6, Squared, gtlinear},
    {"LinearUpward", kThree, {2, 1, 38, 23}, {0, 0, 40, 24}, {}, -0.6, Straight, gtlinear},
    {"LinearBackDownward", kFour, {0, 0, 40, 24}, {0, 0, 40, 24}, {}, 2.2, Straight, gtlinear},
    {"LinearBackUpward", kTwo, {0, 0, 40, 24}, {0, 0, 40, 24}, {}, -2.7, Squared, gtlinear},
    {"LinearHalfTurn", kThree, {0, 0, 40, 24}, {0, 0, 40, 24}, {}, kPi, Straight, gtlinear},
    // Beyond ±π the angle is held at ±π for the position but not for the length.
    {"LinearBeyondHalfTurn", kTwo, {0, 0, 40, 24}, {0, 0, 40, 24}, {}, -4.0, Straight, gtlinear},
    {"HeldBands", kFour, {0, 0, 40, 24}, {0, 0, 40, 24}, {}, 0.3, Held, gtlinear},
    {"CircularCentred", kTwo, {0, 0, 40, 24}, {0, 0, 40, 24}, {50, 50}, 0.0, Straight, gtcircular},
    {"CircularOffCentre", kFour, {0, 0, 40, 24}, {0, 0, 40, 24}, {20, 70}, 0.0, Squared, gtcircular},
    // The gradient is laid out over the whole place but drawn only inside the clip and the
    // picture.
    {"ClipInside", kThree, {-10, -5, 60, 30}, {5, 4, 30, 18}, {}, 0.4, Straight, gtlinear},
    {"ClipOutside", kThree, {0, 0, 20, 10}, {25, 12, 40, 24}, {}, 0.4, Straight, gtlinear},
};

class GradientMatrix : public ::testing::TestWithParam<GradientCase> {};

TEST_P(GradientMatrix, MatchesTranscription) {
    const GradientCase& c = GetParam();
    TBitmap picture, expected, before;
    MakeBusyPicture(picture, 40, 24);
    MakeBusyPicture(before, 40, 24);
    std::ostringstream args;
    args << c.place.Left << " " << c.place.Top << " " << c.place.Right << " " << c.place.Bottom << " " << c.clip.Left
         << " " << c.clip.Top << " " << c.clip.Right << " " << c.clip.Bottom << " " << c.centre.X << " " << c.centre.Y
         << " " << Num(c.angle) << " " << static_cast<int>(c.interpolation) << " " << static_cast<int>(c.type)
         << StopArgs(c.stops);
    RunEffectsOracle("gradient", picture, args.str(), &expected);
    Tmypix().FillMultiGradient(picture, c.place, c.clip, MakeGradient(c.stops), c.centre, c.angle, TBlendMode::Normal,
                               c.interpolation, c.type);
    EXPECT_TRUE(SamePicture(picture, expected));
    if (std::string(c.name) == "ClipOutside") {
        EXPECT_TRUE(SamePicture(picture, before));
    }
}

INSTANTIATE_TEST_SUITE_P(Gradients, GradientMatrix, ::testing::ValuesIn(kGradientCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Gradients, WideTwoStopRampIsDitheredOnlyInsideItsEnds) {
    // Over 4096 columns column x reads ramp entry Round(x / 4096 × 4095); the stops' band
    // covers the whole ramp, so entries 0..18 and 4077..4095 keep their exact grey.
    const std::vector<TStop> ramp = {{0, 0, 0, 100, 100}, {255, 255, 255, 0, 100}};
    TBitmap picture, expected;
    FillBitmap(picture, pf24bit, 4096, 2, [](int32_t, int32_t, int32_t) { return 77; });
    RunEffectsOracle("gradient", picture, "0 0 4096 2 0 0 4096 2 0 0 0.0 0 0" + StopArgs(ramp), &expected);
    Tmypix().FillMultiGradient(picture, {0, 0, 4096, 2}, {0, 0, 4096, 2}, MakeGradient(ramp), {}, 0.0,
                               TBlendMode::Normal, Straight, gtlinear);
    EXPECT_TRUE(SamePicture(picture, expected));
    EXPECT_EQ(At(picture, 0, 0, 0), 0);
    EXPECT_EQ(At(picture, 4095, 1, 2), 255);
    EXPECT_EQ(At(picture, 18, 0, 1), 1);  // entry 18 = Round(18 / 4095 × 255), never dithered
    // ImageMagick's ramp ("convert -size 4096x1 gradient:black-white") is undithered: ours
    // is within a level of it where the ramp is never dithered, and within the dither step
    // (18 entries, about one level more) elsewhere.
    TTestFolder folder;
    RunTool("convert", "imagemagick",
            "convert -size 4096x1 gradient:black-white -depth 8 -type truecolor ppm:" + folder / "ramp.ppm");
    const TPnm magick = ReadPnmFile(folder / "ramp.ppm");
    ASSERT_EQ(magick.width, 4096);
    for (int32_t x = 0; x < 4096; ++x) {
        const int32_t d = std::abs(int32_t{At(picture, x, 0, 1)} - magick.Sample(x, 0, 1));
        ASSERT_LE(d, x <= 18 || x >= 4078 ? 1 : 2) << x;  // columns of entries 0..18 and 4077..4095
    }
}

TEST(Gradients, NoStopsDrawNothingButTheBitmapTurns24Bit) {
    TBitmap picture, before;
    MakeBusyPicture(picture, 8, 8);
    MakeBusyPicture(before, 8, 8);
    Tmypix().FillMultiGradient(picture, {0, 0, 8, 8}, {0, 0, 8, 8}, Tmultigradient{}, {}, 0.0, TBlendMode::Normal,
                               Straight, gtlinear);
    EXPECT_TRUE(SamePicture(picture, before));
    TBitmap wide;
    FillBitmap(wide, pf32bit, 3, 2, [](int32_t, int32_t, int32_t) { return 9; });
    Tmypix().FillMultiGradient(wide, {0, 0, 3, 2}, {0, 0, 3, 2}, MakeGradient(kTwo), {}, 0.0, TBlendMode::Normal,
                               Straight, gtlinear);
    EXPECT_EQ(wide.PixelFormat(), pf24bit);
}

TEST(Gradients, ColourTableIsTheMiddleRowOfASquaredStrip) {
    TBitmap strip, expected;
    FillBitmap(strip, pf24bit, 256, 3, [](int32_t, int32_t, int32_t) { return 255; });
    RunEffectsOracle("gradient", strip, "0 0 256 3 0 0 256 3 0 0 0.0 1 0" + StopArgs(kThree), &expected);
    std::array<TBGRTriple, 256> table;
    Tmypix().GradientToLut(table, MakeGradient(kThree));
    for (int32_t x = 0; x < 256; ++x) {
        ASSERT_EQ(table[static_cast<size_t>(x)].rgbtBlue, At(expected, x, 1, 0)) << x;
        ASSERT_EQ(table[static_cast<size_t>(x)].rgbtGreen, At(expected, x, 1, 1)) << x;
        ASSERT_EQ(table[static_cast<size_t>(x)].rgbtRed, At(expected, x, 1, 2)) << x;
    }
    // Four opaque stops, as the four-tone colouring passes them: the first colour exactly.
    const std::vector<TStop> four = {{10, 20, 30, 33, 100}, {90, 0, 0, 33, 100}, {0, 90, 0, 34, 100}, {1, 2, 3, 0, 100}};
    Tmypix().GradientToLut(table, MakeGradient(four));
    EXPECT_EQ(table[0].rgbtRed, 10);
    EXPECT_EQ(table[0].rgbtGreen, 20);
    EXPECT_EQ(table[0].rgbtBlue, 30);
}

}  // namespace
