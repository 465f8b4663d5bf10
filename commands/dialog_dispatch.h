// Which entry of the Regulations, Transformations and Filters/Effects dialogs each menu item
// opens, the size a picture is fitted to in a preview box, and the node a dialog's tree
// selects for an entry.
#pragma once

#include <cstdint>
#include <span>

enum class TDispatchDialog : uint8_t { Adjustment, Transform, Filter };

struct TDialogMenuItem {
    TDispatchDialog Kind;
    const char* Menu;     // the main menu's path, " > " between levels
    const char* Caption;  // exactly as the menu shows it
    int32_t Id;
    const char* Shortcut = nullptr;  // as QKeySequence reads it
    bool Hidden = false;             // kept in the menu but not shown
    const char* Hint = nullptr;      // the item's hint, where it has one
};

// Every menu item that opens one of the three dialogs, in menu order.
std::span<const TDialogMenuItem> DialogMenuItems();

// The largest size with the picture's proportions that fits the box: (bw, round(bw·h/w))
// when w / bw > h / bh, else (round(bh·w/h), bh); rounding halves to even. A picture
// smaller than the box grows to fit it.
void FitSizeInBox(int32_t width, int32_t height, int32_t boxWidth, int32_t boxHeight, int32_t& newWidth,
                  int32_t& newHeight);
// The box the dialogs fit their previews into: the preview area less 5 pixels each way.
constexpr int32_t kPreviewMargin = 5;

// The first node, in depth-first order, whose selected index is id; -1 when none.
int32_t FindTreeNode(std::span<const int32_t> selectedIndexes, int32_t id);
