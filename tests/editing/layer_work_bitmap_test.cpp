// The working copy of the current layer and the painted picture carried into the layer.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "editing/image_layers.h"
#include "editing/layer_files.h"
#include "editing/layer_work_bitmap.h"
#include "platform/streams.h"
#include "shell/services/app_paths.h"
#include "tests/editing/editing_fixture.h"

namespace {

using zt_test::MakeFilled;

class LayerWorkBitmap : public zt_test::EditingTest {
protected:
    void SetUp() override {
        EditingTest::SetUp();
        LayerHooks = {};
        // A 4 x 3 layer at (6, 4) over the 8 x 6 background: only its 2 x 2 top-left lies
        // over the picture. Its left column is fully transparent.
        TBitmap layer;
        MakeFilled(layer, pf32bit, 4, 3, 40);
        for (int32_t y = 0; y < 3; ++y) {
            layer.ScanLine(y)[3] = 255;
            for (int32_t x = 1; x < 4; ++x) layer.ScanLine(y)[4 * x + 3] = static_cast<uint8_t>(10 * x);
        }
        ASSERT_TRUE(AddImageLayer(layer, -1, "a"));
        LayerX[1] = 6;
        LayerY[1] = 4;
        CurrentLayer = 1;
        for (int32_t y = 0; y < 6; ++y)
            for (int32_t x = 0; x < 8; ++x)
                for (int32_t c = 0; c < 3; ++c) BackgroundBitmap.ScanLine(y)[3 * x + c] = static_cast<uint8_t>(x * 10 + y + c);
    }
};

TEST_F(LayerWorkBitmap, PaintedColoursGoIntoTheVisiblePixelsOverThePictureOnly) {
    ComposedValid = 1;
    ProjectSaved = true;
    PaintBackgroundIntoLayer();
    EXPECT_EQ(ComposedValid, 0) << "the composition must show the painted layer";
    EXPECT_FALSE(ProjectSaved) << "the painted layer is unsaved work";
    TBitmap layer;
    LoadLayerBitmap(false, 1, layer);
    ASSERT_EQ(layer.PixelFormat(), pf32bit);
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 4; ++x) {
            const uint8_t* p = layer.ScanLine(y) + 4 * x;
            const bool overPicture = 6 + x < 8 && 4 + y < 6;
            const bool visible = x != 0;
            for (int32_t c = 0; c < 3; ++c) {
                const uint8_t expected =
                    overPicture && visible ? static_cast<uint8_t>((6 + x) * 10 + (4 + y) + c) : uint8_t{40};
                EXPECT_EQ(p[c], expected) << x << "," << y << " channel " << c;
            }
            EXPECT_EQ(p[3], x == 0 ? 255 : 10 * x) << "transparency stays";
        }
}

TEST_F(LayerWorkBitmap, TheWorkingCopyRoundTripsThroughTheLayerFile) {
    // A hidden layer is painted too (its work goes to the file without the view's cache).
    for (const bool visible : {true, false}) {
        LayerVisible[1] = visible;
        const uint8_t painted = visible ? 99 : 77;
        TBitmap work;
        LoadLayerWorkBitmap(work);
        ASSERT_EQ(work.PixelFormat(), pf32bit);
        ASSERT_EQ(work.Width(), 4);
        work.ScanLine(2)[4 * 3 + 1] = painted;
        SaveLayerWorkBitmap(work);
        TBitmap again;
        LoadLayerBitmap(false, 1, again);
        EXPECT_EQ(again.ScanLine(2)[4 * 3 + 1], painted) << "visible " << visible;
        EXPECT_EQ(again.ScanLine(2)[4 * 3 + 3], 30) << "visible " << visible;
    }
    LayerVisible[1] = true;
}

std::vector<uint8_t> FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A layer large enough to have its first stroke's memory made ahead: each stroke carried into
// it, the first into that memory and the next into what the first left, gives the file and
// the cache the bytes of a plain write of the painted layer.
TEST_F(LayerWorkBitmap, StrokesOnALargeNewLayerWriteThePlainBytesIntoMemoryMadeAhead) {
    TBitmap big;
    MakeFilled(big, pf32bit, 1600, 1400, 40);
    ASSERT_GE(int64_t{big.RowLength()} * big.Height(), kWarmedLayerBytes);
    for (int32_t y = 0; y < big.Height(); ++y)
        for (int32_t x = 0; x < big.Width(); ++x) big.ScanLine(y)[4 * x + 3] = static_cast<uint8_t>(x * 7 + y);
    ASSERT_TRUE(AddImageLayer(big, -1, "big"));
    ASSERT_EQ(CurrentLayer, 2);
    for (int32_t stroke = 1; stroke <= 2; ++stroke) {
        for (int32_t c = 0; c < 3; ++c) BackgroundBitmap.ScanLine(1)[3 * 2 + c] = static_cast<uint8_t>(stroke * 50 + c);
        PaintBackgroundIntoLayer();
        TBitmap expected;
        expected.Assign(big);
        for (int32_t y = 0; y < 6; ++y)
            for (int32_t x = 0; x < 8; ++x)
                if (expected.ScanLine(y)[4 * x + 3] != 255)
                    for (int32_t c = 0; c < 3; ++c) expected.ScanLine(y)[4 * x + c] = BackgroundBitmap.ScanLine(y)[3 * x + c];
        const std::string plain = WorkDir + "plain.bmp";
        expected.SaveToFile(plain);
        const std::vector<uint8_t> bytes = FileBytes(plain);
        EXPECT_TRUE(FileBytes(LayerFilePath(2)) == bytes) << "stroke " << stroke;
        ASSERT_TRUE(LayerCacheHasBitmap(2));
        TMemoryStream& cached = *LayerCache[2].Bitmap;
        EXPECT_TRUE(std::vector<uint8_t>(cached.Memory(), cached.Memory() + cached.Size()) == bytes) << "stroke " << stroke;
    }
}

}  // namespace
