// What the Layers window does to the tables: the size up-downs' steps, the resize preview
// from the unresized copy, storing the text-layer controls, renaming with the work file and
// the numbers the edits accept.
#include <gtest/gtest.h>

#include <filesystem>

#include "editing/image_layers.h"
#include "editing/layers_panel.h"
#include "editing_fixture.h"
#include "io/picture_size.h"
#include "tests/shell/scripted_dialogs.h"

using zt_test::MakeFilled;

namespace {

class LayersPanel : public zt_test::EditingTest {
protected:
    void SetUp() override {
        EditingTest::SetUp();
        LayerHooks = {};
        TextLayerCount = 0;
    }
    void TearDown() override {
        LayerHooks = {};
        IESetPictureMemoryLimit(0);
        EditingTest::TearDown();
    }
    // A layer of w × h whose left column is grey 10 and the rest grey 200.
    void AddLayer(int32_t w, int32_t h) {
        TBitmap picture;
        MakeFilled(picture, pf32bit, w, h, 200);
        for (int32_t y = 0; y < h; ++y) std::fill_n(picture.ScanLine(y), 3, uint8_t{10});
        ASSERT_TRUE(AddImageLayer(picture, -1, "layer"));
    }
    TScriptedDialogs dialogs;
};

TEST(LayersPanelRules, SizeStepGrowsWithTheDistanceFromThePress) {
    struct Case {
        int32_t position, start, increment;
    };
    // round(distance × 0.05) + 1, halves to even: 10 → 0.5 → 0, 30 → 1.5 → 2.
    const Case cases[] = {{200, 200, 1}, {220, 200, 2}, {100, 200, 6}, {300, 200, 6},
                          {210, 200, 1}, {230, 200, 3}, {170, 200, 3}};
    for (const Case& c : cases)
        EXPECT_EQ(ResizeStepIncrement(c.position, c.start), c.increment) << c.position << " from " << c.start;
}

TEST(LayersPanelRules, EditsTakeOnlyWholeNumbersInTheirRange) {
    struct Case {
        const char* text;
        bool ok;
        int32_t value;
    };
    const Case cases[] = {{"12", true, 12},   {"-10000", true, -10000}, {"+7", true, 7}, {"-", false, 0},
                          {"", false, 0},     {"1.5", false, 0},        {"12a", false, 0}, {"10001", false, 0},
                          {" 3", false, 0},   {"99999999999", false, 0}};
    for (const Case& c : cases) {
        int32_t value = 0;
        EXPECT_EQ(ParseLayerEditValue(c.text, -10000, 10000, value), c.ok) << '"' << c.text << '"';
        if (c.ok) EXPECT_EQ(value, c.value) << c.text;
    }
}

TEST_F(LayersPanel, ResizeKeepsTheRatioAndEveryStepStartsFromTheUnresizedCopy) {
    AddLayer(200, 100);
    BeginLayerResize();
    ASSERT_TRUE(std::filesystem::exists(UnresizedLayerFile()));
    int32_t w = 100, h = 0;
    ASSERT_TRUE(PreviewLayerResize(w, h, true, true));
    EXPECT_EQ(h, 50);
    EXPECT_EQ(LayerResizePending, 1);
    TBitmap shown;
    LoadLayerBitmap(false, CurrentLayer, shown);
    EXPECT_EQ(shown.Width(), 100);
    EXPECT_EQ(shown.Height(), 50);

    // A tiny step and back: from the copy, the left column is whole again, not smeared.
    w = 3;
    ASSERT_TRUE(PreviewLayerResize(w, h, true, false));
    w = 0;
    h = 100;
    ASSERT_TRUE(PreviewLayerResize(w, h, false, true));
    EXPECT_EQ(w, 200);
    LoadLayerBitmap(false, CurrentLayer, shown);
    ASSERT_EQ(shown.Width(), 200);
    EXPECT_EQ(shown.ScanLine(5)[0], 10);
    EXPECT_EQ(shown.ScanLine(5)[4], 200);

    // Beginning again keeps the copy that is there.
    BeginLayerResize();
    TBitmap copy;
    copy.LoadFromFile(UnresizedLayerFile());
    EXPECT_EQ(copy.Width(), 200);
}

TEST_F(LayersPanel, ASizeTheMemoryCannotHoldIsRefusedAndTheLayerKept) {
    AddLayer(20, 10);
    BeginLayerResize();
    IESetPictureMemoryLimit(1 << 20);
    int32_t w = 30000, h = 30000;
    dialogs->Answer(mrOk);
    EXPECT_FALSE(PreviewLayerResize(w, h, true, false));
    ASSERT_EQ(dialogs->MessageTexts().size(), 1u);
    EXPECT_EQ(dialogs->MessageTexts()[0], kLayerTooLargeText);
    TBitmap shown;
    LoadLayerBitmap(false, CurrentLayer, shown);
    EXPECT_EQ(shown.Width(), 20);
    EXPECT_EQ(LayerResizePending, 0);
}

TEST_F(LayersPanel, StoringTextControlsRedrawsOnlyForTheCurrentVisibleOrShownLayer) {
    TextLayerCount = 2;
    for (int32_t t = 1; t <= 2; ++t) {
        TextLayerVisible[t] = true;
        TextLayerText[t] = "t" + std::to_string(t);
    }
    CurrentTextLayer = 1;
    TTextLayerPanel panel;
    panel.Row = 0;
    panel.X = 5;
    panel.Y = -6;
    panel.Amount = 30;
    panel.FontHeight = 40;
    panel.FontWidth = 12;
    panel.Angle = -90;
    panel.Text = "new";
    EXPECT_TRUE(StoreTextLayerFromPanel(panel));
    EXPECT_EQ(TextLayerX[1], 5);
    EXPECT_EQ(TextLayerY[1], -6);
    EXPECT_EQ(TextLayerTransparency[1], 70);
    EXPECT_EQ(TextLayerFontHeight[1], 40);
    EXPECT_EQ(TextLayerFontWidth[1], 12);
    EXPECT_EQ(TextLayerAngle[1], -90);
    EXPECT_EQ(TextLayerText[1], "new");

    panel.Visible = false;  // hiding a visible layer redraws
    EXPECT_TRUE(StoreTextLayerFromPanel(panel));
    panel.X = 9;  // a change to a hidden layer is kept without a redraw
    EXPECT_FALSE(StoreTextLayerFromPanel(panel));
    EXPECT_EQ(TextLayerX[1], 9);

    panel.Row = 1;  // switching the current layer stores without a redraw
    panel.Visible = true;
    EXPECT_FALSE(StoreTextLayerFromPanel(panel));
    EXPECT_EQ(CurrentTextLayer, 2);
    panel.Row = 5;  // no such layer: nothing
    EXPECT_FALSE(StoreTextLayerFromPanel(panel));
    EXPECT_EQ(CurrentTextLayer, 2);
}

TEST_F(LayersPanel, RenamingMovesTheWorkFileAndKeepsTheOldNameWhenTheMoveFails) {
    AddLayer(4, 3);
    AddLayer(4, 3);
    EXPECT_FALSE(RenameImageLayer(2, LayerNames[2]));  // its own name: nothing
    ASSERT_TRUE(RenameImageLayer(2, "sky"));
    EXPECT_EQ(LayerNames[2], "sky");
    EXPECT_TRUE(std::filesystem::exists(LayerFilePath(2)));
    ASSERT_TRUE(RenameImageLayer(2, LayerNames[1]));
    EXPECT_EQ(LayerNames[2], LayerNames[1] + "1");

    // A work file another layer's file name would take over: the move is refused by a
    // folder standing where the file is to go, and the layer stays as it was.
    LayerFileNames[2] = "zlayer7";
    std::filesystem::rename(WorkDir + "zlayer2.bmp", LayerFilePath(2));
    std::filesystem::create_directories(WorkDir + "zlayer2.bmp/full");
    const std::string before = LayerNames[2];
    dialogs->Answer(mrOk);
    EXPECT_FALSE(RenameImageLayer(2, "river"));
    EXPECT_EQ(LayerNames[2], before);
    EXPECT_EQ(LayerFileNames[2], "zlayer7");
    EXPECT_TRUE(std::filesystem::exists(LayerFilePath(2)));
    EXPECT_EQ(dialogs->MessageTexts().size(), 1u);
}

}  // namespace
