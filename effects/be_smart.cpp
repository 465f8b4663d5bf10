// Smart corrections: a tone curve applied to a copy of the picture, merged back only where
// a mask of the shadows, highlights, midtones or dark tones says so.
#include "effects/be_smart.h"

#include <algorithm>
#include <memory>

#include "effects/be_histogram.h"
#include "effects/be_mask.h"
#include "effects/bitmap_editor.h"
#include "effects/pixel_access.h"
#include "platform/arith.h"

namespace {
// The clipped limits (right and bottom inclusive); false when there is nothing to change.
bool ClippedArea(const TBitmap* bitmap, const TRect& rect, int32_t& L, int32_t& T, int32_t& R, int32_t& B) {
    if (!bitmap || bitmap->Width() < 1 || bitmap->Height() < 1) return false;
    uint8_t pixelClass;
    ClassifyPixelFormat(pixelClass, bitmap);
    // The limits are still unset on this and the earlier return, so callers may read them only
    // after a true result.
    if (pixelClass == 4) return false;
    ClipRectToBitmap(L, T, R, B, rect, bitmap->Width(), bitmap->Height());
    return L <= R && T <= B;
}

// The clipped area as a 24-bit picture of (R − L + 1) × (B − T + 1) pixels, so that the
// mask covers the area's last row and column too.
void AreaCopy24(TBitmap& copy, const TBitmap& bitmap, const TRect& rect) {
    CopyBitmapRect(copy, bitmap, rect);
    if (copy.PixelFormat() != pf24bit) ConvertPixelFormat(copy, pf24bit);
}

// The masks are built from a cut-out whose pixel (0, 0) is picture pixel (left, top). Without this
// shift a merge in picture coordinates would apply the weights at the wrong place.
void PlaceMask(TBEMask& mask, int32_t left, int32_t top) {
    mask.SetLeft(left);
    mask.SetTop(top);
}

// Clamped before narrowing: 300 becomes 255, where a bare cast to a byte would give 44.
TStrength255 Strength(int32_t amount) { return TStrength255(static_cast<uint8_t>(std::clamp(amount, 0, 255))); }

void MergeSame(const TBEMask& mask, TBitmap* picture, const TBitmap& work, int32_t amount,
               TBeBlendMode mode = TBeBlendMode::Replace) {
    // The work picture must share the target's coordinates, which is why callers copy the whole
    // picture and not just the area.
    mask.MergeThroughMask(picture, &work, Strength(amount), mode, TBeMergeSource::SamePosition);
}

// The radius of the fixed-curve corrections, 2..6 by the picture's size.
int32_t SizeRadius(const TBitmap& bitmap) { return std::max(2, std::min(6, (bitmap.Width() + bitmap.Height()) / 600)); }

// Flattens the middle: inputs 79 and 189, 110 apart, come out as 104 and 150, only 46 apart.
const TbeDpointarray kSmartDecontrastCurve = {{0, 0},   {37.2925, 51.6456}, {59.4664, 85.5380},    {79, 104},
                                              {128.0040, 127.5}, {162, 135}, {189, 150}, {214.6838, 191.25}, {255, 255}};
// Steepens the middle: about 78 falls to 44 while about 156 rises to 191.
const TbeDpointarray kSmartContrastCurve = {{0, 0}, {77.6087, 44.3829}, {156.2253, 191.25}, {188, 226}, {255, 255}};
// Lifts everything between the fixed ends, the darks most in proportion: about 31 becomes 74 and
// 70 becomes 129.
const TbeDpointarray kSmartExposureCurve = {{0, 0}, {31.0753, 74.0943}, {70.3763, 128.9434}, {255, 255}};
}  // namespace

TbeDynamicRangePlan PlanDynamicRange(const TbeHistogram& Histogram, const TbeDynamicRangeAmounts& Amounts,
                                     TbeRangeStrength Weights) {
    const double S = Histogram.ShadowShare[4], M = Histogram.MidtoneShare[4], H = Histogram.HighlightShare[4];
    const double DS = Histogram.DeepShadowShare, DH = Histogram.BrightHighlightShare;
    // Splits the shadow and highlight shares in two, so LSh + DSh equals S and LHi + BrH equals H.
    const double LSh = (1 - DS) * S, DSh = DS * S, LHi = (1 - DH) * H, BrH = DH * H;
    TbeDynamicRangePlan p;
    p.K = 0.5 * DH * (LHi + BrH) + 0.5 * (1 - DS);
    const double K = p.K;
    // Deep shadows raise the flash and midtones lower it. The floor of 0.1 keeps a little of both
    // corrections even in a balanced picture, and strong weights lift that floor to 0.5.
    double flash = std::max(5 * DSh * (K + 1) * (1 - 0.3 * LSh) - M, 0.1);
    double reduce = std::max(6 * LHi * (K + 1) * (0.8 * BrH + 1) - 0.75 * M, 0.1);
    if (Weights == TbeRangeStrength::Strong) {
        flash *= 5;
        reduce *= 5;
    }
    p.Flash = std::clamp(flash, 0.0, 1.0);
    p.Reduce = std::clamp(reduce, 0.0, 1.0);
    p.MergeStrength = ClampedRound((1 - M) * 255 * (K + 1), 0, 255);
    // Both user strengths scale the factor, and one of them is divided by 255: strengths 255 and
    // 100 with Flash 0.822 give 82.
    p.FlashAmount = ClampedRound(Amounts.FlashStrength * p.Flash * Amounts.Strength / 255, 0, 255);
    p.ReduceAmount = ClampedRound(Amounts.Strength * Amounts.ReduceStrength * p.Reduce / 255, 0, 255);
    const int32_t V = Round((1 - K) * 130 * M);
    p.Shadows = Round(V * 0.2 * p.Flash);
    p.Highlights = Round(0.2 * p.Reduce * V);
    return p;
}

// Plans new limits from how far midtones outweigh the extremes. With M 0.7, H 0.1, S 0.2 and
// luminance limits 20 and 200, A1 is 0.046, HiT 209 and WH about 0.74, so a channel's high limit
// of 200 moves to 241 and Hi is 221. WL reaches 1 there, which puts the new lows at 0.
TbeHistogramStretch PlanHistogramStretch(const TbeHistogram& Histogram) {
    const double M = Histogram.MidtoneShare[4], H = Histogram.HighlightShare[4], S = Histogram.ShadowShare[4];
    const double lumLow = Histogram.LowLimit[4], lumHigh = Histogram.HighLimit[4];
    const double A1 = std::max((M - 5 * H) * 0.23, 0.0);
    const double A2 = std::max((M - 3 * S) * 0.08, 0.0);
    const int32_t HiT = std::min(255, Round((A1 + 1) * lumHigh));
    // The penalty grows from 0 at HiT 100 to 0.5 at 255, so WH stays within 0.5..1 and the mixes
    // below never leave the range between their two ends.
    const double WH = std::min(2 * A1 + 1 - std::max((HiT - 100) * 0.5 / 155, 0.0), 1.0);
    const int32_t LowT = std::max(0, Round((1 - A2) * lumLow));
    // The penalty applies only while LowT is below 19 and is at most 0.95, which keeps WL above 0.
    const double WL = std::min(2 * A2 + 1 - std::max((76 - 4.0 * LowT) / 80, 0.0), 1.0);
    TbeHistogramStretch p;
    for (size_t c = 0; c < 3; ++c) {
        p.NewLow[c] = Round((1 - WL) * Histogram.LowLimit[c]);
        p.NewHigh[c] = std::min(255, Round((1 - WH) * Histogram.HighLimit[c] + 255 * WH));
    }
    p.Hi = Round((1 - WH) * 255 + WH * HiT);
    return p;
}

// Blends two measures of how far shadows and highlights outweigh the midtones, 35 to 65. With S
// and H 0.4, M 0.2, DS 0.5 and DH 0.25, P is 255, Q is 166 and the result 197. A picture ruled by
// midtones goes negative and ends at 0.
int32_t DecontrastAmountOf(const TbeHistogram& Histogram) {
    const double S = Histogram.ShadowShare[4], M = Histogram.MidtoneShare[4], H = Histogram.HighlightShare[4];
    const double DS = Histogram.DeepShadowShare, DH = Histogram.BrightHighlightShare;
    const int32_t P = Round(((S + H) * 1.5 - M) * 255);
    const int32_t Q = Round(((S * DS + H * (1 - DH)) * 1.7 - M) * 255);
    return ClampedRound(0.35 * P + 0.65 * Q, 0, 255);
}

// Up to two passes, a preset curve and a shadow lift, share one shadows mask built from the
// picture as it came in. Either amount at 0 or below skips its pass.
void Tbitmapeditor::SmartFlash(TBitmap* Bitmap, const TRect& Rect, int32_t FlashAmount, int32_t LiftAmount,
                               int32_t Radius, TbeChannelTableMode CurveMode, int32_t /*Reserved*/,
                               TBeMaskReduced MaskOption) {
    int32_t L, T, R, B;
    if ((FlashAmount <= 0 && LiftAmount <= 0) || !ClippedArea(Bitmap, Rect, L, T, R, B)) return;
    TBitmap area;
    AreaCopy24(area, *Bitmap, Rect);
    TbeHistogram histogram;
    AnalyzeToneBands(histogram, &area, TRect{0, 0, area.Width(), area.Height()}, true);
    const float DS = histogram.DeepShadowShare;
    TBEMask mask;
    mask.BuildShadowsMask(&area, std::max(1, Radius), TBeMaskInvert::No, MaskOption);
    PlaceMask(mask, L, T);
    TBitmap work;
    // A copy of the whole picture, so that Rect means the same in it and the merge can read it at
    // the same position.
    work.Assign(*Bitmap);
    if (FlashAmount > 0) {
        ApplyToneCallbacks(&work, Rect, nullptr, nullptr, nullptr, PresetCurve10Value, CurveMode);
        MergeSame(mask, Bitmap, work, FlashAmount);
        // The lift must start from the merged result; otherwise the work copy would carry the
        // first curve at full strength.
        if (LiftAmount > 0) work.Assign(*Bitmap);
    }
    if (LiftAmount > 0) {
        // Deeper shadows choose a higher-numbered lift: a share of 0.7 takes ShadowLiftMix80, 0.4
        // takes ShadowLiftMix55, and exactly 0.25 still takes ShadowLiftMix35.
        const TbeToneFunction lift = DS > 0.65f ? ShadowLiftMix80 : DS > 0.25f ? ShadowLiftMix55 : ShadowLiftMix35;
        ApplyToneCallbacks(&work, Rect, nullptr, nullptr, nullptr, lift, CurveMode);
        // Whole-number division: an amount of 100 lowers saturation by 20, and one below 5 leaves
        // it alone.
        AdjustSaturation(&work, Rect, -(LiftAmount / 5));
        MergeSame(mask, Bitmap, work, LiftAmount);
    }
}

// One pass in the manner of SmartFlash, with the weights taken from the highlights. Saturation
// drops by a sixth of the amount, so 90 takes off 15.
void Tbitmapeditor::ReduceHighlights(TBitmap* Bitmap, const TRect& Rect, int32_t Amount, int32_t Radius,
                                     TbeChannelTableMode CurveMode, int32_t /*Reserved*/, TBeMaskReduced MaskOption) {
    int32_t L, T, R, B;
    if (Amount <= 0 || !ClippedArea(Bitmap, Rect, L, T, R, B)) return;
    TBitmap area;
    AreaCopy24(area, *Bitmap, Rect);
    TBEMask mask;
    mask.BuildHighlightsMask(&area, std::max(1, Radius), TBeMaskInvert::No, MaskOption);
    PlaceMask(mask, L, T);
    TBitmap work;
    work.Assign(*Bitmap);
    ApplyToneCallbacks(&work, Rect, nullptr, nullptr, nullptr, PresetCurve9Value, CurveMode);
    AdjustSaturation(&work, Rect, -(Amount / 6));
    MergeSame(mask, Bitmap, work, Amount);
}

// Lights the dark tones first, then applies another curve to the rest through the same mask
// inverted. The second pass works on the result of the first, but its weights still come from the
// picture before either.
void Tbitmapeditor::FillLight(TBitmap* Bitmap, const TRect& Rect, int32_t FillAmount, int32_t BackAmount,
                              int32_t Radius, int32_t CurveKind, TbeChannelTableMode FillMode,
                              TbeChannelTableMode BackMode, int32_t /*Reserved*/, TBeMaskReduced MaskOption) {
    int32_t L, T, R, B;
    if ((FillAmount <= 0 && BackAmount <= 0) || !ClippedArea(Bitmap, Rect, L, T, R, B)) return;
    // Sets progress to 0 on every way out, exceptions included. It stands after the early return,
    // so a call with nothing to do reports no progress.
    struct TDone {
        Tbitmapeditor* editor;
        ~TDone() { editor->ReportProgress(0); }
    } done{this};
    ReportProgress(25);
    TBitmap area;
    AreaCopy24(area, *Bitmap, Rect);
    TBEMask mask;
    mask.BuildDarkTonesMask(&area, std::max(1, Radius), TBeMaskInvert::No, MaskOption);
    PlaceMask(mask, L, T);
    ReportProgress(65);
    TBitmap work;
    work.Assign(*Bitmap);
    if (FillAmount > 0) {
        constexpr TbeToneFunction kFillCurves[] = {PresetCurve8Value, ShadowLiftMix25, ShadowLiftMix55, ShadowLiftMix72};
        // Any other kind applies no curve, though the desaturation and merge below still run.
        if (CurveKind >= 0 && CurveKind <= 3)
            ApplyToneCallbacks(&work, Rect, nullptr, nullptr, nullptr, kFillCurves[CurveKind], FillMode);
        // Small fills keep their colour: 50 changes nothing, while 60 lowers saturation by 10.
        if (FillAmount > 50) AdjustSaturation(&work, Rect, -(FillAmount / 6));
        MergeSame(mask, Bitmap, work, FillAmount);
    }
    if (BackAmount > 0) {
        // Flips the mask in place, which is fine only because the fill pass no longer needs it.
        mask.Invert();
        PlaceMask(mask, L, T);
        ReportProgress(100);
        work.Assign(*Bitmap);
        ApplyToneCallbacks(&work, Rect, nullptr, nullptr, nullptr, PresetCurve9Value, BackMode);
        // Merged at half strength, so a BackAmount of 100 counts as 50.
        MergeSame(mask, Bitmap, work, Round(0.5 * BackAmount));
    }
}

namespace {
// Tells CurveThroughMask which tones to hold back, since it inverts either mask.
enum class TCurveMask { Midtones, Highlights };
}

// The three fixed-curve corrections share one road: the curve on a copy, merged through the
// inverted midtones or highlights mask.
static void CurveThroughMask(Tbitmapeditor& editor, TBitmap* bitmap, const TRect& rect, int32_t amount,
                             const TbeDpointarray& curve, TCurveMask kind) {
    int32_t L, T, R, B;
    if (amount <= 0 || !ClippedArea(bitmap, rect, L, T, R, B)) return;
    // Taken from the whole picture, so the radius does not change with the size of the rectangle.
    const int32_t r = SizeRadius(*bitmap);
    TBitmap area;
    CopyBitmapRect(area, *bitmap, rect);
    TBEMask mask;
    if (kind == TCurveMask::Midtones)
        mask.BuildMidtonesMask(&area, r, TBeMaskInvert::Yes, TBeMaskReduced::Yes);
    else
        mask.BuildHighlightsMask(&area, r, TBeMaskInvert::Yes, TBeMaskReduced::Yes);
    PlaceMask(mask, L, T);
    TBitmap work;
    work.Assign(*bitmap);
    // Only the last curve has points; the three before it are passed empty.
    editor.ApplyCurvePoints(&work, rect, {}, {}, {}, curve, TbeChannelTableMode::PerChannel);
    MergeSame(mask, bitmap, work, amount);
}

void Tbitmapeditor::SmartDecontrast(TBitmap* Bitmap, const TRect& Rect, int32_t Amount) {
    CurveThroughMask(*this, Bitmap, Rect, Amount, kSmartDecontrastCurve, TCurveMask::Midtones);
}

void Tbitmapeditor::SmartContrast(TBitmap* Bitmap, const TRect& Rect, int32_t Amount) {
    CurveThroughMask(*this, Bitmap, Rect, Amount, kSmartContrastCurve, TCurveMask::Midtones);
}

// Uses the highlights mask where the other two use midtones, so the lift is weighted away from
// areas that are already bright.
void Tbitmapeditor::SmartExposure(TBitmap* Bitmap, const TRect& Rect, int32_t Amount, int32_t /*Reserved*/) {
    CurveThroughMask(*this, Bitmap, Rect, Amount, kSmartExposureCurve, TCurveMask::Highlights);
}

// Changes contrast in the midtones, then a tenth as much the other way outside them. Both merges
// use the HsvSaturation blend mode at full strength, because Amount has already gone into the
// contrast step.
void Tbitmapeditor::CompressMidtones(TBitmap* Bitmap, const TRect& Rect, int32_t Amount, int32_t Radius,
                                     TBeMaskReduced MaskOption) {
    int32_t L, T, R, B;
    if (Amount <= 0 || !ClippedArea(Bitmap, Rect, L, T, R, B)) return;
    // Only -1 asks for the automatic radius; other values go to the mask builder as given.
    if (Radius == -1) Radius = SizeRadius(*Bitmap);
    TBitmap area;
    CopyBitmapRect(area, *Bitmap, Rect);
    TBEMask mask;
    mask.BuildMidtonesMask(&area, Radius, TBeMaskInvert::No, MaskOption);
    PlaceMask(mask, L, T);
    const TRect whole{0, 0, Bitmap->Width(), Bitmap->Height()};
    TBitmap work;
    work.Assign(*Bitmap);
    // Contrast is adjusted over the whole copy, yet the picture changes only within Rect, because
    // the mask covers no more than that.
    AdjustContrast(&work, whole, Amount, TbeToneTarget::AllChannels);
    MergeSame(mask, Bitmap, work, 255, TBeBlendMode::HsvSaturation);
    // The rest loses a tenth as much; below 10 that is nothing, and the pass is skipped.
    const int32_t inverse = Amount / 10;
    if (inverse == 0) return;
    mask.Invert();
    // Starts again from the merged picture, so the opposite adjustment is not laid over the first
    // contrast change.
    work.Assign(*Bitmap);
    AdjustContrast(&work, whole, -inverse, TbeToneTarget::AllChannels);
    MergeSame(mask, Bitmap, work, 255, TBeBlendMode::HsvSaturation);
}

// Runs in a fixed order: plan, optional stretch, shadow lift, highlight reduction, exposure, and
// last the shadows and highlights adjustment, which is called even when the amounts before it are
// 0.
void Tbitmapeditor::ExpandDynamicRange(TBitmap* Bitmap, const TRect& Rect, const TbeDynamicRangeAmounts& Amounts,
                                       TbeRangeStrength Weights, TbeStretchFirst StretchFirst,
                                       const TbeHistogram* Histogram, int32_t Radius) {
    int32_t L, T, R, B;
    if (!ClippedArea(Bitmap, Rect, L, T, R, B)) return;
    // Between 1 and 7: 2000 by 1200 gives 4, and 4000 by 3000 gives 9, cut to 7.
    if (Radius == -1) Radius = std::min(7, std::max(1, Round((Bitmap->Width() + Bitmap->Height()) / 800.0)));
    // Owns a histogram made here, so the pointer stays valid to the end of the function. It is
    // measured over the whole picture, not just Rect.
    std::unique_ptr<TbeHistogram> own;
    if (!Histogram) {
        own = std::make_unique<TbeHistogram>();
        AnalyzeToneBands(*own, Bitmap, TRect{0, 0, Bitmap->Width(), Bitmap->Height()}, false);
        Histogram = own.get();
    }
    // Planned before the stretch, so the strengths reflect the picture as it was passed in.
    const TbeDynamicRangePlan plan = PlanDynamicRange(*Histogram, Amounts, Weights);
    const double S = Histogram->ShadowShare[4], DS = Histogram->DeepShadowShare;
    if (StretchFirst == TbeStretchFirst::Yes) AutoStretchFromHistogram(Bitmap, Rect, Histogram);
    const int32_t mergeStrength = plan.MergeStrength;
    const int32_t flashAmount = plan.FlashAmount;
    const int32_t reduceAmount = plan.ReduceAmount;
    if (flashAmount > 0 || reduceAmount > 0) {
        TBitmap area;
        CopyBitmapRect(area, *Bitmap, Rect);
        TBEMask mask;
        // Mode 1 gives dark pixels the larger weights, as the shadow lift needs; the mask is
        // inverted later for the highlights.
        mask.BuildLuminanceMask(&area, 1);
        // The copy starts at the clipped corner; so does the mask.
        PlaceMask(mask, L, T);
        const TRect areaRect{0, 0, area.Width(), area.Height()};
        if (flashAmount > 0) {
            // The amount goes in as the lift, with 0 for the flash, so only SmartFlash's second
            // pass runs.
            SmartFlash(&area, areaRect, 0, flashAmount, Radius, TbeChannelTableMode::PerChannel, 0, TBeMaskReduced::Yes);
            mask.MergeThroughMask(Bitmap, &area, Strength(mergeStrength), TBeBlendMode::Replace,
                                  TBeMergeSource::MaskRelative);
        }
        if (reduceAmount > 0) {
            // Copied afresh so that the reduction builds on the merged lift instead of the fully
            // lifted area.
            CopyBitmapRect(area, *Bitmap, Rect);
            ReduceHighlights(&area, areaRect, reduceAmount, Radius, TbeChannelTableMode::PerChannel, 0,
                             TBeMaskReduced::Yes);
            mask.Invert();
            mask.MergeThroughMask(Bitmap, &area, Strength(mergeStrength), TBeBlendMode::Replace,
                                  TBeMergeSource::MaskRelative);
        }
    }
    if (Amounts.Exposure > 0) {
        // Large, deep shadows move the exposure from the curve to gamma. With S 0.5, DS 0.6 and
        // Exposure 50, G is 0.6, the curve gets 20 and gamma is 0.95.
        const double G = std::min(2 * S * DS, 1.0);
        ApplyExposureCurve(Bitmap, Rect, Round((1 - G) * Amounts.Exposure));
        ApplyGamma(Bitmap, Rect, 1.0f, static_cast<float>(1 - Amounts.Exposure / 600.0 * G));
    } else if (Amounts.Exposure < 0) {
        ApplyExposureCurve(Bitmap, Rect, Amounts.Exposure);
    }
    AdjustShadowsHighlights(Bitmap, Rect, plan.Shadows, plan.Highlights, TbeToneTarget::AllChannels);
}

void Tbitmapeditor::AutoStretchFromHistogram(TBitmap* Bitmap, const TRect& Rect, const TbeHistogram* Histogram) {
    if (!Histogram) return;
    const TbeHistogramStretch plan = PlanHistogramStretch(*Histogram);
    uint32_t lows = 0, highs = 0;
    for (size_t c = 0; c < 3; ++c) {
        // Packs channel c into bits 8c to 8c + 7. The clamp keeps a value from spilling into its
        // neighbour: 10, 20 and 30 pack to 0x1E140A.
        lows |= static_cast<uint32_t>(std::clamp(plan.NewLow[c], 0, 255)) << (8 * c);
        highs |= static_cast<uint32_t>(std::clamp(plan.NewHigh[c], 0, 255)) << (8 * c);
    }
    StretchLevelsPerChannel(Bitmap, Rect, lows, highs);
    // Follows the per-channel stretch and so acts on its result, with one upper limit for all
    // channels.
    StretchLevels(Bitmap, Rect, 0, plan.Hi);
}

int32_t Tbitmapeditor::ComputeDecontrastAmount(const TBitmap* Bitmap, const TRect& Rect) {
    TbeHistogram histogram;
    // Without a picture the amount is worked out from the histogram's initial values.
    if (Bitmap) AnalyzeToneBands(histogram, Bitmap, Rect, true);
    return DecontrastAmountOf(histogram);
}

void Tbitmapeditor::DecontrastNegativeOverlay(TBitmap* Bitmap, const TRect& Rect, int32_t Amount, bool UseMask) {
    int32_t L, T, R, B;
    // Only an Amount of exactly 0 is turned away here; a negative one goes on to the blend.
    if (Amount == 0 || !ClippedArea(Bitmap, Rect, L, T, R, B)) return;
    const int32_t r = std::min(6, std::max(1, (Bitmap->Width() + Bitmap->Height()) / 650));
    const TbeBusyGuard hourglass(BusyCursor);
    TBitmap area;
    CopyBitmapRect(area, *Bitmap, Rect);
    const TRect areaRect{0, 0, area.Width(), area.Height()};
    // R and B are inclusive while this rectangle ends one past them: L 10 and R 19 give 10 to 20,
    // ten pixels.
    const TRect target{L, T, R + 1, B + 1};
    if (UseMask) {
        TBitmap soft;
        soft.Assign(area);
        TBEMask mask;
        mask.BuildMidtonesMask(&area, r, TBeMaskInvert::No, TBeMaskReduced::No);
        // The mask stays at the origin because it is merged into the cut-out, not into the
        // picture.
        PlaceMask(mask, 0, 0);
        BlendBitmap(&soft, &soft, TPoint{0, 0}, areaRect, Amount, TBeBlendMode::InverseLuminance);
        mask.MergeThroughMask(&area, &soft, TStrength255(255), TBeBlendMode::Replace, TBeMergeSource::MaskRelative);
        // Amount was already spent on the soft copy, so the finished area goes back at full
        // strength; using Amount again would weaken it twice.
        BlendBitmap(&area, Bitmap, TPoint{L, T}, target, 255, TBeBlendMode::Replace);
    } else {
        BlendBitmap(&area, Bitmap, TPoint{L, T}, target, Amount, TBeBlendMode::InverseLuminance);
    }
}
