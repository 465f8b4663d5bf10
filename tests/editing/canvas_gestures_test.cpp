// The window-free arithmetic of a canvas drag: brush step, Shift's constraints, auto-scroll,
// which ticks draw, a dragged text layer, and the work area a drag leaves.
#include <gtest/gtest.h>

#include "editing/canvas_gestures.h"
#include "editing/work_area_drag.h"

// Found by argument lookup, so they must sit beside the types.
static void PrintTo(const TPoint& p, std::ostream* os) { *os << "(" << p.X << "," << p.Y << ")"; }
// GoogleTest calls this to print a rectangle in a failed comparison, where it would otherwise fall
// back to raw bytes. The sides come out in the order used by the braces in the tables below.
static void PrintTo(const TRect& r, std::ostream* os) {
    *os << "(" << r.Left << "," << r.Top << "," << r.Right << "," << r.Bottom << ")";
}

namespace {

// The expected steps fit size * position / maximum, rounded half to even, plus 1: 40 * 25 / 100 is
// 10 and gives 11. The added 1 keeps the step at 1 when the position is 0. With large steps that
// sum is then raised to the power 1.6 and rounded, so 11 becomes 46.
TEST(CanvasGestures, BrushStepRoundsHalvesToEven) {
    struct TCase {
        int32_t size, position, maximum;
        bool large;
        int32_t expected;
    };
    const TCase cases[] = {
        {40, 25, 100, false, 11},
        {40, 25, 100, true, 46},  // round(11 ^ 1.6)
        {5, 50, 100, false, 3},   // 2.5 goes to 2
        {7, 50, 100, false, 5},   // 3.5 goes to 4
        {5, 50, 100, true, 6},    // 3 ^ 1.6 = 5.8
        {10, 0, 100, true, 1},
        {10, 5, 0, false, 1},     // a slider without a range
    };
    for (const TCase& c : cases)
        EXPECT_EQ(ComputeBrushStep(c.size, c.position, c.maximum, c.large), c.expected)
            << c.size << " " << c.position << "/" << c.maximum << (c.large ? " large" : "");
}

// Three kinds of constraint are told apart by tool. Shape tools take the longer distance on both
// axes, and each axis keeps its own direction: from (10,10), a drag to (13,-20) is 3 right and 30
// up, so x becomes 40. Line tools put the shorter axis back to the press point. Tool 1 in mode 0
// scales the shorter axis by the area's proportion.
TEST(CanvasGestures, ShiftConstrainsEachToolGroup) {
    struct TCase {
        const char* what;
        int32_t tool, mode;
        TRect area;
        TPoint press, drag, expected;
    };
    // Right and Bottom count as inside here, so this area is 100 by 50. Dragging 40 to the right
    // therefore gives 20 down, from 10 to 30, and dragging 40 up gives 80 to the right, from 10 to
    // 90.
    const TRect area{0, 0, 99, 49};  // proportion (99 + 1) : (49 + 1)
    const TCase cases[] = {
        {"rectangle becomes a square", 24, 0, area, {10, 10}, {30, 15}, {30, 30}},
        {"ellipse selection up and left", 13, 0, area, {10, 10}, {0, 5}, {0, 0}},
        {"round rectangle, vertical longer", 25, 0, area, {10, 10}, {13, -20}, {40, -20}},
        {"square with no vertical move goes up", 14, 0, area, {10, 10}, {30, 10}, {30, -10}},
        {"line: horizontal longer", 21, 0, area, {10, 10}, {30, 15}, {30, 10}},
        {"line: vertical longer", 26, 0, area, {10, 10}, {12, 30}, {10, 30}},
        {"arrow selection: equal distances go vertical", 12, 0, area, {10, 10}, {20, 20}, {10, 20}},
        {"new work area keeps the proportion", 1, 0, area, {10, 10}, {50, 15}, {50, 30}},
        {"new work area, vertical longer", 1, 0, area, {10, 10}, {12, -30}, {90, -30}},
        {"work-area proportion: 0.5 to even", 1, 0, {0, 0, 3, 0}, {0, 0}, {2, 1}, {2, 0}},
        {"work-area proportion: 1.5 to even", 1, 0, {0, 0, 3, 0}, {0, 0}, {6, 1}, {6, 2}},
        {"moving the work area is free", 1, 13, area, {10, 10}, {50, 15}, {50, 15}},
        {"the paint brush is free", 30, 0, area, {10, 10}, {50, 15}, {50, 15}},
    };
    for (const TCase& c : cases) {
        // The constraint rewrites the point in place and the table is const, so each case works on
        // a copy.
        TPoint drag = c.drag;
        ApplyShiftConstraint(c.tool, c.mode, c.area, c.press, drag);
        EXPECT_EQ(drag, c.expected) << c.what;
    }
}

// Among the values tried the margin shrinks as the argument grows, from 12 at 1.0 to 8 at 4.0, and
// it stays at 12 below 1.0. The pair 1.8 and 2.0 pins the change from 11 to 10.
TEST(CanvasGestures, AutoScrollMarginAndTheToolsThatScrollOrSnap) {
    EXPECT_EQ(AutoScrollMargin(4.0), 8);
    EXPECT_EQ(AutoScrollMargin(2.0), 10);
    EXPECT_EQ(AutoScrollMargin(1.8), 11);
    EXPECT_EQ(AutoScrollMargin(1.0), 12);
    EXPECT_EQ(AutoScrollMargin(0.5), 12);
    // Scrolling and snapping are separate properties: tool 2 is refused here but accepted in the
    // snapping list below, so one list can't be derived from the other.
    for (int32_t tool : {2, 4, 9, 10, 20, 33}) EXPECT_FALSE(ToolAutoScrolls(tool)) << tool;
    for (int32_t tool : {1, 3, 7, 24, 30}) EXPECT_TRUE(ToolAutoScrolls(tool)) << tool;
    for (int32_t tool : {5, 6, 28, 29}) EXPECT_FALSE(ToolSnapsToGrid(tool)) << tool;
    for (int32_t tool : {1, 2, 7, 30}) EXPECT_TRUE(ToolSnapsToGrid(tool)) << tool;
}

// The two tools measure movement differently. The stamp looks at each axis alone: (5,-5) stays
// within a distance of 5 although the diagonal is about 7.1. Tool 9 combines the axes: (2,3)
// passes a step of 3 although neither part exceeds it. Both need more than the limit, since
// movement equal to it is skipped.
TEST(CanvasGestures, StampAndSelectByPaintingSkipTicksThatMovedTooLittle) {
    struct TCase {
        const char* what;
        TDragTick tick;
        bool draws;
    };
    const TCase cases[] = {
        {"stamp within its distance", {33, 5, false, 0, {0, 0}, {5, -5}}, false},
        {"stamp past its distance", {33, 5, false, 0, {0, 0}, {6, 0}}, true},
        {"stamp without a distance", {33, 0, false, 0, {0, 0}, {0, 0}}, true},
        {"painting a selection one step away", {9, 0, true, 3, {0, 0}, {3, 0}}, false},
        {"painting a selection past one step", {9, 0, true, 3, {0, 0}, {2, 3}}, true},
        {"painting a selection also when still", {9, 0, false, 3, {0, 0}, {0, 0}}, true},
        {"other tools always", {24, 5, true, 3, {0, 0}, {0, 0}}, true},
    };
    for (const TCase& c : cases) EXPECT_EQ(DragTickDraws(c.tick), c.draws) << c.what;
}

// The sum is formed first and then limited to the range -10000 to 10000, so -9000 - 2000 = -11000
// ends at -10000.
TEST(CanvasGestures, TextLayerMovesAreSummedWideAndClamped) {
    EXPECT_EQ(MovedTextLayerPosition(100, 50), 150);
    EXPECT_EQ(MovedTextLayerPosition(0, 20000), 10000);
    EXPECT_EQ(MovedTextLayerPosition(-9000, -2000), -10000);
    EXPECT_EQ(MovedTextLayerPosition(5000, 30000), 10000);  // a 16-bit sum would wrap below zero
}

// Right and Bottom lie one past the last pixel here, unlike in the Shift test, so the opposite
// corner of this area is (49,39) and not (50,40). Modes 0 and 13 have no fixed side and anchor at
// the press point itself.
TEST(WorkAreaDrag, TheAnchorIsOppositeTheGrabbedSideOrCorner) {
    const TRect area{10, 10, 50, 40};
    const TPoint press{33, 44};
    // For a single side one coordinate of the anchor matters: mode 1 moves the top and needs just
    // the 39, as the completion test below shows by ignoring the pointer's x.
    const std::pair<int32_t, TPoint> cases[] = {
        {0, press},     {1, {49, 39}},  {2, {10, 10}},  {3, {49, 39}}, {4, {10, 10}}, {9, {49, 39}},
        {10, {10, 39}}, {11, {49, 10}}, {12, {10, 10}}, {13, press},
    };
    for (const auto& [mode, anchor] : cases) EXPECT_EQ(WorkAreaDragAnchor(mode, area, press), anchor) << mode;
}

// Both corner pixels belong to a new rectangle, hence the 1 added at the right and bottom: corners
// (20,30) and (5,10) give 5 to 21 and 10 to 31. A result with no extent on an axis, whether drawn
// that way or left so by cutting at the picture, is replaced by the whole picture.
TEST(WorkAreaDrag, CompletionForEveryMode) {
    struct TCase {
        const char* what;
        int32_t mode;
        TPoint anchor, drag, corner;
        TRect expected;
    };
    // The area is 40 by 30, which a move must preserve: a shift of 180 to the right stops at 60 to
    // 100 instead of being cut narrower. The ratio modes 9 and 12 follow the corner field, so
    // their rows leave the drag point at (0,0); the other modes leave the corner empty.
    const TRect area{10, 10, 50, 40};
    const TPictureSize picture{100, 80};
    const TRect whole{0, 0, 100, 80};
    const TCase cases[] = {
        {"new rectangle from two corners", 0, {20, 30}, {5, 10}, {}, {5, 10, 21, 31}},
        {"a click makes the whole picture", 0, {20, 30}, {20, 30}, {}, whole},
        {"a line without height too", 0, {20, 30}, {40, 30}, {}, whole},
        {"new rectangle past the edges", 0, {90, 70}, {120, -5}, {}, {90, 0, 100, 71}},
        {"new rectangle wholly outside", 0, {150, 150}, {160, 170}, {}, whole},
        {"top edge", 1, {49, 39}, {30, 5}, {}, {10, 5, 50, 40}},
        {"top edge onto the bottom", 1, {49, 39}, {30, 39}, {}, whole},
        {"bottom edge", 2, {10, 10}, {0, 60}, {}, {10, 10, 50, 61}},
        {"left edge", 3, {49, 39}, {0, 0}, {}, {0, 10, 50, 40}},
        {"right edge past the picture", 4, {10, 10}, {200, 0}, {}, {10, 10, 100, 40}},
        {"move", 13, {20, 20}, {25, 22}, {}, {15, 12, 55, 42}},
        {"move past the right edge stops there", 13, {20, 20}, {200, 20}, {}, {60, 10, 100, 40}},
        {"move past the top-left corner", 13, {20, 20}, {-100, -100}, {}, {0, 0, 40, 30}},
        {"ratio corner inside", 9, {49, 39}, {0, 0}, {20, 15}, {20, 15, 50, 40}},
        {"ratio corner without size", 12, {10, 10}, {0, 0}, {10, 50}, whole},
        // 40 / 110 × -20 = -7.3: the bottom comes up by 7.
        {"ratio corner out at the right", 12, {10, 10}, {0, 0}, {119, 49}, {10, 10, 100, 43}},
        // 20 / 60 × -10 = -3.3: the moving corner is the top one, which comes down by 3.
        {"ratio corner out at the left", 9, {49, 39}, {0, 0}, {-10, 20}, {0, 23, 50, 40}},
        // 30 / 90 × -20 = -6.7: the right side comes in by 7.
        {"ratio corner out at the bottom", 12, {10, 10}, {0, 0}, {39, 99}, {10, 10, 33, 80}},
        // 10 / 20 × -5 = -2.5 goes to -2.
        {"ratio pull-back rounds halves to even", 12, {10, 65}, {0, 0}, {19, 84}, {10, 65, 18, 80}},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(CompleteWorkAreaDrag(c.mode, area, c.anchor, c.drag, c.corner, picture), c.expected) << c.what;
}

TEST(CanvasGestures, PressTablePerToolGroup) {
    // Undo steps: every tool, multi-click tools at their first click only.
    for (int32_t tool : {0, 1, 3, 7, 24, 30}) EXPECT_TRUE(PressTakesUndoStep(tool, 2)) << tool;
    // These tools build one shape from several clicks, so a second undo step at a later click
    // would split one action in two.
    for (int32_t tool : {8, 17, 27}) {
        EXPECT_TRUE(PressTakesUndoStep(tool, 0)) << tool;
        EXPECT_FALSE(PressTakesUndoStep(tool, 1)) << tool;
    }
    // Tool 4 depends on the flag. The loops below pass the value less favourable to each
    // expectation: false where the undo is still taken, true where it is still refused.
    EXPECT_TRUE(PressTakesSelectionUndo(4, true));
    EXPECT_FALSE(PressTakesSelectionUndo(4, false));
    for (int32_t tool : {5, 6, 9}) EXPECT_TRUE(PressTakesSelectionUndo(tool, false)) << tool;
    for (int32_t tool : {7, 10, 30}) EXPECT_FALSE(PressTakesSelectionUndo(tool, true)) << tool;

    struct TCase {
        const char* what;
        int32_t tool, clicks;
        bool layer, alpha, builds;
    };
    // The click count matters in opposite ways: tools 17 and 27 build at count 3, while tool 8
    // builds at count 0 and not again at 2. Alpha editing stops the paint brush from building but
    // not the rectangle.
    const TCase working[] = {
        {"pencil on a layer", 20, 0, true, false, true},
        {"pencil on the background", 20, 0, false, false, false},
        {"view and selection-moving tools", 4, 0, true, false, false},
        {"move layer", 2, 0, true, false, false},
        {"tool 18", 18, 0, true, false, false},
        {"Bezier curve, first click", 27, 0, true, false, false},
        {"Bezier curve, second click", 27, 1, true, false, false},
        {"Bezier curve, last click", 27, 3, true, false, true},
        {"Bezier selection, last click", 17, 3, true, false, true},
        {"polygon lasso, first click", 8, 0, true, false, true},
        {"polygon lasso, later click", 8, 2, true, false, false},
        {"paint brush on a layer", 30, 0, true, false, true},
        {"paint brush on the layer's alpha", 30, 0, true, true, false},
        {"rectangle with alpha editing still composes", 24, 0, true, true, true},
    };
    for (const TCase& c : working)
        EXPECT_EQ(PressBuildsWorkingPicture(c.tool, c.clicks, c.layer, c.alpha), c.builds) << c.what;

    // The whole tool range is swept so that neighbours of the shape tools are checked too: 9 sits
    // between 8 and 10 and must give 0.
    for (int32_t tool = 0; tool <= 33; ++tool) {
        const bool shape = tool == 7 || tool == 8 || (tool >= 10 && tool <= 17);
        EXPECT_EQ(SelectionShapeModeOf(tool), shape ? 2 : 0) << tool;
    }
    // The sweep runs past both ends of 15 to 20, so a bound that is off by one fails at 14 or 21.
    for (int32_t mode = 0; mode <= 21; ++mode) EXPECT_EQ(RetouchConvolvesIn(mode), mode >= 15 && mode <= 20) << mode;
}

TEST(CanvasGestures, ReleaseTablePerToolGroup) {
    for (int32_t tool : {3, 20, 24, 28, 30, 33}) EXPECT_TRUE(ReleaseWritesIntoLayer(tool, 0)) << tool;
    // The count of 4 is the one at which tool 27 does write, so tool 17 is shown to refuse even
    // then.
    for (int32_t tool : {0, 1, 2, 4, 7, 17, 19}) EXPECT_FALSE(ReleaseWritesIntoLayer(tool, 4)) << tool;
    // Tool 27 writes at count 4 on release, whereas the press table builds its working picture at
    // count 3. The two numbers must not be merged into one constant.
    EXPECT_FALSE(ReleaseWritesIntoLayer(27, 3));
    EXPECT_TRUE(ReleaseWritesIntoLayer(27, 4));

    // Tool 3 saves even with the flag off and tool 24 doesn't even with it on; of the three, tool
    // 31 alone follows the flag.
    EXPECT_TRUE(ReleaseSavesLayerWorkBitmap(3, false));
    EXPECT_TRUE(ReleaseSavesLayerWorkBitmap(31, true));
    EXPECT_FALSE(ReleaseSavesLayerWorkBitmap(31, false));
    EXPECT_FALSE(ReleaseSavesLayerWorkBitmap(24, true));

    // Tools 4 and 9 restore with every flag off. Tool 24 needs the first flag and also something
    // kept, so neither the first flag alone nor the last flag alone is enough.
    EXPECT_TRUE(ReleaseRestoresBackground(4, false, false, false));
    EXPECT_TRUE(ReleaseRestoresBackground(9, false, false, false));
    EXPECT_TRUE(ReleaseRestoresBackground(24, true, true, true));
    EXPECT_FALSE(ReleaseRestoresBackground(24, true, false, false));  // nothing was kept
    EXPECT_FALSE(ReleaseRestoresBackground(24, false, false, true));
    EXPECT_FALSE(ReleaseRestoresBackground(30, true, true, true));    // the brush painted the layer itself
}

}  // namespace
