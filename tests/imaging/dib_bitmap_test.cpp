/*
 * Pins down the memory layout and allocation rules of TIEDibbitmap and TIEWorkBitmap. Both store
 * rows bottom-up and pad them to four bytes, so the tests compare row pointers with offsets from
 * Bits(). Refused sizes are checked for what they leave behind: a TIEDibbitmap keeps its earlier
 * pixels, whereas a TIEWorkBitmap ends up without a buffer.
 */
#include "imaging/dib_bitmap.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(DibBitmap, AllocatesOnlyOneAndTwentyFourBitsAndKeepsThePreviousOnRefusal) {
    TIEDibbitmap dib;
    EXPECT_EQ(dib.GetPixelFormat(), ieNoPixels);
    ASSERT_TRUE(dib.Allocate(10, 10, ie24RGB));
    // Kept so that the later comparison shows the refused calls neither released nor moved the
    // block.
    uint8_t* bits = dib.Bits();
    for (TIEPixelKind kind : {ie8g, ie8p, ie16gray, ie32f, ieCMYK, ieRGB48, ieCIELab, ie32bgrx, ieNoPixels})
        EXPECT_FALSE(dib.Allocate(10, 10, kind)) << int(kind);
    EXPECT_FALSE(dib.Allocate(0, 10, ie1g));
    EXPECT_FALSE(dib.Allocate(10, -1, ie1g));
    EXPECT_EQ(dib.Bits(), bits);
    EXPECT_EQ(dib.GetWidth(), 10);
    EXPECT_EQ(dib.GetPixelFormat(), ie24RGB);
    // Ten pixels take 30 bytes, padded to 32.
    EXPECT_EQ(dib.GetRowLen(), 32);
}

TEST(DibBitmap, RowsAreBottomUpAndTheHeaderDescribesThem) {
    TIEDibbitmap dib;
    ASSERT_TRUE(dib.Allocate(33, 3, ie1g));
    // 33 bits spill into a second 32-bit word, so a row is 8 bytes and three rows are 24.
    EXPECT_EQ(dib.GetRowLen(), 8);
    EXPECT_EQ(dib.GetBitCount(), 1);
    EXPECT_EQ(dib.GetPixelFormat(), ie1g);
    EXPECT_EQ(dib.GetScanline(0), dib.Bits() + 16);  // the last row in memory
    EXPECT_EQ(dib.GetScanline(2), dib.Bits());
    for (int i = 0; i < 24; ++i) EXPECT_EQ(dib.Bits()[i], 0) << i;
    const TBitmapInfo2& info = dib.BitmapInfo();
    EXPECT_EQ(info.bmiHeader.biSize, 40u);
    EXPECT_EQ(info.bmiHeader.biWidth, 33);
    EXPECT_EQ(info.bmiHeader.biHeight, 3);
    EXPECT_EQ(info.bmiHeader.biPlanes, 1);
    EXPECT_EQ(info.bmiHeader.biBitCount, 1);
    EXPECT_EQ(info.bmiHeader.biCompression, 0u);
    EXPECT_EQ(info.bmiHeader.biSizeImage, 24u);
    EXPECT_EQ(info.bmiColors[0].rgbRed, 0);
    EXPECT_EQ(info.bmiColors[1].rgbRed, 255);
    EXPECT_EQ(info.bmiColors[1].rgbBlue, 255);
    // No palette of its own.
    EXPECT_EQ(dib.GetPaletteLength(), 0);
    // The colour is dropped silently, and reading it back gives a zero triple.
    dib.SetPaletteColor(1, TBGRTriple{9, 9, 9});
    EXPECT_EQ(dib.GetPaletteColor(1), TBGRTriple{});
}

TEST(DibBitmap, SizesTheHeaderCannotDescribeAreRefused) {
    TIEDibbitmap dib;
    EXPECT_FALSE(dib.AllocateDIB(2147483647, 1, 24));  // row length beyond 32 bits
    EXPECT_FALSE(dib.AllocateDIB(65536, 65536, 24));   // 12 GiB of pixels
    EXPECT_FALSE(dib.AllocateDIB(4, 4, 7));
    EXPECT_EQ(dib.Bits(), nullptr);
    EXPECT_EQ(dib.GetWidth(), 0);
}

TEST(DibBitmap, AssignCopiesPixelsAndAnEmptySourceEmpties) {
    TIEDibbitmap a;
    ASSERT_TRUE(a.Allocate(2, 2, ie24RGB));
    // Two rows of 6 pixel bytes and 2 padding bytes make 16, so the comparison below covers the
    // padding as well.
    for (int i = 0; i < 16; ++i) a.Bits()[i] = static_cast<uint8_t>(i * 7 + 1);
    TIEDibbitmap b;
    b.Assign(&a);
    EXPECT_EQ(b.GetWidth(), 2);
    EXPECT_EQ(b.GetHeight(), 2);
    EXPECT_EQ(b.GetRowLen(), 8);
    EXPECT_EQ(b.GetPixelFormat(), ie24RGB);
    EXPECT_NE(b.Bits(), a.Bits());
    EXPECT_EQ(std::memcmp(a.Bits(), b.Bits(), 16), 0);

    TIEBitmap other;
    b.Assign(&other);  // not a DIB: ignored
    b.Assign(nullptr);
    // Self-assignment must not release the pixels before copying them.
    b.Assign(&b);
    EXPECT_EQ(b.GetWidth(), 2);
    EXPECT_EQ(std::memcmp(a.Bits(), b.Bits(), 16), 0);

    TIEDibbitmap empty;
    // Unlike null or a foreign bitmap type, an empty DIB is a valid source, and its emptiness is
    // copied.
    b.Assign(&empty);
    EXPECT_EQ(b.GetWidth(), 0);
    EXPECT_EQ(b.Bits(), nullptr);
}

TEST(WorkBitmap, AllocatesOnlyForAPositiveSizeAndKeepsAnUnchangedBlock) {
    TIEWorkBitmap none(0, 10, 8);
    EXPECT_EQ(none.Bits(), nullptr);

    TIEWorkBitmap w(5, 3, 24);
    ASSERT_NE(w.Bits(), nullptr);
    EXPECT_EQ(w.RowLength(), 16);
    uint8_t* block = w.Bits();
    w.Allocate(5, 3, 24);
    EXPECT_EQ(w.Bits(), block);
    // Rows are 16 bytes, so picture row 0 starts at 2 * 16 = 32.
    EXPECT_EQ(w.GetRow(0), block + 32);
    EXPECT_EQ(w.GetRow(2), block);
    // The row comes first, then the column: row 1 starts at 16, plus 3 bytes.
    EXPECT_EQ(w.PixelAddress8(1, 3), block + 19);
    // The column is scaled by four bytes whatever the bitmap's own depth: 32 + 2 * 4 = 40.
    EXPECT_EQ(w.PixelAddress32(0, 2), block + 40);

    w.Allocate(5, 3, 32);
    EXPECT_EQ(w.RowLength(), 20);
    EXPECT_EQ(w.BitsPerPixel(), 32);
    // Three rows of 20 bytes; a changed depth must deliver a zeroed block.
    for (int i = 0; i < 60; ++i) ASSERT_EQ(w.Bits()[i], 0);

    w.Allocate(2147483647, 2, 32);  // a row longer than 2 GiB: no buffer
    EXPECT_EQ(w.Bits(), nullptr);

    w.Free();
    EXPECT_EQ(w.Width(), 0);
    EXPECT_EQ(w.Height(), 0);
    EXPECT_EQ(w.BitsPerPixel(), 0);
    EXPECT_EQ(w.RowLength(), 0);
}
