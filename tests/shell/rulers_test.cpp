// The rulers' arithmetic and the cursor texts: spacing by unit, resolution and zoom (even
// label spacing, ticks at half of it, halves rounded to even), the origin at the picture's
// edge whether scrolled or centred, the six-character position labels and the colour under
// the cursor.
#include <gtest/gtest.h>

#include "platform/vcl_bitmap.h"
#include "shell/rulers.h"

namespace {

struct SpacingCase {
    TRulerUnit unit;
    int32_t dpiX, dpiY;
    double zoom;
    int32_t label, tick;
    double unitsPerPixelX, unitsPerPixelY;
};

TEST(RulerScale, SpacingFollowsUnitResolutionAndZoom) {
    const SpacingCase cases[] = {
        {TRulerUnit::Pixels, 72, 72, 1, 50, 25, 1, 1},
        {TRulerUnit::Pixels, 72, 72, 2, 26, 13, 1, 1},      // Round(25) is odd: raised to 26
        {TRulerUnit::Pixels, 72, 72, 4, 12, 6, 1, 1},       // Round(12.5) = 12, half to even
        {TRulerUnit::Pixels, 72, 72, 0.5, 100, 50, 1, 1},
        {TRulerUnit::Mm, 300, 300, 1, 4, 2, 25.4 / 300, 25.4 / 300},  // Round(4.23) = 4
        {TRulerUnit::Mm, 300, 150, 1, 4, 2, 25.4 / 300, 25.4 / 150},  // one spacing from x for both
        {TRulerUnit::Inch, 300, 300, 1, 2, 1, 1.0 / 300, 1.0 / 300},  // at least 1, raised to 2
        {TRulerUnit::Cm, 100, 100, 0.05, 10, 5, 0.0254, 0.0254},      // Round(10.16) = 10
        {TRulerUnit::Inch, 72, 72, 0.05, 6, 3, 1.0 / 72, 1.0 / 72},   // Round(5.56) = 6
    };
    for (const SpacingCase& c : cases) {
        TRulerView v;
        v.Unit = c.unit;
        v.Dpi = {c.dpiX, c.dpiY};
        v.Zoom = c.zoom;
        const TRulerScale s = ComputeRulerScale(v, {});
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.unit) << " at " << c.zoom);
        EXPECT_EQ(s.X.LabelSpacing, c.label);
        EXPECT_EQ(s.Y.LabelSpacing, c.label);
        EXPECT_EQ(s.X.TickSpacing, c.tick);
        EXPECT_EQ(s.Y.TickSpacing, c.tick);
        EXPECT_DOUBLE_EQ(s.X.UnitsPerPixel, c.unitsPerPixelX);
        EXPECT_DOUBLE_EQ(s.Y.UnitsPerPixel, c.unitsPerPixelY);
        EXPECT_DOUBLE_EQ(s.X.DotsPerUnit, c.zoom / c.unitsPerPixelX);
        EXPECT_DOUBLE_EQ(s.Y.DotsPerUnit, c.zoom / c.unitsPerPixelY);
    }
}

TEST(RulerScale, WithNoUnitCheckedTheUnitsStayAndTheSpacingIsTheLeast) {
    TRulerScale previous;
    previous.X.UnitsPerPixel = 0.5;
    previous.Y.UnitsPerPixel = 0.25;
    TRulerView v;
    v.Unit = TRulerUnit::None;
    v.Dpi = {300, 300};
    const TRulerScale s = ComputeRulerScale(v, previous);
    EXPECT_DOUBLE_EQ(s.X.UnitsPerPixel, 0.5);
    EXPECT_DOUBLE_EQ(s.Y.UnitsPerPixel, 0.25);
    EXPECT_EQ(s.X.LabelSpacing, 2);
    EXPECT_EQ(s.X.TickSpacing, 1);
}

TEST(RulerScale, ZeroLiesAtThePicturesEdgeWhetherScrolledOrCentred) {
    const struct { TRulerUnit unit; double zoom; int32_t scroll, offset; double origin; } cases[] = {
        {TRulerUnit::Pixels, 2, 100, 0, 100},       // scrolled: the view starts at picture pixel 100
        {TRulerUnit::Pixels, 2, 0, 40, -20},        // centred 40 view pixels in: 20 picture pixels
        {TRulerUnit::Mm, 1, 300, 0, 25.4},          // 300 pixels at 300 DPI are an inch
        {TRulerUnit::Inch, 0.5, 0, 75, -0.5},
    };
    for (const auto& c : cases) {
        TRulerView v;
        v.Unit = c.unit;
        v.Dpi = {300, 300};
        v.Zoom = c.zoom;
        v.ScrollX = v.ScrollY = c.scroll;
        v.OffsetX = v.OffsetY = c.offset;
        const TRulerScale s = ComputeRulerScale(v, {});
        EXPECT_NEAR(s.X.Origin, c.origin, 1e-12);
        EXPECT_NEAR(s.Y.Origin, c.origin, 1e-12);
        // The picture's edge, unit 0, sits at the offset in view pixels.
        EXPECT_NEAR((0 - s.X.Origin) * s.X.DotsPerUnit, c.offset - c.scroll * c.zoom, 1e-9);
    }
}

TEST(CursorInfo, PositionLabelsKeepSixCharactersOfTheNumber) {
    const struct { const char* prefix; double value; const char* text; } cases[] = {
        {" X: ", 1234.5678, " X: 1234.5"}, {" Y: ", 12, " Y: 12"},         {" X: ", 0.5, " X: 0.5"},
        {" X: ", 25.4 / 300, " X: 0.0846"}, {" X: ", -3.25, " X: -3.25"}, {" Y: ", 123456.75, " Y: 123456"},
        {" X: ", 0, " X: 0"},
    };
    for (const auto& c : cases) EXPECT_EQ(CursorPositionLabel(c.prefix, c.value), c.text) << c.value;
}

TEST(CursorInfo, ThePixelUnderTheCursorOrTheCanvasColourOutside) {
    TBitmap picture;
    picture.SetPixelFormat(pf24bit);
    picture.SetSize(3, 2);
    uint8_t* p = picture.ScanLine(1) + 3 * 2;
    p[0] = 30;  // blue
    p[1] = 20;
    p[2] = 10;
    const TColor canvas = RGB(162, 162, 162);
    EXPECT_EQ(CursorPixelColor(picture, 2, 1, canvas), RGB(10, 20, 30));
    for (const auto& [x, y] : {std::pair{-1, 0}, {3, 0}, {0, 2}, {0, -1}})
        EXPECT_EQ(CursorPixelColor(picture, x, y, canvas), canvas) << x << ", " << y;
}

}  // namespace
