/*
 * Checks the document's layer limits, layer picking and selection masks. Each test gets a fresh
 * fixture, writes the layer tables directly, from index 1, and then calls the fixture's own
 * methods. The mask tests begin with cases worked by hand; the last one compares GetMaskBounds
 * with a plain scan of every cell over many sizes.
 */
#include <gtest/gtest.h>

#include <random>

#include "tests/editing/editing_fixture.h"

using zt_test::EditingTest;

namespace {

using Document = EditingTest;

TEST_F(Document, TheTablesStopAt59ImageAnd29TextLayers) {
    LayerCount = 58;
    EXPECT_TRUE(CanAddImageLayer());
    LayerCount = 59;
    EXPECT_FALSE(CanAddImageLayer());
    TextLayerCount = 29;
    EXPECT_FALSE(CanAddTextLayer());
}

TEST_F(Document, PickingTakesTextLayersBeforeImageLayersTopmostFirst) {
    LayerCount = 2;
    for (int i : {1, 2}) {
        LayerVisible[i] = true;
        LayerX[i] = 0;
        LayerY[i] = 0;
        LayerWidth[i] = 10;
        LayerHeight[i] = 10;
    }
    // Layer 1 covers x 0 to 9 and layer 2 now x 5 to 14, so (6, 1) lies in both and the higher
    // index wins.
    LayerX[2] = 5;
    TextLayerCount = 1;
    TextLayerVisible[1] = true;
    TextLayerX[1] = 8;
    TextLayerY[1] = 8;
    TextLayerWidth[1] = 4;
    TextLayerHeight[1] = 4;
    EXPECT_EQ(PickLayerAt(9, 9), (TLayerMapCell{1, 1}));
    EXPECT_EQ(PickLayerAt(6, 1), (TLayerMapCell{2, 0}));
    EXPECT_EQ(PickLayerAt(1, 1), (TLayerMapCell{1, 0}));
    EXPECT_EQ(PickLayerAt(20, 20), (TLayerMapCell{}));
    LayerVisible[2] = false;
    EXPECT_EQ(PickLayerAt(6, 1), (TLayerMapCell{1, 0}));
    TextLayerWidth[1] = 0;  // not rendered: cannot be picked
    EXPECT_EQ(PickLayerAt(9, 9), (TLayerMapCell{1, 0}));
    // Cell (2, 2) samples picture point (8, 8), the corner of the text layer; its width is 0, so
    // the map falls through to image layer 1.
    BuildLayerMap(3, 3, [](int32_t x, int32_t y) { return std::pair{x * 4, y * 4}; });
    EXPECT_EQ(LayerMap.At(2, 0), (TLayerMapCell{1, 0}));
    EXPECT_EQ(LayerMap.At(2, 2), (TLayerMapCell{1, 0}));
}

TEST_F(Document, MaskBoundsAreInclusiveAndAnEmptyMaskGivesTheInvertedBox) {
    TMaskArray mask(7, 5);
    int32_t l, t, r, b;
    GetMaskBounds(mask, l, t, r, b);
    // Left 6 is greater than right 0, which tells a caller that nothing is set.
    EXPECT_EQ((std::vector{l, t, r, b}), (std::vector{6, 4, 0, 0}));
    mask[2][3] = 1;
    mask[5][1] = 1;
    GetMaskBounds(mask, l, t, r, b);
    EXPECT_EQ((std::vector{l, t, r, b}), (std::vector{2, 1, 5, 3}));
}

TEST_F(Document, MaskCellsStartZeroAndFillSetsOrClearsEveryCell) {
    TMaskArray mask(300, 200);
    EXPECT_EQ(mask[299][199], 0);
    mask[3][4] = 9;
    mask.Fill(0);
    EXPECT_EQ(mask.Width(), 300);
    EXPECT_EQ(mask.Height(), 200);
    EXPECT_EQ(mask[3][4], 0);
    mask.Fill(1);
    EXPECT_EQ(mask[0][0], 1);
    EXPECT_EQ(mask[299][199], 1);
    // Resizing also clears: cell (9, 9) held 1 after the fill.
    mask.SetSize(10, 10);
    EXPECT_EQ(mask[9][9], 0);
}

// The bounds as one pass over every cell finds them.
void ReferenceMaskBounds(const TMaskArray& mask, int32_t& left, int32_t& top, int32_t& right, int32_t& bottom) {
    // Starting from the inverted box needs no special case for an empty mask. On a 1 x 1 mask it
    // is (0, 0, 0, 0), the same as for a set cell.
    left = mask.Width() - 1;
    top = mask.Height() - 1;
    right = bottom = 0;
    for (int32_t x = 0; x < mask.Width(); ++x)
        for (int32_t y = 0; y < mask.Height(); ++y)
            if (mask[x][y] != 0) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
}

TEST_F(Document, MaskBoundsMatchAFullScanOnScatteredAndFilledMasks) {
    std::mt19937 random(55);
    // Column lengths around the eight cells tested at a time; a few set cells (near the
    // ends of columns too), blocks, and masks full or empty.
    for (int32_t h : {1, 7, 8, 9, 17, 40})
        for (int32_t w : {1, 3, 12})
            for (int32_t kind = 0; kind < 6; ++kind) {
                TMaskArray mask(w, h);
                if (kind == 0) mask.Fill(1);
                // Kinds 2 to 5 set one to four random cells, which may coincide; kind 1 stays
                // empty. The values run from 1 to 255, so any nonzero cell has to count as set.
                for (int32_t n = 0; kind >= 2 && n < kind - 1; ++n)
                    mask[static_cast<int32_t>(random() % w)][static_cast<int32_t>(random() % h)] = static_cast<uint8_t>(1 + random() % 255);
                if (kind == 5)
                    for (int32_t x = w / 3; x <= w / 2; ++x)
                        for (int32_t y = h / 4; y <= h - 1 - h / 4; ++y) mask[x][y] = 1;
                int32_t l, t, r, b, el, et, er, eb;
                GetMaskBounds(mask, l, t, r, b);
                ReferenceMaskBounds(mask, el, et, er, eb);
                ASSERT_EQ((std::vector{l, t, r, b}), (std::vector{el, et, er, eb})) << w << "x" << h << " kind " << kind;
            }
}

}  // namespace
