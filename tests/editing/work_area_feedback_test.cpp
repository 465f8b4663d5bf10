// The work-area hover test, the band and texts of a work-area drag, and the frame of a
// layer resized by a handle.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "editing/work_area_feedback.h"
#include "platform/vcl_bitmap.h"

namespace {

// The four values fit 7 / zoom, rounded, plus 1: 7 / 8 rounds to 1 and gives 2, 7 / 0.25 is 28 and
// gives 29. At zoom 14 the half rounds to 0, where rounding up would give 2.
TEST(WorkAreaHover, ToleranceShrinksWithZoom) {
    EXPECT_EQ(HoverTolerance(1), 8);
    EXPECT_EQ(HoverTolerance(8), 2);
    EXPECT_EQ(HoverTolerance(0.25), 29);
    EXPECT_EQ(HoverTolerance(14), 1);  // 0.5 to even
}

TEST(WorkAreaHover, ModeCursorAndCornerByPosition) {
    // Right and Bottom lie one past the last pixel, so the corners that can be grabbed are (100,
    // 50) to (299, 149). Modes 1 to 4 are the top, bottom, left and right edge, 9 to 12 the
    // corners top-left, top-right, bottom-left and bottom-right, 13 a move and 0 none of these. At
    // (107, 57) the pointer is 7 pixels from both the left and the top edge, and the top one wins.
    const TRect area{100, 50, 300, 150};  // 200 x 100
    struct {
        TPoint at;
        bool shift;
        double zoom;
        int mode, cursor;
        TPoint corner;
    } const cases[] = {
        {{150, 100}, false, 1, 0, 53, {}},
        {{150, 100}, true, 1, 13, 54, {}},
        {{103, 100}, false, 1, 3, 50, {}},
        {{103, 100}, false, 8, 0, 53, {}},  // 3 pixels is too far at zoom 8
        {{296, 100}, false, 1, 4, 50, {}},
        {{150, 52}, false, 1, 1, 51, {}},
        {{150, 147}, true, 1, 13, 54, {}},   // inside with Shift the move wins over the edges
        {{150, 147}, false, 1, 2, 51, {}},
        {{299, 149}, false, 1, 12, 59, {299, 149}},  // also on the right and bottom edges
        {{99, 49}, false, 1, 9, 59, {100, 50}},
        {{107, 57}, false, 1, 1, 51, {}},  // the corner test measures from one pixel outside
        {{299, 49}, false, 1, 10, 58, {299, 50}},
        {{99, 149}, false, 1, 11, 58, {100, 149}},
        {{50, 100}, false, 1, 0, 53, {}},
    };
    for (const auto& c : cases) {
        TWorkAreaHover hover;
        UpdateWorkAreaHover(hover, c.shift, c.at.X, c.at.Y, area, c.zoom);
        EXPECT_EQ(hover.WorkAreaDragMode, c.mode) << c.at.X << "," << c.at.Y;
        EXPECT_EQ(hover.Cursor, c.cursor) << c.at.X << "," << c.at.Y;
        // Rows of other modes leave their corner at the default, so it is compared for the corner
        // modes alone.
        if (c.mode >= 9 && c.mode <= 12) {
            EXPECT_EQ(hover.WorkAreaGrabbedCorner, c.corner) << c.mode;
        }
        EXPECT_FLOAT_EQ(hover.WorkAreaAspect, 2.0f);
        EXPECT_FLOAT_EQ(hover.WorkAreaAspectInverse, 0.5f);
        EXPECT_TRUE(hover.WorkAreaIsWide);
    }
}

TEST(WorkAreaHover, EmptyOrInvertedAreaGivesNoMode) {
    // No height, no width, and both sides inverted. The mode and aspect set beforehand show which
    // fields the call resets: the mode goes back to 0, while the aspect keeps its 3 because such
    // an area has no usable proportion.
    for (TRect area : {TRect{100, 50, 300, 50}, TRect{100, 50, 100, 150}, TRect{300, 150, 100, 50}}) {
        TWorkAreaHover hover;
        hover.WorkAreaDragMode = 12;
        hover.WorkAreaAspect = 3;
        UpdateWorkAreaHover(hover, true, 100, 50, area, 1);
        EXPECT_EQ(hover.WorkAreaDragMode, 0);
        EXPECT_EQ(hover.Cursor, kCursorMyCrop);
        EXPECT_FLOAT_EQ(hover.WorkAreaAspect, 3.0f);
    }
}

TEST(WorkAreaBand, RatioCornerKeepsTheProportion) {
    const TRect wide{100, 50, 300, 150};
    TWorkAreaHover hover;
    UpdateWorkAreaHover(hover, false, 99, 49, wide, 1);
    ASSERT_EQ(hover.WorkAreaDragMode, 9);
    // anchored at the opposite corner, dragged 30 pixels to the left of the top-left corner
    TWorkAreaBand band = WorkAreaDragBand(hover, wide, {299, 149}, {70, 50});
    ASSERT_TRUE(band.WorkAreaRatioCorner);
    // The width leads in a wide area: 299 - 70 = 229, half of it is 114.5, taken as 114, and 149 -
    // 114 = 35. The pointer's own y of 50 plays no part.
    EXPECT_EQ(*band.WorkAreaRatioCorner, (TPoint{70, 35}));
    EXPECT_EQ(band.Band, (std::vector<TPoint>{{70, 149}, {70, 35}, {299, 35}, {299, 149}}));
    EXPECT_EQ(band.Outline, (std::vector<TPoint>{{100, 50}, {299, 50}, {299, 149}, {100, 149}, {100, 50}}));

    // a tall area's top-right corner: the height leads and the width turns with it
    const TRect tall{0, 0, 50, 100};
    UpdateWorkAreaHover(hover, false, 49, -1, tall, 1);
    ASSERT_EQ(hover.WorkAreaDragMode, 10);
    band = WorkAreaDragBand(hover, tall, {0, 99}, {40, -20});
    // From 99 up to -20 is 119, half of that is 59.5, taken as 59, so x is 59 and not the
    // pointer's 40. The corner may lie above the picture: nothing is clipped here.
    EXPECT_EQ(*band.WorkAreaRatioCorner, (TPoint{59, -20}));
}

TEST(WorkAreaBand, NewRectangleEdgesAndMove) {
    const TRect area{10, 20, 110, 70};
    TWorkAreaHover hover;
    // In each row d is where the drag began and g where the pointer is now. Start and the four
    // points of Band form a closed outline on the area's last pixels, 109 and 69. An edge mode
    // follows one coordinate of g: mode 1 takes y 30 and ignores x 50. The move adds g - d = (10,
    // -5), so (10, 20) becomes (20, 15) and (109, 69) becomes (119, 64).
    struct {
        uint8_t mode;
        TPoint d, g, start;
        std::vector<TPoint> band;
    } const cases[] = {
        {0, {5, 6}, {30, 40}, {5, 6}, {{30, 6}, {30, 40}, {5, 40}, {5, 6}}},
        {1, {109, 69}, {50, 30}, {109, 69}, {{10, 69}, {10, 30}, {109, 30}, {109, 69}}},
        {4, {10, 20}, {150, 30}, {10, 20}, {{150, 20}, {150, 69}, {10, 69}, {10, 20}}},
        {13, {50, 40}, {60, 35}, {20, 15}, {{119, 15}, {119, 64}, {20, 64}, {20, 15}}},
    };
    for (const auto& c : cases) {
        hover.WorkAreaDragMode = c.mode;
        const TWorkAreaBand band = WorkAreaDragBand(hover, area, c.d, c.g);
        EXPECT_EQ(band.Start, c.start) << int(c.mode);
        EXPECT_EQ(band.Band, c.band) << int(c.mode);
        EXPECT_EQ(band.Outline.empty(), c.mode == 0 || c.mode == 13) << int(c.mode);
        EXPECT_FALSE(band.WorkAreaRatioCorner);
    }
    EXPECT_EQ(WorkAreaBandPenWidth(1), 0);
    EXPECT_EQ(WorkAreaBandPenWidth(0.5), 0);
    EXPECT_EQ(WorkAreaBandPenWidth(4), 3);
}

TEST(WorkAreaLabels, TextsByMode) {
    const TRect area{10, 20, 110, 70};
    // The picture is 400 x 300. Right and bottom margins count the pixels after the last one
    // inside: 400 - 1 - 109 = 290, and a width is 109 - 10 + 1 = 100. The second row drags
    // backwards and must give the same texts as the first. An edge drag sets the labels of its own
    // axis only, but the margins and the size in full.
    struct {
        uint8_t mode;
        TPoint d, g;
        const char *left, *right, *top, *bottom, *margins, *size;
    } const cases[] = {
        {0, {10, 20}, {109, 69}, "L: 10", "R: 109", "T: 20", "B: 69", " Margins: L=10 R=290 T=20 B=230",
         "Work Area = 100 x 50"},
        {0, {109, 69}, {10, 20}, "L: 10", "R: 109", "T: 20", "B: 69", " Margins: L=10 R=290 T=20 B=230",
         "Work Area = 100 x 50"},
        {1, {109, 69}, {50, 30}, nullptr, nullptr, "T: 30", "B: 69", " Margins: L=10 R=290 T=30 B=230",
         "Work Area = 100 x 40"},
        {4, {10, 20}, {149, 30}, "L: 10", "R: 149", nullptr, nullptr, " Margins: L=10 R=250 T=20 B=230",
         "Work Area = 140 x 50"},
        {13, {50, 40}, {55, 37}, "L: 15", "R: 114", "T: 17", "B: 66", " Margins: L=15 R=285 T=17 B=233",
         "Work Area = 100 x 50"},
        {9, {109, 69}, {0, 0}, nullptr, nullptr, nullptr, nullptr, nullptr, ""},
    };
    // A missing text means the label keeps what it shows. It needs a marker of its own, because
    // mode 9 returns an empty size text, which is a different result.
    const auto text = [](const std::optional<std::string>& s) { return s ? *s : std::string("<kept>"); };
    const auto want = [](const char* s) { return s ? std::string(s) : std::string("<kept>"); };
    for (const auto& c : cases) {
        const TWorkAreaLabels l = WorkAreaDragLabels(c.mode, area, c.d, c.g, 400, 300);
        EXPECT_EQ(text(l.Label_Left), want(c.left)) << int(c.mode);
        EXPECT_EQ(text(l.Label_Right), want(c.right)) << int(c.mode);
        EXPECT_EQ(text(l.Label_Top), want(c.top)) << int(c.mode);
        EXPECT_EQ(text(l.Label_Bottom), want(c.bottom)) << int(c.mode);
        EXPECT_EQ(text(l.Label25), want(c.margins)) << int(c.mode);
        EXPECT_EQ(text(l.Label2), want(c.size)) << int(c.mode);
    }
}

TEST(ResizeFrame, GrabbedEdgesFollowAndNeverPassTheOppositeEdge) {
    // The initialiser runs width, height, left, right, top, bottom, while the expected lists run
    // left, top, right, bottom. An edge moves by the pointer's travel: handle 1 dragged from x 10
    // to 70 would put the left edge at 70, so it stops at 50.
    const TResizeFrame start{41, 41, 10, 50, 20, 60};
    struct {
        uint8_t handle;
        TPoint d;
        TPoint to;
        std::vector<int32_t> ltrb;
    } const cases[] = {
        {1, {10, 40}, {70, 40}, {50, 20, 50, 60}},   // left past the right edge stops there
        {1, {10, 40}, {4, 99}, {4, 20, 50, 60}},     // only the left edge moves
        {8, {50, 60}, {40, 100}, {10, 20, 40, 100}},
        {5, {10, 20}, {0, 5}, {0, 5, 50, 60}},
        {4, {30, 60}, {30, 0}, {10, 20, 50, 20}},    // bottom past the top edge stops there
        {6, {50, 20}, {60, 25}, {10, 25, 60, 60}},
    };
    for (const auto& c : cases) {
        TResizeFrame frame = start;
        UpdateResizeFrame(frame, start, c.handle, c.d, c.to.X, c.to.Y);
        EXPECT_EQ((std::vector<int32_t>{frame.Left, frame.Top, frame.Right, frame.Bottom}), c.ltrb) << int(c.handle);
        // Right is the last pixel inside, hence the + 1: a frame squeezed to left 50 and right 50
        // is still 1 wide.
        EXPECT_EQ(frame.Width, frame.Right - frame.Left + 1);
    }
}

}  // namespace

namespace {

// A view at zoom 2 scrolled so that picture (0, 0) is view (10, 4): the conversions of the
// canvas with a pixel's centre 0.499 in, as the canvas computes them.
TLayerViewMapping ZoomTwo() {
    TLayerViewMapping m;
    m.ImageToScreenXRound = [](float x) { return static_cast<int32_t>(std::lround((x + 0.499) * 2 + 10)); };
    m.ImageToScreenYRound = [](float y) { return static_cast<int32_t>(std::lround((y + 0.499) * 2 + 4)); };
    // The way back takes view x 10 and 11 to picture 0 and 12 to picture 1. With 0.5 instead of
    // 0.499, x 10 would give -0.5, which lround takes away from zero to -1.
    m.ScreenToLayerXRound = [](int32_t left, float x) {
        return static_cast<int32_t>(std::lround((x - 10) / 2 - 0.499 - left));
    };
    m.ScreenToLayerYRound = [](int32_t top, float y) { return static_cast<int32_t>(std::lround((y - 4) / 2 - 0.499 - top)); };
    m.HalfPixel = 1;
    return m;
}

TEST(LayerGhost, FrameAndGhostRectanglesInTheView) {
    const TLayerViewMapping m = ZoomTwo();
    // The frame's left is 2 and its top 1. Left: (2 + 0.499) * 2 + 10 rounds to 15, and taking off
    // HalfPixel gives 14, the pixel's edge instead of its centre. Right 5 becomes 21 - 1 = 20 in
    // the same way.
    EXPECT_EQ(ResizeFrameViewRect(TResizeFrame{0, 0, 2, 5, 1, 3}, m), (TRect{14, 6, 20, 10}));
    TRect dest, source;
    // a 6 x 4 layer at (2, 1) moved by (-7, 0): its left part leaves the view
    ASSERT_TRUE(LayerGhostRects(m, 2, 1, 6, 4, {-7, 0}, 40, 30, dest, source));
    // The move is in picture pixels: the layer now starts at 2 - 7 = -5, which is view 2 * -5 + 10
    // = 0. Six pixels at zoom 2 end at 12, so the source is the whole layer.
    EXPECT_EQ(dest, (TRect{0, 6, 12, 14}));
    EXPECT_EQ(source, (TRect{0, 0, 6, 4}));
    EXPECT_FALSE(LayerGhostRects(m, 2, 1, 6, 4, {100, 0}, 40, 30, dest, source));
}

TEST(LayerGhost, DrawnTwiceLeavesNoTrace) {
    TBitmap view, ghost;
    view.SetPixelFormat(pf24bit);
    view.SetSize(16, 12);
    ghost.SetPixelFormat(pf24bit);
    ghost.SetSize(5, 3);
    for (int32_t y = 0; y < 12; ++y)
        for (int32_t x = 0; x < 48; ++x) view.ScanLine(y)[x] = static_cast<uint8_t>(x * 11 + y);
    // The set top bit keeps every ghost byte from being zero, so an XOR with it always changes the
    // view.
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 15; ++x) ghost.ScanLine(y)[x] = static_cast<uint8_t>(0x80 | (x + y));
    std::vector<uint8_t> before;
    for (int32_t y = 0; y < 12; ++y) before.insert(before.end(), view.ScanLine(y), view.ScanLine(y) + 48);
    // Each ghost pixel covers 3 x 6 view pixels. The target begins 3 pixels left of the view and
    // ends 8 rows below it, so both clipped sides are exercised.
    const TRect dest{-3, 2, 12, 20}, source{0, 0, 5, 3};
    XorStretchGhost(view, dest, ghost, source);
    EXPECT_EQ(view.ScanLine(2)[0], static_cast<uint8_t>(before[2 * 48] ^ ghost.ScanLine(0)[3]));  // view x 0 is ghost x 1
    XorStretchGhost(view, dest, ghost, source);
    std::vector<uint8_t> after;
    for (int32_t y = 0; y < 12; ++y) after.insert(after.end(), view.ScanLine(y), view.ScanLine(y) + 48);
    EXPECT_EQ(after, before);
}

}  // namespace

namespace {

TEST(WorkAreaBand, DrawnOnceShowsDrawnTwiceLeavesNoTrace) {
    TBitmap view;
    view.SetPixelFormat(pf24bit);
    view.SetSize(80, 60);
    for (int32_t y = 0; y < 60; ++y)
        for (int32_t x = 0; x < 240; ++x) view.ScanLine(y)[x] = static_cast<uint8_t>(x + 3 * y);
    std::vector<uint8_t> before;
    for (int32_t y = 0; y < 60; ++y) before.insert(before.end(), view.ScanLine(y), view.ScanLine(y) + 240);
    const auto bytes = [&] {
        std::vector<uint8_t> all;
        for (int32_t y = 0; y < 60; ++y) all.insert(all.end(), view.ScanLine(y), view.ScanLine(y) + 240);
        return all;
    };
    TWorkAreaHover hover;
    hover.WorkAreaDragMode = 2;  // bottom edge: the outline and the band
    // The band runs from (5, 5) to (29, 28), so at zoom 2 its lower right corner is (58, 56),
    // below the outline's last row of 48. Two sides meet there, and inverting the pixel once for
    // each would cancel out.
    const TWorkAreaBand band = WorkAreaDragBand(hover, {5, 5, 30, 25}, {5, 5}, {20, 28});
    const auto x2 = [](float x) { return static_cast<int32_t>(2 * x); };  // zoom 2
    for (int32_t pen : {0, 1}) {
        DrawWorkAreaBand(view, band, x2, x2, pen);
        // Guards against a drawing that does nothing, which would pass the check after the second
        // call. An inverted byte always differs, as 255 - b never equals b.
        EXPECT_NE(bytes(), before);
        EXPECT_EQ(view.ScanLine(56)[3 * 58], static_cast<uint8_t>(255 - before[56 * 240 + 3 * 58]));  // band corner
        DrawWorkAreaBand(view, band, x2, x2, pen);
        EXPECT_EQ(bytes(), before) << pen;
    }
}

}  // namespace
