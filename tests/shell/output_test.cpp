// The picture sent outside the editor: the print dialog's picture, the mail's attachment
// handed to a fake xdg-email, the wallpaper through a fake gsettings, and the help pages.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QMenuBar>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "editing/document.h"
#include "editing/layer_files.h"
#include "platform/vcl_bitmap.h"
#include "scripted_dialogs.h"
#include "shell/dialog_factory.h"
#include "shell/editor_state.h"
#include "shell/main_window.h"
#include "shell/output_area.h"
#include "shell/picture_dialog.h"
#include "shell/program_start.h"
#include "shell/services/app_paths.h"
#include "shell/single_instance.h"
#include "started_window.h"
#include "user_folders.h"

namespace fs = std::filesystem;

namespace {

std::string ReadAll(const std::string& fileName) { return TTestUserFolders::ReadAll(fileName); }

class Output : public ::testing::Test {
protected:
    void SetUp() override {
        bin = folders.Root() + "bin";
        fs::create_directories(bin);
        savedPath = std::getenv("PATH") ? std::getenv("PATH") : "";
        setenv("PATH", (bin + ":" + savedPath).c_str(), 1);
        window = StartTestWindow();
        pictures = folders.Root() + "pictures/";
        fs::create_directories(pictures);
    }
    void TearDown() override {
        StopTestWindow(window);
        setenv("PATH", savedPath.c_str(), 1);
    }
    // A fake tool first on PATH: records its arguments, one a line, copies the file after
    // "--attach" (the mail program reads it later), and exits with code.
    void FakeTool(const std::string& name, int code) {
        const std::string path = bin + "/" + name;
        std::ofstream(path) << "#!/bin/sh\nout='" << folders.Root() << name << "'\n"
                            << "for a in \"$@\"; do printf '%s\\n' \"$a\"; done >> \"$out.args\"\n"
                            << "prev=''; for a in \"$@\"; do [ \"$prev\" = --attach ] && cp \"$a\" \"$out.copy\"; "
                               "prev=$a; done\nexit "
                            << code << "\n";
        fs::permissions(path, fs::perms::owner_all);
    }
    // A gsettings that records its arguments and answers "get" with what "set" stored, or
    // (keeps false) with the key's empty default, as gsettings does without a settings store.
    void FakeSettingsStore(bool keeps) {
        const std::string path = bin + "/gsettings", store = folders.Root() + "gsettings.";
        std::ofstream(path) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> '" << folders.Root()
                            << "gsettings.args'\n"
                            << "if [ \"$1\" = set ]; then printf \"'%s'\\n\" \"$4\" > '" << store << "'\"$3\"; exit 0; fi\n"
                            << (keeps ? "cat '" + store + "'\"$3\" 2>/dev/null || echo \"''\"\n" : "echo \"''\"\n");
        fs::permissions(path, fs::perms::owner_all);
    }
    std::string Args(const std::string& tool) { return ReadAll(folders.Root() + tool + ".args"); }
    // Opens a picture file of w x h in a gradient.
    std::string OpenPicture(const std::string& name, int32_t w, int32_t h) {
        TBitmap bitmap;
        bitmap.SetPixelFormat(pf24bit);
        bitmap.SetSize(w, h);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < 3 * w; ++x) bitmap.ScanLine(y)[x] = static_cast<uint8_t>(x * 7 + y * 13);
        const std::string bmp = pictures + "source.bmp";
        bitmap.SaveToFile(bmp);
        std::vector<std::string> list{bmp};
        window->OpenFileList(list);
        // The project stands for a file of that name (as if opened from it).
        CurrentFileName = SourceFileName = pictures + name;
        return pictures + name;
    }
    QAction* Item(const char* name) {
        QAction* a = window->findChild<QAction*>(name);
        EXPECT_NE(a, nullptr) << name;
        return a;
    }

    TTestUserFolders folders;
    TScriptedDialogs dialogs;
    std::unique_ptr<TFormMain_Zarvo> window;
    std::string pictures, bin, savedPath;
};

TEST_F(Output, ItemsCarryTheirCaptionsShortcutsAndFollowTheOpenPicture) {
    struct TItem {
        const char* name;
        const char* caption;
        const char* shortcut;
    };
    for (const TItem& e : {TItem{"PrintFile1", "Print Picture..", "Ctrl+P"},
                           TItem{"SendPicturebyEmail1", "Send Picture by Email", "Ctrl+M"},
                           TItem{"SetasWindowsWallpaper1", "Set Picture as Desktop Wallpaper", ""},
                           TItem{"Contents1", "Contents", "F1"}}) {
        EXPECT_EQ(Item(e.name)->text().toStdString(), e.caption);
        EXPECT_EQ(Item(e.name)->shortcut().toString().toStdString(), e.shortcut);
    }
    EXPECT_TRUE(window->File1->actions().contains(Item("PrintFile1")));
    for (const char* name : {"PrintFile1", "SendPicturebyEmail1", "SetasWindowsWallpaper1"})
        EXPECT_FALSE(Item(name)->isEnabled()) << name;
    EXPECT_TRUE(Item("Contents1")->isEnabled());
    OpenPicture("a.bmp", 8, 6);
    EXPECT_TRUE(Item("SendPicturebyEmail1")->isEnabled());
    EXPECT_TRUE(Item("SetasWindowsWallpaper1")->isEnabled());
    EXPECT_TRUE(Item("PrintFile1")->isEnabled());
}

TEST_F(Output, PrintGetsTheBackgroundWithoutLayersAndTheCompositionWithThem) {
    OpenPicture("a.bmp", 8, 6);
    EXPECT_EQ(&window->OutputArea().PictureForOutput(), &BackgroundBitmap);
    ComposedBitmap.SetSize(8, 6);  // as a composition of layers leaves it
    for (int32_t* count : {&LayerCount, &TextLayerCount}) {
        *count = 1;
        EXPECT_EQ(&window->OutputArea().PictureForOutput(), &ComposedBitmap);
        *count = 0;
    }
    ComposedBitmap.SetSize(0, 0);
}

TEST_F(Output, TheMailedPictureIsWrittenInItsFormatAndKeptForTheMailProgram) {
    FakeTool("xdg-email", 0);
    struct TCase {
        const char* source;
        const char* attachment;
        std::string magic;
    };
    for (const TCase& c : {TCase{"photo.TIF", "photo.TIF", std::string("II*\0", 4)},
                           TCase{"photo.psd", "photo.bmp", "BM"}, TCase{"photo.jpeg", "photo.jpeg", "\xFF\xD8"},
                           TCase{"shot.png", "shot.png", "\x89PNG"}}) {
        OpenPicture(c.source, 8, 6);
        fs::remove(folders.Root() + "xdg-email.args");
        Item("SendPicturebyEmail1")->trigger();
        const std::string attachment = WorkDir + c.attachment;
        EXPECT_NE(Args("xdg-email").find("--attach\n" + attachment + "\n"), std::string::npos) << c.source;
        // Still there after the hand-over returned, and what the mail program read.
        ASSERT_TRUE(fs::exists(attachment)) << c.source;
        const std::string copy = ReadAll(folders.Root() + "xdg-email.copy");
        EXPECT_EQ(copy, ReadAll(attachment)) << c.source;
        EXPECT_EQ(copy.substr(0, c.magic.size()), c.magic) << c.source;
        if (c.magic == "\x89PNG") EXPECT_EQ(copy[25], 2) << "a PNG in RGB colours, not a palette";
    }
    EXPECT_TRUE(dialogs->MessageTexts().empty());
    // No draft with the picture in it stays behind in the temporary folder.
    for (const auto& e : fs::recursive_directory_iterator(folders.Tmp()))
        EXPECT_NE(e.path().extension(), ".eml") << e.path();

    // Without xdg-email the draft is opened from the work folder, which goes at exit.
    FakeTool("xdg-email", 3);
    FakeTool("xdg-open", 0);
    OpenPicture("draft.png", 8, 6);
    Item("SendPicturebyEmail1")->trigger();
    const std::string opened = Args("xdg-open");
    EXPECT_EQ(opened.rfind(WorkDir + "zarvo-mail-", 0), 0u) << opened;

    // Nobody takes the mail: nothing is left behind, and the person is told.
    FakeTool("xdg-email", 3);
    FakeTool("xdg-open", 4);
    OpenPicture("lost.png", 8, 6);
    dialogs->Answer(mrOk);
    Item("SendPicturebyEmail1")->trigger();
    EXPECT_FALSE(fs::exists(WorkDir + "lost.png"));
    EXPECT_EQ(dialogs->MessageTexts(),
              std::vector<std::string>{"The picture was not sent: no mail program of this desktop took it. Set up a "
                                       "mail program to send pictures by email."});
}

TEST_F(Output, TheWallpaperIsWrittenToTheUsersFolderAndSetThroughTheDesktop) {
    FakeSettingsStore(true);
    OpenPicture("a.bmp", 8, 6);
    const std::string wall = WindowsDir + "/zarvo_wall.bmp";
    Item("SetasWindowsWallpaper1")->trigger();
    ASSERT_TRUE(fs::exists(wall));
    EXPECT_EQ(wall.rfind(folders.Root(), 0), 0u) << "inside the user's own folders";
    EXPECT_NE(Args("gsettings").find("set\norg.gnome.desktop.background\npicture-uri\nfile://" + wall + "\n"),
              std::string::npos);
    TBitmap written;
    written.LoadFromFile(wall);
    EXPECT_EQ(written.Width(), 8);
    // The second use overwrites the same file.
    OpenPicture("b.bmp", 5, 3);
    Item("SetasWindowsWallpaper1")->trigger();
    written.LoadFromFile(wall);
    EXPECT_EQ(written.Width(), 5);
    EXPECT_TRUE(dialogs->MessageTexts().empty());

    // A desktop without the setting, and one whose gsettings takes the value and forgets it
    // (no settings store behind it): the user is told where the picture is.
    const std::string told = "The picture was saved as " + wall + ", but this desktop has no wallpaper setting it can change.";
    FakeTool("gsettings", 1);
    dialogs->Answer(mrOk);
    Item("SetasWindowsWallpaper1")->trigger();
    EXPECT_EQ(dialogs->MessageTexts(), std::vector<std::string>{told});
    FakeSettingsStore(false);
    dialogs->Answer(mrOk);
    Item("SetasWindowsWallpaper1")->trigger();
    EXPECT_EQ(dialogs->MessageTexts(), (std::vector<std::string>{told, told}));
}

TEST_F(Output, MissingHelpNamesTheFullPath) {
    const std::string saved = ProgramDir;
    ProgramDir = folders.Root() + "program/";
    dialogs->Answer(mrOk);
    Item("Contents1")->trigger();
    EXPECT_EQ(dialogs->MessageTexts(),
              std::vector<std::string>{"Couldnt find Help file: " + folders.Root() + "program/help/index.htm"});
    EXPECT_EQ(dialogs->Shown()[0].Type, mtInformation);

    // Present: it goes to the desktop's browser.
    fs::create_directories(ProgramDir + "help");
    std::ofstream(ProgramDir + "help/index.htm") << "<html></html>";
    FakeTool("xdg-open", 0);
    Item("Contents1")->trigger();
    QElapsedTimer wait;
    wait.start();
    while (Args("xdg-open").empty() && wait.elapsed() < 10000) QApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(Args("xdg-open"), ProgramDir + "help/index.htm\n");
    ProgramDir = saved;
}

}  // namespace
