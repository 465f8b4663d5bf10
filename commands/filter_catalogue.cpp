/*
 * Holds the fixed tables that describe the filters and answers questions about them by filter id.
 * A leaf of the tree gives the id; FilterPage then supplies name and captions, FilterSliderRanges
 * the slider limits and FilterControls the option groups to show. The tables are constant and the
 * functions keep no state apart from the list of photographic filters, which is built on first
 * use. An id therefore has to agree across the tree, the page table and the switches and id lists
 * below.
 */
#include "commands/filter_catalogue.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "effects/photo_filters.h"
#include "platform/arith.h"

namespace {

// The order is the display order: a group is followed by its leaves up to the next Level 0 entry.
// Texts are not unique ("Apply" is both 5 and 24, "Colorize" both 37 and 43), so a node has to be
// recognised by its Index. The leaves cover exactly the ids whose page below is not kNone.
constexpr TFilterTreeNode kTree[] = {
    {"Artistic", 0, -1},
    {"Add Noise", 1, 8},
    {"Colored Print", 1, 26},
    {"Glass", 1, 13},
    {"Oil Paint 1", 1, 40},
    {"Oil Paint 2", 1, 41},
    {"Negative Variations", 1, 63},
    {"Mosaic", 1, 12},
    {"Pixel Shift", 1, 32},
    {"Plasma", 1, 34},
    {"Ripple", 1, 19},
    {"SplitLight", 1, 20},
    {"Spray", 1, 7},
    {"Trace", 1, 35},
    {"Channels", 0, -1},
    {"Invert R", 1, 48},
    {"Invert G", 1, 49},
    {"Invert B", 1, 50},
    {"Invert R&G", 1, 51},
    {"Invert R&B", 1, 52},
    {"Invert G&B", 1, 53},
    {"Color", 0, -1},
    {"Boost Colors", 1, 42},
    {"Color Filter", 1, 4},
    {"Colorize", 1, 37},
    {"Color Twisting", 1, 36},
    {"Dissolvence", 1, 10},
    {"Filter SIM", 1, 45},
    {"Sepia Classic", 1, 54},
    {"Sepia Studio", 1, 47},
    {"Color Gradient", 0, -1},
    {"Apply", 1, 5},
    {"Colorize", 1, 43},
    {"Embossing", 0, -1},
    {"Bumping", 1, 33},
    {"Convolution", 1, 6},
    {"Emboss Gray", 1, 11},
    {"Erosion", 1, 2},
    {"Image Enhancement", 0, -1},
    {"Enhance Light", 1, 55},
    {"Enhance Contrast 1", 1, 56},
    {"Enhance Contrast 2", 1, 57},
    {"Enhance Colors", 1, 59},
    {"Layout", 0, -1},
    {"Buttonize", 1, 18},
    {"Frame", 1, 9},
    {"Frame 3D", 1, 44},
    {"Mirror", 1, 21},
    {"Tiles", 1, 14},
    {"Morphological", 0, -1},
    {"Despeckle", 1, 27},
    {"Erode", 1, 28},
    {"Dilate", 1, 29},
    {"Close", 1, 30},
    {"Open", 1, 31},
    {"Sharpen - Blur", 0, -1},
    {"Sharpen", 1, 0},
    {"Unsharp Mask", 1, 61},
    {"Soft", 1, 3},
    {"Gaussian Blur", 1, 22},
    {"Texture", 0, -1},
    {"Apply", 1, 24},
    {"Paper Canvas", 1, 25},
    {"Threshold", 0, -1},
    {"Threshold Red", 1, 15},
    {"Threshold Green", 1, 16},
    {"Threshold Blue", 1, 17},
};

constexpr const char* kIntensity = "- Intensity +";
constexpr const char* kXShift = "- X shift +";
constexpr const char* kYShift = "- Y shift +";
constexpr const char* kIterations = "- Iterations +";

// Stands for an id without a page. Its strings are empty rather than null, so they can be shown or
// compared without a check.
constexpr TFilterPage kNone{"", {"", "", ""}, {false, false, false}};
// These helpers fill the captions from the left and make exactly the captioned sliders visible, so
// a caption and its visibility cannot disagree. Bare gives a named page with no slider at all.
constexpr TFilterPage One(const char* name, const char* c1) { return {name, {c1, "", ""}, {true, false, false}}; }
constexpr TFilterPage Two(const char* name, const char* c1, const char* c2) {
    return {name, {c1, c2, ""}, {true, true, false}};
}
constexpr TFilterPage Three(const char* name, const char* c1, const char* c2, const char* c3) {
    return {name, {c1, c2, c3}, {true, true, true}};
}
constexpr TFilterPage Bare(const char* name) { return {name, {"", "", ""}, {false, false, false}}; }

// The position in the array is the filter id, so gaps need their kNone entry: dropping one would
// shift every later page to the wrong filter. The compiler rejects too many entries, but too few
// would leave null names at the end without any message.
constexpr std::array<TFilterPage, kFilterCount> kPages = {
    Two("Sharpen", "- Base Intensity +", "- Contours Intensity +"),                       // 0
    kNone,                                                                                // 1
    One("Erosion", kIntensity),                                                           // 2
    One("Soft", kIntensity),                                                              // 3
    One("Color Filter", kIntensity),                                                      // 4
    One("Multicolor Gradient: Linear", "- Angle +"),                                      // 5
    One("Convolution", "- Divisor +"),                                                    // 6
    One("Spray", kIntensity),                                                             // 7
    One("Noise", kIntensity),                                                             // 8
    Three("Frame", "- Texture amount +", "- Horiz. borders +", "- Vert. borders +"),      // 9
    Three("Dissolvence", "- Dissolvence +", "- Fade +", "- Contrast +"),                  // 10
    Two("Emboss Gray", kXShift, kYShift),                                                 // 11
    One("Mosaic", kIntensity),                                                            // 12
    Two("Glass", kIntensity, "- Scale +"),                                                // 13
    Two("Tiles", kIntensity, "- Spacing +"),                                              // 14
    Two("Red Filter", "- Min +", "- Max +"),                                              // 15
    Two("Green Filter", "- Min +", "- Max +"),                                            // 16
    Two("Blue Filter", "- Min +", "- Max +"),                                             // 17
    One("Buttonize", kIntensity),                                                         // 18
    One("Ripple", kIntensity),                                                            // 19
    One("Splitlight", kIntensity),                                                        // 20
    One("Mirror", "Type: "),                                                              // 21
    One("Gaussian Blur", kIntensity),                                                     // 22
    kNone,                                                                                // 23
    One("Texture - Apply", kIntensity),                                                   // 24
    Three("Texture - Paper Canvas", kIntensity, kXShift, kYShift),                        // 25
    One("Colored Print", kIntensity),                                                     // 26
    One("Despeckle", kIterations),                                                        // 27
    One("Erode", kIterations),                                                            // 28
    One("Dilate", kIterations),                                                           // 29
    One("Close", kIterations),                                                            // 30
    One("Open", kIterations),                                                             // 31
    Two("Pixel Shift", kXShift, kYShift),                                                 // 32
    Three("Bumping", kXShift, kYShift, "- Bump Amount +"),                                // 33
    Three("Plasma", "- Turbulance +", "- Scale +", "- Smooth Scale +"),                   // 34
    Three("Trace", "- Threshold +", kIntensity, "- Clean Factor +"),                      // 35
    Bare("Color Twisting"),                                                               // 36
    Bare("Colorize"),                                                                     // 37
    kNone,                                                                                // 38
    kNone,                                                                                // 39
    One("Oil Paint 1", kIntensity),                                                       // 40
    One("Oil Paint 2", kIntensity),                                                       // 41
    Two("Boost Colors", kIntensity, "<<<  RGB     CMY  >>>"),                             // 42
    One("Colorize by Gradient", kIntensity),                                              // 43
    Three("Frame 3D", "- Texture amount +", "- Horiz. borders +", "- Vert. borders +"),   // 44
    One("Filter SIM", kIntensity),                                                        // 45
    kNone,                                                                                // 46
    Three("Sepia Studio", kIntensity, "- Saturation Range +", "- Luminosity Range +"),    // 47
    Bare("Invert R Channel"),                                                             // 48
    Bare("Invert G Channel"),                                                             // 49
    Bare("Invert B Channel"),                                                             // 50
    Bare("Invert R&G Channels"),                                                          // 51
    Bare("Invert R&B Channels"),                                                          // 52
    Bare("Invert G&B Channels"),                                                          // 53
    Bare("Sepia Classic"),                                                                // 54
    One("Enhance Light", kIntensity),                                                     // 55
    One("Enhance Contrast 1", kIntensity),                                                // 56
    One("Enhance Contrast 2", kIntensity),                                                // 57
    kNone,                                                                                // 58
    One("Enhance Colors Strong", kIntensity),                                             // 59
    kNone,                                                                                // 60
    Three("Unsharp Mask", "- Radius +", "- Amount +", "- Treshold +"),                    // 61
    kNone,                                                                                // 62
    Bare("Negative Variations"),                                                          // 63
};

// The 3x3 presets sit in the middle of the 5 × 5 grid, at indices 6 to 8, 11 to 13 and 16 to 18,
// with zeros around them. Where the weights add up to the divisor, even areas keep their
// brightness once the sum is divided: "Sharpen (3x3)" has 12 - 8 = 4 and divisor 4. Sums of 0, as
// in "All Edges (3x3)" with 16 - 16, turn even areas to zero. The divisors stay within the 1 to 8
// that FilterSliderRanges gives the divisor slider of page 6.
constexpr TConvolutionPreset kPresets[] = {
    {"Sharpen more (3x3)", 4, {0, 0, 0, 0, 0, 0, -1, -2, -1, 0, 0, -2, 16, -2, 0, 0, -1, -2, -1, 0, 0, 0, 0, 0, 0}},
    {"Sharpen less (3x3)", 8, {0, 0, 0, 0, 0, 0, -1, -1, -1, 0, 0, -1, 16, -1, 0, 0, -1, -1, -1, 0, 0, 0, 0, 0, 0}},
    {"Sharpen (3x3)", 4, {0, 0, 0, 0, 0, 0, -1, -1, -1, 0, 0, -1, 12, -1, 0, 0, -1, -1, -1, 0, 0, 0, 0, 0, 0}},
    {"Blur (3x3)", 8, {0, 0, 0, 0, 0, 0, 1, 1, 1, 0, 0, 1, 0, 1, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0, 0}},
    {"Emboss up (3x3)", 1, {0, 0, 0, 0, 0, 0, -1, -1, -1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0, 0}},
    {"Emboss down (3x3)", 1, {0, 0, 0, 0, 0, 0, 1, 1, 1, 0, 0, 0, 1, 0, 0, 0, -1, -1, -1, 0, 0, 0, 0, 0, 0}},
    {"Emboss left (3x3)", 1, {0, 0, 0, 0, 0, 0, -1, 0, 1, 0, 0, -1, 1, 1, 0, 0, -1, 0, 1, 0, 0, 0, 0, 0, 0}},
    {"Emboss Right (3x3)", 1, {0, 0, 0, 0, 0, 0, 1, 0, -1, 0, 0, 1, 1, -1, 0, 0, 1, 0, -1, 0, 0, 0, 0, 0, 0}},
    {"Emboss dark (3x3)", 1, {0, 0, 0, 0, 0, 0, -1, -2, -1, 0, 0, 0, 0, 0, 0, 0, 1, 2, 1, 0, 0, 0, 0, 0, 0}},
    {"Edge1", 1, {0, 0, 0, 0, 0, 0, 1, 1, 1, 0, 0, 1, -2, 1, 0, 0, -1, -1, -1, 0, 0, 0, 0, 0, 0}},
    {"Edge2", 1, {0, 0, 0, 0, 0, 0, -6, -2, -6, 0, 0, -1, 32, -1, 0, 0, -6, -2, -6, 0, 0, 0, 0, 0, 0}},
    {"All Edges (3x3)", 1, {0, 0, 0, 0, 0, 0, 1, 3, 1, 0, 0, 3, -16, 3, 0, 0, 1, 3, 1, 0, 0, 0, 0, 0, 0}},
    {"All Edges (5x5)", 1, {1, 1, 1, 1, 1, 1, -1, 0, -1, 1, 1, 0, -12, 0, 1, 1, -1, 0, -1, 1, 1, 1, 1, 1, 1}},
    {"Psychidelic distilation (5x5)", 1, {0, -1, -2, -3, -4, 0, -1, 3, 2, 1, -1, 10, 2, 1, 0, 0, -1, 3, 2, 1, 0, -1, -2, -3, -4}},
};

// The three lists below are handed out as bare texts, so an item's position is all that identifies
// it to a caller. New entries belong at the end, as inserting one renumbers those after it.
constexpr const char* kApplyingMethods[] = {
    "Full",          "Average",       "Dissolve",   "Top --> Bottom",           "Top <-- Bottom",
    "Left --> Right", "Left <-- Right", "Top-Left --> Bottom-Right", "Top-Left <-- Bottom-Right",
    "Bottom-Left --> Top-Right", "Bottom-Left <-- Top-Right", "Radial -->", "Radial <--"};
constexpr const char* kChannels[] = {"R,G,B", "R", "G", "B", "R,G", "R,B", "G,B"};
constexpr const char* kBlendModes[] = {"Normal",   "Average",  "Difference", "Multiply", "Screen",    "Overlay",
                                       "C.Overlay", "Hue",     "Hue&Sat.",   "HardLight", "SoftLight", "Dodge",
                                       "Burn",     "Boost",    "Reflect",    "Glow",     "Heat",      "Freeze",
                                       "Stamp",    "Additive", "Darker",     "Lighter",  "Colorize1", "Colorize2",
                                       "Colorize3"};

bool IsOneOf(int32_t id, std::initializer_list<int32_t> ids) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }

}  // namespace

// The span points into a constant table and stays valid for the whole run, as do those of the
// presets and the combo box items.
std::span<const TFilterTreeNode> FilterTree() { return kTree; }

const TFilterPage& FilterPage(int32_t id) {
    // Covers the -1 of a group node and kNoFilter (1000) as well, so a caller may pass the Index
    // of any tree node unchecked.
    if (id < 0 || id >= kFilterCount) return kNone;
    return kPages[static_cast<size_t>(id)];
}

// When it returns false, ranges is not touched; otherwise all three entries are written, including
// those of sliders the page hides. The id is not checked against the table: an unknown one such as
// 1000 gets the defaults and true.
bool FilterSliderRanges(int32_t id, int32_t pictureWidth, int32_t pictureHeight, std::array<TSliderRange, 3>& ranges) {
    // Except for 5, whose angle slider keeps the range it has, these ids show no slider. Page 63
    // has none either but is not listed, so it receives the defaults.
    if (id == 5 || id == 36 || id == 37 || id == 46 || (id >= 48 && id <= 54)) return false;
    // Starts each slider at 0 to 100, so the cases below name only what differs and nothing is
    // left over from the page shown before.
    ranges = {TSliderRange{}, TSliderRange{}, TSliderRange{}};
    // The longest line across the picture, the scale of the block and bevel sizes.
    const long double diagonal = std::sqrt(static_cast<long double>(pictureWidth) * pictureWidth +
                                           static_cast<long double>(pictureHeight) * pictureHeight);
    const TSliderRange shift{-10, 10};
    switch (id) {
    case 6: ranges[0] = {1, 8}; break;
    case 9:
    case 44:
        // The two border sliders reach half the width and half the height, at which opposite
        // borders meet in the middle. The texture amount in the first row keeps 0 to 100.
        ranges[1] = {0, pictureWidth / 2};
        ranges[2] = {0, pictureHeight / 2};
        break;
    case 11:
    case 32: ranges[0] = ranges[1] = shift; break;
    case 33: ranges[0] = ranges[1] = shift; break;
    // A picture of 1200 × 1600 has a diagonal of 2000, which gives 0 to 167 here and 0 to 333 for
    // page 18. The lower bound of 1 keeps the slider from collapsing to a single position on a
    // tiny picture.
    case 12: ranges[0] = {0, std::max(1, Round(diagonal / 12))}; break;
    case 18: ranges[0] = {0, std::max(1, Round(diagonal / 6))}; break;
    case 13: ranges[0] = {1, 100}, ranges[1] = {1, 20}; break;
    case 15:
    case 16:
    // The limits are compared with channel values, hence the full range of a byte. Both sliders
    // need the same range for EnforceSliderOrder to be able to move one to the other's value.
    case 17: ranges[0] = ranges[1] = {0, 255}; break;
    case 21: ranges[0] = {0, 3}; break;
    // Only the two shifts change; the intensity in the first row stays at 0 to 100.
    case 25: ranges[1] = ranges[2] = shift; break;
    case 27:
    case 28:
    case 29:
    case 30:
    case 31:
    case 40:
    // For 27 to 31 the slider counts iterations, so it starts at 1: zero passes would do nothing.
    // The two oil paints share the range for their intensity.
    case 41: ranges[0] = {1, 5}; break;
    case 34: ranges[0] = {1, 100}, ranges[1] = {1, 20}, ranges[2] = {1, 30}; break;
    // The middle slider, the intensity, is left out on purpose of the list and keeps 0 to 100.
    case 35: ranges[0] = {0, 10}, ranges[2] = {0, 10}; break;
    case 47: ranges[1] = ranges[2] = shift; break;
    // Only the threshold gets a range of its own, because this page takes radius and amount from
    // spin edits (see SpinEdits in FilterControls).
    case 61: ranges[2] = {0, 30}; break;
    default: break;
    }
    return true;
}

// Starts with everything hidden and switches on what the id calls for, so an id in none of the
// lists, 1000 included, shows no extra controls. The colour flags build on each other and must be
// set in this order.
TFilterControls FilterControls(int32_t id) {
    TFilterControls c;
    // This panel contains the options set in the next five lines, so each id used there has to be
    // in this list too, or its option would sit in a hidden panel.
    c.CommonOptions = IsOneOf(id, {14, 32, 37, 42, 45, 47, 62});
    c.PopArtFx = id == 14;
    c.FilterBlendMode = id == 32 || id == 42;
    c.Colorize = id == 37;
    c.FilterSim = id == 45;
    c.Sepia = id == 47;
    c.ColorGroup = IsOneOf(id, {4, 9, 10, 18, 37, 44, 45, 62, 63});
    // Of the pages with a colour group this leaves 4, 9, 44 and 62.
    c.ColorOptionsRow = c.ColorGroup && !IsOneOf(id, {10, 18, 37, 45, 63});
    c.PreserveLum = c.ColorOptionsRow && id == 4;
    // Depends on the row above being shown, which rules out 10 although the list names it; the
    // result is true for 4, 9 and 44.
    c.ColorBlendMode = c.ColorOptionsRow && IsOneOf(id, {4, 9, 10, 44});
    // A page has at most one of these extra groups, which is why they are one value and not
    // separate flags.
    switch (id) {
    case 6: c.Extra = TExtraOptions::Convolution; break;
    case 8: c.Extra = TExtraOptions::Noise; break;
    case 18: c.Extra = TExtraOptions::Buttonize; break;
    case 19: c.Extra = TExtraOptions::Ripple; break;
    case 36: c.Extra = TExtraOptions::Twisting; break;
    case 44: c.Extra = TExtraOptions::FrameLight; break;
    default: break;
    }
    c.SpinEdits = id == 61;
    return c;
}

// The first slider wins: s2 is raised to s1 where it is lower, and s1 keeps its value. So (200,
// 100) becomes (200, 200), while (50, 100) stays as it is. Dragging the second slider below the
// first therefore brings it back up to the first.
void EnforceSliderOrder(int32_t& s1, int32_t& s2) {
    s2 = std::max(s1, s2);
    s1 = std::min(s1, s2);
}

std::span<const TConvolutionPreset> ConvolutionPresets() { return kPresets; }

std::array<int32_t, 25> ConvolutionResetGrid() {
    std::array<int32_t, 25> grid{};
    // Index 12 is row 2, column 2 of the 5 × 5 grid (2 × 5 + 2). With a single weight of 1 and
    // divisor 1 each pixel yields itself, so the picture does not change.
    grid[12] = 1;
    return grid;
}

std::span<const char* const> ApplyingMethodItems() { return kApplyingMethods; }
std::span<const char* const> ChannelItems() { return kChannels; }
std::span<const char* const> BlendModeItems() { return kBlendModes; }

std::span<const std::string> FilterSimItems() {
    // Built once, on the first call, and not altered afterwards, so the returned span stays valid
    // for the rest of the run. The language makes this initialisation happen once even if several
    // threads call at the same time.
    static const std::vector<std::string> items = [] {
        // "Custom" takes position 0 and so moves each filter of the table one place down; code
        // that turns a list position into a filter must subtract 1.
        std::vector<std::string> list{"Custom"};
        for (const char* name : PhotoFilterNames) {
            // A copy is trimmed and the table's own text is left as it is, so an item may differ
            // from its table name by the trailing spaces.
            std::string item = name;
            // The table's names may carry a trailing space that a list item does not show.
            while (!item.empty() && item.back() == ' ') item.pop_back();
            list.push_back(item);
        }
        return list;
    }();
    return items;
}
