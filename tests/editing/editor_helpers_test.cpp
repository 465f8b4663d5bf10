// The shared helper routines of the tools: the colour mixer, the turned brush shape, grid
// snapping, the object bitmap's file and halves, the soft round brush, mask bounds and the
// selection read from pictures of any format.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "editing/editor_helpers.h"
#include "editing/selection.h"
#include "editing_fixture.h"
#include "platform/random.h"
#include "tests/scoped_value.h"

namespace {

using zt_test::MakeFilled;

struct TColorizeCase {
    int32_t tint[3];
    int32_t in[3];
    int32_t out[3];
};

// Expected values from a python3 transcription of the mixer (integer division throughout).
TEST(EditorHelpers, ColorizeByLuminanceMixesTheTintByLuminance) {
    const TColorizeCase cases[] = {
        {{255, 0, 0}, {128, 128, 128}, {191, 64, 64}},
        {{0, 128, 255}, {200, 100, 50}, {44, 107, 169}},
        {{10, 250, 90}, {37, 219, 5}, {94, 210, 132}},
        {{255, 255, 255}, {60, 60, 60}, {105, 105, 105}},
        {{0, 0, 0}, {255, 255, 255}, {255, 255, 255}},  // white stays white
        {{77, 0, 200}, {0, 0, 0}, {0, 0, 0}},           // black stays black
    };
    for (const TColorizeCase& c : cases) {
        int32_t r = c.in[0], g = c.in[1], b = c.in[2];
        ColorizeByLuminance(c.tint[0], c.tint[1], c.tint[2], r, g, b);
        EXPECT_EQ((std::vector<int32_t>{r, g, b}), (std::vector<int32_t>(c.out, c.out + 3)))
            << c.in[0] << "," << c.in[1] << "," << c.in[2];
    }
}

TEST(EditorHelpers, SnapToGridStepRoundsHalvesToEven) {
    struct TCase {
        int32_t x, y, stepX, stepY, outX, outY;
    };
    const TCase cases[] = {
        {23, 37, 20, 20, 20, 40}, {30, 50, 20, 20, 40, 40},  // 1.5 -> 2, 2.5 -> 2
        {10, 30, 20, 20, 0, 40},                             // 0.5 -> 0
        {-30, 7, 20, 5, -40, 5}, {17, 17, 0, 1, 0, 17},      // a step of 0 gives 0
        {2000000000, 3, -5, 1, INT32_MIN, 3},                // no grid: clamped, not overflowed
    };
    for (const TCase& c : cases) {
        int32_t x = c.x, y = c.y;
        SnapToGridStep(x, y, c.stepX, c.stepY);
        EXPECT_EQ(std::make_pair(x, y), std::make_pair(c.outX, c.outY)) << c.x << "," << c.y;
    }
}

TEST(EditorHelpers, RotateBrushBufferSamplesBilinearlyInsideTheBorder) {
    const int32_t r = 4, size = 8;
    BrushShapeBuffer.assign(size, std::vector<int32_t>(size));
    for (int32_t x = 0; x < size; ++x)
        for (int32_t y = 0; y < size; ++y) BrushShapeBuffer[x][y] = ((x * 37 + y * 11) % 256) | 0x1200;  // low byte only

    // No turn: the inner cells are copied, the whole border is white.
    RotateBrushBuffer(r, 0.0f);
    ASSERT_EQ(RotatedBrushShape.size(), 8u);
    for (int32_t i = 0; i < size; ++i)
        for (int32_t j = 0; j < size; ++j) {
            const bool border = i == 0 || j == 0 || i == size - 1 || j == size - 1;
            EXPECT_EQ(RotatedBrushShape[i][j], border ? 255 : BrushShapeBuffer[i][j] & 0xFF) << i << "," << j;
        }

    // 0.3 radians, from a python3 transcription with single-precision coordinates.
    const int32_t expected[8][8] = {
        {255, 255, 255, 255, 255, 255, 255, 255}, {255, 255, 255, 255, 96, 117, 139, 255},
        {255, 63, 85, 106, 128, 149, 171, 255},   {255, 96, 117, 138, 160, 181, 203, 255},
        {255, 128, 149, 171, 192, 213, 235, 60},  {255, 255, 181, 203, 224, 181, 127, 50},
        {255, 255, 213, 235, 161, 22, 43, 65},    {255, 255, 175, 121, 63, 255, 255, 255},
    };
    RotateBrushBuffer(r, 0.3f);
    for (int32_t i = 0; i < size; ++i)
        for (int32_t j = 0; j < size; ++j) EXPECT_EQ(RotatedBrushShape[i][j], expected[i][j]) << i << "," << j;
}

class EditorHelpersDocument : public zt_test::EditingTest {};

TEST_F(EditorHelpersDocument, ComputeMaskBoundsFindsTheSetCellsInTheirArea) {
    PictureWidth = 100;
    PictureHeight = 80;
    TMaskArray mask(100, 80);
    mask.Fill(0);
    // Empty: the start values, minima above maxima.
    ComputeMaskBounds(mask, false);
    EXPECT_EQ((std::vector<int32_t>{MaskBoundsMinX, MaskBoundsMinY, MaskBoundsMaxX, MaskBoundsMaxY, MaskBoundsRight,
                                    MaskBoundsBottom}),
              (std::vector<int32_t>{99, 79, 0, 0, 1, 1}));

    mask[5][70] = 1;
    mask[40][12] = 1;
    mask[90][30] = 1;
    ComputeMaskBounds(mask, false);
    EXPECT_EQ((std::vector<int32_t>{MaskBoundsMinX, MaskBoundsMinY, MaskBoundsMaxX, MaskBoundsMaxY, MaskBoundsRight,
                                    MaskBoundsBottom}),
              (std::vector<int32_t>{5, 12, 90, 70, 91, 71}));
    // Within the work area the cells outside it do not count.
    WorkAreaLeft = 10, WorkAreaTop = 10, WorkAreaRight = 60, WorkAreaBottom = 60;
    ComputeMaskBounds(mask, true);
    EXPECT_EQ((std::vector<int32_t>{MaskBoundsMinX, MaskBoundsMinY, MaskBoundsMaxX, MaskBoundsMaxY}),
              (std::vector<int32_t>{40, 12, 40, 12}));
    // An area larger than the mask reads only the mask's cells.
    WorkAreaLeft = -5, WorkAreaTop = -5, WorkAreaRight = 500, WorkAreaBottom = 500;
    ComputeMaskBounds(mask, true);
    EXPECT_EQ((std::vector<int32_t>{MaskBoundsMinX, MaskBoundsMaxX, MaskBoundsMaxY}), (std::vector<int32_t>{5, 90, 70}));
}

TEST_F(EditorHelpersDocument, MakeRadialBrushShapeIsGreyInTheMiddleAndWhiteAtTheEdge) {
    TBitmap a, b;
    SetRandSeed(1234);
    MakeRadialBrushShape(a);
    SetRandSeed(1234);
    MakeRadialBrushShape(b);
    ASSERT_EQ(a.Width(), 162);
    ASSERT_EQ(a.Height(), 162);
    EXPECT_EQ(a.PixelFormat(), pf24bit);
    EXPECT_EQ(a.ScanLine(80)[3 * 80], 128);  // 0.5 * 255 = 127.5 rounds to even
    EXPECT_EQ(a.ScanLine(0)[0], 255);
    EXPECT_EQ(a.ScanLine(161)[3 * 161], 255);
    bool grain = false;
    for (int32_t y = 0; y < 162; ++y)
        for (int32_t x = 0; x < 162; ++x) {
            const uint8_t* p = a.ScanLine(y) + 3 * x;
            ASSERT_EQ(p[0], b.ScanLine(y)[3 * x]);  // the same seed, the same shape
            ASSERT_TRUE(p[0] == p[1] && p[1] == p[2]);
            // Between the smooth level and the smooth level with the whole grain.
            const double d = std::hypot(x - 80, y - 80);
            const double low = std::min(1.0, 0.5 + 0.55 * d / 81), high = std::min(1.0, low + 0.25 * d / 81);
            ASSERT_GE(p[0], std::floor(low * 255)) << x << "," << y;
            ASSERT_LE(p[0], std::ceil(high * 255)) << x << "," << y;
            if (std::abs(p[0] - low * 255) > 2) grain = true;
        }
    EXPECT_TRUE(grain);
}

TEST_F(EditorHelpersDocument, TheObjectFileRoundTripsAndAMissingOneIsEmpty) {
    TBitmap loaded;
    MakeFilled(loaded, pf8bit, 3, 3, 9);
    LoadObjectBitmap(&loaded);
    EXPECT_EQ(loaded.Width(), 0);
    EXPECT_EQ(loaded.PixelFormat(), pf24bit);
    LoadObjectBitmap(nullptr);

    TBitmap object;
    MakeFilled(object, pf24bit, 10, 4, 77);
    int32_t arrived = 0;
    const zt_test::TScopedValue keepHook(ObjectArrivedHook);
    ObjectArrivedHook = [&](TBitmap& b) { arrived = b.Width(); };
    SaveObjectBitmap(object);
    EXPECT_EQ(arrived, 10);
    EXPECT_EQ(ObjectBitmapFileName(), WorkDir + "oggetto.bmp");
    LoadObjectBitmap(&loaded);
    EXPECT_EQ(loaded.Width(), 10);
    EXPECT_EQ(loaded.ScanLine(3)[29], 77);
}

// An object whose colour half is one grey and whose mask half is another.
void MakeObject(TBitmap& object, int32_t halfWidth, int32_t height, int32_t extraColumns) {
    MakeFilled(object, pf24bit, 2 * halfWidth + extraColumns, height, 200);
    for (int32_t y = 0; y < height; ++y)
        std::fill_n(object.ScanLine(y) + 3 * halfWidth, 3 * (halfWidth + extraColumns), uint8_t{0});
}

TEST_F(EditorHelpersDocument, ObjectHalvesKeepTheirSidesThroughResizeAndTurn) {
    struct TCase {
        int32_t method;
        int32_t width, height;
        int32_t expectWidth, expectHeight;
    };
    // An odd object loses its last column; an unknown method keeps the size.
    for (const TCase& c : {TCase{0, 12, 6, 12, 6}, TCase{3, 5, 9, 5, 9}, TCase{5, 7, 7, 7, 7}, TCase{9, 12, 6, 6, 4}}) {
        TBitmap object;
        MakeObject(object, 6, 4, 1);
        ApplyEffectToObjectHalves(object, c.width, c.height, c.method, 1);
        ASSERT_EQ(object.Width(), 2 * c.expectWidth) << c.method;
        ASSERT_EQ(object.Height(), c.expectHeight) << c.method;
        const int32_t half = c.expectWidth;
        EXPECT_EQ(object.ScanLine(c.expectHeight / 2)[3 * (half / 2)], 200) << c.method;
        EXPECT_EQ(object.ScanLine(c.expectHeight / 2)[3 * (half + half / 2)], 0) << c.method;
    }

    // An object one column wide has no halves: it ends empty.
    TBitmap thin;
    MakeFilled(thin, pf24bit, 1, 5, 9);
    ApplyEffectToObjectHalves(thin, 4, 4, 0, 1);
    EXPECT_EQ(thin.Width(), 0);

    // A quarter turn swaps the halves' sides; the colour stays left of the mask.
    TBitmap object;
    MakeObject(object, 6, 4, 1);
    RotateObjectHalves(object, 90);
    ASSERT_EQ(object.Width(), 8);
    ASSERT_EQ(object.Height(), 6);
    for (int32_t y = 1; y < 5; ++y) {
        EXPECT_EQ(object.ScanLine(y)[3 * 2], 200) << y;
        EXPECT_EQ(object.ScanLine(y)[3 * 6], 0) << y;
    }
}

TEST_F(EditorHelpersDocument, LoadSelectionMaskReadsEveryPictureFormatByItsGreyLevel) {
    // Selected strictly below the threshold; what the picture does not cover stays clear.
    struct TCase {
        TPixelFormat format;
        uint8_t value;
        uint8_t selected;
    };
    for (const TCase& c : {TCase{pf8bit, 251, 1}, TCase{pf8bit, 252, 0}, TCase{pf24bit, 251, 1},
                           TCase{pf24bit, 252, 0}, TCase{pf32bit, 0, 1}, TCase{pf32bit, 255, 0}}) {
        TBitmap picture;
        MakeFilled(picture, c.format, 5, 4, c.value);
        LoadSelectionMask(picture, 252);
        EXPECT_EQ(SelectionMask[4][3], c.selected) << c.format << " " << int(c.value);
        // The cell that one byte per pixel would have read from the second pixel's bytes.
        EXPECT_EQ(SelectionMask[0][0], c.selected) << c.format;
        EXPECT_EQ(SelectionMask[5][0], 0);
        EXPECT_EQ(SelectionMask[0][4], 0);
    }
    // A 24-bit picture with distinct pixels: the mask follows the pixels, not their bytes.
    TBitmap picture;
    MakeFilled(picture, pf24bit, 3, 1, 255);
    std::fill_n(picture.ScanLine(0) + 3 * 2, 3, uint8_t{0});
    LoadSelectionMask(picture, 252);
    EXPECT_EQ((std::vector<int>{SelectionMask[0][0], SelectionMask[1][0], SelectionMask[2][0]}),
              (std::vector<int>{0, 0, 1}));
}

}  // namespace
