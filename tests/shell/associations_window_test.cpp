// File > "File Associations.." in the running editor: nothing is written unless the user
// answers Yes, and then the entry lands in the user's own (here private) data folder.
#include <gtest/gtest.h>

#include <QAction>
#include <filesystem>

#include "scripted_dialogs.h"
#include "shell/main_window.h"
#include "shell/services/associations.h"
#include "user_folders.h"
#include "started_window.h"
#include "shell/options_area.h"

namespace fs = std::filesystem;

namespace {

TEST(AssociationsWindow, TheQuestionComesFirstAndOnlyYesWrites) {
    TTestUserFolders folders;
    TScriptedDialogs dialogs;
    auto window = StartTestWindow();
    const std::string entry = folders.Root() + "data/applications/" + kDesktopEntryName;
    dialogs->Answer(mrNo);
    window->OptionsArea().FileAssociations1->trigger();
    ASSERT_EQ(dialogs->MessageTexts(), std::vector<std::string>{kFileAssociationsQuestion});
    EXPECT_EQ(dialogs->Shown()[0].Type, mtConfirmation);
    EXPECT_FALSE(fs::exists(entry));
    dialogs->Answer(mrYes);
    dialogs->Answer(mrOk);
    window->OptionsArea().FileAssociations1->trigger();
    ASSERT_EQ(dialogs->MessageTexts().size(), 3u);  // the person learns that it was done
    EXPECT_EQ(dialogs->MessageTexts()[2],
              "Zarvo now opens these picture files for you; your file manager may need a new start to show it.");
    EXPECT_EQ(dialogs->Shown()[2].Type, mtInformation);
    EXPECT_TRUE(fs::exists(entry));
    window->ShutDownEditor();
}

}  // namespace
