/*
 * Computes the thumbnail grid as plain numbers, with no window or stored state. ComputeLayout
 * turns view size, item size, count and pixel offset into a layout, which the hit testing,
 * coordinate and scroll bar functions then take as input. A vertical grid wraps into rows and
 * scrolls in y; a horizontal one is a single row scrolling in x. Scroll bar units and pixels are
 * separate scales joined by the conversion functions, so a layout has to be computed again
 * whenever the offset or view changes.
 */
#include "browser/pixovane_layout.h"

#include <algorithm>

#include "platform/arith.h"

// Example, vertical: view 500 x 400 without a bar, items 120 x 120, spacing 6, 10 thumbs. Cells
// are 132, giving 3 columns, 4 rows, an extent of 528, a largest offset of 128 and a margin of
// (500 - 396) / 2 = 52.
TPixovaneLayout ComputeLayout(const TPixovaneLayoutInput& in) {
    TPixovaneLayout l;
    l.Orientation = in.Orientation;
    l.Count = std::max(0, in.Count);
    l.Spacing = in.Spacing;
    l.Offset = in.Offset;
    const int32_t bar = in.BarVisible ? in.BarExtent : 0;
    if (in.Orientation == pvo_vert) {
        l.BufferWidth = std::max(1, in.ControlWidth - bar);
        l.BufferHeight = std::max(1, in.ControlHeight);
    } else {
        // The single row never gets a buffer taller than one cell, even when the control is
        // higher.
        l.BufferHeight = std::max(1, std::min(in.ControlHeight - bar, 2 * in.Spacing + in.ItemHeight));
        l.BufferWidth = std::max(1, in.ControlWidth);
    }
    // Cell sizes are divisors from here on, so they are held to at least 1.
    l.CellWidth = std::max(1, 2 * in.Spacing + in.ItemWidth);
    l.CellHeight = std::max(1, 2 * in.Spacing + in.ItemHeight);
    const int32_t n = l.Count;
    if (in.Orientation == pvo_vert) {
        // At least one column even with no thumbs, since the next line divides by it. Fewer thumbs
        // than would fit reduce the columns, which centres them through the margin.
        l.Cols = std::max(1, std::min(n, l.BufferWidth / l.CellWidth));
        l.Rows = (n + l.Cols - 1) / l.Cols;
        l.MaxOffset = std::max(l.Rows * l.CellHeight - l.BufferHeight, 1);
        l.Extent = std::max(l.Rows * l.CellHeight, 1);
        l.Margin = (l.BufferWidth - l.Cols * l.CellWidth) / 2;
    } else {
        l.Rows = 1;
        l.Cols = n;
        l.MaxOffset = std::max(n * l.CellWidth - l.BufferWidth, 1);
        l.Extent = std::max(n * l.CellWidth, 1);
        l.Margin = 0;
    }
    const int32_t offset = in.Offset;
    l.FirstRow = std::min(offset / l.CellHeight, l.Rows - 1);
    // An exclusive end that includes a partly shown row. It can pass the real row count: at offset
    // 128 the example gives min(528 / 132, 4) + 1 = 5, which is why LastVisible is also limited to
    // n - 1.
    l.RowsEnd = std::min((l.BufferHeight + offset) / l.CellHeight, l.Rows) + 1;
    l.FirstCol = std::min(offset / l.CellWidth, l.Cols - 1);
    l.ColsEnd = std::min((l.BufferWidth + offset) / l.CellWidth, l.Cols) + 1;
    if (in.Orientation == pvo_vert) {
        l.FirstVisible = l.FirstRow * l.Cols;
        l.LastVisible = std::min(l.RowsEnd * l.Cols - 1, n - 1);
    } else {
        l.FirstVisible = l.FirstCol;
        l.LastVisible = std::min(l.ColsEnd - 1, n - 1);
    }
    return l;
}

// The vertical test asks for one extra spacing below the last row: four rows of 132 with spacing 6
// need 534 pixels, not 528. The horizontal test has no such allowance.
bool ContentFits(const TPixovaneLayout& l) {
    if (l.Orientation == pvo_vert) return l.Rows * l.CellHeight + l.Spacing <= l.BufferHeight;
    return l.Cols * l.CellWidth <= l.BufferWidth;
}

// With a bar from 17 to 217 and an extent of 528, position 117 is half way and gives 264. An empty
// range returns 0 and so avoids dividing by zero.
int32_t PixelOffset(int32_t scrollPos, int32_t barMin, int32_t barMax, int32_t extent) {
    if (barMax <= barMin) return 0;
    const long double share = std::min<long double>(static_cast<long double>(scrollPos - barMin) / (barMax - barMin), 1);
    return Round(share * extent);
}

// Converts a distance, not a position: barMin is not added, so callers wanting a position add it
// themselves. 264 pixels of 528 over a range of 200 give 100 units.
int32_t PixelsToScrollUnits(int32_t pixels, int32_t extent, int32_t barMin, int32_t barMax) {
    if (extent <= 0) return 0;
    return Round(static_cast<long double>(pixels) / extent * (barMax - barMin));
}

// Position 217 in that example means 528 pixels, beyond the largest offset of 128, so it becomes
// round(48.48) + 17 = 65.
int32_t LimitScrollPosition(int32_t pos, int32_t barMin, int32_t barMax, int32_t extent, int32_t maxOffset) {
    pos = std::max(barMin, pos);
    if (PixelOffset(pos, barMin, barMax, extent) > maxOffset)
        pos = PixelsToScrollUnits(maxOffset, extent, barMin, barMax) + barMin;
    return pos;
}

// ViewRatio is content length over view length. For the example, 4 / (400 / 132) = 1.32; a track
// of 234 with arrows of 17 gives the range 17 to 217 and a page of 200 / 1.32, cut to 151.
TScrollBarSetup ComputeScrollBar(const TPixovaneLayout& l, int32_t trackLength, int32_t arrowSize) {
    TScrollBarSetup s;
    s.Min = arrowSize;
    s.Max = std::max(s.Min + 1, trackLength - arrowSize);
    if (l.Orientation == pvo_horz)
        s.ViewRatio = l.Cols / (static_cast<double>(l.BufferWidth) / l.CellWidth);
    else
        s.ViewRatio = l.Rows / (static_cast<double>(l.BufferHeight) / l.CellHeight);
    const double page = s.ViewRatio > 0 ? (s.Max - s.Min) / s.ViewRatio : s.Max - s.Min;
    // Limited before the cast, because converting a double too large for int32_t is undefined.
    s.PageStep = std::max(1, static_cast<int32_t>(std::min<double>(page, 1e9)));
    const int32_t cell = l.Orientation == pvo_horz ? l.CellWidth : l.CellHeight;
    // One small step is one cell: 132 of 528 pixels over 200 units is 50.
    s.SmallChange = std::max(1, PixelsToScrollUnits(cell, l.Extent, s.Min, s.Max));
    s.LargeChange = 2 * s.SmallChange;
    return s;
}

// A default layout has 0 columns, hence the guard on the divisor here and in ColOf. With 3
// columns, index 7 is row 2, column 1.
int32_t RowOf(const TPixovaneLayout& l, int32_t i) {
    return l.Orientation == pvo_vert ? i / std::max(1, l.Cols) : 0;
}

int32_t ColOf(const TPixovaneLayout& l, int32_t i) {
    return l.Orientation == pvo_vert ? i % std::max(1, l.Cols) : i;
}

namespace {

// The cell under the point with the column held to the grid (the drop position needs that);
// -1 only for an empty list or a point past the last thumb.
int32_t IndexAtClamped(const TPixovaneLayout& l, int32_t x, int32_t y, bool columnsOnly) {
    if (l.Count <= 0) return -1;
    int32_t i;
    if (l.Orientation == pvo_vert) {
        const int32_t yy = y + l.Offset, xx = x - l.Margin;
        // Must be tested before dividing: integer division rounds towards zero, so -1 / 132 would
        // land in row 0.
        if (yy < 0) return -1;
        if (xx < 0 || xx / l.CellWidth >= l.Cols) {
            if (columnsOnly) return -1;
        }
        const int32_t row = std::min(yy / l.CellHeight, l.Rows - 1);
        const int32_t col = std::clamp(xx < 0 ? 0 : xx / l.CellWidth, 0, l.Cols - 1);
        i = row * l.Cols + col;
    } else {
        const int32_t xx = x + l.Offset;
        if (xx < 0) return -1;
        if (xx / l.CellWidth >= l.Cols && columnsOnly) return -1;
        i = std::min(xx / l.CellWidth, l.Cols - 1);
    }
    // The last row may be partly filled: with 10 thumbs in 3 columns, row 3, column 1 computes 10,
    // which is no thumb.
    return i < l.Count ? i : -1;
}

}  // namespace

int32_t IndexAt(const TPixovaneLayout& l, int32_t x, int32_t y) { return IndexAtClamped(l, x, y, true); }

// The offset enters only along the scrolling axis: here for a horizontal grid, in ItemScreenY for
// a vertical one. Index 7 of the example at offset 128 starts at x = 132 + 6 + 52 = 190 and y =
// 264 + 6 - 128 = 142.
int32_t ItemScreenX(const TPixovaneLayout& l, int32_t localX, int32_t i) {
    if (l.Orientation == pvo_vert) return localX + ColOf(l, i) * l.CellWidth + l.Spacing + l.Margin;
    return localX + ColOf(l, i) * l.CellWidth + l.Spacing - l.Offset;
}

int32_t ItemScreenY(const TPixovaneLayout& l, int32_t localY, int32_t i) {
    if (l.Orientation == pvo_vert) return localY + RowOf(l, i) * l.CellHeight + l.Spacing - l.Offset;
    return localY + l.Spacing + l.Margin;
}

// Subtracting the item's origin inverts ItemScreenX, so a point in the spacing left of the item
// comes out negative.
int32_t ItemLocalX(const TPixovaneLayout& l, int32_t x, int32_t i) { return x - ItemScreenX(l, 0, i); }
int32_t ItemLocalY(const TPixovaneLayout& l, int32_t y, int32_t i) { return y - ItemScreenY(l, 0, i); }

int32_t DropIndexAt(const TPixovaneLayout& l, int32_t x, int32_t y, int32_t itemWidth) {
    const int32_t i = IndexAt(l, x, y);
    if (i < 0) return -1;
    if (ItemLocalX(l, x, i) <= itemWidth / 2) return i;
    // The last thumb has no successor, so its right half returns the count, meaning append.
    if (i == l.Count - 1) return l.Count;
    const int32_t next = IndexAtClamped(l, x + itemWidth / 2, y, false);
    return next < 0 ? l.Count : next;
}
