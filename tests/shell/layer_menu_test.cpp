// The "Layer" menu of the main window built by the program's start-up: its captions, the
// items that wait for their parts, and the commands run from the menu on an open picture.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QAbstractSpinBox>
#include <QTest>
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QComboBox>
#include <QLineEdit>
#include <QTimer>
#include <QListWidget>
#include <QScrollBar>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTabBar>
#include <array>
#include <filesystem>
#include <fstream>

#include "editing/document.h"
#include "editing/image_layers.h"
#include "editing/layer_files.h"
#include "editing/undo_ring.h"
#include "editing/layer_groups.h"
#include "editing/selection.h"
#include "editing/text_layer_commands.h"
#include "editing/text_layers.h"
#include "effects/mypix.h"
#include "platform/arith.h"
#include "platform/exception.h"
#include "platform/vcl_canvas.h"
#include "editing/window/group_layers_dialog.h"
#include "editing/window/insert_text_form.h"
#include "editing/window/layers_window.h"
#include "editing/window/new_layer_form.h"
#include "editing/window/zv_check_list_box.h"
#include "scripted_dialogs.h"
#include "started_window_test.h"
#include "shell/main_window.h"
#include "shell/program_start.h"
#include "shell/editor_state.h"
#include "shell/projects.h"
#include "shell/services/app_paths.h"
#include "shell/services/settings_store.h"
#include "tests/test_tools.h"
#include "user_folders.h"
#include "window_snapshot.h"
#include "editing/window/editing_area.h"
#include "editing/window/layers_area.h"
#include "shell/canvas_view.h"
#include "shell/floating_area.h"
#include "shell/projects_area.h"

namespace fs = std::filesystem;

namespace {

// Fixture for tests that work through the started main window. A test opens a picture, may set the
// global layer state directly, runs commands by the object names of their menu items, and then
// reads the globals, the layer files or the open windows to see what changed.
class LayerMenu : public TStartedWindowTest {
protected:
    // These windows are reached through global pointers and outlive the test body when it ends
    // early on a failed assertion. They are deleted before the base class takes the main window
    // down; deleting a null pointer does nothing, so a test that already closed its window needs
    // no special case.
    void TearDown() override {
        delete newlayerform;
        delete GroupLayersDlg;
        delete Form17;
        TStartedWindowTest::TearDown();
    }
    // Goes through a real file and OpenFileList, so the picture becomes a project as it would in
    // use. The ASSERT at the end leaves only this helper: the test is marked failed but its body
    // goes on.
    void OpenPicture(int32_t width, int32_t height, uint8_t grey) {
        TBitmap bitmap;
        bitmap.SetPixelFormat(pf24bit);
        bitmap.SetSize(width, height);
        // Giving the three bytes of a pixel the same value makes it grey, so a row of 40 pixels
        // takes 120 bytes. Later checks can then read one byte of a pixel and compare it with
        // grey.
        for (int32_t y = 0; y < height; ++y) std::fill_n(bitmap.ScanLine(y), 3 * width, grey);
        bitmap.SaveToFile(pictures + "a.bmp");
        std::vector<std::string> list{pictures + "a.bmp"};
        window->OpenFileList(list);
        ASSERT_TRUE(PictureLoaded);
    }
    // Opens the menus as a person would, so that their items follow the state.
    void Run(const char* name) {
        // Item states are worked out when the menu is opened, not when a layer changes, so this
        // must come before the item is examined. Tests that read an item without Run make the same
        // call themselves.
        window->LayersArea().ImageLayer1Click();
        QAction* action = Item(name);
        // Qt ignores trigger() on a disabled action. Without this check a disabled command would
        // pass silently and the test would fail later on some unrelated value.
        ASSERT_TRUE(action->isEnabled()) << name;
        action->trigger();
    }
};

TEST_F(LayerMenu, CaptionsAndTheItemsThatWaitForTheirPartsStayDisabled) {
    std::vector<std::string> captions;
    // The lambda calls itself for submenus, which is why it is held in a std::function and
    // captured by reference. Each level adds "/" and its caption, so "Blank Layer.." is stored as
    // "/Image Layer/Create New/Blank Layer..", and equal captions in different submenus stay
    // apart.
    std::function<void(QMenu*, const std::string&)> walk = [&](QMenu* menu, const std::string& path) {
        for (QAction* a : menu->actions()) {
            if (a->isSeparator()) continue;
            const std::string here = path + "/" + a->text().toStdString();
            captions.push_back(here);
            if (a->menu()) walk(a->menu(), here);
        }
    };
    ASSERT_NE(window->LayersArea().ImageLayer1, nullptr);
    EXPECT_EQ(window->LayersArea().ImageLayer1->title().toStdString(), "Layer");
    walk(window->LayersArea().ImageLayer1, "");
    // The list is a sample: each path named here must exist, but further menu items do not fail
    // the test.
    for (const char* expected :
         {"/Image Layer/Create New/Blank Layer..", "/Image Layer/Create New/From Background",
          "/Image Layer/Create New/From any File..", "/Image Layer/Create New/From 32 bit PNG with alpha channel..",
          "/Image Layer/Create New/From Picture Frame PNG..", "/Image Layer/Position/Align to Bottom",
          "/Image Layer/Merge with Background", "/Text Layer/Merge with Current Image Layer",
          "/Groups/Grouped Position/Space Equally Horizontally", "/Groups/Grouped Position/Align Edges to Bottommost",
          "/Groups/Flatten Group", "/Delete All !", "/Merge All with Background"})
        EXPECT_NE(std::find(captions.begin(), captions.end(), expected), captions.end()) << expected;
    OpenPicture(40, 30, 90);
    // The states are refreshed once more because the picture has been opened since the menu was
    // built; the checks below describe a picture without any layer.
    window->LayersArea().ImageLayer1Click();
    // The alpha editor waits for its part; the others wait for an object, a layer or a text.
    for (const char* waiting : {"FromCurrentObject1", "FromCurrentTextLayer1", "CopytoObject1", "OpenEditor1",
                                "ConverttoImageLayer1", "MergewithcurrentImageLayer1", "SelectCurrentLayerMask1"})
        EXPECT_FALSE(Item(waiting)->isEnabled()) << waiting;
    EXPECT_TRUE(Item("FromZarvoFramefile1")->isEnabled());
    EXPECT_TRUE(Item("FromBackground1")->isEnabled());
    EXPECT_TRUE(Item("ShowLayerWindow1")->isEnabled());
    EXPECT_FALSE(Item("Delete1")->isEnabled());  // no layer yet
    EXPECT_FALSE(Item("Rename1")->isEnabled());
    EXPECT_FALSE(Item("FlattenGroup1")->isEnabled());
}

TEST_F(LayerMenu, BackgroundCopyDuplicatePositionAndDelete) {
    OpenPicture(40, 30, 90);
    Run("FromBackground1");
    ASSERT_EQ(LayerCount, 1);
    // Layer slots count from 1, so the first layer is LayerNames[1]. CurrentLayer uses the same
    // numbers, with 0 standing for the background.
    EXPECT_EQ(LayerNames[1], "Background_Copy");
    EXPECT_EQ(CurrentLayer, 1);
    {
        // The same pixel is read twice, from the layer's file and through LoadLayerBitmap, since
        // the two could differ. Pixel (5, 5) of a 32-bit row starts at byte 20: its colour is
        // there and its transparency at byte 23, where 0 means opaque.
        TBitmap first;
        first.LoadFromFile(LayerFilePath(1));
        EXPECT_EQ(first.ScanLine(5)[4 * 5 + 3], 0) << "file";
        EXPECT_EQ(first.ScanLine(5)[4 * 5], 90) << "file";
        LoadLayerBitmap(false, 1, first);
        EXPECT_EQ(first.ScanLine(5)[4 * 5 + 3], 0) << "cache";
    }
    Run("Duplicate1");
    ASSERT_EQ(LayerCount, 2);
    EXPECT_EQ(LayerNames[2], "Background_Copy1");
    TBitmap copy;
    LoadLayerBitmap(false, 2, copy);
    EXPECT_EQ(copy.ScanLine(5)[4 * 5], 90);
    EXPECT_EQ(copy.ScanLine(5)[4 * 5 + 3], 0);  // opaque
    // A layer as wide as the picture has no room to move: 40 - 40 = 0.
    Run("AligntoRight1");
    EXPECT_EQ(LayerX[2], 0);
    EXPECT_EQ(UndoRing.Index(), 1);
    // The answer has to be queued before the command runs, because the question is asked inside
    // trigger() and nothing after it executes until it is answered.
    dialogs->Answer(mrYes);
    Run("Delete1");
    EXPECT_EQ(LayerCount, 1);
    EXPECT_EQ(CurrentLayer, 1);
    dialogs->Answer(mrYes);
    Run("DeleteAll1");
    EXPECT_EQ(LayerCount, 0);
    WaitForUndoSaves();
}

TEST_F(LayerMenu, TheNewLayerWindowMakesABlankLayerOfTheBackgroundsSize) {
    // Width and height differ on purpose, so that exchanged sides in the form or in the layer
    // would show.
    OpenPicture(48, 32, 60);
    Run("BlankLayer1");
    ASSERT_NE(newlayerform, nullptr);
    EXPECT_EQ(newlayerform->windowTitle().toStdString(), "New Layer :");
    EXPECT_EQ(newlayerform->SpinEdit1->value(), 48);
    EXPECT_EQ(newlayerform->SpinEdit2->value(), 32);
    EXPECT_TRUE(newlayerform->Transparentcbox->isChecked());
    EXPECT_EQ(newlayerform->BitBtn1->text().toStdString(), "Create");
    EXPECT_EQ(newlayerform->BitBtn2->text().toStdString(), "Close");
    SaveWindowPng(*newlayerform, std::string(ZT_REVIEW_DIR) + "/new_layer_form.png");
    Tnewlayerform* first = newlayerform;
    // The handler is called directly a second time while the window is open; it must keep the
    // existing window and not put a new one in its place.
    window->LayersArea().BlankLayer1Click();
    EXPECT_EQ(newlayerform, first);  // one window at a time
    // Only the width is changed. The layer must come out 5 x 32, which shows that the edited width
    // is used and the suggested height is kept.
    newlayerform->SpinEdit1->setValue(5);
    newlayerform->Transparentcbox->setChecked(false);
    newlayerform->BitBtn1->click();
    // The closed window is destroyed through a deferred delete, which normally waits for the event
    // loop. Sending those events here destroys it now; before that the global pointer could still
    // be set.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(newlayerform, nullptr);
    ASSERT_EQ(LayerCount, 1);
    EXPECT_EQ(LayerNames[1], "newlayer");
    TBitmap layer;
    LoadLayerBitmap(false, 1, layer);
    EXPECT_EQ(layer.Width(), 5);
    EXPECT_EQ(layer.Height(), 32);
    // With the transparency box cleared the layer is filled with opaque white: colour byte 255,
    // fourth byte 0.
    EXPECT_EQ(layer.ScanLine(0)[0], 255);
    EXPECT_EQ(layer.ScanLine(0)[3], 0);
}

TEST_F(LayerMenu, A32BitPngKeepsItsTransparencyAsTheFourthByte) {
    OpenPicture(16, 16, 0);
    // ImageMagick: 25 % opaque red, colour type 6; alpha 64 is stored as 255 - 64.
    const std::string png = pictures + "quarter.png";
    // A quarter of 255 is 63.75, rounded to 64. The layer's fourth byte counts transparency and
    // not coverage, so it must hold 255 - 64 = 191.
    zt_test::RunRequired("convert -size 8x8 xc:'rgba(255,0,0,0.25)' PNG32:" + png);
    const std::string text = pictures + "not.txt";
    std::ofstream(text) << "x";
    // Both files are chosen in one dialog: the PNG must be imported although the file after it is
    // refused, which leaves exactly one layer.
    dialogs->ChooseFiles(TDialogKind::OpenFile, {png, pictures + "a.bmp"});
    dialogs->Answer(mrOk);  // a.bmp is no 32-bit PNG
    Run("From32bitPNGwithalphachannel1");
    EXPECT_EQ(dialogs->MessageTexts().back(),
              "This file is not a 32 bit pixel format PNG : Object could not be imported ");
    EXPECT_EQ(dialogs->Shown()[0].File.FilterIndex, 4);
    ASSERT_EQ(LayerCount, 1);
    EXPECT_EQ(LayerNames[1], "quarter");
    TBitmap layer;
    layer.LoadFromFile(LayerFilePath(1));
    ASSERT_EQ(layer.PixelFormat(), pf32bit);
    // Pixel (3, 3) starts 12 bytes into row 3. Its bytes are blue, green, red and transparency, so
    // red is p[2]; a premultiplied red would be about 64 here and not 255.
    const uint8_t* p = layer.ScanLine(3) + 4 * 3;
    EXPECT_EQ(p[2], 255);  // red, not premultiplied
    EXPECT_EQ(p[0], 0);
    EXPECT_EQ(p[3], 255 - 64);
    // The remembered folder carries no closing slash while the test's folder path does, hence the
    // added "/".
    EXPECT_EQ(window->LayersArea().LastPNGLayersFolder + "/", pictures);
    // The text file is not a PNG by its extension: nothing is imported, nothing said.
    dialogs->ChooseFiles(TDialogKind::OpenFile, {text});
    Run("From32bitPNGwithalphachannel1");
    EXPECT_EQ(LayerCount, 1);
}

TEST_F(LayerMenu, GroupedPositionArrangesTheGroupFromTheMenu) {
    OpenPicture(40, 30, 90);
    Run("FromBackground1");
    Run("FromBackground1");
    // Unequal starting places make the result telling: aligning to the leftmost edge must give the
    // smaller of 7 and 9 to both layers, and only the second arrangement may bring them to 0.
    LayerX[1] = 7;
    LayerX[2] = 9;
    CurrentGroup = {1, 2};
    window->LayersArea().ImageLayer1Click();
    // The menu was opened just above, so the items can be triggered without Run.
    Item("GroupArrange10")->trigger();  // "Align Edges to Leftmost"
    EXPECT_EQ(LayerX[2], 7);
    Item("GroupArrange1")->trigger();  // "Align to the Left"
    EXPECT_EQ(LayerX[1], 0);
    EXPECT_EQ(LayerX[2], 0);
    // The Layers window's pop-up runs the same arrangements, told apart by their place.
    window->FloatingArea().LayersWindow1->trigger();
    ASSERT_TRUE(Form22);
    QMenu* popupGroup = Form22->PopupMenu1->findChild<QMenu*>("GroupPosition1");
    ASSERT_TRUE(popupGroup);
    LayerX[1] = 7;
    LayerX[2] = 9;
    // The entries of this submenu are identified by position, counted from 0, so place 9
    // corresponds to GroupArrange10 of the main menu. An entry or separator inserted before it
    // would shift the meaning of the number and run another arrangement.
    popupGroup->actions().at(9)->trigger();  // "Align Edges to Leftmost"
    EXPECT_EQ(LayerX[1], 7);
    EXPECT_EQ(LayerX[2], 7);
    dialogs->Answer(mrYes);
    Run("DeleteAll1");
    // The group holds layer numbers, so it has to be emptied together with the layers; otherwise
    // it would refer to slots that hold nothing.
    EXPECT_TRUE(CurrentGroup.empty());
    window->LayersArea().ImageLayer1Click();
    EXPECT_FALSE(Item("FlattenGroup1")->isEnabled());
}

TEST_F(LayerMenu, TheGroupDialogMovesNamesAndStoresTheGroupInLayerOrder) {
    OpenPicture(40, 30, 90);
    // The order of adding fixes the numbers used below: tree is layer 1, house 2 and sky 3.
    for (const char* name : {"tree", "house", "sky"}) {
        TBitmap picture;
        picture.SetPixelFormat(pf32bit);
        picture.SetSize(20, 10);
        // Each a colour of its own, for the dialog's preview.
        for (int32_t y = 0; y < 10; ++y)
            for (int32_t x = 0; x < 20; ++x) {
                uint8_t* p = picture.ScanLine(y) + 4 * x;
                // The first colour comes from the name's initial, cut to a byte: 't' is 116, times
                // 3 is 348, which leaves 92, while 'h' gives 56 and 's' 89. The third runs from 0
                // to 228 across the row and so never wraps. The fourth byte 0 makes the layer
                // opaque.
                p[0] = static_cast<uint8_t>(name[0] * 3), p[1] = 120, p[2] = static_cast<uint8_t>(x * 12), p[3] = 0;
            }
        ASSERT_TRUE(AddImageLayer(picture, -1, name));
    }
    LayerVisible[2] = false;  // hidden layers are not offered
    Run("grouplayers1");
    ASSERT_NE(GroupLayersDlg, nullptr);
    TGroupLayersDlg& dialog = *GroupLayersDlg;
    ASSERT_EQ(dialog.SrcList->count(), 2);
    EXPECT_EQ(dialog.SrcList->item(0)->text().toStdString(), "sky");  // sorted
    EXPECT_FALSE(dialog.ExcludeBtn->isEnabled());
    dialog.SrcList->item(0)->setSelected(true);
    dialog.IncludeBtn->click();
    // The list shows sorted names but the group stores layer numbers: sky stands at row 0 of the
    // list and is layer 3.
    EXPECT_EQ(CurrentGroup, (std::vector<int32_t>{3}));  // stored at once
    LayerVisible[2] = true;
    // LayerVisible was changed without the dialog's knowledge, so its lists are rebuilt by hand.
    // Sky is already in the group, which makes house the first name still on offer.
    dialog.LoadGroupLists();
    dialog.SrcList->item(0)->setSelected(true);  // "house"
    dialog.IncludeBtn->click();
    EXPECT_EQ(dialog.DstList->count(), 2);
    EXPECT_TRUE(dialog.ExAllBtn->isEnabled());
    SaveWindowPng(dialog, std::string(ZT_REVIEW_DIR) + "/group_layers_dialog.png");
    dialog.btnOk->click();
    // Sky was included before house, yet the group reads 2, 3: it is kept in ascending layer
    // number and not in the order of choosing.
    EXPECT_EQ(CurrentGroup, (std::vector<int32_t>{2, 3}));
    window->LayersArea().ImageLayer1Click();
    EXPECT_TRUE(Item("FlattenGroup1")->isEnabled());
    Item("FlattenGroup1")->trigger();
    EXPECT_TRUE(CurrentGroup.empty());
    EXPECT_FALSE(LayerVisible[3]);
    WaitForUndoSaves();
}

TEST_F(LayerMenu, TheCheckListHasChecksAndNoScrollBars) {
    TZVCheckListBox list;
    list.AddChecked("one", true);
    list.AddChecked("two", false);
    EXPECT_TRUE(list.Checked(0));
    list.SetChecked(0, false);
    EXPECT_FALSE(list.Checked(0));
    EXPECT_EQ(list.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(list.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
}

}  // namespace

namespace {

// Pixels of the background darker than the picture's grey: the drawn text.
int32_t DarkPixels(uint8_t grey) {
    int32_t n = 0;
    // The background is read as three bytes a pixel and only the first is compared, which is
    // enough for dark text on grey. With grey 220 a pixel counts below 180, so the faintest edge
    // pixels are left out. The subtraction is done in int, so a grey under 40 gives a negative
    // limit and no pixel counts.
    for (int32_t y = 0; y < BackgroundBitmap.Height(); ++y)
        for (int32_t x = 0; x < BackgroundBitmap.Width(); ++x) n += BackgroundBitmap.ScanLine(y)[3 * x] < grey - 40;
    return n;
}

}  // namespace

TEST_F(LayerMenu, InsertTextPreviewsWhileTypingAndKeepsTheTextAsALayer) {
    OpenPicture(200, 90, 220);
    // These values must be stored before the command runs, since the form takes them over when it
    // is shown.
    RegWriteInteger("TForm17", "height", 40);
    RegWriteInteger("TForm17", "width", 0);
    RegWriteBool("TForm17", "bold", true);
    window->resize(700, 400);
    window->show();
    QApplication::processEvents();
    window->CanvasView().FittoScreen1Click();
    Run("InsertText1");
    ASSERT_NE(Form17, nullptr);
    EXPECT_EQ(Form17->windowTitle().toStdString(), "Insert text");
    QApplication::processEvents();
    // The settings are read when the window shows.
    EXPECT_EQ(Form17->SpinEdit_height->value(), 40);
    EXPECT_TRUE(Form17->CheckBox_bold->isChecked());
    EXPECT_EQ(Form17->SpinEdit_amount->value(), 100);
    EXPECT_EQ(Form17->SpinEdit_X->value(), 50);
    EXPECT_TRUE(Form17->CheckBox3->isChecked());
    // The text is typed first; Tab goes down the window.
    EXPECT_EQ(Form17->focusWidget(), Form17->Edit_Text);
    {
        // QApplication::focusWidget() is null unless one of the program's windows is active, so
        // the form is made active and the events processed before any key is sent.
        Form17->activateWindow();
        QApplication::setActiveWindow(Form17);
        QApplication::processEvents();
        std::vector<QWidget*> tabbed;
        // Eight presses, one for each control listed in `down`. Each key goes to whatever has the
        // focus at that moment, so one wrong step in the tab order shifts all the later entries.
        for (int i = 0; i < 8; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget* f = QApplication::focusWidget();
            ASSERT_TRUE(f);
            if (qobject_cast<QAbstractSpinBox*>(f->parentWidget())) f = f->parentWidget();  // a spin box's own edit
            tabbed.push_back(f);
        }
        const std::vector<QWidget*> down = {Form17->sFontComboBox1, Form17->SpinEdit_height, Form17->SpinEdit_width,
                                            Form17->SpinEdit_X,     Form17->SpinEdit_Y,      Form17->SpinEdit_angle,
                                            Form17->SpinEdit_amount, Form17->CheckBox_bold};
        EXPECT_EQ(tabbed, down);
    }
    // findText returns -1 for a font that is not installed, and that index would clear the choice.
    // The check of the layer's font name below therefore needs this font on the machine.
    Form17->sFontComboBox1->setCurrentIndex(Form17->sFontComboBox1->findText("DejaVu Sans"));
    Form17->SpinEdit_X->setValue(10);
    Form17->SpinEdit_Y->setValue(10);
    // Typing starts the timer; the preview follows at its tick, and the next tick stops it.
    Form17->Edit_Text->setText("Hello");
    EXPECT_TRUE(Form17->Timer_Writing->isActive());
    EXPECT_EQ(DarkPixels(220), 0);
    // The tick is called directly, so the test does not depend on real time: before it nothing is
    // drawn, after the first call the text is there, and the second call ends the timer.
    Form17->Timer_WritingTimer();
    EXPECT_GT(DarkPixels(220), 100);
    EXPECT_TRUE(Form17->Timer_Writing->isActive());
    Form17->Timer_WritingTimer();
    EXPECT_FALSE(Form17->Timer_Writing->isActive());
    SaveWindowPng(*Form17, std::string(ZT_REVIEW_DIR) + "/insert_text_form.png");
    SaveWindowPng(*window, std::string(ZT_REVIEW_DIR) + "/insert_text_preview.png");
    // The form counts how opaque the text is, the layer how transparent: 70 becomes 100 - 70 = 30
    // in TextLayerTransparency, while the stored setting keeps the form's 70.
    Form17->SpinEdit_amount->setValue(70);
    Form17->BitBtn4->click();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(Form17, nullptr);
    // The preview is gone from the background; the text is a layer, drawn when composed.
    EXPECT_EQ(DarkPixels(220), 0);
    ASSERT_EQ(TextLayerCount, 1);
    EXPECT_EQ(TextLayerText[1], "Hello");
    EXPECT_EQ(TextLayerFontName[1], "DejaVu Sans");
    EXPECT_EQ(TextLayerFontHeight[1], 40);
    EXPECT_EQ(TextLayerTransparency[1], 30);
    EXPECT_EQ(TextLayerX[1], 10);
    EXPECT_TRUE(TextLayerFontStyle[1].Contains(fsBold));
    EXPECT_GT(TextLayerWidth[1], 0);
    EXPECT_EQ(RegReadInteger("TForm17", "transparence", -1), 70);
}

TEST_F(LayerMenu, InsertTextApplyWritesTheTextAndCancelTakesItBack) {
    OpenPicture(200, 90, 220);
    // The order matters: the round with "Apply" leaves its text in the background, and the
    // cancelled round then starts from that picture, with the same height, X and text.
    for (bool apply : {true, false}) {
        SCOPED_TRACE(apply);
        Run("InsertText1");
        ASSERT_NE(Form17, nullptr);
        QApplication::processEvents();
        Form17->SpinEdit_height->setValue(40);
        Form17->SpinEdit_X->setValue(5);
        Form17->Edit_Text->setText("Text");
        Form17->Timer_WritingTimer();
        EXPECT_GT(DarkPixels(220), 100);
        (apply ? Form17->BitBtn2 : Form17->BitBtn1)->click();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(Form17, nullptr);
        // Neither button makes a text layer. In this form that is the work of BitBtn4, used in the
        // test before.
        EXPECT_EQ(TextLayerCount, 0);
        if (apply) {
            EXPECT_GT(DarkPixels(220), 100);
        }
    }
    // Cancel left the written text as "Apply" made it; one Undo more takes that back.
    EXPECT_GT(DarkPixels(220), 100);
    window->EditingArea().Undo2Click();
    WaitForUndoSaves();
    EXPECT_EQ(DarkPixels(220), 0);
}

namespace {

// In a colour value red is the lowest byte, while in a bitmap row it is the third byte of a pixel.
// IsRed below therefore looks for 255 at p[2].
constexpr uint32_t kRedColour = 0x0000FF;

// Only pure red matches, so edge pixels mixed with another colour are not counted. The fourth byte
// is not looked at, and the same test serves 24-bit and 32-bit rows.
bool IsRed(const uint8_t* p) { return p[0] == 0 && p[1] == 0 && p[2] == 255; }

// Red pixels of a 24-bit or 32-bit picture from column `from` on.
int32_t RedPixels(const TBitmap& b, int32_t from = 0) {
    // The step between pixels depends on the format; every format other than 32-bit is read as
    // three bytes a pixel.
    const int32_t bpp = b.PixelFormat() == pf32bit ? 4 : 3;
    int32_t n = 0;
    for (int32_t y = 0; y < b.Height(); ++y)
        for (int32_t x = from; x < b.Width(); ++x) n += IsRed(b.ScanLine(y) + bpp * x);
    return n;
}

TTextLayerValues RedText(const std::string& text, int32_t x, int32_t y) {
    TTextLayerValues v;
    v.Text = text;
    v.FontName = "DejaVu Sans";
    v.FontHeight = 40;
    v.FontWidth = 0;
    v.Color = kRedColour;
    v.X = x;
    v.Y = y;
    return v;
}

}  // namespace

TEST_F(LayerMenu, ConvertMakesAnImageLayerOfTheTextsColourAndCoverageAtItsPlace) {
    OpenPicture(200, 90, 220);
    ASSERT_TRUE(AddTextLayer(RedText("Hi", 30, 20)));
    Run("ConverttoImageLayer1");
    ASSERT_EQ(LayerCount, 1);
    EXPECT_EQ(LayerNames[1], "Hi");
    EXPECT_EQ(LayerX[1], 30);
    EXPECT_EQ(LayerY[1], 20);
    // Converting hides the text but does not delete it, so the picture does not show it twice and
    // the text can still be edited.
    EXPECT_FALSE(TextLayerVisible[1]);
    EXPECT_EQ(TextLayerCount, 1);
    TBitmap layer;
    LoadLayerBitmap(false, 1, layer);
    ASSERT_EQ(layer.PixelFormat(), pf32bit);
    // In the fourth byte 0 is opaque and 255 fully clear. Every pixel the text touches, soft edges
    // included, must hold pure red, with the softness in the fourth byte alone; colours already
    // mixed there would leave a fringe once the layer is laid over a picture.
    int32_t opaque = 0, covered = 0, wrongColour = 0;
    for (int32_t y = 0; y < layer.Height(); ++y)
        for (int32_t x = 0; x < layer.Width(); ++x) {
            const uint8_t* p = layer.ScanLine(y) + 4 * x;
            covered += p[3] != 255;
            opaque += p[3] == 0;
            wrongColour += p[3] != 255 && !IsRed(p);
        }
    EXPECT_GT(opaque, 50);
    EXPECT_LT(covered, layer.Width() * layer.Height() / 2);
    EXPECT_EQ(wrongColour, 0);
    // The size of the plain, upright text, kept as the measure for the waved and the turned one.
    const int32_t w = LayerWidth[1], h = LayerHeight[1];
    // A wave of amplitude 5 widens and heightens the picture by 10.
    TextLayerVisible[1] = true;
    // The wave swings to both sides, so amplitude 5 adds 2 * 5 to each dimension.
    TextLayerWaveAmplitude[1] = 5;
    TextLayerWavePeriod[1] = 30;
    Run("FromCurrentTextLayer1");
    ASSERT_EQ(LayerCount, 2);
    EXPECT_EQ(LayerWidth[2], w + 10);
    EXPECT_EQ(LayerHeight[2], h + 10);
    // A turned text takes the turned box: a quarter turn exchanges the sides.
    TextLayerWaveAmplitude[1] = 0;
    // The wave was set back to 0 first, so the turned box can be compared with w and h without the
    // extra 10.
    TextLayerAngle[1] = 90;
    Run("ConverttoImageLayer1");
    ASSERT_EQ(LayerCount, 3);
    // One pixel of tolerance leaves room for rounding when the turned box is worked out.
    EXPECT_NEAR(LayerWidth[3], h, 1);
    EXPECT_NEAR(LayerHeight[3], w, 1);
}

TEST_F(LayerMenu, MergeWritesTheTextIntoTheLayersColoursOrTheBackgroundInsideTheWorkArea) {
    OpenPicture(200, 90, 220);
    TBitmap picture;
    picture.SetPixelFormat(pf32bit);
    picture.SetSize(150, 60);
    for (int32_t y = 0; y < 60; ++y)
        for (int32_t x = 0; x < 150; ++x) {
            uint8_t* p = picture.ScanLine(y) + 4 * x;
            p[0] = p[1] = p[2] = 200;
            // Three bands with different transparency: columns 0 to 39 opaque, 40 to 99 partly
            // clear, 100 to 149 fully clear. The columns 5, 50 and 120 sampled later lie one in
            // each band.
            p[3] = x < 40 ? 0 : x < 100 ? 90 : 255;
        }
    ASSERT_TRUE(AddImageLayer(picture, -1, "card"));
    LayerX[1] = 10;
    LayerY[1] = 10;
    WorkAreaRight = 70;  // the text reaches past it
    ASSERT_TRUE(AddTextLayer(RedText("MMMMMMM", 12, 12)));
    WaitForUndoSaves();
    Run("MergewithcurrentImageLayer1");
    WaitForUndoSaves();
    TBitmap layer;
    LoadLayerBitmap(false, 1, layer);
    EXPECT_GT(RedPixels(layer), 50);
    // The work area is given in picture columns and the layer starts at column 10, so the limit of
    // 70 falls at layer column 70 - 10 = 60.
    EXPECT_EQ(RedPixels(layer, 60), 0);  // picture column 70 on
    // Merging writes colours only. The fourth byte keeps its value in all three bands, so the
    // layer's shape is unchanged.
    for (int32_t x : {5, 50, 120}) EXPECT_EQ(layer.ScanLine(20)[4 * x + 3], x < 40 ? 0 : x < 100 ? 90 : 255) << x;
    // Unlike the conversion, a merge leaves the text layer visible.
    EXPECT_TRUE(TextLayerVisible[1]);
    EXPECT_EQ(RedPixels(BackgroundBitmap), 0);
    window->EditingArea().Undo2Click();
    WaitForUndoSaves();
    // `layer` still holds the picture from before the undo, so it has to be loaded again.
    LoadLayerBitmap(false, 1, layer);
    EXPECT_EQ(RedPixels(layer), 0);

    // With the background current the text goes into the background.
    CurrentLayer = 0;
    Run("MergewithcurrentImageLayer1");
    WaitForUndoSaves();
    EXPECT_GT(RedPixels(BackgroundBitmap), 50);
    // The background starts at picture column 0, so here the limit is 70 itself.
    EXPECT_EQ(RedPixels(BackgroundBitmap, 70), 0);
    window->EditingArea().Undo2Click();
    WaitForUndoSaves();
    EXPECT_EQ(RedPixels(BackgroundBitmap), 0);
}

TEST_F(LayerMenu, ThroughASelectionTheMergedTextMixesEachChannelByTheSelectionPicture) {
    // Two equal layers whose three channels differ: the text goes into the first without a
    // selection, then into the second through a selection picture of 100 everywhere.
    OpenPicture(120, 60, 220);
    TBitmap picture;
    picture.SetPixelFormat(pf32bit);
    picture.SetSize(100, 50);
    for (int32_t y = 0; y < 50; ++y)
        for (int32_t x = 0; x < 100; ++x) {
            uint8_t* p = picture.ScanLine(y) + 4 * x;
            // The values stay within a byte, at most 109 and 169, and the channels differ and
            // change with the place. A mix that took a wrong channel or a neighbouring pixel would
            // not give the expected number.
            p[0] = static_cast<uint8_t>(10 + x);
            p[1] = static_cast<uint8_t>(120 + y);
            p[2] = 230;
            p[3] = 0;
        }
    for (const char* name : {"plain", "selected"}) {
        ASSERT_TRUE(AddImageLayer(picture, -1, name));
        // The layer just added has the highest number, so LayerCount is its slot. Both layers lie
        // at the same place, which lets their pixels be compared one to one.
        LayerX[LayerCount] = LayerY[LayerCount] = 5;
    }
    ASSERT_TRUE(AddTextLayer(RedText("MM", 10, 10)));
    // The merge writes into the current layer, so the target is set explicitly before each of the
    // two runs.
    CurrentLayer = 1;
    Run("MergewithcurrentImageLayer1");
    WaitForUndoSaves();
    TBitmap mask;
    NewSelectionPicture(mask);
    for (int32_t y = 0; y < mask.Height(); ++y) std::fill_n(mask.ScanLine(y), mask.Width(), uint8_t{100});
    // The selection reaches the command through its picture file together with SelectionActive. It
    // has one byte a pixel, and here that is 100 throughout.
    mask.SaveToFile(SelectionPictureFile());
    SelectionActive = true;
    CurrentLayer = 2;
    Run("MergewithcurrentImageLayer1");
    WaitForUndoSaves();
    TBitmap plain, selected;
    LoadLayerBitmap(false, 1, plain);
    LoadLayerBitmap(false, 2, selected);
    ASSERT_EQ(selected.PixelFormat(), pf32bit);
    ASSERT_GT(RedPixels(plain), 50) << "the text must reach the layer for the mix to show";
    for (int32_t y = 0; y < 50; ++y)
        for (int32_t x = 0; x < 100; ++x)
            for (int32_t c = 0; c < 4; ++c) {
                const int32_t now = plain.ScanLine(y)[4 * x + c], old = picture.ScanLine(y)[4 * x + c];
                // The selection value weighs the old colour and 255 minus it the new one. Red 230
                // under pure red text gives (155 * 255 + 100 * 230) / 255 = 245, cut to a whole
                // number. Where the text does not reach, old and new are equal and the value comes
                // out unchanged. The fourth channel takes no part in the mix.
                const int32_t expected = c == 3 ? old : ((255 - 100) * now + 100 * old) / 255;
                ASSERT_EQ(selected.ScanLine(y)[4 * x + c], expected) << x << "," << y << " channel " << c;
            }
}

TEST_F(LayerMenu, TheLayerBecomesTheObjectAndTheObjectALayer) {
    OpenPicture(40, 30, 90);
    window->LayersArea().ImageLayer1Click();
    EXPECT_FALSE(Item("FromCurrentObject1")->isEnabled());
    TBitmap picture;
    picture.SetPixelFormat(pf32bit);
    picture.SetSize(6, 4);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 6; ++x) {
            uint8_t* p = picture.ScanLine(y) + 4 * x;
            // The transparency grows by 40 a column, from 0 to 200, so each column can be
            // recognised after the way through the object and back.
            p[0] = 10, p[1] = 20, p[2] = 30, p[3] = static_cast<uint8_t>(x * 40);
        }
    ASSERT_TRUE(AddImageLayer(picture, -1, "piece"));
    Run("CopytoObject1");
    TBitmap object;
    object.LoadFromFile(WorkDir + "oggetto.bmp");
    ASSERT_EQ(object.Width(), 12);  // colours left, transparency right
    EXPECT_EQ(object.ScanLine(1)[3 * 2 + 2], 30);
    // The right half repeats the columns of the left, so the transparency of column 2 is at column
    // 6 + 2 and holds 2 * 40 = 80.
    EXPECT_EQ(object.ScanLine(1)[3 * (6 + 2)], 80);
    Run("FromCurrentObject1");
    ASSERT_EQ(LayerCount, 2);
    TBitmap copy;
    LoadLayerBitmap(false, 2, copy);
    EXPECT_EQ(copy.Width(), 6);
    // Back in a layer the two halves are joined again: the width is 6, and the 80 is the fourth
    // byte of pixel 2.
    EXPECT_EQ(copy.ScanLine(1)[4 * 2 + 3], 80);
    EXPECT_EQ(copy.ScanLine(1)[4 * 2 + 2], 30);
}

TEST_F(LayerMenu, AFrameIsResampledToThePicturesSize) {
    OpenPicture(48, 32, 0);
    // ImageMagick: a half-transparent blue 12 x 8 frame.
    const std::string png = pictures + "frame.png";
    zt_test::RunRequired("convert -size 12x8 xc:'rgba(0,0,255,0.5)' PNG32:" + png);
    dialogs->ChooseFiles(TDialogKind::OpenFile, {png});
    Run("FromZarvoFramefile1");
    ASSERT_EQ(LayerCount, 1);
    EXPECT_EQ(LayerNames[1], "frame");
    // The 12 x 8 frame is enlarged four times in both directions to fill the 48 x 32 picture; an
    // ordinary import would keep its own size.
    EXPECT_EQ(LayerWidth[1], 48);
    EXPECT_EQ(LayerHeight[1], 32);
    EXPECT_EQ(dialogs->Shown()[0].File.FilterIndex, 4);
    EXPECT_EQ(window->Settings.LastFramesFolder + "/", pictures);
}

TEST_F(LayerMenu, TheGroupIsForgottenWhenAnotherProjectBecomesCurrent) {
    OpenPicture(40, 30, 90);
    Run("FromBackground1");
    Run("FromBackground1");
    CurrentGroup = {1, 2};
    TBitmap second;
    second.SetPixelFormat(pf24bit);
    second.SetSize(20, 20);
    second.SaveToFile(pictures + "b.bmp");
    std::vector<std::string> list{pictures + "b.bmp"};
    window->OpenFileList(list);
    ASSERT_EQ(window->ProjectsArea().ProjectTabs->count(), 2);
    EXPECT_TRUE(CurrentGroup.empty());
    CurrentGroup = {1};  // numbers of no layer of the other project
    // Going back to the first project must clear the group too, since its numbers would otherwise
    // point at that project's layers. The count of 2 below shows that the layers themselves did
    // return.
    window->ProjectsArea().ProjectTabs->setCurrentIndex(0);
    QApplication::processEvents();
    EXPECT_EQ(LayerCount, 2);
    EXPECT_TRUE(CurrentGroup.empty());
    WaitForUndoSaves();
}

TEST_F(LayerMenu, TheClipboardsPictureBecomesAnOpaqueLayerThroughTheObject) {
    OpenPicture(40, 30, 90);
    // The clipboard is shared and may hold a picture from elsewhere, so it is emptied before the
    // refusal is checked.
    QGuiApplication::clipboard()->clear();
    dialogs->Answer(mrOk);
    Run("PastefromClipboard1");
    EXPECT_EQ(dialogs->MessageTexts().back(), "No Object is available in the clipboard");
    EXPECT_EQ(LayerCount, 0);
    QImage image(3, 2, QImage::Format_RGB32);
    image.fill(qRgb(10, 20, 30));
    // One pixel in the last column of the last row differs from the rest, so a picture mirrored or
    // turned upside down on its way would be noticed.
    image.setPixel(2, 1, qRgb(200, 100, 50));
    QGuiApplication::clipboard()->setImage(image);
    Run("PastefromClipboard1");
    ASSERT_EQ(LayerCount, 1);
    EXPECT_EQ(LayerNames[1], "newlayer");
    EXPECT_TRUE(fs::exists(WorkDir + "oggetto.bmp"));
    TBitmap layer;
    LoadLayerBitmap(false, 1, layer);
    ASSERT_EQ(layer.Width(), 3);
    const uint8_t* p = layer.ScanLine(1) + 4 * 2;
    // The layer stores blue, green, red and then transparency, so qRgb(200, 100, 50) reads 50,
    // 100, 200, and 0 follows because the clipboard's picture is opaque.
    EXPECT_EQ((std::array<int, 4>{p[0], p[1], p[2], p[3]}), (std::array<int, 4>{50, 100, 200, 0}));
    EXPECT_EQ(layer.ScanLine(0)[2], 10);  // red
}

TEST(TextLayerPicture, IsTheTextHeightTimesOnePointOneFourAndSizesNoPictureCanHaveAreRefused) {
    // Drawn with the font engine, which needs the graphical application of this program.
    LayerHooks = {};
    // This test does not use the fixture, so it clears the global text slots itself, slot 0
    // included; the count is a separate variable and is reset on its own.
    for (int t = 0; t <= kTextLayerSlots; ++t) ClearTextLayerSlot(t);
    TextLayerCount = 0;
    TTextLayerValues values;
    values.Text = "Hg";
    values.FontName = "DejaVu Sans";
    values.FontHeight = 300;
    values.FontWidth = 0;
    ASSERT_TRUE(AddTextLayer(values));
    const int32_t t = TextLayerCount;
    // The measure the layer's picture starts from, taken with the same font.
    TBitmap measure;
    measure.SetPixelFormat(pf24bit);
    TFont font;
    font.Name = values.FontName;
    font.SetHeight(values.FontHeight);
    PixelLibrary().SetRotatedFont(measure.Canvas(), 0, {values.FontHeight, 0}, TFontRotation::Upright, font);
    const int32_t textHeight = measure.Canvas().TextHeight("Hg");
    // The width is measured with one trailing space, as the layer's picture allows for it; the
    // height is that of the bare text.
    const int32_t textWidth = measure.Canvas().TextWidth("Hg ");
    ASSERT_GT(textHeight, 200);
    for (const int32_t wave : {0, 7}) {
        TextLayerWaveAmplitude[t] = wave;
        TextLayerWavePeriod[t] = 10;
        TBitmap picture;
        BuildTextLayerPicture(t, picture);
        // 1.13 or 1.15 would miss by three rows or more at this size.
        EXPECT_EQ(picture.Height(), Round(textHeight * 1.14L) + 2 * wave + 4) << wave;
        // The doubling applies to the whole sum, so the wave counts four times in the width and
        // twice in the height. For a text 300 wide, wave 0 gives 2 * 304 = 608 and wave 7 gives 2
        // * 318 = 636.
        EXPECT_EQ(picture.Width(), 2 * (textWidth + 2 * wave + 4)) << wave;
    }
    // Values a forged project could hold: refused before anything of that size is made,
    // and the picture handed in stays as it was.
    struct Case {
        int32_t wave, angle;
    };
    // Each case breaks at another point. Doubling INT32_MAX or 1 << 30 already exceeds 32 bits.
    // INT32_MAX / 2 doubled is 2147483646, which still fits until the text's own size is added.
    // With 200000 the sides are only some 400000, but the area is about 160 thousand million
    // pixels.
    for (const Case c : {Case{INT32_MAX, 0}, Case{1 << 30, 0}, Case{INT32_MAX / 2, 45}, Case{200000, 30}}) {
        TextLayerWaveAmplitude[t] = c.wave;
        TextLayerAngle[t] = c.angle;
        TBitmap picture;
        // The picture gets a small size of its own beforehand, so that a call which resized it
        // before throwing would be seen.
        picture.SetPixelFormat(pf24bit);
        picture.SetSize(3, 2);
        EXPECT_THROW(BuildTextLayerPicture(t, picture), EOutOfMemory) << c.wave << " " << c.angle;
        EXPECT_EQ(picture.Width(), 3);
    }
    // The text slots are global, so they are emptied again for whichever test runs next.
    for (int t = 0; t <= kTextLayerSlots; ++t) ClearTextLayerSlot(t);
    TextLayerCount = 0;
}
