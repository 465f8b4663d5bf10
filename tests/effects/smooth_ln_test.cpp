#include "effects/smooth_ln.h"

#include <gtest/gtest.h>

#include "vector_oracle.h"

namespace {

void Plain(TBitmap& b, int32_t w, int32_t h, TColor color) {
    FillBitmap(b, pf24bit, w, h, [&](int32_t, int32_t, int32_t c) { return (color >> (8 * (2 - c))) & 0xFF; });
}

// A smooth component with a copy of the bitmap on page 1.
struct TOnPage {
    TSmoothLn smooth;
    explicit TOnPage(TBitmap& bitmap) {
        smooth.SetPage(1);
        smooth.ImportBitmap(bitmap);
    }
};

}  // namespace

// Lines, dots and ellipse outlines against the python transcription: every slope class,
// widths 1 to 6, the additive and blending pen modes, the dash styles and figures that
// leave the page.
TEST(SmoothLn, MatchesTheTranscriptionOfDotsLinesAndEllipses) {
    const std::vector<std::string> scripts = {
        "pen 255 255 255 1 copy solid; moveto 3 4; lineto 40 17; spot 40 17",
        "pen 250 40 10 2 copy solid; moveto 40 2; lineto 31 36; spot 31 36",
        "pen 10 200 90 3 copy solid; moveto 5 30; lineto 25 10; lineto 45 30",
        "pen 255 255 255 4 copy solid; moveto 20 3; lineto 20 35; moveto 2 20; lineto 46 20",
        "pen 90 90 255 5 merge solid; moveto -6 -3; lineto 30 50",
        "pen 90 90 255 6 white solid; moveto 47 5; lineto 10 38; spot 10 38",
        "pen 30 60 90 3 mergenotpen solid; moveto 4 36; lineto 44 33",
        "pen 30 60 90 2 black solid; moveto 4 4; lineto 44 37",
        "pen 30 60 90 2 notcopy solid; moveto 44 4; lineto 4 37",
        "pen 255 255 255 1 copy dash; moveto 2 2; lineto 47 30",
        "pen 255 255 255 2 copy dot; moveto 2 38; lineto 20 1",
        "pen 255 255 255 1 copy dashdot; moveto 1 20; lineto 48 24",
        "pen 255 255 255 3 copy dashdotdot; moveto 30 1; lineto 33 39",
        "pen 255 255 255 1 copy solid; moveto 10 10; lineto 10 10; spot 25 25",
        "pen 255 255 255 1 copy solid; ellipse 5 8 44 30",
        "pen 200 100 50 3 copy solid; ellipse 30 36 12 2",
        "pen 255 255 255 2 merge solid; ellipse 8 8 38 38",
        "pen 255 255 255 2 copy solid; ellipse -20 -10 30 25",
        "pen 255 0 0 6 copy solid; spot 0 0; spot 24 20; spot 49 39",
    };
    TBitmap input;
    MakeBusyPicture(input, 50, 40);
    ExpectScriptsMatchOracle(input, scripts);
}

// A one-pixel white line on black is full white only within 0.09 pixels of the line
// (d = 1 − 0.51 + 0.42 ≤ 0 there), 1 − 0.91 / 1.5 of white one pixel away and nothing
// beyond 1.59 pixels; the end column is left to the final dot.
TEST(SmoothLn, CoverageFallsOffOverOneAndAHalfPixels) {
    TBitmap b;
    Plain(b, 20, 11, clBlack);
    TOnPage page(b);
    page.smooth.Pen.Color = clWhite;
    page.smooth.MoveTo(2, 5);
    page.smooth.SmoothLineTo(15, 5);
    page.smooth.ExportDraw(b.Canvas(), 0, 0);
    for (int32_t x = 0; x < 20; ++x) {
        const bool along = x >= 2 && x < 15;
        EXPECT_EQ(b.Canvas().Pixels(x, 5), along ? clWhite : clBlack) << x;
        EXPECT_EQ(b.Canvas().Pixels(x, 4), along ? RGB(100, 100, 100) : clBlack) << x;  // Round(255 × 0.3933)
        EXPECT_EQ(b.Canvas().Pixels(x, 6), along ? RGB(100, 100, 100) : clBlack) << x;
        EXPECT_EQ(b.Canvas().Pixels(x, 3), clBlack) << x;
    }
}

// A vertical segment of 5 rows: psDash draws all five, psDot the first two, then skips
// two and draws one; the segment's last row is never drawn.
TEST(SmoothLn, DashCountersRestartWithEachSegment) {
    const std::pair<TPenStyle, const char*> cases[] = {
        {psSolid, "111110"}, {psDash, "111110"}, {psDot, "110010"}, {psDashDot, "111110"}, {psDashDotDot, "111110"}};
    for (const auto& [style, rows] : cases) {
        TBitmap b;
        Plain(b, 10, 12, clBlack);
        TOnPage page(b);
        page.smooth.Pen.Color = clWhite;
        page.smooth.Pen.Style = style;
        page.smooth.MoveTo(5, 0);
        page.smooth.SmoothLineTo(5, 5);
        page.smooth.MoveTo(5, 6);  // a second segment counts from the start again
        page.smooth.SmoothLineTo(5, 11);
        page.smooth.ExportDraw(b.Canvas(), 0, 0);
        for (int32_t y = 0; y < 12; ++y)
            EXPECT_EQ(b.Canvas().Pixels(5, y), rows[y % 6] == '1' ? clWhite : clBlack) << style << " row " << y;
    }
}

// The pen modes that mix nothing, psClear and psInsideFrame leave the page and the pen
// position alone; pmWhite on white changes nothing.
TEST(SmoothLn, PensThatDrawNothingLeavePageAndPosition) {
    const std::pair<TPenMode, TPenStyle> pens[] = {
        {pmNop, psSolid}, {pmNot, psSolid}, {pmMergePenNot, psSolid}, {pmMaskPenNot, psSolid}, {pmMaskNotPen, psSolid},
        {pmNotMerge, psSolid}, {pmMask, psSolid}, {pmNotMask, psSolid}, {pmXor, psSolid}, {pmNotXor, psSolid},
        {pmCopy, psClear}, {pmCopy, psInsideFrame}};
    for (const auto& [mode, style] : pens) {
        TBitmap b;
        MakeBusyPicture(b, 30, 20);
        const std::vector<uint8_t> before = PixelBytes(b);
        TOnPage page(b);
        page.smooth.Pen.Mode = mode;
        page.smooth.Pen.Style = style;
        page.smooth.Pen.Width = 3;
        page.smooth.MoveTo(2, 3);
        page.smooth.SmoothLineTo(25, 17);
        page.smooth.Spot(10, 10);
        page.smooth.SmoothEllipse(3, 3, 20, 15, 0);
        EXPECT_EQ(page.smooth.PenPos(), (TPoint{2, 3})) << mode << " " << style;
        page.smooth.ExportDraw(b.Canvas(), 0, 0);
        EXPECT_EQ(PixelBytes(b), before) << mode << " " << style;
    }
    TBitmap white;
    Plain(white, 20, 20, clWhite);
    TOnPage page(white);
    page.smooth.Pen.Mode = pmWhite;
    page.smooth.Pen.Width = 4;
    page.smooth.MoveTo(1, 1);
    page.smooth.SmoothLineTo(18, 15);
    page.smooth.ExportDraw(white.Canvas(), 0, 0);
    for (int32_t y = 0; y < 20; ++y)
        for (int32_t x = 0; x < 20; ++x) ASSERT_EQ(white.Canvas().Pixels(x, y), clWhite);
}

// Page 12 is taken as 9; pages 2 to 9 have no picture, so drawing there changes no pixel
// and only moves that page's pen position; each page keeps its own position.
TEST(SmoothLn, PagesAboveOneOnlyMovePenPositions) {
    TSmoothLn smooth;
    smooth.SetPage(12);
    EXPECT_EQ(smooth.Page(), 9);
    smooth.SetPage(-3);
    EXPECT_EQ(smooth.Page(), 0);
    TBitmap b;
    MakeBusyPicture(b, 16, 16);
    const std::vector<uint8_t> before = PixelBytes(b);
    smooth.SetPage(1);
    smooth.ImportBitmap(b);
    smooth.MoveTo(4, 4);
    smooth.SetPage(9);
    EXPECT_EQ(smooth.PageBitmap(), nullptr);
    smooth.MoveTo(1, 1);
    smooth.SmoothLineTo(14, 12);
    smooth.Spot(5, 5);
    smooth.Erase(clRed);
    smooth.LineTo(3, 3);
    smooth.ExportDraw(b.Canvas(), 0, 0);
    EXPECT_EQ(smooth.PenPos(), (TPoint{3, 3}));
    smooth.SetPage(1);
    EXPECT_EQ(smooth.PenPos(), (TPoint{4, 4}));
    smooth.ExportDraw(b.Canvas(), 0, 0);
    EXPECT_EQ(PixelBytes(b), before);
}

// The figures made of lines restore the pen position and draw what their lines draw;
// the border variants draw first in black three pixels wider.
TEST(SmoothLn, FiguresAreTheirLines) {
    const auto draw = [](const std::function<void(TSmoothLn&)>& f) {
        auto b = std::make_unique<TBitmap>();
        MakeBusyPicture(*b, 40, 40);
        TSmoothLn smooth;
        smooth.SetPage(1);
        smooth.ImportBitmap(*b);
        smooth.Pen.Color = RGB(250, 230, 20);
        smooth.Pen.Width = 2;
        smooth.MoveTo(7, 9);
        f(smooth);
        EXPECT_EQ(smooth.PenPos(), (TPoint{7, 9}));
        smooth.ExportDraw(b->Canvas(), 0, 0);
        return PixelBytes(*b);
    };
    const auto lines = [](TSmoothLn& s, std::initializer_list<TPoint> points) {
        s.MoveTo(points.begin()->X, points.begin()->Y);
        for (const TPoint* p = points.begin() + 1; p != points.end(); ++p) s.SmoothLineTo(p->X, p->Y);
        s.MoveTo(7, 9);
    };
    EXPECT_EQ(draw([](TSmoothLn& s) { s.SmoothRectangle(5, 6, 33, 30); }),
              draw([&](TSmoothLn& s) { lines(s, {{5, 6}, {5, 30}, {33, 30}, {33, 6}, {5, 6}}); }));
    const std::vector<TPoint> path{{3, 3}, {30, 8}, {12, 35}};
    EXPECT_EQ(draw([&](TSmoothLn& s) { s.SmoothPolyline(path); }),
              draw([&](TSmoothLn& s) { lines(s, {{3, 3}, {30, 8}, {12, 35}}); }));
    // Vertex i at angle i × 120° + 0: (20, 32), (30, 14), (10, 14) for radius 12.
    EXPECT_EQ(draw([](TSmoothLn& s) { s.SmoothPolygon(20, 20, 12, 3, 0); }),
              draw([&](TSmoothLn& s) { lines(s, {{20, 32}, {20, 32}, {30, 14}, {10, 14}, {20, 32}}); }));
    EXPECT_EQ(draw([](TSmoothLn& s) { s.SmoothPolygon(20, 20, 12, 2, 0); }),
              draw([](TSmoothLn& s) { s.SmoothPolygon(20, 20, 12, 3, 0); }));
    EXPECT_EQ(draw([](TSmoothLn& s) { s.SmoothPolygon(20, 20, 15, 100, 10); }),
              draw([](TSmoothLn& s) { s.SmoothPolygon(20, 20, 15, 60, 10); }));
    const auto bordered = [&](TSmoothLn& s) {
        const TPen pen = s.Pen;
        s.Pen.Mode = pmBlack;
        s.Pen.Width += 3;
        s.SmoothPolyline(path);
        s.Pen = pen;
        s.SmoothPolyline(path);
    };
    EXPECT_EQ(draw([&](TSmoothLn& s) { s.SmoothBorderPolyline(path); }), draw(bordered));
    EXPECT_EQ(draw([](TSmoothLn& s) {
                  s.SmoothBorderLineTo(30, 22);
                  EXPECT_EQ(s.PenPos(), (TPoint{30, 22}));
                  s.MoveTo(7, 9);
              }),
              draw([](TSmoothLn& s) {
                  const TPen pen = s.Pen;
                  s.Pen.Mode = pmBlack;
                  s.Pen.Width += 3;
                  s.SmoothLineTo(30, 22);
                  s.Pen = pen;
                  s.MoveTo(7, 9);
                  s.SmoothLineTo(30, 22);
                  s.MoveTo(7, 9);
              }));
    EXPECT_EQ(draw([](TSmoothLn& s) { s.SmoothEllipse(30, 33, 4, 6, 0); }),
              draw([](TSmoothLn& s) { s.SmoothEllipse(4, 6, 30, 33, 0); }));
}

// The filled polygon is the plain polygon in the brush colour under a smooth outline.
TEST(SmoothLn, FilledPolygonTakesTheBrushInsideAndThePenOutside) {
    TBitmap b;
    Plain(b, 40, 40, clBlack);
    TOnPage page(b);
    page.smooth.Pen.Color = clWhite;
    page.smooth.Pen.Width = 2;
    page.smooth.Brush.Color = clRed;
    page.smooth.SmoothFilledPolygon(20, 20, 15, 4, 0);  // a square turned 45°
    EXPECT_EQ(page.smooth.Pen.Width, 2);
    EXPECT_EQ(page.smooth.Pen.Color, clWhite);
    page.smooth.ExportDraw(b.Canvas(), 0, 0);
    EXPECT_EQ(b.Canvas().Pixels(20, 20), clRed);
    EXPECT_EQ(b.Canvas().Pixels(20, 35), clWhite);  // a vertex
    EXPECT_EQ(b.Canvas().Pixels(2, 2), clBlack);
}

// Parts of a page are copied from their own rows, onto canvases and onto the other page.
TEST(SmoothLn, RectanglesAreCopiedFromTheirOwnRows) {
    TBitmap source;
    MakeBusyPicture(source, 12, 10);
    TSmoothLn smooth;
    smooth.ImportBitmap(source);  // page 0
    TBitmap target;
    Plain(target, 5, 4, clBlack);
    smooth.ExportDrawRect(target.Canvas(), 1, 1, 3, 2, 4, 5);
    smooth.Canvas = &target.Canvas();
    smooth.DrawRect(0, 0, 1, 1, 11, 9);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 5; ++x) {
            const bool inside = x >= 1 && x < 4 && y >= 1 && y < 3;
            const TColor expected = inside ? source.Canvas().Pixels(x + 3, y + 4)
                                           : (x == 0 && y == 0 ? source.Canvas().Pixels(11, 9) : clBlack);
            EXPECT_EQ(target.Canvas().Pixels(x, y), expected) << x << "," << y;
        }
    // Page 0 onto page 1.
    smooth.SetPage(1);
    smooth.SetSize(6, 6);
    smooth.Erase(clBlue);
    smooth.SetPage(0);
    smooth.CopyRect(2, 3, 2, 2, 7, 1, 1);
    smooth.SetPage(1);
    TBitmap out;
    Plain(out, 6, 6, clBlack);
    smooth.ExportDraw(out.Canvas(), 0, 0);
    for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 0; x < 6; ++x) {
            const bool inside = x >= 2 && x < 4 && y >= 3 && y < 5;
            EXPECT_EQ(out.Canvas().Pixels(x, y), inside ? source.Canvas().Pixels(x + 5, y - 2) : clBlue) << x << "," << y;
        }
}

// The page buffer's layout: rows of 32-bit multiples stored bottom-up; a new size is
// black; an import takes any pixel format's colours.
TEST(SmoothLn, PageBufferLayoutAndImport) {
    TFastBMP page;
    page.SetSize(5, 3);
    EXPECT_EQ(page.RowInc(), 16);
    EXPECT_EQ(page.Gap(), 1);
    EXPECT_EQ(page.Size(), 48);
    EXPECT_EQ(page.Pixels(0)[0], 0);
    TBitmap b;
    MakeBusyPicture(b, 5, 3);
    b.SetPixelFormat(pf24bit);
    TBitmap indexed;
    indexed.SetPixelFormat(pf8bit);
    indexed.SetSize(5, 3);
    indexed.Canvas().SetPixels(1, 2, clRed);
    page.LoadFromBitmap(indexed);
    EXPECT_EQ(page.Pixels(0)[3 * 1 + 2], 255);  // the bottom row first
    EXPECT_EQ(page.Pixels(0)[3 * 1 + 0], 0);
    EXPECT_EQ(page.Pixels(2)[3 * 1 + 2], 255);  // the top row is white
    EXPECT_EQ(page.Pixels(3), nullptr);
}

// LineTo and Polygon draw plain figures with the pen mode, the brush's hatch and the
// component's background colour and mode on the page.
TEST(SmoothLn, PlainFiguresUseTheBackgroundColourAndMode) {
    TBitmap b;
    Plain(b, 30, 30, clBlack);
    TOnPage page(b);
    EXPECT_EQ(page.smooth.BackgroundColor(), TColor{0x808080});
    EXPECT_EQ(page.smooth.BackgroundMode(), bkClear);
    page.smooth.SetBackgroundMode(bkSolid);
    page.smooth.SetBackgroundColor(clBlue);
    page.smooth.Pen.Style = psDash;
    page.smooth.Pen.Color = clWhite;
    page.smooth.MoveTo(0, 2);
    page.smooth.LineTo(30, 2);
    EXPECT_EQ(page.smooth.PenPos(), (TPoint{30, 2}));
    page.smooth.Pen.Style = psClear;
    page.smooth.Brush.Style = bsCross;
    page.smooth.Brush.Color = clRed;
    page.smooth.Polygon(15, 18, 10, 4, 45);  // a square 14 × 14 round (15, 18)
    page.smooth.ExportDraw(b.Canvas(), 0, 0);
    int32_t white = 0, blue = 0;
    for (int32_t x = 0; x < 30; ++x) {
        white += b.Canvas().Pixels(x, 2) == clWhite;
        blue += b.Canvas().Pixels(x, 2) == clBlue;
    }
    EXPECT_EQ(white + blue, 30);
    EXPECT_GT(blue, 3);
    int32_t red = 0, gap = 0;
    for (int32_t y = 12; y < 24; ++y)
        for (int32_t x = 9; x < 21; ++x) {
            red += b.Canvas().Pixels(x, y) == clRed;
            gap += b.Canvas().Pixels(x, y) == clBlue;
        }
    EXPECT_EQ(red + gap, 144);
    EXPECT_GT(red, 20);
    EXPECT_GT(gap, 20);
    EXPECT_EQ(b.Canvas().Pixels(2, 28), clBlack);
}
