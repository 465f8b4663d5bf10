// The "Selection" menu of the main window built by the program's start-up: the items follow
// the selection, and the commands run from the menu on an open picture.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QAbstractItemView>
#include <QTest>
#include <filesystem>

#include "editing/document.h"
#include "editing/selection.h"
#include "editing/selection_commands.h"
#include "editing/window/transform_selection_form.h"
#include <QCheckBox>
#include <QComboBox>
#include <QToolButton>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include "scripted_dialogs.h"
#include "shell/editor_state.h"
#include "shell/services/settings_store.h"
#include "started_window_test.h"
#include "tests/test_tools.h"
#include "user_folders.h"
#include "window_snapshot.h"
#include "editing/window/editing_area.h"
#include "editing/window/selection_area.h"
#include "platform/widgets/dialog_controls.h"
#include "shell/canvas_view.h"

namespace fs = std::filesystem;

namespace {

// Runs selection commands on a started main window and checks them through the editor's global
// state. A test opens a generated picture with OpenPicture, narrows the work area if it wants a
// known strip, queues the answers for coming dialogs, and then triggers items through Run or
// clicks the selection bar. The outcome is read from SelectionMask, SelectionActive,
// SelectionUndoRing and the file named by SelectionPictureFile. Answers have to be queued first,
// because a command opens its dialog while it runs.
class SelectionMenu : public TStartedWindowTest {
protected:
    // Builds a 24-bit picture, saves it as a BMP and opens it by its path, so that file opening is
    // exercised too. Blue is 4 * x and green 4 * y, which stay within a byte up to 64 columns or
    // rows: in a 40 x 30 picture they end at 156 and 116. The assertion at the end leaves only
    // this helper; the calling test goes on.
    void OpenPicture(int32_t width, int32_t height) {
        TBitmap bitmap;
        bitmap.SetPixelFormat(pf24bit);
        bitmap.SetSize(width, height);
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x) {
                uint8_t* p = bitmap.ScanLine(y) + 3 * x;
                p[0] = static_cast<uint8_t>(4 * x);
                p[1] = static_cast<uint8_t>(4 * y);
                p[2] = 160;
            }
        bitmap.SaveToFile(pictures + "a.bmp");
        std::vector<std::string> list{pictures + "a.bmp"};
        window->OpenFileList(list);
        ASSERT_TRUE(PictureLoaded);
    }
    // Announces the menu as if it were being opened, so that the items' enabled state is refreshed
    // before it is tested. The check matters because triggering a disabled QAction does nothing,
    // and the test would then fail later for a less obvious reason.
    void Run(const char* name) {
        emit window->SelectionArea().Maschera1->aboutToShow();
        QAction* action = Item(name);
        ASSERT_TRUE(action->isEnabled()) << name;
        action->trigger();
    }
    // The mode taken from the box's open list, as the user chooses it.
    void ChooseMode(QComboBox* box, int32_t index) {
        box->showPopup();
        QApplication::processEvents();
        // The keys move relative to the row the list opens on, so at most one of the two loops
        // runs: from row 0 to index 2 it is two Downs, from 2 to 1 one Up, and for the same row
        // neither.
        const int32_t from = box->view()->currentIndex().row();
        for (int32_t i = from; i < index; ++i) QTest::keyClick(box->view(), Qt::Key_Down);
        for (int32_t i = index; i < from; ++i) QTest::keyClick(box->view(), Qt::Key_Up);
        QTest::keyClick(box->view(), Qt::Key_Return);
        QApplication::processEvents();
    }
    // Adds up the mask, indexed by column and then row; the sum is a number of cells because a
    // selected cell holds 1 and the others 0.
    int32_t SelectedCells() const {
        int32_t n = 0;
        for (int32_t x = 0; x < SelectionMask.Width(); ++x)
            for (int32_t y = 0; y < SelectionMask.Height(); ++y) n += SelectionMask[x][y];
        return n;
    }
};

TEST_F(SelectionMenu, TheItemsThatNeedASelectionFollowIt) {
    ASSERT_NE(window->SelectionArea().Maschera1, nullptr);
    EXPECT_EQ(window->SelectionArea().Maschera1->title().toStdString(), "Selection");
    OpenPicture(40, 30);
    const char* needing[] = {"Disattiva1", "Inverti1", "Applicasfumatura1", "FillHoles1", "FittoWorkArea1",
                             "Salva1",     "SavetoMemory1", "EditSelectioninaNewProject1"};
    for (const char* name : needing) EXPECT_FALSE(Item(name)->isEnabled()) << name;
    EXPECT_FALSE(Item("Ridefinisci1")->isEnabled()) << "its window is not there yet";
    EXPECT_FALSE(Item("ReadfromMemory1")->isEnabled());
    EXPECT_FALSE(Item("UndoSelection")->isEnabled());
    EXPECT_EQ(Item("SelectAll1")->shortcut(), QKeySequence(Qt::ALT | Qt::Key_A));
    // Select All takes the work area, not the whole picture: columns 10 to 19 of 30 rows give 300
    // cells, the right edge being exclusive. Afterwards the work area spans all 40 columns again,
    // so a test that wants another strip sets it anew.
    WorkAreaLeft = 10;
    WorkAreaRight = 20;
    Run("SelectAll1");
    EXPECT_EQ(SelectedCells(), 10 * 30);
    EXPECT_EQ(WorkAreaLeft, 0);
    EXPECT_EQ(WorkAreaRight, 40);
    for (const char* name : needing) EXPECT_TRUE(Item(name)->isEnabled()) << name;
    Run("Inverti1");
    EXPECT_EQ(SelectedCells(), 30 * 30);
    EXPECT_TRUE(Item("UndoSelection")->isEnabled());
    Run("UndoSelection");
    EXPECT_EQ(SelectedCells(), 10 * 30);
    EXPECT_TRUE(Item("RedoSelection")->isEnabled());
    SaveWindowPng(*window, std::string(ZT_REVIEW_DIR) + "/selection_menu_select_all.png");
    Run("Disattiva1");
    EXPECT_FALSE(SelectionActive);
    EXPECT_FALSE(Item("Inverti1")->isEnabled());
}

TEST_F(SelectionMenu, FeatherAsksForTheRadiusFromTheLastOne) {
    OpenPicture(40, 30);
    WorkAreaLeft = 10;
    WorkAreaRight = 20;
    Run("SelectAll1");
    dialogs->AnswerValues({2.5});
    Run("Applicasfumatura1");
    ASSERT_EQ(dialogs->Shown().size(), 1u);
    const TValueQuery& asked = dialogs->Shown()[0].Query;
    EXPECT_EQ(asked.Caption, "Apply Feather");
    ASSERT_EQ(asked.Values.size(), 1u);
    EXPECT_EQ(asked.Values[0].MinValue, 0.5);
    EXPECT_EQ(asked.Values[0].MaxValue, 100);
    EXPECT_EQ(asked.Values[0].Increment, 0.5);
    EXPECT_EQ(asked.Values[0].Value, 1);
    EXPECT_EQ(RegReadFloat("general_settings", "selection_feather", 0), 2.5);
    TBitmap picture;
    picture.LoadFromFile(SelectionPictureFile());
    // One byte per pixel: column 9 lies just outside the selected strip, so a value between 0 and
    // 255 there shows that the feather has spread the edge.
    EXPECT_GT(picture.ScanLine(15)[9], 0);
    EXPECT_LT(picture.ScanLine(15)[9], 255) << "the edge is soft";
    // Cancel changes nothing, and the next query starts from 2.5.
    dialogs->CancelQuery();
    Run("Applicasfumatura1");
    EXPECT_EQ(dialogs->Shown()[1].Query.Values[0].Value, 2.5);
}

TEST_F(SelectionMenu, SaveMemoryAndANewProjectFromTheSelection) {
    OpenPicture(40, 30);
    WorkAreaLeft = 10;
    WorkAreaRight = 20;
    Run("SelectAll1");
    const std::string saved = pictures + "selection.bmp";
    dialogs->ChooseFiles(TDialogKind::SaveFile, {saved});
    Run("Salva1");
    // cmp fails on the first differing byte, so the saved file has to be an exact copy of the
    // stored selection picture.
    zt_test::RunRequired("cmp '" + saved + "' '" + SelectionPictureFile() + "'");
    Run("SavetoMemory1");
    EXPECT_TRUE(Item("ReadfromMemory1")->isEnabled());
    // Changes the selection to 900 cells first; otherwise finding 300 after reading the memory
    // back would prove nothing.
    Run("Inverti1");
    Run("ReadfromMemory1");
    EXPECT_EQ(SelectedCells(), 10 * 30);
    const int32_t projects = ProjectCount;
    Run("EditSelectioninaNewProject1");
    EXPECT_EQ(ProjectCount, projects + 1);
    EXPECT_EQ(CurrentFileName, "New Selection");
    ASSERT_EQ(BackgroundBitmap.Width(), 40);
    EXPECT_EQ(BackgroundBitmap.ScanLine(0)[3 * 12], 255) << "selected is white";
    EXPECT_EQ(BackgroundBitmap.ScanLine(0)[3 * 2], 0);
}

TEST_F(SelectionMenu, ImportOpensOnTheSelectionsFilterAndSelectsTheDarkParts) {
    OpenPicture(40, 30);
    const std::string frame = pictures + "frame.png";
    // The rectangle's corners are inclusive, so 0,0 to 9,9 blackens 10 x 10 = 100 pixels. With the
    // frame at the picture's top left, cell (9, 9) is the last selected one and (10, 0) lies just
    // beyond the black part.
    zt_test::RunRequired("convert -size 20x10 xc:white -fill black -draw 'rectangle 0,0 9,9' " + frame);
    dialogs->ChooseFiles(TDialogKind::OpenFile, {frame});
    Run("AsBlackWhiteSelection1");
    EXPECT_EQ(dialogs->Shown()[0].File.FilterIndex, 2);
    EXPECT_EQ(SelectedCells(), 100);
    EXPECT_EQ(SelectionMask[9][9], 1);
    EXPECT_EQ(SelectionMask[10][0], 0);
    EXPECT_TRUE(SelectionActive);
    EXPECT_EQ(window->Settings.LastSelectionsFolder + "/", pictures);
    // The frame was 20 x 10, but the stored selection has the size of the picture.
    zt_test::RunRequired("test \"$(identify -format '%w %h' '" + SelectionPictureFile() + "')\" = '40 30'");
}

TEST_F(SelectionMenu, ContentSelectionsRunFromTheMenuAndTheirDialogs) {
    OpenPicture(40, 30);  // blue grows with x, green with y, red 160
    Run("Red1");
    EXPECT_TRUE(SelectionActive);
    EXPECT_GT(SelectedCells(), 0);
    // "Select Range..": the brightness 0..100 with radius 0; a cancel records only the step.
    const int32_t steps = SelectionUndoRing.Index();
    dialogs->CancelQuery();
    Run("SelectRange1");
    EXPECT_EQ(dialogs->Shown().back().Query.Caption, "Select Range and Radius");
    EXPECT_EQ(SelectionUndoRing.Index(), steps + 1);
    dialogs->AnswerValues({0, 255, 0}, 3);  // Blue from 0 to 255: everything
    Run("SelectChannelThreshold1");
    EXPECT_EQ(dialogs->Shown().back().Query.Caption, "Select Threshold");
    EXPECT_EQ(dialogs->Shown().back().Query.Choices.size(), 7u);
    EXPECT_EQ(SelectedCells(), 40 * 30);
}

TEST_F(SelectionMenu, TransformSelectionPreviewsOnTheAntsAndAppliesWithOk) {
    OpenPicture(60, 40);
    // A 20 x 20 square about the picture's centre (30, 20). Turned by 45 degrees, its corners
    // reach about 14.1 from the centre: the top one is near y = 5.9, so cell (30, 7) is inside,
    // while the old corner (20, 10) is left out.
    WorkAreaLeft = 20;
    WorkAreaRight = 40;
    WorkAreaTop = 10;
    WorkAreaBottom = 30;
    Run("SelectAll1");
    const int32_t steps = SelectionUndoRing.Index();
    Run("Ridefinisci1");
    ASSERT_NE(Form9, nullptr);
    EXPECT_EQ(Form9->windowTitle().toStdString(), "Transform Selection");
    EXPECT_EQ(SelectionUndoRing.Index(), steps + 1) << "opening records a step";
    EXPECT_EQ(Form9->Label1->text().toStdString(), "100 %");
    Form9->LSlider3->setValue(45);
    EXPECT_EQ(Form9->Label6->text().toStdString(), "45 °");
    EXPECT_EQ(SelectionMask[20][10], 0) << "the corner turned away";
    EXPECT_EQ(SelectionMask[30][7], 1) << "the turned square reaches up";
    window->resize(900, 700);
    window->CanvasView().ZoomKeepingCentre(8.0);
    window->CanvasView().RedrawCanvas(false, true);
    window->EditingArea().Timer_SelectionsTimer();
    SaveWindowPng(*window, std::string(ZT_REVIEW_DIR) + "/transform_selection_preview.png");
    SaveWindowPng(*Form9, std::string(ZT_REVIEW_DIR) + "/transform_selection_form.png");
    // Closing without OK shows the stored selection again.
    Form9->close();
    // A deferred deletion waits in the event queue, so it is delivered here before Form9 is
    // expected to be null.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(Form9, nullptr);
    EXPECT_EQ(SelectionMask[20][10], 1);
    EXPECT_EQ(SelectionMask[30][7], 0);
    // OK applies: half the width.
    Run("Ridefinisci1");
    // Measured from the picture's left edge, columns 20 to 39 at 50 % become 10 to 19, so column
    // 12 is selected in the mask and 25 is not.
    Form9->LSlider1->setValue(50);
    Form9->BitBtn1->click();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(Form9, nullptr);
    EXPECT_EQ(SelectionMask[12][15], 1);
    EXPECT_EQ(SelectionMask[25][15], 0);
    TBitmap stored;
    stored.LoadFromFile(SelectionPictureFile());
    EXPECT_EQ(stored.Width(), 60);
    EXPECT_GT(stored.ScanLine(15)[25], 200);
}

TEST_F(SelectionMenu, AnImportedFrameIsAdaptedToThePicture) {
    OpenPicture(40, 30);
    const std::string frame = pictures + "half.png";
    // Half the picture's width and its height, black on the left half of it.
    zt_test::RunRequired("convert -size 20x30 xc:white -fill black -draw 'rectangle 0,0 9,29' " + frame);
    dialogs->ChooseFiles(TDialogKind::OpenFile, {frame});
    Run("AsGrayScaleSelection1");
    ASSERT_NE(Form9, nullptr);
    EXPECT_TRUE(Form9->isVisible());
    EXPECT_EQ(SelectionMask[15][5], 0);
    // Fits the frame to the picture: 40 / 20 gives 200 % and 30 / 30 gives 100 %. The black
    // columns 0 to 9 widen to 0 to 19, which takes in column 15 but not 25. LSlider1 stays
    // disabled until the box is clicked again.
    Form9->CheckBox1->click();
    EXPECT_EQ(Form9->LSlider1->value(), 200);
    EXPECT_EQ(Form9->LSlider2->value(), 100);
    EXPECT_FALSE(Form9->LSlider1->isEnabled());
    EXPECT_EQ(SelectionMask[15][5], 1) << "the frame's left half now covers the picture's";
    EXPECT_EQ(SelectionMask[25][5], 0);
    Form9->CheckBox1->click();
    EXPECT_TRUE(Form9->LSlider1->isEnabled());
    Form9->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(SelectionMenu, TheSelectionBarSetsTheModeAndRunsTheCommands) {
    OpenPicture(40, 30);
    QComboBox* mode = window->SelectionArea().ComboBox_SelMode;
    ASSERT_NE(mode, nullptr);
    ASSERT_EQ(mode->count(), 3);
    // Joined in order, the texts also fix which index means which mode: 0 is "=", 1 adds and 2
    // subtracts.
    EXPECT_EQ(mode->itemText(0) + mode->itemText(1) + mode->itemText(2), "=+-");
    EXPECT_TRUE(mode->isVisibleTo(window->CanvasView().Panel_PictureBar));
    EXPECT_FALSE(window->SelectionArea().SpeedButton_InvertSelection->isEnabled()) << "no selection yet";

    WorkAreaLeft = 10;
    WorkAreaRight = 20;
    Run("SelectAll1");
    ASSERT_EQ(SelectedCells(), 10 * 30);
    // "+" adds: a second Select All on another strip keeps the first.
    ChooseMode(mode, 1);
    EXPECT_EQ(window->EditingArea().SelectionModeIndex, 1);
    // The first Select All widened the work area again, so the second strip has to be set. The
    // strips do not overlap, hence 300 + 300 = 600 cells.
    WorkAreaLeft = 30;
    WorkAreaRight = 40;
    Run("SelectAll1");
    EXPECT_EQ(SelectedCells(), 20 * 30);
    ChooseMode(mode, 2);
    EXPECT_EQ(window->EditingArea().SelectionModeIndex, 2) << "subtract is reachable by the box";

    // Disable and enable again, by the button and by the menu item.
    ASSERT_TRUE(window->SelectionArea().SpeedButton_HideSelection->isEnabled());
    // Hiding keeps the cells for later: the second click brings back the same 600, though the mode
    // box has fallen back to index 0.
    window->SelectionArea().SpeedButton_HideSelection->click();
    EXPECT_FALSE(SelectionActive);
    EXPECT_TRUE(window->SelectionArea().SpeedButton_HideSelection->isChecked());
    EXPECT_EQ(mode->currentText().toStdString(), "=") << "subtracting needs a selection";
    EXPECT_EQ(window->EditingArea().SelectionModeIndex, 0);
    window->SelectionArea().SpeedButton_HideSelection->click();
    EXPECT_TRUE(SelectionActive);
    EXPECT_EQ(SelectedCells(), 20 * 30);
    Run("Disattiva1");
    EXPECT_FALSE(SelectionActive);
    Run("Disattiva1");
    EXPECT_TRUE(SelectionActive) << "Disable Selection turns it back on";
    EXPECT_FALSE(window->SelectionArea().SpeedButton_HideSelection->isChecked());

    window->SelectionArea().SpeedButton_InvertSelection->click();
    EXPECT_EQ(SelectedCells(), 20 * 30);  // the other half
    // With 20 of 40 columns selected, the inverse has 600 cells as well and the count cannot tell
    // the two apart; this cell, inside the first strip, does.
    EXPECT_EQ(SelectionMask[15][5], 0);
    ASSERT_TRUE(window->SelectionArea().SpeedButton_UndoSelection->isEnabled());
    window->SelectionArea().SpeedButton_UndoSelection->click();
    EXPECT_EQ(SelectionMask[15][5], 1);
    ASSERT_TRUE(window->SelectionArea().SpeedButton_RedoSelection->isEnabled());
    window->SelectionArea().SpeedButton_RedoSelection->click();
    EXPECT_EQ(SelectionMask[15][5], 0);
    dialogs->CancelQuery();
    window->SelectionArea().SpeedButton_ApplyFeather->click();
    ASSERT_EQ(dialogs->Shown().size(), 1u);
    EXPECT_EQ(dialogs->Shown()[0].Query.Caption, "Apply Feather");
    SaveWindowPng(*window, std::string(ZT_REVIEW_DIR) + "/selection_bar.png");
}

TEST_F(SelectionMenu, TheLayersAlphaChannelItemRunsTheLayerMenusCommand) {
    OpenPicture(40, 30);
    QAction* item = window->SelectionArea().SelectCurrentLayerMask2;
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text().toStdString(), "Select Current Layer's Alpha channel");
    EXPECT_EQ(item->shortcut(), QKeySequence(Qt::ALT | Qt::Key_L));
    // The item is taken from its member rather than run by name, so the menu is announced by hand
    // each time the state it depends on has changed.
    emit window->SelectionArea().Maschera1->aboutToShow();
    EXPECT_FALSE(item->isEnabled()) << "the background is current";
    window->findChild<QAction*>("FromBackground1")->trigger();
    ASSERT_EQ(CurrentLayer, 1);
    emit window->SelectionArea().Maschera1->aboutToShow();
    ASSERT_TRUE(item->isEnabled());
    item->trigger();
    EXPECT_TRUE(SelectionActive);
    // The layer made from the background is opaque throughout, so its alpha selects all 1200
    // cells.
    EXPECT_EQ(SelectedCells(), 40 * 30);
}

}  // namespace
