// The Gradients window's arithmetic, against tables worked out by hand from the window's rules.
#include "editing/gradient_strip.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <numeric>

namespace {

// Checks how band widths in whole percent become pixel edges, and how edits move width, colour and
// amount between a gradient's stops. The tests build their own Tmultigradient, run operations on
// it and compare its parallel lists, so nothing carries over from one test to the next. Width
// edits either trade percent between two neighbours or deal out new shares, and the expected
// widths still total 100. A refused insert, delete, move or drag returns false, and the calls that
// take a selected index also write it back. The preview test stands apart: it turns clicks into an
// angle or a percent centre.
const TBGRTriple kRed{0, 0, 255}, kGreen{0, 255, 0}, kBlue{255, 0, 0}, kBlack{};

// Colors and Amounts are sized from the widths because the three lists are read by the same stop
// index. The widths are taken as given, so a caller that wants a valid strip passes percents that
// total 100.
Tmultigradient Gradient(std::vector<int32_t> widths) {
    Tmultigradient g;
    g.Widths = std::move(widths);
    g.Colors.assign(g.Widths.size(), kBlack);
    g.Amounts.assign(g.Widths.size(), 100);
    return g;
}

// Each band is truncated on top of the edge before it, so the lost fractions add up. The last edge
// is set to the strip width, which hides that loss: 27 + 41 + 69 would give only 137 of 139
// pixels.
TEST(GradientStrip, EdgesAddEachBandsTruncatedWidthAndTheLastEndsTheStrip) {
    struct Case { std::vector<int32_t> widths; int32_t width; std::vector<int32_t> edges; };
    const Case cases[] = {
        {{50, 50}, 139, {69, 139}},
        {{20, 30, 50}, 139, {27, 68, 139}},  // 27.8 → 27, then 41.7 → 41 (not trunc of 69.5)
        {{33, 34, 33}, 100, {33, 67, 100}},
        {{1, 99}, 50, {0, 50}},
    };
    for (const Case& c : cases) EXPECT_EQ(StopEdges(c.widths, c.width), c.edges) << c.width;
}

// A band holds its left edge but not its right one: with edges 69 and 139, x = 68 is stop 0, x =
// 69 is stop 1 and x = 139 is outside, giving -1.
TEST(GradientStrip, PickingTakesTheBandThatHoldsX) {
    const std::vector<int32_t> edges = StopEdges({50, 50}, 139);
    struct Case { int32_t x, stop; };
    for (const Case c : {Case{0, 0}, {68, 0}, {69, 1}, {138, 1}, {139, -1}, {-1, -1}})
        EXPECT_EQ(PickStop(edges, c.x), c.stop) << c.x;
    // An empty first band is never hit.
    EXPECT_EQ(PickStop(StopEdges({1, 99}, 50), 0), 1);
}

TEST(GradientStrip, DraggingMovesTheBoundaryKeepsTheTotalAndStopsBeforeABandVanishes) {
    Tmultigradient g = Gradient({50, 50});
    // The drag keeps the press position, here 20, and the widths at that moment. Later moves are
    // measured from there and not from the previous move, so rounding does not build up.
    TStripDrag drag = BeginStripDrag(g, 0, 20);
    EXPECT_TRUE(DragStrip(g, 0, drag, 34, 139));  // 14 px: round(10.07) = 10
    EXPECT_EQ(g.Widths, (std::vector<int32_t>{60, 40}));
    EXPECT_FALSE(DragStrip(g, 0, drag, 20 + 69, 139));  // round(49.6) = 50 would empty the second band
    EXPECT_EQ(g.Widths, (std::vector<int32_t>{60, 40}));
    // The last band trades with the one before it, in the other direction.
    g = Gradient({20, 30, 50});
    // Stop 2 has no right neighbour, so its left boundary moves: 14 px to the right is again 10 %,
    // which takes stop 2 from 50 to 40 and stop 1 from 30 to 40.
    drag = BeginStripDrag(g, 2, 100);
    EXPECT_EQ(drag.NeighbourWidth, 30);
    EXPECT_TRUE(DragStrip(g, 2, drag, 114, 139));
    EXPECT_EQ(g.Widths, (std::vector<int32_t>{20, 40, 40}));
    // The step rounds halves to even: 0.5 % is no step, 1.5 % is two.
    for (auto [dx, first] : {std::pair{1, 50}, {3, 52}}) {
        // On a strip of 200 pixels one pixel is exactly 0.5 %, which makes both halves reachable:
        // 1 px rounds to 0 and 3 px, 1.5 %, to 2.
        g = Gradient({50, 50});
        drag = BeginStripDrag(g, 0, 0);
        DragStrip(g, 0, drag, dx, 200);
        EXPECT_EQ(g.Widths[0], first) << dx;
        EXPECT_EQ(g.Widths[0] + g.Widths[1], 100);
    }
}

// Only the pair's own total can be shared out, so the largest width is that total less 1. The
// return value is the width really set, which a caller needs when its request was cut.
TEST(GradientStrip, AStopsWidthLeavesItsNeighbourAtLeastOne) {
    Tmultigradient g = Gradient({50, 50});
    EXPECT_EQ(SetStopWidth(g, 0, 99), 99);
    EXPECT_EQ(g.Widths, (std::vector<int32_t>{99, 1}));
    g = Gradient({50, 50});
    EXPECT_EQ(SetStopWidth(g, 0, 100), 99);  // pulled back
    EXPECT_EQ(g.Widths, (std::vector<int32_t>{99, 1}));
    g = Gradient({20, 30, 50});
    // The pair totals 30 + 50 = 80, so 70 leaves 10 for stop 1, while stop 0 keeps its 20.
    EXPECT_EQ(SetStopWidth(g, 2, 70), 70);  // the last stop trades with the previous one
    EXPECT_EQ(g.Widths, (std::vector<int32_t>{20, 10, 70}));
}

// The new stop goes right after the given index, becomes the selected one and takes what the even
// shares leave. With three stops the others get round(33.3) = 33 and the new one 100 - 2 * 33 =
// 34; the old widths play no part.
TEST(GradientStrip, InsertingGivesEveryOtherStopAnEvenShareRoundedHalfToEven) {
    Tmultigradient g = Gradient({50, 50});
    int32_t selected = 0;
    ASSERT_TRUE(InsertColor(g, 0, kRed, selected));
    EXPECT_EQ(g.Widths, (std::vector<int32_t>{33, 34, 33}));
    EXPECT_EQ(g.Colors[1], kRed);
    EXPECT_EQ(g.Amounts[1], 100);
    EXPECT_EQ(selected, 1);
    g = Gradient({17, 17, 17, 17, 16, 16});
    ASSERT_TRUE(InsertColor(g, 5, kRed, selected));  // the seventh stop
    EXPECT_EQ(g.Widths, (std::vector<int32_t>{14, 14, 14, 14, 14, 14, 16}));
    // Seven shares of 12 make 84, so the new stop at index 3 gets 16. Rounding the half up to 13
    // would leave it only 9.
    ASSERT_TRUE(InsertColor(g, 2, kGreen, selected));  // the eighth: 100 / 8 = 12.5 gives 12
    EXPECT_EQ(g.Widths, (std::vector<int32_t>{12, 12, 12, 16, 12, 12, 12, 12}));
    EXPECT_EQ(selected, 3);
    // Eight stops have indices 0 to 7, so 8 is just past the end; a refused insert leaves the list
    // at its size.
    EXPECT_FALSE(InsertColor(g, 8, kRed, selected));
    EXPECT_FALSE(InsertColor(g, -1, kRed, selected));
    EXPECT_EQ(g.Widths.size(), 8u);
}

TEST(GradientStrip, InsertingStopsAtFiftyAndNeverMakesABandNarrowerThanOne) {
    Tmultigradient g = Gradient({50, 50});
    int32_t selected = 0;
    // Goes through each count up to the limit, since the rounded share can leave the new stop too
    // much or too little: 40 stops give 39 shares of 2 and a remainder of 22.
    for (int32_t n = 3; n <= 50; ++n) {
        ASSERT_TRUE(InsertColor(g, 0, kRed, selected)) << n;
        ASSERT_EQ(g.Widths.size(), static_cast<size_t>(n));
        EXPECT_EQ(std::accumulate(g.Widths.begin(), g.Widths.end(), 0), 100) << n;
        EXPECT_GE(*std::min_element(g.Widths.begin(), g.Widths.end()), 1) << n;
    }
    // 35 stops: 34 shares of 3 would leave -2; the first three give one each.
    g = Gradient(std::vector<int32_t>(34, 3));
    // Brings the starting total to 100: 1 + 33 * 3.
    g.Widths[0] = 1;
    ASSERT_TRUE(InsertColor(g, 33, kRed, selected));
    EXPECT_EQ(g.Widths[0], 2);
    EXPECT_EQ(g.Widths[3], 3);
    EXPECT_EQ(g.Widths[34], 1);
    g = Gradient(std::vector<int32_t>(50, 2));
    EXPECT_FALSE(InsertColor(g, 0, kRed, selected));
    EXPECT_EQ(g.Widths.size(), 50u);
}

// The freed width goes to the following stop, or to the previous one when the last stop is
// deleted: 20 + 30 = 50 in the first case, 30 + 50 = 80 in the second. The selection ends on the
// stop that received it.
TEST(GradientStrip, DeletingGivesTheBandToANeighbourAndKeepsTwoStops) {
    Tmultigradient g = Gradient({20, 30, 50});
    int32_t selected = 2;
    ASSERT_TRUE(DeleteColor(g, 0, selected));
    EXPECT_EQ(g.Widths, (std::vector<int32_t>{50, 50}));
    EXPECT_EQ(selected, 0);
    g = Gradient({20, 30, 50});
    g.Colors = {kRed, kGreen, kBlue};
    ASSERT_TRUE(DeleteColor(g, 2, selected));
    EXPECT_EQ(g.Widths, (std::vector<int32_t>{20, 80}));
    EXPECT_EQ(g.Colors, (std::vector<TBGRTriple>{kRed, kGreen}));
    EXPECT_EQ(selected, 1);
    EXPECT_FALSE(DeleteColor(g, 0, selected));  // two stops stay
    EXPECT_EQ(g.Widths.size(), 2u);
    g = Gradient({20, 30, 50});
    EXPECT_FALSE(DeleteColor(g, 3, selected));
}

// Widths stay with their place on the strip while colours and amounts change places, so the band
// edges do not move.
TEST(GradientStrip, InvertingReversesColoursAndAmountsButNotWidths) {
    Tmultigradient g = Gradient({20, 30, 50});
    g.Colors = {kRed, kGreen, kBlue};
    g.Amounts = {10, 20, 30};
    InvertOrder(g);
    EXPECT_EQ(g.Colors, (std::vector<TBGRTriple>{kBlue, kGreen, kRed}));
    EXPECT_EQ(g.Amounts, (std::vector<int32_t>{30, 20, 10}));
    EXPECT_EQ(g.Widths, (std::vector<int32_t>{20, 30, 50}));
    int32_t selected = 0;
    // The first stop has nothing before it, so the move is refused. Moving the other way swaps two
    // colours, and the selection follows the moved colour to index 1.
    EXPECT_FALSE(MoveStopColor(g, selected, -1));
    EXPECT_TRUE(MoveStopColor(g, selected, +1));
    EXPECT_EQ(selected, 1);
    EXPECT_EQ(g.Colors, (std::vector<TBGRTriple>{kGreen, kBlue, kRed}));
}

// The result is computed from the saved gradient on each call, so g may hold an earlier result:
// after the shift by 120, a shift of 0 gives the saved colours back. Adding shifts to g itself
// would make a slider pile them up.
TEST(GradientStrip, HueShiftsStartFromTheSavedColours) {
    Tmultigradient saved = Gradient({50, 50});
    saved.Colors = {kRed, TBGRTriple{40, 90, 200}};
    Tmultigradient g;
    ApplyHueSaturation(saved, g, 120, 0, 0);
    EXPECT_EQ(g.Colors[0], kGreen);
    ApplyHueSaturation(saved, g, 0, 0, 0);
    EXPECT_EQ(g.Colors, saved.Colors);
    ApplyHueSaturation(saved, g, 0, -100, 0);
    EXPECT_EQ(g.Colors[0], (TBGRTriple{128, 128, 128}));  // no saturation: grey of lightness 0.5
    ApplyHueSaturation(saved, g, 0, 0, 100);
    EXPECT_EQ(g.Colors[0], (TBGRTriple{255, 255, 255}));
}

// Angles grow clockwise on screen because y runs downward, with the centre of a 36 by 36 preview
// at (18, 18). The centre column gives pi / 2 above the centre as well as below it.
TEST(GradientPreview, ClicksGiveTheAngleFromTheCentreAndThePercentCentre) {
    constexpr double pi = std::numbers::pi;
    EXPECT_DOUBLE_EQ(PreviewAngle(30, 18, 36, 36), 0.0);           // right of the centre
    EXPECT_DOUBLE_EQ(PreviewAngle(18, 30, 36, 36), pi / 2);        // below it
    EXPECT_DOUBLE_EQ(PreviewAngle(18, 2, 36, 36), pi / 2);         // the centre column
    EXPECT_DOUBLE_EQ(PreviewAngle(30, 30, 36, 36), pi / 4);
    EXPECT_DOUBLE_EQ(PreviewAngle(6, 30, 36, 36), 3 * pi / 4);     // lower left
    EXPECT_DOUBLE_EQ(PreviewAngle(6, 6, 36, 36), -3 * pi / 4);     // upper left
    EXPECT_DOUBLE_EQ(PreviewAngle(5, 18, 36, 36), pi);             // left on the centre line
    // 16 left and 8 up of the centre, about -2.68 radians: the upper left quarter is negative,
    // while the centre line just below it gives +pi.
    const double upperLeft = PreviewAngle(2, 10, 36, 36);
    EXPECT_TRUE(upperLeft > -pi && upperLeft < -pi / 2) << upperLeft;
    EXPECT_EQ(PreviewCenter(9, 27, 36, 36), (TPoint{25, 75}));
    // 1 / 36 is 2.8 % and 35 / 36 is 97.2 %, so the percents are rounded to the nearest and not
    // truncated.
    EXPECT_EQ(PreviewCenter(1, 35, 36, 36), (TPoint{3, 97}));
    EXPECT_EQ(PreviewCenter(18, 0, 36, 36), (TPoint{50, 0}));
    EXPECT_EQ(AngleToDegrees(pi / 2), 90);
    EXPECT_EQ(AngleToDegrees(-3 * pi / 4), -135);
    EXPECT_DOUBLE_EQ(DegreesToAngle(-180), -pi);
}

}  // namespace
