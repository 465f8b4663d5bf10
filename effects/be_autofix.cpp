// The automatic correction: one analysis of the tones decides how far to stretch, light,
// contrast, brighten, neutralise and desaturate, and the steps run in that order.
#include "effects/be_autofix.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "effects/be_histogram.h"
#include "effects/be_mask.h"
#include "effects/pixel_access.h"
#include "platform/arith.h"

namespace {
// The lower bound is applied first, so high wins if the bounds ever cross. A NaN fails both
// comparisons and comes through unchanged, which is why PlanAutoFix tests its gamma with isfinite
// before clamping it.
double Clamp(double v, double low, double high) { return std::min(std::max(v, low), high); }
}  // namespace

// Strength 255 returns Value and 0 returns Neutral. At 128 a low limit of 40 becomes 5120 / 255 =
// 20, and a high limit of 200 becomes (25600 + 32385) / 255 = 227. Strength itself is not clamped
// here.
int32_t BlendByStrength(int32_t Value, int32_t Neutral, int32_t Strength) {
    return Round((static_cast<long double>(Value) * Strength + static_cast<long double>(255 - Strength) * Neutral) /
                 255.0L);
}

// Entry 4 of the histogram arrays serves for the overall tones, entries 0 to 2 for the channels.
// The stretch is divided between a per-channel part (NewLow, NewHigh) and an overall part (Lo,
// Hi), with WL and WH as the overall part's share at each end.
TbeStretchPlan PlanAutoFixStretch(const TbeHistogram& First, const TbeAutoFixStrengths* Given) {
    const double S = First.ShadowShare[4], M = First.MidtoneShare[4], H = First.HighlightShare[4];
    const double DS = First.DeepShadowShare, DH = First.BrightHighlightShare;
    const double lumLow = First.LowLimit[4], lumHigh = First.HighLimit[4];
    int32_t minLow = 255, maxHigh = 0;
    for (int32_t c = 0; c < 3; ++c) {
        minLow = std::min<int32_t>(minLow, First.LowLimit[static_cast<size_t>(c)]);
        maxHigh = std::max<int32_t>(maxHigh, First.HighLimit[static_cast<size_t>(c)]);
    }
    // maxHigh is a divisor in A1 just below, so it must not stay 0.
    if (maxHigh == 0) maxHigh = 1;  // an all-black picture
    TbeStretchPlan p;
    p.A1 = Clamp((M - 1.8 * H + (1 - DS) * S) * 0.2 * (2 - lumHigh / maxHigh), 0, 0.5);
    // The max with 1 keeps the division defined when the overall low limit is 255.
    p.A2 = Clamp(((255 - minLow) / std::max(1.0, 255 - lumLow) + 1) * (M - 1.8 * S) * 0.1, 0, 0.5);
    p.K = 0.2 * DH * H + 0.2 * (1 - DS);
    p.HiT = std::min(255, Round((1 + p.A1) * lumHigh));
    // WH stays within 0.5 to 1, because HiT is at most 255 and A1 is not negative. With A1 = 0 and
    // HiT = 200 it is 1 - 100 * 0.5 / 155 = 0.677, and the overall high limit Hi becomes 0.323 *
    // 255 + 0.677 * 200 = 218.
    p.WH = std::min(2 * p.A1 + 1 - std::max(0.0, (p.HiT - 100) * 0.5 / 155), 1.0);
    p.LowT = std::max(0, Round((1 - p.A2) * lumLow));
    // WL runs from 0.05 to 1 and reaches 1 once LowT is 19 or more. With A2 = 0 and LowT = 11 it
    // is 1 - 32 / 80 = 0.6, so a channel limit of 12 gives NewLow = 0.4 * 12 = 5 and the overall
    // Lo is 0.6 * 11 = 7.
    p.WL = std::min(2 * p.A2 + 1 - std::max(0.0, (76 - 4.0 * p.LowT) / 80), 1.0);
    for (size_t c = 0; c < 3; ++c) {
        p.NewLow[c] = Round((1 - p.WL) * First.LowLimit[c]);
        p.NewHigh[c] = std::min(255, Round((1 - p.WH) * First.HighLimit[c] + 255 * p.WH));
    }
    // The blend comes after WL and WH, which keep their computed values, and before Lo and Hi,
    // which must follow the blended LowT and HiT. At strength 0 the limits become 0 and 255 in
    // both parts.
    if (Given) {
        for (size_t c = 0; c < 3; ++c) {
            p.NewLow[c] = BlendByStrength(p.NewLow[c], 0, Given->HistoStretch);
            p.NewHigh[c] = BlendByStrength(p.NewHigh[c], 255, Given->HistoStretch);
        }
        p.LowT = BlendByStrength(p.LowT, 0, Given->HistoStretch);
        p.HiT = BlendByStrength(p.HiT, 255, Given->HistoStretch);
    }
    p.Lo = Round(p.LowT * p.WL);
    p.Hi = Round((1 - p.WH) * 255 + p.WH * p.HiT);
    return p;
}

TbeAutoFixPlan PlanAutoFix(const TbeHistogram& First, const TbeStretchPlan& Stretch, const TbeHistogram& Second,
                           int32_t Width, int32_t Height, const TbeAutoFixStrengths* Given) {
    // Given replaces only the amounts handed to the steps. The formulas go on with the computed
    // fill, back and contrast, so Radius, Shadows, Highlights, SaturationBase and Computed don't
    // take the given strengths directly.
    const double S = First.ShadowShare[4], M = First.MidtoneShare[4], H = First.HighlightShare[4];
    const double A1 = Stretch.A1, A2 = Stretch.A2, K = Stretch.K;
    const double S2 = Second.ShadowWeight, M2 = Second.MidtoneWeight, H2 = Second.HighlightWeight;
    const double DS2 = Second.DeepShadowShare, DH2 = Second.BrightHighlightShare;
    // The stretched picture dominates the blend: S = 0.4 and S2 = 0.2 give Sb = 0.02 + 0.19 =
    // 0.21.
    const double Sb = 0.05 * S + 0.95 * S2, Mb = 0.05 * M + 0.95 * M2, Hb = 0.01 * H + 0.99 * H2;
    // Shadows and highlights are each split in two: DSh + LSh = Sb and BrH + LHi = Hb.
    const double DSh = DS2 * Sb, LSh = Sb - DSh, BrH = DH2 * Hb, LHi = Hb - BrH;
    TbeAutoFixPlan p;

    // Fill light.
    double F = (2 * LSh * (3 * LHi + Mb) + 5 * DSh * (1 - A1)) / (12 * Mb + 1 + 4 * (1 - DH2) + 3.5 * Hb);
    // The added term fades out as F nears 1 and can be negative when deep shadows outweigh
    // highlights, hence the floor that follows.
    F = (1 - std::min(F, 1.0)) * ((1 + LSh) * Hb - 1.5 * DSh) * 0.7 + F;
    if (F < 0.01) F = 0.01;
    const double fill0 = F;
    double fill = F + 0.05;
    // S divides below. The max at the end of the block means this step can only raise fill.
    if (S > 0) {
        const double X = (1 - std::min(fill, 1.0)) * fill;
        double P = std::max((Mb + 1) * Sb / S, (S + 5 * A1) * 5 / (M + 0.001));
        P = std::min(P, (BrH + 1) * 4);
        fill = std::max(P * X, fill);
    }
    fill = std::max(((Hb - H) * 18 / (0.3 * M + 1 + 3 * A1) + 1) * fill, fill);

    // Back light.
    double back = std::fabs(0.6 - DH2) * (3 * Hb + 2) / (((fill / 5 + Mb) * 0.1 + 1 + 0.5 * Sb) * 2);
    if (H > 0) back = back * std::max(std::min(Hb / H, 1.5), back);
    const double back0 = back;
    back = (4 * A1 + 1) * back;

    // The stronger of the two holds the other back.
    if (back > fill)
        fill = std::max(1 - fill, 0.0) * (std::min(back, 1.0) / 3 + 1) * fill;
    else
        back = std::max(1 - back, 0.0) * (std::min(fill, 1.0) / 5 + 1) * back;
    if (fill > 1) fill = 1;
    if (fill < 0.02) fill = 0;
    if (back > 1) back = 1;
    if (back < 0.05) back = 0;
    const double fillExtra = Clamp(fill - fill0, 0, 0.5);
    const double backExtra = std::max(back - back0, 0.0);
    // This equals the smaller of back and back0, so the boost from A1 doesn't count in the later
    // formulas that use D.
    const double D = back - backExtra;
    p.Fill = fill;
    p.Back = back;
    p.D = D;

    const int32_t fillCap =
        std::min(255, Round((1.45 * K + 1) * 255 / (0.56 * Mb + 1 + 1.3 * LHi + 1.1 * (1 - DS2))));
    const int32_t backCap =
        std::min(255, Round((1.45 * K + 1) * 255 / (0.39 * Mb * (2.7 * K * LHi + 1) + 1 + 1.3 * BrH + 1.1 * DH2)));
    p.FillAmount = std::min(Round(255 * fill), fillCap);
    p.BackAmount = std::min(Round(255 * back), backCap);
    // Stored before Given overrides the amounts, so Computed holds the analysis's own result.
    p.Computed.FillLight = p.FillAmount;
    p.Computed.BackLight = p.BackAmount;
    // R0 widens the radius by shrinking the divisor from 290 at R0 = 0 to 125 at 0.5. For 1200 x
    // 800 with fill 0.4 and back 0, that is 2400 / 290 = 8 or 2400 / 125 = 19.
    const double R0 = std::min(3.5 * LSh * (1 - DH2), 0.5);
    p.Radius = ClampedRound((static_cast<double>(Width) + Height) * ((fill + back) / 2 + 1) / (400 - (3 * R0 + 1) * 110),
                            1, 70);
    if (Given) {
        p.FillAmount = Given->FillLight;
        p.BackAmount = Given->BackLight;
    }

    // Contrast.
    const double P = (std::min(DSh, 0.3) + 1) * 0.48 * Mb + (back - backExtra) * 0.15 * (1 - DH2) -
                     (DH2 * fill + 0.2 * Hb) * 0.45 - 1.1 * A1 * (1 - LHi) - 1.5 * A2 * (1 - DSh) - 2 * DH2 * Hb -
                     0.5 * (1 - DS2) * Sb;
    const double Q = (Sb * (1 - 0.2 * fill) - (1.1 * A2 + 1) * S + Hb * (1 - 0.3 * back) - (1.02 * A1 + 1) * H) / 2;
    const double contrast = Clamp(P + Q, kAutoFixMinContrast, kAutoFixMaxContrast);
    // Maps the contrast range onto 0..1 for the gamma, shadow and saturation formulas.
    const double CNorm = (contrast + static_cast<double>(-kAutoFixMinContrast)) /
                         (static_cast<double>(kAutoFixMaxContrast) - kAutoFixMinContrast);
    p.CNorm = CNorm;
    p.ContrastAmount = Round(contrast * 125);
    // Derived from the rounded amount so that the strength leads back to it: contrast 0.24 gives
    // amount 30 and strength 61, and a given 61 gives 30 again.
    p.Computed.Contrast = Round(p.ContrastAmount / 125.0 * 255);
    if (Given) p.ContrastAmount = Round(Given->Contrast / 255.0 * 125);

    // Gamma. Top can only be 0 by accident of the shares; a tiny divisor then keeps every
    // term finite and the clamps below decide.
    double top = (2 * A1 + 1 + 2 * A2) * 0.3 - fill / 7 - H / 5;
    if (top == 0) top = 1e-9;
    // The lowest gamma allowed, never above 0. More fill light leaves less room to darken.
    const double gLow = std::min((1 - (1 - DH2) * Hb - fill / 3) * static_cast<double>(kAutoFixMinGamma), 0.0);
    double Y = std::min((2.5 * std::max(1 - 1.3 * DS2, 0.0) + (12 * CNorm * M + 1.2) * D - 0.5 * fill - 2 * BrH) * Sb - M,
                        top);
    Y = std::max(Y, 0.01);
    const double X0 = Y;
    const double C1 = std::max(0.5 * CNorm, (DS2 + 1) * 0.25 * S);
    // X0 caps the result, so this step can lower Y, even below 0, but not raise it.
    Y = std::min(Y + (C1 + 1 - Y / top) * 8.5 * D * (Sb / (Sb + Hb + 0.0001) + 1) -
                     Y / top * (2 * Hb * (1 - DH2) + Mb / 1.7 + A1),
                 X0);
    const double Y0 = Y;
    // A negative Y skips these steps and goes straight to the clamp. Otherwise the first two can
    // only raise Y, and after the cap at 1 the last can only lower it, to no less than a tenth.
    if (Y0 >= 0) {
        if (S > 0.0005)
            Y = std::max((35 * A2 * Mb * (1 - Y0 / top) + 1 - (std::max(fill - fillExtra, 0.0) + 0.1) * M) * Sb *
                             (Y0 + (1.03 - Y0 / top) * 0.18) * (fill * CNorm / 4 + Sb) * (10 * Mb * CNorm + 1 - 4 * A1) /
                             (S + 0.0001),
                         Y0);
        Y = std::max(((1 - Y0 / top) * 60 * (Hb - H) * (40 * A1 + 1 + (CNorm + 1) * 1.8 * D) / (0.58 * M + 1) + 1) * Y,
                     Y);
        Y = std::min(Y, 1.0);
        Y = std::max(std::min((2 * Sb + fill + 2 * A2) * Y * (2 * D + 1) - (6 * CNorm + 1) * 0.25 * Hb -
                                  6 * A1 * (fill + 1) * (1 - Y0 / top),
                              Y),
                     0.1 * Y);
    }
    // Must come before Clamp, which would let a NaN through. Values within 0.01 of zero count as
    // no correction.
    if (!std::isfinite(Y) || std::fabs(Y) < 0.01) Y = 0;
    const double G = Clamp(Y, gLow, kAutoFixMaxGamma);
    p.G = G;
    // gLow is at most 0, so the divisor is at least kAutoFixMaxGamma.
    p.GNorm = (G - gLow) / (static_cast<double>(kAutoFixMaxGamma) - gLow);
    p.AppliedGamma = Given ? Given->Gamma / 255.0 * kAutoFixMaxGamma : G;
    // The inverse of the given-strength scale above: G = 0.22 becomes 102, and 102 gives 0.22
    // again.
    p.Computed.Gamma = Round(G * 255 / kAutoFixMaxGamma);

    // Shadows and highlights.
    int32_t HL = Round((1 - fill) * 450 * (D / 9 + A1));
    int32_t SH = Round((50 * fill + 350) * (1 - D / 2) * A2);
    // E1 and E2 need the first SH and HL, so both are taken before either is overwritten. The
    // extra shrinks as that first amount grows: at GNorm 0, an SH of 34 already brings E1 to 0.
    const double E1 = std::max(20 * p.GNorm * (2 * S + 1) + 50 - 1.5 * SH, 0.0);
    const double E2 = std::max(20 * p.GNorm + 50 - 1.5 * HL, 0.0);
    HL = Round(E2 * DH2 * (1 - CNorm) + HL);
    SH = Round(E1 * (1 - DS2) * (1 - CNorm) + SH);
    p.Shadows = SH;
    p.Highlights = HL;
    p.Mid = Round(0.5 * SH + 0.5 * HL);

    // Colour cast and saturation.
    p.CastStrength = (0.3 * Sb + 0.5 * BrH + 0.2 * LHi) / 2;
    if (Given) p.CastStrength = Given->ColorCast * p.CastStrength / 255;
    // With Mid = 15, CNorm = 0.5 and fill + back = 0.4 this is 1 - 1.35 - 4, rounded to -4.
    p.SaturationBase = Round((1 - p.Mid / 30.0) * 2 + (0.05 - CNorm) * 3 - (fill + back) * 10);
    p.Computed.HistoStretch = 255;
    p.Computed.ColorCast = 255;
    return p;
}

TbeChannelAmounts AutoFixCastShift(TColor Cast, double Strength) {
    const int32_t R = GetRValue(Cast), G = GetGValue(Cast), B = GetBValue(Cast);
    // Integer division drops the fraction. A cast of red 140, green 120, blue 100 has grey 119,
    // and strength 0.25 then gives shifts of 5 for blue, 0 for green and -5 for red.
    const int32_t grey = (33 * R + 33 * G + 34 * B) / 100;
    return {Round((grey - B) * Strength), Round((grey - G) * Strength), Round((grey - R) * Strength), 0};
}

int32_t AutoFixSaturation(int32_t Base, int32_t DetectedAmount) {
    // A base of -4 with a detected 10 gives 0; a base of -20 with 0 gives -15.
    return std::max(-15, std::min(0, Base + DetectedAmount));
}

namespace {
// The notice shown for the time of one correction, closed on every path.
class TNotice {
public:
    // A null sink is allowed and turns every call into a no-op.
    explicit TNotice(TbeProgressSink* sink) : fSink(sink) {}
    ~TNotice() {
        if (fSink) fSink->Close();
    }
    // A copy would close the same sink a second time.
    TNotice(const TNotice&) = delete;
    TNotice& operator=(const TNotice&) = delete;
    void Text(const char* text) {
        if (fSink) fSink->SetText(text);
    }

private:
    TbeProgressSink* fSink;
};

// The picture the analyses read: the bitmap itself when it is 24- or 32-bit, else a 24-bit
// copy, so that every analysis measures real colours.
const TBitmap* AnalysisView(const TBitmap* bitmap, TBitmap& scratch) {
    // The result points either to bitmap or to scratch, so both must outlive its use. A converted
    // copy doesn't follow later edits, so AutoFix calls this again before each analysis.
    if (bitmap->PixelFormat() == pf24bit || bitmap->PixelFormat() == pf32bit) return bitmap;
    scratch.Assign(*bitmap);
    ConvertPixelFormat(scratch, pf24bit);
    return &scratch;
}

uint32_t PackLevels(const std::array<int32_t, 3>& levels) {
    uint32_t v = 0;
    // Blue goes into the lowest byte: {10, 20, 30} packs to 0x1E140A. The clamp keeps a level from
    // spilling into its neighbour's byte.
    for (size_t c = 0; c < 3; ++c) v |= static_cast<uint32_t>(std::clamp(levels[c], 0, 255)) << (8 * c);
    return v;
}
}  // namespace

void Tbitmapeditor::AutoFix(TBitmap* Bitmap, const TRect& Rect, bool ShowProgress, TbeAutoFixValues Values,
                            int32_t /*Reserved*/, TbeAutoFixStrengths& Strengths) {
    // An early return leaves Strengths untouched.
    if (!Bitmap || Bitmap->Width() < 1 || Bitmap->Height() < 1) return;
    const bool computing = Values == TbeAutoFixValues::Compute;
    const TbeAutoFixStrengths given = Strengths;
    const TbeAutoFixStrengths* givenValues = computing ? nullptr : &given;
    // Analyses measure the whole picture, while the steps receive Rect, so a partial correction is
    // still planned from all the tones.
    const TRect whole{0, 0, Bitmap->Width(), Bitmap->Height()};
    TNotice notice(ShowProgress ? ProgressSink : nullptr);
    if (ShowProgress && ProgressSink) {
        notice.Text("Analyzing picture..");
        ProgressSink->Show(300);
    }
    TBitmap scratch;
    TbeHistogram first;
    AnalyzeToneBands(first, AnalysisView(Bitmap, scratch), whole, false);
    const TbeStretchPlan stretch = PlanAutoFixStretch(first, givenValues);

    notice.Text("Applying Histogram Stretch..");
    StretchLevelsPerChannel(Bitmap, Rect, PackLevels(stretch.NewLow), PackLevels(stretch.NewHigh));
    StretchLevels(Bitmap, Rect, stretch.Lo, stretch.Hi);
    if (computing) Strengths.HistoStretch = 255;

    TbeHistogram second;
    // Has to read the picture after both stretches, since PlanAutoFix weighs it against the first
    // analysis.
    AnalyzeToneBands(second, AnalysisView(Bitmap, scratch), whole, true);
    const TbeAutoFixPlan plan = PlanAutoFix(first, stretch, second, Bitmap->Width(), Bitmap->Height(), givenValues);

    notice.Text("Applying Fill Light and Back Light..");
    FillLight(Bitmap, Rect, plan.FillAmount, plan.BackAmount, plan.Radius, 1, TbeChannelTableMode::Luminance,
              TbeChannelTableMode::Luminance, 0, TBeMaskReduced::Yes);
    if (computing) {
        Strengths.FillLight = plan.Computed.FillLight;
        Strengths.BackLight = plan.Computed.BackLight;
    }

    notice.Text("Applying Auto Contrast..");
    AdjustContrast(Bitmap, Rect, plan.ContrastAmount, TbeToneTarget::AllChannels);
    if (computing) Strengths.Contrast = plan.Computed.Contrast;

    notice.Text("Applying Gamma Correction..");
    const double g = plan.AppliedGamma;
    // The two branches meet at g = 0, where both arguments are 1.35. At g = 0.55 the second is
    // 1.73 against 2.2; at g = -0.08 it is 1.42 against 1.35.
    if (g > 0) {
        ApplyGamma(Bitmap, Rect, 2.2f, static_cast<float>((1 - g) * 2.2 + 1.35 * g));
    } else {
        const double a = std::fabs(g);
        ApplyGamma(Bitmap, Rect, 1.35f, static_cast<float>(2.22 * a + (1 - a) * 1.35));
    }
    if (computing) Strengths.Gamma = plan.Computed.Gamma;
    AdjustShadowsHighlights(Bitmap, Rect, plan.Shadows, plan.Highlights, TbeToneTarget::AllChannels);

    notice.Text("Applying Color Cast Removal..");
    TColor cast = 0;
    // Measured after the tone steps, because they may have changed the colours that the shift has
    // to balance.
    DetectColorCast(cast, AnalysisView(Bitmap, scratch), whole);
    if (computing) Strengths.ColorCast = 255;
    ApplyChannelToneShift(Bitmap, Rect, AutoFixCastShift(cast, plan.CastStrength), TbeToneShiftMode::Gain);

    notice.Text("Applying auto Saturation..");
    if (!computing) {
        // Halves the strength because computing mode returns twice the amount: -7 is reported as
        // -14 and comes back as -7.
        AdjustSaturation(Bitmap, Rect, given.Saturation / 2);
        return;
    }
    int32_t amount = 0, level = 0;
    try {
        DetectSaturationAmount(amount, level, AnalysisView(Bitmap, scratch), whole);
    } catch (const std::exception&) {
        // A picture whose saturation cannot be measured keeps its saturation.
        amount = 0;
    }
    const int32_t A = AutoFixSaturation(plan.SaturationBase, amount);
    AdjustSaturation(Bitmap, Rect, A);
    Strengths.Saturation = 2 * A;
}

void Tbitmapeditor::QuickFix(TBitmap* Bitmap, const TRect& Rect, bool ShowProgress) {
    // Receives the computed strengths and is then discarded; callers that want them use
    // AutoFixWithResults.
    TbeAutoFixStrengths scratch;
    AutoFix(Bitmap, Rect, ShowProgress, TbeAutoFixValues::Compute, 0, scratch);
}

void Tbitmapeditor::AutoFixWithResults(TBitmap* Bitmap, const TRect& Rect, TbeAutoFixValues Values, bool ShowProgress,
                                       TbeAutoFixStrengths& Strengths) {
    // Held until AutoFix returns or throws.
    const TbeBusyGuard hourglass(BusyCursor);
    AutoFix(Bitmap, Rect, ShowProgress, Values, 1, Strengths);
}
