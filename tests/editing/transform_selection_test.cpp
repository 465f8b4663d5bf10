/*
 * Checks how a selection is scaled and turned, and how the percentages for fitting a frame are
 * worked out. The selection exists twice: as a grey picture in a file, where 0 is selected and 255
 * is not, and as the hard mask in memory. TransformSelection starts from the file; a preview
 * changes only the mask, while applying also writes the file. The tests therefore set the picture
 * size, store a selection, transform it and then look at the mask, the file or both.
 */
#include <gtest/gtest.h>

#include "editing/selection.h"
#include "editing/selection_commands.h"
#include "editing/transform_selection.h"
#include "tests/editing/editing_fixture.h"

using zt_test::EditingTest;
using zt_test::MakeFilled;

namespace {

class TransformSelectionTest : public EditingTest {
protected:
    // The base set-up runs first, so the selection state set here is not overwritten by it.
    void SetUp() override {
        EditingTest::SetUp();
        SelectionActive = true;
        SelectionHooks = {};
    }
    static void Size(int32_t w, int32_t h) {
        MakeFilled(BackgroundBitmap, pf24bit, w, h, 0);
        PictureWidth = w;
        PictureHeight = h;
    }
    // Writes the selection to the file and loads the mask from the same picture, so the two agree
    // at the start. The tests call Size before it; value is then asked for each pixel.
    template <typename F>
    static void Store(F value) {
        TBitmap picture;
        NewSelectionPicture(picture);
        for (int32_t y = 0; y < picture.Height(); ++y)
            for (int32_t x = 0; x < picture.Width(); ++x) picture.ScanLine(y)[x] = value(x, y);
        picture.SaveToFile(SelectionPictureFile());
        LoadSelectionMask(picture, kSelectionThreshold);
    }
    // Reads the file again on every call, so it shows what was stored and not what the mask holds.
    static uint8_t StoredAt(int32_t x, int32_t y) {
        TBitmap picture;
        picture.LoadFromFile(SelectionPictureFile());
        return picture.ScanLine(y)[x];
    }
    // The mask is indexed column first, but the text is built row by row so that it reads like the
    // picture.
    static std::string MaskText() {
        std::string text;
        for (int32_t y = 0; y < SelectionMask.Height(); ++y) {
            for (int32_t x = 0; x < SelectionMask.Width(); ++x) text += SelectionMask[x][y] ? '#' : '.';
            text += '\n';
        }
        return text;
    }
};

TEST_F(TransformSelectionTest, ThePreviewScalesByNearestNeighbourTowardTheTopLeftAndStoresNothing) {
    Size(9, 2);
    // At 200 % column 4 reads Round(2.25) = 2, still selected, and column 5 reads Round(2.75) = 3,
    // which is not.
    Store([](int32_t x, int32_t) -> uint8_t { return x < 3 ? 0 : 255; });
    // The nearest-neighbour resize reads source column Round((x + 0.499) × 9 / 18): columns
    // 0..4 come from the three selected ones, and only hard values arise.
    ASSERT_TRUE(TransformSelection(200, 100, 0, false));
    EXPECT_EQ(MaskText(), "#####....\n#####....\n");
    // 300 %: the left third stretched over (nearly) the whole width.
    ASSERT_TRUE(TransformSelection(300, 100, 0, false));
    EXPECT_EQ(MaskText(), "########.\n########.\n");
    EXPECT_EQ(StoredAt(5, 0), 255) << "a preview leaves the stored selection";
    // Each preview starts again from the stored picture, not from the last preview.
    ASSERT_TRUE(TransformSelection(50, 100, 0, false));
    // Halving the eight columns of the last preview would leave about four, not one.
    EXPECT_EQ(MaskText().substr(0, 10), "#........\n");
    ReloadSelectionMask();
    EXPECT_EQ(MaskText(), "###......\n###......\n");
}

TEST_F(TransformSelectionTest, ApplyResamplesWithBSplineAndStoresTheResult) {
    Size(12, 4);
    Store([](int32_t x, int32_t) -> uint8_t { return x < 3 ? 0 : 255; });
    ASSERT_TRUE(TransformSelection(200, 100, 0, true));
    // B-spline softens the edge: values between the two appear, nearest neighbour has none.
    bool soft = false;
    for (int32_t x = 0; x < 12; ++x) soft |= StoredAt(x, 1) > 0 && StoredAt(x, 1) < 255;
    EXPECT_TRUE(soft);
    // Both columns lie well away from the softened edge, which falls near column 6, so the filter
    // cannot tip them.
    EXPECT_EQ(SelectionMask[1][1], 1);
    EXPECT_EQ(SelectionMask[10][1], 0);
}

TEST_F(TransformSelectionTest, ZeroPercentEmptiesTheSelection) {
    Size(6, 4);
    // Everything is selected, so any pixel the transform fails to clear shows up.
    Store([](int32_t, int32_t) -> uint8_t { return 0; });
    for (auto [w, h] : {std::pair{0, 100}, std::pair{100, 0}}) {
        ASSERT_TRUE(TransformSelection(w, h, 0, false));
        EXPECT_EQ(MaskText(), "......\n......\n......\n......\n");
    }
    ASSERT_TRUE(TransformSelection(0, 100, 30, true));
    // Applying has to empty the file as well: this pixel was stored as 0.
    EXPECT_EQ(StoredAt(0, 0), 255);
}

TEST_F(TransformSelectionTest, HalfATurnTurnsAboutThePicturesCentre) {
    Size(8, 6);
    Store([](int32_t x, int32_t y) -> uint8_t { return x < 2 && y < 2 ? 0 : 255; });
    ASSERT_TRUE(TransformSelection(100, 100, 180, false));
    // In a picture of 8 by 6 a half turn sends x to 7 - x and y to 5 - y, so the corner at 0 and 1
    // lands on columns 6 and 7, rows 4 and 5.
    EXPECT_EQ(MaskText(), "........\n........\n........\n........\n......##\n......##\n");
}

TEST_F(TransformSelectionTest, TheResultIsReadAt254) {
    Size(3, 1);
    // The columns hold 252, 253 and 254. Values below 254 count as selected, and the file keeps
    // 253 instead of a hardened 0.
    Store([](int32_t x, int32_t) -> uint8_t { return static_cast<uint8_t>(252 + x); });
    ASSERT_TRUE(TransformSelection(100, 100, 0, true));
    EXPECT_EQ(MaskText(), "##.\n");
    EXPECT_EQ(StoredAt(1, 0), 253);
}

TEST_F(TransformSelectionTest, WithoutASelectionPictureNothingHappens) {
    Size(3, 1);
    // SelectionActive is true from the set-up, so it is the missing picture alone that makes the
    // call fail.
    EXPECT_FALSE(TransformSelection(100, 100, 10, true));
}

TEST(AdaptToFrameMaths, TheSlidersStretchTheFrameAndMakeRoomBeyond300) {
    struct Case {
        int32_t bw, bh, w, h;
        // Each percentage is bw × 100 / w or bh × 100 / h, so 100 over 25 gives 400. A slider's
        // maximum stays at 300 until its value passes it and then grows to that value.
        TAdaptToFrame expected;
    } cases[] = {
        {100, 80, 100, 80, {100, 100, 300, 300}},
        {100, 80, 50, 80, {200, 100, 300, 300}},
        {100, 80, 25, 20, {400, 400, 400, 400}},
        {1, 5, 8, 2, {12, 250, 300, 300}},    // 12.5 -> 12 (halves to even)
        {3, 7, 8, 2, {38, 350, 300, 350}},    // 37.5 -> 38
    };
    for (const Case& c : cases) {
        TAdaptToFrame result;
        ASSERT_TRUE(AdaptToFrame(c.bw, c.bh, c.w, c.h, 300, 300, result));
        EXPECT_EQ(result, c.expected) << c.w << "x" << c.h;
    }
    TAdaptToFrame result;
    EXPECT_TRUE(AdaptToFrame(100, 80, 10, 80, 500, 300, result));
    EXPECT_EQ(result.WidthMax, 1000);
    EXPECT_EQ(result.HeightMax, 300);
    // A zero size would mean dividing by zero, so the function reports failure instead.
    EXPECT_FALSE(AdaptToFrame(100, 80, 0, 80, 300, 300, result));
}

}  // namespace
