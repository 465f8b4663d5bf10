// File > "Browse Pictures..": the folder's pictures in the thumbnail browser, sorted and
// filtered, the menu's file commands (copy, cut, paste, Trash, convert), "Load" opening the
// selection as projects, the settings kept on close, and Escape; the browser's cache, and
// "Print Files.." printing contact sheets to PDF. An editor started without the program's
// browser keeps the item disabled.
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QComboBox>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPrinter>
#include <QPushButton>
#include <QSlider>
#include <QTreeView>
#include <QTest>
#include <QUrl>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "commands/browse_pictures.h"
#include "commands/window/browse_pictures_form.h"
#include "browser/browser_utils.h"
#include "commands/window/filter_progress_form.h"
#include "browser/window/pixovane.h"
#include "browser/window/shell_tree.h"
#include "commands/window/picture_browser.h"
#include "imaging/ie_bitmap.h"
#include "platform/messages.h"
#include "shell/services/app_paths.h"
#include "scripted_dialogs.h"
#include "shell/editor_state.h"
#include "shell/main_window.h"
#include "commands/window/plugins_area.h"
#include "shell/import_area.h"
#include "shell/services/settings_store.h"
#include "started_window.h"
#include "tests/test_tools.h"
#include "user_folders.h"
#include "window_snapshot.h"

namespace fs = std::filesystem;

namespace {

// The window as the program shows it: started through the program's start-up, so that it
// holds the thumbnail browser, whose loader fills it on its own thread.
class BrowsePicturesWindow : public ::testing::Test {
protected:
    void SetUp() override {
        window = StartProgramTestWindow();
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
        Settle(form);
        return form;
    }
    static TPixovane& View(TBrowsePicturesform& form) { return *dynamic_cast<TPixovane*>(form.Pixovane1->Widget()); }
    // Until the browser's loader has made every thumb.
    static void Settle(TBrowsePicturesform& form) {
        TPixovane& view = View(form);
        ASSERT_TRUE(WaitOnMainThread([&view] { return !view.Loader() || view.Loader()->Finished(); }, 30000));
    }
    static void Browse(TBrowsePicturesform& form, const std::string& folder) {
        form.CurrentFolder = folder;
        form.Pixovane1->ClearThumbs();
        form.Pixovane1->BrowseFolder(folder);
        Settle(form);
    }
    static std::vector<std::string> Names(TBrowsePicturesform& form) {
        Settle(form);
        std::vector<std::string> names;
        for (const std::string& file : form.Pixovane1->ShownFiles()) names.push_back(fs::path(file).filename().string());
        return names;
    }
    static void Select(TBrowsePicturesform& form, std::initializer_list<const char*> names) {
        Settle(form);
        TPixovane& view = View(form);
        view.DeselectAll();
        for (int32_t i = 0; i < view.GetThumbCount(); ++i)
            for (const char* n : names)
                if (fs::path(view.GetThumb(i)->FileName).filename() == n) view.SelectThumb(i);
        // As the user opens the menu on the selection.
        form.PopupMenu1Popup();
    }
    TTestUserFolders folders;
    TScriptedDialogs dialogs;
    std::unique_ptr<TFormMain_Zarvo> window;
    std::string a, b;
};

// Without the program's thumbnail browser there is nothing to show: the item waits.
TEST(BrowsePicturesEditorAlone, KeepsTheItemDisabled) {
    TTestUserFolders folders;
    TScriptedDialogs dialogs;
    const TPictureBrowserMaker installed = PictureBrowserMaker;
    PictureBrowserMaker = nullptr;
    auto window = StartTestWindow();
    QAction* item = window->findChild<QAction*>("BrowsePictures1");
    ASSERT_NE(item, nullptr);
    EXPECT_FALSE(item->isEnabled());
    item->trigger();
    EXPECT_FALSE(BrowsePicturesform);
    StopTestWindow(window);
    PictureBrowserMaker = installed;
}

TEST_F(BrowsePicturesWindow, OpensAfterOpenPictureAndShowsTheFoldersPicturesSorted) {
    QAction* item = window->findChild<QAction*>("BrowsePictures1");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text().toStdString(), "Browse Pictures..");
    const auto files = window->File1->actions();
    EXPECT_EQ(files.indexOf(item), files.indexOf(window->ImportArea().OpenFile1) + 1);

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
    form.CheckBox_ShowSize->setChecked(true);
    form.ApplyCaptionOptions();
    EXPECT_TRUE(form.Pixovane1->ShowCaptions());
    const TThumbEx* big = View(form).FindThumb(a + "pic10.bmp");
    ASSERT_NE(big, nullptr);
    EXPECT_NE(std::find(big->CaptionLines.begin(), big->CaptionLines.end(), "30 X 20"), big->CaptionLines.end());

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
    EXPECT_EQ(dialogs->MessageTexts().back(), "Send 2 files to the Trash?\n\npic2.bmp\npic10.bmp");
    EXPECT_TRUE(fs::exists(a + "pic10.bmp"));
    Select(form, {"pic10.bmp"});
    dialogs->Answer(mrYes);
    form.DeleteSelectedFiles1->trigger();
    EXPECT_EQ(dialogs->MessageTexts().back(), "Send 1 files to the Trash?\n\npic10.bmp");
    EXPECT_FALSE(fs::exists(a + "pic10.bmp"));
    EXPECT_TRUE(fs::exists(folders.Root() + "data/Trash/files/pic10.bmp"));
    EXPECT_EQ(Names(form), (std::vector<std::string>{"pic2.bmp"}));
}

TEST_F(BrowsePicturesWindow, TheFolderTreeFollowsFoldersMadeOutsideAndShowsAFoldersMenu) {
    TScriptedDialogs dialogs;
    TBrowsePicturesform& form = Open(a);
    auto* tree = dynamic_cast<TShellTree*>(form.ShellTree1);
    ASSERT_NE(tree, nullptr) << "the program installs the folder tree";
    tree->SetPath(a);
    ASSERT_EQ(tree->Path() + "/", a);
    // Made by another program: no refresh needed.
    fs::create_directories(a + "made outside");
    ASSERT_TRUE(WaitOnMainThread([&] { return tree->FindNode(a + "made outside", false, true) != nullptr; }, 10000));

    TShellnode* made = tree->FindNode(a + "made outside", false, true);
    const QModelIndex index = tree->Model().IndexOf(made);
    tree->scrollTo(index);
    const QPoint at = tree->visualRect(index).center();
    QContextMenuEvent click(QContextMenuEvent::Mouse, at, tree->viewport()->mapToGlobal(at));
    QApplication::sendEvent(tree->viewport(), &click);
    ASSERT_TRUE(tree->NodeMenu() && tree->NodeMenu()->isVisible());
    EXPECT_EQ(form.Label_FolderName->text().toStdString(), a + "made outside");
    const std::string review = ZT_REVIEW_DIR;
    EXPECT_FALSE(SaveWindowPng(*tree->NodeMenu(), review + "/browse_pictures_tree_menu.png").isNull());

    dialogs->AnswerText("New Inside");
    tree->NodeMenu()->hide();
    tree->NewFolder1->trigger();
    EXPECT_TRUE(fs::is_directory(a + "made outside/New Inside"));
    EXPECT_EQ(form.Label_FolderName->text().toStdString(), a + "made outside/New Inside");
    // The thumbnails stay on the folder being browsed.
    EXPECT_EQ(form.CurrentFolder, a);
    EXPECT_EQ(Names(form), (std::vector<std::string>{"pic1.bmp", "pic2.bmp", "pic10.bmp"}));
}

// Moving through the tree names the folder above it; Enter browses it, as a click does.
TEST_F(BrowsePicturesWindow, EnterInTheFolderTreeBrowsesTheFolderTheKeysMovedTo) {
    TBrowsePicturesform& form = Open(a);
    auto* tree = dynamic_cast<TShellTree*>(form.ShellTree1);
    ASSERT_NE(tree, nullptr);
    Picture(b + "only.bmp", 4, 4);
    tree->SetPath(a);
    tree->setFocus();
    QTest::keyClick(tree, Qt::Key_Down);  // to "b", the folder after "a"
    ASSERT_EQ(tree->Path() + "/", b);
    EXPECT_EQ(form.Label_FolderName->text().toStdString() + "/", b);
    EXPECT_EQ(form.CurrentFolder, a);
    QTest::keyClick(tree, Qt::Key_Return);
    EXPECT_EQ(form.CurrentFolder, b);
    EXPECT_EQ(Names(form), (std::vector<std::string>{"only.bmp"}));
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
    ASSERT_FALSE(window->PluginsArea().FilterProgressForm.isNull());
    EXPECT_EQ(window->PluginsArea().FilterProgressForm->ProgressBar1->value(), 40);
    EXPECT_EQ(window->PluginsArea().FilterProgressForm->ProgressBar1->maximum(), 100);
    form.ShowProgress(100);
    QApplication::processEvents();
    EXPECT_TRUE(window->PluginsArea().FilterProgressForm.isNull());
}

TEST_F(BrowsePicturesWindow, EscapeSaysAbortedEvenWithNothingRunning) {
    TBrowsePicturesform& form = Open(a);
    dialogs->Answer(mrOk);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&form, &escape);
    EXPECT_EQ(dialogs->MessageTexts().back(), "aborted");
}

// Started as the program starts, the window shows the thumbnail browser; its thumbnails are
// kept in the cache of the user's cache folder (checked with sqlite3), so a second visit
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
    // And its folder tree: choosing a folder there names it above the tree.
    auto* tree = dynamic_cast<TShellTree*>(form.ShellTree1);
    ASSERT_NE(tree, nullptr) << "the program installs the folder tree";
    tree->SetPath(dir + "missing/deeper");
    EXPECT_EQ(tree->Path() + "/", dir);
    EXPECT_EQ(form.Label_FolderName->text().toStdString() + "/", dir);
    const auto loaded = [view] {
        return WaitOnMainThread([view] { return view->Loader() && view->Loader()->Finished(); }, 30000);
    };
    ASSERT_TRUE(loaded());
    EXPECT_EQ(form.Pixovane1->ShownFiles(),
              (std::vector<std::string>{dir + "photo1.jpg", dir + "photo2.jpg", dir + "photo10.jpg"}));
    const std::string records = "sqlite3 '" + folders.Cache() + "Zv4_Thumbs.db' \"SELECT COUNT(*) FROM Zv4_Thumbs WHERE IDString LIKE '" + dir + "%'\"";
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

    // Selection drives the menu; a mark enables turning.
    view->SelectThumb(0);
    view->SelectThumb(2);
    EXPECT_EQ(form.Pixovane1->SelectedFiles(), (std::vector<std::string>{dir + "photo1.jpg", dir + "photo10.jpg"}));
    form.Pixovane1->SetShowRotate(true);
    form.PopupMenu1Popup();
    EXPECT_FALSE(form.RotateMarkedPictures1->isEnabled());
    view->SetThumbMark(1, 2);
    view->SetThumbMark(0, 0);
    form.PopupMenu1Popup();
    EXPECT_TRUE(form.CopySelectedFiles1->isEnabled());
    EXPECT_TRUE(form.RotateMarkedPictures1->isEnabled());
    view->RedrawThumbs();
    SaveWindowPng(form, std::string(ZT_REVIEW_DIR) + "/browse_pictures_browser.png");

    // Asked first; photo1 turns; photo2 no longer holds a picture and is reported, its mark
    // cleared all the same.
    dialogs->Answer(mrYes);
    dialogs->Answer(mrOk);
    form.RotateMarkedPictures1->trigger();
    ASSERT_EQ(dialogs->MessageTexts().size(), 2u);
    // photo1 is 41 x 30 in 8-pixel blocks: its last 6 rows fill no whole block.
    EXPECT_EQ(dialogs->MessageTexts().front(),
              "Turn 2 marked files and save them over the originals?\n\nA JPEG turned without loss keeps whole blocks "
              "only: these lose the pixels past their last block at one edge (1):\nphoto1.jpg (6 rows)");
    EXPECT_EQ(dialogs->MessageTexts().back(), "These files could not be turned:\n" + file);
    EXPECT_EQ(view->GetRotateMarkedCount(), 0);
    TIEBitmap turned;
    LoadPictureInto(turned, dir + "photo1.jpg");
    EXPECT_GT(turned.Height(), turned.Width());

    // The Trash takes the selection.
    ASSERT_TRUE(loaded());
    view->ClearSelection();
    view->SelectThumb(view->IndexOfFileName(dir + "photo10.jpg"));
    dialogs->Answer(mrYes);
    form.DeleteSelectedFiles1->trigger();
    EXPECT_FALSE(fs::exists(dir + "photo10.jpg"));
    EXPECT_TRUE(fs::exists(folders.Root() + "data/Trash/files/photo10.jpg"));

    // A contact sheet of the two files left, one a page, printed to PDF (checked with pdfinfo).
    ASSERT_TRUE(loaded());
    const std::string pdf = folders.Root() + "sheet.pdf";
    {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(pdf));
        form.Pixovane1->BeginPrint = [&printer](QPaintDevice*& device) {
            device = &printer;
            return true;
        };
        form.Pixovane1->CaptionOptions = 0x0101;
        form.Pixovane1->PreparePages(1, 1, 0, 2);
        EXPECT_EQ(form.Pixovane1->PageCount(), 2);
        EXPECT_TRUE(form.Pixovane1->PrintPages(4, 3));
        form.Pixovane1->BeginPrint = nullptr;
    }
    if (std::system("command -v pdfinfo >/dev/null 2>&1") == 0) {
        FILE* info = ::popen(("pdfinfo '" + pdf + "' | awk '/^Pages:/ {print $2}'").c_str(), "r");
        ASSERT_TRUE(info);
        char line[64] = {};
        ASSERT_TRUE(std::fgets(line, sizeof line, info));
        ::pclose(info);
        EXPECT_EQ(std::string(line), "2\n");
        std::system(("pdftoppm -r 30 -png -f 1 -l 1 -singlefile '" + pdf + "' '" + std::string(ZT_REVIEW_DIR) +
                     "/contact_sheet'").c_str());
    }
    StopTestWindow(window);
}

// The output of a shell command.
std::string CommandText(const std::string& command) {
    std::string text;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[512];
        while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) text.append(buffer, n);
        ::pclose(pipe);
    }
    return text;
}

// "Print Files.." on two selected pictures of three, one per sheet in an 80 x 60 mm box, into
// a PDF file chosen in the printer setup: two A4 pages (pdfinfo), one picture each
// (pdfimages), each inside the box (a picture smaller than its box keeps its own size) and in
// its own colour, in the order shown (pdftoppm at 254 dpi, so one pixel is 0.1 mm). Cancelling "Print Options" prints nothing.
TEST(BrowsePicturesProgram, PrintFilesPutsTheSelectedPicturesOnContactSheetsInAPdf) {
    for (const char* tool : {"pdfinfo", "pdfimages", "pdftoppm", "convert"})
        if (!zt_test::ToolPresent(tool)) GTEST_SKIP() << tool << " is needed (poppler-utils, imagemagick)";
    TTestUserFolders folders;
    TScriptedDialogs dialogs;
    auto window = StartProgramTestWindow();
    const std::string dir = folders.Root() + "sheets/";
    fs::create_directories(dir);
    zt_test::RunRequired("convert -size 300x200 xc:red '" + dir + "a_red.png'");
    zt_test::RunRequired("convert -size 200x300 xc:lime '" + dir + "b_green.png'");
    zt_test::RunRequired("convert -size 240x240 xc:blue '" + dir + "c_blue.png'");
    RegWriteString(kBrowseSection, "BrowseFolder", dir);
    window->findChild<QAction*>("BrowsePictures1")->trigger();
    ASSERT_TRUE(BrowsePicturesform);
    TBrowsePicturesform& form = *BrowsePicturesform;
    auto* view = dynamic_cast<TPixovane*>(form.Pixovane1->Widget());
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(WaitOnMainThread([view] { return view->Loader() && view->Loader()->Finished(); }, 30000));
    ASSERT_EQ(view->GetThumbCount(), 3);
    view->SelectThumb(0);
    view->SelectThumb(2);

    const std::string pdf = folders.Root() + "sheets.pdf";
    dialogs->CancelQuery();
    form.PrintFiles1->trigger();
    EXPECT_EQ(dialogs->Shown().back().Text, "TSI_PrintPrev_DLG_form");
    EXPECT_FALSE(fs::exists(pdf));

    // Selected; 80 x 60 mm; one row, one column; no captions, no shadow.
    dialogs->AnswerValues({80, 60, 0, 1, 1, 0, 0, 0, 0}, 1);
    TScriptedAnswer setup;
    setup.Kind = TDialogKind::Values;
    setup.Edit = [pdf](TValueQuery& q) {
        q.ChoiceIndex = static_cast<int32_t>(q.Choices.size()) - 1;
        q.Text = pdf;
        q.Values[0].Value = 0;
    };
    dialogs->Script(setup);
    form.PrintFiles1->trigger();
    EXPECT_EQ(dialogs->PendingAnswers(), 0u);
    ASSERT_TRUE(fs::exists(pdf));
    const std::string info = CommandText("pdfinfo '" + pdf + "'");
    EXPECT_NE(info.find("Pages:           2"), std::string::npos) << info;
    EXPECT_NE(info.find("(A4)"), std::string::npos) << info;
    const std::string images = CommandText("pdfimages -list '" + pdf + "' | tail -n +3");
    EXPECT_EQ(std::count(images.begin(), images.end(), '\n'), 2) << images;

    const std::string stem = folders.Root() + "sheet";
    zt_test::RunRequired("pdftoppm -r 254 '" + pdf + "' '" + stem + "'");
    struct TSheet {
        const char* file;
        int r, g, b;
    };
    for (const TSheet& sheet : {TSheet{"-1.ppm", 255, 0, 0}, TSheet{"-2.ppm", 0, 0, 255}}) {
        SCOPED_TRACE(sheet.file);
        const std::string page = stem + sheet.file;
        int w = 0, h = 0, x = 0, y = 0;
        const std::string box = CommandText("convert '" + page + "' -format '%@' info:");
        ASSERT_EQ(std::sscanf(box.c_str(), "%dx%d+%d+%d", &w, &h, &x, &y), 4) << box;
        EXPECT_LE(w, 800 + 2);
        EXPECT_LE(h, 600 + 2);
        EXPECT_GE(std::min(w, h), 100) << "the picture is printed, not a speck";
        int r = -1, g = -1, b = -1;
        const std::string colour = CommandText("convert '" + page + "' -crop 20x20+" + std::to_string(x + w / 2 - 10) + "+" +
                                               std::to_string(y + h / 2 - 10) + " -scale 1x1! -format '%[fx:int(255*r)] %[fx:int(255*g)] %[fx:int(255*b)]' info:");
        ASSERT_EQ(std::sscanf(colour.c_str(), "%d %d %d", &r, &g, &b), 3) << colour;
        EXPECT_NEAR(r, sheet.r, 12);
        EXPECT_NEAR(g, sheet.g, 12);
        EXPECT_NEAR(b, sheet.b, 12);
    }
    StopTestWindow(window);
}

// File > "Browse Pictures.." shows the thumbnails as the window has them: several selectable
// and movable, an information button on each, 80 pixels shown of 120 kept, a 3-pixel frame in
// the window's colours, 3 pixels apart, smoothed when drawn, cached in the user's cache folder
// in the table "Zv4_Thumbs". The information button opens the picture's information window.
TEST(BrowsePicturesProgram, ThumbnailsAreSetUpAsTheWindowHasThemAndTheInfoButtonOpensTheInformation) {
    TTestUserFolders folders;
    TScriptedDialogs dialogs;
    auto window = StartProgramTestWindow();
    const std::string dir = folders.Root() + "shots/";
    fs::create_directories(dir);
    zt_test::RunRequired("convert -size 300x200 gradient:red-blue '" + dir + "wide.jpg'");
    zt_test::RunRequired("convert -size 100x150 xc:lime '" + dir + "tall.png'");
    RegWriteString(kBrowseSection, "BrowseFolder", dir);
    QAction* item = nullptr;
    for (QAction* a : window->File1->actions())
        if (a->text() == "Browse Pictures..") item = a;
    ASSERT_NE(item, nullptr);
    item->trigger();
    ASSERT_TRUE(BrowsePicturesform);
    TBrowsePicturesform& form = *BrowsePicturesform;
    auto* view = dynamic_cast<TPixovane*>(form.Pixovane1->Widget());
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(WaitOnMainThread([view] { return view->Loader() && view->Loader()->Finished(); }, 30000));
    ASSERT_EQ(view->GetThumbCount(), 2);

    EXPECT_TRUE(view->MultiSelect());
    EXPECT_TRUE(view->Enable_MoveThumbs());
    EXPECT_EQ(view->BrowsingOrientation(), pvo_vert);
    EXPECT_EQ(view->BackgroundColor(), clWhite);
    EXPECT_TRUE(view->ShowInfoButton());
    EXPECT_FALSE(view->ShowCheckBoxes());
    EXPECT_EQ(view->ThumbSize(), 80);
    EXPECT_EQ(view->Buffer_ThumbSize(), 120);
    EXPECT_EQ(view->ThumbsFrameColor(), 0xE9E1D8u);
    EXPECT_EQ(view->ThumbsFrameSelectedColor(), 0x3EB5F4u);
    EXPECT_EQ(view->ThumbsFrameSize(), 3);
    EXPECT_EQ(view->ThumbsSpacing(), 3);
    EXPECT_EQ(view->ResampleMethod(), rfLanczos3);
    EXPECT_EQ(view->DisplayMethod(), rfBilinear);
    EXPECT_EQ(view->DBTableName(), "Zv4_Thumbs");
    EXPECT_EQ(view->DBLocation(), folders.Cache());
    EXPECT_TRUE(view->DBActive());
    // The thumbnails were made at 120 pixels and drawn in a 3-pixel frame, 3 pixels apart.
    const TThumbEx* wide = view->FindThumb(dir + "wide.jpg");
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(wide->BufferWidth, 120);
    EXPECT_EQ(wide->BufferHeight, 80);
    EXPECT_EQ(wide->FrameSize, 3);
    EXPECT_EQ(view->Layout().CellWidth, 2 * 3 + 80 + 2 * 3);
    // The captions are written in the window's grey 0x626262: the darkest grey pixel of the
    // wide picture's caption band is that grey, neither black nor lighter.
    EXPECT_EQ(view->FontColor(), 0x626262u);
    {
        view->RedrawThumbs();
        const QImage shot = view->grab().toImage();
        const QRect cell = view->ItemScreenRect(view->IndexOfFileName(dir + "wide.jpg"));
        const QRect band = QRect(QPoint(wide->CaptionRect.Left, wide->CaptionRect.Top),
                                 QPoint(wide->CaptionRect.Right - 1, wide->CaptionRect.Bottom - 1))
                               .translated(cell.topLeft());
        ASSERT_FALSE(band.isEmpty());
        int darkest = 256;
        for (int y = band.top(); y <= band.bottom(); ++y)
            for (int x = band.left(); x <= band.right(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                if (std::abs(c.red() - c.green()) <= 2 && std::abs(c.green() - c.blue()) <= 2)
                    darkest = std::min(darkest, c.green());
            }
        EXPECT_EQ(darkest, 0x62) << "the captions' colour";
    }
    // Kept in the user's cache folder, readable by the user alone (checked with sqlite3).
    EXPECT_EQ(CommandText("sqlite3 '" + folders.Cache() + "Zv4_Thumbs.db' 'SELECT COUNT(*) FROM Zv4_Thumbs'"), "2\n");
    EXPECT_EQ(fs::status(folders.Cache()).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_FALSE(fs::exists(TempRootDir + "Zv4_Thumbs.db"));

    // A click on the information button of the wide picture's thumb.
    const int32_t index = view->IndexOfFileName(dir + "wide.jpg");
    const QRect cell = view->ItemScreenRect(index);
    const QPoint at(cell.left() + (wide->InfoRect.Left + wide->InfoRect.Right) / 2,
                    cell.top() + (wide->InfoRect.Top + wide->InfoRect.Bottom) / 2);
    ASSERT_EQ(wide->HitTest(false, at.x() - cell.left(), at.y() - cell.top()), hitInfo);
    QMouseEvent press(QEvent::MouseButtonPress, at, view->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, view->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(view, &press);
    QApplication::sendEvent(view, &release);
    ASSERT_NE(view->InfoForm(), nullptr) << "the information button opens the information window";
    EXPECT_TRUE(view->InfoForm()->isVisible());
    EXPECT_EQ(view->InfoForm()->FileName, dir + "wide.jpg");
    EXPECT_EQ(view->InfoForm()->Edit_FileName->text().toStdString(), "wide.jpg");
    EXPECT_FALSE(view->InfoForm()->Edit_FileName->isReadOnly()) << "renamed from there";
    view->RedrawThumbs();
    SaveWindowPng(form, std::string(ZT_REVIEW_DIR) + "/browse_pictures_set_up.png");
    SaveWindowPng(*view->InfoForm(), std::string(ZT_REVIEW_DIR) + "/browse_pictures_info.png");
    view->InfoForm()->close();
    StopTestWindow(window);
}

// "Rotate Marked Files" rewrites only what was asked: with the turn buttons hidden nothing is
// turned; with them shown, the question counts the files, names the one the program marked
// from its EXIF orientation (brought into view first) and the one that would lose an edge,
// and "No" leaves every file as it was. The button drawn turning clockwise turns the file
// clockwise.
TEST(BrowsePicturesProgram, RotateMarkedFilesAsksNamingTheProgramsMarksAndTheCutEdgesFirst) {
    for (const char* tool : {"convert", "exiftool", "identify"})
        if (!zt_test::ToolPresent(tool)) GTEST_SKIP() << tool << " is needed";
    TTestUserFolders folders;
    TScriptedDialogs dialogs;
    auto window = StartProgramTestWindow();
    const std::string dir = folders.Root() + "camera/";
    fs::create_directories(dir);
    // side.jpg: taken sideways (orientation 6), whole blocks; cut.jpg: 60 x 76 at 4:2:0, red
    // at its top left.
    zt_test::RunRequired("cd '" + dir + "' && convert -size 48x32 gradient:red-blue -sampling-factor 2x2 side.jpg"
                         " && exiftool -q -n -overwrite_original -Orientation=6 side.jpg"
                         " && convert -size 60x76 xc:blue -fill red -draw 'rectangle 0,0 19,19' -sampling-factor 2x2 cut.jpg"
                         " && convert -size 40x40 xc:green plain.jpg");
    const std::string side = TTestUserFolders::ReadAll(dir + "side.jpg"), cut = TTestUserFolders::ReadAll(dir + "cut.jpg");
    RegWriteString(kBrowseSection, "BrowseFolder", dir);
    RegWriteInteger(kBrowseSection, "ShowRotate", 0);
    window->findChild<QAction*>("BrowsePictures1")->trigger();
    ASSERT_TRUE(BrowsePicturesform);
    TBrowsePicturesform& form = *BrowsePicturesform;
    auto* view = dynamic_cast<TPixovane*>(form.Pixovane1->Widget());
    ASSERT_NE(view, nullptr);
    const auto loaded = [view] {
        return WaitOnMainThread([view] { return view->Loader() && view->Loader()->Finished(); }, 30000);
    };
    ASSERT_TRUE(loaded());
    EXPECT_EQ(view->GetRotateMarkedCount(), 0) << "no mark without the buttons";
    form.RotateMarkedPictures1->trigger();
    EXPECT_TRUE(dialogs->MessageTexts().empty());

    form.CheckBox_ShowRotate->click();
    ASSERT_TRUE(view->ShowRotateButtons());
    form.Pixovane1->ClearThumbs();
    form.Pixovane1->BrowseFolder(dir);
    ASSERT_TRUE(loaded());
    const TThumbEx* sideThumb = view->FindThumb(dir + "side.jpg");
    ASSERT_NE(sideThumb, nullptr);
    EXPECT_EQ(sideThumb->RotationMark, 0) << "the program proposes the turn that makes it upright";
    // The person presses the left button of cut.jpg: the one drawn turning clockwise.
    const int32_t index = view->IndexOfFileName(dir + "cut.jpg");
    TThumbEx* cutThumb = view->GetThumb(index);
    const QRect cell = view->ItemScreenRect(index);
    const QPoint at(cell.left() + (cutThumb->LeftRotateRect.Left + cutThumb->LeftRotateRect.Right) / 2,
                    cell.top() + (cutThumb->LeftRotateRect.Top + cutThumb->LeftRotateRect.Bottom) / 2);
    QTest::mouseClick(view, Qt::LeftButton, {}, at);
    EXPECT_EQ(cutThumb->RotationMark, 0);
    ASSERT_EQ(view->GetRotateMarkedCount(), 2);
    view->RedrawThumbs();
    SaveWindowPng(form, std::string(ZT_REVIEW_DIR) + "/browse_pictures_marked.png");

    const std::string question =
        "Turn 2 marked files and save them over the originals?\n\n"
        "Marked from their EXIF orientation, not by you (1):\nside.jpg\n\n"
        "A JPEG turned without loss keeps whole blocks only: these lose the pixels past their last block at one "
        "edge (1):\ncut.jpg (12 rows)";
    form.PopupMenu1Popup();
    ASSERT_TRUE(form.RotateMarkedPictures1->isEnabled());
    dialogs->Answer(mrNo);
    form.RotateMarkedPictures1->trigger();
    ASSERT_EQ(dialogs->MessageTexts().size(), 1u);
    EXPECT_EQ(dialogs->MessageTexts().back(), question);
    EXPECT_EQ(TTestUserFolders::ReadAll(dir + "side.jpg"), side);
    EXPECT_EQ(TTestUserFolders::ReadAll(dir + "cut.jpg"), cut);
    EXPECT_EQ(view->GetRotateMarkedCount(), 2);

    dialogs->Answer(mrYes);
    form.RotateMarkedPictures1->trigger();
    EXPECT_EQ(dialogs->MessageTexts().back(), question);
    EXPECT_EQ(CommandText("exiftool -n -s3 -Orientation '" + dir + "side.jpg'"), "1\n");
    EXPECT_EQ(CommandText("identify -format '%w %h' '" + dir + "side.jpg'"), "32 48");
    // Turned clockwise: the red corner is now at the top right.
    EXPECT_EQ(CommandText("identify -format '%w %h' '" + dir + "cut.jpg'"), "64 60");
    EXPECT_EQ(CommandText("convert '" + dir + "cut.jpg' -crop 1x1+58+2 -format '%[fx:r>0.7&&b<0.3]' info:"), "1");
    EXPECT_EQ(CommandText("convert '" + dir + "cut.jpg' -crop 1x1+2+2 -format '%[fx:b>0.7&&r<0.3]' info:"), "1");
    StopTestWindow(window);
}

}  // namespace
