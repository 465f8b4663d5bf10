// The Regulations dialog's adjustments without a window: for every adjustment id the page
// (captions, ranges, start values and option controls) and the processing step that runs
// with the page's values on the working picture.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string_view>

#include "platform/colors.h"
#include "platform/geometry.h"

class TBitmap;
class TbeHistogram;
class TCurvesModel;

// One main slider of a page; a slider without caption has its panel hidden.
struct TAdjustmentSlider {
    std::string_view Caption;
    int32_t Min = -100;
    int32_t Max = 100;
    int32_t Start = 0;
    constexpr bool Shown() const { return !Caption.empty(); }
};

// The option controls a page shows besides its sliders.
enum TAdjustmentOption : uint32_t {
    aoNone = 0,
    aoZoneSize = 1 << 0,        // Panel_Slider4
    aoOnlyMidtones = 1 << 1,    // CheckBox_PreserveLum captioned "Only Midtones"
    aoPreserveLum = 1 << 2,     // CheckBox_PreserveLum captioned "Preserve Luminance"
    aoToneRange = 1 << 3,       // RadioGroup1
    aoColorSpace = 1 << 4,      // RadioGroup4
    aoCalibrate = 1 << 5,       // RadioGroup_CalibrateOptions
    aoCurves = 1 << 6,          // RGBcurvesBox and the luminosity slider
    aoReplaceColors = 1 << 7,   // GroupBox_ReplaceColors
    aoHistogram = 1 << 8,       // GroupBox_Histogram (and no auto stretch)
    aoLinked = 1 << 9,          // CheckBox1 "Linked"
};

struct TAdjustmentPage {
    int32_t Id = 11;
    std::string_view ListItem;
    std::array<TAdjustmentSlider, 3> Sliders;
    uint32_t Options = aoNone;
    constexpr bool Has(TAdjustmentOption option) const { return (Options & option) != 0; }
};

// Ids 0..22; id 9 exists in no list item and, like 11, has no step and no sliders.
inline constexpr int32_t kAdjustmentIdCount = 23;
const TAdjustmentPage& AdjustmentPage(int32_t id);
// The refresh timer's interval on the page: 150 ms for Curves, 450 for Dynamic Range.
int32_t AdjustmentTimerInterval(int32_t id);
// Every page but Histogram Stretch offers the auto stretch.
bool AdjustmentHasAutoStretch(int32_t id);

// The stored values of the dialog: the (low, high) levels of Histogram Stretch for master,
// red, green and blue, and the colour-balance triples (red, green, blue) of Shadows,
// Midlights, Highlights and All.
struct TAdjustmentLevel {
    int32_t Low = 0;
    int32_t High = 255;
    bool operator==(const TAdjustmentLevel&) const = default;
};
struct TAdjustmentTriple {
    int32_t Red = 0;
    int32_t Green = 0;
    int32_t Blue = 0;
    bool operator==(const TAdjustmentTriple&) const = default;
};
struct TAdjustmentStore {
    std::array<TAdjustmentLevel, 4> Levels{};
    std::array<TAdjustmentTriple, 4> Balance{};
    void ResetLevels() { Levels.fill(TAdjustmentLevel{}); }
    void ResetBalance() { Balance.fill(TAdjustmentTriple{}); }
};

// Tone ranges of RadioGroup1, in its order.
enum class TToneRange : uint8_t { Shadows = 0, Midlights = 1, Highlights = 2, All = 3 };

// What the page's controls hold for one step.
struct TAdjustmentValues {
    int32_t S1 = 0, S2 = 0, S3 = 0;
    int32_t Zone = 5;                 // max(1, round(Slider4 × scale))
    bool PreserveLum = false;         // CheckBox_PreserveLum
    TToneRange ToneRange = TToneRange::All;
    bool Hls = false;                 // RadioGroup4: "HLS" (true) or "HVS"
    bool TargetRange = false;         // RadioGroup_CalibrateOptions: "Target Range" (true) or "Global"
    int32_t HistogramChannel = 0;     // ComboBox5: 0 master, 1 red, 2 green, 3 blue
    TColor SourceColor = clWhite;     // Shape_SourceColor
    TColor DestColor = clWhite;       // Shape_DestColor
    int32_t LumAmount = 50;           // Slider_Lum_Amount
};

// What a step needs besides the picture and the values. Curves and Fitted are read by the
// Curves step only; ShowHistogramBefore is called by the Histogram Stretch step with the
// picture before it changes and the chosen channel.
struct TAdjustmentContext {
    const TbeHistogram* ToneAnalysis = nullptr;
    TCurvesModel* Curves = nullptr;
    const TBitmap* Fitted = nullptr;
    std::function<void(const TBitmap& before, int32_t channel)> ShowHistogramBefore;
};

// The processing step of an adjustment id on source (24-bit) over rect (right and bottom
// exclusive). Histogram Stretch and Color Balance store the page values into store first.
void RunAdjustmentStep(int32_t id, TBitmap& source, const TRect& rect, const TAdjustmentValues& values,
                       TAdjustmentStore& store, const TAdjustmentContext& context);

// Exposure's share of the dark tones: min(2 b r, 1), b the share of luminance 0..57 and r
// the share of 20..43 among those; 0 when there is no dark pixel.
double ExposureDarkShare(const TbeHistogram& toneAnalysis);

// Where Histogram Stretch's labels go: Label_Min's left and Label_Max's right edge.
struct TStretchLabelPlaces {
    int32_t MinLeft = 0;
    int32_t MaxRight = 0;
};
TStretchLabelPlaces StretchLabelPlaces(int32_t s1, int32_t s2, int32_t boxWidth);

// Three bytes in the order blue, green, red (bytes 0, 1, 2), as the per-channel stretch reads them.
uint32_t PackBlueGreenRed(int32_t blue, int32_t green, int32_t red);
