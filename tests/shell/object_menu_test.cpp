// The object commands of the Edit and Object menus in the main window built by the program's
// start-up: Copy, Cut, "Paste Object as new layer" and the 32-bit exports.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QMenu>
#include <filesystem>

#include "editing/current_object.h"
#include "editing/document.h"
#include "editing/editor_helpers.h"
#include "editing/selection.h"
#include "editing/selection_commands.h"
#include "editing/undo_ring.h"
#include "scripted_dialogs.h"
#include "started_window_test.h"
#include "tests/test_tools.h"
#include "user_folders.h"
#include "window_snapshot.h"
#include "editing/window/objects_area.h"
#include "shell/canvas_view.h"

namespace fs = std::filesystem;

namespace {

// Runs the object commands on a small generated picture, blue with one yellow rectangle. A test
// selects with the wand, writes the selection out, sets SelectionActive and triggers a menu item
// by its name. Results are read from the object bitmap, the clipboard, the layer globals and the
// messages that the scripted dialogs collect.
class ObjectMenu : public TStartedWindowTest {
protected:
    void OpenPicture() {
        const std::string file = pictures + "a.png";
        // Both corners are drawn, so the rectangle is 29 - 10 + 1 = 20 pixels wide and 24 - 5 + 1
        // = 20 high. Its blue byte is 0 against 200 around it, which the checks on pixels rely on.
        zt_test::RunRequired("convert -size 60x40 xc:'rgb(0,0,200)' -fill 'rgb(250,200,0)' -draw 'rectangle 10,5 29,24' " +
                             file);
        std::vector<std::string> list{file};
        window->OpenFileList(list);
        ASSERT_TRUE(PictureLoaded);
    }
};

TEST_F(ObjectMenu, CopyThenPasteMakesANewLayerAndTheMoveTool) {
    OpenPicture();
    EXPECT_FALSE(Item("Pasteasnewlayer1")->isEnabled()) << "no object yet";
    ASSERT_TRUE(MagicWandSelect(15, 10, 10, false, false));
    WriteSelectionPicture(kSelectionReplace);
    SelectionActive = true;
    Item("Copia1")->trigger();
    TBitmap object;
    LoadObjectBitmap(&object);
    // The object bitmap holds the colours and, beside them, a mask of the same size: 2 * 20 = 40
    // wide. The clipboard gets the plain 20 by 20 picture.
    EXPECT_EQ(object.Width(), 40);
    EXPECT_EQ(object.Height(), 20);
    const QImage clipboard = QGuiApplication::clipboard()->image();
    EXPECT_EQ(clipboard.width(), 20);
    EXPECT_EQ(clipboard.height(), 20);
    ASSERT_TRUE(Item("Pasteasnewlayer1")->isEnabled());
    // Any tool other than 2 will do, so that the switch to 2 can only come from the paste.
    CurrentTool = 6;
    Item("Pasteasnewlayer1")->trigger();
    ASSERT_EQ(LayerCount, 1);
    // Layer arrays count from 1, so the first layer is at index 1 when LayerCount is 1.
    EXPECT_EQ(LayerNames[1], "newlayer");
    EXPECT_EQ(CurrentTool, 2);
    LayerX[1] = 35;
    window->resize(900, 700);
    window->CanvasView().FitZoom(true);
    window->CanvasView().RedrawCanvas(false, false);
    SaveWindowPng(*window, std::string(ZT_REVIEW_DIR) + "/object_pasted_as_layer.png");
    // The menu refreshes its items as it opens. The test does not open it, so it sends the signal
    // itself.
    emit window->ObjectsArea().Oggetto1->aboutToShow();
    EXPECT_TRUE(Item("Creanuovolivello1")->isEnabled());
}

TEST_F(ObjectMenu, AnEmptySelectionIsReportedAndCutWhitensTheSelection) {
    OpenPicture();
    // An empty mask with SelectionActive set differs from no selection: this copy is refused,
    // whereas without a selection the whole picture is copied.
    SelectionMask.Fill(0);
    WriteSelectionPicture(kSelectionReplace);
    SelectionActive = true;
    dialogs->Answer(mrOk);
    Item("Copia1")->trigger();
    ASSERT_EQ(dialogs->MessageTexts().size(), 1u);
    EXPECT_EQ(dialogs->MessageTexts()[0], "One dimension of the selection to be copied is zero");
    EXPECT_FALSE(fs::exists(ObjectBitmapFileName()));
    ASSERT_TRUE(MagicWandSelect(15, 10, 10, false, false));
    WriteSelectionPicture(kSelectionReplace);
    Item("Taglia1")->trigger();
    // Blue rises from 0 to 255 inside the rectangle, while column 5 outside it keeps its 200.
    EXPECT_EQ(BackgroundBitmap.ScanLine(10)[3 * 15], 255);
    EXPECT_EQ(BackgroundBitmap.ScanLine(10)[3 * 5], 200);
    EXPECT_EQ(UndoRing.Index(), 1);
}

TEST_F(ObjectMenu, PasteWithoutAnObjectSaysSo) {
    OpenPicture();
    dialogs->Answer(mrOk);
    // Called directly because triggering a disabled action does nothing in Qt.
    window->ObjectsArea().Pasteasnewlayer1Click();
    ASSERT_EQ(dialogs->MessageTexts().size(), 1u);
    EXPECT_EQ(dialogs->MessageTexts()[0], "No Object is available in the clipboard");
    EXPECT_EQ(LayerCount, 0);
    emit window->ObjectsArea().Oggetto1->aboutToShow();
    EXPECT_FALSE(window->ObjectsArea().ExportObjectsto1->menuAction()->isEnabled());
    EXPECT_FALSE(Item("Creanuovolivello1")->isEnabled());
}

TEST_F(ObjectMenu, TheExportWritesA32BitPng) {
    OpenPicture();
    Item("Copia1")->trigger();  // no selection: the whole picture, opaque
    const std::string png = pictures + "object.png";
    dialogs->ChooseFiles(TDialogKind::SaveFile, {png});
    emit window->ObjectsArea().Oggetto1->aboutToShow();
    Item("N32BitPNGfile1")->trigger();
    EXPECT_EQ(dialogs->Shown()[0].File.FilterIndex, 1);
    zt_test::RunRequired("pngcheck -v '" + png + "'");
    // The mean of the alpha channel reaches 255 only if every pixel is opaque.
    zt_test::RunRequired("test \"$(convert '" + png + "' -alpha extract -format '%[fx:255*mean]' info:)\" = 255");
}

}  // namespace
