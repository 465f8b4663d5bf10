// The brush masks: the round brush's levels and how amount and intensity fold into them, brush
// files, the jitter of the paint brush, the turn along the stroke, patterns and textures.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numbers>

#include "editing/brush_masks.h"
#include "editing/brush_random.h"
#include "editing/texture_state.h"
#include "effects/mypix.h"
#include "editing_fixture.h"
#include "platform/vcl_bitmap.h"
#include "tests/scoped_value.h"
#include "tests/test_tools.h"

namespace {

using Mask = TBrushShapeArray;

Mask Uniform(int32_t size, int32_t value) { return Mask(size, std::vector<int32_t>(size, value)); }

class BrushMasks : public zt_test::EditingTest {
protected:
    void SetUp() override {
        EditingTest::SetUp();
        BrushList.clear();
        CurrentBrushIndex = -1;
        BrushAmount = 0;
        BrushIntensity = 1;
        RotateBrushStrokes = false;
        TextureScale = 100;
    }
    std::string File(const char* name) const { return (fFolder / name).string(); }
};

struct TRoundCase {
    const char* what;
    int32_t tool;
    double amount, intensity;
    Mask expected;
};

// Levels from a python3 transcription of the round-brush formula (radius 2).
TEST_F(BrushMasks, RoundBrushFoldsAmountAndIntensityIntoItsLevels) {
    const TRoundCase cases[] = {
        {"amount 100 %: centre 0, corners 255", 0, 0, 1,
         {{255, 255, 255, 255}, {255, 193, 144, 193}, {255, 144, 0, 144}, {255, 193, 144, 193}}},
        {"amount 75 % raises the floor", 0, 0.25, 1,
         {{255, 255, 255, 255}, {255, 209, 172, 209}, {255, 172, 64, 172}, {255, 209, 172, 209}}},
        {"erase layer at half intensity", 3, 0.25, 0.5,
         {{255, 255, 255, 255}, {255, 232, 213, 232}, {255, 213, 159, 213}, {255, 232, 213, 232}}},
        {"other tools ignore the intensity", 20, 0.25, 0.5,
         {{255, 255, 255, 255}, {255, 209, 172, 209}, {255, 172, 64, 172}, {255, 209, 172, 209}}},
        {"clone brush at intensity 1 as other tools", 32, 0.25, 1,
         {{255, 255, 255, 255}, {255, 209, 172, 209}, {255, 172, 64, 172}, {255, 209, 172, 209}}},
        {"clone brush at intensity 0 paints nothing", 32, 0, 0, Uniform(4, 255)},
        {"amount 0 % paints nothing", 0, 1, 1, Uniform(4, 255)},
    };
    for (const TRoundCase& c : cases) {
        TBrushMaskOptions options;
        options.Tool = c.tool;
        options.Amount = c.amount;
        options.Intensity = c.intensity;
        EXPECT_EQ(BuildBrushMask(2, options), c.expected) << c.what;
    }
    EXPECT_EQ(BuildBrushMask(1, {}).size(), 2u);
    EXPECT_EQ(BuildBrushMask(1, {})[1].size(), 2u);
}

TEST_F(BrushMasks, PrepareSetsTheMeanForSelectByPaintingAndKeepsTheSourceForTurning) {
    CurrentTool = 9;
    RotateBrushStrokes = true;
    PrepareBrushMask(2, 0);
    EXPECT_EQ(BrushMeanLevel, 195);  // 3124 div 16
    EXPECT_EQ(BrushMaskSource, BrushMask);
    EXPECT_EQ(BrushMask[2][2], 0);
}

TEST_F(BrushMasks, PaintBrushJittersTheRoundBrushOnlyInTextureAndRetouchModes) {
    const auto build = [](int32_t tool, int32_t paintMode) {
        SeedBrushRandom(7);
        TBrushMaskOptions options;
        options.Tool = tool;
        options.PaintMode = paintMode;
        return BuildBrushMask(6, options);
    };
    const Mask plain = BuildBrushMask(6, {});
    EXPECT_EQ(build(30, 0), plain);
    EXPECT_EQ(build(31, 4), plain);
    const Mask jittered = build(30, 4);
    EXPECT_NE(jittered, plain);
    EXPECT_EQ(build(30, 1), jittered);  // the same seed replays the same brush
}

TEST_F(BrushMasks, BrushFileGivesTheLevelsAndAMissingOrBadOneTheRoundBrush) {
    // ImageMagick: black centre fading to white at the radius.
    zt_test::RunRequired("convert -size 64x64 radial-gradient:black-white -type TrueColor BMP3:" + File("brush.bmp"));
    std::ofstream(File("bad.bmp")) << "not a picture";
    TBrushMaskOptions options;
    options.BrushFile = File("brush.bmp");
    const Mask fromFile = BuildBrushMask(16, options);
    ASSERT_EQ(fromFile.size(), 32u);
    EXPECT_LT(fromFile[16][16], 16);
    EXPECT_EQ(fromFile[0][0], 255);
    EXPECT_NE(fromFile, BuildBrushMask(16, {}));
    options.Amount = 1;
    EXPECT_EQ(BuildBrushMask(16, options), Uniform(32, 255));

    for (const char* name : {"missing.bmp", "bad.bmp"}) {
        options.Amount = 0;
        options.BrushFile = File(name);
        EXPECT_EQ(BuildBrushMask(3, options), BuildBrushMask(3, {})) << name;
    }
    BrushList = {File("brush.bmp")};
    CurrentBrushIndex = 0;
    PrepareBrushMask(16, 0);
    EXPECT_EQ(BrushMask, fromFile);
}

TEST_F(BrushMasks, TheBrushListHoldsThePictureFilesOfItsFolderSorted) {
    const std::string folder = File("brushes") + "/";
    std::filesystem::create_directories(folder);
    for (const char* name : {"b.png", "a.BMP", "notes.txt", "c.jpg"}) std::ofstream(folder + name) << "x";
    int32_t changes = 0;
    const zt_test::TScopedValue keepHook(BrushListChangedHook);
    BrushListChangedHook = [&] { ++changes; };
    CurrentBrushIndex = 5;
    LoadBrushFileList(folder);
    EXPECT_EQ(BrushList, (std::vector<std::string>{folder + "a.BMP", folder + "b.png", folder + "c.jpg"}));
    EXPECT_EQ(CurrentBrushIndex, 0);
    const std::string empty = File("empty") + "/";
    std::filesystem::create_directories(empty);
    LoadBrushFileList(empty);
    EXPECT_TRUE(BrushList.empty());
    EXPECT_EQ(CurrentBrushIndex, -1);  // the round brush
    EXPECT_EQ(changes, 2);
}

// A level-200 brush with one black cell at column 5, row 2 (radius 4).
Mask SpotBrush() {
    Mask m = Uniform(8, 200);
    m[2][5] = 0x100;  // only the low byte counts
    return m;
}

TEST_F(BrushMasks, RotateBrushTurnsWithoutMirroring) {
    BrushMaskSource = SpotBrush();
    float last = kNoLastAngle;
    ASSERT_TRUE(RotateBrush(0.0f, last));
    for (size_t row = 0; row < 8; ++row) {
        for (size_t col = 0; col < 8; ++col) {
            const bool ring = row == 0 || col == 0 || row == 7 || col == 7;
            EXPECT_EQ(BrushMask[row][col], ring ? 255 : (row == 2 && col == 5 ? 0 : 200)) << row << "," << col;
        }
    }
    // A quarter turn takes the cell at (x, y) = (5, 2) to (8 - y, x) = (6, 5): down the
    // right side, as RotateBrushBuffer turns a brush.
    last = kNoLastAngle;
    ASSERT_TRUE(RotateBrush(static_cast<float>(std::numbers::pi / 2), last));
    EXPECT_EQ(BrushMask[5][6], 0);
    EXPECT_EQ(BrushMask[6][5], 200);  // where the mirrored turn would put it
    EXPECT_EQ(BrushMask[2][5], 200);
}

TEST_F(BrushMasks, RotateBrushSkipsSmallChangesOfAngle) {
    BrushMaskSource = SpotBrush();
    float last = kNoLastAngle;
    EXPECT_TRUE(RotateBrush(0.0f, last));
    EXPECT_FALSE(RotateBrush(0.05f, last));
    EXPECT_EQ(last, 0.0f);
    EXPECT_FALSE(RotateBrush(-0.099f, last));
    EXPECT_TRUE(RotateBrush(0.1f, last));
    EXPECT_EQ(last, 0.1f);
    float fresh = kNoLastAngle;
    EXPECT_TRUE(RotateBrush(0.1f, fresh));  // the first turn of a stroke always happens
}

TEST_F(BrushMasks, PatternLevelsAreTheSquareRootOfTheGrey) {
    // ImageMagick: row 0 white, grey 64, (10,20,30); row 1 black, (200,100,7), white.
    zt_test::RunRequired("convert \\( xc:white xc:'rgb(64,64,64)' xc:'rgb(10,20,30)' +append \\) "
                         "\\( xc:black xc:'rgb(200,100,7)' xc:white +append \\) -append -type TrueColor BMP3:" +
                         File("pattern.bmp"));
    LoadPatternMask(File("pattern.bmp"));
    EXPECT_EQ(PatternWidth, 3);
    EXPECT_EQ(PatternHeight, 2);
    // python3: min(255, round(sqrt(mean / 255) * 255)), indexed [x][y].
    EXPECT_EQ(PatternMask, (Mask{{255, 0}, {128, 162}, {71, 255}}));

    LoadPatternMask(File("missing.bmp"));
    EXPECT_EQ(PatternWidth, 20);
    EXPECT_EQ(PatternHeight, 20);
    EXPECT_EQ(PatternMask, Uniform(20, 0));
}

TEST_F(BrushMasks, TextureScaleRoundsHalvesToEvenAndKeepsAPixel) {
    struct TCase {
        int32_t w, h, scale, ew, eh;
    };
    const TCase cases[] = {
        {5, 7, 50, 2, 4}, {7, 5, 50, 4, 2}, {10, 10, 250, 25, 25}, {100, 10, 1, 1, 1}, {0, 0, 50, 0, 0},
    };
    for (const TCase& c : cases) {
        int32_t w = -1, h = -1;
        TextureScaledSize(c.w, c.h, c.scale, w, h);
        EXPECT_EQ(w, c.ew) << c.w << "x" << c.h << " at " << c.scale;
        EXPECT_EQ(h, c.eh) << c.w << "x" << c.h << " at " << c.scale;
    }
}

TEST_F(BrushMasks, PrepareTextureLoadsInvertsAndScales) {
    zt_test::RunRequired("convert -size 5x7 xc:'rgb(10,20,30)' -type TrueColor BMP3:" + File("texture.bmp"));
    TBitmap texture;
    PrepareTextureBitmap(texture, File("texture.bmp"), true, false);
    ASSERT_EQ(TextureWidth, 5);
    ASSERT_EQ(TextureHeight, 7);
    const uint8_t* row = texture.ScanLine(3);
    EXPECT_EQ((std::vector<int32_t>{row[0], row[1], row[2]}), (std::vector<int32_t>{225, 235, 245}));

    TextureScale = 50;
    PrepareTextureBitmap(texture, File("texture.bmp"), false, false);
    EXPECT_EQ(TextureWidth, 2);
    EXPECT_EQ(TextureHeight, 4);
    EXPECT_EQ(texture.Width(), 2);

    // Coloured before it is scaled: the colour filter of the texture colour (mode 22, full
    // density) on the loaded picture, then the scale.
    TextureColor = 0x2080F0;
    PrepareTextureBitmap(texture, File("texture.bmp"), false, true);
    TBitmap expected;
    TextureScale = 100;
    PrepareTextureBitmap(expected, File("texture.bmp"), false, false);
    PixelLibrary().ApplyColorFilter(expected, 0, 0, 5, 7, 0x2080F0, 100, 22, false, 0);
    ResampleTo(expected, 2, 4, rfLanczos3);
    ASSERT_EQ(texture.Width(), 2);
    for (int32_t y = 0; y < 4; ++y)
        EXPECT_EQ(std::memcmp(texture.ScanLine(y), expected.ScanLine(y), 6), 0) << "row " << y;
    TextureColor = 0;

    PrepareTextureBitmap(texture, File("missing.bmp"), true, true);
    EXPECT_EQ(TextureWidth, 0);
    EXPECT_EQ(TextureHeight, 0);
    EXPECT_EQ(texture.PixelFormat(), pf24bit);
}

// A coloured texture takes the texture colour over its own hues and keeps its light and shade
// (the colour laid fully over it in the Colorize1 mode, after the inversion); an uncoloured
// one keeps the file's colours.
TEST_F(BrushMasks, PrepareTextureTintsAColouredTextureWithTheTextureColour) {
    zt_test::RunRequired("convert -size 1x1 xc:'rgb(100,100,100)' xc:'rgb(200,40,40)' xc:'rgb(40,40,200)' +append"
                         " -type TrueColor BMP3:" + File("texture.bmp"));
    const uint32_t color = TextureColor;
    TextureColor = 0x0000FF00;  // green
    const auto rgb = [](const TBitmap& b, int32_t x) {
        const uint8_t* p = b.ScanLine(0) + 3 * x;
        return std::vector<int32_t>{p[2], p[1], p[0]};
    };
    TBitmap texture;
    PrepareTextureBitmap(texture, File("texture.bmp"), false, false);
    ASSERT_EQ(texture.Width(), 3);
    EXPECT_EQ(rgb(texture, 0), (std::vector<int32_t>{100, 100, 100}));
    EXPECT_EQ(rgb(texture, 1), (std::vector<int32_t>{200, 40, 40}));
    EXPECT_EQ(rgb(texture, 2), (std::vector<int32_t>{40, 40, 200}));

    PrepareTextureBitmap(texture, File("texture.bmp"), false, true);
    ASSERT_EQ(texture.PixelFormat(), pf24bit);
    // Grey g under green: red and blue g*g/255, green from the screen-like lift of g.
    EXPECT_EQ(rgb(texture, 0), (std::vector<int32_t>{39, 160, 39}));
    for (int32_t x : {1, 2}) {
        const std::vector<int32_t> c = rgb(texture, x);
        EXPECT_EQ(c[0], c[2]) << "the red and blue of the file are gone at " << x;
        EXPECT_GT(c[1], c[0]) << x;
    }
    // Inverted first (155 grey), then tinted.
    PrepareTextureBitmap(texture, File("texture.bmp"), true, true);
    EXPECT_EQ(rgb(texture, 0), (std::vector<int32_t>{94, 215, 94}));
    TextureColor = color;
}

}  // namespace
