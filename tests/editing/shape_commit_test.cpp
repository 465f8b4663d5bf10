// The end of a shape gesture: the processed box and its margin, which gestures go to the
// selection, do nothing or are applied, the regular polygon's first corner, the arrow
// head's room, the plain shapes of our own rasteriser, and whole commits on the document.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <numbers>

#include "editing/layer_files.h"
#include "editing/selection.h"
#include "editing/shape_commit.h"
#include "editing_fixture.h"
#include "rgb_pictures.h"
#include "io/editor/picture_loader.h"
#include "platform/streams.h"
#include "platform/vcl_canvas.h"

namespace {

using zt_test::Pixel;
using zt_test::PixelAt;

// Shared ground for the commit tests. A test paints a plain grey picture, builds a gesture, runs
// the commit on the global BackgroundBitmap and then looks at single pixels or counts the changed
// ones.
class ShapeCommit : public zt_test::EditingTest {
protected:
    // Drops the undo stream too: a commit starts from the picture stored there when there is one,
    // so a leftover stream would replace the grey picture made here.
    void UsePicture(int32_t w, int32_t h, int32_t grey) {
        zt_test::UseBackground(w, h, [grey](int32_t, int32_t) { return Pixel{grey, grey, grey}; });
        UndoBackgroundStream.reset();
    }
    // Leaves PathPoints and PathPointCount at their defaults, so it suits the tools that are
    // described by two corners or ends. A test of a drawn path fills those in itself.
    static TShapeGesture Gesture(int32_t tool, TPoint press, TPoint drag) {
        TShapeGesture g;
        g.Tool = tool;
        g.Press = press;
        g.Drag = drag;
        return g;
    }
    // How many pixels of the picture are no longer grey.
    int32_t CountChanged(uint8_t grey) const {
        // The grey must be the one given to UsePicture, and the paint must differ from it, as a
        // pixel painted in that same grey counts as unchanged.
        int32_t n = 0;
        for (int32_t y = 0; y < BackgroundBitmap.Height(); ++y)
            for (int32_t x = 0; x < BackgroundBitmap.Width(); ++x) n += PixelAt(BackgroundBitmap, x, y) != Pixel{grey, grey, grey};
        return n;
    }
    static TPaintModeSettings Red() {
        TPaintModeSettings paint;
        // Red sits in the lowest byte of the colour number, while a Pixel lists red first, so this
        // paints {255, 0, 0}.
        paint.CurrentColor = 0x0000FF;
        return paint;
    }
};

TEST_F(ShapeCommit, BoxGrowsByTheMarginAndStaysInTheWorkArea) {
    UsePicture(200, 100, 0);
    WorkAreaLeft = 5;
    WorkAreaRight = 150;
    struct TCase {
        bool useBrush;
        int32_t pen, brush, margin;
    };
    // Without the brush only the pen counts, so the 25 in the first row has no effect; with it
    // only the brush size counts, so the pen of 3 has none.
    const TCase cases[] = {
        {false, 3, 25, 6},  // twice the pen
        {true, 3, 10, 21},  // round(10 x 2.1)
        {true, 3, 5, 10},   // 10.5 rounds to even
    };
    for (const TCase& c : cases) {
        TShapeOptions o;
        o.UseBrush = c.useBrush;
        o.PenWidth = c.pen;
        o.BrushSize = c.brush;
        EXPECT_EQ(ShapeMargin(o), c.margin);
    }
    // The box grows by the margin plus 2, here 6 + 2 = 8.
    const TRect grown = GrowShapeBox({40, 30, 60, 50}, 6);
    EXPECT_EQ(grown, (TRect{32, 22, 68, 58})) << "8 pixels on every side";
    // Unclamped this would be {0, -5, 154, 105}. The left stops at the work area's 5, the top at
    // 0, the right at 150 - 1 and the bottom at 100 - 1.
    const TRect clamped = GrowShapeBox({8, 3, 146, 97}, 6);
    EXPECT_EQ(clamped, (TRect{5, 0, 149, 99})) << "right and bottom stop at the last work-area pixel";
}

TEST(ShapeOutcome, SelectionsNothingOrPaint) {
    struct TCase {
        int32_t tool;
        int32_t pathCount;
        bool moved;
        TShapeOutcome outcome;
    };
    // Tools 8 and 17 go to the selection even without movement. Tool 7 needs either movement or
    // path points, while for tool 10 path points alone are not enough. Tools 20 and 24 are applied
    // even when press and drag are the same point.
    const TCase cases[] = {
        {8, 0, false, TShapeOutcome::Selection},   {17, 0, false, TShapeOutcome::Selection},
        {7, 2, false, TShapeOutcome::Selection},   {7, 0, false, TShapeOutcome::Nothing},
        {7, 0, true, TShapeOutcome::Selection},    {14, 0, false, TShapeOutcome::Nothing},
        {13, 0, true, TShapeOutcome::Selection},   {10, 5, false, TShapeOutcome::Nothing},
        {24, 0, false, TShapeOutcome::Applied},    {20, 0, false, TShapeOutcome::Applied},
        {27, 0, true, TShapeOutcome::Applied},
    };
    for (const TCase& c : cases) {
        TShapeGesture g;
        g.Tool = c.tool;
        g.Press = {10, 10};
        g.Drag = c.moved ? TPoint{20, 15} : g.Press;
        // Judging by the array's size instead of PathPointCount would turn the row {7, 0, false}
        // into a selection.
        g.PathPoints.assign(100, TPoint{3, 3});  // the drag renderer's array is larger than its count
        g.PathPointCount = c.pathCount;
        EXPECT_EQ(ShapeOutcomeOf(g), c.outcome) << "tool " << c.tool;
    }
}

TEST(RegularPolygon, FirstCornerFollowsTheDragDirection) {
    struct TCase {
        TPoint drag;
        TPoint first;
    };
    const TPoint centre{50, 50};
    // The corner lies at centre + r (sin theta, cos theta), with theta 0 pointing down. Theta
    // starts as arcsin(dy / r), negated when the drag goes left. Dragging down by 20 gives arcsin
    // 1 = 90 degrees, hence (50 + 20, 50).
    const TCase cases[] = {
        {{70, 50}, {50, 70}},  // dragged right: a corner straight below
        {{50, 70}, {70, 50}},  // dragged down: a corner to the right
        {{30, 50}, {50, 70}},  // left: arcsin 0 negated is still below
        {{50, 30}, {30, 50}},  // up: arcsin -1 puts it to the left
    };
    for (const TCase& c : cases) {
        std::vector<TPoint> corners;
        ASSERT_TRUE(RegularPolygonCorners(corners, 4, centre, c.drag));
        ASSERT_EQ(corners.size(), 4u);
        EXPECT_EQ(corners[0], c.first) << c.drag.X << "," << c.drag.Y;
    }
    // Dragged up and left: theta0 = -arcsin(-1/sqrt 2) = 45 degrees; then every 72 degrees.
    std::vector<TPoint> five;
    ASSERT_TRUE(RegularPolygonCorners(five, 5, centre, {40, 40}));
    // The radius is rounded to a whole pixel before the corners are worked out, so the expected
    // values must use 14 and not 14.14.
    const int32_t r = 14;  // round(sqrt 200)
    for (int32_t m = 0; m < 5; ++m) {
        const double theta = std::numbers::pi / 4 + m * 2 * std::numbers::pi / 5;
        // Rounding a corner to whole pixels moves it by at most 0.5; the extra 0.01 absorbs
        // floating-point error. Corner 0 is 50 + 14 x 0.707 = 59.9, which becomes 60.
        EXPECT_NEAR(five[m].X, 50 + r * std::sin(theta), 0.51) << m;
        EXPECT_NEAR(five[m].Y, 50 + r * std::cos(theta), 0.51) << m;
    }
    // Two corners make no polygon and a drag ending on the centre has no radius. Both are refused,
    // and the caller's vector must keep what it held.
    std::vector<TPoint> kept{{1, 2}};
    EXPECT_FALSE(RegularPolygonCorners(kept, 2, centre, {60, 60}));
    EXPECT_FALSE(RegularPolygonCorners(kept, 6, centre, centre));
    EXPECT_EQ(kept, (std::vector<TPoint>{{1, 2}}));
}

TEST_F(ShapeCommit, PlainRectangleCoversExactlyItsCorners) {
    UsePicture(60, 40, 50);
    TShapeGesture g = Gesture(24, {30, 20}, {10, 10});  // corners in any order
    TShapeOptions o;
    o.PenWidth = 3;
    o.Antialias = false;
    const TShapeCommitResult r = CommitShape(g, o, Red());
    EXPECT_EQ(r.Outcome, TShapeOutcome::Applied);
    // Pen 3 gives a margin of 6, plus 2 makes 8: from {10, 10, 30, 20} to {2, 2, 38, 28}.
    EXPECT_EQ(r.Box, (TRect{2, 2, 38, 28})) << "the corner box widened by 8";
    EXPECT_TRUE(g.PathPoints.empty());
    // Right and bottom are exclusive: columns 10 to 29 and rows 10 to 19. Together with the loop
    // below, which finds all 200 of these red, the count proves that no pixel outside was touched.
    EXPECT_EQ(CountChanged(50), 20 * 10);
    for (int32_t y = 10; y < 20; ++y)
        for (int32_t x = 10; x < 30; ++x) EXPECT_EQ(PixelAt(BackgroundBitmap, x, y), (Pixel{255, 0, 0}));

    // Not filled: only the three-pixel outline inside the same corners.
    UsePicture(60, 40, 50);
    o.Filled = false;
    CommitShape(g, o, Red());
    // A three-pixel outline leaves an inside of 20 - 6 = 14 by 10 - 6 = 4 pixels, so 144 are
    // painted.
    EXPECT_EQ(CountChanged(50), 20 * 10 - 14 * 4);
    // Column and row 12 are the last of the outline (10, 11, 12); 13 is the first of the untouched
    // inside.
    EXPECT_EQ(PixelAt(BackgroundBitmap, 12, 12), (Pixel{255, 0, 0}));
    EXPECT_EQ(PixelAt(BackgroundBitmap, 13, 13), (Pixel{50, 50, 50}));
}

TEST_F(ShapeCommit, PlainEllipseAndRoundedRectangleHaveTheirArea) {
    struct TCase {
        int32_t tool;
        // Expected number of painted pixels: about 754 for the ellipse and 937.7 for the rounded
        // rectangle, where 40 / 3 is an integer division and gives 13.
        double area;
    };
    // A 40 x 24 box: the ellipse's area pi x 20 x 12; the rounded rectangle loses four
    // corners of (1 - pi / 4) x 6.67 x 4.
    const TCase cases[] = {{23, std::numbers::pi * 20 * 12}, {25, 40 * 24 - (4 - std::numbers::pi) * (40 / 3 / 2.0) * (24 / 3 / 2.0)}};
    for (const TCase& c : cases) {
        UsePicture(80, 60, 0);
        TShapeGesture g = Gesture(c.tool, {10, 20}, {50, 44});
        TShapeOptions o;
        o.Antialias = false;
        CommitShape(g, o, Red());
        const int32_t n = CountChanged(0);
        // The 3 % allows for the stepped edge. A full 40 x 24 rectangle, 960 pixels, would also
        // lie within it, so it is the corner check at the end that tells a rounded rectangle from
        // a plain one.
        EXPECT_NEAR(n, c.area, c.area * 0.03) << "tool " << c.tool;
        for (int32_t y = 0; y < 60; ++y)
            for (int32_t x = 0; x < 80; ++x)
                if (x < 10 || x >= 50 || y < 20 || y >= 44) {
                    // Looking at red alone is enough, since the paint is pure red on black.
                    EXPECT_EQ(PixelAt(BackgroundBitmap, x, y)[0], 0);
                }
        EXPECT_EQ(PixelAt(BackgroundBitmap, 30, 32), (Pixel{255, 0, 0})) << "the centre";
        EXPECT_EQ(PixelAt(BackgroundBitmap, 10, 20), (Pixel{0, 0, 0})) << "the corner";
    }
}

TEST_F(ShapeCommit, ArrowBoxLeavesRoomForTheHead) {
    UsePicture(600, 600, 0);
    TShapeGesture g = Gesture(22, {100, 100}, {200, 150});
    TShapeOptions o;
    o.PenWidth = 1;
    TRect box;
    TBitmap mask;
    PrepareShapeMask(mask, 600, 600, o);
    BackgroundBitmap.Canvas().Pen.Width = 1;
    // Called directly rather than through CommitShape, so that the box is seen before the margin
    // for pen or brush is added.
    DrawShapeIntoMask(g, box, true, mask, BackgroundBitmap);
    // The 1200 is the picture's width plus height. Both ends of the arrow are widened by the
    // radius: 100 - 5 = 95, 200 + 5 = 205, 150 + 5 = 155.
    EXPECT_EQ(box, (TRect{95, 95, 205, 155})) << "head radius max(3, 1200 div 300 + 1) = 5";
    EXPECT_EQ(g.PathPoints, (std::vector<TPoint>{{100, 100}, {200, 150}}));
    EXPECT_GT(PixelAt(mask, 150, 125)[0], 100) << "the line is drawn";
}

TEST_F(ShapeCommit, SelectionShapesGoToTheSelection) {
    UsePicture(40, 30, 0);
    TShapeGesture g = Gesture(14, {5, 6}, {15, 16});
    TShapeOptions o;
    o.PenWidth = 1;
    const TShapeCommitResult r = CommitShape(g, o, Red());
    EXPECT_EQ(r.Outcome, TShapeOutcome::Selection);
    EXPECT_EQ(CountChanged(0), 0) << "the picture is not painted";
    // Must stop the test on failure, because the lines below index the mask directly. The mask is
    // addressed column first, [x][y].
    ASSERT_EQ(SelectionMask.Width(), 40);
    EXPECT_EQ(SelectionMask[5][6], 1);
    // The last selected pixel: the corner (15, 16) itself is exclusive, as with the painted
    // rectangle.
    EXPECT_EQ(SelectionMask[14][15], 1);
    EXPECT_EQ(SelectionMask[15][16], 0);
    EXPECT_EQ(SelectionMask[4][6], 0);

    // A selection gesture without movement changes nothing.
    std::filesystem::remove(SelectionPictureFile());
    g.Drag = g.Press;
    EXPECT_EQ(CommitShape(g, o, Red()).Outcome, TShapeOutcome::Nothing);
    EXPECT_FALSE(std::filesystem::exists(SelectionPictureFile()));
}

TEST_F(ShapeCommit, BrushStrokePaintsTheOutline) {
    UsePicture(120, 100, 0);
    TShapeGesture g = Gesture(24, {30, 30}, {90, 70});
    TShapeOptions o;
    o.UseBrush = true;
    o.Filled = false;
    o.BrushSize = 6;
    const TShapeCommitResult r = CommitShape(g, o, Red());
    // 30 - 15 = 15, 90 + 15 = 105 and 70 + 15 = 85, all inside the picture, so nothing is clamped.
    EXPECT_EQ(r.Box, (TRect{15, 15, 105, 85})) << "margin round(6 x 2.1) = 13, plus 2";
    EXPECT_GT(PixelAt(BackgroundBitmap, 60, 30)[0], 128) << "on the outline";
    EXPECT_EQ(PixelAt(BackgroundBitmap, 60, 50)[0], 0) << "the inside stays";
    // Ten pixels above the edge: still inside the processed box, but out of reach of a brush of
    // size 6.
    EXPECT_EQ(PixelAt(BackgroundBitmap, 60, 20)[0], 0) << "beyond the brush";
}

TEST_F(ShapeCommit, CommitStartsFromThePictureBeforeTheGesture) {
    UsePicture(20, 20, 30);
    UndoBackgroundStream = std::make_unique<TMemoryStream>();
    // Must be stored before the bitmap is filled with 99, so that the stream and the visible
    // picture differ.
    StoreBitmapInStream(BackgroundBitmap, *UndoBackgroundStream);
    zt_test::MakeFilled(BackgroundBitmap, pf24bit, 20, 20, 99);  // the rubber band's leftovers
    TShapeGesture g;
    g.Tool = 20;
    g.Press = {2, 2};
    g.PathPoints = {{2, 2}, {10, 2}};
    // Two points go with a count of 1: the count is the index of the last point, and the segment
    // to PathPoints[1] is still drawn.
    g.PathPointCount = 1;
    TShapeOptions o;
    o.Antialias = false;
    CommitShape(g, o, Red());
    // A value of 99 here would mean that the commit had painted over the leftovers.
    EXPECT_EQ(PixelAt(BackgroundBitmap, 15, 15), (Pixel{30, 30, 30}));
    EXPECT_EQ(PixelAt(BackgroundBitmap, 2, 2), (Pixel{255, 0, 0}));
    EXPECT_EQ(PixelAt(BackgroundBitmap, 10, 2), (Pixel{255, 0, 0})) << "the last point is set";
    UndoBackgroundStream.reset();
}


TEST_F(ShapeCommit, AlphaEditingMakesTheLayerFileOpaqueInsideTheEllipse) {
    for (bool alphaEditing : {true, false}) {
        UsePicture(60, 40, 0);
        TBitmap layer;
        zt_test::MakeFilled(layer, pf32bit, 40, 30, 255);  // fully transparent
        AssignLayerFileName(1);
        // The commit changes the layer through its file, so the layer has to be stored under its
        // assigned name before the gesture, and is read back from there afterwards.
        SaveLayerBitmap(1, layer);
        LayerCount = 1;
        CurrentLayer = 1;
        // The layer covers columns 10 to 49 and rows 5 to 34 of the picture, so the whole ellipse
        // falls on it.
        LayerX[1] = 10;
        LayerY[1] = 5;
        TShapeGesture g = Gesture(23, {14, 8}, {46, 32});
        TShapeOptions o;
        o.LayerAlphaEditing = alphaEditing;
        TPaintModeSettings paint = Red();
        paint.SliderPosition = 30;
        CommitShape(g, o, paint);
        TBitmap saved;
        LoadLayerBitmap(false, 1, saved);
        // The fourth byte of a pixel is its transparency, 0 for opaque. The cast makes a failure
        // print a number instead of a character.
        const auto alpha = [&](int32_t x, int32_t y) { return static_cast<int32_t>(saved.ScanLine(y)[4 * x + 3]); };
        // The ellipse's centre (30, 20) is the layer's (20, 15); its corner (14, 8) the layer's (4, 3).
        EXPECT_EQ(alpha(20, 15), alphaEditing ? 0 : 255);
        EXPECT_EQ(alpha(4, 3), 255);
        EXPECT_EQ(alpha(39, 29), 255);
        // On the layer the slider no longer weakens the colour; on the background it leaves 30 %
        // (76.5 rounds to even).
        EXPECT_EQ(PixelAt(BackgroundBitmap, 30, 20), (alphaEditing ? Pixel{255, 0, 0} : Pixel{76, 0, 0}));
    }
    // These are globals, put back so that no layer outlasts the test.
    LayerCount = CurrentLayer = 0;
}

}  // namespace
