// Tone and colour adjustments: the integer and RGB formulas against the python3
// transcription, the worked examples, the modes that change nothing, the hue band, and the
// colour-space paths.
#include "effects/color_convert.h"
#include "effects/mypix.h"
#include "effects_oracle.h"

namespace {

// The run function and the oracle text carry the same numbers twice, once as call arguments and
// once as words for the script, so a change to one needs the same change in the other.
struct ToneCase {
    const char* name;
    std::function<void(const Tmypix&, TBitmap&)> run;
    std::string oracle;  // arguments of effects_oracle.py tone
};

const THueRange kNoBand{};

const std::vector<ToneCase>& ToneCases() {
    static const std::vector<ToneCase> cases = [] {
        // The region 0, 0, 32, 24 is the whole picture that the matrix test makes; the oracle
        // arguments name no region, so a different picture size has to be changed here as well.
        std::vector<ToneCase> c = {
            {"ShadowsPerChannel", [](const Tmypix& p, TBitmap& b) { p.AdjustShadowsMidHighlights(false, b, 0, 0, 32, 24, 60, 0, 0, kNoBand); }, "smh 0 60 0 0"},
            {"AllPerChannel", [](const Tmypix& p, TBitmap& b) { p.AdjustShadowsMidHighlights(false, b, 0, 0, 32, 24, -40, 70, -30, kNoBand); }, "smh 0 -40 70 -30"},
            {"AllByLuminance", [](const Tmypix& p, TBitmap& b) { p.AdjustShadowsMidHighlights(true, b, 0, 0, 32, 24, 45, -80, 35, kNoBand); }, "smh 1 45 -80 35"},
            {"ContrastSpread", [](const Tmypix& p, TBitmap& b) { p.AdjustContrastAroundMean(TAdjustSpace::RGB, 97, b, 0, 0, 32, 24, 60, kNoBand); }, "contrast 97 60"},
            {"ContrastPull", [](const Tmypix& p, TBitmap& b) { p.AdjustContrastAroundMean(TAdjustSpace::RGB, 140, b, 0, 0, 32, 24, -90, kNoBand); }, "contrast 140 -90"},
            {"SaturationRgb", [](const Tmypix& p, TBitmap& b) { p.AdjustSaturationRgb(b, 0, 0, 32, 24, 50, -70, 120, kNoBand); }, "sat 50 -70 120"},
        };
        // Four curves with a darkening and a brightening amount each give eight cases. The lambdas
        // capture by value because they run long after the loop variables are gone.
        for (int32_t curve = 0; curve < 4; ++curve)
            for (int32_t amount : {-77, 90})
                c.push_back({"", [=](const Tmypix& p, TBitmap& b) { p.AdjustBrightnessBySpace(TAdjustSpace::RGB, curve, b, 0, 0, 32, 24, amount, kNoBand); },
                             "bright " + std::to_string(curve) + " " + std::to_string(amount)});
        // Odd modes get 35 and even ones -45, so mode 1 becomes "mode 1 35" and mode 2 "mode 2
        // -45". Modes 0, 17 and 18 have tests of their own below.
        for (int32_t mode = 1; mode <= 16; ++mode)
            c.push_back({"", [=](const Tmypix& p, TBitmap& b) { p.AdjustToneByMode(static_cast<uint8_t>(mode), b, 0, 0, 32, 24, mode % 2 ? 35 : -45); },
                         "mode " + std::to_string(mode) + " " + std::to_string(mode % 2 ? 35 : -45)});
        return c;
    }();
    return cases;
}

class ToneMatrix : public ::testing::TestWithParam<ToneCase> {};

TEST_P(ToneMatrix, MatchesTranscription) {
    const ToneCase& c = GetParam();
    TBitmap picture, expected;
    MakeBusyPicture(picture, 32, 24);
    // The oracle has to read the picture before the next line runs, since the adjustment
    // overwrites it in place.
    RunEffectsOracle("tone", picture, c.oracle, &expected);
    c.run(Tmypix(), picture);
    EXPECT_TRUE(SamePicture(picture, expected)) << c.oracle;
}

INSTANTIATE_TEST_SUITE_P(Tone, ToneMatrix, ::testing::ValuesIn(ToneCases()), [](const auto& info) {
    std::string name = info.param.oracle;
    // GoogleTest takes only letters, digits and underscores in a name, and names must differ.
    // Turning the minus into its own underscore keeps signs apart: "bright 0 -77" becomes
    // bright_0__77.
    for (char& ch : name)
        if (ch == ' ' || ch == '-') ch = '_';
    return name;
});

// A 3 × 1 picture of the three channel values, grey pixels (r = g = b = v).
void Greys(TBitmap& b, std::initializer_list<int32_t> values) {
    // The copy gives the lambda an indexable list, and its size sets the picture's width. The
    // lambda ignores the channel, which is what makes each pixel grey.
    std::vector<int32_t> v(values);
    FillBitmap(b, pf24bit, static_cast<int32_t>(v.size()), 1, [&](int32_t x, int32_t, int32_t) { return v[static_cast<size_t>(x)]; });
}

TEST(Tone, WorkedExamples) {
    TBitmap b;
    Greys(b, {0, 128, 255});
    Tmypix().AdjustShadowsMidHighlights(false, b, 0, 0, 3, 1, 0, 100, 0, kNoBand);
    EXPECT_EQ(At(b, 0, 0, 1), 0);
    // The added term has the factor 127 × 128, that is (255 − v) × v, which is zero at both ends,
    // so black and white stay put.
    EXPECT_EQ(At(b, 1, 0, 1), 177);  // (255 × 128 + (200 × 127 × 128) div 255) div 255
    // Both divisions truncate: 3251200 div 255 = 12749, and (32640 + 12749) div 255 = 45389 div
    // 255 = 177. Rounding the last quotient, about 177.996, would give 178.
    EXPECT_EQ(At(b, 2, 0, 1), 255);
    Greys(b, {3, 128, 255});
    Tmypix().AdjustShadowsMidHighlights(false, b, 0, 0, 3, 1, 0, 0, -255, kNoBand);
    // Nine bytes are three pixels of three channels, without row padding. The strongest negative
    // highlight amount takes even 255 down to 0.
    EXPECT_EQ(PixelBytes(b), std::vector<uint8_t>(9, 0));
}

TEST(Tone, NeutralSettingsChangeNothing) {
    TBitmap before, b;
    MakeBusyPicture(before, 16, 8);
    MakeBusyPicture(b, 16, 8);
    const Tmypix pix;
    pix.AdjustContrastAroundMean(TAdjustSpace::RGB, 120, b, 0, 0, 16, 8, 0, kNoBand);
    // Modes 0, 18 and 255 lie outside the working range 1 to 17, and curve 4 lies past the last
    // curve, 3. The amount is 50 so that an unchanged picture cannot be the result of a zero
    // amount.
    pix.AdjustToneByMode(0, b, 0, 0, 16, 8, 50);
    pix.AdjustToneByMode(18, b, 0, 0, 16, 8, 50);
    pix.AdjustToneByMode(255, b, 0, 0, 16, 8, 50);
    pix.AdjustBrightnessBySpace(TAdjustSpace::RGB, 4, b, 0, 0, 16, 8, 50, kNoBand);
    // The exact comparison has to stand before the colour-space calls, which may shift bytes by
    // rounding.
    EXPECT_TRUE(SamePicture(b, before));
    // Zero amounts through the colour spaces move a channel by rounding at most.
    pix.AdjustHueSaturation(b, 0, 0, 16, 8, 0, 0, 0, kNoBand);
    pix.AdjustBrightnessBySpace(TAdjustSpace::HLS, 0, b, 0, 0, 16, 8, 0, kNoBand);
    pix.AdjustContrastAroundMean(TAdjustSpace::YCbCr, 128, b, 0, 0, 16, 8, 0, kNoBand);
    // The three calls above work on the same picture in turn, so the tolerance of 2 covers their
    // summed rounding.
    for (size_t i = 0; i < PixelBytes(b).size(); ++i) EXPECT_NEAR(PixelBytes(b)[i], PixelBytes(before)[i], 2) << i;
}

TEST(Tone, HueRotationByAFullCircleReturnsThePicture) {
    TBitmap before, b;
    MakeBusyPicture(before, 16, 8);
    MakeBusyPicture(b, 16, 8);
    // Mode 17 takes its amount as degrees of hue.
    Tmypix().AdjustToneByMode(17, b, 0, 0, 16, 8, 360);
    for (size_t i = 0; i < PixelBytes(b).size(); ++i) EXPECT_NEAR(PixelBytes(b)[i], PixelBytes(before)[i], 1) << i;
    // A third of a circle turns red into green.
    TBitmap red;
    FillBitmap(red, pf24bit, 1, 1, [](int32_t, int32_t, int32_t c) { return c == 2 ? 255 : 0; });
    Tmypix().AdjustToneByMode(17, red, 0, 0, 1, 1, 120);
    EXPECT_EQ(At(red, 0, 0, 1), 255);
    EXPECT_EQ(At(red, 0, 0, 2), 0);
}

TEST(Tone, ColourSpacePathsFollowTheirFormulas) {
    // One pixel each; the expected values from the conversions the paths go through.
    const int32_t r = 180, g = 90, bl = 40;
    // Each adjustment works in place, so the pixel is set afresh before every call; otherwise the
    // expected values, all derived from the same start colour, would not apply.
    auto one = [&](TBitmap& b) {
        FillBitmap(b, pf24bit, 1, 1, [&](int32_t, int32_t, int32_t c) { return c == 0 ? bl : c == 1 ? g : r; });
    };
    double h, l, s, rr, gg, bb;
    RgbToHls(r / 255.0, g / 255.0, bl / 255.0, h, l, s);
    TBitmap b;
    one(b);
    Tmypix().AdjustBrightnessBySpace(TAdjustSpace::HLS, 0, b, 0, 0, 1, 1, 100, kNoBand);
    // An amount of 100 moves the lightness a quarter of the way to 1: l is about 0.431 here and
    // becomes about 0.574.
    HlsToRgb(h, l + (1 - l) * 100 / 400, s, rr, gg, bb);
    EXPECT_EQ(At(b, 0, 0, 2), Round(rr * 255));
    EXPECT_EQ(At(b, 0, 0, 0), Round(bb * 255));
    one(b);
    Tmypix().AdjustContrastAroundMean(TAdjustSpace::HLS, 10, b, 0, 0, 1, 1, 50, kNoBand);
    // With l about 0.431, below the pivot, the pixel darkens to about 0.397. A pivot taken from
    // the passed 10 would have lightened it instead.
    HlsToRgb(h, l + 0.5 * (l - 0.5), s, rr, gg, bb);  // the pivot is 0.5 here whatever is passed
    EXPECT_EQ(At(b, 0, 0, 1), Round(gg * 255));
    one(b);
    Tmypix().AdjustHueSaturation(b, 0, 0, 1, 1, 30, 20, -40, kNoBand);
    // Amounts 20 and -40 enter as 0.2 and -0.4. Lightness and saturation each mix two formulas,
    // 0.25 to 0.75 and 0.15 to 0.85, and are clamped: l goes from about 0.431 to 0.591, s from
    // about 0.636 to 0.390.
    HlsToRgb(h + 30, std::clamp(0.25 * (l + l * l * 0.2) + 0.75 * (l + 0.2), 0.0, 1.0),
             std::clamp(0.15 * (s - 0.4) + 0.85 * (s + 2 * l * s * -0.4), 0.0, 1.0), rr, gg, bb);
    EXPECT_EQ(At(b, 0, 0, 2), Round(rr * 255));
    EXPECT_EQ(At(b, 0, 0, 1), Round(gg * 255));
    EXPECT_EQ(At(b, 0, 0, 0), Round(bb * 255));
    double y, cr, cb;
    RgbToYCbCr(r, g, bl, y, cr, cb);
    one(b);
    Tmypix().AdjustBrightnessBySpace(TAdjustSpace::YCbCr, 0, b, 0, 0, 1, 1, 200, kNoBand);
    int32_t r2, g2, b2;
    // Only the luma moves, by 200/510 of its distance to 255; cr and cb pass through unchanged.
    YCbCrToRgbInts(std::min(255.0, y + 200 * (255 - y) / 510), cr, cb, r2, g2, b2);
    EXPECT_EQ(At(b, 0, 0, 2), r2);
    EXPECT_EQ(At(b, 0, 0, 1), g2);
}

TEST(Tone, HueBandLeavesOtherHuesAlone) {
    // Red and blue pixels; the band sits on blue (240 degrees) and is narrow.
    TBitmap b;
    FillBitmap(b, pf24bit, 2, 1, [](int32_t x, int32_t, int32_t c) { return x == 0 ? (c == 2 ? 200 : 30) : (c == 0 ? 200 : 30); });
    const THueRange blue{true, 240, 0.5, 0.9};
    // These two checks secure the premise: the band gives red no weight and blue nearly full
    // weight. Without that, the results below would prove nothing about the band.
    ASSERT_EQ(HueRangeWeight(200, 30, 30, 240, 0.5, 0.9, false), 0);
    ASSERT_GT(HueRangeWeight(30, 30, 200, 240, 0.5, 0.9, false), 0.9);
    const Tmypix pix;
    // All five adjustments run on one picture without a reset, so a leak from any of them into the
    // red pixel would show in the exact checks at the end.
    pix.AdjustShadowsMidHighlights(false, b, 0, 0, 2, 1, 50, 50, 50, blue);
    pix.AdjustSaturationRgb(b, 0, 0, 2, 1, 80, 80, 80, blue);
    pix.AdjustContrastAroundMean(TAdjustSpace::RGB, 100, b, 0, 0, 2, 1, 70, blue);
    pix.AdjustBrightnessBySpace(TAdjustSpace::RGB, 3, b, 0, 0, 2, 1, 40, blue);
    pix.AdjustHueSaturation(b, 0, 0, 2, 1, 90, 30, 30, blue);  // the hue shift follows the band too
    EXPECT_EQ(At(b, 0, 0, 2), 200);
    EXPECT_EQ(At(b, 0, 0, 1), 30);
    EXPECT_EQ(At(b, 0, 0, 0), 30);
    EXPECT_NE(At(b, 1, 0, 0), 200);
}

TEST(Tone, ReplaceColorLeavesGreysAndRecoloursTheBand) {
    TBitmap b;
    FillBitmap(b, pf24bit, 4, 1, [](int32_t x, int32_t, int32_t c) {
        const int32_t px[4][3] = {{0, 0, 0}, {255, 255, 255}, {128, 128, 128}, {30, 40, 220}};  // BGR; the last is red
        return px[x][c];
    });
    // The colours are in TColor order, blue in the high byte and red in the low one: 0x0000E0 is
    // red 224, 0xFF0000 is blue 255.
    Tmypix().ReplaceColor(b, 0, 0, 4, 1, 0x0000E0, 0xFF0000, 8, 0.5, 0, 5);  // red toward blue
    const std::vector<uint8_t> greys = {0, 0, 0, 255, 255, 255, 128, 128, 128};
    const std::vector<uint8_t> bytes = PixelBytes(b);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 9), greys);
    EXPECT_GT(At(b, 3, 0, 0), 30);   // bluer
    EXPECT_LT(At(b, 3, 0, 2), 220);  // less red

    // The red pixel step by step: q from its saturation and weight, then Hue&Sat. and
    // Overlay at q with the target as blend.
    double h, l, s, hs, ls, ss;
    RgbToHls(220 / 255.0, 40 / 255.0, 30 / 255.0, h, l, s);
    RgbToHls(224 / 255.0, 0, 0, hs, ls, ss);
    const double w = HueRangeWeight(220, 40, 30, hs, ss, 0.5, true);
    // The detour through float is part of the expected arithmetic, as it can decide a rounding.
    // The pixel's saturation is 190/250 = 0.76, so a weight of 1 would give q = 24; a grey with
    // saturation 0 gives 100, the setting that leaves it alone.
    const int32_t q = Round(static_cast<double>(1.0f - static_cast<float>(s * w)) * 100);
    // Strictly between 0 and 100, both blends really mix, so the comparison below tests the value
    // of q.
    ASSERT_GT(q, 0);
    ASSERT_LT(q, 100);
    const Tmypix pix;
    int32_t r1, g1, b1, r2, g2, b2;
    pix.BlendPixelCompute(TBlendMode::HueSat, q, 0, 0, 255, 220, 40, 30, r1, g1, b1);
    // Overlay takes the result of Hue&Sat. as its base, so the order of the two calls matters.
    pix.BlendPixelCompute(TBlendMode::Overlay, q, 0, 0, 255, r1, g1, b1, r2, g2, b2);
    EXPECT_EQ(At(b, 3, 0, 2), r2);
    EXPECT_EQ(At(b, 3, 0, 1), g2);
    EXPECT_EQ(At(b, 3, 0, 0), b2);
}

}  // namespace
