// The menu items that open the three dialogs, the fit of a picture into a preview box and
// the node search of the dialogs' trees.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "commands/dialog_dispatch.h"

namespace {

// Loads the item table into a map keyed by dialog, submenu and caption, then checks it three ways:
// identifier ranges, the number of items per dialog, and sample entries looked up by key.
TEST(DialogMenuItems, EveryItemOpensItsEntry) {
    std::map<std::tuple<TDispatchDialog, std::string, std::string>, int32_t> ids;
    int32_t adjustments = 0, transforms = 0, filters = 0;
    std::vector<int32_t> softs;
    for (const TDialogMenuItem& item : DialogMenuItems()) {
        // emplace keeps the entry already stored, so a repeated key leaves added false and the map
        // holds the first identifier; softs therefore collects the repeated caption separately.
        const auto [it, added] = ids.emplace(std::tuple{item.Kind, std::string(item.Menu), std::string(item.Caption)}, item.Id);
        if (std::string(item.Caption) == "Soft..") softs.push_back(item.Id);
        // Only "Soft.." stands twice in its submenu.
        EXPECT_TRUE(added || std::string(item.Caption) == "Soft..") << item.Caption;
        // These are the highest identifiers allowed, both ends included. Adjustments run from 0 to
        // 22 with 9 and 11 left out, which gives the 21 counted below; transforms fill 0 to 9
        // without a gap.
        const int32_t limit = item.Kind == TDispatchDialog::Adjustment ? 22 : item.Kind == TDispatchDialog::Transform ? 9 : 63;
        EXPECT_GE(item.Id, 0);
        EXPECT_LE(item.Id, limit) << item.Caption;
        (item.Kind == TDispatchDialog::Adjustment ? adjustments : item.Kind == TDispatchDialog::Transform ? transforms : filters)++;
    }
    EXPECT_EQ(adjustments, 21);
    EXPECT_EQ(transforms, 10);
    EXPECT_EQ(filters, 50);
    using enum TDispatchDialog;
    const std::tuple<TDispatchDialog, const char*, const char*, int32_t> samples[] = {
        {Adjustment, "Exposure", "Decontrast (Negative Overlay)", 0},
        {Adjustment, "Color", "Optimized Palette..", 22},
        {Transform, "Transform", "Flip Horizontal..", 0},
        {Transform, "Transform", "Drop Shadow..", 9},
        {Filter, "Filters > Sharpen , Blur", "Sharpen..", 0},
        {Filter, "Filters > Threshold", "Threshold Green..", 16},
        {Filter, "Filters > Threshold", "Threshold Blue..", 17},
        {Filter, "Filters", "Image Enhancement..", 55},
        {Filter, "Noise/Sharpness", "Unsharp Mask..", 61},
        {Filter, "Filters > Color", "Color Channels..", 48},
    };
    for (const auto& [kind, menu, caption, id] : samples) {
        const auto it = ids.find({kind, menu, caption});
        // The fatal check ends the test before the end iterator would be dereferenced on the next
        // line.
        ASSERT_NE(it, ids.end()) << caption;
        EXPECT_EQ(it->second, id) << caption;
    }
    // The two "Soft.." items open two filters: Erosion first, Soft last.
    EXPECT_EQ(softs, (std::vector<int32_t>{2, 3}));
    // No item opens adjustment 9 or 11.
    for (const TDialogMenuItem& item : DialogMenuItems())
        if (item.Kind == Adjustment) {
            EXPECT_TRUE(item.Id != 9 && item.Id != 11);
        }
}

TEST(FitSizeInBox, KeepsTheProportionsAndRoundsHalvesToEven) {
    struct TCase {
        int32_t w, h, bw, bh, nw, nh;
    };
    // The side that reaches the box first sets the scale. 800 x 600 in 400 x 400 is limited by its
    // width, so the height is 600 * 400 / 800 = 300; 8 x 5 in 4 x 10 gives 5 * 4 / 8 = 2.5.
    const TCase cases[] = {
        {800, 600, 400, 400, 400, 300},
        {600, 800, 400, 400, 300, 400},
        {100, 50, 400, 400, 400, 200},   // enlarged
        {400, 300, 400, 300, 400, 300},  // equal ratios: the height fits
        {8, 5, 4, 10, 4, 2},             // 2.5 → 2
        {8, 7, 4, 10, 4, 4},             // 3.5 → 4
    };
    for (const TCase& k : cases) {
        int32_t nw = 0, nh = 0;
        FitSizeInBox(k.w, k.h, k.bw, k.bh, nw, nh);
        EXPECT_EQ(nw, k.nw) << k.w << "x" << k.h;
        EXPECT_EQ(nh, k.nh) << k.w << "x" << k.h;
    }
}

TEST(FindTreeNode, TakesTheFirstNodeInDepthFirstOrder) {
    // Group nodes carry -1.
    const int32_t nodes[] = {-1, 0, 61, -1, 22, 3, 61};
    // The result is a position in the array, not an identifier: 61 stands at 2 and again at 6, and
    // the earlier one wins.
    EXPECT_EQ(FindTreeNode(nodes, 61), 2);
    EXPECT_EQ(FindTreeNode(nodes, 3), 5);
    // An identifier that no node carries gives -1 as the position.
    EXPECT_EQ(FindTreeNode(nodes, 1), -1);
}

}  // namespace
