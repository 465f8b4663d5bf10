// One dab of each brush on small targets: the values worked by hand from each tool's
// formula, the per-pixel gate, the kernel table and the restore table.
#include <gtest/gtest.h>

#include <vector>

#include "editing/brush_random.h"
#include "editing/dab_painter.h"
#include "editing/document.h"
#include "platform/vcl_bitmap.h"

namespace {

// A 4 x 4 target of one pixel value; 4 bytes a pixel when alpha is given.
void MakeTarget(TBitmap& bitmap, std::vector<uint8_t> pixel) {
    bitmap.SetPixelFormat(pixel.size() == 4 ? pf32bit : pf24bit);
    bitmap.SetSize(4, 4);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x)
            std::copy(pixel.begin(), pixel.end(), bitmap.ScanLine(y) + x * static_cast<int32_t>(pixel.size()));
}

std::vector<uint8_t> PixelAt(TBitmap& bitmap, int32_t x, int32_t y) {
    const int32_t bpp = bitmap.PixelFormat() == pf32bit ? 4 : 3;
    const uint8_t* p = bitmap.ScanLine(y) + x * bpp;
    return std::vector<uint8_t>(p, p + bpp);
}

class DabPainter : public ::testing::Test {
protected:
    void SetUp() override {
        FillRestoreTable(fTable);
        fMask.assign(4, std::vector<int32_t>(4, 255));
    }

    // A stroke over target with the mask level at every cell, the dab covering the 4 x 4.
    TDabStroke Stroke(TBitmap& target, int32_t tool, int32_t level) {
        for (auto& row : fMask) std::fill(row.begin(), row.end(), level);
        TDabStroke s;
        s.Tool = tool;
        s.Radius = 2;
        s.TargetWidth = target.Width();
        s.TargetHeight = target.Height();
        s.BytesPerPixel = target.PixelFormat() == pf32bit ? 4 : 3;
        for (int32_t y = 0; y < target.Height(); ++y) s.TargetRows.push_back(target.ScanLine(y));
        s.Mask = &fMask;
        s.RestoreTable = &fTable;
        s.WorkArea = {0, 0, 4, 4};
        return s;
    }
    static TDabBox WholeBox() { return TDabBox{2, 2, 0, 0, 3, 3, 0, 0}; }

    TRestoreTable fTable{};
    TBrushShapeArray fMask;
};

TEST_F(DabPainter, RestoreTableFollowsItsSoftCurve) {
    struct {
        int i, j, expected;
    } const cases[] = {
        {255, 128, 194}, {255, 200, 244}, {128, 128, 92}, {255, 0, 0}, {77, 0, 0}, {255, 255, 255}, {3, 255, 3}, {0, 50, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(fTable[c.i][c.j], c.expected) << c.i << "," << c.j;
}

// Tool 3 changes only the transparency byte: erase divides toward zero (a floor would give
// 158 for a = 10, b = 100), restore reads the table.
TEST_F(DabPainter, EraseAndRestoreChangeOnlyTheTransparencyByte) {
    struct {
        bool erase;
        uint8_t a;
        int32_t b;
        uint8_t expected;
    } const cases[] = {
        {true, 10, 100, 159}, {true, 0, 0, 255}, {true, 0, 128, 127}, {true, 77, 255, 77},
        {false, 255, 128, 194}, {false, 200, 0, 0}, {false, 77, 255, 77},
    };
    for (const auto& c : cases) {
        TBitmap target;
        MakeTarget(target, {1, 2, 3, c.a});
        TDabStroke s = Stroke(target, kToolEraseLayer, c.b);
        s.EraseLayerMode = c.erase;
        PaintDab(s, WholeBox());
        EXPECT_EQ(PixelAt(target, 1, 2), (std::vector<uint8_t>{1, 2, 3, c.expected})) << c.erase << " a=" << int(c.a)
                                                                                     << " b=" << c.b;
    }
}

TEST_F(DabPainter, EachToolMixesByItsFormula) {
    struct Case {
        const char* what;
        int32_t tool, mode, level;
        double intensity;
        std::vector<uint8_t> expected;  // blue, green, red of the painted pixel
        std::vector<uint8_t> target = {50, 100, 0};
    };
    // source pixels (blue 10, green 20, red 200); paint colour red 200; the brightness mixer
    // at +50 turns (red 128, green 64, blue 0) into (152, 82, 0).
    const Case cases[] = {
        // transparency round(100 / 2.55) = 39: round(0.39 * (base - 200) + 200) etc.
        {"colour, full intensity", kToolPaintBrush, 0, 100, 1.0, {20, 39, 122}},
        // b := round(127.5 + 50) = 178 (to even), transparency 70
        {"colour, half intensity", kToolPaintBrush, 0, 100, 0.5, {35, 70, 60}},
        // c := ((255 - b) * s + b * c) div 255
        {"history", kToolHistoryBrush, 0, 100, 1.0, {25, 51, 121}},
        // c := ((c - s) * b + s * 255) div 255
        {"clone, Normal", kToolClone, 0, 100, 1.0, {25, 51, 121}},
        // ((orig - mixed) * b + mixed * 255) div 255 with the brightness mixer's result
        {"retouch brightness", kToolPaintBrush, 3, 100, 50, {0, 74, 142}, {0, 64, 128}},
    };
    for (const Case& c : cases) {
        TBitmap target, source;
        MakeTarget(target, c.target);
        MakeTarget(source, {10, 20, 200});
        TDabStroke s = Stroke(target, c.tool, c.level);
        s.PaintMode = c.mode;
        s.BrushIntensity = c.intensity;
        s.CurrentColor = RGB(200, 0, 0);
        s.BrushSourceBitmap = &source;
        PaintDab(s, WholeBox());
        EXPECT_EQ(PixelAt(target, 3, 0), c.expected) << c.what;
    }
}

TEST_F(DabPainter, FullMaskLevelLeavesEveryToolsPixel) {
    for (int32_t tool : {kToolEraseLayer, kToolPaintBrush, kToolHistoryBrush, kToolClone})
        for (int32_t mode : {0, 3}) {
            TBitmap target, source;
            MakeTarget(target, {50, 100, 0, 77});
            MakeTarget(source, {10, 20, 200});
            TDabStroke s = Stroke(target, tool, 255);
            s.PaintMode = mode;
            s.BrushIntensity = mode == 0 ? 1.0 : 50;
            s.BrushSourceBitmap = &source;
            s.LayerAlphaEditing = true;
            s.EraseLayerMode = mode == 0;
            PaintDab(s, WholeBox());
            for (int32_t y = 0; y < 4; ++y)
                for (int32_t x = 0; x < 4; ++x)
                    EXPECT_EQ(PixelAt(target, x, y), (std::vector<uint8_t>{50, 100, 0, 77})) << tool << " " << mode;
        }
}

TEST_F(DabPainter, GateSkipsUnselectedPixelsAndPatternLightParts) {
    TBitmap target, source;
    MakeTarget(target, {50, 100, 0});
    MakeTarget(source, {10, 20, 200});
    TDabStroke s = Stroke(target, kToolHistoryBrush, 0);
    s.BrushSourceBitmap = &source;
    TMaskArray selection(4, 4);
    selection.Fill(0);
    selection[1][2] = 1;
    selection[3][3] = 1;
    s.SelectionActive = true;
    s.SelectionMask = &selection;
    // pattern level 255 in column 3 lifts the mask to 255, level 0 keeps it
    TBrushShapeArray pattern(2, std::vector<int32_t>(2, 0));
    pattern[1][1] = 255;
    s.UsePattern = true;
    s.PatternMask = &pattern;
    s.PatternWidth = s.PatternHeight = 2;
    PaintDab(s, WholeBox());
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x) {
            const bool painted = x == 1 && y == 2;  // (3, 3) is selected but the pattern blocks it
            const std::vector<uint8_t> expected = painted ? std::vector<uint8_t>{10, 20, 200}
                                                          : std::vector<uint8_t>{50, 100, 0};
            EXPECT_EQ(PixelAt(target, x, y), expected) << x << "," << y;
        }
}

// A dab clipped at the left and top reads the mask from the offsets; the mask's first
// column here would paint.
TEST_F(DabPainter, ClippedDabReadsTheMaskFromItsOffsets) {
    TBitmap target, source;
    MakeTarget(target, {50, 100, 0});
    MakeTarget(source, {10, 20, 200});
    TDabStroke s = Stroke(target, kToolHistoryBrush, 255);
    s.BrushSourceBitmap = &source;
    fMask[0][0] = 0;   // row 0: cut away by the top offset
    fMask[1][1] = 0;   // row 1, column 1: lands on target (0, 0)
    fMask[1][0] = 0;   // column 0: cut away by the left offset
    PaintDab(s, TDabBox{1, 1, 0, 0, 2, 2, 1, 1});
    EXPECT_EQ(PixelAt(target, 0, 0), (std::vector<uint8_t>{10, 20, 200}));
    int painted = 0;
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x) painted += PixelAt(target, x, y)[2] == 200;
    EXPECT_EQ(painted, 1);
}

TEST_F(DabPainter, CloneTakesTheSourceAtTheAnchorOffsetAndSkipsRowsOutsideIt) {
    TBitmap target, source;
    MakeTarget(target, {0, 0, 0});
    source.SetPixelFormat(pf24bit);
    source.SetSize(4, 2);
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 4; ++x) {
            uint8_t* p = source.ScanLine(y) + 3 * x;
            p[0] = static_cast<uint8_t>(10 * x + 1);
            p[1] = static_cast<uint8_t>(10 * y + 1);
            p[2] = 9;
        }
    TDabStroke s = Stroke(target, kToolClone, 0);
    s.BrushSourceBitmap = &source;
    s.CloneSourceX = 1;
    s.CloneAnchorX = 0;  // target x takes source x + 1
    s.CloneSourceY = 0;
    s.CloneAnchorY = 1;  // target y takes source y - 1: row 0 has no source row
    PaintDab(s, WholeBox());
    EXPECT_EQ(PixelAt(target, 0, 0), (std::vector<uint8_t>{0, 0, 0}));
    EXPECT_EQ(PixelAt(target, 0, 1), (std::vector<uint8_t>{11, 1, 9}));
    EXPECT_EQ(PixelAt(target, 2, 2), (std::vector<uint8_t>{31, 11, 9}));
    EXPECT_EQ(PixelAt(target, 3, 2), (std::vector<uint8_t>{0, 0, 0}));  // source column 4 is outside
    EXPECT_EQ(PixelAt(target, 1, 3), (std::vector<uint8_t>{0, 0, 0}));  // source row 2 is outside
}

TEST_F(DabPainter, DensityPaintsAboutItsShareOfTheMask) {
    TBitmap target, source;
    target.SetPixelFormat(pf24bit);
    target.SetSize(64, 64);
    for (int32_t y = 0; y < 64; ++y) std::fill_n(target.ScanLine(y), 64 * 3, 0);
    MakeTarget(source, {9, 9, 9});
    source.SetSize(64, 64);
    for (int32_t y = 0; y < 64; ++y) std::fill_n(source.ScanLine(y), 64 * 3, 9);
    TDabStroke s = Stroke(target, kToolHistoryBrush, 0);
    fMask.assign(64, std::vector<int32_t>(64, 0));
    s.BrushSourceBitmap = &source;
    s.DensityOn = true;
    s.BrushDensity = 0.25;
    SeedBrushRandom(11);
    PaintDab(s, TDabBox{32, 32, 0, 0, 63, 63, 0, 0});
    int painted = 0;
    for (int32_t y = 0; y < 64; ++y)
        for (int32_t x = 0; x < 64; ++x) painted += target.ScanLine(y)[3 * x] == 9;
    EXPECT_NEAR(painted / 4096.0, 0.25, 0.03);
}

TEST_F(DabPainter, KernelTableHoldsTheSixKinds) {
    struct {
        int32_t mode;
        std::array<int32_t, 9> weights;
        int32_t divisor;
    } const cases[] = {
        {15, {-1, -1, -1, -1, 16, -1, -1, -1, -1}, 8}, {16, {1, 1, 1, 1, 0, 1, 1, 1, 1}, 8},
        {17, {-1, -1, -1, 0, 1, 0, 1, 1, 1}, 1},       {18, {1, 1, 1, 0, 1, 0, -1, -1, -1}, 1},
        {19, {-1, 0, 1, -1, 1, 1, -1, 0, 1}, 1},       {20, {1, 0, -1, 1, 1, -1, 1, 0, -1}, 1},
    };
    for (const auto& c : cases) {
        TRetouchKernel k;
        ASSERT_TRUE(RetouchKernelFor(c.mode, k)) << c.mode;
        EXPECT_EQ(k.Weights, c.weights) << c.mode;
        EXPECT_EQ(k.Divisor, c.divisor) << c.mode;
    }
    TRetouchKernel k;
    EXPECT_FALSE(RetouchKernelFor(14, k));
    EXPECT_FALSE(RetouchKernelFor(21, k));
}

// The kernel kinds mix the kernel output of the stroke-start copy by the mask level; the
// copy never changes, so a second dab gives the same pixel.
TEST_F(DabPainter, KernelRetouchMixesTheConvolvedStrokeStartCopy) {
    TBitmap target, start, output;
    MakeTarget(target, {100, 100, 100});
    MakeTarget(start, {100, 100, 100});
    MakeTarget(output, {0, 0, 0});
    start.ScanLine(1)[3 * 1] = 200;  // one bright blue pixel
    target.ScanLine(1)[3 * 1] = 200;
    TDabStroke s = Stroke(target, kToolPaintBrush, 0);
    s.PaintMode = 17;  // "Emboss Up": -1 -1 -1 / 0 1 0 / 1 1 1, divisor 1
    s.BrushSourceBitmap = &output;
    s.BrushAuxBitmap = &start;
    PaintDab(s, WholeBox());
    // (1, 2), the bright pixel above: -(100 + 200 + 100) + 100 + 300 = 0
    EXPECT_EQ(PixelAt(target, 1, 2)[0], 0);
    // (1, 0), the top row repeated above and the bright pixel below: -300 + 100 + 400 = 200
    EXPECT_EQ(PixelAt(target, 1, 0)[0], 200);
    const auto once = PixelAt(target, 1, 0);
    PaintDab(s, WholeBox());
    EXPECT_EQ(PixelAt(target, 1, 0), once);
}

TEST_F(DabPainter, EmptyOrForeignBoxPaintsNothing) {
    TBitmap target;
    MakeTarget(target, {1, 2, 3, 4});
    TDabStroke s = Stroke(target, kToolEraseLayer, 0);
    PaintDab(s, TDabBox{2, 2, 3, 0, 2, 3, 0, 0});     // right < left
    PaintDab(s, TDabBox{9, 9, 8, 8, 11, 11, 0, 0});   // wholly outside the target
    s.LayerLeft = -10;                                 // a layer placed left of the picture
    PaintDab(s, WholeBox());
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(PixelAt(target, x, y), (std::vector<uint8_t>{1, 2, 3, 4}));
}

TEST(DabPreview, LayerOverBackgroundByItsTransparency) {
    TBitmap view, background, layer;
    MakeTarget(view, {0, 0, 0});
    MakeTarget(background, {200, 200, 200});
    MakeTarget(layer, {0, 100, 50, 51});  // transparency byte 51 = 20 %
    layer.SetSize(2, 2);
    const int32_t px[] = {0, 1, 2, 3}, py[] = {0, 1, 2, 3};
    // layer at (1, 1), 25 % transparent: k = 0.75 * 0.2 + 0.25 = 0.4
    PreviewLayerStroke(TRect{0, 0, 3, 3}, px, py, view, background, layer, 1, 1, 25);
    EXPECT_EQ(PixelAt(view, 1, 1), (std::vector<uint8_t>{80, 140, 110}));
    EXPECT_EQ(PixelAt(view, 2, 2), (std::vector<uint8_t>{80, 140, 110}));
    EXPECT_EQ(PixelAt(view, 0, 0), (std::vector<uint8_t>{0, 0, 0}));  // off the layer: left alone
    EXPECT_EQ(PixelAt(view, 3, 1), (std::vector<uint8_t>{0, 0, 0}));
}

}  // namespace
