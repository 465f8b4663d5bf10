/*
 * Supplies a fixed table that ties menu items to dialog entries, plus two independent calculations
 * for those dialogs. An item's Kind names the dialog and its Id the entry within it; FindTreeNode
 * turns such an id into a position among the tree's nodes. FitSizeInBox works out a preview's
 * size. Nothing here keeps state between calls.
 */
#include "commands/dialog_dispatch.h"

#include <algorithm>

#include "platform/arith.h"

namespace {

using enum TDispatchDialog;

// An Id has meaning only together with its Kind: 2 is Smart Flash among the adjustments, Wave
// among the transforms and Erosion among the filters. Even that pair is not unique, since filters
// 2 and 61 each have two rows, and captions repeat as well, so neither can serve as a key for a
// single row. The optional fields are positional: a row with a hint must first spell out its
// shortcut and hidden flag.
constexpr TDialogMenuItem kItems[] = {
    {Adjustment, "Exposure", "Smart Flash / Reduce Hilights..", 2},
    {Adjustment, "Exposure", "Fill Light / Back Light / Contrast..", 4},
    {Adjustment, "Exposure", "Decontrast (Negative Overlay)", 0},
    {Adjustment, "Exposure", "Dynamic Range..", 1},
    {Adjustment, "Exposure", "Exposure / Contrast..", 8},
    {Adjustment, "Exposure", "Midtones Compression..", 3},
    {Adjustment, "Exposure", "Curves..", 10, nullptr, false, "Curves Correction"},
    {Adjustment, "Exposure", "Gamma / Levels..", 5},
    {Adjustment, "Exposure", "Histogram Stretch..", 6},
    {Adjustment, "Exposure", "Shadows - Midlights - Hilights..", 7},
    {Adjustment, "Color", "Hue / Saturation..", 16},
    {Adjustment, "Color", "Saturation - RGB..", 15},
    {Adjustment, "Color", "Color Channels..", 12},
    {Adjustment, "Color", "Color Balance - RGB..", 13, nullptr, false, "RGB Balance"},
    {Adjustment, "Color", "Color Balance - CMY..", 14},
    {Adjustment, "Color", "Color Temperature..", 17},
    {Adjustment, "Color", "Remove Cast / Calibrate Color..", 18},
    {Adjustment, "Color", "Replace Color..", 19},
    {Adjustment, "Color", "Grayscale..", 20},
    {Adjustment, "Color", "Negative..", 21},
    {Adjustment, "Color", "Optimized Palette..", 22},

    {Transform, "Transform", "Rotate Custom..", 6},
    {Transform, "Transform", "Skew..", 4},
    {Transform, "Transform", "Add Borders..", 5},
    {Transform, "Transform", "Flip Horizontal..", 0},
    {Transform, "Transform", "Flip Vertical..", 1},
    {Transform, "Transform", "Wave..", 2},
    {Transform, "Transform", "Whirlpool..", 3},
    {Transform, "Transform", "Make Seamless..", 8},
    {Transform, "Transform", "3D Bevel..", 7},
    {Transform, "Transform", "Drop Shadow..", 9},

    {Filter, "Filters > Sharpen , Blur", "Sharpen..", 0},
    {Filter, "Filters > Sharpen , Blur", "Unsharp Mask..", 61, nullptr, false, "Unsharp Mask"},
    // The submenu has a second "Soft.." item, after Unsharp Mask: it opens Erosion (which
    // has its own item under Embossing too); the last item opens Soft.
    {Filter, "Filters > Sharpen , Blur", "Soft..", 2},
    {Filter, "Filters > Sharpen , Blur", "Gaussian Blur..", 22},
    {Filter, "Filters > Sharpen , Blur", "Soft..", 3},
    {Filter, "Filters > Artistic", "Add Noise..", 8},
    {Filter, "Filters > Artistic", "Glass..", 13},
    {Filter, "Filters > Artistic", "Mosaic..", 12},
    {Filter, "Filters > Artistic", "Oil Paint 1..", 40},
    {Filter, "Filters > Artistic", "Oil Paint 2..", 41},
    {Filter, "Filters > Artistic", "Negative Variations..", 63},
    {Filter, "Filters > Artistic", "Pixel Shifting..", 32},
    {Filter, "Filters > Artistic", "Plasma..", 34},
    {Filter, "Filters > Artistic", "Ripple..", 19},
    {Filter, "Filters > Artistic", "Splitlight..", 20, nullptr, true},
    {Filter, "Filters > Artistic", "Spray..", 7},
    {Filter, "Filters > Artistic", "Trace..", 35},
    {Filter, "Filters > Color", "Boost Colors..", 42},
    {Filter, "Filters > Color", "Color Channels..", 48},
    {Filter, "Filters > Color", "Color Filter..", 4},
    {Filter, "Filters > Color", "Colored Print..", 26},
    {Filter, "Filters > Color", "Colorize..", 37},
    {Filter, "Filters > Color", "Color Twisting..", 36},
    {Filter, "Filters > Color", "Dissolvence..", 10},
    {Filter, "Filters > Color", "Filter SIM..", 45},
    {Filter, "Filters > Color", "Sepia..", 54, nullptr, false, "Apply Sepia Filter"},
    {Filter, "Filters > Color", "Sepia Studio..", 47},
    {Filter, "Filters > Color Gradient", "Apply Gradient..", 5},
    {Filter, "Filters > Color Gradient", "Colorize by Gradient..", 43},
    {Filter, "Filters > Embossing", "Bumping..", 33},
    {Filter, "Filters > Embossing", "Convolution..", 6},
    {Filter, "Filters > Embossing", "Emboss Gray..", 11},
    {Filter, "Filters > Embossing", "Erosion..", 2},
    {Filter, "Filters", "Image Enhancement..", 55, "Ctrl+F8"},
    {Filter, "Filters > Layout", "Buttonize..", 18},
    {Filter, "Filters > Layout", "Frame..", 9},
    {Filter, "Filters > Layout", "Frame 3D..", 44},
    {Filter, "Filters > Layout", "Mirror..", 21},
    {Filter, "Filters > Layout", "Tiles..", 14},
    {Filter, "Filters > Morphological", "Despeckle..", 27},
    {Filter, "Filters > Morphological", "Erode..", 28},
    {Filter, "Filters > Morphological", "Dilate..", 29},
    {Filter, "Filters > Morphological", "Close..", 30},
    {Filter, "Filters > Morphological", "Open..", 31},
    {Filter, "Filters > Texture", "Apply Texture..", 24},
    {Filter, "Filters > Texture", "Paper Canvas..", 25},
    {Filter, "Filters > Threshold", "Threshold Red..", 15},
    {Filter, "Filters > Threshold", "Threshold Green..", 16},
    {Filter, "Filters > Threshold", "Threshold Blue..", 17},
    {Filter, "Noise/Sharpness", "Unsharp Mask..", 61, nullptr, false, "Unsharp Mask"},
};

}  // namespace

// The span views a constant array that lasts as long as the program, so callers may keep it and
// have nothing to free.
std::span<const TDialogMenuItem> DialogMenuItems() { return kItems; }

void FitSizeInBox(int32_t width, int32_t height, int32_t boxWidth, int32_t boxHeight, int32_t& newWidth,
                  int32_t& newHeight) {
    // With no usable box or picture there is no ratio to compute, so the size comes back unscaled,
    // negative sides raised to 0: 100 by 80 in a box of width 0 stays 100 by 80.
    if (width <= 0 || height <= 0 || boxWidth <= 0 || boxHeight <= 0) {
        newWidth = std::max(0, width);
        newHeight = std::max(0, height);
        return;
    }
    // The side that overfills its box more decides the scale. In a 400 by 200 box, 4000 by 1000
    // compares 10 with 5 and becomes 400 by 100, while 4000 by 3000 compares 10 with 15 and
    // becomes 267 by 200. Equal ratios take the second branch, which then fills the box both ways.
    if (static_cast<double>(width) / boxWidth > static_cast<double>(height) / boxHeight) {
        newWidth = boxWidth;
        // A very thin picture would round to nothing: 5000 by 3 in a 200 by 200 box gives 0.12,
        // raised to 1. The cast comes before the product, so it is not computed in 32-bit
        // integers.
        newHeight = std::max(1, Round(static_cast<long double>(boxWidth) * height / width));
    } else {
        newWidth = std::max(1, Round(static_cast<long double>(boxHeight) * width / height));
        newHeight = boxHeight;
    }
}

// Returns the position in the span, not the id. With several matches the first wins: for {5, 2, 2}
// and id 2 the result is 1. An empty span gives -1.
int32_t FindTreeNode(std::span<const int32_t> selectedIndexes, int32_t id) {
    for (size_t i = 0; i < selectedIndexes.size(); ++i)
        if (selectedIndexes[i] == id) return static_cast<int32_t>(i);
    return -1;
}
