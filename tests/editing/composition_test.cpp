// The composed picture: the background with the visible image layers over it by blend mode,
// layer transparency and per-pixel transparency, checked against ImageMagick's compositing.
#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <cstdlib>

#include "../test_tools.h"
#include "editing/composition.h"
#include "editing_fixture.h"
#include "editing/layer_files.h"
#include "effects/blend_modes.h"
#include "effects/mypix.h"

namespace {

using zt_test::EditingTest;
using zt_test::MakeFilled;

// A 32-bit layer of w x h whose colours vary per pixel and whose transparency bytes cycle
// through values at whole percents (0, 20, 40, 60, 80 and 100 %), so that the percent the
// compositor rounds to is exact and ImageMagick's alpha means the same.
void MakeLayer(TBitmap& layer, int32_t w, int32_t h, int32_t seed) {
    layer.SetPixelFormat(pf32bit);
    layer.SetSize(w, h);
    for (int32_t y = 0; y < h; ++y) {
        uint8_t* p = layer.ScanLine(y);
        for (int32_t x = 0; x < w; ++x) {
            p[4 * x] = static_cast<uint8_t>((x * 37 + y * 11 + seed * 50) % 256);
            p[4 * x + 1] = static_cast<uint8_t>((x * 13 + y * 71 + seed * 90) % 256);
            p[4 * x + 2] = static_cast<uint8_t>((x * 97 + y * 29 + seed) % 256);
            p[4 * x + 3] = static_cast<uint8_t>(51 * ((x + 2 * y + seed) % 6));
        }
    }
}

// The layer as an RGBA PNG whose alpha is 255 - the transparency byte.
void SaveLayerPng(const TBitmap& layer, const std::string& path) {
    QImage image(layer.Width(), layer.Height(), QImage::Format_RGBA8888);
    for (int32_t y = 0; y < layer.Height(); ++y) {
        const uint8_t* p = layer.ScanLine(y);
        for (int32_t x = 0; x < layer.Width(); ++x)
            image.setPixelColor(x, y, QColor(p[4 * x + 2], p[4 * x + 1], p[4 * x], 255 - p[4 * x + 3]));
    }
    ASSERT_TRUE(image.save(QString::fromStdString(path)));
}

void SaveRgbPng(const TBitmap& picture, const std::string& path) {
    QImage image(picture.Width(), picture.Height(), QImage::Format_RGB888);
    for (int32_t y = 0; y < picture.Height(); ++y) {
        const uint8_t* p = picture.ScanLine(y);
        for (int32_t x = 0; x < picture.Width(); ++x)
            image.setPixelColor(x, y, QColor(p[3 * x + 2], p[3 * x + 1], p[3 * x]));
    }
    ASSERT_TRUE(image.save(QString::fromStdString(path)));
}

std::string Geometry(int32_t x, int32_t y) {
    return std::string(x < 0 ? "-" : "+") + std::to_string(std::abs(x)) + (y < 0 ? "-" : "+") + std::to_string(std::abs(y));
}

class Composition : public EditingTest {
protected:
    void AddLayer(int32_t i, int32_t w, int32_t h, int32_t x, int32_t y, bool visible) {
        TBitmap layer;
        MakeLayer(layer, w, h, i);
        AssignLayerFileName(i);
        SaveLayerBitmap(i, layer);
        LayerX[i] = x;
        LayerY[i] = y;
        LayerVisible[i] = visible;
        LayerTransparency[i] = 0;
        LayerBlendMode[i] = 0;
        LayerCount = std::max(LayerCount, i);
        if (visible) SaveLayerPng(layer, (fFolder / ("l" + std::to_string(i) + ".png")).string());
    }
};

TEST_F(Composition, NormalLayersAgreeWithImageMagickAndHiddenOnesAreSkipped) {
    BackgroundBitmap.SetPixelFormat(pf24bit);
    BackgroundBitmap.SetSize(24, 18);
    for (int32_t y = 0; y < 18; ++y)
        for (int32_t x = 0; x < 24; ++x) {
            uint8_t* p = BackgroundBitmap.ScanLine(y) + 3 * x;
            p[0] = static_cast<uint8_t>(x * 10);
            p[1] = static_cast<uint8_t>(y * 14);
            p[2] = static_cast<uint8_t>(200 - x * 5);
        }
    // The first layer hangs over the top-left corner, the second lies inside, the third
    // (hidden) would cover everything.
    AddLayer(1, 14, 10, -3, -2, true);
    AddLayer(2, 12, 12, 9, 5, true);
    AddLayer(3, 24, 18, 0, 0, false);
    const std::string bg = (fFolder / "bg.png").string(), out = (fFolder / "out.png").string();
    SaveRgbPng(BackgroundBitmap, bg);
    zt_test::RunRequired("convert " + bg + " " + (fFolder / "l1.png").string() + " -geometry " + Geometry(-3, -2) +
                         " -composite " + (fFolder / "l2.png").string() + " -geometry " + Geometry(9, 5) +
                         " -composite -alpha off PNG24:" + out);

    TBitmap composed;
    ComposeImageLayers(composed);
    const QImage reference(QString::fromStdString(out));
    ASSERT_EQ(composed.PixelFormat(), pf24bit);
    ASSERT_EQ(reference.width(), 24);
    ASSERT_EQ(reference.height(), 18);
    int worst = 0;
    for (int32_t y = 0; y < 18; ++y)
        for (int32_t x = 0; x < 24; ++x) {
            const uint8_t* p = composed.ScanLine(y) + 3 * x;
            const QColor c = reference.pixelColor(x, y);
            worst = std::max({worst, std::abs(p[0] - c.blue()), std::abs(p[1] - c.green()), std::abs(p[2] - c.red())});
        }
    EXPECT_LE(worst, 1);
    // Every layer's size comes from its file, the hidden one's too; only visible layers
    // enter the cache.
    EXPECT_EQ(LayerWidth[3], 24);
    EXPECT_EQ(LayerHeight[3], 18);
    EXPECT_EQ(LayerWidth[1], 14);
    EXPECT_TRUE(LayerCache[1].Valid);
    EXPECT_TRUE(LayerCacheHasBitmap(2));
    EXPECT_FALSE(LayerCache[3].Valid);
}

TEST_F(Composition, TransparencyRulesLeaveTheBackgroundWhereNothingShows) {
    MakeFilled(BackgroundBitmap, pf24bit, 8, 6, 40);
    TBitmap layer;
    MakeFilled(layer, pf32bit, 4, 4, 200);
    // Transparency byte 255 is never drawn, whatever the layer's transparency.
    for (int32_t y = 0; y < 4; ++y) layer.ScanLine(y)[3] = 255;
    AssignLayerFileName(1);
    SaveLayerBitmap(1, layer);
    LayerCount = 1;
    LayerVisible[1] = true;
    LayerX[1] = 2;
    LayerY[1] = 1;
    struct Case {
        int32_t layerTransparency;
        uint8_t expectedInside;
    };
    // Pixel byte 200 over 40; q = LayerTransparency + Round(200/255 x (100 - LT)) percent.
    // LT 0: q = 78 -> Round(0.78 x (40 - 200) + 200) = 75. LT 100: unchanged.
    for (const Case c : {Case{0, 75}, Case{100, 40}}) {
        LayerTransparency[1] = c.layerTransparency;
        TBitmap composed;
        ComposeImageLayers(composed);
        EXPECT_EQ(composed.ScanLine(1)[3 * 2], 40) << "byte 255 skipped, LT " << c.layerTransparency;
        EXPECT_EQ(composed.ScanLine(2)[3 * 3], c.expectedInside) << "LT " << c.layerTransparency;
        EXPECT_EQ(composed.ScanLine(0)[0], 40);
    }
}

// Layers drawn from the cache's rows give the very bytes of layers read from their files,
// for every blend mode with the layer's transparency, a layer hanging off the picture and
// one of odd width (BMP rows of a 24-bit picture are padded).
TEST_F(Composition, LayersFromTheCacheGiveTheBytesOfLayersFromTheirFiles) {
    BackgroundBitmap.SetPixelFormat(pf24bit);
    BackgroundBitmap.SetSize(23, 17);
    for (int32_t y = 0; y < 17; ++y)
        for (int32_t i = 0; i < BackgroundBitmap.RowLength(); ++i)
            BackgroundBitmap.ScanLine(y)[i] = static_cast<uint8_t>(i * 7 + y * 19);
    AddLayer(1, 14, 10, -3, -2, true);
    AddLayer(2, 13, 12, 12, 9, true);
    for (int32_t mode = 0; mode < kBlendModeCount; ++mode) {
        LayerBlendMode[1] = LayerBlendMode[2] = mode;
        LayerTransparency[1] = 30;
        LayerTransparency[2] = mode % 3 * 20;
        SetLayerCacheState(false, -1, -1);
        TBitmap fromFiles, fromCache;
        ComposeImageLayers(fromFiles);
        ASSERT_TRUE(LayerCache[1].Valid && LayerCache[2].Valid) << mode;
        ComposeImageLayers(fromCache);
        ASSERT_EQ(fromCache.Height(), 17);
        for (int32_t y = 0; y < 17; ++y)
            ASSERT_TRUE(std::equal(fromFiles.ScanLine(y), fromFiles.ScanLine(y) + fromFiles.RowLength(),
                                   fromCache.ScanLine(y)))
                << "blend mode " << mode << " row " << y;
    }
}

TEST_F(Composition, MovePreviewDrawsEveryPixelButTheFullyTransparentOnes) {
    MakeFilled(BackgroundBitmap, pf24bit, 8, 6, 40);
    TBitmap layer;
    MakeFilled(layer, pf32bit, 3, 2, 200);  // transparency byte 200: still drawn whole
    layer.ScanLine(0)[3] = 255;
    const std::string file = (fFolder / "moving.bmp").string();
    layer.SaveToFile(file);
    CurrentLayer = 1;
    LayerX[1] = 4;
    LayerY[1] = 3;
    TBitmap preview;
    BuildLayerPreviewOverBackground(preview, file);
    ASSERT_EQ(preview.Width(), 8);
    EXPECT_EQ(preview.ScanLine(3)[3 * 4], 40);
    EXPECT_EQ(preview.ScanLine(3)[3 * 5], 200);
    EXPECT_EQ(preview.ScanLine(4)[3 * 4], 200);
    EXPECT_EQ(preview.ScanLine(2)[3 * 5], 40);
    EXPECT_EQ(BackgroundBitmap.ScanLine(3)[3 * 5], 40);
}

TEST(LayerLabel, LongNamesAreCutToTwelveCharactersAndTwoDots) {
    EXPECT_EQ(LayerLabelText("Fourteen chars"), "Fourteen chars");
    EXPECT_EQ(LayerLabelText("Fifteen chars!!"), "Fifteen char..");
    EXPECT_EQ(LayerLabelText("Ebene \u00fc\u00fc\u00fc\u00fc\u00fc\u00fc\u00fc\u00fc\u00fc"), "Ebene \u00fc\u00fc\u00fc\u00fc\u00fc\u00fc..");
    EXPECT_EQ(LayerLabelText("Ebene \u00fc\u00fc\u00fc\u00fc\u00fc\u00fc\u00fc\u00fc"), "Ebene \u00fc\u00fc\u00fc\u00fc\u00fc\u00fc\u00fc\u00fc");
}

}  // namespace
