// The browser grid's arithmetic: the layout for view sizes and counts, when the bar is needed,
// the scroll units with their rounding, hits, item coordinates and drop positions.
#include "browser/pixovane_layout.h"

#include <gtest/gtest.h>

namespace {

struct LayoutCase {
    const char* name;
    TPixovaneLayoutInput in;
    int32_t bufferWidth, bufferHeight, cols, rows, margin, extent, maxOffset, firstVisible, lastVisible;
};

TPixovaneLayoutInput Vert(int32_t w, int32_t h, int32_t n, int32_t offset = 0, bool bar = false) {
    TPixovaneLayoutInput in;
    in.ControlWidth = w;
    in.ControlHeight = h;
    in.Count = n;
    in.Offset = offset;
    in.BarVisible = bar;
    in.BarExtent = 16;
    in.ItemWidth = in.ItemHeight = 100;  // cells of 112
    return in;
}

TPixovaneLayoutInput Horz(int32_t w, int32_t h, int32_t n, int32_t offset = 0, bool bar = true) {
    TPixovaneLayoutInput in = Vert(w, h, n, offset, bar);
    in.Orientation = pvo_horz;
    in.ItemHeight = 130;
    return in;
}

const LayoutCase kLayouts[] = {
    // 3 x 112 = 336 of 400: a margin of 32, the last of three rows holds one thumb.
    {"SevenThumbsInThreeColumns", Vert(400, 300, 7), 400, 300, 3, 3, 32, 336, 36, 0, 6},
    {"FewThumbsAreCentred", Vert(400, 300, 2), 400, 300, 2, 1, 88, 112, 1, 0, 1},
    {"NarrowViewKeepsOneColumn", Vert(50, 300, 3), 50, 300, 1, 3, -31, 336, 36, 0, 2},
    {"VisibleBarNarrowsTheBuffer", Vert(416, 300, 7, 0, true), 400, 300, 3, 3, 32, 336, 36, 0, 6},
    // Offset 150: the first row shown is row 1, rows up to (300 + 150) div 112 + 1 = 5.
    {"ScrolledViewStartsAtItsRow", Vert(400, 300, 30, 150), 400, 300, 3, 10, 32, 1120, 820, 3, 14},
    // One strip: the buffer is one cell high (142), not the whole control.
    {"HorizontalStripIsOneCellHigh", Horz(300, 200, 5), 300, 142, 5, 1, 0, 560, 260, 0, 2},
    {"HorizontalStripBelowTheBar", Horz(300, 150, 5), 300, 134, 5, 1, 0, 560, 260, 0, 2},
    {"HorizontalScrolledStrip", Horz(300, 200, 5, 120), 300, 142, 5, 1, 0, 560, 260, 1, 3},
};

class PixovaneLayoutTable : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(PixovaneLayoutTable, PlacesTheCells) {
    const LayoutCase& c = GetParam();
    const TPixovaneLayout l = ComputeLayout(c.in);
    EXPECT_EQ(l.BufferWidth, c.bufferWidth);
    EXPECT_EQ(l.BufferHeight, c.bufferHeight);
    EXPECT_EQ(l.CellWidth, 112);
    EXPECT_EQ(l.Cols, c.cols);
    EXPECT_EQ(l.Rows, c.rows);
    EXPECT_EQ(l.Margin, c.margin);
    EXPECT_EQ(l.Extent, c.extent);
    EXPECT_EQ(l.MaxOffset, c.maxOffset);
    EXPECT_EQ(l.FirstVisible, c.firstVisible);
    EXPECT_EQ(l.LastVisible, c.lastVisible);
}

INSTANTIATE_TEST_SUITE_P(Grids, PixovaneLayoutTable, ::testing::ValuesIn(kLayouts),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PixovaneLayout, BarIsHiddenOnlyWhenTheContentFitsWithItsSpacing) {
    // Two rows of 112 plus the spacing of 6: 230 pixels fit exactly, 229 do not.
    EXPECT_TRUE(ContentFits(ComputeLayout(Vert(400, 230, 6))));
    EXPECT_FALSE(ContentFits(ComputeLayout(Vert(400, 229, 6))));
    EXPECT_TRUE(ContentFits(ComputeLayout(Horz(560, 200, 5, 0, false))));
    EXPECT_FALSE(ContentFits(ComputeLayout(Horz(559, 200, 5, 0, false))));
}

TEST(PixovaneScroll, UnitsAndPixelsRoundHalvesToEven) {
    // (pos - min) / (max - min) * extent: 0.5 -> 0, 1.5 -> 2, 2.5 -> 2.
    EXPECT_EQ(PixelOffset(1, 0, 4, 2), 0);
    EXPECT_EQ(PixelOffset(3, 0, 4, 2), 2);
    EXPECT_EQ(PixelOffset(15, 10, 14, 2), 2);
    EXPECT_EQ(PixelOffset(5, 0, 10, 5), 2);    // 2.5
    EXPECT_EQ(PixelOffset(50, 0, 10, 300), 300);  // the share never passes 1
    EXPECT_EQ(PixelsToScrollUnits(1, 4, 0, 2), 0);
    EXPECT_EQ(PixelsToScrollUnits(3, 4, 0, 2), 2);
    EXPECT_EQ(PixelsToScrollUnits(5, 4, 0, 2), 2);  // 2.5
    EXPECT_EQ(PixelsToScrollUnits(7, 4, 0, 2), 4);  // 3.5
}

TEST(PixovaneScroll, OffsetNeverPassesTheEnd) {
    const TPixovaneLayout l = ComputeLayout(Vert(400, 300, 30));
    const TScrollBarSetup bar = ComputeScrollBar(l, 300, 16);
    EXPECT_EQ(bar.Min, 16);
    EXPECT_EQ(bar.Max, 284);
    for (int32_t pos : {bar.Min - 5, bar.Min, 100, 250, bar.Max, bar.Max + 40}) {
        const int32_t limited = LimitScrollPosition(pos, bar.Min, bar.Max, l.Extent, l.MaxOffset);
        EXPECT_GE(limited, bar.Min) << pos;
        EXPECT_LE(PixelOffset(limited, bar.Min, bar.Max, l.Extent), l.MaxOffset) << pos;
    }
    // At the end the last row sits at the bottom of the view.
    const int32_t end = LimitScrollPosition(bar.Max, bar.Min, bar.Max, l.Extent, l.MaxOffset);
    EXPECT_NEAR(PixelOffset(end, bar.Min, bar.Max, l.Extent), l.MaxOffset, l.Extent / (bar.Max - bar.Min) + 1);
}

TEST(PixovaneScroll, StepsAreOneCellAndTwo) {
    const TPixovaneLayout l = ComputeLayout(Vert(400, 300, 30));  // extent 1120
    const TScrollBarSetup bar = ComputeScrollBar(l, 300, 16);     // 268 units
    EXPECT_EQ(bar.SmallChange, 27);                               // round(112 / 1120 * 268) = round(26.8)
    EXPECT_EQ(bar.LargeChange, 54);
    EXPECT_DOUBLE_EQ(bar.ViewRatio, 10 / (300.0 / 112));
    EXPECT_EQ(bar.PageStep, static_cast<int32_t>(268 / bar.ViewRatio));
}

TEST(PixovaneHits, PointsFindTheirCells) {
    const TPixovaneLayout l = ComputeLayout(Vert(400, 300, 7));  // margin 32, cells 112
    struct { int32_t x, y, index; } cases[] = {
        {32 + 50, 50, 0},      // inside the first item
        {32 + 2, 2, 0},        // the spacing belongs to its cell
        {32 + 112 + 60, 60, 1},
        {32 + 60, 112 + 60, 3},
        {32 + 60, 224 + 60, 6},
        {32 + 112 + 60, 224 + 60, -1},  // past the last thumb
        {10, 60, -1},          // the left margin hits nothing, not the first column
        {32 + 336 + 5, 60, -1},  // nor does the right one
    };
    for (const auto& c : cases) EXPECT_EQ(IndexAt(l, c.x, c.y), c.index) << c.x << "," << c.y;
    EXPECT_EQ(IndexAt(ComputeLayout(Vert(400, 300, 0)), 50, 50), -1);
    const TPixovaneLayout h = ComputeLayout(Horz(300, 200, 5, 120));
    EXPECT_EQ(IndexAt(h, 0, 50), 1);
    EXPECT_EQ(IndexAt(h, 299, 50), 3);
}

TEST(PixovaneHits, ItemCoordinatesRoundTrip) {
    const TPixovaneLayout v = ComputeLayout(Vert(400, 300, 30, 150));
    EXPECT_EQ(ItemScreenX(v, 0, 4), 32 + 112 + 6);
    EXPECT_EQ(ItemScreenY(v, 0, 4), 112 + 6 - 150);
    const TPixovaneLayout h = ComputeLayout(Horz(300, 200, 5, 120));
    EXPECT_EQ(ItemScreenX(h, 0, 2), 224 + 6 - 120);
    EXPECT_EQ(ItemScreenY(h, 0, 2), 6);
    for (const TPixovaneLayout* l : {&v, &h})
        for (int32_t i : {0, 3, 4})
            EXPECT_EQ(ItemLocalX(*l, ItemScreenX(*l, 17, i), i), 17);
}

TEST(PixovaneHits, DropPositions) {
    const TPixovaneLayout l = ComputeLayout(Vert(400, 300, 7));  // items start at 32 + 6 + 112 * col
    const int32_t x0 = 38;
    EXPECT_EQ(DropIndexAt(l, x0 + 50, 60, 100), 0);            // left half: before the thumb
    EXPECT_EQ(DropIndexAt(l, x0 + 80, 60, 100), 1);            // right half: before the next
    EXPECT_EQ(DropIndexAt(l, x0 + 224 + 80, 60, 100), 2);      // last column: the same thumb
    EXPECT_EQ(DropIndexAt(l, x0 + 80, 224 + 60, 100), 7);      // right half of the last: the end
    EXPECT_EQ(DropIndexAt(l, x0 + 112 + 80, 224 + 60, 100), -1);  // no thumb there
}

}  // namespace
