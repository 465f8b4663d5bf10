/*
 * Checks a pixel mask of 1 or 8 bits per pixel, whose selected box and full flag are kept beside
 * the pixels and can lag behind them. Pixel writes and polygon fills grow the box, while Fill and
 * SetSpan leave it alone, so several tests call SyncBoundingBox or SyncFullFlag before they look
 * at it. Results are compared as a text picture, a count of selected pixels or the four box edges.
 * Tests on the MaskDepth fixture run once per depth and must hold for both pixel layouts.
 */
#include "imaging/ie_mask.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/exception.h"

namespace {
// Both corners are inclusive, so a single selected pixel has x1 == x2 and y1 == y2. The defaulted
// comparison and the stream operator below let EXPECT_EQ compare boxes and print them on failure.
struct Box {
    int32_t x1, y1, x2, y2;
    bool operator==(const Box&) const = default;
};
Box BoxOf(const TIEMask& m) { return {m.X1(), m.Y1(), m.X2(), m.Y2()}; }
// The lower corner lies above the upper one, a state that no selected pixel can produce.
constexpr Box kEmptyBox{TIEMask::MaxInt, TIEMask::MaxInt, 0, 0};

// The mask as text, one line per row, '#' for a selected pixel.
std::string Picture(const TIEMask& m) {
    // Each row takes Width() + 1 characters because of the newline; the substr offsets in the
    // tests depend on that.
    std::string s;
    for (int32_t y = 0; y < m.Height(); ++y) {
        for (int32_t x = 0; x < m.Width(); ++x) s += m.IsPointInside(x, y) ? '#' : '.';
        s += '\n';
    }
    return s;
}

// Visits only coordinates within Width() and Height(), so set padding bits never add to the count.
int32_t CountSelected(const TIEMask& m) {
    int32_t n = 0;
    for (int32_t y = 0; y < m.Height(); ++y)
        for (int32_t x = 0; x < m.Width(); ++x) n += m.IsPointInside(x, y) ? 1 : 0;
    return n;
}

std::ostream& operator<<(std::ostream& os, const Box& b) {
    return os << "(" << b.x1 << ", " << b.y1 << ", " << b.x2 << ", " << b.y2 << ")";
}

// The parameter is the bit depth handed to AllocateBits.
class MaskDepth : public ::testing::TestWithParam<int32_t> {};
}  // namespace

// ---------------------------------------------------------------------------------------
// Storage and pixels

TEST(Mask, NewMaskIsEmptyAndAnswersZeroEverywhere) {
    TIEMask m;
    EXPECT_TRUE(m.IsEmpty());
    EXPECT_FALSE(m.Full());
    EXPECT_EQ(m.Width(), 0);
    EXPECT_EQ(m.Bits(), nullptr);
    EXPECT_EQ(m.GetPixel(0, 0), 0);
    m.SetPixel(0, 0, 255);  // no storage: ignored
    EXPECT_TRUE(m.IsEmpty());
    // The header already describes a 1-bit image with a usable second palette entry before there
    // is any storage.
    EXPECT_EQ(m.DibHeader().bmiHeader.biBitCount, 1);
    EXPECT_EQ(m.DibHeader().bmiColors[1].rgbGreen, 255);
}

TEST(Mask, AllocateBitsGivesZeroedPaddedRowsAndRefusesOtherDepths) {
    TIEMask m;
    m.AllocateBits(12, 3, 1);
    // 12 pixels at 1 bit need 2 bytes, which are padded to a 4-byte boundary; 33 bytes below
    // become 36 in the same way.
    EXPECT_EQ(m.RowLen(), 4);
    m.AllocateBits(33, 2, 8);
    EXPECT_EQ(m.RowLen(), 36);
    EXPECT_EQ(m.GetScanline(0), m.Bits() + 36);  // bottom-up
    // 72 is two rows of 36 bytes, so the padding has to be zero as well.
    for (int i = 0; i < 72; ++i) ASSERT_EQ(m.Bits()[i], 0);
    EXPECT_THROW(m.AllocateBits(4, 4, 4), Exception);
    EXPECT_THROW(m.AllocateBits(2147483647, 2147483647, 8), EOutOfMemory);
    // A zero width gives up the storage and also resets the width, after which pixel access is
    // ignored as on a new mask.
    m.AllocateBits(0, 5, 8);
    EXPECT_EQ(m.Bits(), nullptr);
    EXPECT_EQ(m.Width(), 0);
    m.SetPixel(0, 0, 9);
    EXPECT_EQ(m.GetPixel(0, 0), 0);
}

TEST(Mask, SetPixelGrowsTheBoxOnlyForNonZeroValues) {
    TIEMask m;
    m.AllocateBits(10, 10, 8);
    // Fill leaves the box empty, which is why IsEmpty() still holds below although nearly every
    // pixel is 7.
    m.Fill(7);
    m.SetPixel(0, 0, 0);
    EXPECT_EQ(m.GetScanline(0)[0], 0);  // written
    EXPECT_TRUE(m.IsEmpty());
    m.SetPixel(3, 4, 255);
    m.SetPixel(7, 2, 1);
    EXPECT_EQ(BoxOf(m), (Box{3, 2, 7, 4}));
    m.SetPixel(7, 2, 0);  // clearing never shrinks
    EXPECT_EQ(BoxOf(m), (Box{3, 2, 7, 4}));
    // Each pair has at least one coordinate outside 0..9. The smallest int is written as a
    // subtraction because 2147483648 does not fit an int literal.
    for (auto [x, y] : {std::pair{-1, 0}, {0, -1}, {10, 0}, {0, 10}, {-2147483647 - 1, 2147483647}}) {
        m.SetPixel(x, y, 200);
        EXPECT_EQ(m.GetPixel(x, y), 0);
    }
    EXPECT_EQ(BoxOf(m), (Box{3, 2, 7, 4}));
    // Wrapping to a byte would have given 300 - 256 = 44.
    m.SetPixel(1, 1, 300);  // limited to a byte
    EXPECT_EQ(m.GetPixel(1, 1), 255);
}

TEST(Mask, OneBitPixelsReadAsTheirWeightInTheByte) {
    TIEMask m;
    m.AllocateBits(20, 2, 1);
    // The leftmost pixel is the highest bit, so pixel x reads as 128 >> (x % 8): x = 19 gives 128
    // >> 3 = 16. Pixels 0 and 7 together make the byte 0x81. The value 5 just sets the bit.
    for (int x : {0, 7, 9, 19}) m.SetPixel(x, 1, 5);
    EXPECT_EQ(m.GetPixel(0, 1), 128);
    EXPECT_EQ(m.GetPixel(7, 1), 1);
    EXPECT_EQ(m.GetPixel(9, 1), 64);
    EXPECT_EQ(m.GetPixel(19, 1), 16);
    EXPECT_EQ(m.GetPixel(1, 1), 0);
    EXPECT_EQ(m.GetPixel(0, 0), 0);
    EXPECT_EQ(m.GetScanline(1)[0], 0x81);
    m.SetPixel(0, 1, 0);
    EXPECT_EQ(m.GetScanline(1)[0], 0x01);
}

TEST(Mask, FullFlagFollowsWrites) {
    struct Step {
        int32_t depth;
        int fill;          // -1: no fill
        int32_t pixelValue;  // -1: no pixel write
        bool full;
    };
    // In these cases only a fill with 255 raises the flag. A later pixel write can drop it but not
    // raise it, even if the value written is 255. At 1 bit any nonzero value, such as 7, counts as
    // set and keeps the flag.
    const Step steps[] = {
        {8, 255, -1, true}, {8, 255, 254, false}, {8, 255, 255, true}, {8, 254, -1, false}, {8, 254, 255, false},
        {1, 255, -1, true}, {1, 255, 0, false},   {1, 255, 7, true},   {1, 0, -1, false},   {1, 0, 1, false},
    };
    for (const auto& s : steps) {
        TIEMask m;
        m.AllocateBits(9, 3, s.depth);
        if (s.fill >= 0) m.Fill(static_cast<uint8_t>(s.fill));
        if (s.pixelValue >= 0) m.SetPixel(4, 1, s.pixelValue);
        EXPECT_EQ(m.Full(), s.full) << s.depth << " " << s.fill << " " << s.pixelValue;
    }
}

TEST(Mask, SyncFullFlagLooksAtPixelsNotPadding) {
    TIEMask m;
    m.AllocateBits(12, 2, 1);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 12; ++x) m.SetPixel(x, y, 1);
    EXPECT_EQ(m.GetScanline(0)[2], 0);  // padding stays clear
    // The 12 pixels use one and a half bytes of each 4-byte row. Comparing whole bytes with 255
    // would fail on the clear padding bits, so the check has to stop at the width.
    m.SyncFullFlag();
    EXPECT_TRUE(m.Full());
    m.SetPixel(11, 1, 0);
    m.SyncFullFlag();
    EXPECT_FALSE(m.Full());

    TIEMask g;
    g.AllocateBits(3, 2, 8);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) g.SetPixel(x, y, 255);
    g.SyncFullFlag();
    EXPECT_TRUE(g.Full());
    // A value of 128 still selects the pixel, but an 8-bit mask is full only when its pixels are
    // 255.
    g.SetPixel(2, 0, 128);
    g.SyncFullFlag();
    EXPECT_FALSE(g.Full());
}

TEST_P(MaskDepth, SetSpanWritesTheLimitedRunOfOneRow) {
    const int32_t depth = GetParam();
    // At 1 bit SetSpan sets pixels only for the value 1, so 200 would clear them there.
    const int32_t on = depth == 1 ? 1 : 200;
    TIEMask m;
    m.AllocateBits(21, 3, depth);
    // Both ends are inclusive and the result is the number of pixels written after clipping: 3..5
    // gives 3, -4..100 becomes 0..20 and gives 21.
    EXPECT_EQ(m.SetSpan(on, 3, 0, 5), 3);
    EXPECT_EQ(m.SetSpan(on, -4, 1, 100), 21);
    EXPECT_EQ(m.SetSpan(on, 6, 2, 18), 13);
    EXPECT_EQ(m.SetSpan(0, 9, 2, 9), 1);
    EXPECT_EQ(m.SetSpan(on, 7, 2, 6), 0);    // empty run
    EXPECT_EQ(m.SetSpan(on, 0, -1, 20), 0);  // rows outside write nothing
    EXPECT_EQ(m.SetSpan(on, 0, 3, 20), 0);
    EXPECT_EQ(m.SetSpan(on, 30, 0, 40), 0);
    EXPECT_EQ(Picture(m),
              "...###...............\n"
              "#####################\n"
              "......###.#########..\n");
    EXPECT_TRUE(m.IsEmpty());  // spans leave the box alone
    if (depth == 1) {
        // Any value but 1 clears a 1-bit mask.
        EXPECT_EQ(m.SetSpan(255, 0, 1, 19), 20);
        // Row 1 starts at character 22, after 21 pixels and a newline. The span ended at 19, so
        // only column 20 stays selected.
        EXPECT_EQ(Picture(m).substr(22, 22), "....................#\n");
    } else {
        EXPECT_EQ(m.GetPixel(4, 0), 200);
    }
}

TEST_P(MaskDepth, SyncBoundingBoxFindsTheSelectedPixelsIgnoringPadding) {
    TIEMask m;
    m.AllocateBits(12, 6, GetParam());
    m.Fill(255);  // padding bits and bytes set too
    // Clears the 12 real pixels only. At 1 bit a row has 20 more bits behind them, which must not
    // reach the box.
    for (int y = 0; y < 6; ++y) m.SetSpan(0, 0, y, 11);
    m.SyncBoundingBox();
    EXPECT_TRUE(m.IsEmpty());
    EXPECT_EQ(BoxOf(m), kEmptyBox);
    m.SetPixel(9, 4, 1);
    m.SetPixel(2, 1, 1);
    m.SetPixel(11, 2, 1);
    // A sync that merely grew the old box would keep this 0, whereas the leftmost selected pixel
    // is at x = 2.
    m.SetX1(0);  // a stale box is recomputed
    m.SyncBoundingBox();
    EXPECT_EQ(BoxOf(m), (Box{2, 1, 11, 4}));
}

TEST_P(MaskDepth, ResizeKeepsTheTopLeftAndStartsNewPixelsUnselected) {
    TIEMask m;
    m.AllocateBits(10, 4, GetParam());
    m.Fill(255);  // every pixel and the padding
    m.SyncBoundingBox();
    // Shrinking cuts the box from (0, 0, 9, 3) down to the new edges and keeps the mask full, with
    // 6 * 3 = 18 pixels left.
    m.Resize(6, 3);
    EXPECT_EQ(m.Width(), 6);
    EXPECT_EQ(m.Height(), 3);
    EXPECT_EQ(CountSelected(m), 18);
    EXPECT_TRUE(m.Full());
    EXPECT_EQ(BoxOf(m), (Box{0, 0, 5, 2}));
    // At 1 bit the new columns 6..31 lie in the same 4 bytes that held the narrower row, so
    // leftover bits there would show up as selected pixels. Column 6 and row 3 are the first new
    // ones.
    m.Resize(40, 5);
    EXPECT_EQ(CountSelected(m), 18);
    EXPECT_FALSE(m.Full());
    EXPECT_FALSE(m.IsPointInside(6, 0));
    EXPECT_FALSE(m.IsPointInside(0, 3));
    m.Resize(0, 5);
    EXPECT_EQ(m.Width(), 0);
    EXPECT_TRUE(m.IsEmpty());
}

// ---------------------------------------------------------------------------------------
// Polygons

TEST_P(MaskDepth, FillPolygonFillsASquareWithoutItsRightAndBottomEdges) {
    TIEMask m;
    m.AllocateBits(16, 16, GetParam());
    const TPoint square[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    // Spans and rows are half-open, so corners at 0 and 10 cover pixels 0..9 both ways, 10 * 10 =
    // 100.
    m.FillPolygon(255, square, 4);
    EXPECT_EQ(CountSelected(m), 100);
    EXPECT_TRUE(m.IsPointInside(9, 9));
    EXPECT_FALSE(m.IsPointInside(10, 9));
    EXPECT_FALSE(m.IsPointInside(9, 10));
    EXPECT_EQ(BoxOf(m), (Box{0, 0, 9, 9}));
    // Pixel 5 of a 1-bit byte has the weight 128 >> 5 = 4.
    EXPECT_EQ(m.GetPixel(5, 5), GetParam() == 1 ? 4 : 255);
    // Value 0 erases.
    const TPoint inner[] = {{2, 2}, {4, 2}, {4, 4}, {2, 4}};
    // Erasing removes columns and rows 2..3, 4 pixels, and does not shrink the box.
    m.FillPolygon(0, inner, 4);
    EXPECT_EQ(CountSelected(m), 96);
    EXPECT_EQ(BoxOf(m), (Box{0, 0, 9, 9}));
}

TEST(Mask, FillPolygonRoundsHalvesTowardTheUpperEnd) {
    TIEMask m;
    m.AllocateBits(4, 3, 8);
    // Left edge (0, 0)-(3, 2) reaches x 1.5 on row 1: rounded toward 0, so pixel 0 only.
    const TPoint rightLeaning[] = {{0, 0}, {3, 2}, {0, 2}};
    // Row 0 stays empty because both edges start at x = 0 there, and row 2 is the excluded lower
    // end.
    m.FillPolygon(255, rightLeaning, 3);
    EXPECT_EQ(Picture(m), "....\n#...\n....\n");
    m.Clear();
    // Edge (3, 0)-(0, 2) reaches 1.5 on row 1: rounded toward 3, so the span starts at 2.
    const TPoint leftLeaning[] = {{3, 0}, {0, 2}, {3, 2}};
    m.FillPolygon(255, leftLeaning, 3);
    EXPECT_EQ(Picture(m), "....\n..#.\n....\n");
}

TEST(Mask, FillPolygonUsesTheEvenOddRuleForCrossingOutlines) {
    TIEMask m;
    m.AllocateBits(8, 4, 8);
    // A bow tie: the two edges cross between rows 1 and 2.
    const TPoint bowTie[] = {{0, 0}, {8, 4}, {8, 0}, {0, 4}};
    // Row 1 meets the edges at x = 0, 2, 6 and 8, so 0..1 and 6..7 are filled. On row 2 the
    // crossings are 0, 4, 4 and 8, and the two spans join. On row 0 they coincide in pairs and
    // nothing is filled.
    m.FillPolygon(255, bowTie, 4);
    EXPECT_EQ(Picture(m),
              "........\n"
              "##....##\n"
              "########\n"
              "##....##\n");
    // A frame drawn as one outline: outer ring and inner ring joined by a seam.
    TIEMask f;
    f.AllocateBits(6, 6, 1);
    // The seam (0, 0)-(2, 2) is walked in both directions, so its two crossings coincide on each
    // row and leave no gap. Rows 2 and 3 cross at 0, 2, 4 and 6, which opens the hole.
    const TPoint frame[] = {{0, 0}, {6, 0}, {6, 6}, {0, 6}, {0, 0}, {2, 2}, {2, 4}, {4, 4}, {4, 2}, {2, 2}};
    f.FillPolygon(1, frame, 10);
    EXPECT_EQ(Picture(f),
              "######\n"
              "######\n"
              "##..##\n"
              "##..##\n"
              "######\n"
              "######\n");
}

TEST(Mask, FillPolygonClipsFarAwayAndHugeCoordinates) {
    TIEMask m;
    m.AllocateBits(50, 40, 1);
    const int32_t big = 2000000000;
    // The edges are 4000000000 long, more than 32 bits can hold as a signed difference.
    const TPoint everything[] = {{-big, -big}, {big, -big}, {big, big}, {-big, big}};
    m.FillPolygon(1, everything, 4);
    EXPECT_EQ(CountSelected(m), 2000);
    EXPECT_EQ(BoxOf(m), (Box{0, 0, 49, 39}));
    m.SyncFullFlag();
    EXPECT_TRUE(m.Full());
    // The extremes of the coordinate range: steep edges across the whole range.
    m.Clear();
    const int32_t lo = -2147483647 - 1, hi = 2147483647;
    const TPoint extremes[] = {{lo, lo}, {hi, hi}, {lo, hi}};
    m.FillPolygon(1, extremes, 3);
    // The diagonal y = x (nearly) bounds the triangle: pixels left of it are filled.
    EXPECT_TRUE(m.IsPointInside(0, 39));
    EXPECT_FALSE(m.IsPointInside(49, 0));
}

TEST(Mask, FillPolygonThatWritesNothingLeavesTheBoxAsItWas) {
    TIEMask m;
    m.AllocateBits(10, 10, 8);
    m.SetPixel(4, 4, 255);
    const Box before = BoxOf(m);
    const std::vector<std::vector<TPoint>> nothing = {
        {},
        {{3, 3}},
        {{1, 1}, {8, 8}},                   // a line
        {{1, 1}, {5, 5}, {9, 9}},           // collinear
        {{2, 5}, {8, 5}, {6, 5}},           // flat
        {{100, 100}, {200, 100}, {200, 200}},  // outside
        {{-50, 2}, {-10, 2}, {-10, 8}},        // outside, left
        {{3, -9}, {7, -9}, {7, 0}, {3, 0}},    // ends on row 0, exclusive
    };
    for (const auto& poly : nothing) {
        // The box must follow the pixels written, not the corners given; growing it by the corners
        // would change it for most of these shapes.
        m.FillPolygon(255, poly.data(), static_cast<int32_t>(poly.size()));
        EXPECT_EQ(BoxOf(m), before) << poly.size();
        EXPECT_EQ(CountSelected(m), 1);
    }
    m.FillPolygon(255, nullptr, 3);
    EXPECT_EQ(BoxOf(m), before);
}

TEST(Mask, FillPolygonsFillsEachPartAndSyncsFull) {
    TIEMask m;
    m.AllocateBits(10, 4, 8);
    // A point whose x is kPolygonSeparator ends a part, and the count of 10 includes both
    // separators. The last part may also end without one, as gap does below.
    const TPoint parts[] = {{0, 0}, {3, 0}, {3, 4}, {0, 4}, {kPolygonSeparator, 0},
                            {5, 0}, {10, 0}, {10, 4}, {5, 4}, {kPolygonSeparator, 0}};
    m.FillPolygons(255, parts, 10);
    EXPECT_EQ(Picture(m), "###..#####\n###..#####\n###..#####\n###..#####\n");
    EXPECT_EQ(BoxOf(m), (Box{0, 0, 9, 3}));
    EXPECT_FALSE(m.Full());
    const TPoint gap[] = {{3, 0}, {5, 0}, {5, 4}, {3, 4}};
    // Covers the missing columns 3 and 4; the full flag then rises without a separate SyncFullFlag
    // call.
    m.FillPolygons(255, gap, 4);
    EXPECT_TRUE(m.Full());
}

// ---------------------------------------------------------------------------------------
// Offset

TEST_P(MaskDepth, OffsetWithoutClippingLimitsTheMoveToTheMask) {
    TIEMask m;
    m.AllocateBits(10, 10, GetParam());
    // Spans do not touch the box, so writing two opposite corners afterwards sets it.
    for (int y = 2; y <= 5; ++y) m.SetSpan(1, 2, y, 5);
    m.SetPixel(2, 2, 1);  // box (2, 2, 5, 5)
    m.SetPixel(5, 5, 1);
    int32_t dx = -5, dy = 1;
    // The deltas are passed by reference and return the move actually made: the box starts at x =
    // 2, so -5 is cut to -2.
    m.Offset(dx, dy, false);
    EXPECT_EQ(dx, -2);
    EXPECT_EQ(dy, 1);
    EXPECT_EQ(BoxOf(m), (Box{0, 3, 3, 6}));
    EXPECT_EQ(CountSelected(m), 16);
    EXPECT_TRUE(m.IsPointInside(0, 3));
    EXPECT_TRUE(m.IsPointInside(3, 6));
    EXPECT_FALSE(m.IsPointInside(4, 6));
    dx = 100;
    dy = -100;
    // From box (0, 3, 3, 6) there is room for 9 - 3 = 6 columns to the right and 3 rows up.
    m.Offset(dx, dy, false);
    EXPECT_EQ(dx, 6);
    EXPECT_EQ(dy, -3);
    EXPECT_EQ(BoxOf(m), (Box{6, 0, 9, 3}));
    EXPECT_EQ(CountSelected(m), 16);
}

TEST_P(MaskDepth, OffsetWithClippingDropsWhatLeavesTheMask) {
    TIEMask m;
    m.AllocateBits(10, 10, GetParam());
    for (int y = 2; y <= 5; ++y) m.SetSpan(1, 2, y, 5);
    m.SyncBoundingBox();
    int32_t dx = -4, dy = 6;
    // With clipping the deltas come back unchanged, and pixels are lost instead.
    m.Offset(dx, dy, true);
    EXPECT_EQ(dx, -4);
    EXPECT_EQ(dy, 6);
    // Columns 4..5 and rows 2..3 stay, now at columns 0..1 and rows 8..9.
    EXPECT_EQ(CountSelected(m), 4);
    EXPECT_TRUE(m.IsPointInside(0, 8));
    EXPECT_TRUE(m.IsPointInside(1, 9));
    EXPECT_EQ(BoxOf(m), (Box{0, 8, 1, 9}));
    EXPECT_FALSE(m.Full());

    // The magnitude of this value does not fit int32_t, so the move cannot be handled by simply
    // negating it.
    dx = -2147483647 - 1;
    dy = 0;
    m.Offset(dx, dy, true);  // everything leaves
    EXPECT_TRUE(m.IsEmpty());
    EXPECT_EQ(CountSelected(m), 0);
}

TEST(Mask, OffsetOfAnEmptyBoxSyncsItFirstAndOfNothingDoesNothing) {
    TIEMask m;
    m.AllocateBits(8, 8, 1);
    m.SetSpan(1, 1, 1, 2);  // pixels without a box
    int32_t dx = 3, dy = 2;
    // The box is still empty here although two pixels are set; it must be found first, or the move
    // would be skipped.
    m.Offset(dx, dy, false);
    EXPECT_EQ(Picture(m).substr(3 * 9, 9), "....##..\n");
    EXPECT_EQ(BoxOf(m), (Box{4, 3, 5, 3}));

    TIEMask none;
    none.AllocateBits(8, 8, 8);
    dx = 3;
    // With no selected pixel even after the sync, the deltas are left as they were.
    none.Offset(dx, dy, false);
    EXPECT_EQ(dx, 3);
    EXPECT_TRUE(none.IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(OneAndEightBits, MaskDepth, ::testing::Values(1, 8));
