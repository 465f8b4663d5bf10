#include "platform/vcl_bitmap.h"

#include <gtest/gtest.h>

TEST(VclBitmap, RowsArePaddedTo32BitsAndLieTopDown) {
    TBitmap b;
    b.SetPixelFormat(pf24bit);
    b.SetSize(3, 2);
    EXPECT_EQ(b.RowLength(), 12);
    EXPECT_EQ(b.ScanLine(1) - b.ScanLine(0), 12);
    EXPECT_EQ(b.ScanLine(2), nullptr);
    b.SetPixelFormat(pf1bit);
    EXPECT_EQ(b.RowLength(), 4);
    EXPECT_EQ(b.PaletteLength(), 2);
    EXPECT_EQ(b.PaletteEntry(1), (TPaletteEntry{255, 255, 255, 0}));
}

TEST(VclBitmap, ResizeKeepsTheTopLeftPictureAndSignalsAChange) {
    TBitmap b;
    int changes = 0;
    b.OnChange = [&](TObject*) { ++changes; };
    b.SetPixelFormat(pf8bit);
    b.SetSize(2, 2);
    b.ScanLine(0)[0] = 11;
    b.ScanLine(1)[1] = 22;
    b.SetSize(5, 3);
    EXPECT_EQ(b.ScanLine(0)[0], 11);
    EXPECT_EQ(b.ScanLine(1)[1], 22);
    EXPECT_EQ(b.ScanLine(2)[0], 0);
    EXPECT_EQ(changes, 3);
}
