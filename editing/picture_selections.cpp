/*
 * Turns a selection kind into a TMaskBuilderCall, a plain record of which builder to run and with
 * what arguments, and then runs it. SelectPictureArea drives the whole path: it composes the
 * visible picture, gets the call either from PictureSelectionCall or from a dialog's answers, has
 * RunMaskBuilder fill the mask, and loads that mask as the selection. Because the call is data,
 * MaskBuilderSpy can see it before it runs. The dialog is passed in as a function, so no window is
 * opened directly here.
 */
#include "editing/picture_selections.h"

#include <algorithm>

#include "editing/composition.h"
#include "editing/document.h"
#include "editing/selection.h"
#include "effects/mypix.h"
#include "platform/arith.h"

std::function<void(const TMaskBuilderCall&)> MaskBuilderSpy;

// Whole-number division, then the limits: 1920 x 1080 gives 3000 / 650 = 4 here and 3000 / 400 = 7
// for the detail radius, while tiny pictures still get 1 and 2.
int32_t PictureBlockRadius(int32_t width, int32_t height) { return std::min(6, std::max(1, (width + height) / 650)); }
int32_t PictureDetailRadius(int32_t width, int32_t height) { return std::min(8, std::max(2, (width + height) / 400)); }

TMaskBuilderCall PictureSelectionCall(int32_t kind, int32_t width, int32_t height, TColor currentColor) {
    const int32_t a = PictureBlockRadius(width, height);
    const int32_t d = PictureDetailRadius(width, height);
    TMaskBuilderCall c;
    // Shared by the six fixed colours and the current colour, which differ only in colour and
    // tolerance; no other kind asks for a blur.
    const auto colour = [&c](TColor color, float tolerance) {
        c.Builder = TMaskBuilder::Color;
        c.Color = color;
        c.Tolerance = tolerance;
        c.UseSaturation = true;
        c.Invert = true;
        c.Blur = true;
    };
    switch (kind) {
        case kSelectContours: c.Builder = TMaskBuilder::Contours, c.Invert = true; break;
        // The braces fill the record by position: Builder, Radius, Invert, Reduced. Swapping the
        // two flags in TMaskBuilderCall would change these calls without a compile error.
        case kSelectShadows: c = {TMaskBuilder::Shadows, a, true, true}; break;
        case kSelectHilights: c = {TMaskBuilder::Highlights, a, true, true}; break;
        case kSelectShadesOfGray: c.Builder = TMaskBuilder::Luminance, c.Invert = true; break;
        case kSelectRed: colour(RGB(255, 0, 0), 0.2f); break;
        case kSelectGreen: colour(RGB(0, 255, 0), 0.1f); break;
        case kSelectBlue: colour(RGB(0, 0, 255), 0.1f); break;
        case kSelectCyan: colour(RGB(0, 255, 255), 0.1f); break;
        case kSelectMagenta: colour(RGB(255, 0, 255), 0.1f); break;
        case kSelectYellow: colour(RGB(255, 255, 0), 0.1f); break;
        case kSelectCurrentColor: colour(currentColor, 0.15f); break;
        case kSelectMidtones: c = {TMaskBuilder::Midtones, a, true, true}; break;
        case kSelectSaturation: c.Builder = TMaskBuilder::Saturation, c.Invert = true; break;
        // Flat and detailed areas run the same builder with the same radius and differ only in
        // Invert.
        case kSelectFlatAreas: c = {TMaskBuilder::Detail, d, false, true}; break;
        case kSelectDetailedAreas: c = {TMaskBuilder::Detail, d, true, true}; break;
        // Kinds 15 and 16 would also end here and get the default record, a Contours call without
        // Invert, so SelectPictureArea sends them through the dialogs instead.
        default: break;
    }
    return c;
}

namespace {

// Splits a caption over the first two records: the query shows them joined by a blank.
void SetCaption(TPictureSelectionQuery& q, const std::string& first, const std::string& second) {
    q.Options1.Caption = first;
    q.Options2.Caption = second;
}

TInputQueryOptions Slider(const char* prompt, double max, double value) {
    TInputQueryOptions o;
    o.Prompt = prompt;
    o.MinValue = 0;
    o.MaxValue = max;
    o.Increment = 1;
    o.Value = value;
    return o;
}

}  // namespace

TPictureSelectionQuery RangeQuery(int32_t detailRadius) {
    TPictureSelectionQuery q;
    q.Options1 = Slider("Min", 255, 0);
    q.Options2 = Slider("Max", 255, 255);
    q.Options3 = Slider("Radius", 100, detailRadius);
    // The captions go in last, because assigning a Slider result replaces the whole record,
    // caption included.
    SetCaption(q, "Select Range and", "Radius");
    return q;
}

TPictureSelectionQuery ChannelQuery() {
    TPictureSelectionQuery q;
    q.Options1 = Slider("Min", 255, 0);
    q.Options2 = Slider("Max", 255, 255);
    // Its maximum below its minimum hides the third slider.
    q.Options3 = Slider("", -1, 0);
    SetCaption(q, "Select", "Threshold");
    q.Selection.Text = "Select Channel";
    q.Selection.ItemIndex = 0;
    q.Choices = {"Luminance", "Red", "Green", "Blue", "Cyan", "Magenta", "Yellow"};
    return q;
}

TBeChannelFlags ChannelFlagsOfChoice(int32_t choice) {
    // Blue, green, red, as the pixel's bytes lie.
    static constexpr TBeChannelFlags kFlags[] = {
        {1, 1, 1, 0}, {0, 0, 1, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}, {1, 1, 0, 0}, {1, 0, 1, 0}, {0, 1, 1, 0},
    };
    // A list that was never opened counts as its first item.
    return kFlags[choice >= 0 && choice < 7 ? choice : 0];
}

TMaskBuilderCall RangeCall(const TPictureSelectionQuery& answered) {
    TMaskBuilderCall c;
    c.Builder = TMaskBuilder::Range;
    // The answers are rounded to whole numbers, as the record holds its limits and radius as
    // integers.
    c.Min = Round(answered.Options1.Value);
    c.Max = Round(answered.Options2.Value);
    c.Radius = Round(answered.Options3.Value);
    c.Invert = true;
    c.Reduced = true;
    return c;
}

TMaskBuilderCall ChannelCall(const TPictureSelectionQuery& answered) {
    TMaskBuilderCall c;
    c.Builder = TMaskBuilder::ChannelThreshold;
    c.Min = Round(answered.Options1.Value);
    c.Max = Round(answered.Options2.Value);
    c.Channels = ChannelFlagsOfChoice(answered.Selection.ItemIndex);
    c.Invert = true;
    return c;
}

void RunMaskBuilder(const TMaskBuilderCall& call, const TBitmap& picture, TBEMask& mask) {
    const TBeMaskInvert invert = call.Invert ? TBeMaskInvert::Yes : TBeMaskInvert::No;
    const TBeMaskReduced reduced = call.Reduced ? TBeMaskReduced::Yes : TBeMaskReduced::No;
    // The contours and luminance builders take the inversion as a number, the others as a
    // TBeMaskInvert.
    const uint8_t mode = call.Invert ? 1 : 0;
    switch (call.Builder) {
        case TMaskBuilder::Contours: mask.BuildContoursMask(&picture, mode); break;
        case TMaskBuilder::Shadows: mask.BuildShadowsMask(&picture, call.Radius, invert, reduced); break;
        case TMaskBuilder::Highlights: mask.BuildHighlightsMask(&picture, call.Radius, invert, reduced); break;
        case TMaskBuilder::Luminance: mask.BuildLuminanceMask(&picture, mode); break;
        case TMaskBuilder::Color: mask.BuildColorMask(&picture, call.Color, call.Tolerance, call.UseSaturation, invert); break;
        case TMaskBuilder::Midtones: mask.BuildMidtonesMask(&picture, call.Radius, invert, reduced); break;
        case TMaskBuilder::Saturation: mask.BuildSaturationMask(&picture, invert); break;
        case TMaskBuilder::Detail: mask.BuildDetailMask(&picture, call.Radius, invert, reduced); break;
        case TMaskBuilder::Range:
            mask.BuildRangeMask(&picture, call.Min, call.Max, call.Radius, invert, reduced);
            break;
        case TMaskBuilder::ChannelThreshold:
            mask.BuildChannelThresholdMask(&picture, call.Min, call.Max, call.Channels, invert);
            break;
    }
}

bool SelectPictureArea(int32_t kind, TColor currentColor, const TPictureSelectionAsk& ask) {
    if (kind < kSelectContours || kind > kSelectChannelThreshold) return false;
    // Saved before the dialog opens, so a cancel returns with the undo step already taken; an
    // unknown kind returns before it.
    SaveSelectionUndoStep();
    // The builders read what the user sees: the background with every visible layer.
    TBitmap composed;
    ComposeImageLayers(composed);
    ComposeTextLayers(composed, -1, -1);
    const int32_t w = composed.Width(), h = composed.Height();
    TMaskBuilderCall call;
    if (kind == kSelectRange || kind == kSelectChannelThreshold) {
        TPictureSelectionQuery query = kind == kSelectRange ? RangeQuery(PictureDetailRadius(w, h)) : ChannelQuery();
        // An empty function counts as a cancel, since calling it would throw. The dialog writes
        // its answers into query, from which the call is then made.
        if (!ask || !ask(query)) return false;
        call = kind == kSelectRange ? RangeCall(query) : ChannelCall(query);
    } else {
        call = PictureSelectionCall(kind, w, h, currentColor);
    }
    if (MaskBuilderSpy) MaskBuilderSpy(call);
    TBEMask mask;
    RunMaskBuilder(call, composed, mask);
    if (call.Blur) mask.Blur(kColorMaskBlur);
    TBitmap picture;
    mask.SaveToGray8(picture);
    Tmypix().SetGrayPalette(picture);
    // Fitting comes before both the save and the load, so the selection file and SelectionMask are
    // made from the same fitted picture.
    FitSelectionPicture(picture);
    picture.SaveToFile(SelectionPictureFile());
    LoadSelectionMask(picture, kPictureSelectionThreshold);
    return true;
}
