// Smart corrections: amounts that change nothing, the radius floor, Fill Light's saturation
// threshold and back-light strength, the whole area including its last row and column, the
// midtones compression's skipped inverse pass, the dynamic range's automatic radius and the
// decontrast amount.
#include <gtest/gtest.h>

#include <functional>

#include "effects/be_histogram.h"
#include "be_oracle.h"
#include "effects/be_mask.h"
#include "effects/be_smart.h"
#include "effects/bitmap_editor.h"
#include "effects_test_util.h"

namespace {
constexpr auto kLum = TbeChannelTableMode::Luminance;
constexpr auto kPer = TbeChannelTableMode::PerChannel;
constexpr auto kReduced = TBeMaskReduced::Yes;

// Colourful tones from deep shadows to highlights.
void TonePicture(TBitmap& b, int w = 48, int h = 36) {
    FillBitmap(b, pf24bit, w, h, [w](int x, int y, int c) {
        // At the default width of 48 the level climbs by 5 per column, from 8 to 243. The rows
        // repeat in threes: red moves by -25, 0 and +25 and blue the opposite way by 15, so the
        // middle row is grey. The clamp is needed at both ends, for 8 - 25 and 243 + 25.
        const int level = 8 + (x * 240) / w;
        return std::clamp(level + (c == 2 ? 25 : c == 0 ? -15 : 0) * ((y % 3) - 1), 0, 255);
    });
}

// Right and Bottom lie one past the last pixel although the editor takes them as inclusive, so the
// calls rely on the rectangle being cut to the picture. An empty bitmap gives a rectangle of
// zeros.
TRect Whole(const TBitmap& b) { return TRect{0, 0, b.Width(), b.Height()}; }

TEST(SmartCorrections, ZeroAmountsLeaveThePictureUntouched) {
    // The strengths are 0 while the other arguments keep ordinary values, so an unchanged picture
    // comes from the amounts alone.
    const std::vector<std::pair<const char*, std::function<void(Tbitmapeditor&, TBitmap&)>>> calls = {
        {"SmartFlash", [](Tbitmapeditor& e, TBitmap& b) { e.SmartFlash(&b, Whole(b), 0, 0, 3, kPer, 0, kReduced); }},
        {"ReduceHighlights", [](Tbitmapeditor& e, TBitmap& b) { e.ReduceHighlights(&b, Whole(b), 0, 3, kPer, 0, kReduced); }},
        {"FillLight", [](Tbitmapeditor& e, TBitmap& b) { e.FillLight(&b, Whole(b), 0, 0, 3, 1, kLum, kLum, 0, kReduced); }},
        {"CompressMidtones", [](Tbitmapeditor& e, TBitmap& b) { e.CompressMidtones(&b, Whole(b), 0, -1, kReduced); }},
        {"DecontrastNegativeOverlay", [](Tbitmapeditor& e, TBitmap& b) { e.DecontrastNegativeOverlay(&b, Whole(b), 0, true); }},
        {"SmartContrast", [](Tbitmapeditor& e, TBitmap& b) { e.SmartContrast(&b, Whole(b), 0); }},
    };
    for (const auto& [name, call] : calls) {
        TBitmap picture, before;
        TonePicture(picture);
        before.Assign(picture);
        Tbitmapeditor editor;
        call(editor, picture);
        EXPECT_EQ(PixelBytes(picture), PixelBytes(before)) << name;
        // A missing picture is no failure either.
        TBitmap empty;
        // Nothing is compared afterwards: the test is that the call returns without throwing on a
        // bitmap that was given no size.
        call(editor, empty);
    }
}

TEST(SmartCorrections, RadiusBelowOneWorksAsOne) {
    const std::vector<std::pair<const char*, std::function<void(TBitmap&, int)>>> calls = {
        {"SmartFlash", [](TBitmap& b, int r) { Tbitmapeditor().SmartFlash(&b, Whole(b), 120, 200, r, kPer, 0, kReduced); }},
        {"ReduceHighlights", [](TBitmap& b, int r) { Tbitmapeditor().ReduceHighlights(&b, Whole(b), 200, r, kPer, 0, kReduced); }},
        {"FillLight", [](TBitmap& b, int r) { Tbitmapeditor().FillLight(&b, Whole(b), 150, 90, r, 1, kLum, kLum, 0, kReduced); }},
    };
    for (const auto& [name, call] : calls) {
        TBitmap one, zero, negative, before;
        TonePicture(one);
        before.Assign(one);
        zero.Assign(one);
        negative.Assign(one);
        // Radius 1 is the reference for the other two, and all three start from the same pixels.
        call(one, 1);
        call(zero, 0);
        call(negative, -4);
        // Shows that the effect really acts on this picture; three untouched copies would
        // otherwise pass the two comparisons below.
        EXPECT_NE(PixelBytes(one), PixelBytes(before)) << name;
        EXPECT_EQ(PixelBytes(zero), PixelBytes(one)) << name;
        EXPECT_EQ(PixelBytes(negative), PixelBytes(one)) << name;
    }
}

// Fill Light built from its parts: the dark-tones mask of the area, the fill curve, the
// saturation step and the back light through the inverted mask at the given strengths.
void FillLightByHand(TBitmap& picture, int fill, int back, bool lowerSaturation, int backStrength) {
    const TRect r = Whole(picture);
    Tbitmapeditor e;
    TBitmap area;
    // The mask is built from a copy taken before any change, so it describes the original dark
    // tones even while the picture is being altered.
    CopyBitmapRect(area, picture, r);
    TBEMask mask;
    // Radius 2 and the reduced mask must match the arguments of the FillLight call that this is
    // compared with.
    mask.BuildDarkTonesMask(&area, 2, TBeMaskInvert::No, kReduced);
    TBitmap work;
    work.Assign(picture);
    e.ApplyToneCallbacks(&work, r, nullptr, nullptr, nullptr, ShadowLiftMix25, kLum);
    // The division is on whole numbers: a fill of 51 lowers the saturation by 8, one of 120 by 20.
    // It has to come after the tone curve and before the merge.
    if (lowerSaturation) e.AdjustSaturation(&work, r, -(fill / 6));
    mask.MergeThroughMask(&picture, &work, TStrength255(static_cast<uint8_t>(fill)), TBeBlendMode::Replace,
                          TBeMergeSource::SamePosition);
    if (back == 0) return;
    // The same mask is turned over, not built again, so the back light acts where the fill light
    // did not, judged by the original tones.
    mask.Invert();
    // The working copy is reloaded from the merged picture, so the back light continues from the
    // result of the fill light instead of discarding it.
    work.Assign(picture);
    e.ApplyToneCallbacks(&work, r, nullptr, nullptr, nullptr, PresetCurve9Value, kLum);
    mask.MergeThroughMask(&picture, &work, TStrength255(static_cast<uint8_t>(backStrength)), TBeBlendMode::Replace,
                          TBeMergeSource::SamePosition);
}

TEST(SmartCorrections, FillLightLowersSaturationOnlyAboveFiftyAndHalvesTheBackLight) {
    // backStrength is the halved back amount that the merge should use. The fills 50 and 51 sit on
    // both sides of the saturation limit. With 103 / 2 = 51.5 going to 52 while 50.5 goes to 50,
    // the pair tells rounding to even from both truncating and rounding up.
    struct TCase { int fill, back; bool lowers; int backStrength; };
    // 101 / 2 = 50.5 rounds to the even 50.
    for (const TCase& c : {TCase{50, 0, false, 0}, TCase{51, 0, true, 0}, TCase{120, 101, true, 50},
                           TCase{30, 103, false, 52}}) {
        // Strong colours in the dark tones, where the fill light acts most.
        TBitmap picture, expected;
        FillBitmap(picture, pf24bit, 48, 36, [](int x, int y, int c) {
            // Green runs from 10 to 129, red lies 90 above it and blue is a quarter of it, so
            // level 40 gives red 130, green 40, blue 10. Colours this strong make a missing or
            // extra saturation step visible in the bytes.
            const int level = 10 + (x * 5 + y * 3) % 120;
            return c == 2 ? std::min(255, level + 90) : c == 1 ? level : level / 4;
        });
        expected.Assign(picture);
        Tbitmapeditor().FillLight(&picture, Whole(picture), c.fill, c.back, 2, 1, kLum, kLum, 0, kReduced);
        FillLightByHand(expected, c.fill, c.back, c.lowers, c.backStrength);
        EXPECT_EQ(PixelBytes(picture), PixelBytes(expected)) << c.fill << " " << c.back;
    }
}

TEST(SmartCorrections, FillLightReportsItsStepsAndEndsWithZero) {
    TBitmap picture;
    TonePicture(picture);
    Tbitmapeditor editor;
    std::vector<int> reports;
    editor.OnProgress = [&](TObject*, int percent) { reports.push_back(percent); };
    editor.FillLight(&picture, Whole(picture), 100, 100, 2, 1, kLum, kLum, 0, kReduced);
    ASSERT_FALSE(reports.empty());
    // The first report and the last are fixed, while 65 and 100 need only occur somewhere, so
    // further reports in between do not break the test. The 100 is not the end: a closing 0
    // follows it.
    EXPECT_EQ(reports.front(), 25);
    EXPECT_NE(std::find(reports.begin(), reports.end(), 65), reports.end());
    EXPECT_NE(std::find(reports.begin(), reports.end(), 100), reports.end());
    EXPECT_EQ(reports.back(), 0);
}

TEST(SmartCorrections, FlashAndHighlightsReachTheLastRowAndColumn) {
    // A dark picture for the flash, a bright one for the highlights: every pixel of the
    // rectangle changes, its last row and column included, and nothing outside it.
    struct TCase {
        const char* name;
        int level;
        std::function<void(TBitmap&, const TRect&)> call;
    };
    const TCase cases[] = {
        {"SmartFlash", 35, [](TBitmap& b, const TRect& r) { Tbitmapeditor().SmartFlash(&b, r, 0, 255, 1, kPer, 0, kReduced); }},
        {"ReduceHighlights", 240,
         [](TBitmap& b, const TRect& r) { Tbitmapeditor().ReduceHighlights(&b, r, 255, 1, kPer, 0, kReduced); }},
    };
    for (const TCase& c : cases) {
        TBitmap picture;
        // One grey level for the whole picture means that any difference from c.level is a change
        // made by the call, with no need for a copy to compare with.
        FillBitmap(picture, pf24bit, 40, 30, [&](int, int, int) { return c.level; });
        const TRect r{5, 4, 24, 19};  // inclusive limits
        c.call(picture, r);
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x) {
                const bool inside = x >= 5 && x <= 24 && y >= 4 && y <= 19;
                // Compares two truths, so it fails both for a pixel inside that was missed and for
                // one outside that was touched. The rectangle covers 20 columns and 16 rows.
                EXPECT_EQ(At(picture, x, y, 1) != c.level, inside) << c.name << " " << x << "," << y;
            }
    }
}

TEST(SmartCorrections, SmallMidtonesCompressionSkipsTheInversePass) {
    for (int amount : {5, 40}) {
        TBitmap picture, firstPass;
        TonePicture(picture, 60, 40);
        // The copy is taken before the compression runs, so the first pass can be rebuilt from the
        // same start.
        firstPass.Assign(picture);
        Tbitmapeditor().CompressMidtones(&picture, Whole(picture), amount, 2, kReduced);
        // The first pass alone: the contrast through the midtones mask.
        Tbitmapeditor e;
        TBitmap area, work;
        CopyBitmapRect(area, firstPass, Whole(firstPass));
        TBEMask mask;
        // The radius of 2 matches the one passed to CompressMidtones above. The mask comes from
        // the original area, not from the picture with more contrast.
        mask.BuildMidtonesMask(&area, 2, TBeMaskInvert::No, kReduced);
        work.Assign(firstPass);
        e.AdjustContrast(&work, Whole(work), amount, TbeToneTarget::AllChannels);
        mask.MergeThroughMask(&firstPass, &work, TStrength255(255), TBeBlendMode::HsvSaturation,
                              TBeMergeSource::SamePosition);
        // The amounts 5 and 40 lie on the two sides of 10. Below it the whole correction must
        // equal the first pass byte for byte; above it the inverse pass has to leave a trace.
        if (amount < 10)
            EXPECT_EQ(PixelBytes(picture), PixelBytes(firstPass));
        else
            EXPECT_NE(PixelBytes(picture), PixelBytes(firstPass));
    }
}

// Tone zones whose masks depend on the radius: dark and bright blocks on a midtone ground.
void ZonePicture(TBitmap& b, int w, int h) {
    FillBitmap(b, pf24bit, w, h, [](int x, int y, int c) {
        // Blocks of 37 x 29 pixels take the levels 25, 235 and 120 in turn. The texture adds 0 to
        // 10 and the channel up to 6, so the highest value is 251 and nothing is clipped.
        const int zone = ((x / 37) + (y / 29)) % 3;
        return (zone == 0 ? 25 : zone == 1 ? 235 : 120) + 3 * c + (x * 7 + y * 3) % 11;
    });
}

TEST(SmartCorrections, DynamicRangeTakesItsRadiusFromThePictureSize) {
    // (W + H) / 800 = 2.6 rounds to 3, where a truncating division would give 2.
    TBitmap automatic, three, two;
    ZonePicture(automatic, 1040, 1040);
    three.Assign(automatic);
    two.Assign(automatic);
    const TbeDynamicRangeAmounts full;
    Tbitmapeditor e;
    // The radius of -1 asks for the automatic one; the next two calls differ from this one in the
    // radius alone.
    e.ExpandDynamicRange(&automatic, Whole(automatic), full, TbeRangeStrength::Gentle, TbeStretchFirst::Yes, nullptr, -1);
    e.ExpandDynamicRange(&three, Whole(three), full, TbeRangeStrength::Gentle, TbeStretchFirst::Yes, nullptr, 3);
    e.ExpandDynamicRange(&two, Whole(two), full, TbeRangeStrength::Gentle, TbeStretchFirst::Yes, nullptr, 2);
    EXPECT_EQ(PixelBytes(automatic), PixelBytes(three));
    // Proves that radii 2 and 3 give different pictures here. If they did not, the equality above
    // would say nothing about the rounding.
    EXPECT_NE(PixelBytes(automatic), PixelBytes(two));
}

TEST(SmartCorrections, DynamicRangeWidensTheTonesOfADullPicture) {
    TBitmap picture;
    // The tones cover 80 to 183, which leaves room on both sides for the range to grow.
    FillBitmap(picture, pf24bit, 120, 90, [](int x, int y, int c) { return 80 + (x + 2 * y) % 100 + 2 * c; });
    TbeHistogram before, after;
    AnalyzeToneBands(before, &picture, Whole(picture), true);
    Tbitmapeditor().ExpandDynamicRange(&picture, Whole(picture), TbeDynamicRangeAmounts{}, TbeRangeStrength::Gentle,
                                       TbeStretchFirst::Yes, nullptr, -1);
    AnalyzeToneBands(after, &picture, Whole(picture), true);
    // Slot 4 of the limits belongs to the luminance, and the distance between its limits is the
    // tonal range. It must grow, but by how much is left open.
    EXPECT_GT(after.HighLimit[4] - after.LowLimit[4], before.HighLimit[4] - before.LowLimit[4]);
}

TEST(SmartCorrections, DecontrastAmountFollowsTheToneShares) {
    struct TCase { const char* name; std::function<int(int, int)> level; int expected; };
    const TCase cases[] = {
        // All luminance in the midtones: P = Q = −255, nothing to decontrast.
        {"mid grey", [](int, int) { return 128; }, 0},
        // A quarter deep shadow (30), half midtone, a quarter bright highlight (240):
        // P = round(63.75) = 64, Q = round(−19.125) = −19, round(22.4 − 12.35) = 10.
        {"three bands", [](int x, int) { return x < 10 ? 30 : x < 30 ? 128 : 240; }, 10},
        // Half dark, half bright: far beyond the top, clamped.
        {"two levels", [](int x, int) { return x < 20 ? 30 : 240; }, 255},
    };
    for (const TCase& c : cases) {
        TBitmap picture;
        // All three channels get the same value, so the luminance is the level itself, and the
        // shares follow from the columns: of 40, those below 10 are a quarter and those from 10 to
        // 29 are half.
        FillBitmap(picture, pf24bit, 40, 10, [&](int x, int y, int) { return c.level(x, y); });
        EXPECT_EQ(Tbitmapeditor().ComputeDecontrastAmount(&picture, Whole(picture)), c.expected) << c.name;
    }
}

TEST(SmartCorrections, AnalysesMatchTheTranscription) {
    struct TCase {
        const char* name;
        float S, M, H, DS, DH;
        int lumLow, lumHigh;
        std::array<int, 3> chLow, chHigh;
        TbeDynamicRangeAmounts amounts;
        TbeRangeStrength weights;
    };
    const TCase cases[] = {
        {"dull", 0.05f, 0.9f, 0.05f, 0.3f, 0.2f, 60, 190, {55, 58, 62}, {185, 192, 200}, {}, TbeRangeStrength::Gentle},
        {"deep shadows", 0.6f, 0.3f, 0.1f, 0.8f, 0.3f, 4, 200, {2, 3, 9}, {190, 205, 220}, {255, 200, 120, 0},
         TbeRangeStrength::Strong},
        {"bright sky", 0.1f, 0.35f, 0.55f, 0.2f, 0.7f, 20, 252, {18, 20, 25}, {248, 250, 254}, {180, 255, 255, 30},
         TbeRangeStrength::Gentle},
        {"balanced", 0.3f, 0.5f, 0.2f, 0.4f, 0.3f, 10, 240, {8, 10, 12}, {230, 240, 250}, {}, TbeRangeStrength::Gentle},
        {"dull with a dark limit", 0.1f, 0.8f, 0.1f, 0.3f, 0.3f, 12, 180, {10, 14, 20}, {170, 185, 200}, {},
         TbeRangeStrength::Gentle},
        {"contrasty", 0.45f, 0.1f, 0.45f, 0.5f, 0.5f, 2, 253, {1, 2, 3}, {250, 252, 254}, {}, TbeRangeStrength::Strong},
    };
    for (const TCase& c : cases) {
        // The histogram is filled by hand with the same numbers that go to the script, so the
        // planning is tested apart from the counting of pixels. Slot 4 is the luminance, slots 0
        // to 2 the channels.
        TbeHistogram h;
        h.ShadowShare[4] = c.S;
        h.MidtoneShare[4] = c.M;
        h.HighlightShare[4] = c.H;
        h.DeepShadowShare = c.DS;
        h.BrightHighlightShare = c.DH;
        h.LowLimit[4] = static_cast<uint8_t>(c.lumLow);
        h.HighLimit[4] = static_cast<uint8_t>(c.lumHigh);
        std::string args;
        char buffer[40];
        for (float f : {c.S, c.M, c.H, c.DS, c.DH}) {
            // Nine significant digits are enough to bring a float back exactly: 0.05f goes out as
            // 0.0500000007, the value the C++ side works with, and not as 0.05.
            std::snprintf(buffer, sizeof buffer, "%.9g ", static_cast<double>(f));
            args += buffer;
        }
        args += std::to_string(c.lumLow) + " " + std::to_string(c.lumHigh) + " ";
        // Sets both limits of a channel but appends just the low one, because the script is given
        // all three lows before the three highs. The highs follow in the loop after this one.
        for (size_t k = 0; k < 3; ++k) {
            h.LowLimit[k] = static_cast<uint8_t>(c.chLow[k]);
            h.HighLimit[k] = static_cast<uint8_t>(c.chHigh[k]);
            args += std::to_string(c.chLow[k]) + " ";
        }
        for (size_t k = 0; k < 3; ++k) args += std::to_string(c.chHigh[k]) + " ";
        // The last argument stands for the weights, 1 for gentle and 0 for strong. The arguments
        // are told apart by position, so their order here must follow the script.
        args += std::to_string(c.amounts.Strength) + " " + std::to_string(c.amounts.FlashStrength) + " " +
                std::to_string(c.amounts.ReduceStrength) + " " + (c.weights == TbeRangeStrength::Gentle ? "1" : "0");
        auto o = BeOracleTables(args, ZT_EFFECTS_SCRIPTS_DIR "/be_smart_oracle.py");
        // Stops at once if the script gave nothing, since o[...] below would quietly create an
        // empty list for a missing name.
        ASSERT_FALSE(o.empty()) << c.name;
        const TbeDynamicRangePlan r = PlanDynamicRange(h, c.amounts, c.weights);
        EXPECT_EQ((std::vector<int>{r.MergeStrength, r.FlashAmount, r.ReduceAmount, r.Shadows, r.Highlights}),
                  o["RangeAmounts"])
            << c.name;
        // Must come before the three reads by index, which would run past the end of a shorter
        // list.
        ASSERT_EQ(o["Range"].size(), 3u);
        // The table reader takes integers only, so the fractions arrive multiplied by 1e9: 0.25 as
        // 250000000. The tolerance of 2 is thus 2e-9. A fraction above about 2.147 would no longer
        // fit an int and would end the reading of its line.
        EXPECT_NEAR(r.Flash * 1e9, o["Range"][0], 2) << c.name;
        EXPECT_NEAR(r.Reduce * 1e9, o["Range"][1], 2) << c.name;
        EXPECT_NEAR(r.K * 1e9, o["Range"][2], 2) << c.name;
        const TbeHistogramStretch s = PlanHistogramStretch(h);
        EXPECT_EQ((std::vector<int>{s.NewLow[0], s.NewLow[1], s.NewLow[2]}), o["StretchLow"]) << c.name;
        EXPECT_EQ((std::vector<int>{s.NewHigh[0], s.NewHigh[1], s.NewHigh[2]}), o["StretchHigh"]) << c.name;
        // Single values are compared as lists of one, so a missing name fails as an empty list
        // instead of being read out of range.
        EXPECT_EQ(std::vector<int>{s.Hi}, o["StretchTop"]) << c.name;
        EXPECT_EQ(std::vector<int>{DecontrastAmountOf(h)}, o["Decontrast"]) << c.name;
    }
}

TEST(SmartCorrections, FixedCurvesMoveTheirTonesTheWayTheyShould) {
    // Smart Contrast spreads the midtones, Smart Decontrast pulls them together, Smart
    // Exposure lifts the shadows.
    auto spread = [](const TBitmap& b) {
        TbeHistogram h;
        AnalyzeToneBands(h, &b, Whole(b), true);
        int64_t sum = 0;
        // Weights the pixels by their distance from 128: ten pixels of level 100 add 10 * 28 =
        // 280. More contrast around the middle makes the sum larger, less makes it smaller.
        for (int level = 0; level < 256; ++level) sum += static_cast<int64_t>(h.Counts[level][4]) * std::abs(level - 128);
        return sum;
    };
    TBitmap base;
    // A grey ramp from 70 to 196 that reaches to both sides of 128 and stays off the ends, so the
    // tones can move outwards as well as inwards.
    FillBitmap(base, pf24bit, 64, 32, [](int x, int, int) { return 70 + x * 2; });
    TBitmap contrast, decontrast, exposure;
    contrast.Assign(base);
    decontrast.Assign(base);
    exposure.Assign(base);
    Tbitmapeditor e;
    e.SmartContrast(&contrast, Whole(contrast), 255);
    e.SmartDecontrast(&decontrast, Whole(decontrast), 255);
    e.SmartExposure(&exposure, Whole(exposure), 255, 50);
    EXPECT_GT(spread(contrast), spread(base));
    EXPECT_LT(spread(decontrast), spread(base));
    // The corner pixel has level 70, the darkest tone of the ramp, so it is where lifted shadows
    // should show.
    EXPECT_GT(At(exposure, 0, 0, 1), At(base, 0, 0, 1));
}

}  // namespace
