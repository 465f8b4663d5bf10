// The Regulations dialog's rendering pipeline without a window: around the adjustment step
// of the chosen page, the colour mask that keeps the step to one hue, the automatic
// stretch, the applying method and the selection, in that order.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "commands/filter_pipeline.h"
#include "platform/colors.h"
#include "platform/geometry.h"

class TBitmap;

// One item of the adjustment list: its text and the adjustment id it chooses. Separators
// (" ") and "None" choose 11, which adjusts nothing.
struct TAdjustmentListItem {
    const char* Text;
    int32_t Id;
};
inline constexpr int32_t kAdjustmentListCount = 25;
const std::array<TAdjustmentListItem, kAdjustmentListCount>& AdjustmentList();
// The first item that chooses the id; -1 when none does.
int32_t FirstAdjustmentListItem(int32_t id);

// The colour mask list: "Master" (no mask), six preset hues, and "CUSTOM".
inline constexpr int32_t kColorMaskItems = 8;
inline constexpr int32_t kColorMaskCustom = 7;
// The colour of a preset item 1..6 ("Red" .. "Yellow"); clBlack for any other item.
TColor ColorMaskPreset(int32_t item);

struct TAdjustmentRenderJob {
    // The processing rectangle (right and bottom exclusive) and the working picture's scale.
    TFilterArea Area;
    int32_t LayerX = 0, LayerY = 0;  // the layer's offset when the target is a layer
    TRect WorkArea;                  // picture coordinates; the fades run across it
    const TFilterSelection* Selection = nullptr;  // nil when no selection is active
    // The adjustment step on the working picture over the rectangle; empty for none.
    std::function<void(TBitmap& picture, const TRect& rect)> Step;
    // The colour mask: the step acts on pixels of the colour's hue, fading with hue
    // distance; a higher selectivity (0..100) narrows the window.
    bool ColorMask = false;
    TColor MaskColor = clBlack;
    int32_t Selectivity = 0;
    // "Auto Stretch": by luminance or per channel, bounds measured on the sample.
    bool AutoStretch = false;
    bool StretchLuminance = false;
    const TBitmap* StretchSample = nullptr;
    // "Full" (0), "Average" (1), "Dissolve" (2), the fades (3..12), at Percent.
    int32_t ApplyingMethod = 0;
    int32_t Percent = 50;
};

// Renders the adjustment of job into result from the unadjusted picture (any format; the
// result is 24-bit). When the step throws, the exception reaches the caller and unadjusted
// is as it was.
void RenderAdjustment(const TBitmap& unadjusted, const TAdjustmentRenderJob& job, TBitmap& result);
// The same with the picture becoming the result, for a caller that has no further use for
// the unadjusted picture: nothing is copied unless the mask, the applying method or the
// selection reads the unadjusted picture again. When the step throws, the picture is lost.
void RenderAdjustmentInPlace(TBitmap& picture, const TAdjustmentRenderJob& job);
