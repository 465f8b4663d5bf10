// The palette grid's layout, click and file without a window.
#include <gtest/gtest.h>

#include "commands/palette_grid_layout.h"
#include "platform/exception.h"

TEST(PaletteGridLayout, PortraitAndLandscapeCasesFitEverySwatch) {
    // 32 entries in 63 x 103: 14 is too wide, 8 rows of 12 in 4 columns, centred.
    const TPaletteGridLayout p = LayoutPaletteGrid(63, 103, 32);
    EXPECT_EQ(p.CellWidth, 12);
    EXPECT_EQ(p.CellHeight, 12);
    EXPECT_EQ(p.Rows, 8);
    EXPECT_EQ(p.Columns, 4);
    EXPECT_EQ(p.OffsetX, 7);
    EXPECT_EQ(p.OffsetY, 3);
    ASSERT_EQ(p.Cells.size(), 32u);
    EXPECT_EQ(p.Cells[0], (TRect{0, 0, 12, 12}));
    EXPECT_EQ(p.Cells[1], (TRect{0, 12, 12, 24}));  // down the first column
    EXPECT_EQ(p.Cells[8], (TRect{12, 0, 24, 12}));
    // 12 entries in 79 x 26: two rows of six 13-pixel swatches.
    const TPaletteGridLayout l = LayoutPaletteGrid(79, 26, 12);
    EXPECT_EQ(l.CellWidth, 13);
    EXPECT_EQ(l.Columns, 6);
    EXPECT_EQ(l.Rows, 2);
    EXPECT_EQ(l.OffsetX, 0);
    EXPECT_EQ(l.OffsetY, 0);
    EXPECT_EQ(l.Cells[6], (TRect{0, 13, 13, 26}));  // along the rows
    // Every swatch lies inside the control, for many sizes and counts.
    for (int32_t w : {1, 5, 40, 113, 300})
        for (int32_t h : {1, 7, 29, 57, 200})
            for (int32_t n : {1, 6, 12, 32, 256}) {
                const TPaletteGridLayout g = LayoutPaletteGrid(w, h, n);
                ASSERT_EQ(static_cast<int32_t>(g.Cells.size()), n);
                if (g.CellWidth > 1)
                    for (const TRect& r : g.Cells) {
                        EXPECT_LE(r.Right + g.OffsetX, w) << w << "x" << h << " n=" << n;
                        EXPECT_LE(r.Bottom + g.OffsetY, h) << w << "x" << h << " n=" << n;
                    }
            }
    EXPECT_TRUE(LayoutPaletteGrid(50, 50, 0).Cells.empty());
}

TEST(PaletteGridLayout, ClicksPickTheSwatchAndClampToTheEntries) {
    const TPaletteGridLayout p = LayoutPaletteGrid(63, 103, 32);
    EXPECT_EQ(PaletteGridIndexAt(p, 63, 103, 32, 7, 3), 0);
    EXPECT_EQ(PaletteGridIndexAt(p, 63, 103, 32, 7 + 12, 3), 8);       // second column
    EXPECT_EQ(PaletteGridIndexAt(p, 63, 103, 32, 7 + 12, 3 + 25), 10);  // third row of it
    EXPECT_EQ(PaletteGridIndexAt(p, 63, 103, 32, 62, 102), 31);         // past the last: the last
    EXPECT_EQ(PaletteGridIndexAt(p, 63, 103, 32, 0, 0), 0);             // left of the area: the first
    EXPECT_EQ(PaletteGridIndexAt(p, 63, 103, 0, 5, 5), -1);
    const TPaletteGridLayout l = LayoutPaletteGrid(79, 26, 12);
    EXPECT_EQ(PaletteGridIndexAt(l, 79, 26, 12, 14, 14), 7);
    EXPECT_EQ(PaletteGridMarker(p, 13, 25), (TRect{19, 27, 31, 39}));
}

TEST(PaletteGridLayout, FileLinesRoundTripWithSystemColours) {
    EXPECT_EQ(PaletteColorText(0x00336699), "#996633");
    const std::vector<TColor> entries = {0x00FFFFFF, 0x000000FF, 0, clBtnFace};
    const std::string text = PaletteGridFileText(entries);
    EXPECT_EQ(text, "16777215\r\n255\r\n0\r\n-2147483633\r\n");
    EXPECT_EQ(ParsePaletteGridFile(text), entries);
    // The high byte form reads the same; an empty file has no entries.
    EXPECT_EQ(ParsePaletteGridFile("-16777201\n"), std::vector<TColor>{clBtnFace});
    EXPECT_TRUE(ParsePaletteGridFile("").empty());
    EXPECT_EQ(ParsePaletteGridFile("1\n2").size(), 2u);
    EXPECT_THROW(ParsePaletteGridFile("1\nblue\n"), EConvertError);
    EXPECT_THROW(ParsePaletteGridFile("-5\n"), EConvertError);
    EXPECT_THROW(ParsePaletteGridFile("4294967296\n"), EConvertError);
}
