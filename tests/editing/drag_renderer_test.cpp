// The drag renderer on a small working picture: bands drawn twice leave no trace, the
// free-hand path's storing and clamping, select by painting inverts once, the moved
// selection's view and the refresh rectangles.
#include <gtest/gtest.h>

#include <vector>

#include "editing/document.h"
#include "editing/drag_renderer.h"
#include "platform/vcl_bitmap.h"
#include "platform/vcl_canvas.h"

namespace {

// A 40 x 30 picture with a different value in every byte.
void MakePicture(TBitmap& picture) {
    picture.SetPixelFormat(pf24bit);
    picture.SetSize(40, 30);
    // The sum wraps at 256: byte 119 of row 29 is 833 + 377 = 1210, stored as 186.
    for (int32_t y = 0; y < 30; ++y)
        for (int32_t x = 0; x < 120; ++x) picture.ScanLine(y)[x] = static_cast<uint8_t>(x * 7 + y * 13);
}

std::vector<uint8_t> Bytes(TBitmap& picture) {
    std::vector<uint8_t> all;
    // Taking only the width * 3 pixel bytes of each ScanLine keeps row padding and the order of
    // rows in memory out of the comparison. The picture must be 24-bit.
    for (int32_t y = 0; y < picture.Height(); ++y)
        all.insert(all.end(), picture.ScanLine(y), picture.ScanLine(y) + picture.Width() * 3);
    return all;
}

TEST(DragRenderer, EveryBandDrawnTwiceLeavesNoTrace) {
    for (int32_t tool : {11, 13, 14, 15, 16, 23, 24, 25, 26})
        for (bool filled : {false, true}) {
            TBitmap picture;
            MakePicture(picture);
            const std::vector<uint8_t> before = Bytes(picture);
            picture.Canvas().Pen.Width = tool == 11 ? 3 : 2;  // a 1-pixel line sets its end pixel instead
            picture.Canvas().Pen.Color = clRed;
            picture.Canvas().Brush.Style = filled ? bsSolid : bsClear;
            TFreehandPath path;
            TDragGesture gesture;
            gesture.Tool = tool;
            gesture.MouseDown = {20, 15};
            gesture.WorkArea = {0, 0, 40, 30};
            gesture.Picture = &picture;
            gesture.Path = &path;
            gesture.PenSize = 2;
            const TPoint a{20, 15}, b{33, 4}, c{6, 27};
            bool ok = true;
            bool changed = false;
            // Each call gets the previous band's point and the new one. Over the three calls a, b
            // and c each serve once as LastDrag and once as Drag, so every band is drawn an even
            // number of times and cancels out. Without the closing step from c to a, the last band
            // would stay on the picture.
            for (auto [l, g] : {std::pair{a, b}, std::pair{b, c}, std::pair{c, a}}) {
                gesture.LastDrag = l;
                gesture.Drag = g;
                RenderDragOnPicture(gesture, ok);
                // This has to be sampled after each call: at the end the picture is back to its
                // start, and a renderer that draws nothing would pass that last check too.
                changed = changed || Bytes(picture) != before;
            }
            EXPECT_TRUE(changed) << tool << ": the band shows while dragging";
            EXPECT_EQ(Bytes(picture), before) << tool << (filled ? " filled" : "");
        }
}

TEST(DragRenderer, FreehandPointsAreClampedInsideAndStoredOnlyWhenMoved) {
    TFreehandPath path;
    // Index 0 holds the press point and is not counted, so PathPointCount is also the index of the
    // newest point.
    path.PathPoints[0] = {5, 5};  // the press point
    const TRect area{2, 3, 20, 10};
    struct {
        TPoint in, clamped;
        int32_t count;
    } const steps[] = {
        {{5, 5}, {5, 5}, 1},
        {{30, 40}, {19, 9}, 2},    // clamped to the last column and row inside
        {{19, 9}, {19, 9}, 3},     // differs from the point before the last stored: stored again
        {{19, 9}, {19, 9}, 3},     // resting: nothing more
        {{-4, 9}, {2, 9}, 4},
        {{2, 9}, {2, 9}, 5},
        {{2, 9}, {2, 9}, 5},
    };
    for (const auto& s : steps) {
        // A copy, because StoreFreehandPoint writes the clamped position back into it: (-4, 9)
        // returns as (2, 9).
        TPoint g = s.in;
        ASSERT_TRUE(StoreFreehandPoint(path, g, area));
        EXPECT_EQ(g, s.clamped);
        EXPECT_EQ(path.PathPointCount, s.count);
        EXPECT_EQ(path.PathPoints[static_cast<size_t>(path.PathPointCount)], s.clamped);
    }
}

TEST(DragRenderer, FreehandArrayGrowsBeforeItIsFull) {
    TFreehandPath path;
    // Too small for 20 points, so storing has to enlarge the array on the way; the size expected
    // below is these 8 plus 100000.
    path.PathPoints.resize(8);
    TPoint g;
    for (int32_t i = 0; i < 20; ++i) {
        // x changes at every step, so no point counts as resting and all 20 are stored. The last,
        // i = 19, is (19, 19 % 7 = 5).
        g = {i % 20, i % 7};
        ASSERT_TRUE(StoreFreehandPoint(path, g, {0, 0, 40, 30}));
    }
    EXPECT_EQ(path.PathPointCount, 20);
    EXPECT_GE(path.PathPoints.size(), 100008u);
    EXPECT_EQ(path.PathPoints[20], (TPoint{19, 5}));
}

TEST(DragRenderer, SelectByPaintingInvertsEachPixelOnce) {
    TBitmap picture;
    MakePicture(picture);
    TBitmap original;
    MakePicture(original);
    TMaskArray selection(40, 30);
    selection.Fill(0);
    // a 4 x 4 brush (s = 2): only the dark cells (below the mean 100) paint
    TBrushShapeArray mask(4, std::vector<int32_t>(4, 255));
    mask[1][1] = mask[1][2] = mask[2][1] = mask[2][2] = 0;
    mask[0][0] = 0;  // row -2, column -2
    const TRect area{0, 0, 40, 11};
    // Cell [row][column] lands on (g.x + column - 2, g.y + row - 2), so [1][2] paints (10, 9) for
    // the first point. The repeated point and the overlap from (11, 10) meet pixels already
    // selected; inverting those again would give 255 - (255 - o) = o and wipe out the mark.
    for (TPoint g : {TPoint{10, 10}, TPoint{10, 10}, TPoint{11, 10}})
        PaintSelectionBrush(picture, selection, mask, 100, 2, g, area);
    // painted: (8, 8), (9..11, 9) from the dark cells; row 10 too, but row 11 lies outside
    int32_t selected = 0;
    for (int32_t y = 0; y < 30; ++y)
        for (int32_t x = 0; x < 40; ++x) {
            const bool in = selection[x][y] != 0;
            selected += in;
            for (int c = 0; c < 3; ++c) {
                const uint8_t o = original.ScanLine(y)[3 * x + c];
                ASSERT_EQ(picture.ScanLine(y)[3 * x + c], in ? 255 - o : o) << x << "," << y;
            }
        }
    EXPECT_EQ(selected, 1 + 1 + 3 + 3);  // (8,8), (9,8), (9..11, 9), (9..11, 10)
    EXPECT_NE(selection[8][8], 0);
    EXPECT_EQ(selection[10][11], 0);
}

TEST(DragRenderer, MovedSelectionShowsInvertedAtItsNewPlace) {
    TBitmap picture, view;
    MakePicture(picture);
    MakePicture(view);
    const std::vector<uint8_t> before = Bytes(picture);
    TMaskArray selection(40, 30);
    selection.Fill(0);
    selection[3][4] = 1;
    // view at zoom 1, no offset: view pixel = picture pixel
    std::vector<int32_t> px(40), py(30);
    for (int32_t i = 0; i < 40; ++i) px[static_cast<size_t>(i)] = i;
    for (int32_t i = 0; i < 30; ++i) py[static_cast<size_t>(i)] = i;
    // The drag moves the selection by (10, 5), so its one cell (3, 4) shows at (13, 9). The
    // picture is only the source and has to stay unchanged.
    RenderMovedSelection(view, picture, selection, {0, 0}, {10, 5}, {0, 0, 40, 30}, px, py);
    EXPECT_EQ(Bytes(picture), before);
    for (int32_t y = 0; y < 30; ++y)
        for (int32_t x = 0; x < 40; ++x) {
            const bool moved = x == 13 && y == 9;
            const uint8_t o = picture.ScanLine(y)[3 * x];
            EXPECT_EQ(view.ScanLine(y)[3 * x], moved ? 255 - o : o) << x << "," << y;
        }
}

TEST(DragRenderer, RefreshRectangles) {
    TBitmap picture;
    MakePicture(picture);
    struct {
        int32_t tool;
        double zoom;
        TRect expected;
    } const cases[] = {
        // g (20, 15) +- 80 div round(3 / 2 + 1) + 2 * 3 = 40 + 6 (2.5 to even)
        {7, 3, {-26, -31, 66, 61}},
        {20, 1, {-66, -71, 106, 101}},  // 80 + 6
        {9, 1, {15, 10, 25, 20}},       // brush size 5
        {14, 1, {9, 0, 33, 13}},        // d (12, 3) and l (30, 10), +- pen 3
        {16, 1, {-10, -19, 34, 25}},    // d +- (3 + max(|d - l| = 19, |d - g| = 14))
        {33, 1, {14, 9, 26, 21}},       // max(9 div 2, 11 div 2) + 1
        {34, 1, {13, 8, 27, 22}},       // deformer radius 7
        {8, 1, {4, 2, 30, 10}},         // the path and l
    };
    for (const auto& c : cases) {
        TFreehandPath path;
        path.PathPoints[0] = {4, 4};
        path.PathPoints[1] = {9, 2};
        path.PathPointCount = 1;
        TDragGesture gesture;
        gesture.Tool = c.tool;
        gesture.ZoomFactor = c.zoom;
        gesture.MouseDown = {12, 3};
        // For tool 14 only MouseDown and LastDrag count: the bottom is 10 + 3 = 13, which leaves
        // Drag at y = 15 outside.
        gesture.LastDrag = {30, 10};
        gesture.Drag = {20, 15};
        // The pen, brush, stamp and deformer sizes all differ, so a tool that used the wrong one
        // would miss its rectangle.
        gesture.PenSize = 3;
        gesture.BrushSize = 5;
        gesture.StampWidth = 9;
        gesture.StampHeight = 11;
        gesture.DeformerRadius = 7;
        gesture.WorkArea = {0, 0, 40, 30};
        gesture.Picture = &picture;
        gesture.Path = &path;
        // Starts false, so the check below shows that the renderer itself sets it.
        bool ok = false;
        EXPECT_EQ(RenderDragOnPicture(gesture, ok), c.expected) << c.tool;
        EXPECT_TRUE(ok);
    }
}

TEST(DragRenderer, PathBoundsOfNothingLeavesTheBounds) {
    int32_t a = 7, b = 8, c = 9, d = 10;
    EXPECT_EQ(PathBounds({}, a, b, c, d), 0);
    EXPECT_EQ((std::vector<int32_t>{a, b, c, d}), (std::vector<int32_t>{7, 8, 9, 10}));
    // The old values are replaced, not widened: b goes from 8 to 3. The outputs come in the order
    // left, right, top, bottom.
    EXPECT_EQ(PathBounds({{3, -1}, {-2, 6}}, a, b, c, d), 2);
    EXPECT_EQ((std::vector<int32_t>{a, b, c, d}), (std::vector<int32_t>{-2, 3, -1, 6}));
}

}  // namespace
