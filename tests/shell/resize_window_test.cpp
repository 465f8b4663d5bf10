// Edit > "Rescale Project.." and "Change Canvas Size.." in the started editor: the linked
// sizes, the suggestion, the printed size, and the picture rescaled or its canvas changed,
// each undone by one Undo.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <array>

#include "commands/window/dialog_target.h"
#include "commands/window/resize_form.h"
#include "editing/document.h"
#include "editing/image_layers.h"
#include "editing/undo_ring.h"
#include "platform/widgets/frame_buttons.h"
#include "shell/editor_state.h"
#include "started_window_test.h"
#include "window_snapshot.h"
#include "commands/window/commands_area.h"
#include "editing/window/editing_area.h"
#include "shell/projects_area.h"
#include "shell/work_area_menus.h"

namespace {

// Runs both resize commands through the menu actions of a started editor. OpenPicture and AddLayer
// set up a project with known pixels and positions, and Open triggers a command and hands back
// Form28, which serves both commands on different pages. Results are read from the editor's
// globals, such as BackgroundBitmap and the layer arrays. Since the form is not modal, the tests
// process events after its buttons, and they wait for the undo saves before each Undo.
class ResizeWindow : public TStartedWindowTest {
protected:
    // Blue holds the column and green the row, so a test can tell where a pixel came from. The
    // values wrap at 256: column 300 is stored as 44.
    void OpenPicture(int32_t w, int32_t h) {
        TBitmap picture;
        picture.SetPixelFormat(pf24bit);
        picture.SetSize(w, h);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                uint8_t* p = picture.ScanLine(y) + 3 * x;
                p[0] = static_cast<uint8_t>(x);
                p[1] = static_cast<uint8_t>(y);
                p[2] = 40;
            }
        window->ProjectsArea().NewProjectFromBitmap(picture);
        PictureLoaded = true;
        // A round 100 DPI makes printed sizes easy to check: 300 pixels are 3 inches.
        PictureDpiX = PictureDpiY = 100;
    }
    void AddLayer(int32_t w, int32_t h, int32_t x, int32_t y) {
        TBitmap layer;
        layer.SetPixelFormat(pf32bit);
        layer.SetSize(w, h);
        for (int32_t r = 0; r < h; ++r)
            for (int32_t c = 0; c < w; ++c) {
                uint8_t* p = layer.ScanLine(r) + 4 * c;
                p[0] = static_cast<uint8_t>(c * 9), p[1] = static_cast<uint8_t>(r * 7), p[2] = 90, p[3] = 0;
            }
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_TRUE(AddImageLayer(layer, -1, "layer"));
        // Layers count from 1 and the new one is the last, so LayerCount is its index. Its
        // position is then written straight into the arrays.
        CurrentLayer = LayerCount;
        LayerX[CurrentLayer] = x;
        LayerY[CurrentLayer] = y;
    }
    TForm28& Open(QAction* item) {
        item->trigger();
        QApplication::processEvents();
        // ASSERT_* needs a function returning void, so a missing form is reported with EXPECT
        // here.
        EXPECT_TRUE(Form28);
        return *Form28;
    }
};

TEST_F(ResizeWindow, ItemsFollowResizeToWorkAreaAndNeedAPicture) {
    QMenu* edit = nullptr;
    // Finds the menu by an item it holds rather than by its title or position.
    for (QAction* top : window->menuBar()->actions())
        if (top->menu() && top->menu()->actions().contains(window->WorkAreaMenus().ResizetoWorkArea1))
            edit = top->menu();
    ASSERT_NE(edit, nullptr);
    const QList<QAction*> items = edit->actions();
    const qsizetype at = items.indexOf(window->WorkAreaMenus().ResizetoWorkArea1);
    ASSERT_GE(at, 0);
    // Both neighbours must exist before they are indexed below.
    ASSERT_LT(at + 2, items.size());
    EXPECT_EQ(items[at + 1], window->CommandsArea().Modifica1);
    EXPECT_EQ(items[at + 2], window->CommandsArea().ResizeCanvas1);
    EXPECT_EQ(window->CommandsArea().Modifica1->text(), "Rescale Project..");
    EXPECT_EQ(window->CommandsArea().ResizeCanvas1->text(), "Change Canvas Size..");
    EXPECT_FALSE(window->CommandsArea().Modifica1->isEnabled());
    OpenPicture(20, 10);
    EXPECT_TRUE(window->CommandsArea().Modifica1->isEnabled());
    EXPECT_TRUE(window->CommandsArea().ResizeCanvas1->isEnabled());
}

TEST_F(ResizeWindow, SizesStayLinkedAndTheMethodIsSuggested) {
    OpenPicture(1000, 500);
    TForm28& form = Open(window->CommandsArea().Modifica1);
    EXPECT_EQ(form.windowTitle(), "Resize..");
    EXPECT_FALSE(form.isModal());
    EXPECT_TRUE(form.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(form.PageControl1->currentIndex(), 0);
    EXPECT_EQ(form.Edit1->value(), 1000);
    EXPECT_EQ(form.Edit3->value(), 100);
    // The picture is 2:1, so a width of 2000 brings the height to 1000 and the percentage to 200.
    form.Edit1->setValue(2000);
    EXPECT_EQ(form.Edit2->value(), 1000);
    EXPECT_EQ(form.Edit3->value(), 200);
    EXPECT_EQ(form.Combo_Resample->currentIndex(), rmQualityEnlargement);
    EXPECT_EQ(form.Combo_Resample->currentText().toStdString(), "ZV Quality Enlargement");
    // 60 % of 1000 x 500 is 600 x 300. The suggested method changes with the scale, here from
    // enlargement to a moderate reduction.
    form.Edit3->setValue(60);
    EXPECT_EQ(form.Edit1->value(), 600);
    EXPECT_EQ(form.Edit2->value(), 300);
    EXPECT_EQ(form.Combo_Resample->currentIndex(), rmBicubic);
    // A height of 150 is 30 % of 500, so the width follows to 300 and the suggestion moves on to
    // Lanczos.
    form.Edit2->setValue(150);
    EXPECT_EQ(form.Edit1->value(), 300);
    EXPECT_EQ(form.Combo_Resample->currentIndex(), rmLanczos);
    form.CB_Unit->setCurrentIndex(puCm);
    // Setting the index from code does not emit activated, so the test calls the change handler
    // itself.
    form.CB_UnitChange();
    // 300 pixels at 100 DPI are 3 inches, 3 x 2.54 = 7.62 cm; 150 pixels give half of that.
    EXPECT_EQ(form.Lab_RealSizemm->text(), "7.62 x 3.81 cm");
    // The resolution applies at once; Cancel puts the old one back.
    form.Edit4->setValue(300);
    EXPECT_EQ(PictureDpiX, 300);
    // At 300 DPI the same 300 pixels are one inch. The pixel size stays and only the printed size
    // shrinks.
    EXPECT_EQ(form.Lab_RealSizemm->text(), "2.54 x 1.27 cm");
    SaveWindowPng(form, std::string(ZT_REVIEW_DIR) + "/resize_rescale.png");
    form.BitBtn2->click();
    QApplication::processEvents();
    EXPECT_EQ(PictureDpiX, 100);
    EXPECT_EQ(BackgroundBitmap.Width(), 1000);
}

TEST_F(ResizeWindow, RescaleAndCanvasEachUndoneByOneUndo) {
    OpenPicture(40, 20);
    TForm28& form = Open(window->CommandsArea().Modifica1);
    form.Edit3->setValue(50);
    form.BitBtn1->click();
    QApplication::processEvents();
    EXPECT_FALSE(Form28);
    EXPECT_EQ(BackgroundBitmap.Width(), 20);
    EXPECT_EQ(BackgroundBitmap.Height(), 10);
    // Undo needs the finished step, so the test waits for the saves before asking for it.
    WaitForUndoSaves();
    window->EditingArea().Undo2Click();
    EXPECT_EQ(BackgroundBitmap.Width(), 40);
    EXPECT_EQ(BackgroundBitmap.Height(), 20);

    TForm28& canvas = Open(window->CommandsArea().ResizeCanvas1);
    EXPECT_EQ(canvas.PageControl1->currentIndex(), 1);
    canvas.Framebuttons1->SetAnchor(0);
    // 48 x 30 does not keep the 2:1 shape. With the sizes still linked, a height of 30 would pull
    // the width to 60.
    canvas.CheckBox1->setChecked(false);
    canvas.Edit1->setValue(48);
    canvas.Edit2->setValue(30);
    SaveWindowPng(canvas, std::string(ZT_REVIEW_DIR) + "/resize_canvas.png");
    canvas.BitBtn1->click();
    QApplication::processEvents();
    // ASSERT, because the pixel reads below would run outside a smaller bitmap.
    ASSERT_EQ(BackgroundBitmap.Width(), 48);
    ASSERT_EQ(BackgroundBitmap.Height(), 30);
    // The picture stays at the top left; the margins right and below are white.
    EXPECT_EQ(BackgroundBitmap.ScanLine(5)[3 * 7], 7);
    // Pixel (7, 5) still holds blue 7 and green 5, its old coordinates, so the picture did not
    // move.
    EXPECT_EQ(BackgroundBitmap.ScanLine(5)[3 * 7 + 1], 5);
    // One point in the right margin, one in the bottom margin, and the last pixel of the corner
    // where they meet.
    for (const auto& [x, y] : {std::pair{45, 5}, std::pair{5, 25}, std::pair{47, 29}})
        for (int c = 0; c < 3; ++c) EXPECT_EQ(BackgroundBitmap.ScanLine(y)[3 * x + c], 255) << x << "," << y;
    WaitForUndoSaves();
    window->EditingArea().Undo2Click();
    EXPECT_EQ(BackgroundBitmap.Width(), 40);
    EXPECT_EQ(BackgroundBitmap.Height(), 20);
}

TEST_F(ResizeWindow, LayersFollowTheRescaleOnlyWhenTheUserSaysSo) {
    const std::string question = "This Project contains Layers, do you want to resize all layers accordingly too?";
    OpenPicture(40, 20);
    AddLayer(10, 8, 4, 6);
    AddLayer(6, 4, 20, 10);
    // No: the background alone is rescaled.
    dialogs->Answer(mrNo);
    // The answer is queued before the click, because the question comes up while the click is
    // being handled.
    TForm28& first = Open(window->CommandsArea().Modifica1);
    first.Edit3->setValue(50);
    first.BitBtn1->click();
    QApplication::processEvents();
    // ASSERT guards the index into the list on the next line.
    ASSERT_EQ(dialogs->MessageTexts().size(), 1u);
    EXPECT_EQ(dialogs->MessageTexts()[0], question);
    EXPECT_EQ(BackgroundBitmap.Width(), 20);
    EXPECT_EQ(LayerWidth[1], 10);
    // With No, the layers keep both size and position: layer 2 stays at x 20 although the picture
    // is now 20 wide.
    EXPECT_EQ(LayerX[2], 20);
    WaitForUndoSaves();
    // Only the background changed, so a single Undo is enough here.
    window->EditingArea().Undo2Click();
    ASSERT_EQ(BackgroundBitmap.Width(), 40);

    // Yes: every layer is rescaled and moved with the picture.
    dialogs->Answer(mrYes);
    TForm28& second = Open(window->CommandsArea().Modifica1);
    second.Edit3->setValue(50);
    second.BitBtn1->click();
    QApplication::processEvents();
    // The texts add up over the whole test, so 2 means one more question since the first.
    ASSERT_EQ(dialogs->MessageTexts().size(), 2u);
    EXPECT_EQ(dialogs->MessageTexts()[1], question);
    EXPECT_EQ(BackgroundBitmap.Width(), 20);
    EXPECT_EQ(BackgroundBitmap.Height(), 10);
    // Size and position are both halved: 10 x 8 at (4, 6) becomes 5 x 4 at (2, 3).
    EXPECT_EQ((std::array{LayerWidth[1], LayerHeight[1], LayerX[1], LayerY[1]}), (std::array{5, 4, 2, 3}));
    EXPECT_EQ((std::array{LayerWidth[2], LayerHeight[2], LayerX[2], LayerY[2]}), (std::array{3, 2, 10, 5}));
    // One Undo per layer and one for the background bring everything back.
    for (int32_t i = 0; i <= LayerCount; ++i) {
        // The loop runs from 0 to LayerCount inclusive, three times for two layers, and waits
        // before each Undo.
        WaitForUndoSaves();
        window->EditingArea().Undo2Click();
    }
    EXPECT_EQ(BackgroundBitmap.Width(), 40);
    EXPECT_EQ(BackgroundBitmap.Height(), 20);
    EXPECT_EQ((std::array{LayerWidth[1], LayerHeight[1], LayerX[1], LayerY[1]}), (std::array{10, 8, 4, 6}));
    EXPECT_EQ((std::array{LayerWidth[2], LayerHeight[2], LayerX[2], LayerY[2]}), (std::array{6, 4, 20, 10}));

    // The canvas page asks nothing and moves the layers with the picture.
    TForm28& canvas = Open(window->CommandsArea().ResizeCanvas1);
    canvas.Framebuttons1->SetAnchor(static_cast<int32_t>(TResizeAnchor::BottomRight));
    canvas.CheckBox1->setChecked(false);
    canvas.Edit1->setValue(50);
    canvas.Edit2->setValue(26);
    canvas.BitBtn1->click();
    QApplication::processEvents();
    // Still 2: the canvas change asked no question.
    EXPECT_EQ(dialogs->MessageTexts().size(), 2u);
    EXPECT_EQ(BackgroundBitmap.Width(), 50);
    // Anchored bottom right, the 10 new columns and 6 new rows go to the left and top. Layer 1
    // moves from (4, 6) to (14, 12), layer 2 from (20, 10) to (30, 16).
    EXPECT_EQ((std::array{LayerX[1], LayerY[1], LayerX[2], LayerY[2]}), (std::array{14, 12, 30, 16}));
}

TEST_F(ResizeWindow, AnotherProjectIsNotResized) {
    OpenPicture(40, 20);
    TForm28& form = Open(window->CommandsArea().Modifica1);
    form.Edit3->setValue(50);
    // The form stays open while the project it was opened for is left and another takes its place.
    window->ProjectsArea().LeaveCurrentProject();
    OpenPicture(30, 30);
    dialogs->Answer(mrOk);
    form.BitBtn1->click();
    ASSERT_EQ(dialogs->MessageTexts().size(), 1u);
    EXPECT_EQ(dialogs->MessageTexts()[0], kTargetChangedMessage);
    // The new picture keeps its width of 30; the 50 % set for the old project was not applied to
    // it.
    EXPECT_EQ(BackgroundBitmap.Width(), 30);
    // The refused OK leaves the form open, so the test closes it.
    form.close();
}

}  // namespace
