// The automatic correction's analysis: pure functions from the histograms (and the picture's
// size) to the limits, amounts and strengths the correction applies. Tbitmapeditor::AutoFix
// runs them between its steps; tests run them on synthetic histograms.
#pragma once

#include <array>
#include <cstdint>

#include "effects/bitmap_editor.h"
#include "platform/colors.h"

class TbeHistogram;

// Limits of the pipeline, single precision.
inline constexpr float kAutoFixMaxGamma = 0.55f;
inline constexpr float kAutoFixMinGamma = -0.08f;
inline constexpr float kAutoFixMaxContrast = 0.48f;
inline constexpr float kAutoFixMinContrast = -0.002f;

// A computed level moved toward its neutral level (0 for low limits, 255 for high ones) as
// the person's strength falls: round((Value × Strength + (255 − Strength) × Neutral) / 255).
int32_t BlendByStrength(int32_t Value, int32_t Neutral, int32_t Strength);

// The histogram stretch, from the first analysis of the whole picture.
struct TbeStretchPlan {
    double A1 = 0, A2 = 0, K = 0, WL = 0, WH = 0;
    int32_t LowT = 0, HiT = 0;
    std::array<int32_t, 3> NewLow{};   // blue, green, red
    std::array<int32_t, 3> NewHigh{};  // blue, green, red
    int32_t Lo = 0, Hi = 0;            // the overall stretch after the per-channel one
};

// Given: the person's strengths, or nullptr when every value is computed.
TbeStretchPlan PlanAutoFixStretch(const TbeHistogram& First, const TbeAutoFixStrengths* Given);

// Everything after the stretch, from the first analysis and the luminance analysis of the
// stretched picture.
struct TbeAutoFixPlan {
    double Fill = 0, Back = 0, D = 0, CNorm = 0, G = 0, GNorm = 0;
    int32_t FillAmount = 0, BackAmount = 0, Radius = 1;  // FillLight's
    int32_t ContrastAmount = 0;                          // AdjustContrast's
    double AppliedGamma = 0;                             // > 0 brightens, < 0 darkens
    int32_t Shadows = 0, Highlights = 0, Mid = 0;        // AdjustShadowsHighlights's
    double CastStrength = 0;                             // share of the cast removed
    int32_t SaturationBase = 0;                          // before the saturation analysis adds its amount
    // The strengths computing mode returns; Saturation is set once the saturation is known.
    TbeAutoFixStrengths Computed;
};

TbeAutoFixPlan PlanAutoFix(const TbeHistogram& First, const TbeStretchPlan& Stretch, const TbeHistogram& Second,
                           int32_t Width, int32_t Height, const TbeAutoFixStrengths* Given);

// The channel shifts (blue, green, red, unused) that move the cast toward its grey.
TbeChannelAmounts AutoFixCastShift(TColor Cast, double Strength);
// The automatic saturation amount: only lowers or keeps, −15..0.
int32_t AutoFixSaturation(int32_t Base, int32_t DetectedAmount);
