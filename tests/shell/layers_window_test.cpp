// The Layers window as the program makes it: a frameless palette with its own caption bar
// (roll, drag, close), both pages showing and editing the layer tables, and the main
// window's shortcut filter while a text cell is typed into.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QSpinBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <array>
#include <filesystem>
#include <functional>
#include <iterator>
#include <vector>

#include "commands/window/histogram_form.h"
#include "commands/window/rgb_curves.h"
#include "shell/floating_windows.h"
#include "platform/arith.h"
#include "editing/composition.h"
#include "effects/pixel_access.h"
#include "editing/current_gradient.h"
#include "editing/document.h"
#include "editing/image_layers.h"
#include "editing/layer_files.h"
#include "editing/layers_panel.h"
#include "editing/retouch_mixers.h"
#include "editing/brush_masks.h"
#include "editing/text_layer_undo.h"
#include "editing/text_layers.h"
#include "editing/undo_ring.h"
#include "editing/texture_state.h"
#include "editing/view_composition.h"
#include "shell/view_mapping.h"
#include "editing/tools.h"
#include "editing/window/canvas_tool_state.h"
#include "editing/window/layers_window.h"
#include "editing/window/texture_window.h"
#include "editing/window/zv_check_list_box.h"
#include "scripted_dialogs.h"
#include "shell/editor_state.h"
#include "shell/main_window.h"
#include "editing/window/editing_area.h"
#include "editing/window/layers_area.h"
#include "editing/window/tools_area.h"
#include "shell/canvas_view.h"
#include "shell/floating_area.h"
#include "shell/projects_area.h"
#include "shell/services/settings_store.h"
#include "started_window.h"
#include "user_folders.h"
#include "window_snapshot.h"

namespace fs = std::filesystem;

namespace {

class LayersWindow : public ::testing::Test {
protected:
    void SetUp() override {
        RegWriteBool("Options_Layout", "FloatingWindows_Anchor", false);
        window = StartTestWindow();
        window->setGeometry(0, 0, 780, 560);
        window->show();
        QApplication::processEvents();
    }
    void TearDown() override {
        if (window) window->ShutDownEditor();
        window.reset();
        PictureLoaded = false;
        ProjectCount = CurrentProject = 0;
    }
    // A 60 x 40 picture of grey 90, without layers.
    void OpenPlainPicture() {
        const std::string pictures = folders.Root() + "pictures/";
        fs::create_directories(pictures);
        TBitmap bitmap;
        bitmap.SetPixelFormat(pf24bit);
        bitmap.SetSize(60, 40);
        for (int32_t y = 0; y < 40; ++y) std::fill_n(bitmap.ScanLine(y), 3 * 60, uint8_t{90});
        bitmap.SaveToFile(pictures + "a.bmp");
        std::vector<std::string> list{pictures + "a.bmp"};
        window->OpenFileList(list);
        ASSERT_TRUE(PictureLoaded);
    }
    // A picture with three image layers and two text layers.
    void OpenPictureWithLayers() {
        OpenPlainPicture();
        ASSERT_TRUE(PictureLoaded);
        const uint8_t greys[] = {40, 140, 230};
        for (int i = 0; i < 3; ++i) {
            TBitmap layer;
            layer.SetPixelFormat(pf32bit);
            layer.SetSize(20 + 10 * i, 10 + 5 * i);
            for (int32_t y = 0; y < layer.Height(); ++y) {
                uint8_t* row = layer.ScanLine(y);
                for (int32_t x = 0; x < layer.Width(); ++x) {
                    row[4 * x] = greys[i];
                    row[4 * x + 1] = static_cast<uint8_t>(255 - greys[i]);
                    row[4 * x + 2] = static_cast<uint8_t>(x * 8);
                    row[4 * x + 3] = x < 4 ? 200 : 0;  // a transparent band at the left
                }
            }
            ASSERT_TRUE(AddImageLayer(layer, -1, "layer " + std::to_string(i + 1)));
        }
        for (const char* text : {"Hello", "World"}) {
            TTextLayerValues values;
            values.Text = text;
            values.FontName = "DejaVu Sans";
            values.Color = std::string(text) == "Hello" ? 0x0000FFu : 0xFF0000u;
            ASSERT_TRUE(AddTextLayer(values));
        }
        window->EditingArea().SelectImageLayer(2);
    }
    TForm22* ShowLayers() {
        window->findChild<QAction*>("ShowLayerWindow1")->trigger();
        QApplication::processEvents();
        return Form22;
    }

    TTestUserFolders folders;
    TScriptedDialogs dialogs;
    std::unique_ptr<TFormMain_Zarvo> window;
};

TEST_F(LayersWindow, IsAFramelessToolPaletteThatRollsDragsAndClosesLikeEveryPalette) {
    TForm22* form = ShowLayers();
    ASSERT_TRUE(form);
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(form->isWindow());  // never placed inside the main window
    EXPECT_TRUE(form->windowFlags() & Qt::Tool);
    EXPECT_TRUE(form->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(form->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(form->CaptionText.toStdString(), "Layers");

    const int full = form->FullClientHeight;
    EXPECT_EQ(form->height(), full);
    form->SpeedButton_roll->click();
    EXPECT_EQ(form->height(), form->Panel_Top->height() + 4);
    EXPECT_EQ(form->Panel_Top->height(), 20);
    SaveWindowPng(*form, std::string(ZT_REVIEW_DIR) + "/palette_rolled_up.png");
    form->SpeedButton_roll->click();
    EXPECT_EQ(form->height(), full);
    QTest::mouseDClick(form->Panel_MoveForm, Qt::LeftButton, {}, QPoint(60, 8));
    EXPECT_EQ(form->height(), 24);
    form->Panel_MoveFormDblClick();
    EXPECT_EQ(form->height(), full);

    // A drag moves by the mouse's steps; without a press nothing moves.
    form->move(100, 100);
    form->Panel_MoveFormMouseMove(QPoint(500, 500));
    EXPECT_EQ(form->pos(), QPoint(100, 100));
    form->Panel_MoveFormMouseDown(QPoint(150, 105));
    form->Panel_MoveFormMouseMove(QPoint(170, 115));
    EXPECT_EQ(form->pos(), QPoint(120, 110));
    form->Panel_MoveFormMouseUp();

    // Anchored: the drag goes through the main window's clamp into the strip.
    window->FloatingArea().Menu_AnchorFloatingWindows1->trigger();
    ASSERT_TRUE(window->Settings.FloatingWindowsAnchor);
    const TRect strip = window->FloatingArea().AnchorStripRect();
    form->Panel_MoveFormMouseDown(QPoint(0, 0));
    // Without the Tools window the strip is narrower than the palette: its right edge wins.
    form->Panel_MoveFormMouseMove(QPoint(-3000, 0));
    EXPECT_EQ(form->x(), strip.Right - form->width());
    form->Panel_MoveFormMouseMove(QPoint(-3100, 0));  // the mouse keeps going: the edge holds
    EXPECT_EQ(form->x(), strip.Right - form->width());
    form->Panel_MoveFormMouseUp();
    window->FloatingArea().Menu_AnchorFloatingWindows1->trigger();

    // Closing hides it (the window lives on) and records its place under its class.
    form->move(130, 140);
    form->SpeedButton_Close->click();
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(Form22, form);
    EXPECT_EQ(RegReadInteger("TForm22", "xpos", 0), 130);
    EXPECT_EQ(RegReadInteger("TForm22", "ypos", 0), 140);
}

TEST_F(LayersWindow, ShowsAndEditsTheImageLayersLive) {
    OpenPictureWithLayers();
    TForm22* form = ShowLayers();
    ASSERT_TRUE(form);
    ASSERT_EQ(form->ListBox1->count(), 4);
    EXPECT_EQ(form->ListBox1->item(0)->text().toStdString(), "Background");
    EXPECT_EQ(form->ListBox1->item(3)->text().toStdString(), "layer 3");
    EXPECT_EQ(form->ListBox1->currentRow(), 2);
    EXPECT_EQ(form->UpDown_Layerwidth->value(), 30);
    EXPECT_FALSE(form->Image1->pixmap().isNull());
    SaveWindowPng(*form, std::string(ZT_REVIEW_DIR) + "/layers_window_images.png");
    form->PageControl1->setCurrentIndex(1);
    QApplication::processEvents();
    SaveWindowPng(*form, std::string(ZT_REVIEW_DIR) + "/layers_window_texts.png");
    form->PageControl1->setCurrentIndex(0);

    // Set by the program, the controls change nothing.
    LayerTransparency[2] = 25;
    LayerX[2] = 7;
    SetLayerCacheState(true, -2, -2);
    form->RefreshFromTables();
    EXPECT_EQ(form->Slider_LayerAmount->value(), 75);
    EXPECT_EQ(form->UpDown1->value(), 7);
    EXPECT_EQ(ComposedValid, 1);

    // Set by the user, they are stored at once and the picture recomposed.
    form->Slider_LayerAmount->setValue(40);
    EXPECT_EQ(LayerTransparency[2], 60);
    EXPECT_EQ(ComposedValid, 1);  // recomposed by the redraw
    form->ComboBox2->setCurrentIndex(3);
    emit form->ComboBox2->activated(3);
    EXPECT_EQ(LayerBlendMode[2], 3);

    // Typed positions: only numbers are stored; "-" or an empty field is no number yet.
    QLineEdit* edit = form->UpDown1->findChild<QLineEdit*>();
    ASSERT_TRUE(edit);
    edit->selectAll();
    QTest::keyClicks(edit, "-");
    EXPECT_EQ(LayerX[2], 7);
    QTest::keyClicks(edit, "12");
    EXPECT_EQ(LayerX[2], -12);
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    EXPECT_EQ(LayerX[2], -12);

    // Moving the layer up exchanges it with the one above; the top layer goes no higher.
    form->SpeedButton5->click();
    EXPECT_EQ(CurrentLayer, 3);
    EXPECT_EQ(LayerNames[3], "layer 2");
    EXPECT_EQ(form->ListBox1->item(3)->text().toStdString(), "layer 2");
    EXPECT_EQ(form->ListBox1->currentRow(), 3);
    form->SpeedButton5->click();
    EXPECT_EQ(CurrentLayer, 3);

    // Hiding a layer by its check box.
    form->ListBox1->item(1)->setCheckState(Qt::Unchecked);
    form->ListBox1ClickCheck(1);
    EXPECT_FALSE(LayerVisible[1]);
    EXPECT_EQ(form->ListBox1->currentRow(), 3);
}

TEST_F(LayersWindow, TheBackgroundCannotBeRenamedOrAlphaEdited) {
    OpenPictureWithLayers();
    TForm22* form = ShowLayers();
    window->EditingArea().SelectImageLayer(0);
    EXPECT_FALSE(form->Panel_ImageLayerInfo->isVisible());
    dialogs->Answer(mrOk);
    dialogs->Answer(mrOk);
    form->RenameLayer1Click();
    form->AlphaChannelEditor1Click();
    ASSERT_EQ(dialogs->MessageTexts().size(), 2u);
    EXPECT_EQ(dialogs->MessageTexts()[0], "Cannot rename the Background");
    EXPECT_EQ(dialogs->MessageTexts()[1], "You cannot Edit the Background's Alpha Channel");

    window->EditingArea().SelectImageLayer(1);
    form->PageControl1->setCurrentIndex(1);
    dialogs->AnswerText("sky");
    window->LayersArea().ImageLayer1Click();  // the menu opens
    ASSERT_TRUE(window->findChild<QAction*>("Rename1")->isEnabled());
    window->findChild<QAction*>("Rename1")->trigger();
    EXPECT_EQ(LayerNames[1], "sky");
    EXPECT_EQ(form->PageControl1->currentIndex(), 0);
    EXPECT_EQ(form->ListBox1->item(1)->text().toStdString(), "sky");
    EXPECT_TRUE(fs::exists(LayerFilePath(1)));
}

TEST_F(LayersWindow, SizeUpDownsStepFurtherAwayAndPreviewFromTheUnresizedCopy) {
    OpenPictureWithLayers();
    TForm22* form = ShowLayers();
    window->EditingArea().SelectImageLayer(1);  // 20 × 10
    TResizeUpDown* w = form->UpDown_Layerwidth;
    form->UpDown_LayerwidthMouseDown(w);
    EXPECT_FALSE(form->ListBox1->isEnabled());
    EXPECT_FALSE(form->TabSheet2->isEnabled());
    EXPECT_TRUE(fs::exists(UnresizedLayerFile()));
    // Steps of 1 up to a distance of 10 (0.5 rounds to even), then 2, then 3 from 30 on
    // (1.5 rounds to 2): 20 clicks from 20 reach 49.
    for (int i = 0; i < 20; ++i) w->stepBy(1);
    EXPECT_EQ(w->value(), 49);
    form->UpDown_LayerwidthMouseUp(w);
    EXPECT_EQ(LayerResizePending, 1);
    EXPECT_EQ(form->UpDown_LayerHeight->value(), 24);  // 24.5 to even, the ratio kept
    EXPECT_TRUE(form->button_applyresize->isVisible());
    TBitmap shown;
    LoadLayerBitmap(false, 1, shown);
    EXPECT_EQ(shown.Width(), w->value());
    // "Apply" blinks between navy and its complement every 350 ms until the resize is committed.
    const auto caption = [form] { return form->button_applyresize->palette().color(QPalette::ButtonText); };
    ASSERT_TRUE(form->Timer_LayerResizing->isActive());
    EXPECT_EQ(form->Timer_LayerResizing->interval(), 350);
    EXPECT_EQ(caption(), QColor(0, 0, 128));
    form->Timer_LayerResizingTimer();
    EXPECT_EQ(caption(), QColor(255, 255, 127));
    form->Timer_LayerResizingTimer();
    EXPECT_EQ(caption(), QColor(0, 0, 128));

    form->button_applyresize->click();
    EXPECT_FALSE(form->Timer_LayerResizing->isActive());
    EXPECT_EQ(LayerResizePending, 0);
    EXPECT_TRUE(form->ListBox1->isEnabled());
    EXPECT_FALSE(form->button_applyresize->isVisible());
    EXPECT_FALSE(fs::exists(UnresizedLayerFile()));
}

// Opening the View, Auto, Process and Filters menus ends a pending resize first, so their
// commands work on the layer as it is shown.
TEST_F(LayersWindow, OpeningTheCommandMenusCommitsAPendingResize) {
    OpenPictureWithLayers();
    TForm22* form = ShowLayers();
    window->EditingArea().SelectImageLayer(1);
    for (const char* title : {"View", "Auto", "Process", "Filters"}) {
        SCOPED_TRACE(title);
        TResizeUpDown* w = form->UpDown_Layerwidth;
        const int32_t before = LayerWidth[1];
        form->UpDown_LayerwidthMouseDown(w);
        w->stepBy(2);
        form->UpDown_LayerwidthMouseUp(w);
        ASSERT_EQ(LayerResizePending, 1);
        QMenu* menu = nullptr;
        for (QAction* a : window->menuBar()->actions())
            if (a->menu() && a->menu()->title().remove('&') == title) menu = a->menu();
        ASSERT_TRUE(menu);
        emit menu->aboutToShow();
        EXPECT_EQ(LayerResizePending, 0);
        EXPECT_EQ(LayerWidth[1], before + 2);
        EXPECT_FALSE(form->button_applyresize->isVisible());
    }
}

TEST_F(LayersWindow, ATextCellTakesTheKeysOfMenuShortcutsAndCommitsASecondAfterTyping) {
    OpenPictureWithLayers();
    TForm22* form = ShowLayers();
    form->PageControl1->setCurrentIndex(1);
    ASSERT_EQ(form->Grid_TextLayers->rowCount(), 2);
    EXPECT_EQ(form->Grid_TextLayers->item(1, 0)->text().toStdString(), "World");
    // The columns share the grid's width as laid out in the window (51, 29 and 7 %), not
    // the width the grid had before the window was built.
    QApplication::processEvents();
    const int grid = form->Grid_TextLayers->viewport()->width();
    ASSERT_GT(grid, 150);
    EXPECT_EQ(form->Grid_TextLayers->columnWidth(0), Round(grid * 0.51L));
    EXPECT_EQ(form->Grid_TextLayers->columnWidth(1), Round(grid * 0.29L));
    EXPECT_EQ(form->CheckListBox1->count(), 2);
    form->activateWindow();
    QApplication::setActiveWindow(form);
    QApplication::processEvents();

    QAction* open = window->findChild<QAction*>("OpenFile1");
    ASSERT_TRUE(open);
    QSignalSpy opened(open, &QAction::triggered);
    // Not editing: the shortcut runs its command (the open dialog, cancelled here).
    dialogs->CancelFileDialog(TDialogKind::OpenFile);
    QTest::keyClick(form->Grid_TextLayers, Qt::Key_O, Qt::ControlModifier);
    ASSERT_EQ(opened.count(), 1);

    form->Grid_TextLayers->setCurrentCell(0, 0);
    form->Grid_TextLayersClick();
    EXPECT_EQ(CurrentTextLayer, 1);
    form->Grid_TextLayers->editItem(form->Grid_TextLayers->item(0, 0));
    QApplication::processEvents();
    auto* editor = form->Grid_TextLayers->findChild<QLineEdit*>();
    ASSERT_TRUE(editor);
    EXPECT_TRUE(EditingTextLayerCell);
    editor->setFocus();
    editor->end(false);
    QTest::keyClicks(editor, "!");
    QTest::keyClick(editor, Qt::Key_O, Qt::ControlModifier);
    QTest::keyClick(editor, Qt::Key_I, Qt::ControlModifier);
    EXPECT_EQ(opened.count(), 1);  // no command ran
    EXPECT_TRUE(form->Timer_Writing->isActive());
    EXPECT_EQ(form->Timer_Writing->interval(), 1000);
    EXPECT_EQ(TextLayerText[1], "Hello");  // not before the second is up
    form->Timer_WritingTimer();
    EXPECT_EQ(TextLayerText[1], "Hello!");
    form->Timer_WritingTimer();  // nothing new: the timer stops
    EXPECT_FALSE(form->Timer_Writing->isActive());

    // Enter closes the editor: the editing state ends and shortcuts work again.
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();  // the item view closes its editor by a queued call
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(form->Grid_TextLayers->findChild<QLineEdit*>());
    EXPECT_FALSE(EditingTextLayerCell);
    EXPECT_EQ(form->Grid_TextLayers->item(0, 0)->text().toStdString(), "Hello!");

    // Moving text layer 1 up exchanges the rows, and the layer stays current.
    form->SpeedButton7Click();
    EXPECT_EQ(CurrentTextLayer, 2);
    EXPECT_EQ(form->Grid_TextLayers->item(0, 0)->text().toStdString(), "World");
    EXPECT_EQ(form->Grid_TextLayers->item(1, 0)->text().toStdString(), "Hello!");
}

}  // namespace

namespace {

TEST_F(LayersWindow, TheTextureWindowPicksACategoryAndIsFreedWhenClosed) {
    // ImageMagick makes the textures: convert -size 64x64 plasma:fractal <file>
    const std::string root = folders.Root() + "textures/";
    fs::create_directories(root + "misc");
    fs::create_directories(root + "wood.old");
    ASSERT_EQ(std::system(("convert -size 64x64 plasma:fractal '" + root + "misc/a.jpg'").c_str()), 0);
    TexturesDir = root;
    RescanTextures();
    window->FloatingArea().ShowFloatingWindow(TFloatingWindowKind::Texture, TShowWindow::Show,
                                              TRestorePosition::Restore);
    QApplication::processEvents();
    ASSERT_TRUE(FormTexture);
    TFormTexture* form = FormTexture;
    EXPECT_TRUE(form->windowFlags() & Qt::FramelessWindowHint);
    ASSERT_EQ(form->ComboBox1->count(), 1);
    EXPECT_EQ(form->ComboBox1->itemText(0).toStdString(), "misc");
    EXPECT_EQ(form->windowTitle().toStdString(), "Texture - a.jpg");
    EXPECT_EQ(form->CaptionText.toStdString(), "Texture - a.jpg");
    EXPECT_FALSE(form->Image_Texture->pixmap().isNull());
    form->UpDown1->setValue(250);
    EXPECT_EQ(TextureScale, 250);
    form->ComboBox_BlendMode->setCurrentIndex(3);
    emit form->ComboBox_BlendMode->activated(3);
    EXPECT_EQ(TextureBlendMode, TBlendMode::Multiply);
    SaveWindowPng(*form, std::string(ZT_REVIEW_DIR) + "/texture_window.png");

    form->SpeedButton_Close->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(FormTexture);
    EXPECT_FALSE(TextureWindowHook);  // no notification reaches the freed window
    SetTextureScale(120);
}

}  // namespace

namespace {

TEST_F(LayersWindow, MovingTheMainWindowPullsThePalettesBackOnlyWithAPictureOpen) {
    TForm22* form = ShowLayers();
    ASSERT_TRUE(form);
    form->move(10, 10);
    // The anchor is on but the palette has not been arranged since.
    window->Settings.FloatingWindowsAnchor = true;
    window->move(window->x() + 5, window->y());
    QApplication::processEvents();
    EXPECT_EQ(form->pos(), QPoint(10, 10));

    PictureLoaded = true;
    window->move(window->x() + 5, window->y());
    QApplication::processEvents();
    const TRect strip = window->FloatingArea().AnchorStripRect();
    EXPECT_EQ(form->x(), strip.Right - form->width());
    PictureLoaded = false;
    window->Settings.FloatingWindowsAnchor = false;
}

}  // namespace

namespace {

TEST_F(LayersWindow, FollowsTheCurrentTabAndShowsTheBackgroundAsItIsNow) {
    OpenPictureWithLayers();
    TForm22* form = ShowLayers();
    ASSERT_TRUE(form);
    window->CanvasView().RedrawCanvas(false, false);
    ASSERT_EQ(form->ListBox1->count(), 4);
    // A second picture without layers: its own list, then back to the first one's.
    const std::string second = folders.Root() + "pictures/b.bmp";
    TBitmap plain;
    plain.SetPixelFormat(pf24bit);
    plain.SetSize(30, 20);
    plain.SaveToFile(second);
    std::vector<std::string> list{second};
    window->OpenFileList(list);
    QApplication::processEvents();
    ASSERT_EQ(ProjectCount, 2);
    EXPECT_EQ(form->ListBox1->count(), 1);
    EXPECT_EQ(form->Grid_TextLayers->rowCount(), 0);
    window->ProjectsArea().ProjectTabs->setCurrentIndex(0);
    QApplication::processEvents();
    ASSERT_EQ(CurrentProject, 1);
    EXPECT_EQ(form->ListBox1->count(), 4);
    EXPECT_EQ(form->ListBox1->item(3)->text().toStdString(), "layer 3");
    EXPECT_EQ(form->Grid_TextLayers->rowCount(), 2);
    // The background's thumbnail follows its pixels (here all made white by hand).
    window->EditingArea().SelectImageLayer(0);
    QApplication::processEvents();
    const QImage before = form->Image1->pixmap().toImage();
    for (int32_t y = 0; y < BackgroundBitmap.Height(); ++y)
        std::fill_n(BackgroundBitmap.ScanLine(y), 3 * BackgroundBitmap.Width(), uint8_t{255});
    SetLayerCacheState(false, 0, 0);
    ComposedValid = false;
    window->CanvasView().RedrawCanvas(false, false);
    QApplication::processEvents();
    const QImage after = form->Image1->pixmap().toImage();
    ASSERT_FALSE(after.isNull());
    EXPECT_NE(before, after);
    EXPECT_EQ(after.pixelColor(after.width() / 2, after.height() / 2), QColor(255, 255, 255));
}

TEST_F(LayersWindow, TheCurrentGradientSurvivesARestartInTheLastGradientFile) {
    SetGradientStopCount(3);
    CurrentGradient.Colors[1] = TBGRTriple{0, 0, 200};
    window->ShutDownEditor();
    ASSERT_TRUE(fs::exists(LastGradientFile));
    window.reset();
    // A new run starts from the default and reads the file at its start.
    CurrentGradient = DefaultGradient();
    GradientStopCount = 2;
    window = StartTestWindow();
    ASSERT_EQ(GradientStopCount, 3);
    EXPECT_EQ(CurrentGradient.Colors[1].rgbtRed, 200);
    fs::remove(LastGradientFile);
}

}  // namespace

namespace {

TEST_F(LayersWindow, TheFontCellChoosesFaceAndStyleOfItsTextLayer) {
    OpenPictureWithLayers();
    TForm22* form = ShowLayers();
    form->PageControl1->setCurrentIndex(1);
    form->Grid_TextLayers->setCurrentCell(1, 1);
    dialogs->ChooseFont("DejaVu Serif", TFontStyles{fsBold, fsItalic});
    SetLayerCacheState(true, -2, -2);
    form->Grid_TextLayersClick();
    // The dialog opened on the layer's own face; the choice is stored and the picture recomposed.
    ASSERT_EQ(dialogs->Shown().back().Kind, TDialogKind::Font);
    EXPECT_EQ(dialogs->Shown().back().FontName, "DejaVu Sans");
    EXPECT_EQ(CurrentTextLayer, 2);
    EXPECT_EQ(TextLayerFontName[2], "DejaVu Serif");
    EXPECT_EQ(TextLayerFontStyle[2], (TFontStyles{fsBold, fsItalic}));
    EXPECT_EQ(form->Grid_TextLayers->item(1, 1)->text().toStdString(), "DejaVu Serif");
    EXPECT_EQ(TextLayerFontName[1], "DejaVu Sans");
    EXPECT_EQ(ComposedValid, 1);
    EXPECT_FALSE(ProjectSaved);

    // Cancelled, nothing changes; the text cell opens no dialog at all.
    dialogs->CancelFontDialog();
    SetLayerCacheState(true, -2, -2);
    form->Grid_TextLayersClick();
    EXPECT_EQ(TextLayerFontName[2], "DejaVu Serif");
    EXPECT_EQ(form->Grid_TextLayers->item(1, 1)->text().toStdString(), "DejaVu Serif");
    const size_t shown = dialogs->Shown().size();
    form->Grid_TextLayers->setCurrentCell(0, 0);
    form->Grid_TextLayersClick();
    EXPECT_EQ(dialogs->Shown().size(), shown);
    EXPECT_EQ(CurrentTextLayer, 1);
}

// Each edit of a text layer in the window is one undo step, a whole cell edit included
// however many times its text was shown on the way; Undo and Redo bring back each state
// exactly, and an edit that changed nothing takes no step.
TEST_F(LayersWindow, EveryTextLayerEditIsOneUndoStepThatUndoAndRedoRestoreExactly) {
    OpenPictureWithLayers();
    TForm22* form = ShowLayers();
    form->PageControl1->setCurrentIndex(1);
    WaitForUndoSaves();
    std::vector<TTextLayersState> states{TakeTextLayersState()};
    const int32_t steps = UndoRing.UndoSteps();
    const auto took = [&](const char* what) {
        SCOPED_TRACE(what);
        EXPECT_EQ(UndoRing.UndoSteps(), steps + static_cast<int32_t>(states.size()));
        EXPECT_NE(TakeTextLayersState(), states.back());
        states.push_back(TakeTextLayersState());
    };

    // The text cell: two previews while typing, one step when the editor closes.
    form->Grid_TextLayers->setCurrentCell(0, 0);
    form->Grid_TextLayersClick();
    form->Grid_TextLayers->editItem(form->Grid_TextLayers->item(0, 0));
    QApplication::processEvents();
    auto* editor = form->Grid_TextLayers->findChild<QLineEdit*>();
    ASSERT_TRUE(editor);
    editor->setFocus();
    editor->end(false);
    QTest::keyClicks(editor, "!");
    form->Timer_WritingTimer();
    QTest::keyClicks(editor, "?");
    form->Timer_WritingTimer();
    EXPECT_EQ(TextLayerText[1], "Hello!?");
    EXPECT_EQ(UndoRing.UndoSteps(), steps);
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    took("text");
    // A cell opened and closed unchanged takes none.
    form->Grid_TextLayers->editItem(form->Grid_TextLayers->item(0, 0));
    QApplication::processEvents();
    ASSERT_TRUE(form->Grid_TextLayers->findChild<QLineEdit*>());
    QTest::keyClick(form->Grid_TextLayers->findChild<QLineEdit*>(), Qt::Key_Return);
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(UndoRing.UndoSteps(), steps + 1);

    form->Grid_TextLayers->setCurrentCell(1, 1);
    dialogs->ChooseFont("DejaVu Serif", TFontStyles{fsBold});
    form->Grid_TextLayersClick();
    took("font");
    form->Grid_TextLayers->setCurrentCell(1, 2);
    dialogs->ChooseColor(0x00123456);
    form->Grid_TextLayersClick();
    EXPECT_EQ(TextLayerColor[2], 0x00123456u);
    took("colour");
    form->UpDown7->setValue(TextLayerX[2] + 17);
    took("place");
    // A number typed into Y counts once, when it is complete.
    QSpinBox* y = form->UpDown8;
    y->setFocus();
    y->selectAll();
    QTest::keyClicks(y, "400");
    EXPECT_EQ(UndoRing.UndoSteps(), steps + static_cast<int32_t>(states.size()) - 1) << "no step while typing";
    QTest::keyClick(y, Qt::Key_Return);
    EXPECT_EQ(TextLayerY[2], 400);
    took("typed y");
    form->SpeedButton8Click();  // layer 2 goes below layer 1
    EXPECT_EQ(TextLayerText[1], "World");
    took("order");
    form->Grid_TextLayers->setCurrentCell(0, 0);
    form->Grid_TextLayersClick();
    dialogs->Answer(mrYes);
    window->LayersArea().Delete2Click();
    ASSERT_EQ(TextLayerCount, 1);
    took("delete");

    for (size_t k = states.size() - 1; k-- > 0;) {
        window->EditingArea().Undo2Click();
        WaitForUndoSaves();
        // Every layer's values; the current layer is the one each edit was made on.
        ASSERT_EQ(TakeTextLayersState().Layers, states[k].Layers) << "undo to state " << k;
        ASSERT_EQ(form->Grid_TextLayers->rowCount(), TextLayerCount);
    }
    EXPECT_EQ(form->Grid_TextLayers->item(0, 0)->text().toStdString(), "Hello");
    for (size_t k = 1; k < states.size(); ++k) {
        window->EditingArea().Redo2Click();
        WaitForUndoSaves();
        ASSERT_EQ(TakeTextLayersState().Layers, states[k].Layers) << "redo to state " << k;
    }
}

TEST_F(LayersWindow, EditingTheTransparencyTurnsOffTheDeformerAndTheObjectStamp) {
    OpenPictureWithLayers();
    TForm22* form = ShowLayers();
    QToolButton* deform = window->ToolsArea().ToolButtons[kToolDeform];
    QToolButton* stamp = window->ToolsArea().ToolButtons[kToolObjectStamp];
    struct Case {
        TEditorTool tool;
        TEditorTool after;  // the tool once the transparency is edited
    };
    for (const Case c : {Case{kToolDeform, kToolNone}, Case{kToolObjectStamp, kToolNone},
                         Case{kToolPaintBrush, kToolPaintBrush}}) {
        SCOPED_TRACE(c.tool);
        window->ToolsArea().PressToolButton(c.tool);
        ASSERT_EQ(CurrentTool, c.tool);
        form->EditAlphaButton->click();
        EXPECT_TRUE(ToolSettings.EditAlphaDown);
        EXPECT_FALSE(deform->isEnabled());
        EXPECT_FALSE(stamp->isEnabled());
        EXPECT_EQ(CurrentTool, c.after);
        EXPECT_TRUE(window->ToolsArea().ToolButtons[c.after]->isChecked());
        form->EditAlphaButton->click();  // released: both come back, the tool stays
        EXPECT_FALSE(ToolSettings.EditAlphaDown);
        EXPECT_TRUE(deform->isEnabled());
        EXPECT_TRUE(stamp->isEnabled());
        EXPECT_EQ(CurrentTool, c.after);
    }
}

}  // namespace

namespace {

// The summed difference of two 24-bit pictures of the same size, over every channel.
double TotalDifference(const TBitmap& a, const TBitmap& b) {
    double sum = 0;
    for (int32_t y = 0; y < a.Height(); ++y)
        for (int32_t x = 0; x < 3 * a.Width(); ++x) sum += std::abs(a.ScanLine(y)[x] - b.ScanLine(y)[x]);
    return sum;
}

TEST_F(LayersWindow, AReducedViewShowsALiveOpacityChangeAtOnceAndTheFullCompositionAfter) {
    const int64_t minPixels = LivePreviewMinPixels;
    LivePreviewMinPixels = 0;  // the test picture is small
    OpenPictureWithLayers();
    TextLayerVisible[1] = TextLayerVisible[2] = false;  // text layers have no reduced form
    TForm22* form = ShowLayers();
    window->EditingArea().SelectImageLayer(3);  // the top layer, over the others
    window->CanvasView().ZoomCenteredOn(30, 20, 0.5, 0);
    window->CanvasView().RedrawCanvas(false, false);
    ASSERT_EQ(ComposedValid, 1);
    TBitmap before, live;
    CopyBitmapInto(ViewBuffer, before);

    form->Slider_LayerAmount->setValue(20);
    EXPECT_EQ(LayerTransparency[3], 80);
    // Shown from the reduced pictures; the full composition waits for the pause.
    EXPECT_EQ(ComposedValid, 0);
    ASSERT_TRUE(window->CanvasView().Timer_LiveCompose);
    EXPECT_TRUE(window->CanvasView().Timer_LiveCompose->isActive());
    CopyBitmapInto(ViewBuffer, live);
    window->CanvasView().FinishLiveRedraw();
    EXPECT_EQ(ComposedValid, 1);
    EXPECT_FALSE(window->CanvasView().Timer_LiveCompose->isActive());
    ASSERT_EQ(live.Width(), ViewBuffer.Width());
    // The reduced composition is what the full one shows, but for the resampling.
    const double change = TotalDifference(before, ViewBuffer);
    EXPECT_GT(change, 1000.0);
    EXPECT_LT(TotalDifference(live, ViewBuffer), change / 4);

    // At full size every change is composed in full at once.
    window->CanvasView().ZoomCenteredOn(30, 20, 1.0, 0);
    form->Slider_LayerAmount->setValue(60);
    EXPECT_EQ(ComposedValid, 1);
    LivePreviewMinPixels = minPixels;
}

// A drag keeps the composition of the layers below the changed one between its steps. Each
// step of a run of changes to different layers (opacity, blend mode, visibility, place) shows
// the very bytes a composition started afresh shows for the same layers.
TEST_F(LayersWindow, EveryLiveStepShowsWhatAFreshReducedCompositionShows) {
    const int64_t minPixels = LivePreviewMinPixels;
    LivePreviewMinPixels = 0;  // the test picture is small
    OpenPictureWithLayers();
    TextLayerVisible[1] = TextLayerVisible[2] = false;  // text layers have no reduced form
    ShowLayers();
    window->EditingArea().SelectImageLayer(3);
    window->CanvasView().ZoomCenteredOn(30, 20, 0.5, 0);
    window->CanvasView().RedrawCanvas(false, false);
    QApplication::processEvents();  // the reduced pictures are made ahead here
    const std::function<void()> changes[] = {
        [] { LayerTransparency[3] = 30; },
        [] { LayerTransparency[3] = 65; },
        [] { LayerTransparency[2] = 50; },  // a layer below the one changed before
        [] { LayerBlendMode[1] = 3; },
        [] { LayerVisible[2] = false; },
        [] { LayerTransparency[3] = 10; },
        [] {
            LayerVisible[2] = true;
            LayerX[2] = 7;
            LayerY[2] = 3;
        },
        [] { LayerTransparency[3] = 45; },
        [] {},  // a redraw without a change
    };
    struct TLooks {
        int32_t transparency[4], blend[4], x[4], y[4];
        bool visible[4];
    };
    TLooks start{};
    for (int32_t i = 1; i <= 3; ++i) {
        start.transparency[i] = LayerTransparency[i];
        start.blend[i] = LayerBlendMode[i];
        start.x[i] = LayerX[i];
        start.y[i] = LayerY[i];
        start.visible[i] = LayerVisible[i];
    }
    const auto restart = [&] {
        for (int32_t i = 1; i <= 3; ++i) {
            LayerTransparency[i] = start.transparency[i];
            LayerBlendMode[i] = start.blend[i];
            LayerX[i] = start.x[i];
            LayerY[i] = start.y[i];
            LayerVisible[i] = start.visible[i];
        }
    };
    std::vector<TBitmap> steps(std::size(changes));
    for (size_t k = 0; k < std::size(changes); ++k) {
        changes[k]();
        SetLayerCacheState(false, -2, -2);
        window->CanvasView().RedrawCanvasLive();
        ASSERT_EQ(ComposedValid, 0) << k;
        CopyBitmapInto(ViewBuffer, steps[k]);
    }
    restart();
    double shown = 0;
    for (size_t k = 0; k < std::size(changes); ++k) {
        changes[k]();
        SetLayerCacheState(false, -2, -2);
        window->CanvasView().DropLiveComposition();
        window->CanvasView().RedrawCanvasLive();
        ASSERT_EQ(steps[k].Width(), ViewBuffer.Width());
        ASSERT_EQ(steps[k].Height(), ViewBuffer.Height());
        EXPECT_EQ(TotalDifference(steps[k], ViewBuffer), 0.0) << "step " << k;
        if (k > 0) shown += TotalDifference(steps[k - 1], steps[k]);
    }
    EXPECT_GT(shown, 1000.0);  // the steps do change the view
    SaveWindowPng(*window, std::string(ZT_REVIEW_DIR) + "/layers_live_step.png");
    window->CanvasView().FinishLiveRedraw();
    SaveWindowPng(*window, std::string(ZT_REVIEW_DIR) + "/layers_live_composed.png");
    LivePreviewMinPixels = minPixels;
}

// Whatever reads the composed picture while the full composition still waits for the pause
// gets the full picture first, the same bytes as composing at once: a save, and every edit
// and command (they pass the pending-resize step or a menu item first).
TEST_F(LayersWindow, WhatReadsThePictureRightAfterALiveChangeGetsTheFullComposition) {
    const int64_t minPixels = LivePreviewMinPixels;
    LivePreviewMinPixels = 0;  // the test picture is small
    OpenPictureWithLayers();
    TextLayerVisible[1] = TextLayerVisible[2] = false;  // text layers have no reduced form
    TForm22* form = ShowLayers();
    window->EditingArea().SelectImageLayer(3);
    window->CanvasView().ZoomCenteredOn(30, 20, 0.5, 0);
    window->CanvasView().RedrawCanvas(false, false);
    ASSERT_EQ(ComposedValid, 1);
    const auto composeAtOnce = [](TBitmap& expected) {
        ComposeImageLayers(expected);
        ComposeTextLayers(expected, -1, -1);
    };
    const std::string saved = folders.Root() + "saved.bmp";
    struct Case {
        const char* what;
        std::function<void()> change;
        std::function<void(const TBitmap& expected)> read;
    };
    const Case cases[] = {
        {"a save", [&] { form->Slider_LayerAmount->setValue(30); },
         [&](const TBitmap& expected) {
             dialogs->ChooseFiles(TDialogKind::SaveFile, {saved});
             window->findChild<QAction*>("Salvasufile1")->trigger();
             TBitmap file;
             file.LoadFromFile(saved);
             ConvertPixelFormat(file, pf24bit);
             ASSERT_EQ(file.Width(), expected.Width());
             ASSERT_EQ(file.Height(), expected.Height());
             EXPECT_EQ(TotalDifference(file, expected), 0.0) << "the file holds the full composition";
         }},
        {"an edit",
         [&] {
             form->ComboBox2->setCurrentIndex(3);
             emit form->ComboBox2->activated(3);
         },
         [&](const TBitmap&) { window->EditingArea().ApplyPendingLayerResize(); }},
        {"a menu command", [&] { form->Slider_LayerAmount->setValue(70); },
         [&](const TBitmap&) { window->findChild<QAction*>("Histogram1")->trigger(); }},
    };
    for (const Case& c : cases) {
        TBitmap before, expected;
        composeAtOnce(before);
        c.change();
        ASSERT_EQ(ComposedValid, 0) << c.what;
        ASSERT_TRUE(window->CanvasView().Timer_LiveCompose && window->CanvasView().Timer_LiveCompose->isActive())
            << c.what;
        composeAtOnce(expected);
        ASSERT_GT(TotalDifference(before, expected), 1000.0) << c.what << ": the change shows";
        c.read(expected);
        EXPECT_EQ(ComposedValid, 1) << c.what;
        EXPECT_FALSE(window->CanvasView().Timer_LiveCompose->isActive()) << c.what;
        ASSERT_EQ(ComposedBitmap.Width(), expected.Width());
        ASSERT_EQ(ComposedBitmap.Height(), expected.Height());
        EXPECT_EQ(TotalDifference(ComposedBitmap, expected), 0.0) << c.what;
    }
    LivePreviewMinPixels = minPixels;
}

// Without layers the canvas, a save and the histogram read the picture itself: no second full
// copy of it is held. A layer added shows in all three; deleted, they show the picture alone
// again and the copy's memory is given back.
TEST_F(LayersWindow, WithoutLayersNoCopyOfThePictureIsHeldAndALayerShowsOnlyWhileItIs) {
    OpenPlainPicture();
    window->findChild<QAction*>("Histogram1")->trigger();
    QApplication::processEvents();
    const auto* histogram =
        qobject_cast<THistogram_Form*>(window->FloatingArea().FloatingWindow(TFloatingWindowKind::Histogram).data());
    ASSERT_TRUE(histogram);
    const std::string layerFile = folders.Root() + "pictures/red.bmp", saved = folders.Root() + "saved.bmp";
    {
        TBitmap red;
        red.SetPixelFormat(pf24bit);
        red.SetSize(20, 10);
        for (int32_t y = 0; y < 10; ++y)
            for (int32_t x = 0; x < 20; ++x) std::copy_n(std::array<uint8_t, 3>{0, 0, 255}.data(), 3, red.ScanLine(y) + 3 * x);
        red.SaveToFile(layerFile);
    }
    const auto redIn = [](const TBitmap& b) {
        int32_t n = 0;
        for (int32_t y = 0; y < b.Height(); ++y)
            for (int32_t x = 0; x < b.Width(); ++x) {
                const uint8_t* p = b.ScanLine(y) + 3 * x;
                n += p[0] == 0 && p[1] == 0 && p[2] == 255 ? 1 : 0;
            }
        return n;
    };
    // What each reader shows, with the red pixels expected in it.
    const auto expectShown = [&](int32_t red, const std::string& when) {
        QApplication::processEvents();
        EXPECT_EQ(ComposedBitmap.Empty(), red == 0) << when << ": a copy is held only under layers";
        EXPECT_EQ(redIn(ComposedPicture()), red) << when;
        // The work-area frame may lie over the layer's edge.
        if (red == 0)
            EXPECT_EQ(redIn(ViewBuffer), 0) << when << ": the canvas at 1:1";
        else
            EXPECT_GE(redIn(ViewBuffer), red * 3 / 4) << when << ": the canvas at 1:1";
        dialogs->ChooseFiles(TDialogKind::SaveFile, {saved});
        window->findChild<QAction*>("Salvasufile1")->trigger();
        TBitmap file;
        file.LoadFromFile(saved);
        ConvertPixelFormat(file, pf24bit);
        EXPECT_EQ(redIn(file), red) << when;
        EXPECT_EQ(TotalDifference(file, BackgroundBitmap) > 0, red > 0) << when;
        EXPECT_EQ(histogram->RGBCurves1->Model().HistogramCounts()[0][255], red) << when;
        EXPECT_EQ(histogram->RGBCurves1->Model().HistogramCounts()[0][90], 60 * 40 - red) << when;
    };
    ASSERT_EQ(ZoomFactor, 1.0);
    expectShown(0, "opened");
    // Drawn straight from the picture, the canvas leaves the picture's own brush (the fill of
    // whatever a later resize adds) as it was.
    BackgroundBitmap.Canvas().Brush.Color = clWhite;
    window->CanvasView().RedrawCanvas(false, true);
    EXPECT_EQ(BackgroundBitmap.Canvas().Brush.Color, clWhite);

    dialogs->ChooseFiles(TDialogKind::OpenFile, {layerFile});
    window->findChild<QAction*>("FromFile1")->trigger();
    ASSERT_EQ(LayerCount, 1);
    expectShown(200, "an image layer added");
    dialogs->Answer(mrYes);
    window->findChild<QAction*>("Delete1")->trigger();
    ASSERT_EQ(LayerCount, 0);
    expectShown(0, "the image layer deleted");

    TTextLayerValues values;
    values.Text = "Hi";
    values.X = values.Y = 2;
    values.FontHeight = 30;
    values.FontName = "DejaVu Sans";
    values.Color = 0x0000FFu;
    ASSERT_TRUE(AddTextLayer(values));
    QApplication::processEvents();
    EXPECT_FALSE(ComposedBitmap.Empty()) << "a text layer is drawn over a copy";
    int32_t reddish = 0;
    for (int32_t y = 0; y < ViewBuffer.Height(); ++y)
        for (int32_t x = 0; x < ViewBuffer.Width(); ++x) {
            const uint8_t* p = ViewBuffer.ScanLine(y) + 3 * x;
            reddish += p[2] > 150 && p[1] < 100 ? 1 : 0;
        }
    EXPECT_GT(reddish, 10) << "the text shows";
    dialogs->Answer(mrYes);
    window->findChild<QAction*>("Delete2")->trigger();
    ASSERT_EQ(TextLayerCount, 0);
    expectShown(0, "the text layer deleted");
}

}  // namespace
