// Preset tone curves and the tone tables built from them, against a python3 transcription
// (scipy's natural spline through the same single-precision points, the mixes in float32).
#include <gtest/gtest.h>

#include <cmath>

#include "be_oracle.h"
#include "effects/bitmap_editor.h"

namespace {
// Widens the entries to int, so a table compares directly with the oracle's vectors and a mismatch
// prints as numbers.
std::vector<int> AsVector(const TbeTable& t) { return {t.begin(), t.end()}; }

TEST(BeCurves, PresetTablesMatchTheTranscription) {
    const auto expected = BeOracleTables("curves");
    // Stops here if the oracle gave nothing, since every comparison below looks its table up by
    // key with at().
    ASSERT_FALSE(expected.empty());
    TbeTable t;
    // 200 goes past 128, the amount at which the table equals the preset curve itself, so mixes
    // beyond the full curve are compared too.
    for (int32_t amount : {128, -128, 64, -64, 200, -30}) {
        Tbitmapeditor::BuildContrastTable(t, amount);
        EXPECT_EQ(AsVector(t), expected.at("contrast" + std::to_string(amount))) << amount;
    }
    for (int32_t amount : {255, 100}) {
        Tbitmapeditor::BuildShadowsTable(t, amount);
        EXPECT_EQ(AsVector(t), expected.at("shadows" + std::to_string(amount)));
        Tbitmapeditor::BuildHighlightsTable(t, amount);
        EXPECT_EQ(AsVector(t), expected.at("highlights" + std::to_string(amount)));
    }
    // ±128 are the preset curves themselves, 255 the shadows and highlights curves.
    Tbitmapeditor::BuildContrastTable(t, 128);
    EXPECT_EQ(AsVector(t), expected.at("curve3"));
    Tbitmapeditor::BuildContrastTable(t, -128);
    EXPECT_EQ(AsVector(t), expected.at("curve2"));
    Tbitmapeditor::BuildShadowsTable(t, 255);
    EXPECT_EQ(AsVector(t), expected.at("curve4"));
    Tbitmapeditor::BuildHighlightsTable(t, 255);
    EXPECT_EQ(AsVector(t), expected.at("curve5"));
}

TEST(BeCurves, PresetCurvesPassThroughTheirPoints) {
    struct {
        float (*curve)(float);
        float x, y;
    } cases[] = {{PresetCurve2Value, 127.5f, 127.5f}, {PresetCurve3Value, 240, 251},   {PresetCurve4Value, 192, 192},
                 {PresetCurve5Value, 134, 163},       {PresetCurve7Value, 205.7753f, 255}, {PresetCurve8Value, 154.2095f, 255},
                 {PresetCurve9Value, 237, 203},       {PresetCurve10Value, 160, 217},  {PresetCurve9Value, -4, 0},
                 {PresetCurve10Value, 300, 255}};
    // The last two cases lie outside the byte range: -4 has to give 0 and 300 has to give 255, so
    // the curves hold their ends there instead of running on. The tolerance allows for
    // single-precision arithmetic.
    for (const auto& c : cases) EXPECT_NEAR(c.curve(c.x), c.y, 1e-3) << c.x;
    EXPECT_EQ(PresetToneCurves().size(), 11u);
    EXPECT_EQ(PresetToneCurves()[0].size(), 11u);
    EXPECT_NEAR(ShadowLiftMix25(50), 0.25f * PresetCurve7Value(50) + 0.75f * PresetCurve8Value(50), 1e-4);
}

TEST(BeCurves, ToneShiftTablesMatchTheTranscription) {
    const auto expected = BeOracleTables("toneshift");
    TbeTable t;
    for (int mode = 0; mode < 4; ++mode) {
        for (int32_t amount : {95, -60, 200}) {
            // The mode's number becomes part of the oracle's key, for example "shift2_-60", so
            // renumbering the enumeration would compare a table with another mode's result.
            Tbitmapeditor::BuildToneShiftTable(t, amount, static_cast<TbeToneShiftMode>(mode));
            EXPECT_EQ(AsVector(t), expected.at("shift" + std::to_string(mode) + "_" + std::to_string(amount)));
        }
        // Amount 0 has to leave each level where it is, whichever mode is chosen.
        Tbitmapeditor::BuildToneShiftTable(t, 0, static_cast<TbeToneShiftMode>(mode));
        for (int i = 0; i < 256; ++i) ASSERT_EQ(t[i], i) << mode;
    }
    Tbitmapeditor::BuildToneShiftTable(t, 95, TbeToneShiftMode::Offset);
    // Offset adds the amount and limits the sum: 200 + 95 = 295 becomes 255, while 10 + 95 stays
    // 105.
    EXPECT_EQ(t[200], 255);
    EXPECT_EQ(t[10], 105);
    for (float v : {0.0f, 77.0f, 255.0f}) EXPECT_FLOAT_EQ(ToneShiftValue(TbeToneShiftMode::TowardWhite, 255, v), 255);
    // Toward black: v - (255 - v), so the lower half of the levels ends at 0.
    Tbitmapeditor::BuildToneShiftTable(t, -255, TbeToneShiftMode::TowardWhite);
    // 100 - 155 = -55 is limited to 0, 200 - 55 gives 145, and 255 has no distance to white left,
    // so it stays.
    EXPECT_EQ(t[100], 0);
    EXPECT_EQ(t[200], 145);
    EXPECT_EQ(t[255], 255);
}

TEST(BeCurves, SplineAndCallbackTables) {
    TbeTable t;
    // A spline through two points is a straight line, here the identity.
    Tbitmapeditor::BuildSplineTable(t, {{0, 0}, {255, 255}});
    for (int i = 0; i < 256; ++i) ASSERT_EQ(t[i], i);
    Tbitmapeditor::BuildSplineTable(t, {{0, 0}, {60, 250}, {120, 255}, {255, 255}});  // rises above 255
    EXPECT_EQ(t[100], 255);
    EXPECT_EQ(t[255], 255);
    // Results are limited to a byte rather than wrapped: 10 gives -80 and ends at 0, 100 gives
    // 100, and 250 gives 400 and ends at 255.
    Tbitmapeditor::BuildCallbackTable(t, [](float x) { return x * 2 - 100; });
    EXPECT_EQ(t[10], 0);
    EXPECT_EQ(t[100], 100);
    EXPECT_EQ(t[250], 255);
    // Without a callback the table is the identity.
    Tbitmapeditor::BuildToneCallbackTable(t, nullptr);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(t[i], i);
    Tbitmapeditor::BuildToneCallbackTable(t, [](float x) { return 255 - x; });
    EXPECT_EQ(t[5], 250);
}

TEST(BeCurves, Exposure) {
    // Compared exactly: an exposure this close to zero has to hand the value back unchanged, not
    // merely nearly so.
    EXPECT_EQ(ExposureShiftValue(0.005f, 123.25f), 123.25f);
    for (float v : {0.0f, 64.0f, 200.0f, 255.0f}) EXPECT_NEAR(ExposureGammaValue(v, 0), v, 1e-3);
    EXPECT_GT(ExposureShiftValue(100, 64), 64);
    EXPECT_LT(ExposureShiftValue(-100, 64), 64);
}
}  // namespace
