// Pixel-format changes, the transparency byte in and out of grey pictures, the double-width
// layout and the resizers.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "effects/gauss_blur.h"
#include "effects/mypix.h"
#include "effects/resize_rows.h"
#include "effects_test_util.h"
#include "imaging/resample.h"
#include "platform/vcl_canvas.h"

namespace {
// The fourth byte follows the same formula with c = 3 and so adds 210: pixel (1, 1) holds 48, 118,
// 188 and 258 mod 256 = 2. The tests repeat this formula in their expectations, so its constants
// can't be changed here alone.
void Picture32(TBitmap& b, int32_t w, int32_t h) {
    FillBitmap(b, pf32bit, w, h, [](int32_t x, int32_t y, int32_t c) { return (x * 31 + y * 17 + c * 70) % 256; });
}
}  // namespace

TEST(PixelFormats, DoubleWidthRoundTripKeepsColoursAndTransparency) {
    Tmypix pix;
    // A 24-bit row of 2w pixels takes 6w bytes, a multiple of four only when w is even, so these
    // widths cover rows that end on a four-byte boundary and rows that don't.
    for (int32_t w = 1; w <= 6; ++w) {
        TBitmap b;
        Picture32(b, w, 3);
        const auto before = PixelBytes(b);
        pix.AppendAlphaAsRightHalf(b);
        ASSERT_EQ(b.PixelFormat(), pf24bit);
        ASSERT_EQ(b.Width(), 2 * w);
        for (int32_t x = 0; x < w; ++x) {
            EXPECT_EQ(At(b, w + x, 1, 0), (x * 31 + 17 + 210) % 256);  // grey = the fourth byte
            EXPECT_EQ(At(b, w + x, 1, 2), (x * 31 + 17 + 210) % 256);
        }
        // The inverse step: the right half goes back into the fourth byte and the width halves
        // again. Comparing all bytes afterwards catches a colour or transparency column that moved
        // by one.
        pix.SplitRightHalfToAlpha(b);
        ASSERT_EQ(b.PixelFormat(), pf32bit);
        EXPECT_EQ(PixelBytes(b), before) << "width " << w;
    }
}

TEST(PixelFormats, OddDoubleWidthDropsTheSurplusColumn) {
    // Width 5: colours in columns 0-1, the right part 2-4 squeezed onto two columns.
    TBitmap b;
    FillBitmap(b, pf24bit, 5, 1, [](int32_t x, int32_t, int32_t) { return 10 * x; });
    Tmypix().SplitRightHalfToAlpha(b);
    ASSERT_EQ(b.Width(), 2);
    // The row is 0, 10, 20, 30, 40, so 20 and 30 show that columns 2 and 3 supply the fourth byte
    // and that column 4 is the one dropped.
    EXPECT_EQ(At(b, 0, 0, 3), 20);
    EXPECT_EQ(At(b, 1, 0, 3), 30);
    TBitmap one;
    // Half of width 1 is 0, so no column is left for colours and the result has no width.
    FillBitmap(one, pf24bit, 1, 2, [](int32_t, int32_t, int32_t) { return 5; });
    Tmypix().SplitRightHalfToAlpha(one);
    EXPECT_EQ(one.Width(), 0);
}

TEST(PixelFormats, TransparencyInAndOutOfGreyPictures) {
    Tmypix pix;
    TBitmap b, gray;
    Picture32(b, 4, 3);
    // One call changes both bitmaps: the fourth byte moves to the 8-bit picture with a grey
    // palette, and b itself drops to 24 bits, so afterwards the transparency exists only in gray.
    pix.ExtractAlphaToGray8(b, gray);
    EXPECT_EQ(gray.PixelFormat(), pf8bit);
    EXPECT_EQ(gray.PaletteEntry(77), (TPaletteEntry{77, 77, 77, 0}));
    EXPECT_EQ(b.PixelFormat(), pf24bit);
    EXPECT_EQ(At(gray, 2, 1, 0), (62 + 17 + 210) % 256);
    EXPECT_EQ(At(b, 2, 1, 2), (62 + 17 + 140) % 256);  // colours kept

    // SplitAlphaToGray24 fills only the destination's own size, never reading past the source.
    TBitmap big;
    FillBitmap(big, pf24bit, 6, 5, [](int32_t, int32_t, int32_t) { return 7; });
    // b has to be filled again, because the extraction above left it without a fourth byte.
    Picture32(b, 4, 3);
    // The source is 4 × 3 and the destination 6 × 5. (3, 2) is the source's last pixel, 337 mod
    // 256 = 81, while (5, 4) has no counterpart and keeps its 7.
    pix.SplitAlphaToGray24(b, big);
    EXPECT_EQ(At(big, 3, 2, 1), (93 + 34 + 210) % 256);
    EXPECT_EQ(At(big, 5, 4, 1), 7);

    // SetAlphaFromGray: the fourth byte from the mask's red; where the mask is smaller, 0.
    TBitmap picture, mask;
    FillBitmap(picture, pf24bit, 3, 2, [](int32_t x, int32_t y, int32_t c) { return x + 10 * y + 100 * c; });
    // Blue and green are 1 everywhere, so a fourth byte taken from the wrong channel would show as
    // 1 instead of 50 and up.
    FillBitmap(mask, pf32bit, 2, 2, [](int32_t x, int32_t y, int32_t c) { return c == 2 ? 50 + x + 5 * y : 1; });
    // Both arguments change format: the mask becomes 24-bit and the picture 32-bit. The mask is
    // one column narrower, so the third pixel of each row ends with 0.
    pix.SetAlphaFromGray(picture, mask);
    EXPECT_EQ(mask.PixelFormat(), pf24bit);
    ASSERT_EQ(picture.PixelFormat(), pf32bit);
    EXPECT_EQ(PixelBytes(picture), (std::vector<uint8_t>{0, 100, 200, 50, 1, 101, 201, 51, 2, 102, 202, 0,  //
                                                         10, 110, 210, 55, 11, 111, 211, 56, 12, 112, 212, 0}));
}

TEST(PixelFormats, GreyConversionsAndPalette) {
    Tmypix pix;
    TBitmap b;
    FillBitmap(b, pf24bit, 2, 1, [](int32_t x, int32_t, int32_t c) { return x == 0 ? 10 + c : 255; });
    pix.ToGray8(b);
    ASSERT_EQ(b.PixelFormat(), pf8bit);
    EXPECT_EQ(PixelBytes(b), (std::vector<uint8_t>{11, 255}));
    EXPECT_EQ(b.PaletteEntry(200), (TPaletteEntry{200, 200, 200, 0}));
    // Gray8To24 takes the index byte, not the palette colour.
    const TPaletteEntry red{255, 0, 0, 0};
    // Entry 11 is the index of the first pixel. A conversion through the palette would give 0, 0,
    // 255 there, but the expected bytes are 11, 11, 11. The other 24-bit changes, tested at the
    // end, do go through the colour table.
    b.SetPaletteEntries(11, 1, &red);
    pix.Gray8To24(b);
    ASSERT_EQ(b.PixelFormat(), pf24bit);
    EXPECT_EQ(PixelBytes(b), (std::vector<uint8_t>{11, 11, 11, 255, 255, 255}));

    TBitmap opaque;
    Picture32(opaque, 4, 4);
    // The rectangle passes the top and right edges and is cut to columns 2-3 and rows 0-1. There
    // the fourth byte becomes 0; elsewhere it keeps its pattern.
    pix.MakeRectOpaque(opaque, 2, -3, 10, 2);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x)
            EXPECT_EQ(At(opaque, x, y, 3), x >= 2 && y < 2 ? 0 : (x * 31 + y * 17 + 210) % 256) << x << "," << y;
    TBitmap colour;
    FillBitmap(colour, pf24bit, 3, 3, [](int32_t, int32_t, int32_t) { return 7; });
    const auto before = PixelBytes(colour);
    // A 24-bit picture has no fourth byte to set, so the call must leave the colours untouched.
    pix.MakeRectOpaque(colour, 0, 0, 3, 3);
    EXPECT_EQ(PixelBytes(colour), before);
    pix.ResetBitmap24(colour);
    EXPECT_TRUE(colour.Empty());
    EXPECT_EQ(colour.PixelFormat(), pf24bit);
}

TEST(Resizers, BilinearFixedPointValues) {
    Tmypix pix;
    TBitmap row;
    FillBitmap(row, pf24bit, 2, 1, [](int32_t x, int32_t, int32_t) { return 255 * x; });
    // The four samples lie at 0, 0.25, 0.5 and 0.75 of the way from 0 to 255. The fractions are
    // cut, not rounded: 63.75 gives 63, 127.5 gives 127 and 191.25 gives 191. The last source
    // pixel is never reached in full.
    pix.ResizeBilinear24(row, 4, 1);
    EXPECT_EQ(PixelBytes(row), (std::vector<uint8_t>{0, 0, 0, 63, 63, 63, 127, 127, 127, 191, 191, 191}));
    // Vertical too: dy = 32768 / 4, and both weights mix.
    TBitmap square;
    FillBitmap(square, pf24bit, 2, 2, [](int32_t x, int32_t y, int32_t) { return 100 * x + 40 * y; });
    // Keeping the size is no plain copy: the samples still lie half a pixel apart, so the source's
    // 100, 40 and 140 turn into 50, 20 and 70.
    pix.ResizeBilinear24(square, 2, 2);
    // dx = 16384: (0, 0), (0.5, 0), (0, 0.5), (0.5, 0.5) of the source.
    EXPECT_EQ(PixelBytes(square), (std::vector<uint8_t>{0, 0, 0, 50, 50, 50, 20, 20, 20, 70, 70, 70}));
}

TEST(Resizers, EdgeSizesNeverReadPastTheSource) {
    Tmypix pix;
    struct Case {
        int32_t sw, sh, w, h;
    };
    // Sides of one pixel leave no second neighbour to interpolate towards, and the rest stretch or
    // shrink strongly, where a rounding slip in the last position would step past the source.
    const Case cases[] = {{1, 1, 5, 5}, {1, 7, 4, 9}, {7, 1, 20, 3}, {9, 9, 1, 1}, {2, 2, 100, 100}, {300, 2, 7, 100}};
    for (const Case& c : cases) {
        // Kind 0 is bilinear in 24 bits, 1 bilinear in 32 bits and 2 nearest neighbour.
        for (int kind = 0; kind < 3; ++kind) {
            TBitmap b;
            // For nearest neighbour the rows are uniform, so the last row shows which row it took.
            FillBitmap(b, kind == 1 ? pf32bit : pf24bit, c.sw, c.sh,
                       [kind](int32_t x, int32_t y, int32_t ch) { return ((kind == 2 ? 0 : x * 9) + y * 5 + ch) % 256; });
            // Read before the call, since the resizers replace the picture they are given.
            const uint8_t topLeft = At(b, 0, 0, 0), lastRow = At(b, 0, c.sh - 1, 0);
            if (kind == 0) pix.ResizeBilinear24(b, c.w, c.h);
            else if (kind == 1) pix.ResizeBilinear32(b, c.w, c.h);
            else pix.ResizeNearest24(b, c.w, c.h);
            ASSERT_EQ(b.Width(), c.w);
            ASSERT_EQ(b.Height(), c.h);
            if (kind == 2) {
                EXPECT_EQ(At(b, 0, c.h - 1, 0), lastRow) << "nearest keeps the last row";
            } else if (c.w >= 3 && c.h >= 3) {
                // Checked only from three pixels a side, because ResizeBilinear32 hands narrower
                // targets to nearest neighbour, which need not start at the first column: from 3
                // columns to 2 it takes columns 1 and 2.
                EXPECT_EQ(At(b, 0, 0, 0), topLeft) << kind << ": " << c.sw << "x" << c.sh << " to " << c.w << "x" << c.h;
            }
        }
    }
    // A target side of 0 leaves the picture alone.
    TBitmap b;
    Picture32(b, 3, 3);
    const auto before = PixelBytes(b);
    // The refusal has to come before the format change too: this 24-bit resizer gets a 32-bit
    // picture, which must still be 32-bit afterwards.
    pix.ResizeBilinear24(b, 0, 5);
    pix.ResizeBilinear32(b, 5, 0);
    EXPECT_EQ(PixelBytes(b), before);
    EXPECT_EQ(b.PixelFormat(), pf32bit);
}

TEST(Resizers, Bilinear32KeepsTheFormatOrFallsBackToNearest) {
    Tmypix pix;
    TBitmap b;
    FillBitmap(b, pf32bit, 2, 2, [](int32_t x, int32_t, int32_t c) { return c == 3 ? 200 * x : 0; });
    pix.ResizeBilinear32(b, 4, 4);
    ASSERT_EQ(b.PixelFormat(), pf32bit);
    EXPECT_EQ(At(b, 1, 0, 3), 50);  // the transparency byte interpolated like the colours
    TBitmap narrow;
    Picture32(narrow, 10, 10);
    // A target side below three pixels switches to nearest neighbour, which works in 24 bits, so
    // the transparency byte is lost.
    pix.ResizeBilinear32(narrow, 2, 100);
    EXPECT_EQ(narrow.PixelFormat(), pf24bit);
    EXPECT_EQ(narrow.Width(), 2);
}

// Shrinking into another bitmap must give what shrinking a copy gives, in every format and
// for the sizes that take the other ways (nearest neighbour, nothing at all).
TEST(Resizers, Bilinear32IntoAnotherBitmapEqualsResizingACopy) {
    Tmypix pix;
    struct Case {
        TPixelFormat format;
        int32_t sw, sh, w, h;
    };
    // In order: shrinking, enlarging, a 24-bit source, a width of 2 that takes nearest neighbour,
    // a width of 0 that resizes nothing, and an empty source.
    const Case cases[] = {{pf32bit, 301, 200, 100, 67}, {pf32bit, 40, 30, 90, 70}, {pf24bit, 50, 40, 10, 8},
                          {pf32bit, 30, 20, 2, 5},      {pf32bit, 30, 20, 0, 5},   {pf32bit, 0, 0, 4, 4}};
    for (const Case& c : cases) {
        TBitmap source;
        FillBitmap(source, c.format, c.sw, c.sh, [](int32_t x, int32_t y, int32_t ch) { return (x * 7 + y * 13 + ch * 50) % 256; });
        TBitmap copy;
        copy.Assign(source);
        pix.ResizeBilinear32(copy, c.w, c.h);
        TBitmap into;
        // Starts with a size, format and content of its own, so leftovers would show. With a
        // target width of 0 it must still become a copy of the unchanged source.
        FillBitmap(into, pf24bit, 3, 3, [](int32_t, int32_t, int32_t) { return 9; });
        pix.ResizeBilinear32Into(source, into, c.w, c.h);
        EXPECT_EQ(into.PixelFormat(), copy.PixelFormat()) << c.sw << "x" << c.sh << " to " << c.w << "x" << c.h;
        EXPECT_EQ(into.Width(), copy.Width());
        EXPECT_EQ(into.Height(), copy.Height());
        EXPECT_EQ(PixelBytes(into), PixelBytes(copy)) << c.sw << "x" << c.sh << " to " << c.w << "x" << c.h;
        EXPECT_EQ(source.Width(), c.sw) << "the source stays as it was";
    }
}

TEST(Resizers, Bilinear32FromBottomUpRowsEqualsResizingTheBitmap) {
    Tmypix pix;
    struct Case {
        int32_t sw, sh, w, h;
    };
    // Down as a reduced view takes it, up, and the smallest result the scheme keeps.
    const Case cases[] = {{301, 200, 100, 67}, {40, 30, 90, 70}, {30, 20, 3, 3}};
    for (const Case& c : cases) {
        TBitmap source;
        Picture32(source, c.sw, c.sh);
        // The rows bottom-up, as a 32-bit BMP in memory keeps them.
        std::vector<uint8_t> bottomUp;
        for (int32_t y = c.sh - 1; y >= 0; --y)
            bottomUp.insert(bottomUp.end(), source.ScanLine(y), source.ScanLine(y) + source.RowLength());
        // The top row lies last in memory, so the view starts there and steps backwards. At 301 ×
        // 200 a row has 1204 bytes: the start is 199 × 1204 = 239596 and the step -1204. The view
        // points into bottomUp, which must stay alive and unresized while it is used.
        const TPixelRows rows{bottomUp.data() + (c.sh - 1) * int64_t{source.RowLength()}, -int64_t{source.RowLength()},
                              c.sw, c.sh};
        TBitmap fromRows, copy;
        ResizeBilinear32Rows(rows, fromRows, c.w, c.h);
        copy.Assign(source);
        pix.ResizeBilinear32(copy, c.w, c.h);
        ASSERT_EQ(fromRows.PixelFormat(), pf32bit);
        ASSERT_EQ(fromRows.Width(), c.w);
        ASSERT_EQ(fromRows.Height(), c.h);
        EXPECT_EQ(PixelBytes(fromRows), PixelBytes(copy)) << c.sw << "x" << c.sh << " to " << c.w << "x" << c.h;
    }
    // Below three pixels the scheme has no bilinear form: nothing is made.
    TBitmap source, result;
    Picture32(source, 30, 20);
    // This entry point has no nearest-neighbour way out: where ResizeBilinear32 would still return
    // a 24-bit picture for width 2, the result here stays empty, and a caller has to check for
    // that.
    ResizeBilinear32Rows({source.ScanLine(0), source.RowLength(), 30, 20}, result, 2, 5);
    EXPECT_TRUE(result.Empty());
}

TEST(Resizers, NearestTakesTheRoundedColumns) {
    TBitmap b;
    FillBitmap(b, pf24bit, 3, 1, [](int32_t x, int32_t, int32_t) { return 10 * x; });
    // Columns follow the rule given below for rows: Round(1.5 × 0.499) = 1 and Round(1.5 × 1.499)
    // = 2, so column 0 is skipped.
    Tmypix().ResizeNearest24(b, 2, 1);
    EXPECT_EQ(PixelBytes(b), (std::vector<uint8_t>{10, 10, 10, 20, 20, 20}));
    // 2 rows to 5: Round(0.4 × (y + 0.499)) = 0, 1, 1, 1 and the last row is the last.
    TBitmap tall;
    FillBitmap(tall, pf24bit, 1, 2, [](int32_t, int32_t y, int32_t) { return 10 * y; });
    Tmypix().ResizeNearest24(tall, 1, 5);
    EXPECT_EQ(PixelBytes(tall), (std::vector<uint8_t>{0, 0, 0, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10}));
}

TEST(StretchRectInto, CopiesResizesAndDrawsClipped) {
    Tmypix pix;
    TBitmap source, dest;
    // The tens give the column and the units the row, so each copied value tells where it came
    // from: 21 is column 2, row 1.
    FillBitmap(source, pf24bit, 4, 4, [](int32_t x, int32_t y, int32_t) { return 10 * x + y; });
    FillBitmap(dest, pf24bit, 5, 5, [](int32_t, int32_t, int32_t) { return 0; });
    // Source 2 × 2 at (1, 1) doubled into dest at (2, 2), the right and bottom falling off;
    // nearest neighbour from 2 to 4 takes columns (and rows) 0, 1, 1, 1.
    pix.StretchRectInto(false, source, dest, TRect{1, 1, 3, 3}, TRect{2, 2, 6, 6});
    // Indexed [y][x]. The target rectangle is 4 × 4, but only its first three columns and rows fit
    // into dest.
    const int32_t expected[5][5] = {{0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 11, 21, 21}, {0, 0, 12, 22, 22}, {0, 0, 12, 22, 22}};
    for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 5; ++x) EXPECT_EQ(At(dest, x, y, 0), expected[y][x]) << x << "," << y;
    // A source rectangle partly outside the source: the missing part takes the source
    // canvas's brush colour, white unless changed.
    FillBitmap(dest, pf24bit, 2, 1, [](int32_t, int32_t, int32_t) { return 0; });
    // Source columns 3 and 4 are asked for, and only column 3, with value 30, exists. Both
    // rectangles are 2 × 1, so nothing is scaled.
    pix.StretchRectInto(false, source, dest, TRect{3, 0, 5, 1}, TRect{0, 0, 2, 1});
    EXPECT_EQ(PixelBytes(dest), (std::vector<uint8_t>{30, 30, 30, 255, 255, 255}));
    // A TColor keeps blue in its high byte, while a 24-bit pixel stores blue first, hence 255, 0,
    // 0 below.
    source.Canvas().Brush.Color = 0x00FF0000;  // blue
    pix.StretchRectInto(false, source, dest, TRect{3, 0, 5, 1}, TRect{0, 0, 2, 1});
    EXPECT_EQ(PixelBytes(dest), (std::vector<uint8_t>{30, 30, 30, 255, 0, 0}));
    const auto before = PixelBytes(dest);
    // The target rectangle has left equal to right, so it covers no pixel and dest must stay as it
    // was.
    pix.StretchRectInto(true, source, dest, TRect{0, 0, 2, 2}, TRect{1, 1, 1, 5});
    EXPECT_EQ(PixelBytes(dest), before);
}

TEST(FitIntoBox, KeepsProportionsAndCentres) {
    Tmypix pix;
    TBitmap b;
    FillBitmap(b, pf24bit, 400, 200, [](int32_t, int32_t, int32_t) { return 90; });
    // The tighter side decides: 100 / 400 is a quarter, so the height becomes 50. Without the fill
    // flag the bitmap shrinks to that size instead of taking the whole box.
    pix.FitIntoBox(b, 100, 100, false, 0, rfTriangle);
    EXPECT_EQ(b.Width(), 100);
    EXPECT_EQ(b.Height(), 50);
    FillBitmap(b, pf24bit, 400, 200, [](int32_t, int32_t, int32_t) { return 90; });
    // The 50 picture rows are centred in 100, which leaves 25 above and below: the picture fills
    // rows 25 to 74 and the colour the rest. The source is uniformly 90, so the checks depend on
    // placement and not on the filter.
    pix.FitIntoBox(b, 100, 100, true, 0x0000FF, rfTriangle);  // red
    ASSERT_EQ(b.Width(), 100);
    ASSERT_EQ(b.Height(), 100);
    EXPECT_EQ(At(b, 50, 24, 2), 255);
    EXPECT_EQ(At(b, 50, 24, 0), 0);
    EXPECT_EQ(At(b, 50, 25, 0), 90);
    EXPECT_EQ(At(b, 50, 74, 0), 90);
    EXPECT_EQ(At(b, 50, 75, 2), 255);
}

TEST(FitBitmapToControl, ShrinksIntoTheControlLessTheMargin) {
    struct TSink : TPictureSink {
        int32_t w, h;
        // Start at -1, a size no bitmap has, so a missing ShowBitmap call fails the checks.
        int32_t shownW = -1, shownH = -1;
        TSink(int32_t cw, int32_t ch) : w(cw), h(ch) {}
        int32_t ClientWidth() const override { return w; }
        int32_t ClientHeight() const override { return h; }
        void ShowBitmap(const TBitmap& b) override {
            shownW = b.Width();
            shownH = b.Height();
        }
    };
    struct Case {
        int32_t pw, ph, cw, ch, margin, w, h;
    };
    // The margin counts on both sides, 100 - 2 × 5 = 90, so 400 × 200 becomes 90 × 45. The 50 × 40
    // picture already fits and isn't enlarged.
    const Case cases[] = {{400, 200, 100, 100, 5, 90, 45}, {200, 400, 100, 100, 5, 45, 90}, {50, 40, 100, 100, 5, 50, 40}};
    for (const Case& c : cases) {
        TSink sink(c.cw, c.ch);
        TBitmap b;
        Picture32(b, c.pw, c.ph);
        Tmypix().FitBitmapToControl(sink, b, c.margin);
        EXPECT_EQ(sink.shownW, c.w);
        EXPECT_EQ(sink.shownH, c.h);
        // Holds for the picture that needed no scaling as well: the caller's own bitmap loses its
        // fourth byte.
        EXPECT_EQ(b.PixelFormat(), pf24bit);
    }
}

TEST(GaussianBlurRect, BlursOnlyTheRectangleAsAPictureOfItsOwn) {
    TBitmap b, part;
    auto pattern = [](int32_t x, int32_t y, int32_t c) { return (x * 53 + y * 29 + c * 7) % 256; };
    FillBitmap(b, pf24bit, 12, 10, pattern);
    // Cuts out the same 5 × 4 pixels as the rectangle from (3, 2) to (8, 6), right and bottom
    // excluded. Blurred alone, it knows nothing of its surroundings, so a blur that read pixels
    // outside the rectangle would differ near the edges.
    FillBitmap(part, pf24bit, 5, 4, [&](int32_t x, int32_t y, int32_t c) { return pattern(x + 3, y + 2, c); });
    GaussianBlurBitmap(part, 2);
    Tmypix().GaussianBlurRect(b, 2, 3, 2, 8, 6);
    for (int32_t y = 0; y < 10; ++y)
        for (int32_t x = 0; x < 12; ++x) {
            const bool inside = x >= 3 && x < 8 && y >= 2 && y < 6;
            EXPECT_EQ(At(b, x, y, 1), inside ? At(part, x - 3, y - 2, 1) : pattern(x, y, 1)) << x << "," << y;
        }
    // No value is compared here; the call only has to cope with a rectangle that passes all four
    // sides.
    Tmypix().GaussianBlurRect(b, 2, -5, -5, 100, 100);  // clipped to the picture
}

// Routines that turn a picture 24-bit keep its colours, as the VCL's format change does:
// indexed pictures through their colour table, 32-bit ones without the fourth byte.
TEST(PixelFormats, ChangingToTwentyFourBitsKeepsTheColours) {
    Tmypix pix;
    TBitmap indexed;
    FillBitmap(indexed, pf8bit, 2, 1, [](int32_t x, int32_t, int32_t) { return x == 0 ? 3 : 200; });
    const TPaletteEntry entries[2] = {{10, 20, 30, 0}, {40, 50, 60, 0}};
    indexed.SetPaletteEntries(3, 1, &entries[0]);
    indexed.SetPaletteEntries(200, 1, &entries[1]);
    // The size stays 2 × 1, so the resizer serves purely as a format change. Palette entries are
    // red, green, blue and pixels blue, green, red: 10, 20, 30 comes out as 30, 20, 10.
    pix.ResizeNearest24(indexed, 2, 1);
    EXPECT_EQ(PixelBytes(indexed), (std::vector<uint8_t>{30, 20, 10, 60, 50, 40}));

    TBitmap bits;  // pf1bit: 1 is white, 0 black in the default table
    bits.SetPixelFormat(pf1bit);
    bits.SetSize(2, 1);
    // The leftmost pixel sits in the highest bit, so 0x40, binary 01000000, is a 0 followed by a
    // 1.
    bits.ScanLine(0)[0] = 0x40;  // pixels 0, 1
    pix.ResizeNearest24(bits, 2, 1);
    EXPECT_EQ(PixelBytes(bits), (std::vector<uint8_t>{0, 0, 0, 255, 255, 255}));

    TBitmap nibbles;
    nibbles.SetPixelFormat(pf4bit);
    nibbles.SetSize(2, 1);
    // The high half of the byte is the left pixel.
    nibbles.ScanLine(0)[0] = 0x9C;  // pixels 9, 12
    pix.ResizeNearest24(nibbles, 2, 1);
    EXPECT_EQ(PixelBytes(nibbles), (std::vector<uint8_t>{0, 0, 255, 255, 0, 0}));  // VGA red, blue

    TBitmap deep;
    Picture32(deep, 2, 1);
    // The fourth bytes, 210 and 241, are dropped and the colours stay unblended.
    pix.ResizeNearest24(deep, 2, 1);
    EXPECT_EQ(PixelBytes(deep), (std::vector<uint8_t>{0, 70, 140, 31, 101, 171}));
}
