// Pictures from outside as new projects: the open dialog, the browser's hand-over, drops,
// the clipboard, the screenshot, the scanner (a scripted source and SANE's test device) and
// "File Information"; every failure leaves the editor with the live project it had.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QFileDialog>
#include <QTimer>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QLineEdit>
#include <QLabel>
#include <QTabBar>
#include <QToolBar>
#include <QUrl>
#include <filesystem>
#include <functional>
#include <fstream>

#include "io/acquire/scan_acquire.h"
#include "io/acquire/sane_device.h"
#include "io/acquire_source.h"
#include "io/imvora_io.h"
#include "io/codec_progress.h"
#include "editing/document.h"
#include "imaging/ie_bitmap.h"
#include "scripted_dialogs.h"
#include "shell/editor_state.h"
#include "shell/main_window.h"
#include "shell/import_area.h"
#include "shell/projects_area.h"
#include "shell/picture_info_window.h"
#include "shell/program_start.h"
#include "shell/services/app_paths.h"
#include "shell/single_instance.h"
#include "tests/acquire/fake_scanner.h"
#include "tests/acquire/sane_test_config.h"
#include "tests/test_tools.h"
#include "user_folders.h"
#include "platform/widgets/qt_user_interface.h"
#include "started_window.h"
#include "window_snapshot.h"
#include "tests/scoped_value.h"

namespace fs = std::filesystem;

namespace {

// Pictures are fed into a running editor by several routes, and the result is read back from the
// project globals, the tabs and the recorded dialogs. The helpers write small solid grey files of
// differing sizes, so a project can be recognised by its dimensions. Dialog answers are queued
// before the action that asks for them, because the action does not return until it has its
// answer. Scanner tests install an acquire source that lives on their own stack, so the
// registration has to be cleared before anything could use it again. Failure cases end by checking
// that the earlier project is still live.
void Solid(TBitmap& bitmap, int32_t w, int32_t h, uint8_t grey) {
    bitmap.SetPixelFormat(pf24bit);
    bitmap.SetSize(w, h);
    // Filled row by row through ScanLine, so nothing is assumed about how rows follow each other
    // in memory. At 24 bits a row of 10 pixels is 30 bytes.
    for (int32_t y = 0; y < h; ++y) std::fill_n(bitmap.ScanLine(y), 3 * w, grey);
}

// Returns an empty list while there is no tab bar. The texts come back exactly as shown, including
// the leading space that the expected values carry.
std::vector<std::string> TabTexts(const TFormMain_Zarvo& w) {
    std::vector<std::string> texts;
    if (w.ProjectsArea().ProjectTabs)
        for (int i = 0; i < w.ProjectsArea().ProjectTabs->count(); ++i)
            texts.push_back(w.ProjectsArea().ProjectTabs->tabText(i).toStdString());
    return texts;
}

// A scanner source answering from a script: whether a source is chosen, and the page it
// delivers (none: the scan fails).
class TScriptedScanner : public TIEAcquireSource {
public:
    bool Choose = true;
    // A width of 0 stands for a scan that delivers nothing, so a fresh scanner fails until a test
    // sets both sizes.
    int32_t PageWidth = 0, PageHeight = 0;
    int32_t Selections = 0, Acquisitions = 0;
    bool SelectSource(uint8_t) override {
        ++Selections;
        return Choose;
    }
    // Counts the attempt before deciding its outcome, so failed scans are counted too. A
    // successful scan hands its page to the I/O object in the same way a real source would.
    bool Acquire(uint8_t, TImvoraIO& io, TCodecProgress&) override {
        ++Acquisitions;
        if (PageWidth <= 0) return false;
        TIEBitmap page;
        page.Allocate(PageWidth, PageHeight, ie24RGB);
        for (int32_t y = 0; y < PageHeight; ++y) std::fill_n(page.GetScanline(y), 3 * PageWidth, uint8_t{0x66});
        TIOParamsVals* params = nullptr;
        // The page is a local bitmap, so the receiver has to have taken what it needs before this
        // call returns.
        io.HandleAcquiredBitmap(&page, params);
        return true;
    }
};

class Import : public ::testing::Test {
protected:
    void SetUp() override {
        window = StartTestWindow();
        // The editor alone shows its own information window; an earlier whole-program start
        // in this test program installed the program's.
        PictureInfoShower = nullptr;
        // Cuts the wait before the screen grab to 10 ms so the screenshot test stays short.
        window->ImportArea().ScreenshotDelayMs = 10;
        // The trailing slash is part of the value: names are appended directly, and comparisons
        // with a stored folder add the slash to the other side.
        pictures = folders.Root() + "pictures/";
        fs::create_directories(pictures);
        // The clipboard is shared by the whole process, and a picture left there by another test
        // would enable the clipboard item from the start.
        QGuiApplication::clipboard()->clear();
    }
    void TearDown() override {
        // The test body has ended, so a scanner it registered from its stack is already gone. The
        // registration is dropped before the window is stopped.
        SetAcquireSource(nullptr);
        StopTestWindow(window);
    }
    // Writes a solid grey bitmap file and returns its full path, which is also the name the editor
    // should report for the project.
    std::string Picture(const std::string& name, int32_t w, int32_t h, uint8_t grey) {
        TBitmap bitmap;
        Solid(bitmap, w, h, grey);
        bitmap.SaveToFile(pictures + name);
        return pictures + name;
    }
    std::string TextFile(const std::string& name) {
        // The stream is a temporary that closes at the end of this statement, so the text is on
        // disk before the path is returned.
        std::ofstream(pictures + name) << "not a picture\n";
        return pictures + name;
    }
    // Finds the action by its object name, so a test can read its state and trigger it without
    // opening a menu.
    QAction* Item(const char* name) {
        QAction* a = window->findChild<QAction*>(name);
        EXPECT_NE(a, nullptr) << name;
        return a;
    }
    // A drag that enters the window and drops there, as the desktop sends it.
    void DragAndDrop(QMimeData& data) {
        // Both events are sent synchronously, so the caller's data object can live on its stack.
        // The enter comes first and has to be accepted, as a desktop does not offer a drop to a
        // window that refused the drag.
        QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window.get(), &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent drop(QPointF(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window.get(), &drop);
    }
    // The live project: its size and where its picture came from.
    void ExpectCurrent(int32_t count, const std::string& fileName, int32_t w, int32_t h) {
        EXPECT_EQ(ProjectCount, count);
        EXPECT_EQ(CurrentProject, count);
        EXPECT_TRUE(PictureLoaded);
        EXPECT_EQ(CurrentFileName, fileName);
        EXPECT_EQ(SourceFileName, fileName);
        EXPECT_EQ(BackgroundBitmap.Width(), w);
        EXPECT_EQ(BackgroundBitmap.Height(), h);
    }

    // Members are built in this order and destroyed in reverse, so the folders and the scripted
    // dialogs exist before the window starts and outlast it.
    TTestUserFolders folders;
    TScriptedDialogs dialogs;
    std::unique_ptr<TFormMain_Zarvo> window;
    std::string pictures;
};

TEST_F(Import, FileMenuHoldsTheImportsWithTheirShortcutsAndStates) {
    std::vector<std::string> items;
    // Separators have no useful text and are recorded as "-", so they can be listed like the other
    // items.
    for (QAction* a : window->File1->actions()) items.push_back(a->isSeparator() ? "-" : a->text().toStdString());
    const std::vector<std::string> expected = {"Open Picture from File..", "Open Zarvo Project..", "New from Clipboard",
                                               "New from Desktop Screenshot", "Acquire from Scanner..", "-",
                                               "Save Picture to file..", "Save Zarvo Project..", "Revert to Original",
                                               "Undo Buffer (60)..", "File Information", "Close File", "Close All",
                                               "-", "Exit"};
    // Commands of other menus may join the File menu; the imports keep their places.
    for (const std::string& e : expected) EXPECT_NE(std::find(items.begin(), items.end(), e), items.end()) << e;
    // "New Picture.." leads the menu, the opening follows.
    ASSERT_GE(items.size(), 2u);
    EXPECT_EQ(items[0], "New Picture..");
    EXPECT_EQ(items[1], "Open Picture from File..");
    struct TItem {
        const char* name;
        const char* shortcut;
        bool enabled;
    };
    // With an empty clipboard and no picture open, the clipboard and information items have
    // nothing to work on and start disabled. An empty shortcut string means the item has none.
    for (const TItem& e : {TItem{"OpenFile1", "Ctrl+O", true}, TItem{"NewfromClipboard1", "Ctrl+Alt+W", false},
                           TItem{"NewfromScreenshot1", "Ctrl+Alt+D", true},
                           TItem{"AcquirefromScanner1", "", true}, TItem{"FileInformation1", "Ctrl+I", false}}) {
        EXPECT_EQ(Item(e.name)->shortcut().toString().toStdString(), e.shortcut) << e.name;
        EXPECT_EQ(Item(e.name)->isEnabled(), e.enabled) << e.name;
    }
    // The toolbar holds the very same action as the menu, so the two share one enabled state and
    // one handler.
    EXPECT_TRUE(window->ToolBar_MenuFile->actions().contains(Item("OpenFile1")));
    // The clipboard item follows the clipboard when the menu opens.
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(Qt::red);
    QGuiApplication::clipboard()->setImage(image);
    // The handler is called directly in place of opening the menu. It is what brings the item's
    // state up to date after the clipboard has changed.
    window->ImportArea().File1Click();
    EXPECT_TRUE(Item("NewfromClipboard1")->isEnabled());
    QGuiApplication::clipboard()->clear();
    window->ImportArea().File1Click();
    EXPECT_FALSE(Item("NewfromClipboard1")->isEnabled());
}

TEST_F(Import, ChosenFilesOpenInDialogOrderAndTheLastIsCurrent) {
    const std::string a = Picture("a.bmp", 20, 10, 10), b = Picture("b.bmp", 30, 10, 20), c = Picture("c.bmp", 40, 10, 30);
    window->Settings.LastFilesFolder = folders.Root();
    // The order b, c, a is neither alphabetical nor the order of creation, so sorting anywhere
    // along the way would show in the tabs.
    dialogs->ChooseFiles(TDialogKind::OpenFile, {b, c, a});
    Item("OpenFile1")->trigger();
    ASSERT_EQ(dialogs->Shown().size(), 1u);
    EXPECT_EQ(dialogs->Shown()[0].File.InitialDir, folders.Root());
    EXPECT_TRUE(dialogs->Shown()[0].File.AllowMultiSelect);
    EXPECT_EQ(TabTexts(*window), (std::vector<std::string>{" b.bmp", " c.bmp", " a.bmp"}));
    ExpectCurrent(3, a, 20, 10);
    // The stored folder follows the chosen files and has no trailing slash, hence the one added
    // here.
    EXPECT_EQ(window->Settings.LastFilesFolder + "/", pictures);
    EXPECT_TRUE(Item("FileInformation1")->isEnabled());
}

// The real dialog as the program shows it, closed by the test once it is up.
TEST_F(Import, TheOpenDialogOffersTheReadableFormatsAndStartsInTheLastFolder) {
    OpenIniFile();
    window->Settings.LastFilesFolder = pictures;
    // Installing the real interface hands back the scripted one, which is kept so it can be put
    // back after the dialog closes.
    auto scripted = SetUserInterface(std::make_unique<TQtUserInterface>(window.get()));
    QStringList filters;
    QString folder;
    bool multi = false;
    QTimer poll;
    poll.setInterval(20);
    int tries = 0;
    // Opening the dialog blocks in its own event loop, so the inspection has to run from a timer
    // that fires inside that loop.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        // Polls every 20 ms until the dialog is the active modal widget, and gives up after 250
        // tries, about 5 seconds.
        if (!box && ++tries < 250) return;
        poll.stop();
        // With no dialog found the filters stay empty, and the size assertion below reports it.
        if (!box) return;
        filters = box->nameFilters();
        folder = box->directory().absolutePath();
        multi = box->fileMode() == QFileDialog::ExistingFiles;
        box->resize(800, 500);
        SaveWindowPng(*box, std::string(ZT_REVIEW_DIR) + "/open_dialog.png");
        // Rejecting ends the dialog's loop, which lets the blocked OpenFile1Click call return with
        // nothing chosen.
        box->reject();
    });
    poll.start();
    window->ImportArea().OpenFile1Click();
    // The scripted interface is restored before any assertion, since a failed ASSERT leaves the
    // test at once.
    SetUserInterface(std::move(scripted));
    CloseIniFile();
    ASSERT_EQ(filters.size(), 2);
    EXPECT_TRUE(filters[0].startsWith("All pictures (*.tif *.tiff ")) << filters[0].toStdString();
    EXPECT_TRUE(filters[0].contains("*.jpg") && filters[0].contains("*.png") && filters[0].contains("*.nef"));
    EXPECT_EQ(filters[1], "All files (*)");
    EXPECT_EQ(folder.toStdString() + "/", pictures);
    EXPECT_TRUE(multi);
    EXPECT_EQ(ProjectCount, 0);
}

TEST_F(Import, AFileThatCannotBeReadEndsTheOpeningAndKeepsTheLiveProject) {
    const std::string a = Picture("a.bmp", 20, 10, 10), c = Picture("c.bmp", 40, 10, 30);
    const std::string bad = TextFile("notes.txt");
    window->Settings.LastFilesFolder = "/nowhere";
    // The unreadable file sits in the middle: the one before it stays open, and the one after it
    // is not tried.
    dialogs->ChooseFiles(TDialogKind::OpenFile, {a, bad, c});
    dialogs->Answer(mrOk);
    Item("OpenFile1")->trigger();
    ASSERT_EQ(dialogs->MessageTexts().size(), 1u);
    // A search limited to position 0 that returns 0 is a prefix test, so any text after the path
    // is left open.
    EXPECT_EQ(dialogs->MessageTexts()[0].rfind("Couldnt open file: " + bad, 0), 0u);
    ExpectCurrent(1, a, 20, 10);
    // The folder is remembered only when the whole choice opened. One picture did open here, yet
    // the old value stays.
    EXPECT_EQ(window->Settings.LastFilesFolder, "/nowhere");
    // A cancelled dialog changes nothing.
    dialogs->CancelFileDialog(TDialogKind::OpenFile);
    Item("OpenFile1")->trigger();
    ExpectCurrent(1, a, 20, 10);
}

TEST_F(Import, DroppedFilesOpenAndAnUnreadableOneGivesOneMessage) {
    // The resolution comes from the file (convert writes it).
    const std::string dense = pictures + "dense.png";
    zt_test::RunRequired("convert -size 24x16 xc:gray50 -density 150 -units PixelsPerInch " + dense);
    const std::string b = Picture("b.bmp", 30, 10, 20);
    const std::string bad = TextFile("notes.txt");
    QMimeData data;
    // The unreadable file is again in the middle, but a drop carries on past it: both pictures
    // open, where the open dialog would have stopped at the first.
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(dense)), QUrl::fromLocalFile(QString::fromStdString(bad)),
                  QUrl::fromLocalFile(QString::fromStdString(b))});
    dialogs->Answer(mrOk);
    DragAndDrop(data);
    EXPECT_EQ(dialogs->MessageTexts(), std::vector<std::string>{"Error Opening File"});
    EXPECT_EQ(dialogs->Shown()[0].Type, mtInformation);
    EXPECT_EQ(TabTexts(*window), (std::vector<std::string>{" dense.png", " b.bmp"}));
    ExpectCurrent(2, b, 30, 10);
    // Tab indexes start at 0 and project numbers at 1, so tab 0 brings back project 1.
    window->ProjectsArea().TabPageControlChange(0);
    EXPECT_EQ(CurrentProject, 1);
    EXPECT_EQ(CurrentFileName, dense);
    EXPECT_EQ(BackgroundBitmap.Width(), 24);
    // PNG stores density as whole pixels per metre. 150 per inch is 5905.5 per metre, so the
    // stored value is slightly off and 150 results from converting back to a whole number.
    EXPECT_EQ(PictureDpiX, 150);
    EXPECT_EQ(PictureDpiY, 150);
}

// Dropped and browsed pictures with transparency ask what File > Open asks before their
// transparent areas go white; "No" opens nothing, "Yes" opens the picture on white.
TEST_F(Import, DroppedAndBrowsedPicturesWithTransparencyAskFirst) {
    const std::string png = pictures + "see-through.png", tif = pictures + "see-through.tif";
    // ImageMagick: a 2x2 half-transparent red beside a fully transparent 2x2.
    for (const auto& [file, format] : {std::pair{png, "PNG32:"}, std::pair{tif, "TIFF:"}})
        zt_test::RunRequired("convert -size 2x2 xc:'rgba(255,0,0,0.6)' -size 2x2 xc:none +append " +
                             std::string(format) + "'" + file + "'");
    const auto question = [](const std::string& name) {
        return "\"" + name + "\" has transparent areas. The editor shows them on white, and a save writes them white, "
                            "without transparency. Open it anyway?";
    };
    // Both routes take a file path and share the checks below. The browser's mark 1 opens the
    // picture unturned.
    const std::function<void(const std::string&)> ways[] = {
        [&](const std::string& file) {
            QMimeData data;
            data.setUrls({QUrl::fromLocalFile(QString::fromStdString(file))});
            DragAndDrop(data);
        },
        [&](const std::string& file) {
            window->ImportArea().OpenBrowsedPictures({{file, 1}});
        },
    };
    for (const auto& open : ways)
        for (const std::string& file : {png, tif}) {
            SCOPED_TRACE(file);
            // Projects and messages pile up over the four rounds, so each round compares with the
            // counts it started from.
            const int32_t before = ProjectCount;
            const size_t asked = dialogs->MessageTexts().size();
            dialogs->Answer(mrNo);
            open(file);
            EXPECT_EQ(ProjectCount, before);
            ASSERT_EQ(dialogs->MessageTexts().size(), asked + 1);
            EXPECT_EQ(dialogs->MessageTexts().back(), question(std::filesystem::path(file).filename().string()));
            EXPECT_EQ(dialogs->Shown().back().Type, mtConfirmation);
            dialogs->Answer(mrYes);
            open(file);
            // An assertion rather than an expectation, because the pixel read below needs the new
            // picture to be there.
            ASSERT_EQ(ProjectCount, before + 1);
            // The picture is 4 x 2: two half-transparent columns, then two fully transparent ones.
            // Row 1, pixel 3 lies in the fully transparent part, where only the white background
            // can show.
            const uint8_t* right = BackgroundBitmap.ScanLine(1) + 3 * 3;
            EXPECT_EQ((std::vector<int>{right[0], right[1], right[2]}), (std::vector<int>{255, 255, 255}));
        }
}

TEST_F(Import, ADroppedBitmapAndTheClipboardBecomeProjectsWithTheirFixedNames) {
    QImage image(5, 4, QImage::Format_RGB32);
    image.fill(QColor(10, 20, 30));
    QMimeData data;
    data.setImageData(image);
    DragAndDrop(data);
    ExpectCurrent(1, "ImportedBMP.bmp", 5, 4);
    ASSERT_EQ(BackgroundBitmap.Height(), 4);
    // The last pixel of the last row: row 3 of 4, pixel 4 of 5, at 3 bytes each. A picture that
    // arrived shifted or cut short would fail here.
    const uint8_t* p = BackgroundBitmap.ScanLine(3) + 3 * 4;
    EXPECT_EQ((std::vector<int>{p[0], p[1], p[2]}), (std::vector<int>{30, 20, 10}));  // blue, green, red

    // Nothing on the clipboard: nothing is parked or opened.
    window->ImportArea().NewfromClipboard1Click();
    ExpectCurrent(1, "ImportedBMP.bmp", 5, 4);
    image = QImage(7, 2, QImage::Format_RGB32);
    image.fill(QColor(200, 100, 50));
    QGuiApplication::clipboard()->setImage(image);
    // Without this refresh the item would still be disabled, and the trigger on the next line
    // would have no effect.
    window->ImportArea().File1Click();
    Item("NewfromClipboard1")->trigger();
    ExpectCurrent(2, "newimage", 7, 2);
    // Pixel 6 is the last of the 7 in the row, and byte 2 of a pixel is red, which was set to 200.
    EXPECT_EQ(BackgroundBitmap.ScanLine(1)[3 * 6 + 2], 200);
    EXPECT_TRUE(dialogs->MessageTexts().empty());
}

TEST_F(Import, BrowsedPicturesAreTurnedByTheirThumbsMarks) {
    // A picture whose top-left pixel alone is dark shows where each quarter turn takes it.
    TBitmap marked;
    Solid(marked, 6, 4, 200);
    marked.ScanLine(0)[0] = marked.ScanLine(0)[1] = marked.ScanLine(0)[2] = 0;
    marked.SaveToFile(pictures + "m.bmp");
    // The same file is opened three times, so any difference between the projects comes from the
    // mark alone. Mark 1 leaves the picture as it is; 0 and 2 turn it a quarter in opposite
    // directions.
    window->ImportArea().OpenBrowsedPictures(
        {{pictures + "m.bmp", 0}, {pictures + "m.bmp", 1}, {pictures + "m.bmp", 2}});
    EXPECT_EQ(ProjectCount, 3);
    const auto darkCorner = [&](int32_t project) {
        // Only the live project's picture is in BackgroundBitmap, so another project is switched
        // to first. The call is skipped when the wanted one is already live.
        if (CurrentProject != project) window->ProjectsArea().TabPageControlChange(project - 1);
        const TBitmap& b = BackgroundBitmap;
        std::vector<std::pair<int32_t, int32_t>> dark;
        for (int32_t y = 0; y < b.Height(); ++y)
            for (int32_t x = 0; x < b.Width(); ++x)
                if (b.ScanLine(y)[3 * x] < 100) dark.push_back({x, y});
        return std::make_tuple(b.Width(), b.Height(), dark);
    };
    const auto [w2, h2, dark2] = darkCorner(2);
    EXPECT_EQ(std::make_pair(w2, h2), std::make_pair(6, 4));
    EXPECT_EQ(dark2, (std::vector<std::pair<int32_t, int32_t>>{{0, 0}}));
    // Opposite quarter turns: width and height swap, and the dark corner ends at opposite
    // corners of the turned pictures.
    const auto [w1, h1, dark1] = darkCorner(1);
    const auto [w3, h3, dark3] = darkCorner(3);
    EXPECT_EQ(std::make_pair(w1, h1), std::make_pair(4, 6));
    EXPECT_EQ(std::make_pair(w3, h3), std::make_pair(4, 6));
    ASSERT_EQ(dark1.size(), 1u);
    ASSERT_EQ(dark3.size(), 1u);
    // In a 4 x 6 picture x runs from 0 to 3 and y from 0 to 5, so opposite corners add up to 3 and
    // 5, as (3, 0) and (0, 5) do. Which mark turns which way is left open.
    EXPECT_EQ(dark1[0].first + dark3[0].first, 3);
    EXPECT_EQ(dark1[0].second + dark3[0].second, 5);
    EXPECT_NE(dark1[0], dark3[0]);
}

TEST_F(Import, ScreenshotBecomesANewPictureOrSaysItGotNone) {
    const std::string a = Picture("a.bmp", 20, 10, 10);
    std::vector<std::string> list{a};
    window->OpenFileList(list);
    const QSize screen = QGuiApplication::primaryScreen()->size();
    // Queued for the case where the platform refuses the grab; a successful grab asks nothing.
    dialogs->Answer(mrOk);
    Item("NewfromScreenshot1")->trigger();
    // Whatever the outcome of the grab, the editor's window must not be left minimised.
    EXPECT_FALSE(window->isMinimized());
    if (ProjectCount == 2) {
        ExpectCurrent(2, "newimage", screen.width(), screen.height());
    } else {
        // A platform that refuses the grab: the project stays live.
        EXPECT_EQ(dialogs->MessageTexts(), std::vector<std::string>{"Couldnt capture the screen"});
        ExpectCurrent(1, a, 20, 10);
    }
}

TEST_F(Import, ScannerAsksTheResolutionFromThePicturesDpiAndKeepsTheProjectOnFailure) {
    TScriptedScanner scanner;
    SetAcquireSource(&scanner);
    const std::string a = Picture("a.bmp", 20, 10, 10);
    std::vector<std::string> list{a};
    window->OpenFileList(list);

    // No source chosen: no question, no scan.
    scanner.Choose = false;
    Item("AcquirefromScanner1")->trigger();
    EXPECT_TRUE(dialogs->Shown().empty());
    EXPECT_EQ(scanner.Acquisitions, 0);
    scanner.Choose = true;

    struct TCase {
        int32_t dpi;
        double start;
    };
    // The question starts from the picture's own resolution, held within 90 to 600: 72 is raised
    // to 90, 1200 is lowered to 600, and 300 passes unchanged.
    for (const TCase& c : {TCase{72, 90}, TCase{1200, 600}, TCase{300, 300}}) {
        PictureDpiX = c.dpi;
        // Cancelling each query keeps the loop from scanning, which the acquisition count after it
        // confirms.
        dialogs->CancelQuery();
        Item("AcquirefromScanner1")->trigger();
        const TShownDialog& asked = dialogs->Shown().back();
        EXPECT_EQ(asked.Query.Caption, "Choose Resolution of Scanner:");
        ASSERT_EQ(asked.Query.Values.size(), 1u);
        EXPECT_EQ(asked.Query.Values[0].Value, c.start) << c.dpi;
        EXPECT_EQ(asked.Query.Values[0].MinValue, 90);
        EXPECT_EQ(asked.Query.Values[0].MaxValue, 600);
        EXPECT_EQ(asked.Query.Values[0].Increment, 5);
    }
    EXPECT_EQ(scanner.Acquisitions, 0);

    // Nothing acquired: the message, and the project is as it was.
    PictureDpiX = 72;
    dialogs->AnswerValues({150});
    dialogs->Answer(mrOk);
    // The scripted page still has width 0, so the scan is attempted and fails. This source gives
    // no reason, and the message stands alone.
    Item("AcquirefromScanner1")->trigger();
    EXPECT_EQ(dialogs->MessageTexts(), std::vector<std::string>{"Scanning Aborted"});
    ExpectCurrent(1, a, 20, 10);

    // A page: a new project at the chosen resolution, which its caption shows at once.
    scanner.PageWidth = 9;
    scanner.PageHeight = 5;
    dialogs->AnswerValues({150});
    Item("AcquirefromScanner1")->trigger();
    ExpectCurrent(2, "newimage", 9, 5);
    // The picture was at 72 before, so 150 can only come from the answer to the query.
    EXPECT_EQ(PictureDpiX, 150);
    EXPECT_EQ(PictureDpiY, 150);
    EXPECT_TRUE(window->windowTitle().endsWith("DPI= 150"));
}

TEST_F(Import, ScannerScansWithTheChosenResolutionOnSanesTestDevice) {
    const fs::path dir = SaneTestConfigDir();
    UseSaneTestBackendOnly(dir, "test-picture \"Color pattern\"\n");
    // The cleanup is tied to the scope, so the configuration is forgotten even when an assertion
    // leaves the test early.
    const zt_test::TOnExit forget([&dir] { ForgetSaneTestConfig(dir); });
    const std::string oracle = (dir / "oracle.pnm").string();
    // The command-line scanner reads the same test device at the same mode and resolution, which
    // gives the expected size without relying on the editor's own scan code.
    zt_test::RunRequired("SANE_CONFIG_DIR=" + dir.string() + " scanimage -d test:0 --mode Color --resolution 90 " +
                         "--format=pnm -o " + oracle);
    TIEBitmap reference;
    {
        TImvoraIO io;
        io.SetAttachedIEBitmap(&reference);
        io.LoadFromFile(oracle);
    }
    {
        TSaneBackend sane;
        TScannerAcquire scanner(&sane);
        scanner.ChooseSource = [](const std::vector<std::string>&) { return std::string("test:0"); };
        SetAcquireSource(&scanner);
        // Declared last and therefore run first at the end of the block: the registration is
        // cleared while the scanner and its backend still exist.
        const zt_test::TOnExit noSource([] { SetAcquireSource(nullptr); });
        dialogs->AnswerValues({90});
        Item("AcquirefromScanner1")->trigger();
    }
    EXPECT_TRUE(dialogs->MessageTexts().empty());
    // A reference that failed to load would have no size, and comparing against it would prove
    // nothing.
    ASSERT_GT(reference.Width(), 0);
    ExpectCurrent(1, "newimage", reference.Width(), reference.Height());
    EXPECT_EQ(PictureDpiX, 90);
}

// A scan that fails says why under "Scanning Aborted", through the menu item: the scripted
// device of the scanner layer's tests fails as a jammed feeder, a scanner that is busy and
// one that cannot be opened do; the project stays as it was.
TEST_F(Import, AFailedScanSaysWhyUnderTheMessage) {
    const std::string a = Picture("a.bmp", 20, 10, 10);
    std::vector<std::string> list{a};
    window->OpenFileList(list);
    struct TCase {
        const char* what;
        // Receives both the device and the backend, because a failure can lie in either: in the
        // page or the start of the scan, or in opening the device at all.
        std::function<void(FakeScanner&, FakeBackend&)> spoil;
        const char* reason;
    };
    const TCase cases[] = {
        {"jammed", [](FakeScanner& s, FakeBackend&) { s.pages[0][0].endStatus = TScanStatus::Jammed; },
         "The document feeder of the scanner \"fake:0\" is jammed."},
        {"busy", [](FakeScanner& s, FakeBackend&) { s.startStatus = TScanStatus::DeviceBusy; },
         "The scanner \"fake:0\" is busy."},
        {"not opened", [](FakeScanner&, FakeBackend& b) { b.refuseOpen = true; },
         "The scanner \"fake:0\" could not be opened."},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        FakeScanner device;
        FakeFrame page;
        page.params.Format = TScanFrame::Gray;
        page.params.Depth = 8;
        // A tiny 4 x 4 page at 8 bits grey: 4 bytes per line and 4 lines make the 16 bytes filled
        // below.
        page.params.PixelsPerLine = page.params.Lines = page.params.BytesPerLine = 4;
        page.data.assign(16, 0x40);
        device.pages = {{page}};
        FakeBackend backend(device);
        // Applied after the page is in place, since the jammed case changes the first frame of the
        // first page.
        c.spoil(device, backend);
        TScannerAcquire scanner(&backend);
        scanner.ChooseSource = [](const std::vector<std::string>&) { return std::string("fake:0"); };
        SetAcquireSource(&scanner);
        dialogs->AnswerValues({90});
        dialogs->Answer(mrOk);
        Item("AcquirefromScanner1")->trigger();
        // The scanner and the device are rebuilt for every case, so the pointer is dropped before
        // they go at the end of the round.
        SetAcquireSource(nullptr);
        // Messages gather over the cases, so only the newest is compared. The reason follows the
        // heading after an empty line.
        EXPECT_EQ(dialogs->MessageTexts().back(), std::string("Scanning Aborted\n\n") + c.reason);
        ExpectCurrent(1, a, 20, 10);
    }
}

// The same with SANE's test device answering as a jammed feeder does.
// Off in the test runs, as SaneTestBackend.DISABLED_AJammedFeederIsTheReasonGiven is: SANE's
// test backend ends its reader thread with an asynchronous cancel, which can leave the reader
// holding the allocator's lock, and the process then hangs in sane_cancel (seen in a whole
// shuffled run). The message path is checked with the scripted device above; run this one
// alone with --gtest_also_run_disabled_tests.
TEST_F(Import, DISABLED_AFailedScanSaysWhyUnderTheMessageOnSanesTestDevice) {
    const std::string a = Picture("a.bmp", 20, 10, 10);
    std::vector<std::string> list{a};
    window->OpenFileList(list);
    const fs::path dir = SaneTestConfigDir();
    UseSaneTestBackendOnly(dir, "read-status-code \"SANE_STATUS_JAMMED\"\n");
    {
        TSaneBackend sane;
        TScannerAcquire scanner(&sane);
        scanner.ChooseSource = [](const std::vector<std::string>&) { return std::string("test:0"); };
        SetAcquireSource(&scanner);
        dialogs->AnswerValues({90});
        dialogs->Answer(mrOk);
        Item("AcquirefromScanner1")->trigger();
        // Cleared inside the block, while the scanner and its backend are still alive.
        SetAcquireSource(nullptr);
    }
    ForgetSaneTestConfig(dir);
    EXPECT_EQ(dialogs->MessageTexts(),
              std::vector<std::string>{"Scanning Aborted\n\nThe document feeder of the scanner \"test:0\" is jammed."});
    ExpectCurrent(1, a, 20, 10);
}

TEST_F(Import, FileInformationShowsTheFileOrSaysThereIsNone) {
    const std::string dense = pictures + "info.png";
    zt_test::RunRequired("convert -size 32x24 gradient:black-white -density 200 -units PixelsPerInch " + dense);
    std::vector<std::string> list{dense};
    window->OpenFileList(list);
    Item("FileInformation1")->trigger();
    // The information window is found as a child of the main window, so the test needs no handle
    // of its own.
    auto* info = window->findChild<TPictureInfoWindow*>();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->windowTitle().toStdString(), "Picture Info");
    EXPECT_EQ(info->EditName->text().toStdString(), "info.png");
    EXPECT_TRUE(info->EditName->isReadOnly());
    EXPECT_EQ(info->Index, -1);
    EXPECT_EQ(info->Options, 2);
    EXPECT_EQ(info->LabelSize->text().toStdString(), "32 x 24 pixels");
    EXPECT_EQ(info->LabelDpi->text().toStdString(), "200 x 200 DPI");
    // The size is compared with the file on disk, not with the picture in memory, which takes a
    // different number of bytes.
    EXPECT_EQ(info->LabelBytes->text().toStdString(), std::to_string(fs::file_size(dense)) + " bytes");
    EXPECT_FALSE(SaveWindowPng(*info, std::string(ZT_REVIEW_DIR) + "/file_information.png").isNull());
    info->close();

    // A picture without a file, and one whose file went away.
    QImage image(3, 3, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QGuiApplication::clipboard()->setImage(image);
    // A clipboard picture is named "newimage" and has no file behind it, so there is nothing to
    // report on.
    window->ImportArea().NewfromClipboard1Click();
    dialogs->Answer(mrOk);
    Item("FileInformation1")->trigger();
    window->ProjectsArea().TabPageControlChange(0);
    // The first project is live again and its picture is still loaded, but the information depends
    // on the file, so removing that is enough to get the message.
    fs::remove(dense);
    dialogs->Answer(mrOk);
    Item("FileInformation1")->trigger();
    // Two identical texts, one for each case, show that a picture that had no file and one that
    // lost it are answered alike.
    EXPECT_EQ(dialogs->MessageTexts(),
              (std::vector<std::string>{"No Original File found on disk", "No Original File found on disk"}));
    EXPECT_EQ(dialogs->Shown()[0].Type, mtInformation);
}

}  // namespace
