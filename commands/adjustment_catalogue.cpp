// Each adjustment's step reads the page's sliders s1, s2, s3 and options and calls one or
// two engine operations over the processing rectangle. The engine (Tbitmapeditor) takes
// inclusive rectangles, the pixel library (Tmypix) right and bottom exclusive ones.
#include "commands/adjustment_catalogue.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "commands/curves_model.h"
#include "effects/be_histogram.h"
#include "effects/be_mask.h"
#include "effects/bitmap_editor.h"
#include "effects/gradients.h"
#include "effects/mypix.h"
#include "imaging/imvora_proc.h"
#include "platform/arith.h"
#include "platform/vcl_bitmap.h"

namespace {

using S = TAdjustmentSlider;
// A slider without a caption reports Shown() as false, so pages fill their unused places with
// this.
constexpr S kNone{};
constexpr S kPlusMinus100(std::string_view caption) { return S{caption, -100, 100, 0}; }
constexpr S kByte(std::string_view caption) { return S{caption, 0, 255, 0}; }
constexpr S kSigned255(std::string_view caption) { return S{caption, -255, 255, 0}; }
constexpr S kSigned128(std::string_view caption) { return S{caption, -128, 128, 0}; }

// Indexed by id.
constexpr std::array<TAdjustmentPage, kAdjustmentIdCount> kPages{{
    {0, "Decontrast (Negative Overlay)", {kByte("- Amount +"), kNone, kNone}, aoOnlyMidtones},
    {1, "Dynamic Range", {kByte("- Dynamic Range Amount +"), kSigned255("- Exposure +"), kNone}, aoZoneSize},
    {2, "Smart Flash/ Reduce Highlights",
     {kByte("- Base Flash +"), kByte("- Extra Flash +"), kByte("- Reduce Highlights +")}, aoZoneSize},
    {3, "Midtones Compression", {kByte("- Midtones Compression"), kNone, kNone}, aoZoneSize},
    {4, "Fill Light/ Back Light /Contrast",
     {kByte("- Fill Light +"), kByte("- Back Light +"), kPlusMinus100("- Contrast +")}, aoZoneSize},
    {5, "Gamma & Levels ",
     {kPlusMinus100("- Gamma Correction +"), kByte("- Shadows Level +"), kByte("- Highlights Level +")}, aoNone},
    {6, "Histogram Stretch ", {kByte("- Min. value  +"), S{"- Max. value +", 0, 255, 255}, kNone}, aoHistogram},
    {7, "Shadows - Midlights - Hilights ",
     {kPlusMinus100("- Shadows +"), kPlusMinus100("- Midlights +"), kPlusMinus100("- Highlights +")}, aoNone},
    {8, "Exposure/ Contrast ",
     {kSigned255("- Exposure +"), kSigned255("- Dynamic Contrast +"), kSigned255("- Levels Contrast +")}, aoNone},
    {9, "", {kNone, kNone, kNone}, aoNone},
    {10, "Curves ", {kNone, kNone, kNone}, aoCurves},
    {11, "None", {kNone, kNone, kNone}, aoNone},
    {12, "RGB Channels",
     {kSigned128("- Red Channel +"), kSigned128("- Green Channel +"), kSigned128("- Blue Channel +")}, aoPreserveLum},
    {13, "Color Balance - RGB ", {kSigned128("- Red +"), kSigned128("- Green +"), kSigned128("- Blue +")}, aoToneRange},
    {14, "Color Balance - CMY ", {kSigned128("- Cyan +"), kSigned128("- Magenta +"), kSigned128("- Yellow +")},
     aoToneRange},
    {15, "Saturation ",
     {S{"- Red saturation +", -100, 255, 0}, S{"- Green saturation +", -100, 255, 0},
      S{"- Blue saturation +", -100, 255, 0}},
     aoLinked},
    {16, "Hue / Saturation ",
     {S{"-   Hue   +", -180, 180, 0}, kPlusMinus100("- Luminosity +"), kPlusMinus100("- Saturation +")}, aoColorSpace},
    {17, "Color Temperature", {kSigned255("Warmer    <- Color Temperature ->   Colder "), kNone, kNone}, aoNone},
    {18, "Calibrate Colors", {kNone, kNone, kNone}, aoReplaceColors | aoCalibrate},
    {19, "Color Replacement", {S{"- Tolerance +", 0, 100, 0}, kNone, kNone}, aoReplaceColors},
    {20, "Grayscale",
     {S{"- Red Weight +", 0, 100, 30}, S{"- Green Weight +", 0, 100, 60}, S{"- Blue Weight +", 0, 100, 10}}, aoNone},
    {21, "Invert Colors", {kNone, kNone, kNone}, aoNone},
    {22, "Optimized Palette", {S{"- Number of Colors +", 4, 1000, 4}, kNone, kNone}, aoNone},
}};

// Runs at compile time through the static_assert below. AdjustmentPage indexes kPages directly
// with the id, so a row inserted or moved out of place would show one adjustment's page for
// another; this turns that into a build error.
constexpr bool PagesInIdOrder() {
    for (int32_t i = 0; i < kAdjustmentIdCount; ++i)
        if (kPages[static_cast<size_t>(i)].Id != i) return false;
    return true;
}
static_assert(PagesInIdOrder(), "the page table is indexed by id");

// Byte indexes of a pixel and of TbeChannelAmounts.
constexpr size_t kBlueByte = 0, kGreenByte = 1, kRedByte = 2;

// Callers name the amounts as red, green, blue while the array is laid out blue first; going
// through the byte constants keeps the two orders from being mixed up.
TbeChannelAmounts Amounts(int32_t red, int32_t green, int32_t blue) {
    TbeChannelAmounts a{};
    a[kRedByte] = red;
    a[kGreenByte] = green;
    a[kBlueByte] = blue;
    return a;
}

// The division is an integer one and drops the fraction towards zero before the sign is applied:
// 25 with divisor 2 and sign -1 gives -12.
TbeChannelAmounts Amounts(const TAdjustmentTriple& t, int32_t divisor, int32_t sign) {
    return Amounts(sign * (t.Red / divisor), sign * (t.Green / divisor), sign * (t.Blue / divisor));
}

// What one step works with, built by RunAdjustmentStep for a single call. Rect and Engine describe
// the same area in the two conventions, so a step must pass Rect to Pix and Engine to the editor.
// Picture and Store are references: what a step writes to them reaches the caller.
struct TStep {
    TBitmap& Picture;
    TRect Rect;     // right and bottom exclusive
    TRect Engine;   // inclusive
    const TAdjustmentValues& V;
    TAdjustmentStore& Store;
    const TAdjustmentContext& Context;
    Tmypix Pix;
};

// Expands to four separate arguments, so it fits only where a call takes left, top, right and
// bottom in a row.
#define ZT_RECT(c) (c).Rect.Left, (c).Rect.Top, (c).Rect.Right, (c).Rect.Bottom

// The sliders replace the levels of the chosen channel only, then all four stored pairs are
// applied. Levels set earlier for another channel therefore stay in effect while this one is being
// moved.
void HistogramStretch(TStep& c, Tbitmapeditor& editor) {
    const int32_t channel = std::clamp(c.V.HistogramChannel, 0, 3);
    c.Store.Levels[static_cast<size_t>(channel)] = TAdjustmentLevel{c.V.S1, c.V.S2};
    // Has to come before the first stretch, because the callback is promised the picture as it
    // was.
    if (c.Context.ShowHistogramBefore) c.Context.ShowHistogramBefore(c.Picture, channel);
    const TAdjustmentLevel full{};
    const auto& L = c.Store.Levels;
    // The master stretch runs first, so the channel stretch below works on values that are already
    // stretched. A pair still at 0..255 is skipped here.
    if (L[0] != full) editor.StretchLevels(&c.Picture, c.Engine, L[0].Low, L[0].High);
    // One changed channel is enough for the call; the channels left alone go along with their 0
    // and 255.
    if (L[1] != full || L[2] != full || L[3] != full)
        editor.StretchLevelsPerChannel(&c.Picture, c.Engine, PackBlueGreenRed(L[3].Low, L[2].Low, L[1].Low),
                                       PackBlueGreenRed(L[3].High, L[2].High, L[1].High));
}

// The three sliders act one after the other, each on the result of the one before, and a slider at
// 0 adds no operation.
void ExposureContrast(TStep& c, Tbitmapeditor& editor) {
    const int32_t s1 = c.V.S1, s2 = c.V.S2, s3 = c.V.S3;
    if (s1 > 0) {
        // The dark share k splits a positive exposure between the curve and a gamma step. With s1
        // = 120 and k = 0.5 the curve gets Round(0.5 * 120) = 60 and the gamma factor is 1 - 120 *
        // 0.5 / 600 = 0.9. Without an analysis k is 0, so the curve gets all of s1 and the factor
        // is 1.
        const double k = c.Context.ToneAnalysis ? ExposureDarkShare(*c.Context.ToneAnalysis) : 0.0;
        editor.ApplyExposureCurve(&c.Picture, c.Engine, Round((1 - k) * s1));
        const double factor = 1 - s1 * k / 600;
        c.Pix.ApplyChannelGamma(c.Picture, ZT_RECT(c), 1, factor, factor, factor);
    } else if (s1 < 0) {
        // A negative exposure is not split: the curve gets all of it, whatever the share of dark
        // tones.
        editor.ApplyExposureCurve(&c.Picture, c.Engine, s1);
    }
    // The sign picks the operation, and both receive a positive strength.
    if (s2 > 0)
        editor.SmartContrast(&c.Picture, c.Engine, s2);
    else if (s2 < 0)
        editor.SmartDecontrast(&c.Picture, c.Engine, -s2);
    // Integer division: 255 becomes 85, and values from -2 to 2 become 0.
    if (s3 != 0) editor.AdjustShadowsHighlights(&c.Picture, c.Engine, s3 / 3, s3 / 3, TbeToneTarget::AllChannels);
}

void Curves(TStep& c) {
    TCurvesModel* curves = c.Context.Curves;
    if (!curves || c.Rect.Right <= c.Rect.Left || c.Rect.Bottom <= c.Rect.Top) return;
    // Set before either use of the model, so that the histogram picture and the processed area get
    // the same amount.
    curves->SetLumAmount(c.V.LumAmount);
    if (c.Context.Fitted && !c.Context.Fitted->Empty()) {
        // The control shows the histogram of the adjusted fitted picture, whatever is processed.
        TBitmap fitted;
        // Fitted is const and belongs to the caller, so the curves are applied to a local copy
        // that ends with this block.
        fitted.Assign(*c.Context.Fitted);
        fitted.SetPixelFormat(pf24bit);
        curves->ApplyToBitmap(fitted);
        curves->BuildHistogram(fitted);
    }
    if (c.Picture.PixelFormat() == pf24bit) {
        // Each pixel's bytes are looked up on their own: the area is adjusted where it stands.
        curves->ApplyToArea(c.Picture, c.Rect.Left, c.Rect.Top, c.Rect.Right, c.Rect.Bottom);
        return;
    }
    TBitmap copy;
    copy.SetPixelFormat(pf24bit);
    copy.SetSize(c.Rect.Right - c.Rect.Left, c.Rect.Bottom - c.Rect.Top);
    for (int32_t y = 0; y < copy.Height(); ++y)
        std::copy_n(c.Picture.ScanLine(c.Rect.Top + y) + 3 * c.Rect.Left, 3 * copy.Width(), copy.ScanLine(y));
    curves->ApplyToBitmap(copy);
    for (int32_t y = 0; y < copy.Height(); ++y)
        std::copy_n(copy.ScanLine(y), 3 * copy.Width(), c.Picture.ScanLine(c.Rect.Top + y) + 3 * c.Rect.Left);
    c.Picture.Changed();
}

// Works like HistogramStretch: the sliders replace the triple of the chosen tone range, then all
// four triples are applied together. The store keeps the slider values as they are and the sign is
// applied only on reading, so +30 cyan is stored as 30 and reaches the engine as -30 red.
void ColorBalance(TStep& c, Tbitmapeditor& editor, bool cmy) {
    // The tone range is used as an array index without a check and must be one of the four enum
    // values.
    c.Store.Balance[static_cast<size_t>(c.V.ToneRange)] = TAdjustmentTriple{c.V.S1, c.V.S2, c.V.S3};
    const int32_t sign = cmy ? -1 : 1;
    const auto& B = c.Store.Balance;
    TbeColorBalance balance;
    balance.Shadows = Amounts(B[0], 1, sign);
    balance.Midtones = Amounts(B[1], 1, sign);
    balance.Highlights = Amounts(B[2], 1, sign);
    // The triple for all tones counts half: 25 on the slider gives 12, while the other three
    // ranges pass 25.
    balance.All = Amounts(B[3], 2, sign);
    editor.ApplyColorBalance(&c.Picture, c.Engine, balance);
}

// Shifts each channel by destination minus source. From (200, 100, 50) to (180, 120, 50) the
// amounts are -20 red, +20 green and 0 blue.
void Calibrate(TStep& c, Tbitmapeditor& editor) {
    const TColor from = c.V.SourceColor, to = c.V.DestColor;
    if (from == to) return;
    const TbeChannelAmounts amounts = Amounts(GetRValue(to) - GetRValue(from), GetGValue(to) - GetGValue(from),
                                              GetBValue(to) - GetBValue(from));
    TbeToneShiftMode mode = TbeToneShiftMode::Offset;
    // The weighted gray of the source colour decides how the shift is spread: from 171 upwards it
    // is Gain, up to and including 170 MidtoneLift. Without TargetRange the mode stays Offset.
    if (c.V.TargetRange)
        mode = GetRValue(ColorToWeightedGray(from)) > 170 ? TbeToneShiftMode::Gain : TbeToneShiftMode::MidtoneLift;
    editor.ApplyChannelToneShift(&c.Picture, c.Engine, amounts, mode);
}

// Reduces the colours of the whole picture and ignores the rectangle, which is why
// RunAdjustmentStep lets this id pass with an empty one.
void OptimizedPalette(TStep& c) {
    TImvoraProc proc;
    proc.SetAttachedBitmap(&c.Picture);
    proc.ConvertTo(c.V.S1, dmOrdered);
    // Detached before the picture changes format and proc is destroyed, so proc no longer refers
    // to the caller's picture by then.
    proc.SetAttachedBitmap(nullptr);
    // The steps leave a 24-bit picture behind, and the code that runs after them relies on it.
    c.Picture.SetPixelFormat(pf24bit);
}

// Picks the operations for an id. The slider values arrive unchecked and are scaled here to what
// each operation takes; only the zone size is forced to at least 1.
void Run(int32_t id, TStep& c) {
    const int32_t s1 = c.V.S1, s2 = c.V.S2, s3 = c.V.S3, z = std::max(1, c.V.Zone);
    auto editor = std::make_unique<Tbitmapeditor>();
    constexpr auto perChannel = TbeChannelTableMode::PerChannel;
    constexpr auto reduced = TBeMaskReduced::Yes;
    switch (id) {
    // This page shows the PreserveLum check box under the caption "Only Midtones", so the flag has
    // that meaning here.
    case 0: editor->DecontrastNegativeOverlay(&c.Picture, c.Engine, s1, c.V.PreserveLum); break;
    case 1:
        // The first slider fills three of the four amounts and the exposure slider the last.
        editor->ExpandDynamicRange(&c.Picture, c.Engine, TbeDynamicRangeAmounts{s1, s1, s1, s2},
                                   TbeRangeStrength::Strong, TbeStretchFirst::No, c.Context.ToneAnalysis, z);
        break;
    case 2:
        // The extra flash (s2) goes before the base flash (s1), the reverse of the slider order.
        editor->SmartFlash(&c.Picture, c.Engine, s2, s1, z, perChannel, 0, reduced);
        if (s3 != 0) editor->ReduceHighlights(&c.Picture, c.Engine, s3, z, perChannel, 0, reduced);
        break;
    case 3:
        // Scales 0..255 to 0..100: 128 gives Round(50.2) = 50.
        if (s1 != 0) editor->CompressMidtones(&c.Picture, c.Engine, Round(s1 / 2.55), z, reduced);
        break;
    case 4:
        editor->FillLight(&c.Picture, c.Engine, s1, s2, z, 1, perChannel, perChannel, 0, reduced);
        if (s3 != 0) editor->AdjustContrast(&c.Picture, c.Engine, s3 / 3, TbeToneTarget::AllChannels);
        break;
    case 5: {
        editor->AdjustShadowsHighlights(&c.Picture, c.Engine, s2, s3, TbeToneTarget::AllChannels);
        // The positive half of the gamma slider counts double. The value passed is 1.05 at 0, 3.05
        // at 100 and 0.05 at -100; the lower limit of 0.001 keeps it positive for amounts below
        // the slider's range.
        const int32_t g = s1 > 0 ? 2 * s1 : s1;
        c.Pix.ApplyChannelGamma(c.Picture, ZT_RECT(c), std::max(g / 100.0 + 1.05, 0.001), 1.05, 1.05, 1.05);
        break;
    }
    case 6: HistogramStretch(c, *editor); break;
    case 7: c.Pix.AdjustShadowsMidHighlights(false, c.Picture, ZT_RECT(c), s1, s2, s3, THueRange{}); break;
    case 8: ExposureContrast(c, *editor); break;
    case 10: Curves(c); break;
    case 12:
        editor->MixChannels(&c.Picture, c.Engine, Amounts(s1, s2, s3),
                            c.V.PreserveLum ? TbeKeepLuminosity::Yes : TbeKeepLuminosity::No);
        break;
    case 13: ColorBalance(c, *editor, false); break;
    case 14: ColorBalance(c, *editor, true); break;
    case 15: c.Pix.AdjustSaturationRgb(c.Picture, ZT_RECT(c), s1, s2, s3, THueRange{}); break;
    case 16:
        // The two operations take different scales and orders. With luminosity 50 and saturation
        // 40 the HLS call gets 25 and then 40, the other one 0.4 for saturation and then 0.25 for
        // luminosity.
        if (c.V.Hls)
            c.Pix.AdjustHueSaturation(c.Picture, ZT_RECT(c), s1, s2 / 2, s3, THueRange{});
        else
            editor->AdjustHueSaturationLightness(&c.Picture, c.Engine, s1, s3 / 100.0, s2 / 200.0);
        break;
    case 17:
        // The two directions have their own strengths. At -255 the first and third channel factors
        // are 0.7875 and about 1.73; at 255 only the third moves, to 0.575. At 0 all of them are
        // 1.
        if (s1 < 0)
            c.Pix.ApplyChannelGamma(c.Picture, ZT_RECT(c), 1, 1 + s1 / 1200.0, 1, 1 - s1 / 350.0);
        else
            c.Pix.ApplyChannelGamma(c.Picture, ZT_RECT(c), 1, 1, 1, 1 - s1 / 600.0);
        break;
    case 18: Calibrate(c, *editor); break;
    case 19:
        // With equal colours there is nothing to replace; both start as white, so the step does
        // nothing until one is chosen.
        if (c.V.SourceColor != c.V.DestColor)
            c.Pix.ReplaceColor(c.Picture, ZT_RECT(c), c.V.SourceColor, c.V.DestColor, 0, s1 / 100.0, 0, 0);
        break;
    case 20: {
        // The added 1 keeps the divisor above zero when all three weights are 0. The starting
        // weights 30, 60 and 10 give t = 101 and shares of about 0.297 and 0.594. The blue weight
        // acts only through this sum.
        const double t = s1 + s2 + s3 + 1;
        c.Pix.GrayscaleWeighted(c.Picture, ZT_RECT(c), s1 / t, s2 / t);
        break;
    }
    case 21: c.Pix.InvertRect(c.Picture, ZT_RECT(c)); break;
    case 22: OptimizedPalette(c); break;
    default: break;  // 9, 11: no step
    }
}

}

// An id out of range gets the page "None", so callers always have a valid page to read.
const TAdjustmentPage& AdjustmentPage(int32_t id) {
    if (id < 0 || id >= kAdjustmentIdCount) return kPages[11];
    return kPages[static_cast<size_t>(id)];
}

int32_t AdjustmentTimerInterval(int32_t id) { return id == 10 ? 150 : id == 1 ? 450 : 200; }

bool AdjustmentHasAutoStretch(int32_t id) { return id != 6; }

// Blue 10, green 20 and red 30 give 0x1E140A.
uint32_t PackBlueGreenRed(int32_t blue, int32_t green, int32_t red) {
    // Without the clamp a negative or too large value would spill into the bytes of the other
    // channels.
    const auto byte = [](int32_t v) { return static_cast<uint32_t>(std::clamp(v, 0, 255)); };
    return byte(blue) << (8 * kBlueByte) | byte(green) << (8 * kGreenByte) | byte(red) << (8 * kRedByte);
}

double ExposureDarkShare(const TbeHistogram& t) {
    // The share of 20..43 among 0..57 is undefined without dark pixels; then nothing is dark.
    if (t.ShadowCount[4] <= 0) return 0;
    // Shares of 0.4 and 0.5 give 0.4, while 0.9 and 0.8 would give 1.44 and are cut to 1. The
    // limit keeps 1 - k in ExposureContrast from going negative, which would turn a brightening
    // into a darkening.
    return std::min(2.0 * t.ShadowShare[4] * t.DeepShadowShare, 1.0);
}

// Scales 0..255 to the width of the box: 64 in a box of 200 lands at 50, and 255 at the right
// edge.
TStretchLabelPlaces StretchLabelPlaces(int32_t s1, int32_t s2, int32_t boxWidth) {
    return TStretchLabelPlaces{Round(s1 / 255.0 * boxWidth), Round(s2 / 255.0 * boxWidth)};
}

void RunAdjustmentStep(int32_t id, TBitmap& source, const TRect& rect, const TAdjustmentValues& values,
                       TAdjustmentStore& store, const TAdjustmentContext& context) {
    if (source.Empty()) return;
    // Comes before the rectangle is looked at, so a picture that is not empty ends up 24-bit even
    // when no step follows.
    source.SetPixelFormat(pf24bit);
    // Cuts the rectangle to the picture, since the steps use its coordinates without checking them
    // again.
    TRect r{std::max(0, rect.Left), std::max(0, rect.Top), std::min(source.Width(), rect.Right),
            std::min(source.Height(), rect.Bottom)};
    if (id != 22 && (r.Right <= r.Left || r.Bottom <= r.Top)) return;
    // The inclusive rectangle ends one pixel earlier: 0, 0, 100, 50 becomes 0, 0, 99, 49.
    TStep step{source, r, TRect{r.Left, r.Top, r.Right - 1, r.Bottom - 1}, values, store, context, Tmypix()};
    Run(id, step);
}
