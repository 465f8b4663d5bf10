/*
 * Draws on small bitmaps through their canvas and checks the result pixel by pixel, as colours
 * through Pixels or as raw bytes through ScanLine. FillPattern makes pictures in which a misplaced
 * pixel shows, and a second bitmap filled the same way stands for the state before drawing. The
 * pen mode tests take their expected colours from one table of byte functions, kPenModes. Pen,
 * brush and background settings stay in force from call to call, so the order of settings and
 * drawing calls within a test matters. Each test builds its own bitmaps, so no pixels pass between
 * tests.
 */
#include "platform/vcl_canvas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

#include "platform/vcl_bitmap.h"
#include "tests/platform/platform_test_util.h"

namespace {

// A 24-bit picture whose every pixel differs: blue x, green y, red x + 16 y.
void FillPattern(TBitmap& b, int32_t w, int32_t h, TPixelFormat format = pf24bit) {
    // The rows can only be written once format and size are both set, because the byte offsets
    // below depend on the format.
    b.SetPixelFormat(format);
    b.SetSize(w, h);
    const int32_t bytes = TBitmap::BitsOf(format) / 8;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            uint8_t* p = b.ScanLine(y) + x * bytes;
            p[0] = static_cast<uint8_t>(x);
            p[1] = static_cast<uint8_t>(y);
            // The cast wraps at 256: at x = 2, y = 8 red is 2 + 128 = 130, while at x = 0, y = 16
            // it is back to 0. Pixels still differ there because blue and green hold x and y
            // themselves.
            p[2] = static_cast<uint8_t>(x + 16 * y);
            // The fourth byte is never 0 for the widths used here (at most 50, so 200 to 249),
            // which lets a test tell a zeroed byte from an untouched one.
            if (bytes == 4) p[3] = static_cast<uint8_t>(200 + x);
        }
}

// Joins the bytes of all rows from top to bottom, so that two states of a picture can be compared
// with a single ==.
std::vector<uint8_t> Rows(const TBitmap& b) {
    std::vector<uint8_t> all;
    for (int32_t y = 0; y < b.Height(); ++y) all.insert(all.end(), b.ScanLine(y), b.ScanLine(y) + b.RowLength());
    return all;
}

}  // namespace

TEST(VclCanvas, FillRectLeavesRightAndBottomEdgesOut) {
    // Black and white are used because the low-colour formats can hold both exactly, so one
    // expectation serves all six formats.
    for (TPixelFormat format : {pf24bit, pf32bit, pf8bit, pf4bit, pf1bit, pf16bit}) {
        SCOPED_TRACE(format);
        TBitmap b;
        b.SetPixelFormat(format);
        b.SetSize(6, 5);
        TCanvas& c = b.Canvas();
        c.Brush.Color = clBlack;
        c.FillRect({1, 1, 4, 3});
        for (int32_t y = 0; y < 5; ++y)
            for (int32_t x = 0; x < 6; ++x) {
                // Left and top belong to the rectangle, right and bottom do not: {1, 1, 4, 3}
                // covers columns 1 to 3 and rows 1 to 2, six pixels. The rest must still have the
                // white of a new bitmap.
                const bool inside = x >= 1 && x < 4 && y >= 1 && y < 3;
                EXPECT_EQ(c.Pixels(x, y), inside ? clBlack : clWhite) << x << "," << y;
            }
    }
}

TEST(VclCanvas, DrawingOn32BitKeepsTheFourthByteOutsideAndZeroesItWhereDrawn) {
    TBitmap b;
    FillPattern(b, 8, 4, pf32bit);
    TCanvas& c = b.Canvas();
    c.Brush.Color = clRed;
    c.FillRect({2, 1, 5, 3});
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 8; ++x) {
            const uint8_t* p = b.ScanLine(y) + 4 * x;
            const bool inside = x >= 2 && x < 5 && y >= 1 && y < 3;
            // Column 3 starts with 203 in its fourth byte. In rows 1 and 2 the fill must turn it
            // into 0, in rows 0 and 3 it must still be 203.
            EXPECT_EQ(p[3], inside ? 0 : 200 + x) << x << "," << y;
            if (inside) {
                // The bytes lie in the order blue, green, red, so pure red has its 0xFF in the
                // third byte, which the shift by 16 puts at the top.
                EXPECT_EQ(p[0] | p[1] << 8 | p[2] << 16, 0xFF0000);
            }
        }
}

TEST(VclCanvas, DrawsOnTheBitmapsOwnRows) {
    TBitmap b;
    b.SetPixelFormat(pf24bit);
    b.SetSize(4, 3);
    b.Canvas().Brush.Color = RGB(10, 20, 30);
    b.Canvas().FillRect({0, 2, 1, 3});
    // Row 2 is the last row: rows are stored top-down, so the drawing lands at ScanLine(2).
    EXPECT_EQ(b.ScanLine(2)[0], 30);
    // Red 10, green 20, blue 30 must come out reversed in memory as 30, 20, 10.
    EXPECT_EQ(b.ScanLine(2)[1], 20);
    EXPECT_EQ(b.ScanLine(2)[2], 10);
    // The first row was not drawn on and keeps the white of a new bitmap; a bottom-up layout would
    // have put the drawing here.
    EXPECT_EQ(b.ScanLine(0)[0], 255);
}

// One copy within a single picture. Both rectangles have the same size, so the copy is a plain
// shift without scaling, and the expected source pixel follows from the offset between them.
struct OverlapCase {
    const char* name;
    TRect dest, source;
};

class CopyRectOverlap : public ::testing::TestWithParam<OverlapCase> {};

// Source and destination are the same bitmap, so a copy that runs in the wrong direction would
// read pixels it has already overwritten. The five cases shift down right, up left, down, up and
// sideways within one row, which need different copying orders.
TEST_P(CopyRectOverlap, CopiesAsFromASnapshot) {
    for (TPixelFormat format : {pf24bit, pf32bit}) {
        TBitmap b, snapshot;
        FillPattern(b, 12, 10, format);
        // Filled exactly like b and never drawn on, this is the picture as it was before the copy.
        FillPattern(snapshot, 12, 10, format);
        const OverlapCase& k = GetParam();
        b.Canvas().CopyRect(k.dest, b.Canvas(), k.source);
        const int32_t bytes = TBitmap::BitsOf(format) / 8;
        for (int32_t y = 0; y < 10; ++y)
            for (int32_t x = 0; x < 12; ++x) {
                const bool inside = x >= k.dest.Left && x < k.dest.Right && y >= k.dest.Top && y < k.dest.Bottom;
                // In the "down right" case pixel (5, 4) must come from (5 - 3 + 1, 4 - 2 + 0) =
                // (3, 2). That source pixel is itself the first one of the destination, so a plain
                // forward copy would have replaced it before it was read. Outside the destination
                // a pixel is compared with its own old value.
                const int32_t sx = inside ? x - k.dest.Left + k.source.Left : x;
                const int32_t sy = inside ? y - k.dest.Top + k.source.Top : y;
                // Comparing raw bytes instead of colours includes the fourth byte in pf32bit, so a
                // copy has to carry it along. The assertion stops at the first wrong pixel rather
                // than listing a whole shifted area.
                ASSERT_EQ(std::memcmp(b.ScanLine(y) + x * bytes, snapshot.ScanLine(sy) + sx * bytes, bytes), 0)
                    << k.name << " format " << format << " at " << x << "," << y;
            }
    }
}

INSTANTIATE_TEST_SUITE_P(AllDirections, CopyRectOverlap,
                         ::testing::Values(OverlapCase{"down right", {3, 2, 11, 9}, {1, 0, 9, 7}},
                                           OverlapCase{"up left", {1, 0, 9, 7}, {3, 2, 11, 9}},
                                           OverlapCase{"down", {0, 3, 12, 10}, {0, 0, 12, 7}},
                                           OverlapCase{"up", {0, 0, 12, 7}, {0, 3, 12, 10}},
                                           OverlapCase{"right in row", {2, 4, 12, 5}, {0, 4, 10, 5}}),
                         [](const auto& info) {
                             // GoogleTest accepts only letters, digits and underscores in the name
                             // of a parameterised case, so "down right" becomes "down_right". The
                             // names must also stay unique within the suite.
                             std::string n = info.param.name;
                             for (char& ch : n)
                                 if (ch == ' ') ch = '_';
                             return n;
                         });

TEST(VclCanvas, CopyRectScalesWithNearestPixelsAndClipsToThePicture) {
    TBitmap source, dest;
    FillPattern(source, 4, 4);
    dest.SetPixelFormat(pf24bit);
    dest.SetSize(10, 10);
    // Each source pixel becomes a block of 2 x 2: destination (5, 3) shows source (2, 1), which is
    // what the integer divisions below work out.
    dest.Canvas().CopyRect({0, 0, 8, 8}, source.Canvas(), {0, 0, 4, 4});
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 8; ++x) EXPECT_EQ(dest.Canvas().Pixels(x, y), source.Canvas().Pixels(x / 2, y / 2));
    // Pixel (8, 8) is the first one beyond the excluded right and bottom edges, so it keeps its
    // white.
    EXPECT_EQ(dest.Canvas().Pixels(8, 8), clWhite);
    // A destination hanging over the edges copies what fits.
    TBitmap small;
    FillPattern(small, 3, 3);
    // Both rectangles measure 3 x 3, so nothing is scaled. Column and row -1 are cut off, and the
    // source must be cut by the same amount: destination (0, 0) shows source (1, 1), not (0, 0).
    small.Canvas().CopyRect({-1, -1, 2, 2}, source.Canvas(), {0, 0, 3, 3});
    EXPECT_EQ(small.Canvas().Pixels(0, 0), source.Canvas().Pixels(1, 1));
}

TEST(VclCanvas, PenModeNotInvertsAndDrawingTwiceRestores) {
    TBitmap b;
    FillPattern(b, 20, 20);
    const std::vector<uint8_t> before = Rows(b);
    TCanvas& c = b.Canvas();
    c.Pen.Mode = pmNot;
    // Without a clear brush the inside would be combined with the picture as well, and the check
    // of the untouched middle would fail.
    c.Brush.Style = bsClear;
    c.Ellipse(2, 2, 17, 15);
    // Guards the comparison at the end, which would also hold if the ellipse drew nothing at all.
    EXPECT_NE(Rows(b), before);
    // A point of the outline: the left end of the middle row is inverted.
    EXPECT_EQ(c.Pixels(2, 8), RGB(static_cast<uint8_t>(~(2 + 16 * 8)), static_cast<uint8_t>(~8), static_cast<uint8_t>(~2)));
    EXPECT_EQ(c.Pixels(9, 8), RGB(9 + 16 * 8, 8, 9));  // the inside is untouched
    // The same outline inverts the same pixels a second time, which must bring back every byte of
    // the picture.
    c.Ellipse(2, 2, 17, 15);
    EXPECT_EQ(Rows(b), before);
}

TEST(VclCanvas, PenModeMergePenNotIsPenOrInverseOfThePicture) {
    TBitmap b;
    FillPattern(b, 16, 4);
    TCanvas& c = b.Canvas();
    c.Pen.Mode = pmMergePenNot;
    c.Pen.Color = RGB(0x0F, 0xF0, 0x33);
    c.MoveTo(0, 1);
    c.LineTo(16, 1);
    for (int32_t x = 0; x < 16; ++x) {
        const uint8_t r = static_cast<uint8_t>(x + 16), g = 1, bl = static_cast<uint8_t>(x);
        // The ~ works on int and sets the high bits, so each result is cut back to a byte. At x =
        // 3 red is 0x0F | ~19 = 0x0F | 0xEC = 0xEF, green is 0xF0 | 0xFE = 0xFE and blue is 0x33 |
        // 0xFC = 0xFF.
        EXPECT_EQ(c.Pixels(x, 1), RGB(static_cast<uint8_t>(0x0F | ~r), static_cast<uint8_t>(0xF0 | ~g),
                                      static_cast<uint8_t>(0x33 | ~bl)))
            << x;
    }
    // A sample from the row above the line, which must still show the pattern.
    EXPECT_EQ(c.Pixels(3, 0), RGB(3, 0, 3));
}

TEST(VclCanvas, LinesLeaveOutTheirEndPointAndRectanglesTheirRightAndBottomEdge) {
    TBitmap b;
    b.SetPixelFormat(pf24bit);
    b.SetSize(10, 10);
    TCanvas& c = b.Canvas();
    c.MoveTo(1, 1);
    c.LineTo(6, 1);
    for (int32_t x = 0; x < 10; ++x) EXPECT_EQ(c.Pixels(x, 1), x >= 1 && x < 6 ? clBlack : clWhite) << x;
    // The pen stops on the end point although that pixel was not drawn. A following LineTo begins
    // there and draws it, so joined lines touch each point once.
    EXPECT_EQ(c.PenPos, (TPoint{6, 1}));
    c.Brush.Color = clRed;
    c.Rectangle(2, 3, 7, 8);  // outline 2..6 x 3..7, red inside
    // The loops run one pixel past the box on every side, so that an outline drawn on the right or
    // bottom edge would be noticed.
    for (int32_t y = 2; y <= 8; ++y)
        for (int32_t x = 1; x <= 7; ++x) {
            const bool box = x >= 2 && x <= 6 && y >= 3 && y <= 7;
            const bool edge = box && (x == 2 || x == 6 || y == 3 || y == 7);
            EXPECT_EQ(c.Pixels(x, y), edge ? clBlack : (box ? clRed : clWhite)) << x << "," << y;
        }
}

TEST(VclCanvas, TextIsDrawnInTheFontColourWithinItsBox) {
    TestApplication();
    TBitmap b;
    b.SetPixelFormat(pf24bit);
    b.SetSize(80, 30);
    TCanvas& c = b.Canvas();
    c.Font.Color = clBlue;
    c.Font.SetHeight(-14);
    // With a solid brush the text could bring its own background, and the white test below would
    // no longer single out the glyphs.
    c.Brush.Style = bsClear;
    const int32_t w = c.TextWidth("Hello");
    const int32_t h = c.TextHeight("Hello");
    EXPECT_GT(w, 20);
    EXPECT_GE(h, 14);
    c.TextOut(5, 4, "Hello");
    int blue = 0, outside = 0;
    for (int32_t y = 0; y < 30; ++y)
        for (int32_t x = 0; x < 80; ++x) {
            const TColor p = c.Pixels(x, y);
            if (p == clWhite) continue;
            // The box starts at the point given to TextOut and has the measured width and height,
            // so this also checks that measuring and drawing agree. Blended shades at the glyph
            // edges count here too, though not as blue.
            if (x < 5 || x >= 5 + w || y < 4 || y >= 4 + h) ++outside;
            if (p == clBlue) ++blue;
        }
    EXPECT_GT(blue, 10);
    EXPECT_EQ(outside, 0);
    // TextOut moves the pen to the end of the text at the same height, so the next text can follow
    // on.
    EXPECT_EQ(c.PenPos, (TPoint{5 + w, 4}));
}

TEST(VclCanvas, IndexedPicturesTakeTheNearestColourAndKeepUndrawnIndices) {
    TBitmap b;
    b.SetPixelFormat(pf8bit);
    b.SetSize(6, 6);
    // Entry 100 is black like entry 0; inside the outline nothing is drawn, so it stays 100.
    b.ScanLine(3)[3] = 100;
    TCanvas& c = b.Canvas();
    c.Pen.Color = RGB(250, 5, 5);  // nearest: red, entry 249
    c.Brush.Style = bsClear;
    c.Rectangle(0, 0, 6, 6);
    // In an 8-bit picture ScanLine gives palette indices, one byte for each pixel, so the chosen
    // entry itself can be checked and not only its colour.
    EXPECT_EQ(b.ScanLine(0)[0], 249);
    EXPECT_EQ(b.ScanLine(5)[5], 249);
    EXPECT_EQ(b.ScanLine(3)[3], 100);
    // Also inside the outline: still index 255, the white that a new bitmap starts with.
    EXPECT_EQ(b.ScanLine(2)[2], 255);
    TBitmap four;
    four.SetPixelFormat(pf4bit);
    four.SetSize(3, 1);
    four.Canvas().Brush.Color = clLime;
    four.Canvas().FillRect({1, 0, 2, 1});
    // Two pixels share a byte and the left one has the high half, so white 15 and lime 10 give
    // 0xFA.
    EXPECT_EQ(four.ScanLine(0)[0], 0xFA);  // white (15), lime (10)
    // The third pixel fills only the high half of the second byte. The low half belongs to no
    // pixel and is shifted away.
    EXPECT_EQ(four.ScanLine(0)[1] >> 4, 15);
}

namespace {
// Pairs a pen mode with the function it should apply to each colour channel. The lambdas have no
// captures, which lets them be stored as plain function pointers.
struct PenModeCase {
    TPenMode mode;
    uint8_t (*combine)(uint8_t pen, uint8_t picture);
};
// The entries are the sixteen possible functions of one pen bit and one picture bit. Returning
// uint8_t cuts off the high bits that ~ sets on the promoted int: pmMaskPenNot with pen 0x0F and
// picture 0x05 gives 0x0A. The outline test looks its modes up here, so an entry it uses must not
// be removed.
const PenModeCase kPenModes[] = {
    {pmBlack, [](uint8_t, uint8_t) -> uint8_t { return 0; }},
    {pmWhite, [](uint8_t, uint8_t) -> uint8_t { return 255; }},
    {pmNop, [](uint8_t, uint8_t d) -> uint8_t { return d; }},
    {pmNot, [](uint8_t, uint8_t d) -> uint8_t { return ~d; }},
    {pmCopy, [](uint8_t p, uint8_t) -> uint8_t { return p; }},
    {pmNotCopy, [](uint8_t p, uint8_t) -> uint8_t { return ~p; }},
    {pmMergePenNot, [](uint8_t p, uint8_t d) -> uint8_t { return p | ~d; }},
    {pmMaskPenNot, [](uint8_t p, uint8_t d) -> uint8_t { return p & ~d; }},
    {pmMergeNotPen, [](uint8_t p, uint8_t d) -> uint8_t { return ~p | d; }},
    {pmMaskNotPen, [](uint8_t p, uint8_t d) -> uint8_t { return ~p & d; }},
    {pmMerge, [](uint8_t p, uint8_t d) -> uint8_t { return p | d; }},
    {pmNotMerge, [](uint8_t p, uint8_t d) -> uint8_t { return ~(p | d); }},
    {pmMask, [](uint8_t p, uint8_t d) -> uint8_t { return p & d; }},
    {pmNotMask, [](uint8_t p, uint8_t d) -> uint8_t { return ~(p & d); }},
    {pmXor, [](uint8_t p, uint8_t d) -> uint8_t { return p ^ d; }},
    {pmNotXor, [](uint8_t p, uint8_t d) -> uint8_t { return ~(p ^ d); }},
};
}  // namespace

// Every pen mode combines the pen colour with the picture bit by bit in each channel, for
// lines and for the brush of filled shapes alike; pixels off the figure keep their value.
TEST(VclCanvas, EveryPenModeCombinesPenAndPictureBitwise) {
    for (const PenModeCase& m : kPenModes)
        for (TPixelFormat format : {pf24bit, pf32bit}) {
            SCOPED_TRACE(testing::Message() << "mode " << m.mode << " format " << format);
            TBitmap b;
            FillPattern(b, 16, 6, format);
            // The expected colours need the picture before drawing, and b loses it, so an equal
            // bitmap is kept aside.
            TBitmap original;
            FillPattern(original, 16, 6, format);
            TCanvas& c = b.Canvas();
            c.Pen.Mode = m.mode;
            c.Pen.Color = RGB(0x0F, 0xF0, 0x33);
            c.Brush.Color = RGB(0x5A, 0xC3, 0x81);
            c.MoveTo(0, 1);
            c.LineTo(16, 1);
            // Clears the outline only after the line has been drawn. The rectangle then consists
            // of the brush alone and fills its whole box, columns 2 to 8 and rows 3 to 5.
            c.Pen.Style = psClear;
            c.Rectangle(2, 3, 9, 6);
            for (int32_t y = 0; y < 6; ++y)
                for (int32_t x = 0; x < 16; ++x) {
                    const TColor before = original.Canvas().Pixels(x, y);
                    const bool line = y == 1, fill = x >= 2 && x < 9 && y >= 3 && y < 6;
                    TColor expected = before;
                    if (line || fill) {
                        // In the filled area the brush colour takes the place of the pen colour,
                        // though the mode is still the one set on the pen.
                        const TColor pen = line ? RGB(0x0F, 0xF0, 0x33) : RGB(0x5A, 0xC3, 0x81);
                        expected = RGB(m.combine(GetRValue(pen), GetRValue(before)),
                                       m.combine(GetGValue(pen), GetGValue(before)),
                                       m.combine(GetBValue(pen), GetBValue(before)));
                    }
                    ASSERT_EQ(c.Pixels(x, y), expected) << x << "," << y;
                }
        }
}

// An unfilled rectangle in an inverting mode changes exactly the pixels its outline covers
// when painted straight (pmCopy on black), dash gaps in the background colour included:
// outlines round most of the picture, past its edges, wide ones and ones too small for a
// hollow middle.
TEST(VclCanvas, UnfilledRectanglesCombineExactlyWhereTheirOutlineLies) {
    // The settings of one outline. The same box and pen are drawn twice, once plainly to find the
    // covered pixels and once in the mode under test.
    struct Outline {
        TPenStyle style;
        int32_t width;
        TBkMode background;
        TRect box;
    };
    // The pictures measure 50 x 40, so {-7, 5, 61, 33} loses its left and right sides and {6, -9,
    // 30, 52} its top and bottom. Clipping must not shift the dashes between the two drawings.
    const Outline outlines[] = {
        {psDash, 1, bkClear, {2, 3, 47, 36}},   {psDot, 1, bkSolid, {0, 0, 50, 40}},
        {psSolid, 3, bkClear, {4, 2, 44, 38}},  {psDash, 1, bkSolid, {-7, 5, 61, 33}},
        {psDashDot, 2, bkClear, {6, -9, 30, 52}}, {psSolid, 1, bkClear, {10, 10, 14, 15}},
    };
    for (const Outline& o : outlines)
        for (TPenMode mode : {pmNot, pmMergePenNot, pmXor})
            for (TPixelFormat format : {pf24bit, pf32bit}) {
                SCOPED_TRACE(testing::Message() << "style " << o.style << " width " << o.width << " box "
                                                << o.box.Left << "," << o.box.Top << " mode " << mode << " format "
                                                << format);
                // Both canvases get the same settings except for mode and pen colour, so a
                // difference in the covered pixels can only come from the way the mode is drawn.
                const auto setUp = [&](TCanvas& c, TPenMode penMode, TColor pen) {
                    c.Pen.Mode = penMode;
                    c.Pen.Style = o.style;
                    c.Pen.Width = o.width;
                    c.Pen.Color = pen;
                    c.BackgroundMode = o.background;
                    c.BackgroundColor = RGB(0x81, 0x18, 0x42);
                    c.Brush.Style = bsClear;
                };
                TBitmap covered;
                covered.SetPixelFormat(pf24bit);
                // Set before the bitmap gets its size, so that the new area starts out black
                // instead of white. Black then marks the pixels the outline did not touch.
                covered.Canvas().Brush.Color = clBlack;
                covered.SetSize(50, 40);
                // Neither this pen colour nor the background colour of the gaps is black, so both
                // count as drawn. A black one would be taken for bare ground.
                setUp(covered.Canvas(), pmCopy, RGB(0x3C, 0xE7, 0x0F));
                covered.Canvas().Rectangle(o.box.Left, o.box.Top, o.box.Right, o.box.Bottom);
                covered.Canvas().Brush.Style = bsSolid;

                TBitmap b, original;
                FillPattern(b, 50, 40, format);
                FillPattern(original, 50, 40, format);
                setUp(b.Canvas(), mode, RGB(0x3C, 0xE7, 0x0F));
                b.Canvas().Rectangle(o.box.Left, o.box.Top, o.box.Right, o.box.Bottom);
                // The result is dereferenced without a check, so each mode in the loop above needs
                // an entry in kPenModes.
                const PenModeCase& m =
                    *std::find_if(std::begin(kPenModes), std::end(kPenModes), [&](const PenModeCase& c) { return c.mode == mode; });
                int32_t drawn = 0;
                for (int32_t y = 0; y < 40; ++y)
                    for (int32_t x = 0; x < 50; ++x) {
                        // The first bitmap gives not only the place but also the colour to
                        // combine: the pen colour on a dash, the background colour in a gap of a
                        // bkSolid outline.
                        const TColor pen = covered.Canvas().Pixels(x, y), before = original.Canvas().Pixels(x, y);
                        TColor expected = before;
                        if (pen != clBlack) {
                            ++drawn;
                            expected = RGB(m.combine(GetRValue(pen), GetRValue(before)),
                                           m.combine(GetGValue(pen), GetGValue(before)),
                                           m.combine(GetBValue(pen), GetBValue(before)));
                        }
                        ASSERT_EQ(b.Canvas().Pixels(x, y), expected) << x << "," << y;
                    }
                // Keeps the comparison from passing on an empty outline. The smallest box, 4 x 5
                // pixels, has 4 * 5 - 2 * 3 = 14 outline pixels, just above the limit.
                EXPECT_GT(drawn, 10);
            }
}

// psInsideFrame draws like psSolid; psClear draws no line but still moves the pen.
TEST(VclCanvas, InsideFramePenDrawsSolidLines) {
    TBitmap b;
    b.SetPixelFormat(pf24bit);
    b.SetSize(12, 3);
    TCanvas& c = b.Canvas();
    c.Pen.Style = psInsideFrame;
    c.MoveTo(1, 1);
    c.LineTo(11, 1);
    for (int32_t x = 0; x < 12; ++x) EXPECT_EQ(c.Pixels(x, 1), x >= 1 && x < 11 ? clBlack : clWhite) << x;
    c.Pen.Style = psClear;
    // Row 0 has not been drawn on so far, so anything but white would come from the clear pen.
    c.MoveTo(0, 0);
    c.LineTo(12, 0);
    for (int32_t x = 0; x < 12; ++x) EXPECT_EQ(c.Pixels(x, 0), clWhite) << x;
    EXPECT_EQ(c.PenPos, (TPoint{12, 0}));
}

namespace {
// The brush pixels of a 32 x 32 FillRect with a hatch, as a 0/1 map.
std::vector<uint8_t> HatchMap(TBrushStyle style, TBkMode mode) {
    // Paints the area green, then hatches it in red. A gap shows green when the hatch leaves the
    // picture alone and blue when it paints the background colour.
    TBitmap b;
    b.SetPixelFormat(pf24bit);
    b.SetSize(32, 32);
    TCanvas& c = b.Canvas();
    c.Brush.Color = clGreen;
    c.FillRect({0, 0, 32, 32});  // a known ground
    c.Brush.Style = style;
    c.Brush.Color = clRed;
    c.BackgroundMode = mode;
    c.BackgroundColor = clBlue;
    c.FillRect({0, 0, 32, 32});
    std::vector<uint8_t> map;
    for (int32_t y = 0; y < 32; ++y)
        for (int32_t x = 0; x < 32; ++x) {
            const TColor p = c.Pixels(x, y);
            // A third colour means that a gap was treated wrongly for the mode, which the 0/1 map
            // alone could not show.
            EXPECT_TRUE(p == clRed || p == (mode == bkSolid ? clBlue : clGreen)) << x << "," << y << " " << p;
            map.push_back(p == clRed);
        }
    return map;
}
}  // namespace

// The six hatches differ from one another, cover part of the area and repeat every 8
// pixels; their gaps keep the picture in bkClear mode and take the background colour in
// bkSolid mode.
TEST(VclCanvas, HatchBrushesAreDistinctPeriodicPatternsWithBackgroundGaps) {
    // The order matters: the checks at the end expect the horizontal hatch in maps[0] and the
    // vertical one in maps[1].
    const TBrushStyle hatches[] = {bsHorizontal, bsVertical, bsFDiagonal, bsBDiagonal, bsCross, bsDiagCross};
    std::vector<std::vector<uint8_t>> maps;
    for (TBrushStyle style : hatches) {
        SCOPED_TRACE(style);
        const std::vector<uint8_t> map = HatchMap(style, bkClear);
        // The background mode may change only the colour of the gaps, so the hatch lines must lie
        // on the same pixels in both modes.
        EXPECT_EQ(HatchMap(style, bkSolid), map);
        int32_t drawn = 0;
        for (int32_t y = 0; y < 32; ++y)
            for (int32_t x = 0; x < 32; ++x) {
                drawn += map[static_cast<size_t>(y * 32 + x)];
                // Compares each pixel with the one 8 to the right and 8 down, wrapping at the
                // edge: (28, 30) is checked against (4, 6). The wrap keeps the pattern in step
                // because 32 is a multiple of 8.
                EXPECT_EQ(map[static_cast<size_t>(y * 32 + x)], map[static_cast<size_t>(((y + 8) % 32) * 32 + (x + 8) % 32)]);
            }
        // The bounds are 64 and 512 of 1024 pixels. For scale, a line one pixel thick in every
        // eighth row covers 4 * 32 = 128.
        EXPECT_GT(drawn, 32 * 32 / 16);
        EXPECT_LT(drawn, 32 * 32 / 2);
        // Each map is compared with all earlier ones, so every pair of hatches is checked once.
        for (const auto& other : maps) EXPECT_NE(map, other);
        maps.push_back(map);
    }
    // Horizontal hatches are the same along each row, vertical ones along each column.
    for (int32_t i = 1; i < 32; ++i) {
        // Row 5 and column 5 serve as samples; each pixel must equal the first one of its row or
        // column.
        EXPECT_EQ(maps[0][static_cast<size_t>(5 * 32 + i)], maps[0][5 * 32]);
        EXPECT_EQ(maps[1][static_cast<size_t>(i * 32 + 5)], maps[1][5]);
    }
}

// A hatched ellipse covers the ellipse's area and nothing outside its box.
TEST(VclCanvas, HatchedEllipseStaysInsideItsBox) {
    TBitmap b;
    b.SetPixelFormat(pf24bit);
    b.SetSize(60, 40);
    TCanvas& c = b.Canvas();
    c.Brush.Color = clBlack;
    c.FillRect({0, 0, 60, 40});
    c.Brush.Style = bsDiagCross;
    c.Brush.Color = clWhite;
    c.Pen.Style = psClear;
    // With the gaps painted too, the whole ellipse differs from the black ground and its pixels
    // can be counted. In bkClear mode only the hatch lines would show.
    c.BackgroundMode = bkSolid;
    c.BackgroundColor = RGB(0, 0, 255);
    c.Ellipse(10, 5, 50, 35);
    int32_t inside = 0;
    for (int32_t y = 0; y < 40; ++y)
        for (int32_t x = 0; x < 60; ++x) {
            if (c.Pixels(x, y) == clBlack) continue;
            EXPECT_TRUE(x >= 10 && x < 50 && y >= 5 && y < 35) << x << "," << y;
            ++inside;
        }
    // The box is 40 x 30, so the half axes are 20 and 15 and the area is about 942. The 8 percent,
    // some 75 pixels, leaves room for the stepped edge.
    const double area = 3.14159265 * 20 * 15;
    EXPECT_NEAR(inside, area, area * 0.08);
}

// In bkSolid mode the gaps of a dashed line take the background colour; in bkClear mode
// they keep the picture.
TEST(VclCanvas, DashGapsShowTheBackgroundInSolidMode) {
    for (TBkMode mode : {bkClear, bkSolid}) {
        TBitmap b;
        b.SetPixelFormat(pf24bit);
        b.SetSize(40, 3);
        TCanvas& c = b.Canvas();
        c.Pen.Style = psDash;
        c.BackgroundMode = mode;
        c.BackgroundColor = clRed;
        c.MoveTo(0, 1);
        c.LineTo(40, 1);
        int32_t pen = 0, gap = 0;
        for (int32_t x = 0; x < 40; ++x) {
            const TColor p = c.Pixels(x, 1);
            pen += p == clBlack;
            gap += p == (mode == bkSolid ? clRed : clWhite);
        }
        EXPECT_GT(pen, 10) << mode;
        EXPECT_GT(gap, 5) << mode;
        // Every pixel of the line must be either dash or gap; a third colour would make the sum
        // fall short of 40.
        EXPECT_EQ(pen + gap, 40) << mode;
    }
}

// Sizes in points from 1 up to anything a settings file can hold: the height is worked out in
// 64 bits and saturates instead of wrapping.
TEST(VclCanvas, FontSizesRoundTripAndSaturate) {
    // Points go in, Height is the expected height and Back the size read from it. The height is
    // minus four thirds of the points, rounded: 8 gives 10.67, so -11, and back 8.25, so 8.
    // INT32_MAX would need about 2.86 billion, so it stops at -INT32_MAX, and three quarters of
    // that is 1610612735.
    const struct {
        int32_t Points, Height, Back;
    } cases[] = {
        {8, -11, 8},
        {9, -12, 9},
        {33554432, -44739243, 33554432},
        {INT32_MAX, INT32_MIN + 1, 1610612735},
    };
    for (const auto& c : cases) {
        TFont font;
        font.SetSize(c.Points);
        EXPECT_EQ(font.Height(), c.Height) << c.Points;
        EXPECT_EQ(font.Size(), c.Back) << c.Points;
    }
}

TEST(VclCanvas, FontRecordDecidesHeightWidthAndTurn) {
    TestApplication();
    TBitmap b;
    b.SetPixelFormat(pf24bit);
    TCanvas& c = b.Canvas();
    // Builds a fresh record for each call, so no setting carries over from the one before. The
    // bitmap has no size yet, since measuring text does not need one.
    const auto use = [&](int32_t height, int32_t width, int32_t escapement) {
        TLogFont r;
        r.lfFaceName = "DejaVu Sans";
        r.lfHeight = height;
        r.lfWidth = width;
        r.lfEscapement = escapement;
        r.lfQuality = ANTIALIASED_QUALITY;
        c.Font.SetHandle(r);
    };
    // A positive height is the whole cell; a negative one the character, which is smaller.
    use(40, 0, 0);
    EXPECT_NEAR(c.TextHeight("Ag"), 40, 1);
    use(-40, 0, 0);
    EXPECT_GT(c.TextHeight("Ag"), 42);
    // Height 0 is the face's default size, not a one-pixel font.
    use(0, 0, 0);
    EXPECT_GE(c.TextHeight("Ag"), 10);
    // A width stretches the glyphs to that average character width.
    use(-30, 0, 0);
    const int32_t natural = c.TextWidth("xxxxxxxxxx");
    use(-30, 30, 0);
    // Width 30 should about double the natural text at this height; a fifth of the natural width
    // is allowed for rounding.
    EXPECT_NEAR(c.TextWidth("xxxxxxxxxx"), natural * 2, natural / 5);
    EXPECT_EQ(c.Font.Height(), -30);  // the record's numbers are the font's
    // Escapement −900 turns the text a quarter clockwise about its top-left: it runs down
    // from there and lies to its left.
    b.SetSize(100, 200);
    c.Brush.Style = bsClear;
    use(-20, 0, -900);
    c.TextOut(60, 10, "Hello");
    // Starts inside out, so the first inked pixel sets all four sides. Right and Bottom are the
    // last inked column and row here, not one past them as in the drawing calls.
    TRect ink{100, 200, -1, -1};
    for (int32_t y = 0; y < 200; ++y)
        for (int32_t x = 0; x < 100; ++x)
            if (c.Pixels(x, y) != clWhite)
                ink = {std::min(ink.Left, x), std::min(ink.Top, y), std::max(ink.Right, x), std::max(ink.Bottom, y)};
    EXPECT_LE(ink.Right, 60);
    // The height of the line now runs to the left of x = 60; 26 pixels leave some room beyond the
    // character height of 20.
    EXPECT_GE(ink.Left, 60 - 26);
    EXPECT_GE(ink.Top, 10);
    // Upright text of this height could not reach 40 pixels down, so this tells a turned text from
    // a straight one.
    EXPECT_GT(ink.Bottom - ink.Top, 40);
    // Setting a size again draws from the properties.
    c.Font.SetHeight(-12);
    // The null handle shows that the record has been dropped, and its turn and width with it.
    EXPECT_EQ(c.Font.Handle(), nullptr);
}
