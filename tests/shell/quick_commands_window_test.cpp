// The one-click commands in the editor: their menus with captions, shortcuts and the items
// still waiting for their engines, one undo step and a redraw per command on the background
// and on a layer, the gamma conversions' refusal with layers, and pictures of the Auto menu
// and of a photo before and after a command for a person to look at.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <cmath>
#include <filesystem>
#include <functional>

#include "commands/dialog_dispatch.h"
#include "commands/quick_commands.h"
#include "editing/composition.h"
#include "editing/document.h"
#include "editing/layer_files.h"
#include "editing/undo_ring.h"
#include "effects/bitmap_editor.h"
#include "effects/mypix.h"
#include "imaging/imvora_proc.h"
#include "scripted_dialogs.h"
#include "shell/color_panel_widget.h"
#include "shell/editor_state.h"
#include "shell/main_window.h"
#include "commands/window/commands_area.h"
#include "editing/window/editing_area.h"
#include "shell/canvas_view.h"
#include "shell/colors_area.h"
#include "shell/projects_area.h"
#include "shell/notice_progress.h"
#include "shell/program_start.h"
#include "shell/services/app_paths.h"
#include "shell/single_instance.h"
#include "shell/time_form.h"
#include "user_folders.h"
#include "started_window.h"
#include "test_bitmaps.h"
#include "window_snapshot.h"

namespace {

namespace fs = std::filesystem;

// Runs the one-click commands in a real editor window and checks the pixels, sizes and undo steps
// they leave. A test opens a picture with Open, runs a command by item name with Trigger or by id
// with RunQuickCommand, then compares BackgroundBitmap or a reloaded layer with a kept copy of the
// input. The editor's state is held in globals such as LayerCount, CurrentLayer, SelectionActive
// and the work area. A test therefore sets the ones it needs itself, and dialog answers must be
// scripted before the command that asks for them.
class QuickCommandsWindow : public ::testing::Test {
protected:
    void SetUp() override {
        window = StartTestWindow();
        window->resize(1000, 700);
    }
    // Runs even when a test has left early through an ASSERT. Pending undo saves are waited for
    // first, so that the window is not stopped while one is still under way.
    void TearDown() override {
        WaitForUndoSaves();
        StopTestWindow(window);
    }
    // The picture goes in as a new project, and the redraw then brings the composed picture up to
    // date, so later checks of ComposedPicture start from this picture.
    void Open(const TBitmap& picture) {
        window->ProjectsArea().NewProjectFromBitmap(picture);
        window->CanvasView().RedrawCanvas(false, false);
    }
    // A photo made by ImageMagick's convert from make, shown in the window; false when the
    // tool is missing.
    bool ShowPhoto(const std::string& make, TBitmap& picture) {
        // The name is joined on without a separator, so Root() has to end in one for the file to
        // lie inside the test's own folder.
        const std::string photo = folders.Root() + "photo.bmp";
        if (std::system(("convert " + make + " BMP3:" + photo).c_str()) != 0) return false;
        picture.LoadFromFile(photo);
        // The window is shown and its events handled before the picture is opened, so that the
        // layout is settled by then. The second round of events, after Open, lets the picture be
        // painted before a snapshot is taken.
        window->show();
        QApplication::processEvents();
        Open(picture);
        QApplication::processEvents();
        return true;
    }
    // A missing item is recorded as a failure but does not stop the test: the caller gets null and
    // has to stop by itself before using it, as Trigger does.
    QAction* Item(const char* name) {
        QAction* a = window->findChild<QAction*>(name);
        EXPECT_NE(a, nullptr) << name;
        return a;
    }
    // The enabled check matters because triggering a disabled action does nothing in Qt, which
    // would look like a command without effect. An ASSERT here leaves only this helper, so the
    // calling test still goes on. Waiting for the undo saves at the end lets the caller count
    // steps and undo at once.
    void Trigger(const char* name) {
        QAction* a = Item(name);
        ASSERT_NE(a, nullptr);
        ASSERT_TRUE(a->isEnabled()) << name;
        a->trigger();
        WaitForUndoSaves();
    }
    // Writes the layer straight into the global tables instead of going through an editor command,
    // so the undo ring stays empty for tests that check CanUndo afterwards. Layers count from 1,
    // since CurrentLayer 0 means the background. SaveLayerBitmap is given only the number, so the
    // file name has to be assigned before it.
    void AddLayer(int32_t w, int32_t h, int32_t x, int32_t y) {
        const int32_t i = ++LayerCount;
        LayerNames[i] = "Layer";
        LayerFileNames[i].clear();
        AssignLayerFileName(i);
        TBitmap layer;
        Pattern(layer, w, h, pf32bit);
        SaveLayerBitmap(i, layer);
        LayerWidth[i] = w;
        LayerHeight[i] = h;
        LayerX[i] = x;
        LayerY[i] = y;
        LayerTransparency[i] = 0;
        LayerVisible[i] = true;
        // Makes the new layer the target, so the next command works on it and not on the
        // background.
        CurrentLayer = i;
    }

    // Members are built in this order and destroyed in reverse, so the folders and the scripted
    // dialogs exist before SetUp starts the window and outlast it.
    TTestUserFolders folders;
    TScriptedDialogs dialogs;
    std::unique_ptr<TFormMain_Zarvo> window;
};

TEST_F(QuickCommandsWindow, MenusCarryTheirCaptionsShortcutsAndOnlyWorkingItemsAreEnabled) {
    struct TExpected {
        const char* name;
        const char* caption;
        const char* shortcut;
        bool enabled;
    };
    // An empty shortcut stands for none, because an empty key sequence turns into an empty string.
    // Captions are compared exactly, so an added mnemonic ampersand or a changed degree sign fails
    // the test.
    const TExpected items[] = {
        {"QuickFix1", "Quick Fix", "Shift+Q", true},
        {"AutoContrast1", "Auto Contrast", "Shift+F1", true},
        {"AutoStretch1", "Auto Stretch", "Shift+F2", true},
        {"AutoDecontrast1", "Auto Decontrast", "", true},
        {"AutoWhiteBalance1", "Auto White Balance", "Shift+F3", true},
        {"AutoColors1", "Auto Colors", "Shift+F4", true},
        {"AutoDynamicRange1", "Auto Dynamic Range", "Shift+F5", true},
        {"AutoCrop1", "Auto Crop", "Shift+F12", true},
        {"AutoRotateScannedDocument1", "Auto Rotate Scanned Document", "", true},
        {"QuickGrayscale1", "Quick Grayscale", "Ctrl+F4", true},
        {"Negative1", "Negative", "Ctrl+F5", true},
        {"Equalize1", "Equalize", "Ctrl+F6", true},
        {"Print1", "for Printer", "", true},
        {"MacintoshScreen1", "for Macintosh Screen", "", true},
        {"ConverttoPCScreen1", "for PC Screen", "", true},
        {"AddWatermark1", "Add Watermark", "", false},
        {"IncreaseGamma10", "+ Increase Gamma by 10 percent", "", true},
        {"IncreaseGamma20", "++ Increase Gamma by 20 percent", "", true},
        {"DecreaseGamma10", "- Decrease Gamma by 10 percent", "", true},
        {"DecreaseGamma20", "-- Decrease Gamma by 20 percent", "", true},
        {"SmartFlashStrong1", "Strong", "", true},
        {"ReduceHilightsFaint1", "Faint", "", true},
        {"SkinTones1", "Skin Tones", "", true},
        {"RemoveLuminanceNoise1", "Remove Luminance Noise", "Shift+F6", true},
        {"RemoveChromaNoise1", "Remove Chroma Noise", "Shift+F7", true},
        {"RemoveRGBNoise1", "Remove RGB Noise", "Shift+F8", true},
        {"RemovePixelNoise1", "Remove Pixel Noise", "Shift+F9", true},
        {"Clarify1", "Clarify", "Shift+F10", true},
        {"AutoSharpen1", "Auto Sharpen", "Shift+F11", true},
        {"Rotate90Left1", "Rotate 90° Left", "Ctrl+F1", true},
        {"Rotate90Right1", "Rotate 90° Right", "Ctrl+F2", true},
        {"Rotate1801", "Rotate 180°", "Ctrl+F3", true},
    };
    for (const TExpected& e : items) {
        QAction* a = Item(e.name);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->text().toStdString(), e.caption) << e.name;
        EXPECT_EQ(a->shortcut().toString().toStdString(), e.shortcut) << e.name;
        EXPECT_EQ(a->isEnabled(), e.enabled) << e.name;
    }
    EXPECT_FALSE(Item("QuickEnhance1")->isVisible());
    // Remove Red Eye has its engine but no visible item: a hidden action cannot be triggered.
    EXPECT_FALSE(Item("RemoveRedEye1")->isVisible());
    EXPECT_EQ(Item("RemoveRedEye1")->text().toStdString(), "Remove Red Eye");
    // The whole list is compared at once, so a menu that is added, lost or moved fails the test
    // just as a renamed one does. Titles keep their mnemonic ampersands where they have them.
    std::vector<std::string> menus;
    for (QAction* a : window->menuBar()->actions())
        if (a->menu()) menus.push_back(a->menu()->title().toStdString());
    EXPECT_EQ(menus, (std::vector<std::string>{"File", "&Edit", "&View", "Layer", "Object", "Selection", "Auto",
                                               "&Process", "&Exposure", "&Color", "&Noise/Sharpness", "Transform",
                                               "Filters", "Tasks", "&Batch", "&Options", "&Help"}));
    // The adjustment and Transform items and every filter item reach their dialogs.
    int32_t dialogItems = 0;
    // These items are looked up by caption among all actions below the window. The count is needed
    // because a loop that matches nothing would otherwise pass without checking anything.
    for (QAction* a : window->findChildren<QAction*>())
        if (a->text() == "Curves.." || a->text() == "Drop Shadow..") {
            ++dialogItems;
            EXPECT_TRUE(a->isEnabled()) << a->text().toStdString();
        }
    EXPECT_EQ(dialogItems, 2);
    for (const char* caption : {"Apply Gradient..", "Colorize by Gradient.."}) {
        int32_t found = 0;
        for (QAction* a : window->findChildren<QAction*>())
            if (a->text() == caption) {
                ++found;
                EXPECT_TRUE(a->isEnabled()) << caption;
            }
        EXPECT_GE(found, 1) << caption;
    }
    // Without a picture a command does nothing at all.
    ResetUndoRing();
    // The ring was just emptied, so a step found afterwards can only come from this command.
    Item("Negative1")->trigger();
    EXPECT_FALSE(UndoRing.CanUndo());
}

TEST_F(QuickCommandsWindow, NegativeTakesOneUndoStepAndUndoBringsThePictureBack) {
    TBitmap picture;
    Pattern(picture, 40, 30);
    Open(picture);
    Trigger("Negative1");
    ASSERT_EQ(UndoRing.UndoSteps(), 1);
    // Reads the first byte of each pixel in row 7; with three bytes per pixel, pixel x starts at
    // byte 3 * x.
    for (int32_t x = 0; x < 40; ++x) ASSERT_EQ(BackgroundBitmap.ScanLine(7)[3 * x], 255 - picture.ScanLine(7)[3 * x]);
    // Without layers the composed picture equals the background. A stale canvas would still hold
    // the old value v, and v can never equal 255 - v because 255 is odd, so this one byte is
    // enough to show the redraw.
    EXPECT_EQ(ComposedPicture().ScanLine(7)[0], BackgroundBitmap.ScanLine(7)[0]) << "the canvas was composed again";
    window->EditingArea().Undo2Click();
    WaitForUndoSaves();
    EXPECT_EQ(Bytes(BackgroundBitmap), Bytes(picture));
}

TEST_F(QuickCommandsWindow, RemoveRedEyeAsksForTheColourAndTintsTowardIt) {
    TBitmap picture;
    Pattern(picture, 40, 30);
    Open(picture);
    window->ColorsArea().SetCurrentColor(0x112233);
    dialogs->CancelColorDialog();
    // The command is run by its id because its menu item is hidden and cannot be triggered.
    window->CommandsArea().RunQuickCommand(kRemoveRedEyeId);
    WaitForUndoSaves();
    EXPECT_EQ(Bytes(BackgroundBitmap), Bytes(picture)) << "Cancel changes nothing";
    EXPECT_FALSE(UndoRing.CanUndo());
    EXPECT_EQ(window->ColorsArea().CurrentColor, 0x112233u);

    dialogs->ChooseColor(0x1020E0);
    window->CommandsArea().RunQuickCommand(kRemoveRedEyeId);
    WaitForUndoSaves();
    // The last dialog shown holds the colour it was opened with, not the one chosen in it. The
    // chosen 0x1020E0 becomes the current colour, and the replaced 0x112233 moves to the first
    // cell of the palette grid.
    ASSERT_EQ(dialogs->Shown().back().Kind, TDialogKind::Color);
    EXPECT_EQ(dialogs->Shown().back().Color, 0x112233u) << "the dialog opens with the current colour";
    EXPECT_EQ(window->ColorsArea().CurrentColor, 0x1020E0u);
    EXPECT_EQ(window->ColorsArea().ColorPanel->PaletteGrid2->Colors[0], 0x112233u) << "the old colour is recent";
    TBitmap expected;
    expected.Assign(picture);
    // The expected picture comes from calling the engine directly on a copy, so the test checks
    // that the command passes the chosen colour and the whole 40 by 30 area, not the tint formula
    // itself.
    Tmypix().TintSoftLight(0x1020E0, expected, 0, 0, 40, 30);
    EXPECT_EQ(Bytes(BackgroundBitmap), Bytes(expected));
    EXPECT_EQ(UndoRing.UndoSteps(), 1);
}

TEST_F(QuickCommandsWindow, NoiseRemovalsChangeANoisyPictureAndUndoBringsItBack) {
    // A smooth ramp under noise of ±12 per channel.
    TBitmap picture;
    picture.SetPixelFormat(pf24bit);
    picture.SetSize(64, 48);
    for (int32_t y = 0; y < 48; ++y)
        for (int32_t x = 0; x < 64; ++x)
            for (int32_t c = 0; c < 3; ++c) {
                // A fixed hash of position and channel gives the same noise on each run. Its top
                // byte modulo 25 lies in 0..24, and subtracting 12 gives -12..12. Over the whole
                // picture the values run from 60 - 12 = 48 to 60 + 63 + 47 + 60 + 12 = 242, so the
                // cast to a byte never wraps.
                const uint32_t hash = static_cast<uint32_t>(x * 7919 + y * 104729 + c * 1299709) * 2654435761u;
                picture.ScanLine(y)[3 * x + c] = static_cast<uint8_t>(60 + x + y + 30 * c + (hash >> 24) % 25 - 12);
            }
    Open(picture);
    for (const char* item : {"RemoveLuminanceNoise1", "RemoveChromaNoise1", "RemovePixelNoise1"}) {
        // Emptying the ring lets each command be checked for exactly one step. The undo at the end
        // of each round is also what gives the next command the noisy picture again.
        ResetUndoRing();
        Trigger(item);
        EXPECT_EQ(UndoRing.UndoSteps(), 1) << item;
        EXPECT_NE(Bytes(BackgroundBitmap), Bytes(picture)) << item;
        window->EditingArea().Undo2Click();
        WaitForUndoSaves();
        EXPECT_EQ(Bytes(BackgroundBitmap), Bytes(picture)) << item;
    }
}

TEST_F(QuickCommandsWindow, RemoveRgbNoiseFiltersThePictureAndUndoBringsItBack) {
    TBitmap picture;
    Pattern(picture, 40, 30);
    Open(picture);
    Trigger("RemoveRGBNoise1");
    ASSERT_EQ(UndoRing.UndoSteps(), 1);
    TBitmap expected;
    expected.Assign(picture);
    Tbitmapeditor().RemoveRgbNoise(127, &expected, TRect{0, 0, 40, 30});
    EXPECT_EQ(Bytes(BackgroundBitmap), Bytes(expected));
    // Comparing with the engine's result alone would also pass if the filter left the picture as
    // it was, so a real change is asked for as well.
    EXPECT_NE(Bytes(BackgroundBitmap), Bytes(picture));
    window->EditingArea().Undo2Click();
    WaitForUndoSaves();
    EXPECT_EQ(Bytes(BackgroundBitmap), Bytes(picture));
}

TEST_F(QuickCommandsWindow, WithASelectionOnlyTheSelectedPixelsChange) {
    TBitmap picture;
    Pattern(picture, 40, 30);
    Open(picture);
    TBitmap selection;  // the selection picture: 0 selected, 255 not
    selection.SetPixelFormat(pf8bit);
    PixelLibrary().SetGrayPalette(selection);
    selection.SetSize(40, 30);
    for (int32_t y = 0; y < 30; ++y)
        for (int32_t x = 0; x < 40; ++x) {
            const bool inside = x >= 10 && x < 20 && y >= 5 && y < 15;
            selection.ScanLine(y)[x] = inside ? 0 : 255;
            // The mask in memory has the opposite sense to the selection picture and is indexed
            // column first, while ScanLine goes by row. Pixel (10, 5) is selected and gets 0 in
            // the picture and 1 in the mask; pixel (20, 5) lies just outside and gets 255 and 0.
            // Both forms are filled so that they describe the same 10 by 10 square.
            SelectionMask[x][y] = inside ? 1 : 0;
        }
    selection.SaveToFile(WorkDir + "maskobj.bmp");
    SelectionActive = true;
    Trigger("Negative1");
    for (int32_t y = 0; y < 30; ++y)
        for (int32_t x = 0; x < 40; ++x) {
            const bool inside = x >= 10 && x < 20 && y >= 5 && y < 15;
            const uint8_t before = picture.ScanLine(y)[3 * x];
            ASSERT_EQ(BackgroundBitmap.ScanLine(y)[3 * x], inside ? 255 - before : before) << x << "," << y;
        }
    // A selection picture that cannot be read stops the command before anything changes.
    fs::remove(WorkDir + "maskobj.bmp");
    TBitmap kept;
    kept.Assign(BackgroundBitmap);
    // Id 14 is Negative again, as the binding table further down lists it. It is called directly
    // so that the exception reaches this test instead of having to pass through Qt's signal
    // delivery.
    EXPECT_ANY_THROW(window->CommandsArea().RunQuickCommand(14));
    WaitForUndoSaves();
    EXPECT_EQ(Bytes(BackgroundBitmap), Bytes(kept));
    // The flag is global, so it is switched off here to keep the selection from reaching later
    // tests.
    SelectionActive = false;
}

TEST_F(QuickCommandsWindow, AQuarterTurnSwapsTheBackgroundAndResetsTheWorkArea) {
    TBitmap picture;
    Pattern(picture, 40, 30);
    Open(picture);
    // A work area narrower than the picture makes the reset visible. The turn still takes the
    // whole picture, 40 by 30 into 30 by 40, and the work area then spans the new size.
    WorkAreaLeft = 5;
    WorkAreaRight = 20;
    Trigger("Rotate90Right1");
    EXPECT_EQ(BackgroundBitmap.Width(), 30);
    EXPECT_EQ(BackgroundBitmap.Height(), 40);
    EXPECT_EQ(PictureWidth, 30);
    EXPECT_EQ(WorkAreaLeft, 0);
    EXPECT_EQ(WorkAreaRight, 30);
    EXPECT_EQ(WorkAreaBottom, 40);
    // Turned right, the bottom-left pixel comes to the top-left.
    EXPECT_EQ(BackgroundBitmap.ScanLine(0)[0], picture.ScanLine(29)[0]);
    window->EditingArea().Undo2Click();
    WaitForUndoSaves();
    EXPECT_EQ(BackgroundBitmap.Width(), 40);
    EXPECT_EQ(Bytes(BackgroundBitmap), Bytes(picture));
}

TEST_F(QuickCommandsWindow, OnALayerCommandsKeepItsPlaceAndTurnItsTransparency) {
    TBitmap picture;
    Pattern(picture, 60, 40);
    Open(picture);
    AddLayer(20, 10, 7, 4);
    TBitmap before;
    LoadLayerBitmap(false, 1, before);
    Trigger("Rotate90Left1");
    TBitmap after;
    LoadLayerBitmap(false, 1, after);
    ASSERT_EQ(after.PixelFormat(), pf32bit);
    EXPECT_EQ(after.Width(), 10);
    EXPECT_EQ(after.Height(), 20);
    // The size table has to follow the turned bitmap, 20 by 10 into 10 by 20, while the layer's
    // top-left corner stays at (7, 4) and its centre moves.
    EXPECT_EQ(LayerWidth[1], 10);
    EXPECT_EQ(LayerX[1], 7);
    EXPECT_EQ(LayerY[1], 4);
    // Turned left, the top-right pixel (19, 0) with its transparency comes to the top-left.
    for (int32_t c = 0; c < 4; ++c) EXPECT_EQ(after.ScanLine(0)[c], before.ScanLine(0)[4 * 19 + c]) << c;
    EXPECT_EQ(BackgroundBitmap.Width(), 60) << "the background keeps its size";

    // The work area covers the layer's columns from picture x = 10 on: layer x 3 on.
    WorkAreaLeft = 10;
    // The layer is read again because it is now the turned one. The single undo at the end takes
    // back only the Negative, so it has to return to this state and not to the layer before the
    // turn.
    LoadLayerBitmap(false, 1, before);
    Trigger("Negative1");
    LoadLayerBitmap(false, 1, after);
    EXPECT_EQ(after.ScanLine(0)[4 * 2], before.ScanLine(0)[4 * 2]);
    EXPECT_EQ(after.ScanLine(0)[4 * 3], 255 - before.ScanLine(0)[4 * 3]);
    EXPECT_EQ(after.ScanLine(0)[4 * 3 + 3], before.ScanLine(0)[4 * 3 + 3]) << "the transparency stays";
    window->EditingArea().Undo2Click();
    WaitForUndoSaves();
    LoadLayerBitmap(false, 1, after);
    EXPECT_EQ(Bytes(after), Bytes(before));
}

TEST_F(QuickCommandsWindow, AutoCropOnALayerKeepsItsContentInPlace) {
    TBitmap picture;
    Pattern(picture, 60, 40);
    Open(picture);
    AddLayer(20, 10, 7, 4);
    // A white layer with content in its columns 5..11 and rows 2..6.
    TBitmap layer;
    LoadLayerBitmap(false, 1, layer);
    // Only the three colour bytes are whitened and the transparency byte is left alone. What
    // remains is 7 columns (5..11) by 5 rows (2..6), the size the crop has to find.
    for (int32_t y = 0; y < 10; ++y)
        for (int32_t x = 0; x < 20; ++x)
            if (x < 5 || x > 11 || y < 2 || y > 6) std::fill_n(layer.ScanLine(y) + 4 * x, 3, uint8_t{255});
    SaveLayerBitmap(1, layer);
    Trigger("AutoCrop1");
    TBitmap after;
    LoadLayerBitmap(false, 1, after);
    EXPECT_EQ(after.Width(), 7);
    EXPECT_EQ(after.Height(), 5);
    EXPECT_EQ(LayerWidth[1], 7);
    // The corner moves by as much as was cut off at the left and the top, from (7, 4) to (12, 6),
    // so the content stays where it was on the picture.
    EXPECT_EQ(LayerX[1], 7 + 5);
    EXPECT_EQ(LayerY[1], 4 + 2);
    for (int32_t c = 0; c < 4; ++c) EXPECT_EQ(after.ScanLine(0)[c], layer.ScanLine(2)[4 * 5 + c]) << c;
    EXPECT_EQ(BackgroundBitmap.Width(), 60) << "the background keeps its size";
}

TEST_F(QuickCommandsWindow, GammaConversionsRefuseLayersAndOtherwiseChangeTheBackground) {
    TBitmap picture;
    Pattern(picture, 16, 16);
    Open(picture);
    // The count alone is enough to bring about the refusal; no text layer is really made. Setting
    // it back to 0 below lets the second conversion run.
    TextLayerCount = 1;
    dialogs->Answer(mrOk);
    Trigger("Print1");
    EXPECT_EQ(dialogs->MessageTexts(),
              (std::vector<std::string>{"To adjust gamma you have to merge all layers : save your project and then "
                                        "merge all the layers to the background"}));
    EXPECT_FALSE(UndoRing.CanUndo());
    EXPECT_EQ(Bytes(BackgroundBitmap), Bytes(picture));
    TextLayerCount = 0;
    Trigger("ConverttoPCScreen1");
    EXPECT_EQ(UndoRing.UndoSteps(), 1);
    TBitmap expected;
    expected.Assign(picture);
    PixelLibrary().ApplyChannelGamma(expected, 0, 0, 16, 16, 2.2, 1.6, 1.6, 1.6);
    EXPECT_EQ(Bytes(BackgroundBitmap), Bytes(expected));
}

TEST_F(QuickCommandsWindow, AutoRotateScannedDocumentStraightensATurnedPage) {
    // A page of black text lines, turned by 4 degrees by ImageMagick.
    const std::string page = folders.Root() + "page.bmp";
    std::string draw;
    // Draws 16 bars, from row 40 to row 340 in steps of 20, each 7 rows high because both ends of
    // a rectangle are drawn.
    for (int32_t y = 40; y < 360; y += 20) draw += " -draw 'rectangle 40," + std::to_string(y) + " 360," + std::to_string(y + 6) + "'";
    if (std::system(("convert -size 400x400 xc:white -fill black" + draw + " -background white -rotate 4 BMP3:" + page).c_str()) != 0)
        GTEST_SKIP() << "ImageMagick (Debian package imagemagick) is needed for the page";
    TBitmap picture;
    picture.LoadFromFile(page);
    Open(picture);
    // The first text line's top edge, at two columns 180 pixels apart.
    const auto edge = [](const TBitmap& b, int32_t x) {
        // Goes down the column from row 40 and gives the first row whose first colour byte is
        // dark, or -1 when there is none.
        for (int32_t y = 40; y < b.Height(); ++y)
            if (b.ScanLine(y)[3 * x] < 128) return y;
        return -1;
    };
    // A turn by 4 degrees shifts a line by about 180 * tan(4°) = 12.6 rows between the two
    // columns. Asking for at least 10 proves that the input really slants; after the command at
    // most 1 may be left.
    const int32_t turnedRise = edge(picture, 330) - edge(picture, 150);
    Trigger("AutoRotateScannedDocument1");
    EXPECT_EQ(UndoRing.UndoSteps(), 1);
    EXPECT_EQ(PictureWidth, BackgroundBitmap.Width());
    EXPECT_GE(std::abs(turnedRise), 10);
    EXPECT_LE(std::abs(edge(BackgroundBitmap, 330) - edge(BackgroundBitmap, 150)), 1) << "the lines are level";
    window->EditingArea().Undo2Click();
    WaitForUndoSaves();
    EXPECT_EQ(Bytes(BackgroundBitmap), Bytes(picture));
}

TEST_F(QuickCommandsWindow, AutoRotateScannedDocumentWorksOnTheBackgroundOnly) {
    TBitmap picture;
    Pattern(picture, 40, 30);
    Open(picture);
    AddLayer(10, 10, 0, 0);
    // The layer just added is the current one, so the command answers with a message. Its OK is
    // scripted beforehand.
    dialogs->Answer(mrOk);
    Trigger("AutoRotateScannedDocument1");
    EXPECT_EQ(dialogs->MessageTexts().back(),
              "This operation can be applied only to the Background: select Background first from Layers Window");
    EXPECT_FALSE(UndoRing.CanUndo());
}

TEST_F(QuickCommandsWindow, QuickFixCorrectsThePhotoWithOneUndoStepAndClosesItsNotice) {
    // A dull photo-like picture: ImageMagick's plasma pressed into the middle tones.
    TBitmap picture;
    if (!ShowPhoto("-seed 7 -size 600x400 plasma: +level 25%,75%", picture))
        GTEST_SKIP() << "ImageMagick (Debian package imagemagick) is needed for the photo";
    const std::string review = ZT_REVIEW_DIR;
    EXPECT_FALSE(SaveWindowPng(*window, review + "/quick_fix_before.png").isNull());
    QAction* quickFix = Item("QuickFix1");
    ASSERT_EQ(quickFix->shortcut(), QKeySequence("Shift+Q"));
    Trigger("QuickFix1");
    QApplication::processEvents();
    // The notice may be gone altogether or only hidden, so the pointer is tested before it is
    // used.
    EXPECT_FALSE(Time_Form && Time_Form->isVisible()) << "the notice closes at the end";
    EXPECT_EQ(UndoRing.UndoSteps(), 1);
    EXPECT_FALSE(SaveWindowPng(*window, review + "/quick_fix_after.png").isNull());
    // The tones spread: the darkest level falls and the brightest rises.
    const auto range = [](const TBitmap& b) {
        // Takes the extremes over all bytes of all channels. The photo's levels were pressed into
        // 25 to 75 percent, roughly 64 to 191, so its range is at most about 127 and there is room
        // for the growth of more than 20 asked for below.
        int32_t low = 255, high = 0;
        for (int32_t y = 0; y < b.Height(); ++y)
            for (int32_t x = 0; x < 3 * b.Width(); ++x) {
                low = std::min<int32_t>(low, b.ScanLine(y)[x]);
                high = std::max<int32_t>(high, b.ScanLine(y)[x]);
            }
        return high - low;
    };
    EXPECT_GT(range(BackgroundBitmap), range(picture) + 20);
    EXPECT_EQ(ComposedPicture().ScanLine(50)[30], BackgroundBitmap.ScanLine(50)[30]) << "the canvas was composed again";
    window->EditingArea().Undo2Click();
    WaitForUndoSaves();
    EXPECT_EQ(Bytes(BackgroundBitmap), Bytes(picture));
}

TEST_F(QuickCommandsWindow, TheProgressNoticeIsThreeHundredWideAndCentredOnTheScreen) {
    TNoticeProgress notice(window.get());
    notice.SetText("Analyzing picture..");
    notice.Show(300);
    ASSERT_TRUE(Time_Form);
    EXPECT_TRUE(Time_Form->isVisible());
    EXPECT_EQ(Time_Form->Label1->text().toStdString(), "Analyzing picture..");
    // The position counts from the screen's own corner, which need not be 0 when there are several
    // screens. On a screen 1000 wide starting at 0, the notice would stand at (1000 - 300) / 2 =
    // 350.
    const QRect screen = window->screen()->geometry();
    EXPECT_EQ(Time_Form->width(), 300);
    EXPECT_EQ(Time_Form->x(), screen.left() + (screen.width() - 300) / 2);
    EXPECT_EQ(Time_Form->y(), screen.top() + (screen.height() - Time_Form->height()) / 2);
    notice.SetText("Applying Histogram Stretch..");
    EXPECT_EQ(Time_Form->Label1->text().toStdString(), "Applying Histogram Stretch..");
    // The notice's own clock would close it after a while; the correction closes it instead.
    EXPECT_FALSE(Time_Form->Timer1->isActive());
    notice.Close();
    EXPECT_FALSE(Time_Form && Time_Form->isVisible());
}

// Pictures for a person: the Auto menu open, and a photo before and after Quick Grayscale.
TEST_F(QuickCommandsWindow, PicturesOfTheAutoMenuAndOfAPhotoBeforeAndAfter) {
    TBitmap picture;
    if (!ShowPhoto("rose: -resize 560x370!", picture))
        GTEST_SKIP() << "ImageMagick (Debian package imagemagick) is needed for the photo";
    const std::string review = ZT_REVIEW_DIR;
    EXPECT_FALSE(SaveWindowPng(*window, review + "/quick_before.png").isNull());
    Trigger("QuickGrayscale1");
    QApplication::processEvents();
    EXPECT_FALSE(SaveWindowPng(*window, review + "/quick_after.png").isNull());
    // Samples every seventh pixel of row 100; a pixel is grey when its three colour bytes are
    // equal.
    for (int32_t x = 0; x < BackgroundBitmap.Width(); x += 7) {
        const uint8_t* p = BackgroundBitmap.ScanLine(100) + 3 * x;
        ASSERT_TRUE(p[0] == p[1] && p[1] == p[2]);
    }

    QMenu* autoMenu = nullptr;
    QAction* autoTitle = nullptr;
    for (QAction* a : window->menuBar()->actions())
        if (a->menu() && a->menu()->title() == "Auto") autoMenu = a->menu(), autoTitle = a;
    ASSERT_NE(autoMenu, nullptr);
    // The point below the menu's title is kept in window coordinates because it is used twice:
    // turned into a screen position for the popup, and as it is for painting the menu into the
    // snapshot.
    const QPoint at = window->menuBar()->mapTo(window.get(), window->menuBar()->actionGeometry(autoTitle).bottomLeft());
    autoMenu->popup(window->mapToGlobal(at));
    QApplication::processEvents();
    QImage shot = window->grab().toImage();
    {
        // An open menu is a window of its own and is missing from the main window's grab, so it is
        // drawn in by hand. The inner block ends the painter before the image is saved.
        QPainter painter(&shot);
        painter.drawPixmap(at, autoMenu->grab());
    }
    autoMenu->hide();
    EXPECT_TRUE(shot.save(QString::fromStdString(review + "/auto_menu.png"), "PNG"));
}

}  // namespace

namespace {

TEST_F(QuickCommandsWindow, AnUnreadableLayerStopsTheDialogsPreparationWithTheMessage) {
    TBitmap picture;
    Pattern(picture, 40, 30);
    Open(picture);
    AddLayer(10, 10, 0, 0);
    // The layer stays listed while its file is gone. The cache state is set as well, since a copy
    // still held in memory could otherwise stand in for the missing file.
    fs::remove(LayerFilePath(1));
    SetLayerCacheState(false, 1, 1);
    LayerVisible[1] = false;  // the redraw after the message leaves the hidden layer alone
    dialogs->Answer(mrOk);
    int32_t fw = -1, fh = -1, pw = -1, ph = -1;
    EXPECT_FALSE(
        window->CommandsArea().PrepareDialogStreams(405, 405, fw, fh, pw, ph, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(dialogs->MessageTexts(), std::vector<std::string>{"Error reading stream: layer number: 1"});
    // With the background current the same call succeeds, although layer 1 still has no file. The
    // 40 by 30 picture is enlarged ten times to 400 by 300, which keeps its proportions and fits
    // the 405 by 405 box.
    CurrentLayer = 0;
    EXPECT_TRUE(
        window->CommandsArea().PrepareDialogStreams(405, 405, fw, fh, pw, ph, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(pw, 400);
    EXPECT_EQ(ph, 300);
}

}  // namespace

namespace {

// Every item of the main menus with that caption, at any depth.
std::vector<QAction*> ItemsCaptioned(QMenuBar* bar, const std::string& caption) {
    std::vector<QAction*> found;
    // The walk calls itself for submenus, which a lambda can do only through a named
    // std::function. An action that opens a submenu is entered but never matched itself, so only
    // items that run something are returned.
    std::function<void(QMenu*)> walk = [&](QMenu* menu) {
        for (QAction* a : menu->actions()) {
            if (a->menu()) walk(a->menu());
            else if (a->text().toStdString() == caption) found.push_back(a);
        }
    };
    for (QAction* a : bar->actions())
        if (a->menu()) walk(a->menu());
    return found;
}

}  // namespace

TEST_F(QuickCommandsWindow, EveryOneClickBindingRunsItsCommandId) {
    // Handler, caption and the one-click id it passes, as the bindings list them. An item
    // runs its id when it leaves the picture exactly as the command of that id does.
    const struct { const char* handler; const char* caption; int32_t id; } bindings[] = {
        {"Equalize1Click", "Equalize", 31},
        {"RemoveJpgartifacts1Click", "Remove Luminance Noise", 22},
        {"AutoWhiteBalance1Click", "Auto White Balance", 37},
        {"NaturalSkyTones1Click", "Sky Tones", 38},
        {"RemoveChromaNoise1Click", "Remove Chroma Noise", 46},
        {"MagicDynamicRange1Click", "Auto Dynamic Range", 47},
        {"Menu_AutoCropClick", "Auto Crop", 48},
        {"AutoDecontrast1Click", "Auto Decontrast", 49},
        {"RemoveRGBNoiseClick", "Remove RGB Noise", 10},
        {"RemovePixelNoiseClick", "Remove Pixel Noise", 11},
        {"InvertColors1Click", "Negative", 14},
        {"EasyGrayscale1Click", "Quick Grayscale", 15},
    };
    TBitmap picture;
    Pattern(picture, 24, 18);
    Open(picture);
    for (const auto& b : bindings) {
        SCOPED_TRACE(b.handler);
        const std::vector<QAction*> items = ItemsCaptioned(window->menuBar(), b.caption);
        // Exactly one match is asked for, which also makes items[0] valid below.
        ASSERT_EQ(items.size(), 1u) << b.caption;
        // Items whose engine the program lacks wait, disabled.
        if (!items[0]->isEnabled()) continue;
        // Both runs have to start from the same picture. Assigning it anew also undoes a change of
        // size, such as one left by Auto Crop, and the layer cache state is reset along with it.
        BackgroundBitmap.Assign(picture);
        SetLayerCacheState(false, 0, 0);
        items[0]->trigger();
        WaitForUndoSaves();
        TBitmap byItem;
        byItem.Assign(BackgroundBitmap);
        BackgroundBitmap.Assign(picture);
        SetLayerCacheState(false, 0, 0);
        window->CommandsArea().RunQuickCommand(b.id);
        WaitForUndoSaves();
        EXPECT_EQ(Bytes(byItem), Bytes(BackgroundBitmap)) << b.caption;
        EXPECT_EQ(byItem.Width(), BackgroundBitmap.Width()) << b.caption;
    }
    // The filter dialog's bindings carry their filter ids in the dialogs' menu table.
    const struct { const char* caption; int32_t id; } filters[] = {
        {"Colorize..", 37}, {"Oil Paint 1..", 40}, {"Oil Paint 2..", 41}, {"Boost Colors..", 42},
        {"Unsharp Mask..", 61}, {"Negative Variations..", 63}};
    // Filter ids are numbered apart from the one-click ids: 37 is Colorize here but Auto White
    // Balance in the table above. That is why only entries of the Filter kind are compared.
    for (const auto& f : filters) {
        // Without this flag a caption missing from the table would pass unnoticed, because the id
        // check inside the loop would never run.
        bool listed = false;
        for (const TDialogMenuItem& item : DialogMenuItems())
            if (item.Kind == TDispatchDialog::Filter && std::string(item.Caption) == f.caption) {
                listed = true;
                EXPECT_EQ(item.Id, f.id) << f.caption;
            }
        EXPECT_TRUE(listed) << f.caption;
        EXPECT_FALSE(ItemsCaptioned(window->menuBar(), f.caption).empty()) << f.caption;
    }
}
