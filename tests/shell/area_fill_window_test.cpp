// Process > "Fill with Color", "Fill with Gradient" and "Fill with Texture" in the running
// editor, and the Gradients and Texture windows' apply buttons: what each paints on the
// background and on a layer, inside a selection, and the undo step each records.
#include "editor_wizards_fixture.h"

#include <QKeySequence>
#include <QToolButton>
#include <filesystem>

#include "editing/current_gradient.h"
#include "editing/texture_state.h"
#include "editing/window/gradient_form.h"
#include "editing/window/layers_window.h"
#include "editing/window/texture_window.h"
#include "editing/window/editing_area.h"
#include "editing/window/tools_area.h"
#include "shell/colors_area.h"
#include "shell/floating_area.h"
#include "shell/work_area_menus.h"

namespace {

// Runs the fill commands on small known pictures and compares the resulting pixels with values
// worked out by hand. A test sets the colour, work area or selection first, triggers the menu
// action or button, then reads BackgroundBitmap directly or loads layer 1 again from storage.
// Background pixels are three bytes and layer pixels four, in blue, green, red order, with
// transparency last. Work areas are given in picture coordinates, and their right and bottom edges
// are not painted.
class AreaFillWindow : public EditorWizards {};

TEST_F(AreaFillWindow, TheProcessMenuOffersTheThreeFillsWithTheirShortcuts) {
    // Name is the key used to look up the action, Caption its exact menu text, and Keys is parsed
    // into a QKeySequence so that shortcuts are compared as keys and not as text.
    const struct {
        const char* Name;
        const char* Caption;
        const char* Keys;
    } items[] = {{"FillwithColor1", "Fill with Color", "Ctrl+F"},
                 {"FillwithGradient1", "Fill with Gradient", "Ctrl+G"},
                 {"FillwithTexture1", "Fill with Texture", "Ctrl+T"}};
    for (const auto& item : items) {
        QAction* a = Item(item.Name);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->text().toStdString(), item.Caption);
        EXPECT_EQ(a->shortcut(), QKeySequence(item.Keys));
        EXPECT_FALSE(a->isEnabled()) << "no picture yet";
    }
    EXPECT_EQ(Item("FillwithColor1")->toolTip().toStdString(), "Fill All Selected Area with Color");
    // Opening a picture is the only step between the two rounds of checks, so it is what turns the
    // three items on.
    Open(*Pattern(20, 10));
    for (const auto& item : items) EXPECT_TRUE(Item(item.Name)->isEnabled()) << item.Name;
}

TEST_F(AreaFillWindow, ColorFillsTheWorkAreaOfTheBackgroundAsOneUndoStep) {
    // The picture is kept for the whole test because it serves as the reference for untouched
    // pixels and for the state after undo.
    const auto picturePtr = Pattern(40, 30);
    const TBitmap& picture = *picturePtr;
    Open(picture);
    window->ColorsArea().SetCurrentColor(RGB(200, 10, 30));
    // The area covers x 5 to 24 and y 6 to 15, so 20 x 10 = 200 pixels change and the other 1000
    // must match the original.
    ASSERT_TRUE(window->WorkAreaMenus().SetWorkArea({5, 6, 25, 16}));
    const int32_t steps = UndoRing.UndoSteps();
    Trigger("FillwithColor1");
    EXPECT_EQ(UndoRing.UndoSteps(), steps + 1);
    for (int32_t y = 0; y < 30; ++y)
        for (int32_t x = 0; x < 40; ++x) {
            // RGB(200, 10, 30) is stored as the bytes 30, 10, 200. ASSERT ends the test at the
            // first wrong pixel instead of reporting hundreds.
            const uint8_t* p = BackgroundBitmap.ScanLine(y) + 3 * x;
            if (x >= 5 && x < 25 && y >= 6 && y < 16)
                ASSERT_EQ((std::vector<int>{p[0], p[1], p[2]}), (std::vector<int>{30, 10, 200})) << x << "," << y;
            else
                ASSERT_EQ(0, std::memcmp(p, picture.ScanLine(y) + 3 * x, 3)) << x << "," << y;
        }
    // The step's saves must be complete before undo reads them back, and the undo's own saves
    // before the bitmap is compared.
    window->WaitForUndoSaves();
    window->EditingArea().Undo2Click();
    window->WaitForUndoSaves();
    EXPECT_EQ(Bytes(BackgroundBitmap), Bytes(picture));
}

TEST_F(AreaFillWindow, WithASelectionOnlyTheSelectedPixelsAreFilled) {
    const auto picturePtr = Pattern(40, 30);
    const TBitmap& picture = *picturePtr;
    Open(picture);
    window->ColorsArea().SetCurrentColor(RGB(0, 0, 0));
    Select({10, 5, 20, 15});
    Trigger("FillwithColor1");
    for (int32_t y = 0; y < 30; ++y)
        for (int32_t x = 0; x < 40; ++x) {
            const bool inside = x >= 10 && x < 20 && y >= 5 && y < 15;
            const uint8_t* p = BackgroundBitmap.ScanLine(y) + 3 * x;
            // Or-ing the three bytes gives 0 only when all of them are 0, so one comparison is
            // enough to test for black.
            if (inside)
                ASSERT_EQ(p[0] | p[1] | p[2], 0) << x << "," << y;
            else
                ASSERT_EQ(0, std::memcmp(p, picture.ScanLine(y) + 3 * x, 3)) << x << "," << y;
        }
}

TEST_F(AreaFillWindow, OnALayerTheRectangleIsCutToTheLayerAndEditAlphaMakesItOpaque) {
    Open(*Pattern(300, 300));
    // The layer sits at (100, 100) with transparency 200, a value that neither a full reset nor an
    // untouched pixel can be confused with.
    AddLayer(200, 200, 100, 100, 200);
    window->ColorsArea().SetCurrentColor(RGB(1, 2, 3));
    // Less the layer's offset of 100, this area runs from -50 to 50 in layer coordinates. Cut to
    // the layer it leaves 0 to 49 on both axes.
    ASSERT_TRUE(window->WorkAreaMenus().SetWorkArea({50, 50, 150, 150}));
    window->FloatingArea().ShowLayerWindow1Click();
    ASSERT_TRUE(Form22);
    // The button belongs to the layers window, so that window has to be shown before the button
    // can be set.
    Form22->EditAlphaButton->setChecked(true);
    Trigger("FillwithColor1");
    TBitmap layer;
    LoadLayerBitmap(false, 1, layer);
    ASSERT_EQ(layer.Width(), 200);
    // Captures layer by reference, so the same helper reads the new pixels after the bitmap is
    // loaded again further down.
    const auto px = [&](int32_t x, int32_t y) {
        const uint8_t* p = layer.ScanLine(y) + 4 * x;
        return std::vector<int>{p[0], p[1], p[2], p[3]};
    };
    EXPECT_EQ(px(0, 0), (std::vector<int>{3, 2, 1, 0}));
    EXPECT_EQ(px(49, 49), (std::vector<int>{3, 2, 1, 0}));
    // Column 50 is the first one outside the cut area and keeps the layer's own pattern: 350 % 256
    // = 94, then 245, 90 and transparency 200.
    EXPECT_EQ(px(50, 49), (std::vector<int>{50 * 7 % 256, 49 * 5, 90, 200}));
    // Without the button the transparency stays as it was.
    Form22->EditAlphaButton->setChecked(false);
    window->ColorsArea().SetCurrentColor(RGB(9, 9, 9));
    Trigger("FillwithColor1");
    LoadLayerBitmap(false, 1, layer);
    // The colour is the new one, while the 0 is left over from the first fill, which ran with the
    // button down.
    EXPECT_EQ(px(10, 10), (std::vector<int>{9, 9, 9, 0}));
}

TEST_F(AreaFillWindow, AWorkAreaBesideTheLayerFillsNothingButStillRecordsTheStep) {
    Open(*Pattern(300, 300));
    AddLayer(100, 100, 150, 150, 0);
    TBitmap before;
    LoadLayerBitmap(false, 1, before);
    // The layer covers 150 to 249 on both axes and the area ends at 60, so nothing is left once it
    // is cut to the layer.
    ASSERT_TRUE(window->WorkAreaMenus().SetWorkArea({0, 0, 60, 60}));
    const int32_t steps = UndoRing.UndoSteps();
    for (const char* fill : {"FillwithColor1", "FillwithGradient1", "FillwithTexture1"}) Trigger(fill);
    // One step per command, even though no pixel changes; an empty overlap is treated as a normal
    // fill and not as an error, hence no dialogs either.
    EXPECT_EQ(UndoRing.UndoSteps(), steps + 3);
    TBitmap after;
    LoadLayerBitmap(false, 1, after);
    EXPECT_EQ(Bytes(after), Bytes(before));
    EXPECT_TRUE(dialogs->Shown().empty());
}

TEST_F(AreaFillWindow, TheGradientsAndTextureWindowsApplyTheirOwnFill) {
    Open(*Pattern(60, 40));
    window->ToolsArea().ShowGradientsWindow();
    // The window is fetched by kind as a general pointer. qobject_cast gives null if it is of
    // another type, which the next check catches.
    auto* gradients =
        qobject_cast<Tgradientform*>(window->FloatingArea().FloatingWindow(TFloatingWindowKind::Gradients).data());
    ASSERT_NE(gradients, nullptr);
    EXPECT_TRUE(gradients->btn_Apply->isEnabled());
    gradients->btn_Apply->click();
    // The gradient spans the work area: its two ends differ.
    EXPECT_NE(0, std::memcmp(BackgroundBitmap.ScanLine(20), BackgroundBitmap.ScanLine(20) + 3 * 59, 3));

    // A texture that cannot be prepared tiles as black.
    ActualTextureFile = WorkDir + "no-texture.bmp";
    // The missing file is named before the window is shown, so the window already has to cope with
    // it on opening and still offer its apply button.
    window->FloatingArea().ShowFloatingWindow(TFloatingWindowKind::Texture, TShowWindow::Show, TRestorePosition::Keep);
    ASSERT_TRUE(FormTexture);
    EXPECT_EQ(FormTexture->btn_Apply->toolTip().toStdString(), "Apply Texture");
    ASSERT_TRUE(FormTexture->btn_Apply->isEnabled());
    FormTexture->btn_Apply->click();
    // The gradient applied above is still in the background here, so a fill that skipped any
    // non-black pixel would be noticed.
    for (int32_t y = 0; y < 40; ++y)
        for (int32_t x = 0; x < 60; ++x) {
            const uint8_t* p = BackgroundBitmap.ScanLine(y) + 3 * x;
            ASSERT_EQ(p[0] | p[1] | p[2], 0) << x << "," << y;
        }
    window->show();
    QApplication::processEvents();
    SaveWindowPng(*FormTexture, std::string(ZT_REVIEW_DIR) + "/texture_window_apply.png");
}

TEST_F(AreaFillWindow, AFillThatFailsSaysWhyAndKeepsItsUndoStep) {
    const auto picturePtr = Pattern(40, 30);
    const TBitmap& picture = *picturePtr;
    Open(picture);
    // A selection whose picture is gone: the fill cannot know where to paint.
    SelectionActive = true;
    // The selection is flagged active while its mask file is removed, which makes the fill fail
    // after the command has started.
    std::filesystem::remove(WorkDir + "maskobj.bmp");
    const int32_t steps = UndoRing.UndoSteps();
    dialogs->Answer(mrOk);
    Trigger("FillwithColor1");
    // The step is recorded before the painting is tried, so it stays in the count although the
    // fill fails.
    EXPECT_EQ(UndoRing.UndoSteps(), steps + 1);
    // ASSERT guards the indexing on the next line, and exactly one dialog means the failure is
    // reported once.
    ASSERT_EQ(dialogs->Shown().size(), 1u);
    EXPECT_EQ(dialogs->Shown()[0].Type, mtError);
    EXPECT_EQ(Bytes(BackgroundBitmap), Bytes(picture));
}

}  // namespace
