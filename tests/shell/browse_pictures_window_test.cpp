// File > "Browse Pictures..": the folder's pictures in the stand-in browser, sorted and
// filtered, the menu's file commands (copy, cut, paste, Trash, convert), "Load" opening the
// selection as projects, the settings kept on close, and Escape.
#include <gtest/gtest.h>

#include <QAction>
#include <QProgressBar>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QSlider>
#include <QTreeView>
#include <QUrl>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "commands/browse_pictures.h"
#include "commands/window/browse_pictures_form.h"
#include "commands/window/filter_progress_form.h"
#include "browser/window/pixovane.h"
#include "commands/window/picture_browser_stand_in.h"
#include "imaging/ie_bitmap.h"
#include "platform/messages.h"
#include "shell/services/app_paths.h"
#include "scripted_dialogs.h"
#include "shell/editor_state.h"
#include "shell/main_window.h"
#include "shell/services/settings_store.h"
#include "started_window.h"
#include "user_folders.h"
#include "window_snapshot.h"

namespace fs = std::filesystem;

namespace {

class BrowsePicturesWindow : public ::testing::Test {
protected:
    void SetUp() override {
        window = StartTestWindow();
        a = folders.Root() + "a/";
        b = folders.Root() + "b/";
        fs::create_directories(a);
        fs::create_directories(b);
        Picture(a + "pic10.bmp", 30, 20);
        Picture(a + "pic2.bmp", 8, 6);
        Picture(a + "pic1.bmp", 16, 12);
        std::ofstream(a + "notes.txt") << "not a picture";
    }
    void TearDown() override {
        QGuiApplication::clipboard()->clear();
        StopTestWindow(window);
    }
    static void Picture(const std::string& file, int32_t w, int32_t h) {
        TBitmap bitmap;
        bitmap.SetPixelFormat(pf24bit);
        bitmap.SetSize(w, h);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < 3 * w; ++x) bitmap.ScanLine(y)[x] = static_cast<uint8_t>(x * 5 + y * 9);
        bitmap.SaveToFile(file);
    }
    TBrowsePicturesform& Open(const std::string& folder) {
        RegWriteString(kBrowseSection, "BrowseFolder", folder);
        window->findChild<QAction*>("BrowsePictures1")->trigger();
        EXPECT_TRUE(BrowsePicturesform);
        TBrowsePicturesform& form = *BrowsePicturesform;
        if (form.CurrentFolder != folder) Browse(form, folder);
        return form;
    }
    static void Browse(TBrowsePicturesform& form, const std::string& folder) {
        form.CurrentFolder = folder;
        form.Pixovane1->ClearThumbs();
        form.Pixovane1->BrowseFolder(folder);
    }
    // The editor alone shows the stand-in list.
    static TPictureBrowserStandIn& List(TBrowsePicturesform& form) {
        return *dynamic_cast<TPictureBrowserStandIn*>(form.Pixovane1);
    }
    static std::vector<std::string> Names(TBrowsePicturesform& form) {
        std::vector<std::string> names;
        for (int i = 0; i < List(form).count(); ++i)
            names.push_back(fs::path(List(form).item(i)->toolTip().toStdString()).filename().string());
        return names;
    }
    static void Select(TBrowsePicturesform& form, std::initializer_list<const char*> names) {
        List(form).clearSelection();
        for (int i = 0; i < List(form).count(); ++i)
            for (const char* n : names)
                if (fs::path(List(form).item(i)->toolTip().toStdString()).filename() == n)
                    List(form).item(i)->setSelected(true);
        // As the user opens the menu on the selection.
        form.PopupMenu1Popup();
    }
    TTestUserFolders folders;
    TScriptedDialogs dialogs;
    std::unique_ptr<TFormMain_Zarvo> window;
    std::string a, b;
};

TEST_F(BrowsePicturesWindow, OpensAfterOpenPictureAndShowsTheFoldersPicturesSorted) {
    QAction* item = window->findChild<QAction*>("BrowsePictures1");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text().toStdString(), "Browse Pictures..");
    const auto files = window->File1->actions();
    EXPECT_EQ(files.indexOf(item), files.indexOf(window->OpenFile1) + 1);

    TBrowsePicturesform& form = Open(a);
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(form.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(form.windowFlags() & Qt::WindowStaysOnTopHint);
    // "File Name >" is the natural order; the text file is not a picture.
    EXPECT_EQ(Names(form), (std::vector<std::string>{"pic1.bmp", "pic2.bmp", "pic10.bmp"}));
    form.ComboBox_Sortby->setCurrentIndex(1);
    form.ApplySortOrder();
    EXPECT_EQ(Names(form), (std::vector<std::string>{"pic10.bmp", "pic2.bmp", "pic1.bmp"}));
    form.ComboBox_Sortby->setCurrentIndex(4);
    form.ApplySortOrder();
    EXPECT_EQ(Names(form).front(), "pic2.bmp") << "the smallest file first";
    // A filter that matches nothing here.
    form.ComboBox_Filter->setCurrentIndex(2);
    emit form.ComboBox_Filter->activated(2);
    EXPECT_TRUE(Names(form).empty());
    form.ComboBox_Filter->setCurrentIndex(0);
    emit form.ComboBox_Filter->activated(0);
    EXPECT_EQ(Names(form).size(), 3u);

    // Captions: none when all three are off; size and dimensions with "Show Size" alone.
    form.CheckBox_ShowFileName->setChecked(false);
    form.CheckBox_showDate->setChecked(false);
    form.ApplyCaptionOptions();
    EXPECT_FALSE(form.Pixovane1->ShowCaptions());
    EXPECT_EQ(List(form).item(0)->text().toStdString(), "");
    form.CheckBox_ShowSize->setChecked(true);
    form.ApplyCaptionOptions();
    EXPECT_NE(List(form).CaptionOf(a + "pic10.bmp").find("30 x 20"), std::string::npos);

    // The menu: file commands need a selection, paste needs files on the clipboard.
    form.PopupMenu1Popup();
    EXPECT_FALSE(form.CopySelectedFiles1->isEnabled());
    EXPECT_FALSE(form.Paste1->isEnabled());
    EXPECT_FALSE(form.RotateMarkedPictures1->isEnabled());
    Select(form, {"pic1.bmp"});
    form.PopupMenu1Popup();
    EXPECT_TRUE(form.CopySelectedFiles1->isEnabled());
    EXPECT_TRUE(form.ConvertTo1->isEnabled());
    const std::string review = ZT_REVIEW_DIR;
    EXPECT_FALSE(SaveWindowPng(form, review + "/browse_pictures.png").isNull());
    form.PopupMenu1->popup(form.mapToGlobal(QPoint(400, 200)));
    QApplication::processEvents();
    EXPECT_FALSE(SaveWindowPng(*form.PopupMenu1, review + "/browse_pictures_menu.png").isNull());
    form.PopupMenu1->hide();

    // Closing hides the window and keeps its settings.
    form.close();
    EXPECT_TRUE(BrowsePicturesform);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(RegReadInteger(kBrowseSection, "Sortby", -1), 4);
    EXPECT_EQ(RegReadInteger(kBrowseSection, "ShowSizes", -1), 1);
    EXPECT_EQ(RegReadInteger(kBrowseSection, "ShowFilenames", -1), 0);
}

TEST_F(BrowsePicturesWindow, CopyCutPasteAndTrashWorkOnTheFiles) {
    TBrowsePicturesform& form = Open(a);
    const std::string original = TTestUserFolders::ReadAll(a + "pic2.bmp");
    Select(form, {"pic2.bmp"});
    form.CopySelectedFiles1->trigger();
    EXPECT_FALSE(form.CutMode);
    const QList<QUrl> urls = QGuiApplication::clipboard()->mimeData()->urls();
    ASSERT_EQ(urls.size(), 1);
    EXPECT_EQ(urls.front().toLocalFile().toStdString(), a + "pic2.bmp");
    // Marked for the desktop's file managers.
    EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->data("x-special/gnome-copied-files").toStdString(),
              "copy\nfile://" + a + "pic2.bmp");
    Browse(form, b);
    form.PopupMenu1Popup();
    EXPECT_TRUE(form.Paste1->isEnabled());
    form.Paste1->trigger();
    EXPECT_EQ(TTestUserFolders::ReadAll(b + "pic2.bmp"), original);
    EXPECT_TRUE(fs::exists(a + "pic2.bmp")) << "a copy";
    EXPECT_EQ(Names(form), (std::vector<std::string>{"pic2.bmp"}));

    // Cut and paste in this window: moved.
    Browse(form, a);
    Select(form, {"pic1.bmp"});
    form.CutSelectedFiles1->trigger();
    EXPECT_TRUE(form.CutMode);
    // Pasted in another file manager, a cut copies.
    EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->data("x-special/gnome-copied-files").left(5).toStdString(),
              "copy\n");
    Browse(form, b);
    form.Paste1->trigger();
    EXPECT_FALSE(fs::exists(a + "pic1.bmp"));
    EXPECT_TRUE(fs::exists(b + "pic1.bmp"));
    EXPECT_FALSE(form.CutMode);

    // Cut, but the clipboard was changed since: copied.
    Browse(form, a);
    Select(form, {"pic10.bmp"});
    form.CutSelectedFiles1->trigger();
    auto* other = new QMimeData;
    other->setUrls({QUrl::fromLocalFile(QString::fromStdString(b + "pic2.bmp"))});
    QGuiApplication::clipboard()->setMimeData(other);
    const std::string c = folders.Root() + "c/";
    fs::create_directories(c);
    Browse(form, c);
    form.Paste1->trigger();
    EXPECT_TRUE(fs::exists(c + "pic2.bmp"));
    EXPECT_TRUE(fs::exists(b + "pic2.bmp"));
    EXPECT_TRUE(fs::exists(a + "pic10.bmp"));

    // Trash: asked first; "No" keeps the file, "Yes" moves it to the Trash.
    Browse(form, a);
    Select(form, {"pic10.bmp", "pic2.bmp"});
    dialogs->Answer(mrNo);
    form.DeleteSelectedFiles1->trigger();
    EXPECT_EQ(dialogs->MessageTexts().back(), "Send 2 files to the Recycle Bin?");
    EXPECT_TRUE(fs::exists(a + "pic10.bmp"));
    Select(form, {"pic10.bmp"});
    dialogs->Answer(mrYes);
    form.DeleteSelectedFiles1->trigger();
    EXPECT_EQ(dialogs->MessageTexts().back(), "Send 1 files to the Recycle Bin?");
    EXPECT_FALSE(fs::exists(a + "pic10.bmp"));
    EXPECT_TRUE(fs::exists(folders.Root() + "data/Trash/files/pic10.bmp"));
    EXPECT_EQ(Names(form), (std::vector<std::string>{"pic2.bmp"}));
}

TEST_F(BrowsePicturesWindow, ConvertMakesCopiesInTheFolder) {
    TBrowsePicturesform& form = Open(a);
    Select(form, {"pic10.bmp"});
    form.PNG1->trigger();
    ASSERT_TRUE(fs::exists(a + "pic10.png"));
    EXPECT_EQ(TTestUserFolders::ReadAll(a + "pic10.png").substr(1, 3), "PNG");
    EXPECT_TRUE(fs::exists(a + "pic10.bmp"));
    Select(form, {"pic2.bmp"});
    form.JPG1->trigger();
    EXPECT_EQ(TTestUserFolders::ReadAll(a + "pic2.jpg").substr(0, 2), "\xFF\xD8");
}

TEST_F(BrowsePicturesWindow, LoadOpensTheSelectionAsProjectsAndHidesTheWindow) {
    TBrowsePicturesform& form = Open(a);
    // One file that cannot be read: a message for it, the others still open.
    std::ofstream(a + "broken.bmp") << "BM not really";
    form.Pixovane1->RefreshThumbs();
    Select(form, {"pic1.bmp", "broken.bmp", "pic10.bmp"});
    dialogs->Answer(mrOk);
    form.btn_load->click();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(ProjectCount, 2);
    ASSERT_EQ(dialogs->MessageTexts().size(), 1u);
    EXPECT_NE(dialogs->MessageTexts().front().find("broken.bmp"), std::string::npos);
}

// The browser's long file and print work reports through the plug-ins' progress bar.
TEST_F(BrowsePicturesWindow, ProgressShowsInThePluginProgressBarAndClosesAtTheEnd) {
    TBrowsePicturesform& form = Open(a);
    form.ShowProgress(40);
    ASSERT_FALSE(window->FilterProgressForm.isNull());
    EXPECT_EQ(window->FilterProgressForm->ProgressBar1->value(), 40);
    EXPECT_EQ(window->FilterProgressForm->ProgressBar1->maximum(), 100);
    form.ShowProgress(100);
    QApplication::processEvents();
    EXPECT_TRUE(window->FilterProgressForm.isNull());
}

TEST_F(BrowsePicturesWindow, EscapeSaysAbortedEvenWithNothingRunning) {
    TBrowsePicturesform& form = Open(a);
    dialogs->Answer(mrOk);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&form, &escape);
    EXPECT_EQ(dialogs->MessageTexts().back(), "aborted");
}

// Started as the program starts, the window shows the thumbnail browser; its thumbnails are
// kept in the cache of the shared temporary folder (checked with sqlite3), so a second visit
// decodes nothing: a file rewritten with its old time and size and content no decoder reads
// still shows its cached thumbnail.
TEST(BrowsePicturesProgram, ShowsTheThumbnailBrowserAndASecondVisitDecodesNothing) {
    TTestUserFolders folders;
    TScriptedDialogs dialogs;
    auto window = StartProgramTestWindow();
    const std::string dir = folders.Root() + "photos/";
    fs::create_directories(dir);
    for (int i : {1, 2, 10}) {
        const std::string command = "convert -size " + std::to_string(40 + i) + "x30 gradient:red-blue '" + dir +
                                    "photo" + std::to_string(i) + ".jpg'";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
    RegWriteString(kBrowseSection, "BrowseFolder", dir);
    window->findChild<QAction*>("BrowsePictures1")->trigger();
    ASSERT_TRUE(BrowsePicturesform);
    TBrowsePicturesform& form = *BrowsePicturesform;
    auto* view = dynamic_cast<TPixovane*>(form.Pixovane1->Widget());
    ASSERT_NE(view, nullptr) << "the program installs the thumbnail browser";
    const auto loaded = [view] {
        return WaitOnMainThread([view] { return view->Loader() && view->Loader()->Finished(); }, 30000);
    };
    ASSERT_TRUE(loaded());
    EXPECT_EQ(form.Pixovane1->ShownFiles(),
              (std::vector<std::string>{dir + "photo1.jpg", dir + "photo2.jpg", dir + "photo10.jpg"}));
    const std::string records = "sqlite3 '" + TempRootDir + "PVthumbs.db' \"SELECT COUNT(*) FROM PVthumbs WHERE IDString LIKE '" + dir + "%'\"";
    FILE* pipe = ::popen(records.c_str(), "r");
    ASSERT_TRUE(pipe);
    char count[16] = {};
    ASSERT_TRUE(std::fgets(count, sizeof count, pipe));
    ::pclose(pipe);
    EXPECT_EQ(std::string(count), "3\n");

    const std::string file = dir + "photo2.jpg";
    const auto time = fs::last_write_time(file);
    const auto size = fs::file_size(file);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << std::string(size, 'x');
    fs::last_write_time(file, time);
    form.Pixovane1->ClearThumbs();
    form.Pixovane1->BrowseFolder(dir);
    ASSERT_TRUE(loaded());
    ASSERT_EQ(view->GetThumbCount(), 3);
    EXPECT_FALSE(view->GetThumb(1)->Buffer->IsEmpty());
    EXPECT_EQ(view->GetThumb(1)->PictureWidth, 42);

    // Selection drives the menu; marks alone do not enable turning until it exists.
    view->SelectThumb(0);
    view->SelectThumb(2);
    EXPECT_EQ(form.Pixovane1->SelectedFiles(), (std::vector<std::string>{dir + "photo1.jpg", dir + "photo10.jpg"}));
    form.Pixovane1->SetShowRotate(true);
    view->SetThumbMark(1, 2);
    form.PopupMenu1Popup();
    EXPECT_TRUE(form.CopySelectedFiles1->isEnabled());
    EXPECT_FALSE(form.RotateMarkedPictures1->isEnabled());
    view->RedrawThumbs();
    SaveWindowPng(form, std::string(ZT_REVIEW_DIR) + "/browse_pictures_browser.png");
    StopTestWindow(window);
}

}  // namespace
