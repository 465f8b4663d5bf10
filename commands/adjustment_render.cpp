/*
 * Turns an unadjusted picture and a render job into the finished 24-bit result, and holds the list
 * from which adjustments are chosen. A job runs in a fixed order: the step, the colour mask, the
 * auto stretch and last the merge with the unadjusted picture. KeepsOriginal decides up front
 * whether that picture is read again; both render functions ask it, so that a second picture is
 * held only when it is needed. Any new stage that reads the original must be added to that test as
 * well.
 */
#include "commands/adjustment_render.h"

#include "editing/document.h"
#include "effects/color_convert.h"
#include "effects/mypix.h"
#include "platform/vcl_bitmap.h"

namespace {

// The order is that of the list items, not of the ids. The blank separator rows and "None" share
// id 11, so choosing a separator does nothing.
constexpr std::array<TAdjustmentListItem, kAdjustmentListCount> kList{{
    {"Smart Flash/ Reduce Highlights", 2},
    {"Fill Light/ Back Light /Contrast", 4},
    {"Decontrast (Negative Overlay)", 0},
    {"Dynamic Range", 1},
    {"Exposure/ Contrast ", 8},
    {"Midtones Compression", 3},
    {"Curves ", 10},
    {"Gamma & Levels ", 5},
    {"Histogram Stretch ", 6},
    {"Shadows - Midlights - Hilights ", 7},
    {" ", 11},
    {"Hue / Saturation ", 16},
    {"Saturation ", 15},
    {"RGB Channels", 12},
    {"Color Balance - RGB ", 13},
    {"Color Balance - CMY ", 14},
    {" ", 11},
    {"Color Temperature", 17},
    {"Calibrate Colors", 18},
    {"Color Replacement", 19},
    {" ", 11},
    {"Grayscale", 20},
    {"Invert Colors", 21},
    {"Optimized Palette", 22},
    {"None", 11},
}};

}  // namespace

const std::array<TAdjustmentListItem, kAdjustmentListCount>& AdjustmentList() { return kList; }

// Id 11 occurs several times and gives 10, the first separator, not the "None" row at 24. An id
// without a row, such as 9, gives -1.
int32_t FirstAdjustmentListItem(int32_t id) {
    for (size_t i = 0; i < kList.size(); ++i)
        if (kList[i].Id == id) return static_cast<int32_t>(i);
    return -1;
}

// Item 0 and every number outside 1..6 give black.
TColor ColorMaskPreset(int32_t item) {
    switch (item) {
    case 1: return RGB(255, 0, 0);
    case 2: return RGB(0, 255, 0);
    case 3: return RGB(0, 0, 255);
    case 4: return RGB(0, 255, 255);
    case 5: return RGB(255, 0, 255);
    case 6: return RGB(255, 255, 0);
    default: return clBlack;
    }
}

namespace {

// The unadjusted picture is read again only by the colour mask, an applying method other
// than "Full" and the selection.
bool KeepsOriginal(const TAdjustmentRenderJob& job) {
    // With an empty area the answer is false whatever the job asks for, and RunPipeline then
    // leaves the pixels as they are.
    const TRect& r = job.Area.Rect;
    const bool area = r.Left < r.Right && r.Top < r.Bottom;
    return area && (job.ColorMask || (job.ApplyingMethod >= 1 && job.ApplyingMethod <= 12) || job.Selection);
}

// The pipeline on working, a 24-bit copy of the unadjusted picture; original is that
// picture, given when KeepsOriginal.
void RunPipeline(TBitmap& working, const TBitmap* original, const TAdjustmentRenderJob& job) {
    const TRect& r = job.Area.Rect;
    const bool area = r.Left < r.Right && r.Top < r.Bottom;
    Tmypix& pix = PixelLibrary();
    if (area && job.Step) job.Step(working, r);
    if (area && job.ColorMask && original) {
        // The hue is read from the colour's own red, green and blue (the conversion takes a
        // pixel's byte order), so "Red" masks the reds.
        const int32_t packed = static_cast<int32_t>(GetRValue(job.MaskColor)) << 16 |
                               static_cast<int32_t>(GetGValue(job.MaskColor)) << 8 | GetBValue(job.MaskColor);
        double hue = 0, saturation = 0, value = 0;
        ColorToHsv(packed, hue, saturation, value);
        // The blend target starts as the unadjusted picture and takes in the adjusted pixels by
        // hue; the swap then makes it the working picture for the stages below.
        TBitmap masked;
        masked.Assign(*original);
        pix.BlendByColorMask(TBlendMode::Normal, working, masked, r, 0, 0, 0,
                             static_cast<float>(job.Selectivity / 100.0), hue, saturation);
        working.Swap(masked);
    }
    // Runs after the mask, so the levels are measured on the blended picture. The job alone
    // decides: AdjustmentHasAutoStretch is not asked here.
    if (area && job.AutoStretch) {
        if (job.StretchLuminance)
            pix.AutoLevelsLuminance(working, r.Left, r.Top, r.Right, r.Bottom, 80, true, job.StretchSample);
        else
            pix.AutoLevelsPerChannel(working, r.Left, r.Top, r.Right, r.Bottom, 80, true, job.StretchSample);
    }
    // Must stay last, because it merges the finished pixels with the unadjusted ones. Percent and
    // the selection take effect only here.
    if (original) {
        TFilterJob finish;
        finish.Settings.ApplyingMethod = job.ApplyingMethod;
        finish.Settings.Percent = job.Percent;
        finish.Area = job.Area;
        finish.LayerX = job.LayerX;
        finish.LayerY = job.LayerY;
        finish.WorkArea = job.WorkArea;
        finish.Selection = job.Selection;
        FinishFilterResult(*original, finish, working);
    }
}

}  // namespace

void RenderAdjustment(const TBitmap& unadjusted, const TAdjustmentRenderJob& job, TBitmap& result) {
    // A 24-bit unadjusted picture is read where it is, without a copy.
    const bool keepsOriginal = KeepsOriginal(job);
    TBitmap converted;
    const TBitmap* original = &unadjusted;
    // Converted only if the original is read later; otherwise the working copy alone is converted
    // below, which saves one picture.
    if (keepsOriginal && unadjusted.PixelFormat() != pf24bit) {
        converted.Assign(unadjusted);
        converted.SetPixelFormat(pf24bit);
        original = &converted;
    }
    TBitmap working;
    working.Assign(*original);
    if (working.PixelFormat() != pf24bit) working.SetPixelFormat(pf24bit);
    RunPipeline(working, keepsOriginal ? original : nullptr, job);
    // The result is not touched before this swap, and its former content goes away with working.
    result.Swap(working);
}

// When the original is needed, the picture has to stay unchanged until the pipeline ends, so the
// work goes to a second one that is swapped in. Otherwise the pipeline runs directly on the
// picture.
void RenderAdjustmentInPlace(TBitmap& picture, const TAdjustmentRenderJob& job) {
    if (KeepsOriginal(job)) {
        TBitmap result;
        RenderAdjustment(picture, job, result);
        picture.Swap(result);
        return;
    }
    if (picture.PixelFormat() != pf24bit) picture.SetPixelFormat(pf24bit);
    RunPipeline(picture, nullptr, job);
}
