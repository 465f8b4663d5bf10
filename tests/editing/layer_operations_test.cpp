// The image-layer operations on a document without a window: the refusal at the limit, the
// unique names, deletion with its renumbering, exchange, positions, merging and the handle
// hit test.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>

#include "editing/image_layers.h"
#include "editing/selection.h"
#include "editing/text_layer_commands.h"
#include "effects/bitmap_editor.h"
#include "effects/resample32.h"
#include "platform/exception.h"
#include "editing_fixture.h"
#include "io/editor/picture_loader.h"  // LoadPngWithAlpha
#include "tests/scoped_value.h"
#include "tests/shell/scripted_dialogs.h"
#include "tests/test_tools.h"

using zt_test::MakeFilled;

namespace {

// A 32-bit layer picture of one colour and one transparency byte (0 opaque).
void Layer32(TBitmap& bitmap, int32_t width, int32_t height, uint8_t grey, uint8_t transparency = 0) {
    // The fill sets format, size and colour, so it has to run before the loop, which overwrites
    // each pixel's fourth byte. That keeps the transparency independent of the grey value.
    MakeFilled(bitmap, pf32bit, width, height, grey);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) bitmap.ScanLine(y)[4 * x + 3] = transparency;
}

// The base fixture supplies an 8 x 6 background and a work area whose exclusive right and bottom
// edges are 8 and 6. Many expected numbers below rest on that, for example 8 - 4 = 4 for a layer 4
// wide aligned to the right.
class LayerOperations : public zt_test::EditingTest {
protected:
    void SetUp() override {
        EditingTest::SetUp();
        LayerHooks = {};
        CurrentGroup.clear();
        SelectionActive = false;
    }
    void TearDown() override {
        // A hook may be a lambda that captured a local of the test body, such as listReset in the
        // delete-all test. That local is gone by now, so the hooks are emptied before the base
        // class tears down.
        LayerHooks = {};
        CurrentGroup.clear();
        EditingTest::TearDown();
    }
    // Adds a layer of that grey at (x, y).
    void Add(const std::string& name, uint8_t grey, int32_t x = 0, int32_t y = 0, int32_t w = 4, int32_t h = 3) {
        TBitmap picture;
        Layer32(picture, w, h, grey);
        // A failed ASSERT in this helper returns from the helper alone; the calling test carries
        // on with one layer fewer.
        ASSERT_TRUE(AddImageLayer(picture, -1, name));
        // The position goes straight into the tables after the layer exists, because adding it
        // assigns a position of its own. Writing the tables records no undo step, which the tests
        // that check UndoRing.Index() depend on.
        LayerX[LayerCount] = x;
        LayerY[LayerCount] = y;
    }
    // The first byte of layer i's work file.
    uint8_t FileGrey(int32_t i) {
        // The picture is read from disk through LayerFilePath, so a renumbering test can see
        // whether the file followed its table entries.
        TBitmap picture;
        picture.LoadFromFile(LayerFilePath(i));
        return picture.ScanLine(0)[0];
    }
    // Answers are queued here before the call that will ask, and the texts shown are read back
    // afterwards.
    TScriptedDialogs dialogs;
    // The program's layer resizer comes back after every test, whatever the test put there.
    zt_test::TScopedValue<TLayerResizer> fResizer{LayerBitmapResizer};
};

TEST_F(LayerOperations, TheSixtiethLayerIsRefusedWithTheExactTextAndNothingChanges) {
    // Only the name table is filled and no picture files are written, so the folder must still be
    // empty after the refusal. The loop stops at kMaxImageLayers, and entry 60 is expected to be
    // empty afterwards, so the limit lies below 60.
    for (int i = 1; i <= kMaxImageLayers; ++i) LayerNames[i] = "l" + std::to_string(i);
    LayerCount = kMaxImageLayers;
    CurrentLayer = 3;
    TBitmap picture;
        Layer32(picture, 2, 2, 9);
    dialogs->Answer(mrOk);
    EXPECT_FALSE(AddImageLayer(picture, -1, "newlayer"));
    ASSERT_EQ(dialogs->MessageTexts().size(), 1u);
    EXPECT_EQ(dialogs->MessageTexts()[0],
              "Cannot create more than 60 layers !, sorry (if you really need to build more layers contact the "
              "author of the program");
    EXPECT_EQ(dialogs->Shown()[0].Type, mtInformation);
    EXPECT_EQ(LayerCount, kMaxImageLayers);
    EXPECT_EQ(CurrentLayer, 3);
    EXPECT_TRUE(LayerNames[60].empty());
    EXPECT_TRUE(std::filesystem::is_empty(fFolder));
}

TEST_F(LayerOperations, ANewLayerTakesItsPositionSizeAndASplitPictureIsJoined) {
    Add("first", 10, 7, 5);
    TBitmap split;
    MakeFilled(split, pf24bit, 6, 2, 40);  // 3 x 2 layer: colour 40, transparency 40
    // The second argument chooses where the position comes from: 1 copies layer 1's (7, 5), and -2
    // further down copies the current text layer's (-4, 11).
    ASSERT_TRUE(AddImageLayer(split, 1, "second"));
    EXPECT_EQ(LayerCount, 2);
    EXPECT_EQ(CurrentLayer, 2);
    EXPECT_EQ(LayerX[2], 7);
    EXPECT_EQ(LayerY[2], 5);
    // The split picture is 6 wide with colour on the left and transparency on the right, so the
    // joined layer is 6 / 2 = 3 wide.
    EXPECT_EQ(LayerWidth[2], 3);
    EXPECT_EQ(LayerHeight[2], 2);
    EXPECT_TRUE(LayerVisible[2]);
    TBitmap stored;
    stored.LoadFromFile(LayerFilePath(2));
    ASSERT_EQ(stored.PixelFormat(), pf32bit);
    EXPECT_EQ(stored.Width(), 3);
    EXPECT_EQ(stored.ScanLine(0)[3], 40);
    TextLayerX[1] = -4;
    TextLayerY[1] = 11;
    CurrentTextLayer = 1;
    TBitmap third;
        Layer32(third, 1, 1, 0);
    ASSERT_TRUE(AddImageLayer(third, -2, "third"));
    EXPECT_EQ(LayerX[3], -4);
    EXPECT_EQ(LayerY[3], 11);
}

struct NameCase {
    // These names fill layers 1 to n, and the asked name then goes to layer n + 1.
    std::vector<std::string> existing;
    std::string asked, expected;
};

// Cleaning comes before the comparison: "a:b" becomes "a_b", which is taken, so the result is
// "a_b1". The suffix is the lowest free number from 1 up, so with "sky" and "sky2" present the new
// layer gets "sky1".
TEST_F(LayerOperations, NamesAreCleanedAndMadeUniqueAgainstTheOtherLayers) {
    const NameCase cases[] = {
        {{}, "sky", "sky"},
        {{"sky"}, "sky", "sky1"},
        {{"sky", "sky1"}, "sky", "sky2"},
        {{"sky", "sky2"}, "sky", "sky1"},
        {{"Sky"}, "sky", "sky"},  // exact comparison
        {{}, "a:b?c", "a_b_c"},
        {{}, "x\"*/<>\\|", "x_______"},
        {{"a_b"}, "a:b", "a_b1"},
        {{}, "maskobj", "maskobj"},
    };
    for (const NameCase& c : cases) {
        // Without this, names from a longer earlier case would still be in the tables.
        ClearLayerTables();
        LayerCount = static_cast<int32_t>(c.existing.size()) + 1;
        for (size_t i = 0; i < c.existing.size(); ++i) LayerNames[i + 1] = c.existing[i];
        MakeUniqueLayerName(LayerCount, c.asked);
        EXPECT_EQ(LayerNames[LayerCount], c.expected) << c.asked;
        // The work file never takes the display name.
        EXPECT_EQ(LayerFileNames[LayerCount].rfind("zlayer", 0), 0u) << c.asked;
    }
}

TEST_F(LayerOperations, DeletingLayerTwoOfFourRenumbersUndoSlotsGroupAndTables) {
    // Every table of a layer follows its picture down, each with a value of its own per layer.
    for (uint8_t g : {10, 20, 30, 40}) {
        // Each value derives from the grey: 20 gives x 20, y 2, width 6 and height 5, then
        // transparency 10 and blend mode 2. A table that failed to move down would show a
        // neighbour's number.
        Add("L" + std::to_string(g), g, g, g / 10, 4 + g / 10, 3 + g / 10);
        LayerTransparency[LayerCount] = g / 2;
        LayerVisible[LayerCount] = g != 30;
        LayerBlendMode[LayerCount] = g / 10;
    }
    // The slots are set by hand to cover each outcome of deleting layer 2: its own step is marked
    // deleted, 3 and 4 drop to 2 and 3, and the background (0) and layer 1 keep their numbers.
    UndoSlots[5].Layer = 2;
    UndoSlots[6].Layer = 3;
    UndoSlots[7].Layer = 4;
    UndoSlots[8].Layer = 0;
    UndoSlots[9].Layer = 1;
    CurrentGroup = {1, 2, 4};
    CurrentLayer = 2;
    // The path has to be taken before the deletion. Afterwards layer 2 is the former layer 3 with
    // its own work file, so LayerFilePath(2) names a different file.
    const std::string deletedFile = LayerFilePath(2);
    dialogs->Answer(mrYes);
    ASSERT_TRUE(DeleteCurrentImageLayer());
    EXPECT_EQ(dialogs->MessageTexts()[0],
              "Are you sure you want to delete the current layer (this cannot be undone) ?");
    EXPECT_EQ(UndoSlots[5].Layer, kDeletedLayer);
    EXPECT_EQ(UndoSlots[6].Layer, 2);
    EXPECT_EQ(UndoSlots[7].Layer, 3);
    EXPECT_EQ(UndoSlots[8].Layer, 0);
    EXPECT_EQ(UndoSlots[9].Layer, 1);
    // Member 2 drops out and member 4 becomes 3.
    EXPECT_EQ(CurrentGroup, (std::vector<int32_t>{1, 3}));
    EXPECT_EQ(LayerCount, 3);
    EXPECT_EQ(CurrentLayer, 1);
    EXPECT_FALSE(std::filesystem::exists(deletedFile));
    const std::string names[] = {"L10", "L30", "L40"};
    const uint8_t greys[] = {10, 30, 40};
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(LayerNames[i], names[i - 1]);
        EXPECT_EQ(LayerX[i], greys[i - 1]);
        EXPECT_EQ(LayerY[i], greys[i - 1] / 10);
        EXPECT_EQ(LayerWidth[i], 4 + greys[i - 1] / 10);
        EXPECT_EQ(LayerHeight[i], 3 + greys[i - 1] / 10);
        EXPECT_EQ(LayerTransparency[i], greys[i - 1] / 2);
        EXPECT_EQ(LayerVisible[i], greys[i - 1] != 30);
        EXPECT_EQ(LayerBlendMode[i], greys[i - 1] / 10);
        EXPECT_EQ(FileGrey(i), greys[i - 1]);
    }
    // The entry freed at the top must be cleared, not left as a second copy of layer 4.
    EXPECT_TRUE(LayerNames[4].empty());
}

TEST_F(LayerOperations, AnUndoStepOfAMovedDownLayerRestoresThatLayer) {
    for (uint8_t g : {10, 20, 30}) Add("L" + std::to_string(g), g, 1, 1);
    CurrentLayer = 3;
    PositionCurrentLayer(TLayerPosition::AlignRight);  // a step of layer 3 at (1, 1)
    // The right edge 8 minus the width 4 gives x 4.
    ASSERT_EQ(LayerX[3], 4);
    CurrentLayer = 2;
    dialogs->Answer(mrYes);
    ASSERT_TRUE(DeleteCurrentImageLayer());
    ASSERT_EQ(LayerX[2], 4);
    Undo2Click();
    ASSERT_TRUE(WaitForUndoSaves());
    // The step was recorded for layer 3, which is layer 2 since the deletion. Had the step kept
    // its old number, x here would still be 4.
    EXPECT_EQ(LayerX[2], 1);
    EXPECT_EQ(FileGrey(2), 30);
}

TEST_F(LayerOperations, AMergedLayerShownAgainByUndoIsTheSameLayerAfterOneBelowIsDeleted) {
    for (uint8_t g : {10, 20, 30}) Add("L" + std::to_string(g), g, 1, 1);
    CurrentLayer = 3;
    ASSERT_TRUE(MergeCurrentLayerWithBackground());  // L30 hidden
    // Merging leaves the background current, so the layer to delete has to be chosen again.
    CurrentLayer = 1;
    dialogs->Answer(mrYes);
    ASSERT_TRUE(DeleteCurrentImageLayer());  // L30 is layer 2 now
    ASSERT_FALSE(LayerVisible[2]);
    Undo2Click();
    ASSERT_TRUE(WaitForUndoSaves());
    // The merge step remembers which layer it hid. That number must drop from 3 to 2 with the
    // deletion, or undo would show the wrong layer.
    EXPECT_TRUE(LayerVisible[2]);
    EXPECT_EQ(LayerNames[2], "L30");
    EXPECT_TRUE(LayerVisible[1]);
}

TEST_F(LayerOperations, DeletingTheTopLayerMarksOnlyItsStepsAndNoKeepsEverything) {
    Add("a", 1);
    Add("b", 2);
    UndoSlots[3].Layer = 2;
    UndoSlots[4].Layer = 1;
    dialogs->Answer(mrNo);
    // Add leaves the newest layer current, so the question is about "b", which is layer 2.
    EXPECT_FALSE(DeleteCurrentImageLayer());
    EXPECT_EQ(LayerCount, 2);
    dialogs->Answer(mrYes);
    ASSERT_TRUE(DeleteCurrentImageLayer());
    EXPECT_EQ(UndoSlots[3].Layer, kDeletedLayer);
    EXPECT_EQ(UndoSlots[4].Layer, 1);
    EXPECT_EQ(LayerNames[1], "a");
    // No answer is queued for this call because the background is refused before any question.
    CurrentLayer = 0;
    EXPECT_FALSE(DeleteCurrentImageLayer());  // the background is never deleted, nothing asked
}

TEST_F(LayerOperations, DeleteAllForgetsEveryLayerStepAndTheGroup) {
    Add("a", 1);
    Add("b", 2);
    TextLayerCount = 2;
    CurrentTextLayer = 1;
    TextLayerText[1] = "hello";
    // This is a real step with a saved picture of "a". The two slots below are only labelled by
    // hand, one for the background, which must survive, and one for layer 2.
    SaveUndoStep(1);  // a step of layer 1 ("a")
    const int32_t step = UndoRing.Index();
    ASSERT_TRUE(WaitForUndoSaves());
    UndoSlots[100].Layer = 0;
    UndoSlots[101].Layer = 2;
    CurrentGroup = {1, 2};
    bool listReset = false;
    LayerHooks.ResetLayerLists = [&] { listReset = true; };
    dialogs->Answer(mrYes);
    ASSERT_TRUE(DeleteAllLayers());
    EXPECT_EQ(dialogs->MessageTexts()[0],
              "Are you sure you want to delete all Image and Text Layers (This cannot be undone !) ?");
    EXPECT_TRUE(listReset);
    // None of these counters goes below zero in normal use, so a sum of 0 means that each is 0.
    EXPECT_EQ(LayerCount + TextLayerCount + CurrentLayer + CurrentTextLayer, 0);
    EXPECT_EQ(UndoSlots[step].Layer, kDeletedLayer);
    EXPECT_EQ(UndoSlots[100].Layer, 0);
    EXPECT_EQ(UndoSlots[101].Layer, kDeletedLayer);
    EXPECT_TRUE(CurrentGroup.empty());
    EXPECT_TRUE(TextLayerText[1].empty());
    EXPECT_FALSE(std::filesystem::exists(fFolder / "zlayer1.bmp"));
    EXPECT_FALSE(std::filesystem::exists(fFolder / "zlayer2.bmp"));
    // A new layer afterwards is not overwritten by the old layer's step.
    Add("c", 3);
    // The old step belonged to layer 1, a number that "c" now holds. Since the step is marked
    // deleted, undo must leave the grey at 3 and not bring back 1.
    Undo2Click();
    ASSERT_TRUE(WaitForUndoSaves());
    EXPECT_EQ(FileGrey(1), 3);
}

struct PositionCase {
    TLayerPosition position;
    int32_t x, y;
};

TEST_F(LayerOperations, PositionsAreRelativeToTheWorkAreaAndTruncateTowardZero) {
    // Work area (1, 1)-(8, 6): 7 x 5. Layer 10 x 2: (7 - 10) div 2 = -1, not -2.
    WorkAreaLeft = WorkAreaTop = 1;
    // Centred, x is 1 + (7 - 10) div 2 = 1 - 1 = 0, where rounding down would give -1, and y is 1
    // + (5 - 2) div 2 = 2. Aligned right, x is 8 - 10 = -2; aligned to the bottom, y is 6 - 2 = 4.
    const PositionCase cases[] = {
        {TLayerPosition::Center, 0, 2},          {TLayerPosition::CenterHorizontally, 0, 3},
        {TLayerPosition::CenterVertically, 3, 2}, {TLayerPosition::AlignLeft, 1, 3},
        {TLayerPosition::AlignRight, -2, 3},      {TLayerPosition::AlignTop, 3, 1},
        {TLayerPosition::AlignBottom, 3, 4},
    };
    Add("wide", 5, 3, 3, 10, 2);
    for (const PositionCase& c : cases) {
        // The reset writes the tables directly, so it adds no step and the seven cases leave the
        // index at exactly 7.
        LayerX[1] = LayerY[1] = 3;
        PositionCurrentLayer(c.position);
        EXPECT_EQ(LayerX[1], c.x) << static_cast<int>(c.position);
        EXPECT_EQ(LayerY[1], c.y) << static_cast<int>(c.position);
    }
    EXPECT_EQ(UndoRing.Index(), 7);  // a step before each
}

TEST_F(LayerOperations, BringToFrontExchangesWithTheTopLayerAndItsStepsAndGroup) {
    for (uint8_t g : {1, 2, 3}) Add("L" + std::to_string(g), g, g);
    UndoSlots[1].Layer = 1;
    UndoSlots[2].Layer = 3;
    CurrentGroup = {1, 2};
    CurrentLayer = 1;
    // The layer changes places with the top one and the layers between keep their numbers, so 1,
    // 2, 3 becomes 3, 2, 1 and not 2, 3, 1.
    BringImageLayerToFront();
    EXPECT_EQ(CurrentLayer, 3);
    EXPECT_EQ(LayerNames[3], "L1");
    EXPECT_EQ(LayerNames[1], "L3");
    EXPECT_EQ(FileGrey(3), 1);
    EXPECT_EQ(UndoSlots[1].Layer, 3);
    EXPECT_EQ(UndoSlots[2].Layer, 1);
    // Member 1 is renumbered where it stands in the list; the group is not sorted again.
    EXPECT_EQ(CurrentGroup, (std::vector<int32_t>{3, 2}));
    BringImageLayerToFront();  // already on top: nothing
    EXPECT_EQ(LayerNames[3], "L1");
    SendImageLayerToBack();
    EXPECT_EQ(LayerNames[1], "L1");
    EXPECT_EQ(CurrentLayer, 1);
}

TEST_F(LayerOperations, MergeDrawsAVisibleLayerInsideTheWorkAreaAndHidesIt) {
    // The layer covers columns 2 to 5 and rows 1 to 4. The work area set below leaves columns 3 to
    // 5 and rows 2 and 3, as its bottom edge 4 is exclusive.
    Add("a", 200, 2, 1, 4, 4);  // rows 1 to 4
    WorkAreaLeft = 3;  // the layer's first column lies outside
    WorkAreaTop = 2;   // and so do its first and last rows
    WorkAreaBottom = 4;
    ASSERT_TRUE(MergeCurrentLayerWithBackground());
    EXPECT_FALSE(LayerVisible[1]);
    EXPECT_EQ(CurrentLayer, 0);
    EXPECT_EQ(BackgroundBitmap.ScanLine(2)[3 * 2], 0);
    EXPECT_EQ(BackgroundBitmap.ScanLine(1)[3 * 3], 0);
    EXPECT_EQ(BackgroundBitmap.ScanLine(2)[3 * 3], 200);
    EXPECT_EQ(BackgroundBitmap.ScanLine(3)[3 * 5], 200);
    EXPECT_EQ(BackgroundBitmap.ScanLine(4)[3 * 5], 0);
    CurrentLayer = 1;
    EXPECT_FALSE(MergeCurrentLayerWithBackground());  // hidden: nothing, no step
    // The first merge recorded one step; the refused one must not add another, or the undo below
    // would take back nothing visible.
    EXPECT_EQ(UndoRing.Index(), 1);
    Undo2Click();
    ASSERT_TRUE(WaitForUndoSaves());
    // Undo has to restore both parts of the merge, the background pixels and the layer's
    // visibility, and redo has to repeat both.
    EXPECT_EQ(BackgroundBitmap.ScanLine(2)[3 * 3], 0);
    EXPECT_TRUE(LayerVisible[1]);  // the layer shows again over the background it left
    Redo2Click();
    ASSERT_TRUE(WaitForUndoSaves());
    EXPECT_EQ(BackgroundBitmap.ScanLine(2)[3 * 3], 200);
    EXPECT_FALSE(LayerVisible[1]);
}

TEST_F(LayerOperations, MergeInNormalModeMatchesImageMagicksComposite) {
    const std::string folder = fFolder.string() + "/";
    // ImageMagick draws a 60 % opaque layer over a gradient at (2, 1); alpha 153 is stored as
    // 255 - 153 in the layer's fourth byte.
    zt_test::RunRequired("convert -size 8x6 gradient:blue-yellow -type TrueColor BMP3:" + folder + "bg.bmp");
    zt_test::RunRequired("convert -size 4x3 xc:'rgba(200,50,10,0.6)' PNG32:" + folder + "layer.png");
    zt_test::RunRequired("convert " + folder + "bg.bmp " + folder +
                         "layer.png -geometry +2+1 -composite -type TrueColor BMP3:" + folder + "expected.bmp");
    BackgroundBitmap.LoadFromFile(folder + "bg.bmp");
    ASSERT_EQ(BackgroundBitmap.PixelFormat(), pf24bit);
    TBitmap layer, expected;
    LoadPngWithAlpha(layer, folder + "layer.png");
    // An opacity of 0.6 is alpha 153, and the fourth byte holds transparency, so 102 is stored.
    ASSERT_EQ(layer.ScanLine(0)[3], 255 - 153);
    ASSERT_TRUE(AddImageLayer(layer, -1, "layer"));
    LayerX[1] = 2;
    LayerY[1] = 1;
    ASSERT_TRUE(MergeCurrentLayerWithBackground());
    expected.LoadFromFile(folder + "expected.bmp");
    // The whole 8 x 6 picture is compared, so pixels outside the layer must be unchanged too. A
    // difference of 1 allows for the two programs rounding the blend differently.
    for (int32_t y = 0; y < 6; ++y)
        for (int32_t i = 0; i < 3 * 8; ++i)
            EXPECT_NEAR(BackgroundBitmap.ScanLine(y)[i], expected.ScanLine(y)[i], 1) << "row " << y << " byte " << i;
}

TEST_F(LayerOperations, HandleToleranceFollowsTheZoomWithinOneToTen) {
    // The tolerance is 4 / zoom, rounded half to even and then held within 1 to 10. Zoom 0.25
    // gives 16, cut to 10, and zoom 8 gives 0.5, which rounds to 0 and is raised to 1.
    const std::pair<double, int32_t> cases[] = {{0.25, 10}, {0.1, 10}, {0.5, 8}, {1, 4}, {2, 2},
                                                {8, 1},     {1.6, 2},  {3, 1}};  // 2.5 -> 2, 1.33 -> 1
    for (const auto& [zoom, tolerance] : cases) EXPECT_EQ(LayerHandleTolerance(zoom), tolerance) << zoom;
}

TEST_F(LayerOperations, HandlesAreFoundInTheirOrder) {
    EXPECT_EQ(HitLayerHandle(0, 0), 0);  // no layer
    // The handles sit on the layer's own pixels: the last column is 5 + 10 - 1 = 14, the last row
    // 5 + 6 - 1 = 10, and the middles are 5 + 10 / 2 = 10 and 5 + 6 / 2 = 8.
    Add("a", 1, 5, 5, 10, 6);
    // A distance equal to the tolerance is already a miss, which is why (6, 8), one pixel from the
    // left handle, gives 0.
    ZoomFactor = 8;  // tolerance 1: exact points
    const std::array<std::array<int32_t, 3>, 9> cases = {{{5, 8, 1},
                                                          {14, 8, 2},
                                                          {10, 5, 3},
                                                          {10, 10, 4},
                                                          {5, 5, 5},
                                                          {14, 5, 6},
                                                          {5, 10, 7},
                                                          {14, 10, 8},
                                                          {6, 8, 0}}};
    for (const auto& c : cases) EXPECT_EQ(HitLayerHandle(c[0], c[1]), c[2]) << c[0] << "," << c[1];
    ZoomFactor = 1;  // tolerance 4: (6, 6) is near top left and middle left; middle left wins
    // The point lies 1 and 1 away from the middle left handle at (5, 8), and 1 and 2 away from the
    // corner at (5, 5). Both are within reach, so the order of the tests decides.
    EXPECT_EQ(HitLayerHandle(6, 7), 1);
    CurrentLayer = 0;
    EXPECT_EQ(HitLayerHandle(5, 8), 0);
}

TEST_F(LayerOperations, ACommittedResizeRecordsTheUnresizedLayerThenResizes) {
    Add("a", 50, 1, 1, 4, 3);
    // The preview: the layer file holds a 6 x 2 picture, layertemp.bmp the unresized one.
    TBitmap preview, unresized;
    Layer32(preview, 6, 2, 70);
    // The preview's size, 6 x 2, is the only record of the size wanted; the resize reads it from
    // the layer's file.
    SaveLayerBitmap(1, preview);
    Layer32(unresized, 4, 3, 50);
    unresized.SaveToFile(WorkDir + "layertemp.bmp");
    LayerResizePending = 1;
    std::vector<std::string> asked;
    LayerBitmapResizer = [&](TBitmap& bitmap, int32_t w, int32_t h, bool resample) {
        asked.push_back(std::to_string(bitmap.Width()) + "x" + std::to_string(bitmap.Height()) + "->" +
                        std::to_string(w) + "x" + std::to_string(h) + (resample ? " resample" : ""));
        Layer32(bitmap, w, h, 51);
    };
    ApplyPendingResize();
    // The lambda refers to the local list asked, so it is removed while that list still exists.
    LayerBitmapResizer = {};
    EXPECT_EQ(LayerResizePending, 0);
    // The resize must start from the 4 x 3 picture in layertemp.bmp. Starting from the preview
    // would resample twice and read "6x2->6x2".
    EXPECT_EQ(asked, (std::vector<std::string>{"4x3->6x2 resample"}));
    EXPECT_EQ(FileGrey(1), 51);
    EXPECT_EQ(LayerWidth[1], 6);
    EXPECT_FALSE(std::filesystem::exists(WorkDir + "layertemp.bmp"));
    ApplyPendingResize();  // nothing pending: nothing happens
    EXPECT_EQ(asked.size(), 1u);
    Undo2Click();
    ASSERT_TRUE(WaitForUndoSaves());
    // Grey 50 shows that the step was recorded after the unresized picture was put back and before
    // the resize. A step taken earlier would bring back the preview's 70.
    EXPECT_EQ(FileGrey(1), 50);
    int32_t w = 0, h = 0;
    GetLayerBitmapSize(1, w, h);
    EXPECT_EQ(w, 4);
}

TEST_F(LayerOperations, WithoutAResizerTheLayerKeepsItsUnresizedPicture) {
    Add("a", 50, 1, 1, 4, 3);
    TBitmap preview, unresized;
    Layer32(preview, 6, 2, 70);
    SaveLayerBitmap(1, preview);
    Layer32(unresized, 4, 3, 50);
    unresized.SaveToFile(WorkDir + "layertemp.bmp");
    LayerResizePending = 1;
    LayerBitmapResizer = {};
    ApplyPendingResize();
    // The preview must not stay as the layer's picture when the resize cannot run, so 70 gives way
    // to 50 again.
    EXPECT_EQ(FileGrey(1), 50);
    EXPECT_EQ(LayerWidth[1], 4);
    // A direct call reports the missing resizer by exception, whereas the pending resize above has
    // to finish without letting one out.
    EXPECT_THROW(ResizeLayerBitmap(1, 2, 2, false), ENotAvailable);
}

TEST_F(LayerOperations, LayersResizeWithLanczos3OrByNearestNeighbourWithTheirTransparency) {
    TBitmap picture;
    picture.SetPixelFormat(pf32bit);
    picture.SetSize(6, 4);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 6; ++x)
            for (int32_t c = 0; c < 4; ++c) picture.ScanLine(y)[4 * x + c] = static_cast<uint8_t>(x < 3 ? 20 + c : 220 - c);
    // Each round adds its own layer from a fresh copy and resizes it by the other method, then
    // compares it with the same method run directly on the picture.
    for (const bool resample : {true, false}) {
        TBitmap layer;
        layer.Assign(picture);
        ASSERT_TRUE(AddImageLayer(layer, -1, "a"));
        const int32_t i = LayerCount;
        ResizeLayerBitmap(i, 10, 7, resample);
        TBitmap expected, stored;
        expected.Assign(picture);
        if (resample)
            resample32::ResampleBitmap32(expected, 10, 7, resample32::Lanczos3Filter, 3);
        else
            Tbitmapeditor().ResizeNearest(&expected, 10, 7);
        LoadLayerBitmap(false, i, stored);
        ASSERT_EQ(stored.Width(), 10);
        EXPECT_EQ(LayerWidth[i], 10);
        EXPECT_EQ(LayerHeight[i], 7);
        for (int32_t y = 0; y < 7; ++y)
            EXPECT_EQ(std::vector<uint8_t>(stored.ScanLine(y), stored.ScanLine(y) + 40),
                      std::vector<uint8_t>(expected.ScanLine(y), expected.ScanLine(y) + 40));
        // Lanczos3 rings at the edge between the halves; nearest neighbour copies pixels.
        const uint8_t fourth = stored.ScanLine(3)[4 * 4 + 3];
        // Column 4 of 10 falls at about 2.7 of the 6 source columns, still in the left half, whose
        // fourth byte is 20 + 3 = 23. Lanczos3 also weighs in columns from the right half and so
        // misses 23.
        if (resample)
            EXPECT_NE(fourth, 20 + 3);
        else
            EXPECT_EQ(fourth, 23);
    }
}

TEST_F(LayerOperations, ColorKeyMaskMarksOnlyExactKeyPixels) {
    TBitmap picture;
    MakeFilled(picture, pf24bit, 2, 1, 0);
    picture.ScanLine(0)[0] = 0x30;  // blue of pixel 0
    picture.ScanLine(0)[1] = 0x20;
    picture.ScanLine(0)[2] = 0x10;
    // The key has blue in its high byte and red in its low one, so 0x302010 matches the bytes
    // 0x30, 0x20, 0x10 in memory order. The mask is appended on the right, which doubles the width
    // from 2 to 4.
    AppendColorKeyMask(picture, true, 0x302010);
    ASSERT_EQ(picture.Width(), 4);
    EXPECT_EQ(picture.ScanLine(0)[3 * 2], 255);
    EXPECT_EQ(picture.ScanLine(0)[3 * 3], 0);
}

TEST_F(LayerOperations, TheLayersTransparencyBelow252BecomesTheSelectionAndNothingOutsideIt) {
    // Background 8 x 6; a 3 x 2 layer at (6, 4) reaches past the picture's right edge.
    TBitmap picture;
    Layer32(picture, 3, 2, 100);
    // Columns 0 and 1 land on picture columns 6 and 7, and column 2 would be column 8. Its zeros
    // would count as selected if the layer were not clipped, giving 4 pixels where 2 are expected.
    const uint8_t bytes[2][3] = {{0, 252, 0}, {255, 251, 0}};  // the last column lies off the picture
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 3; ++x) picture.ScanLine(y)[4 * x + 3] = bytes[y][x];
    EXPECT_FALSE(SelectCurrentLayerTransparency());  // the background is current
    ASSERT_TRUE(AddImageLayer(picture, -1, "alpha"));
    LayerX[1] = 6;
    LayerY[1] = 4;
    ASSERT_TRUE(SelectCurrentLayerTransparency());
    EXPECT_TRUE(SelectionActive);
    int32_t selected = 0;
    for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 0; x < 8; ++x) selected += SelectionMask[x][y] != 0;
    // The total proves that no pixel beyond the two checked below was selected. The mask is
    // indexed by x first, unlike the pictures, which go by row.
    EXPECT_EQ(selected, 2);
    EXPECT_NE(SelectionMask[6][4], 0);
    EXPECT_EQ(SelectionMask[7][4], 0);  // 252
    EXPECT_EQ(SelectionMask[6][5], 0);  // 255
    EXPECT_NE(SelectionMask[7][5], 0);  // 251
    // The selection picture holds the layer's bytes where it lies, white elsewhere.
    TBitmap written;
    written.LoadFromFile(SelectionPictureFile());
    // The selection picture has one byte per pixel, so the index is the column itself. It keeps
    // 251 as it is, while the mask only says selected or not.
    EXPECT_EQ(written.ScanLine(5)[7], 251);
    EXPECT_EQ(written.ScanLine(5)[6], 255);
    EXPECT_EQ(written.ScanLine(0)[0], 255);
}

TEST_F(LayerOperations, AConvertedTextTakesItsColourWhereverItsCoverageIsNotPureWhite) {
    // 2 x 1 halves: the left half as the renderer left it, the right half the black text.
    TBitmap picture;
    // The width of 6 holds two halves of 3 pixels, so pixel n on the left has its coverage in
    // pixel n + 3.
    MakeFilled(picture, pf24bit, 6, 1, 255);
    uint8_t* row = picture.ScanLine(0);
    row[3 * 3 + 2] = 0;    // full coverage
    // A coverage of 254 is the limit case: one step below white still gives its pixel the full
    // text colour.
    row[3 * 4 + 2] = 254;  // the faintest edge
    row[3 * 0] = 7;        // an anti-aliased colour pixel
    SolidifyTextColour(picture, 0x00336699);  // red 0x99, green 0x66, blue 0x33
    const uint8_t solid[3] = {0x33, 0x66, 0x99};
    // Pixel 0 had a leftover 7 in its blue byte and pixel 1 was white; both must become the plain
    // colour, as the soft edge now lives in the coverage alone.
    EXPECT_TRUE(std::equal(solid, solid + 3, row));
    EXPECT_TRUE(std::equal(solid, solid + 3, row + 3));
    EXPECT_EQ(row[6], 255);  // coverage pure white: untouched
    EXPECT_EQ(row[3 * 3 + 2], 0);  // the coverage stays
}

}  // namespace
