// The "Browse Pictures" pop-up in the started editor: the thumbnails of a folder of three
// ImageMagick pictures, the kind's filter, the placement kept inside the screen, a click
// reported to the opener, and its two callers: the Tools window's brush picture and the
// Texture window's preview.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFileSystemModel>
#include <QElapsedTimer>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "browser/thumb_image.h"
#include "browser/window/choose_directory_form.h"
#include "browser/window/pixovane.h"
#include "editing/brush_masks.h"
#include "imaging/ie_bitmap.h"
#include "platform/messages.h"
#include "platform/ui.h"
#include "platform/widgets/qt_user_interface.h"
#include "editing/texture_state.h"
#include "editing/window/picture_files_popup.h"
#include "editing/window/texture_window.h"
#include "editing/window/tools_window.h"
#include "shell/floating_windows.h"
#include "shell/services/app_paths.h"
#include "shell/services/utility_routines.h"
#include "scripted_dialogs.h"
#include "started_window.h"
#include "window_snapshot.h"
#include "user_folders.h"
#include "editing/window/tools_area.h"
#include "shell/floating_area.h"

namespace {

class PictureFilesPopup : public ::testing::Test {
protected:
    void SetUp() override {
        BrushList.clear();
        CurrentBrushIndex = -1;
        window = StartProgramTestWindow();
        pictures = folders.Root() + "pictures/";
        others = folders.Root() + "others/";
        std::filesystem::create_directories(pictures);
        std::filesystem::create_directories(others);
        // Three pictures in three formats, a text file and a gradient file.
        const auto make = [](const std::string& args, const std::string& file) {
            const std::string command = "convert " + args + " '" + file + "'";
            ASSERT_EQ(std::system(command.c_str()), 0) << command;
        };
        make("-size 40x30 xc:red", pictures + "a.png");
        make("-size 30x60 gradient:blue-yellow", pictures + "b.jpg");
        make("-size 50x50 -seed 2 plasma:fractal", pictures + "c.bmp");
        make("-size 20x20 xc:green", others + "z.png");
        std::ofstream(pictures + "notes.txt") << "not a picture";
        std::ofstream(pictures + "sunset.gdt") << "gradient";
    }
    void TearDown() override {
        delete PictureFilesPrevform.data();
        if (window) window->ShutDownEditor();
        window.reset();
    }
    static void Open(uint8_t kind, const std::string& folder, QPoint at = {10, 20}, int offset = 0,
                     std::function<void(TPictureFilesPrevform*)> clicked = {},
                     std::function<void(TPictureFilesPrevform*)> closed = {}) {
        ShowPictureFilesPopup(at, kind, folder, 40, {}, std::move(clicked), std::move(closed), offset, false);
        QApplication::processEvents();
    }
    // The pop-up's thumbnail browser, once its thumbnails are made.
    static TPixovane* View() {
        auto* view = PictureFilesPrevform ? dynamic_cast<TPixovane*>(PictureFilesPrevform->Pixovane1) : nullptr;
        EXPECT_NE(view, nullptr) << "the program installs the thumbnail browser";
        const QPointer<TPixovane> alive(view);
        if (view)
            EXPECT_TRUE(WaitOnMainThread(
                [alive] {
                    return !alive || (alive->Loader() && (!alive->Loader()->Started() || alive->Loader()->Finished()));
                },
                30000));
        return alive;
    }
    static QStringList Names() {
        QStringList names;
        if (TPixovane* view = View())
            for (int i = 0; i < view->GetThumbCount(); ++i) names << QString::fromStdString(view->GetThumb(i)->ShortName);
        return names;
    }
    static void ClickThumb(int row) {
        TPixovane* view = View();
        ASSERT_TRUE(view);
        view->GotoThumbIndex(row, false);
        QTest::mouseClick(view, Qt::LeftButton, {}, view->ItemScreenRect(row).center());
        QApplication::processEvents();
    }
    static void ReleaseClosed() {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
    }

    TTestUserFolders folders;
    std::unique_ptr<TFormMain_Zarvo> window;
    std::string pictures;
    std::string others;
};

TEST_F(PictureFilesPopup, ListsThePicturesOfTheFolderByKind) {
    std::string folderNoSeparator = pictures;
    folderNoSeparator.pop_back();
    Open(1, folderNoSeparator);
    ASSERT_TRUE(PictureFilesPrevform);
    TPictureFilesPrevform* popup = PictureFilesPrevform;
    EXPECT_EQ(popup->windowTitle(), "Browse Pictures");
    EXPECT_TRUE(popup->isVisible());
    EXPECT_TRUE(popup->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(popup->Kind, 1);
    EXPECT_EQ(popup->Folder, pictures);
    EXPECT_EQ(LastBrowsedFolder, pictures);
    EXPECT_EQ(popup->Label_Folder->text().toStdString(), pictures);
    EXPECT_EQ(popup->Filter, "*.*");
    // The files of the browser's picture table, sorted by name; the text file is left out.
    EXPECT_EQ(Names(), QStringList({"a.png", "b.jpg", "c.bmp", "sunset.gdt"}));
    EXPECT_EQ(View()->ThumbSize(), 40);
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(View()->GetThumb(i)->Buffer->IsEmpty());
    EXPECT_EQ(popup->CurrentIndex(), -1);
    EXPECT_EQ(popup->CurrentFile(), "");
    popup->grab().save(QString(ZT_REVIEW_DIR) + "/picture_files_popup.png");

    // A new pop-up releases the old one; kind 4 lists gradient files only.
    Open(4, pictures);
    ReleaseClosed();
    EXPECT_NE(PictureFilesPrevform.data(), nullptr);
    EXPECT_EQ(PictureFilesPrevform->Filter, "*.gdt");
    EXPECT_EQ(Names(), QStringList({"sunset.gdt"}));
    EXPECT_TRUE(View()->ShowCaptions()) << "a gradient has no picture: its thumb carries its name";
    Open(2, others);
    EXPECT_EQ(Names(), QStringList({"z.png"}));
    EXPECT_EQ(LastBrowsedFolder, others);
}

// The program's thumbnail browser in the pop-up: a camera held sideways shows upright, a file
// without EXIF thumbnail is decoded, and a file that cannot be read keeps an empty thumb.
TEST_F(PictureFilesPopup, ThumbnailsComeFromTheBrowsersThumbs) {
    ASSERT_TRUE(PictureFilesBrowserMaker) << "installed by the program's start-up";
    const std::string camera = folders.Root() + "camera/";
    std::filesystem::create_directories(camera);
    const auto run = [](const std::string& command) { ASSERT_EQ(std::system(command.c_str()), 0) << command; };
    // Stored 600 x 400, left half red and right half green, orientation 6: upright, red on top.
    run("convert -size 300x400 xc:red -size 300x400 xc:lime +append -quality 95 '" + camera + "portrait.jpg'");
    run("convert '" + camera + "portrait.jpg' -resize 160x107! '" + camera + "t.jpg'");
    run("exiftool -q -overwrite_original '-ThumbnailImage<=" + camera + "t.jpg' -Orientation#=6 '" + camera + "portrait.jpg'");
    std::filesystem::remove(camera + "t.jpg");
    run("convert -size 640x480 xc:blue '" + camera + "plain.jpg'");
    std::ofstream(camera + "broken.jpg") << "\xFF\xD8 not a picture";
    Open(1, camera);
    ASSERT_TRUE(PictureFilesPrevform);
    EXPECT_EQ(Names(), QStringList({"broken.jpg", "plain.jpg", "portrait.jpg"}));
    EXPECT_TRUE(View()->GetThumb(0)->Buffer->IsEmpty());
    const QImage portrait = ThumbBufferImage(*View()->GetThumb(2)->Buffer);
    ASSERT_EQ(portrait.size(), QSize(27, 40));
    EXPECT_GT(qRed(portrait.pixel(13, 5)), 200);
    EXPECT_LT(qGreen(portrait.pixel(13, 5)), 60);
    EXPECT_GT(qGreen(portrait.pixel(13, 35)), 200);
    EXPECT_LT(qRed(portrait.pixel(13, 35)), 60);
    PictureFilesPrevform->grab().save(QString(ZT_REVIEW_DIR) + "/picture_files_popup_camera.png");
}

TEST_F(PictureFilesPopup, PlacementStaysInsideTheScreen) {
    const QSize popup(359, 317);
    const QRect screen(0, 0, 1000, 800);
    struct Case {
        QPoint point;
        int offset;
        QPoint expected;
    } cases[] = {
        {{100, 200}, 0, {100, 200}},  // fits
        {{100, 200}, 1, {459, 200}},  // shifted one pop-up width right
        {{100, 200}, -1, {0, 200}},   // shifted left past the edge
        {{900, 700}, 0, {641, 483}},  // held at the right and bottom edges
        {{-50, -40}, 0, {0, 0}},      // held at the left and top edges
    };
    for (const Case& c : cases)
        EXPECT_EQ(PictureFilesPopupPlace(c.point, c.offset, popup, screen), c.expected)
            << c.point.x() << "," << c.point.y() << " offset " << c.offset;

    // The place is already set when the window is shown: a window manager places a window
    // mapped without one itself and may ignore a move right after.
    struct ShownAt : QObject {
        QPoint pos{-1, -1};
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (event->type() == QEvent::Show && qobject_cast<TPictureFilesPrevform*>(watched))
                pos = static_cast<QWidget*>(watched)->pos();
            return false;
        }
    } shown;
    qApp->installEventFilter(&shown);
    const QRect area = QGuiApplication::primaryScreen()->geometry();
    Open(1, pictures, QPoint(area.width() - 10, area.height() - 10));
    qApp->removeEventFilter(&shown);
    const QPoint expected(area.width() - PictureFilesPrevform->width(), area.height() - PictureFilesPrevform->height());
    EXPECT_EQ(PictureFilesPrevform->pos(), expected);
    EXPECT_EQ(shown.pos, expected);
}

TEST_F(PictureFilesPopup, AClickReportsThePictureAndCloseReleasesThePopup) {
    std::string clicked;
    int closedCount = 0;
    Open(1, pictures, {10, 20}, 0, [&](TPictureFilesPrevform* p) { clicked = p->CurrentFile(); },
         [&](TPictureFilesPrevform*) { ++closedCount; });
    ClickThumb(1);
    EXPECT_EQ(clicked, pictures + "b.jpg");
    EXPECT_EQ(PictureFilesPrevform->CurrentIndex(), 1);
    QTest::mouseClick(PictureFilesPrevform->BitBtn1, Qt::LeftButton);
    ReleaseClosed();
    EXPECT_EQ(closedCount, 1);
    EXPECT_EQ(PictureFilesPrevform.data(), nullptr);
}

TEST_F(PictureFilesPopup, ToolsWindowBrushPictureChoosesABrush) {
    BrushesDir = pictures;
    window->FloatingArea().ShowFloatingWindow(TFloatingWindowKind::Tools, TShowWindow::Show, TRestorePosition::Restore);
    auto* tools = dynamic_cast<TRollUp*>(window->FloatingArea().FloatingWindow(TFloatingWindowKind::Tools).data());
    ASSERT_NE(tools, nullptr);
    QApplication::processEvents();
    ASSERT_EQ(BrushList.size(), 3u);
    QTest::mouseClick(tools->Image_brush, Qt::LeftButton);
    QApplication::processEvents();
    ASSERT_TRUE(PictureFilesPrevform);
    EXPECT_EQ(PictureFilesPrevform->Kind, 2);
    EXPECT_EQ(PictureFilesPrevform->Folder, pictures);
    EXPECT_EQ(View()->ThumbSize(), 30);
    ClickThumb(2);
    EXPECT_EQ(CurrentBrushIndex, 2);
    EXPECT_EQ(BrushesDir, pictures) << "same folder: the list stays";
    ReleaseClosed();
    EXPECT_EQ(PictureFilesPrevform.data(), nullptr) << "a chosen brush closes the pop-up";

    // A pop-up moved to another folder makes that folder the brushes folder.
    QTest::mouseClick(tools->Image_brush, Qt::LeftButton);
    QApplication::processEvents();
    ASSERT_TRUE(PictureFilesPrevform);
    PictureFilesPrevform->SetFolder(others);
    PictureFilesPrevform->BrowseFolder();
    ClickThumb(0);
    EXPECT_EQ(BrushesDir, others);
    ASSERT_EQ(BrushList.size(), 1u);
    EXPECT_EQ(CurrentBrushIndex, 0);
    ReleaseClosed();
}

TEST_F(PictureFilesPopup, TexturePreviewChoosesATexture) {
    window->FloatingArea().ShowFloatingWindow(TFloatingWindowKind::Texture, TShowWindow::Show,
                                              TRestorePosition::Restore);
    QApplication::processEvents();
    ASSERT_TRUE(FormTexture);
    QTest::mouseClick(FormTexture->Image_Texture, Qt::LeftButton);
    QApplication::processEvents();
    ASSERT_TRUE(PictureFilesPrevform);
    EXPECT_EQ(PictureFilesPrevform->Kind, 1);
    EXPECT_EQ(PictureFilesPrevform->Folder, AddTrailingBackslash(GetTextureFolder()));
    EXPECT_EQ(View()->ThumbSize(), 65);
    PictureFilesPrevform->SetFolder(pictures);
    PictureFilesPrevform->BrowseFolder();
    ClickThumb(2);
    EXPECT_EQ(GetTextureFile(), pictures + "c.bmp");
}

// The main window's texture preview opens the texture browser and shows the Texture window
// beside it, where it hides no thumb: a free window stands at the pop-up's top, right of it
// or left of it where the screen ends, comes back after the pop-up closes, and a thumb
// picked meanwhile is the texture; anchored, the window is put in the side strip.
TEST_F(PictureFilesPopup, MainTexturePreviewShowsTheTextureWindowBesideTheBrowser) {
    for (const bool anchored : {false, true}) {
        SCOPED_TRACE(anchored ? "anchored" : "free");
        window->Settings.FloatingWindowsAnchor = anchored;
        window->FloatingArea().ApplyFloatingWindowsAnchor();
        window->show();
        QApplication::processEvents();
        QTest::mouseClick(window->ToolsArea().Image_Texture, Qt::LeftButton);
        QApplication::processEvents();
        ASSERT_TRUE(PictureFilesPrevform);
        const QPointer<TPictureFilesPrevform> popup = PictureFilesPrevform.data();
        EXPECT_EQ(popup->Kind, 1);
        EXPECT_EQ(popup->Folder, AddTrailingBackslash(GetTextureFolder()));
        EXPECT_EQ(View()->ThumbSize(), 65);
        QApplication::processEvents();
        ASSERT_TRUE(FormTexture) << "the browser shows the Texture window";
        EXPECT_TRUE(FormTexture->isVisible());
        ASSERT_TRUE(popup && popup->isVisible()) << "the pop-up keeps the activation";
        if (!anchored) {
            EXPECT_TRUE(FormTexture->isWindow());
            EXPECT_EQ(FormTexture->y(), popup->y());
            EXPECT_FALSE(FormTexture->geometry().intersects(popup->geometry()))
                << "texture window at " << FormTexture->x() << ", pop-up at " << popup->x() << " wide "
                << popup->width();
            const int right = popup->x() + popup->width() + 1;
            const int screen = popup->screen()->geometry().width();
            EXPECT_EQ(FormTexture->x(), right > screen ? popup->x() - popup->width() - 1 : right);
        } else {
            EXPECT_TRUE(window->geometry().contains(FormTexture->geometry())) << "in the main window's side strip";
        }
        PictureFilesPrevform->SetFolder(pictures);
        PictureFilesPrevform->BrowseFolder();
        ClickThumb(1);
        EXPECT_EQ(GetTextureFile(), pictures + "b.jpg");
        if (popup) popup->close();
        ReleaseClosed();
        ASSERT_TRUE(FormTexture);
        EXPECT_TRUE(FormTexture->isVisible()) << "shown again once the pop-up has closed";
        FormTexture->close();
        ReleaseClosed();
    }
}

// Right after the frameless pop-up is shown, an X11 window manager may report it for a moment
// at the corner where it first maps the frame, and the pop-up's thumbnails may be ready in
// that moment: the free Texture window still stands beside where the pop-up was put.
TEST_F(PictureFilesPopup, TextureWindowStandsBesideTheBrowsersPlaceNotItsFirstReportedOne) {
    window->Settings.FloatingWindowsAnchor = false;
    window->FloatingArea().ApplyFloatingWindowsAnchor();
    window->show();
    QApplication::processEvents();
    QTest::mouseClick(window->ToolsArea().Image_Texture, Qt::LeftButton);
    ASSERT_TRUE(PictureFilesPrevform);
    const QPointer<TPictureFilesPrevform> popup = PictureFilesPrevform.data();
    const QPoint placed = popup->pos();
    ASSERT_NE(placed, QPoint(0, 0));
    popup->move(0, 0);  // the window system's first report
    ASSERT_TRUE(WaitOnMainThread([] { return FormTexture && FormTexture->isVisible(); }, 30000));
    ASSERT_TRUE(popup);
    popup->move(placed);  // where the window manager then puts it
    QApplication::processEvents();
    const int right = placed.x() + popup->width() + 1;
    const int screen = popup->screen()->geometry().width();
    EXPECT_EQ(FormTexture->pos(), QPoint(right > screen ? placed.x() - popup->width() - 1 : right, placed.y()));
    EXPECT_FALSE(FormTexture->geometry().intersects(popup->geometry()));
}

}  // namespace

namespace {

// "..." asks the folder question (the program answers it with its chooser): a chosen folder
// empties the browser and shows that folder; cancelling changes nothing. The pop-up stays
// open while the chooser has the activation.
TEST_F(PictureFilesPopup, FolderButtonBrowsesTheChosenFolderAndCancelKeepsTheOld) {
    TScriptedDialogs dialogs;
    Open(1, pictures);
    ASSERT_TRUE(PictureFilesPrevform);
    EXPECT_TRUE(PictureFilesPrevform->SpeedButton1->isEnabled());
    const QStringList before = Names();
    EXPECT_EQ(before, (QStringList{"a.png", "b.jpg", "c.bmp", "sunset.gdt"}));
    dialogs->CancelFileDialog(TDialogKind::Folder);
    PictureFilesPrevform->SpeedButton1->click();
    ASSERT_EQ(dialogs->Shown().size(), 1u);
    EXPECT_EQ(dialogs->Shown()[0].File.Title, "Choose Folder to browse");
    EXPECT_EQ(dialogs->Shown()[0].File.FileName, pictures) << "starts at the pop-up's folder";
    EXPECT_EQ(PictureFilesPrevform->Folder, pictures);
    EXPECT_EQ(Names(), before);

    dialogs->ChooseFiles(TDialogKind::Folder, {folders.Root() + "others"});
    PictureFilesPrevform->SpeedButton1->click();
    ASSERT_TRUE(PictureFilesPrevform);
    EXPECT_EQ(PictureFilesPrevform->Folder, others);
    EXPECT_EQ(PictureFilesPrevform->Label_Folder->text().toStdString(), others);
    EXPECT_EQ(Names(), (QStringList{"z.png"}));
    SaveWindowPng(*PictureFilesPrevform, std::string(ZT_REVIEW_DIR) + "/picture_files_popup_chosen.png");
}

// A click on the folder's name chooses another folder too.
TEST_F(PictureFilesPopup, AClickOnTheFolderNameChoosesAFolder) {
    TScriptedDialogs dialogs;
    Open(1, pictures);
    ASSERT_TRUE(PictureFilesPrevform);
    const QPointer<TPictureFilesPrevform> popup = PictureFilesPrevform.data();
    dialogs->ChooseFiles(TDialogKind::Folder, {folders.Root() + "others"});
    QTest::mouseClick(popup->Label_Folder, Qt::LeftButton);
    ASSERT_TRUE(WaitOnMainThread([&] { return dialogs->Shown().size() == 1u; }, 5000));
    EXPECT_EQ(dialogs->Shown()[0].File.Title, "Choose Folder to browse");
    ASSERT_TRUE(popup);
    EXPECT_EQ(popup->Folder, others);
    EXPECT_EQ(popup->Label_Folder->text().toStdString(), others);
}

// The program's own chooser, opened by a click on the folder's name, takes the activation
// while it is open and the pop-up stays; once it is gone (with a folder chosen or not), a
// click elsewhere still closes the pop-up.
TEST_F(PictureFilesPopup, AfterTheChooserAClickElsewhereStillClosesThePopup) {
    // The program's own dialogs, as the program installs them when it starts.
    struct TProgramDialogs {
        std::unique_ptr<TUserInterface> saved = SetUserInterface(std::make_unique<TQtUserInterface>());
        ~TProgramDialogs() { SetUserInterface(std::move(saved)); }
    } programDialogs;
    for (const bool choose : {true, false}) {
        SCOPED_TRACE(choose ? "a folder chosen" : "cancelled");
        int closedCount = 0;
        Open(1, pictures, {10, 20}, 0, {}, [&](TPictureFilesPrevform*) { ++closedCount; });
        const QPointer<TPictureFilesPrevform> popup = PictureFilesPrevform.data();
        ASSERT_TRUE(popup);
        ASSERT_TRUE(WaitOnMainThread([&] { return popup->isActiveWindow(); }, 5000));
        bool chooserWasActive = false, answered = false;
        QTimer answer;
        answer.setInterval(20);
        QObject::connect(&answer, &QTimer::timeout, [&] {
            Tchoosedirectoryform* chooser = choosedirectoryform;
            if (!chooser || !chooser->isVisible() || !popup) return;
            answer.stop();
            chooserWasActive = WaitOnMainThread([&] { return chooser->isActiveWindow(); }, 3000);
            if (choose) {
                chooser->SetDirectory(others);
                chooser->BitBtn1->click();
            } else {
                chooser->BitBtn2->click();
            }
            answered = true;
        });
        answer.start();
        QTest::mouseClick(popup->Label_Folder, Qt::LeftButton);
        ASSERT_TRUE(WaitOnMainThread([&] { return answered; }, 10000)) << "the chooser takes the activation";
        EXPECT_TRUE(chooserWasActive);
        ReleaseClosed();
        ASSERT_TRUE(popup) << "the chooser's activation does not close the pop-up";
        EXPECT_EQ(popup->Folder, choose ? others : pictures);
        EXPECT_EQ(closedCount, 0);
        EXPECT_TRUE(WaitOnMainThread([&] { return popup && popup->isActiveWindow(); }, 3000))
            << "the pop-up takes the activation back from the chooser";

        // A click elsewhere: the main window takes the activation.
        window->show();
        window->activateWindow();
        ASSERT_TRUE(WaitOnMainThread([&] { ReleaseClosed(); return !popup; }, 5000)) << "a click elsewhere closes it";
        EXPECT_EQ(closedCount, 1);
    }
}

TEST_F(PictureFilesPopup, BrushFolderButtonLoadsTheChosenFoldersBrushes) {
    TScriptedDialogs dialogs;
    BrushesDir = pictures;
    window->FloatingArea().ShowFloatingWindow(TFloatingWindowKind::Tools, TShowWindow::Show, TRestorePosition::Restore);
    auto* tools = dynamic_cast<TRollUp*>(window->FloatingArea().FloatingWindow(TFloatingWindowKind::Tools).data());
    ASSERT_NE(tools, nullptr);
    QApplication::processEvents();
    EXPECT_TRUE(tools->btnBrushFolder->isEnabled());
    dialogs->ChooseFiles(TDialogKind::Folder, {folders.Root() + "others"});
    tools->btnBrushFolder->click();
    ASSERT_EQ(dialogs->Shown().size(), 1u);
    EXPECT_EQ(dialogs->Shown()[0].File.Title, "Choose Brushes Directory:");
    EXPECT_EQ(BrushesDir, others);
    EXPECT_EQ(BrushList.size(), 1u);
}

// The chooser: a tree of the whole file system from "/", no drive box; it opens at a folder
// that exists, else at its default; a click on a folder makes it the answer.
TEST(ChooseDirectory, OpensAtAnExistingFolderAndAnswersTheOneClicked) {
    TTestUserFolders folders;
    const std::string base = folders.Root() + "base";
    std::filesystem::create_directories(base + "/inner");
    Tchoosedirectoryform form;
    EXPECT_EQ(form.windowTitle().toStdString(), "Choose directory :");
    EXPECT_EQ(form.findChildren<QComboBox*>().size(), 0);
    auto* model = dynamic_cast<QFileSystemModel*>(form.DirectoryListBox1->model());
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->filePath(form.DirectoryListBox1->rootIndex()).toStdString(), "/");
    const std::string start = form.Directory();
    form.SetDirectory(base + "/missing");
    EXPECT_EQ(form.Directory(), start);
    form.SetDirectory(base + "/");
    EXPECT_EQ(form.Directory(), base);
    EXPECT_EQ(form.Label1->text().toStdString(), base);
    const QModelIndex inner = model->index(QString::fromStdString(base + "/inner"));
    ASSERT_TRUE(inner.isValid());
    form.DirectoryListBox1->setCurrentIndex(inner);
    EXPECT_EQ(form.Directory(), base + "/inner");
    SaveWindowPng(form, std::string(ZT_REVIEW_DIR) + "/choose_directory.png");

    // Modal, through the folder question of the program.
    std::string folder = base;
    QTimer::singleShot(0, [] {
        if (choosedirectoryform) choosedirectoryform->BitBtn1->click();
    });
    EXPECT_TRUE(ChooseDirectory(nullptr, folder, "Choose Folder to browse"));
    EXPECT_EQ(folder, base);
    QTimer::singleShot(0, [] {
        if (choosedirectoryform) choosedirectoryform->BitBtn2->click();
    });
    folder = "/nowhere";
    EXPECT_FALSE(ChooseDirectory(nullptr, folder, "x"));
    EXPECT_EQ(folder, "/nowhere");
}

// A folder can be typed as well as picked: Enter opens it in the tree, "Ok" takes it; text
// that is no folder is refused with a word and the chooser stays open at the folder it had.
TEST(ChooseDirectory, AFolderCanBeTypedAndTextThatIsNoFolderIsRefused) {
    TTestUserFolders folders;
    TScriptedDialogs dialogs;
    const std::string base = folders.Root() + "typed";
    std::filesystem::create_directories(base + "/inner");
    std::ofstream(base + "/file.txt") << "x";
    Tchoosedirectoryform form;
    form.SetDirectory(base);
    EXPECT_EQ(form.Edit_Folder->text().toStdString(), base);
    QTest::keyClicks(form.Edit_Folder, "/inner");
    QTest::keyClick(form.Edit_Folder, Qt::Key_Return);
    EXPECT_EQ(form.Directory(), base + "/inner");
    EXPECT_EQ(form.Label1->text().toStdString(), base + "/inner");
    EXPECT_TRUE(dialogs->Shown().empty());

    struct TTyped { std::string text, answer; bool taken; std::string refusal; };
    const std::string notWhole = " Type a folder's whole path, starting with \"/\".";
    const TTyped cases[] = {
        {base + "/inner/../", base, true, ""},
        {"", base + "/inner", true, ""},  // a cleared field leaves the folder picked in the tree
        {base + "/missing", "", false, "\"" + base + "/missing\" is not a folder."},
        {base + "/file.txt", "", false, "\"" + base + "/file.txt\" is not a folder."},
        {"typed/inner", "", false, "\"typed/inner\" is not a folder." + notWhole},
    };
    for (const TTyped& c : cases) {
        SCOPED_TRACE(c.text);
        std::string folder = base + "/inner";
        const size_t before = dialogs->Shown().size();
        if (!c.taken) dialogs->Answer(mrOk);
        bool stayed = false;
        QTimer::singleShot(0, [&] {
            Tchoosedirectoryform* chooser = choosedirectoryform;
            if (!chooser) return;
            chooser->Edit_Folder->setText(QString::fromStdString(c.text));
            chooser->BitBtn1->click();
            stayed = chooser->isVisible();
            if (stayed) {
                EXPECT_EQ(chooser->Directory(), base + "/inner");
                chooser->BitBtn2->click();
            }
        });
        int width = 0;
        QTimer::singleShot(0, [&] {
            if (choosedirectoryform) width = choosedirectoryform->width();
        });
        const bool ok = ChooseDirectory(nullptr, folder, "Choose Brushes Directory:");
        // Wide enough for the whole caption beside the window manager's icon and buttons.
        QFont bold = QApplication::font();
        bold.setBold(true);
        EXPECT_GE(width, QFontMetrics(bold).horizontalAdvance("Choose Brushes Directory:") + 120);
        EXPECT_EQ(ok, c.taken);
        EXPECT_EQ(stayed, !c.taken);
        if (c.taken) {
            EXPECT_EQ(folder, c.answer);
        }
        ASSERT_EQ(dialogs->Shown().size(), before + (c.taken ? 0 : 1));
        if (!c.taken) {
            EXPECT_EQ(dialogs->Shown().back().Text, c.refusal);
        }
    }
}

// Hidden folders (".name") are not offered.
TEST(ChooseDirectory, HiddenFoldersAreNotShown) {
    TTestUserFolders folders;
    const std::string base = folders.Root() + "base";
    for (const char* name : {"/shown", "/.hidden", "/.also/inner"}) std::filesystem::create_directories(base + name);
    Tchoosedirectoryform form;
    form.SetDirectory(base);
    auto* model = dynamic_cast<QFileSystemModel*>(form.DirectoryListBox1->model());
    ASSERT_NE(model, nullptr);
    const QModelIndex parent = model->index(QString::fromStdString(base));
    ASSERT_TRUE(WaitOnMainThread([&] { return model->rowCount(parent) >= 1; }, 10000));
    QTest::qWait(200);
    QStringList names;
    for (int row = 0; row < model->rowCount(parent); ++row) names << model->index(row, 0, parent).data().toString();
    EXPECT_EQ(names, QStringList{"shown"});
}

// The tree is read in the background: the folder the question starts at is in view once its
// parents are read, even far down a long list of sibling folders.
TEST(ChooseDirectory, TheFolderItOpensAtIsInView) {
    TTestUserFolders folders;
    const std::string base = folders.Root() + "many";
    for (int i = 10; i < 60; ++i) std::filesystem::create_directories(base + "/s" + std::to_string(i));
    const std::string deep = base + "/zz/inner";
    std::filesystem::create_directories(deep);
    bool inView = false;
    QTimer::singleShot(0, [&] {
        Tchoosedirectoryform* form = choosedirectoryform;
        if (!form) return;
        QTreeView* tree = form->DirectoryListBox1;
        auto* model = dynamic_cast<QFileSystemModel*>(tree->model());
        if (!model) return;
        // Once the siblings above it are read (and a little later, for the rest of the tree).
        const QModelIndex parent = model->index(QString::fromStdString(base));
        EXPECT_TRUE(WaitOnMainThread([&] { return model->rowCount(parent) == 51; }, 10000));
        const auto folderInView = [&] {
            const QModelIndex current = tree->currentIndex();
            const QRect place = tree->visualRect(current);
            return current.isValid() && !place.isEmpty() && tree->viewport()->rect().contains(place);
        };
        // In view however slowly the deep folders are read, and still in view a moment later.
        WaitOnMainThread(folderInView, 10000);
        QElapsedTimer settle;
        settle.start();
        WaitOnMainThread([&] { return settle.elapsed() > 500; }, 2000);
        inView = folderInView();
        SaveWindowPng(*form, std::string(ZT_REVIEW_DIR) + "/choose_directory_deep.png");
        form->BitBtn2->click();
    });
    std::string folder = deep;
    EXPECT_FALSE(ChooseDirectory(nullptr, folder, "Choose Folder to browse"));
    EXPECT_TRUE(inView);
}

}  // namespace
