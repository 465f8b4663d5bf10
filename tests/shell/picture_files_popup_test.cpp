// The "Browse Pictures" pop-up in the started editor: the thumbnails of a folder of three
// ImageMagick pictures, the kind's filter, the placement kept inside the screen, a click
// reported to the opener, and its two callers: the Tools window's brush picture and the
// Texture window's preview.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "editing/brush_masks.h"
#include "editing/texture_state.h"
#include "editing/window/picture_files_popup.h"
#include "editing/window/texture_window.h"
#include "editing/window/tools_window.h"
#include "shell/floating_windows.h"
#include "shell/services/app_paths.h"
#include "shell/services/utility_routines.h"
#include "started_window.h"
#include "user_folders.h"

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
    static QStringList Names() {
        QStringList names;
        for (int i = 0; i < PictureFilesPrevform->Pixovane1->count(); ++i)
            names << PictureFilesPrevform->Pixovane1->item(i)->toolTip();
        return names;
    }
    static void ClickThumb(int row) {
        QListWidget* list = PictureFilesPrevform->Pixovane1;
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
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
    EXPECT_EQ(Names(), QStringList({"a.png", "b.jpg", "c.bmp"})) << "pictures only, sorted by name";
    EXPECT_EQ(popup->Pixovane1->iconSize(), QSize(40, 40));
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(popup->Pixovane1->item(i)->icon().isNull());
    EXPECT_EQ(popup->CurrentIndex(), -1);
    EXPECT_EQ(popup->CurrentFile(), "");
    popup->grab().save(QString(ZT_REVIEW_DIR) + "/picture_files_popup.png");

    // A new pop-up releases the old one; kind 4 lists gradient files only.
    Open(4, pictures);
    ReleaseClosed();
    EXPECT_NE(PictureFilesPrevform.data(), nullptr);
    EXPECT_EQ(PictureFilesPrevform->Filter, "*.gdt");
    EXPECT_EQ(Names(), QStringList({"sunset.gdt"}));
    Open(2, others);
    EXPECT_EQ(Names(), QStringList({"z.png"}));
    EXPECT_EQ(LastBrowsedFolder, others);
}

// The program's thumbnail maker: the browser's thumbs, kept in the cache of the shared
// temporary folder. A camera held sideways shows upright, a file without EXIF thumbnail is
// decoded, and a file that is no picture is left out.
TEST_F(PictureFilesPopup, ThumbnailsComeFromTheBrowsersThumbs) {
    ASSERT_TRUE(PictureFilesThumbMaker) << "installed by the program's start-up";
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
    EXPECT_EQ(Names(), QStringList({"plain.jpg", "portrait.jpg"}));
    const QImage portrait = PictureFilesPrevform->Pixovane1->item(1)->icon().pixmap(40, 40).toImage();
    ASSERT_EQ(portrait.size(), QSize(27, 40));
    EXPECT_GT(qRed(portrait.pixel(13, 5)), 200);
    EXPECT_LT(qGreen(portrait.pixel(13, 5)), 60);
    EXPECT_GT(qGreen(portrait.pixel(13, 35)), 200);
    EXPECT_LT(qRed(portrait.pixel(13, 35)), 60);
    PictureFilesPrevform->grab().save(QString(ZT_REVIEW_DIR) + "/picture_files_popup_camera.png");
    EXPECT_TRUE(std::filesystem::exists(TempRootDir + "PVthumbs.db"));
    EXPECT_TRUE(std::filesystem::exists(TempRootDir + "PVthumbs_Dict.db"));
    // A second browse takes the thumbnails from the cache, the same.
    Open(1, camera);
    ReleaseClosed();
    ASSERT_TRUE(PictureFilesPrevform);
    EXPECT_EQ(Names(), QStringList({"plain.jpg", "portrait.jpg"}));
    EXPECT_EQ(PictureFilesPrevform->Pixovane1->item(1)->icon().pixmap(40, 40).toImage().size(), QSize(27, 40));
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

    const QRect area = QGuiApplication::primaryScreen()->geometry();
    Open(1, pictures, QPoint(area.width() - 10, area.height() - 10));
    EXPECT_EQ(PictureFilesPrevform->pos(),
              QPoint(area.width() - PictureFilesPrevform->width(), area.height() - PictureFilesPrevform->height()));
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
    window->ShowFloatingWindow(TFloatingWindowKind::Tools, TShowWindow::Show, TRestorePosition::Restore);
    auto* tools = dynamic_cast<TRollUp*>(window->FloatingWindow(TFloatingWindowKind::Tools).data());
    ASSERT_NE(tools, nullptr);
    QApplication::processEvents();
    ASSERT_EQ(BrushList.size(), 3u);
    QTest::mouseClick(tools->Image_brush, Qt::LeftButton);
    QApplication::processEvents();
    ASSERT_TRUE(PictureFilesPrevform);
    EXPECT_EQ(PictureFilesPrevform->Kind, 2);
    EXPECT_EQ(PictureFilesPrevform->Folder, pictures);
    EXPECT_EQ(PictureFilesPrevform->Pixovane1->iconSize(), QSize(30, 30));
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
    window->ShowFloatingWindow(TFloatingWindowKind::Texture, TShowWindow::Show, TRestorePosition::Restore);
    QApplication::processEvents();
    ASSERT_TRUE(FormTexture);
    QTest::mouseClick(FormTexture->Image_Texture, Qt::LeftButton);
    QApplication::processEvents();
    ASSERT_TRUE(PictureFilesPrevform);
    EXPECT_EQ(PictureFilesPrevform->Kind, 1);
    EXPECT_EQ(PictureFilesPrevform->Folder, AddTrailingBackslash(GetTextureFolder()));
    EXPECT_EQ(PictureFilesPrevform->Pixovane1->iconSize(), QSize(65, 65));
    PictureFilesPrevform->SetFolder(pictures);
    PictureFilesPrevform->BrowseFolder();
    ClickThumb(2);
    EXPECT_EQ(GetTextureFile(), pictures + "c.bmp");
}

}  // namespace
