#include "effects/vector_draw.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "effects/mypix.h"
#include "vector_oracle.h"

namespace {

void Plain(TBitmap& b, int32_t w, int32_t h, TColor color) {
    FillBitmap(b, pf24bit, w, h, [&](int32_t, int32_t, int32_t c) { return (color >> (8 * (2 - c))) & 0xFF; });
}

int32_t CountNot(TBitmap& b, TColor color) {
    int32_t n = 0;
    for (int32_t y = 0; y < b.Height(); ++y)
        for (int32_t x = 0; x < b.Width(); ++x) n += b.Canvas().Pixels(x, y) != color;
    return n;
}

}  // namespace

// Wu lines and wide lines against the python transcription: all eight directions, both
// major axes, 45 degrees, horizontal and vertical, even widths 2 to 6 and lines that leave
// the picture.
TEST(VectorDraw, WuAndWideLinesMatchTheTranscription) {
    std::vector<std::string> scripts;
    const std::array<std::array<int32_t, 4>, 12> lines = {{{5, 5, 40, 17},
                                                          {40, 17, 5, 5},
                                                          {30, 3, 22, 36},
                                                          {22, 36, 30, 3},
                                                          {44, 30, 4, 22},
                                                          {4, 30, 44, 22},
                                                          {10, 4, 13, 37},
                                                          {6, 6, 30, 30},
                                                          {30, 6, 6, 30},
                                                          {3, 20, 45, 20},
                                                          {25, 2, 25, 37},
                                                          {-8, -5, 60, 50}}};
    for (const auto& l : lines) {
        const std::string ends = std::to_string(l[0]) + " " + std::to_string(l[1]) + " " + std::to_string(l[2]) + " " +
                                 std::to_string(l[3]);
        scripts.push_back("pen 250 240 30 1 copy solid; wu " + ends);
        for (int32_t w : {2, 4, 6}) scripts.push_back("pen 20 240 250 1 copy solid; wide " + std::to_string(w) + " " + ends);
    }
    TBitmap input;
    MakeBusyPicture(input, 50, 40);
    ExpectScriptsMatchOracle(input, scripts);
}

// Equal end points: a Wu line sets one pixel, a wide line nothing. A horizontal wide line
// of width 4 is five rows thick and starts one pixel after its start.
TEST(VectorDraw, DegenerateAndHorizontalWideLines) {
    TBitmap b;
    Plain(b, 20, 12, clBlack);
    TCanvas& c = b.Canvas();
    c.Pen.Color = clWhite;
    DrawWuLine(c, 7, 4, 7, 4);
    EXPECT_EQ(CountNot(b, clBlack), 1);
    EXPECT_EQ(c.Pixels(7, 4), clWhite);
    DrawWideAALine(4, c, 12, 8, 12, 8);
    EXPECT_EQ(CountNot(b, clBlack), 1);
    Plain(b, 20, 12, clBlack);
    DrawWideAALine(4, c, 3, 5, 15, 5);
    for (int32_t y = 0; y < 12; ++y)
        for (int32_t x = 0; x < 20; ++x)
            EXPECT_EQ(c.Pixels(x, y), x >= 4 && x <= 15 && y >= 3 && y <= 7 ? clWhite : clBlack) << x << "," << y;
}

// The pixel library's line: odd widths round down to even, 0 and 1 give a Wu line,
// wider ones a wide line, and the plain pen line of the true width goes over it (not for
// width 0). The pen ends at the line's end.
TEST(VectorDraw, AALineIsTheSmoothedLineUnderThePlainOne) {
    const Tmypix pix;
    for (int32_t width : {0, 1, 2, 3, 4, 5}) {
        SCOPED_TRACE(width);
        TBitmap actual, expected;
        MakeBusyPicture(actual, 40, 30);
        expected.Assign(actual);
        actual.Canvas().Pen.Width = width;
        actual.Canvas().Pen.Color = clYellow;
        pix.DrawAALine(actual, 4, 6, 35, 21);
        EXPECT_EQ(actual.Canvas().PenPos, (TPoint{35, 21}));
        EXPECT_EQ(actual.Canvas().Pen.Width, width);
        TCanvas& c = expected.Canvas();
        c.Pen.Color = clYellow;
        const int32_t even = width - width % 2;
        if (even == 0)
            DrawWuLine(c, 4, 6, 35, 21);
        else
            DrawWideAALine(even, c, 4, 6, 35, 21);
        if (width > 0) {
            c.Pen.Width = width;
            c.MoveTo(4, 6);
            c.LineTo(35, 21);
        }
        EXPECT_TRUE(SamePicture(actual, expected));
    }
}

// The smooth line is the component's line with a dot at each end, exported at (0, 0).
TEST(VectorDraw, SmoothLineIsTheComponentsLineWithEndDots) {
    const Tmypix pix;
    TBitmap actual, expected;
    MakeBusyPicture(actual, 40, 30);
    expected.Assign(actual);
    actual.Canvas().Pen.Width = 5;
    actual.Canvas().Pen.Color = clAqua;
    pix.DrawSmoothLine(actual, 4, 25, 33, 3);
    RunVectorScript(expected, "pen 0 255 255 5 copy solid; moveto 4 25; lineto 33 3; spot 33 3");
    EXPECT_TRUE(SamePicture(actual, expected));
}

TEST(VectorDraw, ArrowHeadSizeFollowsPictureAndPen) {
    const Tmypix pix;
    const struct {
        int32_t w, h, pen, size;
    } cases[] = {{100, 100, 1, 3}, {3000, 2000, 8, 26}, {600, 600, 1, 5}, {10, 10, 0, 3}, {300, 0, 2, 3}};  // 1 + Round(2.5) = 1 + 2
    for (const auto& k : cases) {
        TBitmap b;
        b.SetPixelFormat(pf24bit);
        b.SetSize(k.w, k.h);
        b.Canvas().Pen.Width = k.pen;
        EXPECT_EQ(pix.ArrowHeadSize(b), k.size) << k.w << "x" << k.h << " pen " << k.pen;
    }
}

// Corner 0 lies size pixels beyond the centre in the line's direction (arccos of the
// vertical share, negated for leftward lines); the others follow round the centre.
TEST(VectorDraw, ArrowHeadCornersTurnWithTheLine) {
    const Tmypix pix;
    std::array<TPoint, 3> p{};
    EXPECT_TRUE(pix.CalcArrowHeadPoints(p, 3, {0, 10}, 10, {0, 0}, {0, 10}));
    EXPECT_EQ(p, (std::array<TPoint, 3>{{{0, 20}, {9, 5}, {-9, 5}}}));
    const struct {
        TPoint tail, tip, first;
    } directions[] = {{{10, 10}, {30, 10}, {40, 10}},   // right
                      {{10, 10}, {0, 10}, {-10, 10}},   // left
                      {{10, 10}, {10, 0}, {10, -10}},   // up
                      {{0, 0}, {30, 30}, {37, 37}}};    // down-right: 10 × sin 45°
    for (const auto& d : directions) {
        ASSERT_TRUE(pix.CalcArrowHeadPoints(p, 3, d.tip, 10, d.tail, d.tip));
        EXPECT_EQ(p[0], d.first) << d.tip.X << "," << d.tip.Y;
    }
    // Four corners of a square round (50, 50) pointing right.
    std::array<TPoint, 4> square{};
    ASSERT_TRUE(pix.CalcArrowHeadPoints(square, 4, {50, 50}, 8, {0, 50}, {60, 50}));
    EXPECT_EQ(square, (std::array<TPoint, 4>{{{58, 50}, {50, 42}, {42, 50}, {50, 58}}}));
    // Nothing sensible: too few corners, size 0, too short an array; tip on tail fills
    // the corners with the tail.
    std::array<TPoint, 3> untouched{{{1, 1}, {1, 1}, {1, 1}}};
    EXPECT_FALSE(pix.CalcArrowHeadPoints(untouched, 2, {5, 5}, 4, {0, 0}, {5, 5}));
    EXPECT_FALSE(pix.CalcArrowHeadPoints(untouched, 3, {5, 5}, 0, {0, 0}, {5, 5}));
    EXPECT_FALSE(pix.CalcArrowHeadPoints(std::span<TPoint>(untouched).first(2), 3, {5, 5}, 4, {0, 0}, {5, 5}));
    EXPECT_EQ(untouched[0], (TPoint{1, 1}));
    EXPECT_FALSE(pix.CalcArrowHeadPoints(untouched, 3, {5, 5}, 4, {7, 8}, {7, 8}));
    EXPECT_EQ(untouched, (std::array<TPoint, 3>{{{7, 8}, {7, 8}, {7, 8}}}));
}

// The three arrow lines: their line, and a filled head whose first corner lies beyond the
// end point along the line.
TEST(VectorDraw, ArrowLinesEndInAFilledHead) {
    const Tmypix pix;
    using Draw = void (Tmypix::*)(TBitmap&, int32_t, int32_t, int32_t, int32_t) const;
    for (Draw draw : {&Tmypix::DrawArrowLine, &Tmypix::DrawAAArrowLine, &Tmypix::DrawSmoothArrowLine}) {
        TBitmap b;
        Plain(b, 60, 40, clBlack);
        TCanvas& c = b.Canvas();
        c.Pen.Color = clWhite;
        c.Brush.Color = clWhite;
        c.Pen.Width = draw == &Tmypix::DrawSmoothArrowLine ? 3 : 1;
        (pix.*draw)(b, 5, 20, 40, 20);
        const int32_t head = pix.ArrowHeadSize(b);
        EXPECT_EQ(c.Pixels(20, 20), clWhite);
        EXPECT_EQ(c.Pixels(40 + head - 1, 20), clWhite);   // near the head's point
        EXPECT_EQ(c.Pixels(40 - head / 4, 20 - head / 2), clWhite);  // inside the head, off the line
        EXPECT_EQ(c.Pixels(40 + head + 3, 20), clBlack);
        EXPECT_EQ(c.Pixels(20, 10), clBlack);
    }
}

// Polygons: the outline then, unless the brush is clear, the plain fill.
TEST(VectorDraw, AAPolygonFillsUnlessTheBrushIsClear) {
    const Tmypix pix;
    const std::vector<TPoint> triangle{{5, 5}, {45, 10}, {15, 35}};
    for (int32_t width : {1, 3})
        for (TBrushStyle style : {bsSolid, bsClear}) {
            SCOPED_TRACE(testing::Message() << "width " << width << " brush " << style);
            TBitmap b;
            Plain(b, 50, 40, clBlack);
            TCanvas& c = b.Canvas();
            c.Pen.Color = clWhite;
            c.Pen.Width = width;
            c.Brush.Color = clWhite;
            c.Brush.Style = style;
            pix.DrawAAPolygon(b, triangle);
            EXPECT_EQ(c.Pen.Width, width);
            EXPECT_EQ(c.Pixels(20, 15), style == bsSolid ? clWhite : clBlack);
            EXPECT_EQ(c.Pixels(25, 7), clWhite);   // on the first edge
            EXPECT_EQ(c.Pixels(40, 30), clBlack);  // outside
            // The triangle's area is 550 pixels; its outline adds a rim.
            const int32_t drawn = CountNot(b, clBlack);
            if (style == bsSolid) {
                EXPECT_GT(drawn, 550);
                EXPECT_LT(drawn, 550 + 130 * (width + 2));
            } else {
                EXPECT_LT(drawn, 130 * (width + 3));
            }
        }
}

// Ellipses, thin and wide, plain, filled and hatched: what is drawn lies within the box
// widened by the pen, a filled ellipse covers its area, a ring leaves its inside alone.
TEST(VectorDraw, AAEllipseOutlinesAndFills) {
    const Tmypix pix;
    // The box (10, 10)-(70, 50). The fill reaches the bounds of the smoothed outline, which
    // fades out about a pixel and a half beyond the box's ellipse.
    const double area = 3.14159265 * 31.5 * 21.5, perimeter = 158.7;
    const struct {
        int32_t width;
        TBrushStyle style;
    } cases[] = {{1, bsSolid}, {1, bsClear}, {4, bsSolid}, {4, bsClear}, {4, bsDiagCross}, {1, bsHorizontal}};
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << "width " << k.width << " brush " << k.style);
        TBitmap b;
        Plain(b, 80, 60, clBlack);
        TCanvas& c = b.Canvas();
        c.Pen.Width = k.width;
        c.Brush.Style = k.style;
        pix.DrawAAEllipse(b, 70, 50, 10, 10, k.style, clWhite, clBlack);
        int32_t drawn = 0, bright = 0;
        for (int32_t y = 0; y < 60; ++y)
            for (int32_t x = 0; x < 80; ++x) {
                if (c.Pixels(x, y) == clBlack) continue;
                ++drawn;
                bright += GetRValue(c.Pixels(x, y)) >= 128;
                EXPECT_TRUE(x >= 10 - 3 && x <= 70 + 3 && y >= 10 - 3 && y <= 50 + 3) << x << "," << y;
            }
        const bool solid = k.style == bsSolid;
        const TColor centre = c.Pixels(40, 30);
        if (solid) {
            EXPECT_EQ(centre, clWhite);
            EXPECT_NEAR(bright, area, area * 0.08);
        } else if (k.style == bsClear) {
            EXPECT_EQ(centre, clBlack);
            EXPECT_LT(drawn, perimeter * (k.width + 5));
            EXPECT_GT(bright, perimeter * k.width * 0.8);
            EXPECT_EQ(c.Pixels(10 + k.width / 2, 30), clWhite);  // on the left edge
        } else {
            EXPECT_GT(drawn, area * 0.2);
            EXPECT_LT(drawn, area * 0.85);
        }
    }
}

// An ellipse whose smoothed outline draws nothing has no inside to fill: the fill must
// not spread over the bounds of nothing (the whole picture).
TEST(VectorDraw, AAEllipseThatDrawsNothingFillsNothing) {
    const Tmypix pix;
    for (TPenMode mode : {pmXor, pmNop}) {
        TBitmap b;
        Plain(b, 40, 30, clBlack);
        b.Canvas().Pen.Mode = mode;
        b.Canvas().Pen.Width = 1;
        pix.DrawAAEllipse(b, 5, 5, 30, 25, bsSolid, clWhite, clBlack);
        EXPECT_EQ(CountNot(b, clBlack), 0) << mode;
    }
    TBitmap b;
    Plain(b, 40, 30, clBlack);
    pix.DrawAAEllipse(b, 60, 40, 90, 80, bsSolid, clWhite, clBlack);  // wholly outside
    EXPECT_EQ(CountNot(b, clBlack), 0);
}

// The fill follows the ellipse's own outline: a figure elsewhere on the mask does not
// stretch it, and a 32-bit picture keeps its format and, away from the ellipse, its
// fourth bytes.
TEST(VectorDraw, AAEllipseFillIgnoresOtherFigures) {
    const Tmypix pix;
    for (TPixelFormat format : {pf24bit, pf32bit}) {
        TBitmap b;
        FillBitmap(b, format, 90, 60, [](int32_t, int32_t, int32_t c) { return c == 3 ? 77 : 0; });
        b.Canvas().SetPixels(85, 55, clWhite);
        b.Canvas().SetPixels(2, 3, clWhite);
        b.Canvas().Pen.Width = 1;
        pix.DrawAAEllipse(b, 30, 20, 60, 40, bsSolid, clWhite, clBlack);
        EXPECT_EQ(b.PixelFormat(), format);
        int32_t drawn = 0;
        for (int32_t y = 0; y < 60; ++y)
            for (int32_t x = 0; x < 90; ++x) {
                if (b.Canvas().Pixels(x, y) == clBlack || (x == 85 && y == 55) || (x == 2 && y == 3)) continue;
                ++drawn;
                EXPECT_TRUE(x >= 27 && x <= 63 && y >= 17 && y <= 43) << x << "," << y;
            }
        EXPECT_GT(drawn, 3.14159 * 15 * 10);
        if (format == pf32bit) EXPECT_EQ(At(b, 10, 50, 3), 77);
    }
}

// Bezier flattening: the first control point, the ends of the halved pieces, and the last
// control point once more; ties round to even.
TEST(VectorDraw, FlattenBezierHalvesUntilPiecesAreShort) {
    TMyBezierPointArray points{{9, 9}};
    const std::array<TPoint, 4> same{{{4, 7}, {4, 7}, {4, 7}, {4, 7}}};
    FlattenBezier(points, same, 3);
    EXPECT_EQ(points, (TMyBezierPointArray{{4, 7}, {4, 7}, {4, 7}}));
    const std::array<TPoint, 4> straight{{{0, 0}, {10, 0}, {20, 0}, {30, 0}}};
    FlattenBezier(points, straight, 20);
    EXPECT_EQ(points, (TMyBezierPointArray{{0, 0}, {15, 0}, {30, 0}, {30, 0}}));
    FlattenBezier(points, straight, 7);
    EXPECT_EQ(points, (TMyBezierPointArray{{0, 0}, {4, 0}, {8, 0}, {11, 0}, {15, 0}, {19, 0}, {22, 0}, {26, 0},
                                           {30, 0}, {30, 0}}));
    // Tolerance 0 counts as 1: a long curve needs more than the first hundred places.
    const std::array<TPoint, 4> wide{{{0, 0}, {0, 900}, {900, 900}, {900, 0}}};
    FlattenBezier(points, wide, 0);
    ASSERT_GT(points.size(), 1000u);
    EXPECT_EQ(points.front(), (TPoint{0, 0}));
    EXPECT_EQ(points[points.size() - 2], (TPoint{900, 0}));
    EXPECT_EQ(points.back(), (TPoint{900, 0}));
    for (size_t i = 1; i + 1 < points.size(); ++i) {
        EXPECT_LE(std::abs(points[i].X - points[i - 1].X), 1) << i;
        EXPECT_LE(std::abs(points[i].Y - points[i - 1].Y), 1) << i;
    }
}
