// The adjustment engine's preset tone curves, tone formulas and the table builders that
// turn a curve, a formula, control points or a callback into a 256-entry table.
#include <cmath>
#include <cstdlib>

#include "effects/bitmap_editor.h"
#include "platform/arith.h"

namespace {
// Control points of the eleven preset curves; the fractional values are single-precision
// numbers kept as doubles.
TCurveDoublePointsarray PresetPoints(int32_t number) {
    // Each pair is an input level and the output level the curve gives it. All the lists rise in x
    // and run from (0, 0) to (255, 255), so every preset keeps black and white in place.
    auto p = [](float x, float y) { return TCurveDoublePoint{static_cast<double>(x), static_cast<double>(y)}; };
    switch (number) {
        case 0: return {p(0, 0), p(18, 64), p(32, 90), p(64, 112), p(96, 122), p(128, 128), p(192, 144), p(224, 160),
                        p(247, 192), p(251, 224), p(255, 255)};
        case 1: return {p(0, 0), p(32, 4), p(64, 8), p(96, 32), p(112, 64), p(128, 128), p(144, 192), p(160, 224),
                        p(192, 250), p(224, 253), p(255, 255)};
        case 2: return {p(0, 0), p(30.26978f, 58.90823f), p(127.5f, 127.5f), p(205.4676f, 171.0759f), p(255, 255)};
        case 3: return {p(0, 0), p(18.34532f, 3.227848f), p(42.19424f, 14.52532f), p(75.21582f, 50.03164f),
                        p(165.1079f, 187.2152f), p(213.723f, 238.8607f), p(240, 251), p(255, 255)};
        case 4: return {p(0, 0), p(29.69178f, 8.25f), p(59.38356f, 24.75f), p(93.44178f, 57.75f), p(153.6986f, 153),
                        p(170.2911f, 171), p(192, 192), p(217, 217), p(255, 255)};
        case 5: return {p(0, 0), p(22.70548f, 23.25f), p(38.42466f, 39.75f), p(65.49657f, 65.25f), p(96.93493f, 99),
                        p(134, 163), p(172, 214), p(205, 238), p(255, 255)};
        case 6: return {p(0, 0), p(14.84589f, 35.25f), p(28.81849f, 69.75f), p(58.51027f, 131.25f),
                        p(93.44178f, 185.25f), p(114.4007f, 204.75f), p(137.9794f, 216.75f), p(184.6552f, 228.48f),
                        p(255, 255)};
        case 7: return {p(0, 0), p(10.83012f, 23.28261f), p(26.58301f, 63.19565f), p(45.28957f, 113.087f),
                        p(64.9807f, 155.2174f), p(205.7753f, 255), p(255, 255)};
        case 8: return {p(0, 0), p(31.24506f, 103.2911f), p(54.42688f, 151.7089f), p(154.2095f, 255), p(255, 255)};
        case 9: return {p(0, 0), p(112.8854f, 84.73101f), p(237, 203), p(255, 255)};
        // Serves number 10 and would also answer any other number; PresetToneCurves asks only for
        // 0 to 10.
        default: return {p(0, 0), p(32.90322f, 58.69811f), p(66.72043f, 132.7924f), p(106.9355f, 192.4528f),
                         p(160, 217), p(255, 255)};
    }
}

// The index is not checked, so number must be 0 to 10. The spline is worked out in double and
// narrowed to float only at the end.
float CurveValue(int32_t number, float x) { return static_cast<float>(EvaluateSpline(PresetToneCurves()[number], x)); }

uint8_t TableEntry(float value) { return static_cast<uint8_t>(ClampedRound(value, 0, 255)); }

// w is the share of curve 7 and the rest comes from curve 8: a w of 0.25 takes a quarter of the
// one and three quarters of the other.
float ShadowLiftMix(float x, float w) { return w * PresetCurve7Value(x) + (1 - w) * PresetCurve8Value(x); }
}  // namespace

const std::array<TCurveDSplinevector, 11>& PresetToneCurves() {
    // Built once, on first use from any thread, and read-only afterwards.
    static const std::array<TCurveDSplinevector, 11> curves = [] {
        std::array<TCurveDSplinevector, 11> built;
        // The position in the array is the preset's number, which CurveValue relies on when it
        // indexes with it.
        for (int32_t number = 0; number < 11; ++number) BuildNaturalSpline(built[number], PresetPoints(number));
        return built;
    }();
    return curves;
}

// Forces the static in PresetToneCurves to be built at a moment the program chooses, instead of
// during the first adjustment. Calling it again builds nothing.
void InitBEClassesLibrary() { (void)PresetToneCurves(); }

float PresetCurve2Value(float x) { return CurveValue(2, x); }
float PresetCurve3Value(float x) { return CurveValue(3, x); }
float PresetCurve4Value(float x) { return CurveValue(4, x); }
float PresetCurve5Value(float x) { return CurveValue(5, x); }
float PresetCurve7Value(float x) { return CurveValue(7, x); }
float PresetCurve8Value(float x) { return CurveValue(8, x); }
float PresetCurve9Value(float x) { return CurveValue(9, x); }
float PresetCurve10Value(float x) { return CurveValue(10, x); }
float ShadowLiftMix25(float x) { return ShadowLiftMix(x, 0.25f); }
float ShadowLiftMix35(float x) { return ShadowLiftMix(x, 0.35f); }
float ShadowLiftMix55(float x) { return ShadowLiftMix(x, 0.55f); }
float ShadowLiftMix72(float x) { return ShadowLiftMix(x, 0.72f); }
float ShadowLiftMix80(float x) { return ShadowLiftMix(x, 0.80f); }

// Mixes the level with a preset curve by the square root of the amount, so small amounts already
// show: 32 gives w = 0.5, half curve and half unchanged level, and 128 gives the curve alone.
// Beyond ±128 w exceeds 1 and the mix runs past the curve.
float ContrastCurveValue(float x, int32_t Amount) {
    if (Amount == 0) return x;
    const float w = std::sqrt(static_cast<float>(std::abs(Amount)) / 128.0f);
    // Curve 3 is steep around the middle and raises contrast; curve 2 is flat there and lowers it.
    // The sign only picks the curve, since w comes from the absolute amount.
    const float curve = Amount > 0 ? PresetCurve3Value(x) : PresetCurve2Value(x);
    return w * curve + x * (1 - w);
}

// A linear mix: 0 returns x, 255 returns curve 4 alone. That curve lies below the diagonal in the
// dark levels, so a positive Amount darkens them, while a negative one gives the curve a negative
// weight and lifts them: at -51, level 59.4 (curve value 24.75) becomes about 66.3.
float ShadowsCurveMix(float x, int32_t Amount) {
    return (PresetCurve4Value(x) * static_cast<float>(Amount) + x * static_cast<float>(255 - Amount)) / 255.0f;
}

// The same mix with curve 5, which stays near the diagonal up to about level 97 and rises above it
// beyond: level 172 becomes 214 at the full 255.
float HighlightsCurveMix(float x, int32_t Amount) {
    return (PresetCurve5Value(x) * static_cast<float>(Amount) + x * static_cast<float>(255 - Amount)) / 255.0f;
}

// Returns the shifted level without limiting it to 0..255; the table builder does that through
// TableEntry. Other callers must expect values outside the range.
float ToneShiftValue(TbeToneShiftMode Mode, float Amount, float Value) {
    if (std::abs(Amount) < 0.01f) return Value;
    const float v = Value, a = Amount;
    switch (Mode) {
        // Moves the level by a fraction of its distance to white: an amount of 51 is a fifth, so
        // 155 becomes 175, and 255 stays put.
        case TbeToneShiftMode::TowardWhite: return v + a * (255 - v) / 255;
        // Adds 2·a·v·(255 − v) / 255², which is zero at black and white and largest in the middle,
        // where it reaches half the amount: 100 raises 127.5 to 177.5.
        case TbeToneShiftMode::MidtoneLift: return (255 * v + v * (a * (255 - v) * 2) / 255) / 255;
        // Scales the level by 1 + a/255, so 51 multiplies by 1.2 and black stays black.
        case TbeToneShiftMode::Gain: return v + a * v / 255;
        case TbeToneShiftMode::Offset: return v + a;
        default: return v;
    }
}

float ExposureShiftValue(float Amount, float Value) {
    // Besides saving the power function, this returns negative values as they are, whereas
    // ExposureGammaValue raises them to 0.
    if (std::abs(Amount) < 0.01f) return Value;
    return ExposureGammaValue(Value, Amount);
}

float ExposureGammaValue(float Value, float Amount) {
    // The exponent is 1 at amount 0 and falls as the amount grows: 255 gives 1.05/2.05, about
    // 0.51, which takes level 64 to about 126. Amount must stay above -267.75, where the divisor
    // reaches zero. The max keeps a negative base, which would yield NaN, out of pow.
    return 255.0f * std::pow(std::max(Value, 0.0f) / 255.0f, 1.05f / (Amount / 255.0f + 1.05f));
}

TbeToneCallback CallToneFunction(TbeToneFunction ToneFunction) {
    // A missing function becomes a working identity callback, so BuildCallbackTable sees a
    // callable and fills the table with unchanged levels through its ordinary loop.
    if (!ToneFunction) return [](float x) { return x; };
    return [ToneFunction](float x) { return ToneFunction(x); };
}

void Tbitmapeditor::BuildToneShiftTable(TbeTable& Table, int32_t Amount, TbeToneShiftMode Mode) {
    for (int i = 0; i < 256; ++i)
        Table[i] = TableEntry(ToneShiftValue(Mode, static_cast<float>(Amount), static_cast<float>(i)));
}

void Tbitmapeditor::BuildContrastTable(TbeTable& Table, int32_t Amount) {
    for (int i = 0; i < 256; ++i) Table[i] = TableEntry(ContrastCurveValue(static_cast<float>(i), Amount));
}

void Tbitmapeditor::BuildShadowsTable(TbeTable& Table, int32_t Amount) {
    for (int i = 0; i < 256; ++i) Table[i] = TableEntry(ShadowsCurveMix(static_cast<float>(i), Amount));
}

void Tbitmapeditor::BuildHighlightsTable(TbeTable& Table, int32_t Amount) {
    for (int i = 0; i < 256; ++i) Table[i] = TableEntry(HighlightsCurveMix(static_cast<float>(i), Amount));
}

void Tbitmapeditor::BuildSplineTable(TbeTable& Table, const TbeDpointarray& Points) {
    TCurveDSplinevector spline;
    BuildNaturalSpline(spline, Points);
    if (spline.empty()) {  // no usable point: the curve changes nothing
        BuildIdentityTable(Table);
        return;
    }
    // The curve is read at whole levels only, so a control point between two levels shapes its
    // neighbours without having an entry of its own.
    for (int i = 0; i < 256; ++i) Table[i] = static_cast<uint8_t>(EvaluateSplineByte(spline, i));
}

void Tbitmapeditor::BuildCallbackTable(TbeTable& Table, const TbeToneCallback& Callback) {
    if (!Callback) {
        BuildIdentityTable(Table);
        return;
    }
    // The callback runs once per level in rising order, never per pixel here, and may return
    // values outside 0..255, since TableEntry limits them.
    for (int i = 0; i < 256; ++i) Table[i] = TableEntry(Callback(static_cast<float>(i)));
}

void Tbitmapeditor::BuildToneCallbackTable(TbeTable& Table, TbeToneFunction ToneFunction) {
    BuildCallbackTable(Table, CallToneFunction(ToneFunction));
}
