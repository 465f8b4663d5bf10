// Selections made from what the picture shows: contours, shadows, highlights, grey levels,
// colours, midtones, saturation, flat or detailed areas, a brightness range and a channel
// threshold. Each kind runs one mask builder of the adjustment library over the composed
// picture and makes the result the selection picture.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "effects/be_mask.h"
#include "platform/colors.h"
#include "shell/services/value_queries.h"

// The kinds, as the Selection menu and the Task wizard pass them.
enum TPictureSelectionKind : int32_t {
    kSelectContours = 0,
    kSelectShadows = 1,
    kSelectHilights = 2,
    kSelectShadesOfGray = 3,
    kSelectRed = 4,
    kSelectGreen = 5,
    kSelectBlue = 6,
    kSelectCyan = 7,
    kSelectMagenta = 8,
    kSelectYellow = 9,
    kSelectCurrentColor = 10,
    kSelectMidtones = 11,
    kSelectSaturation = 12,
    kSelectFlatAreas = 13,
    kSelectDetailedAreas = 14,
    kSelectRange = 15,
    kSelectChannelThreshold = 16,
};

// The block radius a and the detail radius d for a picture of width + height.
int32_t PictureBlockRadius(int32_t width, int32_t height);
int32_t PictureDetailRadius(int32_t width, int32_t height);

enum class TMaskBuilder {
    Contours,
    Shadows,
    Highlights,
    Luminance,
    Color,
    Midtones,
    Saturation,
    Detail,
    Range,
    ChannelThreshold,
};
// One call of a mask builder with its arguments; Blur tells whether the mask is blurred (by
// kColorMaskBlur) before it becomes the selection.
struct TMaskBuilderCall {
    TMaskBuilder Builder = TMaskBuilder::Contours;
    int32_t Radius = 0;
    bool Invert = false;
    bool Reduced = false;
    TColor Color = 0;
    float Tolerance = 0;
    bool UseSaturation = false;
    int32_t Min = 0, Max = 0;
    TBeChannelFlags Channels{};
    bool Blur = false;
    bool operator==(const TMaskBuilderCall&) const = default;
};
constexpr float kColorMaskBlur = 1.4f;
constexpr int32_t kPictureSelectionThreshold = 252;

// The call of a kind without a dialog (0..14) on a width x height picture.
TMaskBuilderCall PictureSelectionCall(int32_t kind, int32_t width, int32_t height, TColor currentColor);

// The dialogs of kinds 15 and 16: the sliders and the choice list they ask with.
struct TPictureSelectionQuery {
    TInputQueryOptions Options1, Options2, Options3;
    TInputQuerySelection Selection;
    std::vector<std::string> Choices;  // empty for the range
};
TPictureSelectionQuery RangeQuery(int32_t detailRadius);
TPictureSelectionQuery ChannelQuery();
// The calls the answered dialogs make.
TMaskBuilderCall RangeCall(const TPictureSelectionQuery& answered);
TMaskBuilderCall ChannelCall(const TPictureSelectionQuery& answered);
// The channel flags (blue, green, red) of a choice 0..6 of "Select Channel".
TBeChannelFlags ChannelFlagsOfChoice(int32_t choice);

// Asks a dialog: true on OK with the answers written back.
using TPictureSelectionAsk = std::function<bool(TPictureSelectionQuery& query)>;

// Runs the builder of the call on picture into mask.
void RunMaskBuilder(const TMaskBuilderCall& call, const TBitmap& picture, TBEMask& mask);

// Makes the selection from the composed picture: an undo step (which activates the
// selection) first; for kinds 15 and 16 ask runs the dialog, and a cancel ends there; the
// mask becomes the selection picture and SelectionMask is reloaded at 252. False when
// nothing was built (a cancel, or a kind outside 0..16).
bool SelectPictureArea(int32_t kind, TColor currentColor, const TPictureSelectionAsk& ask);

// Told every builder call SelectPictureArea makes (tests look at the arguments here).
extern std::function<void(const TMaskBuilderCall&)> MaskBuilderSpy;
