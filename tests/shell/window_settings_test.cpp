// Settings the main window stores at shut-down take effect at the next start: the tool bars'
// places, the floating windows that were open with a project, the interface colour.
#include <gtest/gtest.h>

#include <QApplication>
#include <QToolBar>

#include "editing/window/layers_window.h"
#include "scripted_dialogs.h"
#include "shell/editor_state.h"
#include "shell/main_window.h"
#include "editing/window/layers_area.h"
#include "shell/canvas_view.h"
#include "shell/floating_area.h"
#include "shell/options_area.h"
#include "shell/projects_area.h"
#include "shell/services/screen_adjust.h"
#include "shell/services/settings_store.h"
#include "shell/ui_utilities.h"
#include "started_window.h"
#include "user_folders.h"

namespace {

// Checks that what the main window stores at shut-down is back at the next start, with the restart
// played out inside one process. A test calls Start, changes something through the window, calls
// Restart, and then reads the new window or the stored settings. Restart replaces the window
// object, so toolbars and areas have to be fetched again through the window member afterwards.
// Global variables outlive the window, and Restart resets the ones that describe open projects.
class WindowSettings : public ::testing::Test {
protected:
    void Start() {
        window = StartTestWindow();
        window->setWindowState(Qt::WindowNoState);
        // A fixed size in the normal window state gives the toolbars the same room on each start,
        // so their positions can be compared.
        window->setGeometry(0, 0, 780, 560);
        window->show();
        QApplication::processEvents();
    }
    void Restart() {
        // Has to run while the window still exists, as this is the step that stores the settings.
        window->ShutDownEditor();
        window.reset();
        // A new process would begin without projects; here the globals still hold the old counts
        // and must be cleared by hand.
        ProjectCount = CurrentProject = 0;
        PictureLoaded = false;
        Start();
    }
    void TearDown() override {
        if (window) StopTestWindow(window);
    }

    // Members are destroyed in reverse order, so the window goes before the scripted dialogs and
    // the user folders it works with.
    TTestUserFolders folders;
    TScriptedDialogs dialogs;
    std::unique_ptr<TFormMain_Zarvo> window;
};

TEST_F(WindowSettings, TheToolBarsComeBackOnTheLinesTheyWereLeftOn) {
    // Stored before Start, so that the window already finds it when it starts.
    RegWriteBool("Options_Layout", "MainForm_maximized", false);
    Start();
    QToolBar* file = window->ToolBar_MenuFile;
    QToolBar* edit = window->ToolBar_MenuEdit;
    ASSERT_EQ(file->y(), edit->y()) << "first run: one line";
    // The user drags the correction bar onto a line of its own.
    window->insertToolBarBreak(edit);
    // The toolbar layout is brought up to date by events, so they have to run before the positions
    // are read.
    QApplication::processEvents();
    ASSERT_GT(edit->y(), file->y());
    Restart();
    // Read through the window again, because the two pointers above belong to the window that
    // Restart destroyed.
    EXPECT_GT(window->ToolBar_MenuEdit->y(), window->ToolBar_MenuFile->y());
    EXPECT_EQ(RegReadInteger("Options_Layout", "ToolBar_MenuEdit.top", -1), window->ToolBar_MenuEdit->y());
    // And back onto the first line.
    window->removeToolBarBreak(window->ToolBar_MenuEdit);
    QApplication::processEvents();
    Restart();
    EXPECT_EQ(window->ToolBar_MenuEdit->y(), window->ToolBar_MenuFile->y());
    // Sharing a line is not enough: the correction bar must also return to the right of the file
    // bar.
    EXPECT_GT(window->ToolBar_MenuEdit->x(), window->ToolBar_MenuFile->x());
}

TEST_F(WindowSettings, AWindowLeftOpenWithAProjectReopensWithTheFirstProject) {
    Start();
    TBitmap picture;
    picture.SetPixelFormat(pf24bit);
    picture.SetSize(20, 10);
    window->ProjectsArea().NewProjectFromBitmap(picture);
    window->FloatingArea().LayersWindow1->trigger();
    ASSERT_TRUE(Form22 && Form22->isVisible());
    // No answer is queued for a question about saving, so the project is marked as saved before it
    // is closed.
    ProjectSaved = true;
    ASSERT_TRUE(window->ProjectsArea().CloseCurrentProject());
    Restart();
    // Form22 may be null or merely hidden here; either counts as not open.
    EXPECT_FALSE(Form22 && Form22->isVisible()) << "no project yet";
    // The remembered window waits for a project: it appears with the first one, and its menu item
    // is checked again.
    window->ProjectsArea().NewProjectFromBitmap(picture);
    EXPECT_TRUE(Form22 && Form22->isVisible());
    EXPECT_TRUE(window->FloatingArea().LayersWindow1->isChecked());
}

TEST_F(WindowSettings, TheInterfaceColourIsSetAtStart) {
    // A marker colour placed in the global beforehand; Start has to replace it and give the window
    // palette the same colour.
    InterfaceColor = RGB(1, 2, 3);
    Start();
    EXPECT_NE(InterfaceColor, RGB(1, 2, 3));
    const QColor shown = window->palette().color(QPalette::Window);
    EXPECT_EQ(RGB(shown.red(), shown.green(), shown.blue()), InterfaceColor);
    // The menus disabled without a picture still look disabled.
    EXPECT_NE(window->palette().color(QPalette::Disabled, QPalette::WindowText),
              window->palette().color(QPalette::Active, QPalette::WindowText));
}

TEST_F(WindowSettings, SkinEnabledOffGivesTheButtonFaceAtTheNextStartAndOnGivesTheEditorsLookBack) {
    Start();
    EXPECT_EQ(InterfaceColor, kSkinInterfaceColor) << "on by default";
    EXPECT_EQ(window->palette().color(QPalette::Window), QColor(200, 212, 228));
    // The menu item shows a message when it is triggered, so its answer is queued first.
    dialogs->Answer(mrOk);
    window->FloatingArea().SkinEnabled1->trigger();
    EXPECT_EQ(InterfaceColor, kSkinInterfaceColor) << "nothing changes before the restart";
    Restart();
    EXPECT_EQ(InterfaceColor, ColorToRGB(clBtnFace));
    EXPECT_EQ(window->palette().color(QPalette::Window), QColor(212, 208, 200));
    EXPECT_EQ(window->CanvasView().CanvasColor, CanvasColorBright) << "the canvas margins follow";
    dialogs->Answer(mrOk);
    window->FloatingArea().SkinEnabled1->trigger();
    Restart();
    EXPECT_EQ(InterfaceColor, kSkinInterfaceColor);
}

TEST_F(WindowSettings, TheCanvasBackgroundChosenComesBackAtTheNextStart) {
    Start();
    ASSERT_TRUE(window->OptionsArea().Bright1->isChecked()) << "bright by default";
    window->OptionsArea().Dark1->trigger();
    Restart();
    // The dark choice is stored as mode 2; the default of -1 would show that nothing was stored.
    EXPECT_EQ(RegReadInteger("Interface", "Skin_ColorMode", -1), 2);
    EXPECT_TRUE(window->OptionsArea().Dark1->isChecked());
    EXPECT_FALSE(window->OptionsArea().Bright1->isChecked());
    EXPECT_EQ(window->CanvasView().CanvasColor, CanvasColorDark);
    // A second change after a restart shows that a restored choice can itself be replaced and
    // stored.
    window->OptionsArea().MediumBright1->trigger();
    Restart();
    EXPECT_TRUE(window->OptionsArea().MediumBright1->isChecked());
    EXPECT_EQ(window->CanvasView().CanvasColor, CanvasColorMedium);
}

TEST_F(WindowSettings, TheObjectsAndPngLayersFoldersComeBack) {
    Start();
    // Set directly on the area, so storing them is left to the shut-down. The test does not create
    // the folders; it only compares the paths as text.
    window->LayersArea().LastObjectsFolder = folders.Root() + "objects";
    window->LayersArea().LastPNGLayersFolder = folders.Root() + "layers";
    Restart();
    EXPECT_EQ(window->LayersArea().LastObjectsFolder, folders.Root() + "objects");
    EXPECT_EQ(window->LayersArea().LastPNGLayersFolder, folders.Root() + "layers");
}

TEST_F(WindowSettings, TheMainWindowTakesTheInterfaceFontAtStart) {
    Start();
    EXPECT_EQ(window->font().pointSize(), InterfaceFontSize);
    EXPECT_EQ(window->font().family().toStdString(), GetMenuFontName());
}

}  // namespace
