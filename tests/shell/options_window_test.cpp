// The Options menu in the running editor: the RAW setting read when the menu opens and
// toggled in the ini file at once, the save dialog's style and the canvas shade.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>

#include "platform/ini_file.h"
#include "scripted_dialogs.h"
#include "shell/main_window.h"
#include "shell/canvas_view.h"
#include "shell/options_area.h"
#include "shell/output_area.h"
#include "shell/services/app_paths.h"
#include "shell/services/screen_adjust.h"
#include "user_folders.h"
#include "started_window.h"

namespace {

// Runs the options of a complete editor window against an ini file opened for each test. The
// folders member is declared first, so it exists before SetUp works out any path and is destroyed
// after the window.
class OptionsWindow : public ::testing::Test {
protected:
    void SetUp() override {
        // The program opens its ini file before the window, as here.
        InitAppPaths();
        OpenIniFile();
        window = StartTestWindow();
    }
    void TearDown() override {
        // The editor is shut down and destroyed while the ini file is still open, so its closing
        // code can still reach IniFile.
        window->ShutDownEditor();
        window.reset();
        CloseIniFile();
        // A global that outlives the window; a test that stops halfway could otherwise hand its
        // shade on to the next one.
        SkinColorMode = 0;
    }
    // Asks the ini file itself and not the menu item, so a tick without a stored value is noticed.
    // A missing key also reads as false.
    bool StoredKeep() const { return IniFile->ReadBool("RawImport_General", "Keep_Settings", false); }
    // Finds the menu through the item placed in it. The result is null when the item is in no menu
    // or its first owner is not a QMenu.
    QMenu* Options() const {
        return window->OptionsArea().menu_RAWKeepLastSettings1->associatedObjects().isEmpty()
                   ? nullptr
                   : qobject_cast<QMenu*>(window->OptionsArea().menu_RAWKeepLastSettings1->associatedObjects()[0]);
    }

    TTestUserFolders folders;
    TScriptedDialogs dialogs;
    std::unique_ptr<TFormMain_Zarvo> window;
};

TEST_F(OptionsWindow, RawKeepLastSettingsIsReadOnOpeningAndToggledAtOnce) {
    ASSERT_NE(IniFile, nullptr);
    QMenu* options = Options();
    ASSERT_NE(options, nullptr);
    EXPECT_EQ(options->title().toStdString(), "&Options");
    // Written after the window was built, so the tick below can only appear if opening the menu
    // reads the file again.
    IniFile->WriteBool("RawImport_General", "Keep_Settings", true);
    emit options->aboutToShow();
    EXPECT_TRUE(window->OptionsArea().menu_RAWKeepLastSettings1->isChecked());
    // Two clicks without reopening the menu store two different values.
    window->OptionsArea().menu_RAWKeepLastSettings1->trigger();
    EXPECT_FALSE(StoredKeep());
    EXPECT_FALSE(window->OptionsArea().menu_RAWKeepLastSettings1->isChecked());
    window->OptionsArea().menu_RAWKeepLastSettings1->trigger();
    EXPECT_TRUE(StoredKeep());
    EXPECT_TRUE(window->OptionsArea().menu_RAWKeepLastSettings1->isChecked());
}

TEST_F(OptionsWindow, SaveDialogStyleAndCanvasShade) {
    window->OptionsArea().ZarvoStyle1->trigger();
    EXPECT_EQ(window->OutputArea().SaveDialogStyle, 1);
    EXPECT_TRUE(window->OptionsArea().ZarvoStyle1->isChecked());
    window->OptionsArea().WindowsStyle1->trigger();
    // Style 1 was set just before, so the 0 must come from this click and not from a default.
    EXPECT_EQ(window->OutputArea().SaveDialogStyle, 0);
    EXPECT_FALSE(window->OptionsArea().ZarvoStyle1->isChecked());
    const struct { QAction* item; int32_t mode;
    } shades[] = {
        {window->OptionsArea().Dark1, 2}, {window->OptionsArea().MediumBright1, 1}, {window->OptionsArea().Bright1, 0}};
    // Going 2, 1, 0 makes each click after the first change the mode the previous one left.
    for (const auto& s : shades) {
        s.item->trigger();
        EXPECT_EQ(SkinColorMode, s.mode);
        EXPECT_EQ(window->CanvasView().CanvasColor, CanvasColorOfMode(s.mode));
        EXPECT_TRUE(s.item->isChecked());
    }
}

}  // namespace
