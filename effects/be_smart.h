// The smart corrections' analyses as pure functions of a histogram, so that tests can hold
// them against a transcription; the corrections themselves are Tbitmapeditor methods.
#pragma once

#include <array>
#include <cstdint>

#include "effects/bitmap_editor.h"

class TbeHistogram;

// ExpandDynamicRange's weights and amounts.
struct TbeDynamicRangePlan {
    double Flash = 0, Reduce = 0, K = 0;  // Flash and Reduce 0..1
    int32_t MergeStrength = 0, FlashAmount = 0, ReduceAmount = 0;
    int32_t Shadows = 0, Highlights = 0;  // the closing shadows/highlights pass
};
TbeDynamicRangePlan PlanDynamicRange(const TbeHistogram& Histogram, const TbeDynamicRangeAmounts& Amounts,
                                     TbeRangeStrength Weights);

// AutoStretchFromHistogram's levels: per channel (blue, green, red), then the overall top.
struct TbeHistogramStretch {
    std::array<int32_t, 3> NewLow{};
    std::array<int32_t, 3> NewHigh{};
    int32_t Hi = 255;
};
TbeHistogramStretch PlanHistogramStretch(const TbeHistogram& Histogram);

// ComputeDecontrastAmount's result for a luminance analysis: 0..255.
int32_t DecontrastAmountOf(const TbeHistogram& Histogram);
