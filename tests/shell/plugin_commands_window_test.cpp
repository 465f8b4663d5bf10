// The filter plug-ins in the editor: the folder chosen and its plug-ins listed by category
// (Windows modules disabled), a run on the background and on a layer with one undo step,
// the selection limiting the write, errors and Escape changing nothing, "LastPlugin", the
// progress bar, the colour requests and the plug-in colour boxes. The test plug-in built
// beside the commands' tests runs; pictures of the menu and of the bar are left for review.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QMenu>
#include <QProgressBar>
#include <QToolButton>
#include <filesystem>

#include "../commands/test_filter_plugin.h"
#include "../editing/selection_fixture.h"
#include "commands/filter_host.h"
#include "commands/window/filter_progress_form.h"
#include "editing/document.h"
#include "editing/layer_files.h"
#include "editing/undo_ring.h"
#include "scripted_dialogs.h"
#include "shell/color_panel_widget.h"
#include "shell/editor_state.h"
#include "shell/main_window.h"
#include "commands/window/plugins_area.h"
#include "editing/window/editing_area.h"
#include "shell/canvas_view.h"
#include "shell/colors_area.h"
#include "shell/projects_area.h"
#include "started_window.h"
#include "test_bitmaps.h"
#include "user_folders.h"
#include "window_snapshot.h"

namespace {

namespace fs = std::filesystem;

class PluginCommands : public ::testing::Test {
protected:
    void SetUp() override {
        fModule = ::dlopen(ZT_TEST_FILTER_PLUGIN, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(fModule, nullptr);
        state = reinterpret_cast<TestFilterState* (*)()>(::dlsym(fModule, "TestFilterStateOf"))();
        *state = TestFilterState{};
        window = StartTestWindow();
        window->resize(1000, 700);
        plugins = folders.Root() + "plugins";
        fs::create_directories(plugins + "/more");
        // A link, so that the editor loads the very module whose state the test reads.
        fs::create_symlink(ZT_TEST_FILTER_PLUGIN, plugins + "/test_filters.8bf");
    }
    void TearDown() override {
        WaitForUndoSaves();
        StopTestWindow(window);
        if (fModule) ::dlclose(fModule);
    }
    void ChooseFolder(const std::string& folder) {
        dialogs->ChooseFiles(TDialogKind::Folder, {folder});
        window->PluginsArea().PluginsFolder1->trigger();
    }
    // The filter item of that caption.
    QAction* Item(const std::string& caption) {
        for (QAction* a : window->PluginsArea().Plugins1->findChildren<QAction*>())
            if (a->text().toStdString() == caption && a->objectName().startsWith("FilterItem")) return a;
        ADD_FAILURE() << caption;
        return nullptr;
    }
    void Open(int32_t w = 40, int32_t h = 30) {
        Pattern(picture, w, h);
        window->ProjectsArea().NewProjectFromBitmap(picture);
        window->CanvasView().RedrawCanvas(false, false);
        ResetUndoRing();
    }
    void Run(const std::string& caption) {
        QAction* a = Item(caption);
        ASSERT_NE(a, nullptr);
        a->trigger();
        WaitForUndoSaves();
    }
    static std::vector<uint8_t> Inverted(const TBitmap& b) {
        std::vector<uint8_t> bytes = Bytes(b);
        for (uint8_t& v : bytes) v = static_cast<uint8_t>(255 - v);
        return bytes;
    }

    TTestUserFolders folders;
    TScriptedDialogs dialogs;
    std::unique_ptr<TFormMain_Zarvo> window;
    TestFilterState* state = nullptr;
    std::string plugins;
    TBitmap picture;

private:
    void* fModule = nullptr;
};

std::vector<std::string> Captions(QMenu* menu) {
    std::vector<std::string> captions;
    for (QAction* a : menu->actions()) captions.push_back(a->isSeparator() ? "-" : a->text().toStdString());
    return captions;
}

TEST_F(PluginCommands, TheChosenFolderListsItsPluginsByCategoryAndComesBackAfterARestart) {
    ASSERT_FALSE(window->PluginsArea().LastPlugin1->isVisible());
    EXPECT_EQ(Captions(window->PluginsArea().Plugins1), (std::vector<std::string>{"Locate Plugins Folder..", "-"}));
    // A Windows module in a sub-folder is listed, disabled.
    // catg "Warped", name "Old Shark", wx86 "Main" (python3 struct).
    const std::string resources =
        "PIPL:1:010000000000030000004d49423867746163000000000700000006576172706564004d494238656d616e000000000a000000"
        "094f6c6420536861726b00004d4942383638787700000000050000004d61696e00000000";
    ASSERT_EQ(std::system(("python3 " ZT_COMMANDS_SCRIPTS_DIR "/make_windows_module.py '" + plugins + "/more/old.8bf' '" +
                           resources + "'")
                              .c_str()),
              0);
    ChooseFolder(plugins);
    ASSERT_EQ(dialogs->Shown().back().Kind, TDialogKind::Folder);
    EXPECT_EQ(dialogs->Shown().back().Caption, "Choose PHP Plugins Directory:");
    EXPECT_EQ(dialogs->Shown().back().File.FileName, QDir::homePath().toStdString());
    EXPECT_EQ(window->PluginsArea().PluginFolder, plugins + "/");
    EXPECT_EQ(Captions(window->PluginsArea().Plugins1),
              (std::vector<std::string>{"Locate Plugins Folder..", "-", "Adjust", "Slow", "Test", "Warped"}));
    EXPECT_EQ(Captions(window->PluginsArea().Plugins1->actions()[2]->menu()),
              (std::vector<std::string>{"Invert Colors", "Invert Green"}));
    QAction* windows = Item("Old Shark");
    ASSERT_NE(windows, nullptr);
    EXPECT_FALSE(windows->isEnabled());
    EXPECT_TRUE(Item("Invert Colors")->isEnabled());

    window->show();
    window->PluginsArea().Plugins1->popup(QPoint(100, 100));
    window->PluginsArea().Plugins1->actions()[4]->menu()->popup(QPoint(300, 140));
    QApplication::processEvents();
    SaveWindowPng(*window->PluginsArea().Plugins1, std::string(ZT_REVIEW_DIR) + "/plugins_menu.png");
    SaveWindowPng(*window->PluginsArea().Plugins1->actions()[4]->menu(),
                  std::string(ZT_REVIEW_DIR) + "/plugins_menu_test.png");
    window->PluginsArea().Plugins1->actions()[4]->menu()->hide();
    window->PluginsArea().Plugins1->hide();

    // Choosing again rebuilds the menu rather than adding to it; the dialog opens on the folder.
    ChooseFolder(plugins);
    EXPECT_EQ(dialogs->Shown().back().File.FileName, plugins + "/");
    EXPECT_EQ(window->PluginsArea().Plugins1->actions().size(), 6);
    QApplication::processEvents();

    // Kept across a restart: the folder and its menu are back.
    StopTestWindow(window);
    window = StartTestWindow();
    EXPECT_EQ(window->PluginsArea().PluginFolder, plugins + "/");
    EXPECT_EQ(Captions(window->PluginsArea().Plugins1),
              (std::vector<std::string>{"Locate Plugins Folder..", "-", "Adjust", "Slow", "Test", "Warped"}));
    // Cancel changes nothing.
    dialogs->CancelFileDialog(TDialogKind::Folder);
    window->PluginsArea().PluginsFolder1->trigger();
    EXPECT_EQ(window->PluginsArea().PluginFolder, plugins + "/");
}

TEST_F(PluginCommands, APluginInvertsTheBackgroundInOneUndoStepAndLastPluginRepeatsIt) {
    Open();
    ChooseFolder(plugins);
    Run("Invert Colors");
    EXPECT_EQ(Bytes(BackgroundBitmap), Inverted(picture));
    EXPECT_EQ(UndoRing.UndoSteps(), 1);
    EXPECT_TRUE(window->PluginsArea().LastPlugin1->isVisible());
    EXPECT_EQ(window->PluginsArea().LastPlugin1->text().toStdString(), "Invert Colors");
    window->EditingArea().Undo2Click();
    WaitForUndoSaves();
    EXPECT_EQ(Bytes(BackgroundBitmap), Bytes(picture));
    window->PluginsArea().LastPlugin1->trigger();
    WaitForUndoSaves();
    EXPECT_EQ(Bytes(BackgroundBitmap), Inverted(picture));

    // After A then B, "LastPlugin" repeats B with B's settings, without its dialog.
    Run("Configured");
    EXPECT_EQ(state->ParametersValue, 1);
    state->Selectors.clear();
    window->PluginsArea().LastPlugin1->trigger();
    WaitForUndoSaves();
    EXPECT_EQ(window->PluginsArea().LastPlugin1->text().toStdString(), "Configured");
    EXPECT_EQ(state->ParametersValue, 2);
    EXPECT_EQ(state->Selectors.front(), fpSelectorPrepare);

    // A new scan keeps "LastPlugin" on its plug-in, by file and name.
    fs::remove(plugins + "/test_filters.8bf");
    ChooseFolder(plugins);
    EXPECT_FALSE(window->PluginsArea().LastPlugin1->isVisible());
}

// A layer's fourth bytes are handed over inverted with their mask (255, 210, 40, 3 become 0,
// 45, 215, 252 with the weights 0, 50, 215, 252) and come back as they were.
TEST_F(PluginCommands, ALayerIsFilteredWithItsTransparencyAsTheMask) {
    Open();
    const int32_t i = ++LayerCount;
    LayerNames[i] = "Layer";
    AssignLayerFileName(i);
    TBitmap layer;
    Pattern(layer, 4, 1, pf32bit);
    const uint8_t alphas[] = {255, 210, 40, 3};
    for (int32_t x = 0; x < 4; ++x) layer.ScanLine(0)[4 * x + 3] = alphas[x];
    SaveLayerBitmap(i, layer);
    LayerWidth[i] = 4;
    LayerHeight[i] = 1;
    LayerVisible[i] = true;
    CurrentLayer = i;
    ChooseFolder(plugins);
    state->Config.AskMask = true;
    Run("Configured");
    ASSERT_EQ(state->Seen.size(), 1u);
    EXPECT_EQ(state->Seen[0].Mask, (std::vector<uint8_t>{0, 50, 215, 252}));
    EXPECT_EQ(state->Record.autoMask, 1);
    TBitmap after;
    LoadLayerBitmap(false, i, after);
    for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(after.ScanLine(0)[4 * x + 3], alphas[x]) << x;
    // The fully opaque pixel (weight 0 after the inversion) is kept; the one at 3 is mostly filtered.
    EXPECT_EQ(after.ScanLine(0)[0], layer.ScanLine(0)[0]);
    EXPECT_EQ(UndoRing.UndoSteps(), 1);
}

TEST_F(PluginCommands, TheSelectionLimitsTheWriteOnTheBackground) {
    Open();
    zt_test::StoreSelectionPicture([](int32_t x, int32_t) { return x < 20 ? 0 : 255; });
    ChooseFolder(plugins);
    Run("Invert Colors");
    for (int32_t x : {0, 19, 20, 39}) {
        const uint8_t before = picture.ScanLine(5)[3 * x], now = BackgroundBitmap.ScanLine(5)[3 * x];
        EXPECT_EQ(now, x < 20 ? 255 - before : before) << x;
    }
    SelectionActive = false;
}

// A layer placed at (10, 5) with a selection over canvas columns 0 to 15: only the layer's
// first six columns are filtered (a fully transparent pixel there is kept, its weight being
// 0), its transparency bytes stay, and Undo brings back every byte of the layer.
TEST_F(PluginCommands, OnALayerOnlyTheSelectedPartChangesAndUndoRestoresIt) {
    Open();
    const int32_t i = ++LayerCount;
    LayerNames[i] = "Layer";
    AssignLayerFileName(i);
    TBitmap layer;
    Pattern(layer, 12, 8, pf32bit);
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 12; ++x) layer.ScanLine(y)[4 * x + 3] = 0;
    layer.ScanLine(1)[4 * 1 + 3] = 255;
    SaveLayerBitmap(i, layer);
    LayerX[i] = 10;
    LayerY[i] = 5;
    LayerWidth[i] = 12;
    LayerHeight[i] = 8;
    LayerVisible[i] = true;
    CurrentLayer = i;
    // 0 marks a selected pixel of the selection picture.
    zt_test::StoreSelectionPicture([](int32_t x, int32_t) { return x < 16 ? 0 : 255; });
    const std::vector<uint8_t> background = Bytes(BackgroundBitmap);
    ChooseFolder(plugins);
    Run("Invert Colors");

    TBitmap after;
    LoadLayerBitmap(false, i, after);
    ASSERT_EQ(after.Width(), 12);
    ASSERT_EQ(after.Height(), 8);
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 12; ++x)
            for (int32_t c = 0; c < 4; ++c) {
                const uint8_t was = layer.ScanLine(y)[4 * x + c], now = after.ScanLine(y)[4 * x + c];
                const bool filtered = x < 6 && c < 3 && !(x == 1 && y == 1);
                EXPECT_EQ(now, filtered ? 255 - was : was) << x << "," << y << " byte " << c;
            }
    EXPECT_EQ(Bytes(BackgroundBitmap), background);
    EXPECT_EQ(UndoRing.UndoSteps(), 1);

    window->EditingArea().Undo2Click();
    WaitForUndoSaves();
    TBitmap undone;
    LoadLayerBitmap(false, i, undone);
    EXPECT_EQ(Bytes(undone), Bytes(layer));
    EXPECT_EQ(Bytes(BackgroundBitmap), background);
    SelectionActive = false;
}

TEST_F(PluginCommands, ErrorsAndEscapeChangeNothing) {
    Open();
    ChooseFolder(plugins);
    state->Config.FailSelector = fpSelectorContinue;
    state->Config.FailCode = fpErrBadMode;
    dialogs->Answer(mrOk);
    Run("Configured");
    EXPECT_EQ(dialogs->MessageTexts().back(), "The plug-in does not support the current color mode.");
    EXPECT_EQ(Bytes(BackgroundBitmap), Bytes(picture));
    EXPECT_EQ(UndoRing.UndoSteps(), 0);
    EXPECT_TRUE(window->PluginsArea().LastPlugin1->isVisible())
        << "it names the plug-in run last, whether it worked or not";

    // Escape pressed while the plug-in works band by band.
    *state = TestFilterState{};
    state->Config.BandRows = 1;
    QApplication::postEvent(window.get(), new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    Run("Configured");
    EXPECT_LT(state->Seen.size(), 30u);
    EXPECT_EQ(state->Selectors.back(), fpSelectorFinish);
    EXPECT_EQ(Bytes(BackgroundBitmap), Bytes(picture));
    EXPECT_EQ(UndoRing.UndoSteps(), 0);
    EXPECT_TRUE(window->PluginsArea().FilterProgressForm.isNull());

    // A module whose entry point is missing: nothing happens.
    Run("Missing Entry");
    EXPECT_EQ(Bytes(BackgroundBitmap), Bytes(picture));
    EXPECT_EQ(dialogs->MessageTexts().size(), 1u);
}

TEST_F(PluginCommands, TheProgressBarOpensPastTwoPerCentAndClosesAtTheEnd) {
    window->show();
    window->PluginsArea().PSFilterHost1Progress(2, 100);
    EXPECT_TRUE(window->PluginsArea().FilterProgressForm.isNull());
    window->PluginsArea().PSFilterHost1Progress(3, 100);
    ASSERT_FALSE(window->PluginsArea().FilterProgressForm.isNull());
    TFilterProgressForm& form = *window->PluginsArea().FilterProgressForm;
    EXPECT_EQ(form.windowTitle().toStdString(), "Plugin Progress:");
    EXPECT_EQ(form.size(), QSize(295, 22));
    EXPECT_TRUE(form.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(form.windowFlags() & Qt::FramelessWindowHint);
    window->PluginsArea().PSFilterHost1Progress(55, 100);
    EXPECT_EQ(form.ProgressBar1->value(), 55);
    EXPECT_EQ(form.ProgressBar1->maximum(), 100);
    SaveWindowPng(form, std::string(ZT_REVIEW_DIR) + "/plugin_progress.png");
    // Halves round to even: 2 of 125 (2.5 rounds to 2) opens it.
    window->PluginsArea().PSFilterHost1Progress(100, 100);
    QApplication::processEvents();
    EXPECT_TRUE(window->PluginsArea().FilterProgressForm.isNull());
    window->PluginsArea().PSFilterHost1Progress(3, 125);
    EXPECT_FALSE(window->PluginsArea().FilterProgressForm.isNull());
    window->PluginsArea().PSFilterHost1Progress(125, 125);
    QApplication::processEvents();
    EXPECT_TRUE(window->PluginsArea().FilterProgressForm.isNull());
}

TEST_F(PluginCommands, ColourRequestsAndTheColourBoxes) {
    Open();
    ChooseFolder(plugins);
    state->Config.AskColor = true;
    dialogs->ChooseColor(0x1020E0);
    Run("Configured");
    EXPECT_EQ((std::vector<int16_t>(state->Color, state->Color + 3)), (std::vector<int16_t>{0xE0, 0x20, 0x10}));
    dialogs->CancelColorDialog();
    Run("Configured");
    EXPECT_EQ(dialogs->Shown().back().Color, 0x1020E0u) << "the dialog opens on the last colour";

    // The boxes show the host's colours (low 24 bits) and hand a new one back, keeping the top byte.
    EXPECT_EQ(TColorPanel::BoxColor(window->ColorsArea().ColorPanel->Shape_ColorPHP_Fore), 0x000000u);
    EXPECT_EQ(TColorPanel::BoxColor(window->ColorsArea().ColorPanel->Shape_ColorPHP_Back), 0xFFFFFFu);
    EXPECT_EQ(window->ColorsArea().ColorPanel->Shape_ColorPHP_Fore->toolTip().toStdString(), "Plugins Fore Color");
    EXPECT_EQ(window->ColorsArea().ColorPanel->Shape_ColorPHP_Back->toolTip().toStdString(), "Plugins Back Color");
    dialogs->ChooseColor(0x123456);
    window->ColorsArea().ColorPanel->Shape_ColorPHP_Fore->click();
    EXPECT_EQ(window->PluginsArea().PSFilterHost1->ForeColor, 0xFF123456u);
    StopTestWindow(window);
    window = StartTestWindow();
    EXPECT_EQ(TColorPanel::BoxColor(window->ColorsArea().ColorPanel->Shape_ColorPHP_Fore), 0x123456u);
    EXPECT_EQ(window->PluginsArea().PSFilterHost1->ForeColor, 0xFF123456u);
}

}  // namespace
