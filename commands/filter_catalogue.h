// What the Filters/Effects dialog knows of its filters without a window: the tree of
// filters, each filter's page (display name, slider captions, which sliders show, their
// ranges, which option groups show) and the convolution presets.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

// Filter ids run 0..63; 1000 runs no filter (the "Before/After" picture).
inline constexpr int32_t kFilterCount = 64;
inline constexpr int32_t kNoFilter = 1000;

// One node of the filter tree, depth-first: a group (Index -1, Level 0) or a leaf (its
// filter id, Level 1).
struct TFilterTreeNode {
    const char* Text;
    int32_t Level;
    int32_t Index;
};
std::span<const TFilterTreeNode> FilterTree();

// The page of a filter id: display name, the captions of the three slider rows and whether
// each slider shows. Ids without a page have an empty name and no slider.
struct TFilterPage {
    const char* Name;
    std::array<const char*, 3> Captions;
    std::array<bool, 3> Visible;
};
const TFilterPage& FilterPage(int32_t id);

// The range of one slider.
struct TSliderRange {
    int32_t Min = 0;
    int32_t Max = 100;
    bool operator==(const TSliderRange&) const = default;
};
// The ranges the page gives the three sliders; false when the page leaves them as they are
// (the gradient, colour twisting, colorize and channel pages). Some depend on the size of
// the picture.
bool FilterSliderRanges(int32_t id, int32_t pictureWidth, int32_t pictureHeight, std::array<TSliderRange, 3>& ranges);

// Which groups of controls a page shows besides its sliders.
enum class TExtraOptions : uint8_t { None, Convolution, Noise, Buttonize, Ripple, Twisting, FrameLight };
struct TFilterControls {
    bool CommonOptions = false;  // the panel of the options below
    bool PopArtFx = false;  // the "Pop Art FX" check box of Tiles
    bool FilterBlendMode = false;
    bool Colorize = false;
    bool FilterSim = false;  // the photographic filter list and "Black&White"
    bool Sepia = false;
    bool ColorGroup = false;  // colour box, wheel and picker
    bool ColorOptionsRow = false;
    bool PreserveLum = false;
    bool ColorBlendMode = false;  // with its "Blend:" label
    TExtraOptions Extra = TExtraOptions::None;
    bool SpinEdits = false;  // the Unsharp Mask radius and amount instead of the first two sliders
    bool operator==(const TFilterControls&) const = default;
};
TFilterControls FilterControls(int32_t id);

// Whether the page keeps Slider1 at or below Slider2 (the threshold filters).
inline bool KeepsSliderOrder(int32_t id) { return id >= 15 && id <= 17; }
// The order rule of those pages: s2 := max(s1, s2), then s1 := min(s1, s2).
void EnforceSliderOrder(int32_t& s1, int32_t& s2);

// The convolution presets: caption, divisor and the 5 × 5 weights row by row.
struct TConvolutionPreset {
    const char* Caption;
    int32_t Divisor;
    std::array<int32_t, 25> Weights;
};
std::span<const TConvolutionPreset> ConvolutionPresets();
// The grid of the reset button: 1 in the centre, 0 elsewhere (divisor 1).
std::array<int32_t, 25> ConvolutionResetGrid();

// The combo boxes' items.
std::span<const char* const> ApplyingMethodItems();
std::span<const char* const> ChannelItems();
std::span<const char* const> BlendModeItems();
// The photographic filter list: "Custom", then each filter by its number and description
// ("#1A UV", "#106", ...) in the order of the filter table, so item k is filter k - 1.
std::span<const std::string> FilterSimItems();
// The caption of the Tiles page's check box.
inline constexpr const char* kPopArtFxCaption = "Pop Art FX";
