// The browser grid's arithmetic, without a window: where the cells go for a view size and
// scroll offset, which thumb a point hits, where dragged thumbs land, and how scroll-bar
// units turn into pixels.
#pragma once

#include <cstdint>

#include "browser/browser_defs.h"

// What the layout depends on. The item size is the first visible thumb's; it stands for
// every thumb of the grid.
struct TPixovaneLayoutInput {
    TPixovaneOrientation Orientation = pvo_vert;
    int32_t ControlWidth = 100, ControlHeight = 100;
    bool BarVisible = false;
    int32_t BarExtent = 0;  // the bar's width (vertical) or height (horizontal)
    int32_t Spacing = 6;
    int32_t ItemWidth = 120, ItemHeight = 120;
    int32_t Count = 0;      // visible thumbs
    int32_t Offset = 0;     // the scroll offset in pixels
};

struct TPixovaneLayout {
    TPixovaneOrientation Orientation = pvo_vert;
    int32_t BufferWidth = 1, BufferHeight = 1;
    int32_t CellWidth = 1, CellHeight = 1;
    int32_t Rows = 0, Cols = 0, Margin = 0;
    int32_t Extent = 1, MaxOffset = 1;
    int32_t FirstRow = 0, RowsEnd = 0, FirstCol = 0, ColsEnd = 0;
    int32_t FirstVisible = 0, LastVisible = -1;
    int32_t Count = 0, Spacing = 0, Offset = 0;
};

TPixovaneLayout ComputeLayout(const TPixovaneLayoutInput& in);

// Everything fits the view, so the bar is not needed.
bool ContentFits(const TPixovaneLayout& layout);

// round(min((pos - min) / (max - min), 1) * extent), halves to even.
int32_t PixelOffset(int32_t scrollPos, int32_t barMin, int32_t barMax, int32_t extent);
// round(pixels / extent * (max - min)), halves to even.
int32_t PixelsToScrollUnits(int32_t pixels, int32_t extent, int32_t barMin, int32_t barMax);
// The position a scroll request ends at: at least the bar's minimum, and never past the
// position that shows the end of the content.
int32_t LimitScrollPosition(int32_t pos, int32_t barMin, int32_t barMax, int32_t extent, int32_t maxOffset);

// The bar's range and steps for a layout; trackLength is the bar's client length along its
// direction, arrowSize the style's arrow button size.
struct TScrollBarSetup {
    int32_t Min = 0, Max = 1, PageStep = 1, SmallChange = 1, LargeChange = 2;
    double ViewRatio = 1;
};
TScrollBarSetup ComputeScrollBar(const TPixovaneLayout& layout, int32_t trackLength, int32_t arrowSize);

int32_t RowOf(const TPixovaneLayout& layout, int32_t index);
int32_t ColOf(const TPixovaneLayout& layout, int32_t index);
// The visible index of the cell under (x, y) in control coordinates; -1 for an empty list,
// beside the columns, or past the last thumb. The spacing around an item belongs to its cell.
int32_t IndexAt(const TPixovaneLayout& layout, int32_t x, int32_t y);
// Item coordinates of thumb index to control coordinates and back.
int32_t ItemScreenX(const TPixovaneLayout& layout, int32_t localX, int32_t index);
int32_t ItemScreenY(const TPixovaneLayout& layout, int32_t localY, int32_t index);
int32_t ItemLocalX(const TPixovaneLayout& layout, int32_t x, int32_t index);
int32_t ItemLocalY(const TPixovaneLayout& layout, int32_t y, int32_t index);
// Where thumbs dropped at (x, y) go, as a visible index: before the thumb under the point when
// it is on the item's left half, else before the next one (the count, the end, after the last
// thumb). -1 when no thumb is under the point.
int32_t DropIndexAt(const TPixovaneLayout& layout, int32_t x, int32_t y, int32_t itemWidth);
