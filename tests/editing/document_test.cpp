#include <gtest/gtest.h>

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
    BuildLayerMap(3, 3, [](int32_t x, int32_t y) { return std::pair{x * 4, y * 4}; });
    EXPECT_EQ(LayerMap.At(2, 0), (TLayerMapCell{1, 0}));
    EXPECT_EQ(LayerMap.At(2, 2), (TLayerMapCell{1, 0}));
}

TEST_F(Document, MaskBoundsAreInclusiveAndAnEmptyMaskGivesTheInvertedBox) {
    TMaskArray mask(7, 5);
    int32_t l, t, r, b;
    GetMaskBounds(mask, l, t, r, b);
    EXPECT_EQ((std::vector{l, t, r, b}), (std::vector{6, 4, 0, 0}));
    mask[2][3] = 1;
    mask[5][1] = 1;
    GetMaskBounds(mask, l, t, r, b);
    EXPECT_EQ((std::vector{l, t, r, b}), (std::vector{2, 1, 5, 3}));
}

}  // namespace
