// "File Information" in the program and the browser's info button: the "Picture Info"
// window with the file's facts, its EXIF rows (XP texts editable in a JPEG only, the rest
// grey), the preview loaded in the background, Save writing XP texts (checked with
// exiftool) and renames that keep the extension and never replace another file.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "browser/window/pixovane.h"
#include "browser/window/pixovane_info_form.h"
#include "platform/messages.h"
#include "scripted_dialogs.h"
#include "shell/main_window.h"
#include "started_window.h"
#include "tests/test_tools.h"
#include "user_folders.h"
#include "window_snapshot.h"

namespace fs = std::filesystem;

namespace {

using zt_test::ToolText;

// Hands back what WaitOnMainThread finds, so a preview still loading when the limit of 20000 runs
// out gives false. Callers wrap it in ASSERT_TRUE because the zoom and the pixmap mean nothing
// until Loading has dropped.
bool WaitForPreview(TPixovane_InfoForm& form) {
    return WaitOnMainThread([&form] { return !form.Loading; }, 20000);
}

// Each test gets its own user folders, scripted answers for message boxes and a started main
// window. The members are destroyed in reverse order, so the window goes while the dialogs and
// folders it may still use exist; keep window declared after them.
class PictureInfoProgram : public ::testing::Test {
protected:
    void SetUp() override {
        window = StartProgramTestWindow();
        // The trailing slash is part of the value: the tests build paths as dir + "photo.jpg" and
        // compare whole messages made the same way.
        dir = folders.Root() + "pics/";
        fs::create_directories(dir);
    }
    void TearDown() override { StopTestWindow(window); }
    TTestUserFolders folders;
    TScriptedDialogs dialogs;
    std::unique_ptr<TFormMain_Zarvo> window;
    std::string dir;
};

TEST_F(PictureInfoProgram, FileInformationShowsFactsExifAndPreviewAndSavesXpTextsOfAJpeg) {
    const std::string photo = dir + "photo.jpg";
    zt_test::RunRequired("convert -size 640x480 gradient:red-blue -density 180 -units PixelsPerInch " + photo);
    // The tags go in after convert has made the file, one for each kind of row checked below; the
    // numbers come back formatted, so FocalLength 35 is expected as "35 mm" and ExposureTime 0.004
    // as "0.004 sec.".
    zt_test::RunRequired("exiftool -q -overwrite_original -XPTitle=Harbour -Make=Kestrel -Model=K1 -ISO=200"
                         " -FocalLength=35 -FNumber=5.6 -ExposureTime=0.004 -DateTimeOriginal='2021:03:04 05:06:07' " +
                         photo);
    std::vector<std::string> list{photo};
    window->OpenFileList(list);
    window->findChild<QAction*>("FileInformation1")->trigger();
    // The form is looked for only after the action has been triggered, as a child of the main
    // window, so this also covers that the command reached the right window.
    auto* form = window->findChild<TPixovane_InfoForm*>();
    ASSERT_NE(form, nullptr) << "the program installs the information window";
    EXPECT_TRUE(form->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(form->windowTitle().toStdString(), "Info Picture");
    EXPECT_EQ(form->Edit_FileName->text().toStdString(), "photo.jpg");
    EXPECT_TRUE(form->Edit_FileName->isReadOnly()) << "options bit 0 clear";
    EXPECT_EQ(form->Button_save->text().toStdString(), "Save Exif");
    EXPECT_FALSE(form->Button_save->isEnabled());
    EXPECT_EQ(form->Label_FSize->text().toStdString(), "Size:  640 x 480 180 dpi");
    EXPECT_EQ(form->Label_FDate->text().toStdString().substr(0, 7), "Date:  ");
    ASSERT_TRUE(form->HasExif);
    EXPECT_TRUE(form->Panel_info->isVisibleTo(form));
    // Each pair is a row of SG2, which holds the values, and the text expected there. SG1 holds
    // the captions of the same rows. Rows 0 to 3 are the ones a person may edit, so a new row
    // placed among them shifts every number here.
    const std::vector<std::pair<int, std::string>> rows = {
        {1, "Harbour"}, {4, "2021:03:04 05:06:07"}, {5, "Kestrel"}, {6, "K1"}, {7, "200"},
        {8, "35 mm"},   {9, "5.6"},                 {10, "0.004 sec."}};
    for (const auto& [row, text] : rows) EXPECT_EQ(form->SG2->item(row, 0)->text().toStdString(), text) << row;
    EXPECT_EQ(form->SG1->item(11, 0)->text().toStdString(), "Exposure Bias:");
    // Walks all 16 rows: 0 to 3 must carry the editable flag and 4 to 15 must not, even though
    // this file is a JPEG with EXIF.
    for (int row = 0; row < 16; ++row)
        EXPECT_EQ(static_cast<bool>(form->SG2->item(row, 0)->flags() & Qt::ItemIsEditable), row < 4) << row;
    ASSERT_TRUE(WaitForPreview(*form));
    EXPECT_LT(form->PreviewZoom(), 100) << "a picture larger than the view is fitted";
    SaveWindowPng(*form, std::string(ZT_REVIEW_DIR) + "/picture_info_jpeg.png");

    // Row 1 is the title and row 0 the author, as the exiftool check after the save confirms.
    // Changing the cell text is what enables the Save button, which was disabled while nothing had
    // been edited.
    form->SG2->item(1, 0)->setText("Evening harbour");
    form->SG2->item(0, 0)->setText("Kim");
    EXPECT_TRUE(form->Button_save->isEnabled());
    form->Button_save->click();
    EXPECT_FALSE(form->Button_save->isEnabled());
    // With -s3 exiftool prints bare values in the order asked. Make is asked for as well, since it
    // was not edited and has to survive the writing of the two XP texts.
    EXPECT_EQ(ToolText("exiftool -s3 -XPTitle -XPAuthor -Make '" + photo + "'"), "Evening harbour\nKim\nKestrel\n");

    // A PNG without EXIF: no grids, nothing to save, the small picture at 100 %.
    const std::string plain = dir + "plain.png";
    zt_test::RunRequired("convert -size 40x30 gradient:white-green " + plain);
    // The same form is used again for another file, so whatever the JPEG left behind, grids and
    // save panel included, has to be cleared. Option value 2 has bit 0 clear, which keeps the name
    // read-only as before.
    form->ShowPictureInfo(-1, plain, 2);
    EXPECT_FALSE(form->HasExif);
    EXPECT_FALSE(form->Panel_info->isVisibleTo(form));
    EXPECT_FALSE(form->Panel_save->isVisibleTo(form));
    ASSERT_TRUE(WaitForPreview(*form));
    EXPECT_EQ(form->PreviewZoom(), 100);
    SaveWindowPng(*form, std::string(ZT_REVIEW_DIR) + "/picture_info_png.png");
}

TEST_F(PictureInfoProgram, BrowserInfoButtonRenamesUnderTheOldExtensionAndRefusesTakenOrFolderNames) {
    // The two pictures differ in colour only, so the pixel read from b.png after the refused
    // renames tells whether a.png was put in its place.
    zt_test::RunRequired("convert -size 20x10 xc:red " + dir + "a.png");
    zt_test::RunRequired("convert -size 20x10 xc:blue " + dir + "b.png");
    TPixovane view;
    view.BrowseFolder(dir);
    // Loader() is tested before Finished() because it may be null. Counting thumbs before the
    // loader has finished could see fewer than the two files.
    ASSERT_TRUE(WaitOnMainThread([&view] { return view.Loader() && view.Loader()->Finished(); }, 20000));
    ASSERT_EQ(view.GetThumbCount(), 2);
    view.ShowThumbInfo(view.GetThumb(0));
    TPixovane_InfoForm* form = view.InfoForm();
    ASSERT_NE(form, nullptr);
    // The title counts from one: thumb index 0 is shown as number 1.
    EXPECT_EQ(form->windowTitle().toStdString(), "Info Picture: n\u00b0 1");
    EXPECT_FALSE(form->Edit_FileName->isReadOnly());
    EXPECT_EQ(form->Button_save->text().toStdString(), "Save");
    EXPECT_TRUE(form->Panel_save->isVisibleTo(form)) << "a name change is allowed";
    int renamed = 0;
    // The handler already set on the form is kept and called from the new one, so the browser
    // still hears of the rename while the test counts it. Replacing it outright would cut the form
    // off from the view.
    const auto renamedBefore = form->OnRenamed;
    form->OnRenamed = [&](int32_t index, const std::string& name) {
        ++renamed;
        renamedBefore(index, name);
    };

    struct Case { const char* typed; std::string message; };
    // The typed extension does not count. "b.jpg" typed for a.png becomes b.png, which is taken,
    // so its message names b.png just as the first case does. The other three are refused as
    // names, before any question of a taken file, and the message repeats them as typed.
    const Case refused[] = {
        {"b.png", "A file of this name already exists: " + dir + "b.png"},
        {"b.jpg", "A file of this name already exists: " + dir + "b.png"},
        {"..", "This name cannot be used: .."},
        {"sub/c.png", "This name cannot be used: sub/c.png"},
        {"", "This name cannot be used: "},
    };
    for (const Case& c : refused) {
        form->Edit_FileName->setText(c.typed);
        // The answer is queued before the click, because the message box opens and has to be
        // answered inside Button_saveClick.
        dialogs->Answer(mrOk);
        form->Button_saveClick();
        EXPECT_EQ(dialogs->MessageTexts().back(), c.message);
    }
    // Five refusals must not have called OnRenamed once, and both files must still be there under
    // their own names, b.png with its blue pixel.
    EXPECT_EQ(renamed, 0);
    EXPECT_TRUE(fs::exists(dir + "a.png"));
    EXPECT_EQ(ToolText("identify -format '%[pixel:p{0,0}]' '" + dir + "b.png'"), "srgb(0,0,255)");

    // The same rule on a free name: "renamed.jpg" typed for a.png gives renamed.png, and the
    // thumb's FileName follows.
    form->Edit_FileName->setText("renamed.jpg");
    form->Button_saveClick();
    EXPECT_EQ(renamed, 1);
    EXPECT_TRUE(fs::exists(dir + "renamed.png")) << "the extension stays";
    EXPECT_FALSE(fs::exists(dir + "a.png"));
    EXPECT_EQ(view.GetThumb(0)->FileName, dir + "renamed.png");

    // A preview still loading when its window goes is dropped.
    form->ShowPictureInfo(0, dir + "renamed.png", 7);
    // The form is deleted right after ShowPictureInfo, with no wait for the preview, so a result
    // that arrives later finds its window gone.
    delete form;
    QApplication::processEvents();
    // The condition is never true, so the wait lasts its full 300 and gives a late preview time to
    // arrive. There is nothing to compare; the test passes if the program survives this.
    WaitOnMainThread([] { return false; }, 300);
}

// Renaming a photo through the window renames it only: its bytes and its date stay as they
// were, EXIF and all. A text the person edited is still written into the file.
TEST_F(PictureInfoProgram, RenamingAPhotoKeepsItsBytesAndDateAndAnEditedTextIsStillWritten) {
    const std::string photo = dir + "camera.jpg";
    zt_test::RunRequired("convert -size 64x48 gradient:red-blue '" + photo + "'");
    zt_test::RunRequired("exiftool -q -overwrite_original -XPTitle=Harbour -Make=Kestrel -Orientation#=6 -n '" + photo +
                         "'");
    // The date is set 400 days back, and only after exiftool has run, since its rewriting would
    // set a new one. A file rewritten during the rename would show today's date instead.
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(24 * 400);
    fs::last_write_time(photo, old);
    const auto bytesOf = [](const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    // Taken after the tags are written, so it is the exact content the rename has to preserve.
    const std::string before = bytesOf(photo);
    TPixovane view;
    view.BrowseFolder(dir);
    ASSERT_TRUE(WaitOnMainThread([&view] { return view.Loader() && view.Loader()->Finished(); }, 20000));
    ASSERT_EQ(view.GetThumbCount(), 1);
    view.ShowThumbInfo(view.GetThumb(0));
    TPixovane_InfoForm* form = view.InfoForm();
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(form->HasExif);
    // A name typed without an extension gets the old one: "harbour" becomes harbour.jpg.
    form->Edit_FileName->setText("harbour");
    form->Button_saveClick();
    const std::string renamed = dir + "harbour.jpg";
    ASSERT_TRUE(fs::exists(renamed));
    EXPECT_FALSE(fs::exists(photo));
    // Compared inside EXPECT_TRUE so that a failure does not print two whole JPEG files.
    EXPECT_TRUE(bytesOf(renamed) == before) << "the file was rewritten";
    EXPECT_EQ(fs::last_write_time(renamed), old);

    // The form stays open across the rename, so this edit must go to harbour.jpg and not to the
    // old path. Make and Orientation are read back with it to show that writing a text leaves the
    // other tags alone.
    form->SG2->item(1, 0)->setText("Evening harbour");
    form->Button_saveClick();
    EXPECT_EQ(ToolText("exiftool -s3 -XPTitle -Make -n -Orientation '" + renamed + "'"), "Evening harbour\nKestrel\n6\n");
    form->close();
}

// A photo stored sideways with EXIF orientation 6 shows upright in the preview, as its thumb
// does: the stored picture's left half (red) comes to the top.
TEST_F(PictureInfoProgram, ThePreviewStandsUprightByTheExifOrientationAsTheThumbDoes) {
    const std::string file = dir + "side.jpg";
    // The stored picture is 40 wide and 20 high, red for x 0 to 19 and blue for x 20 to 39.
    // Orientation 6 asks viewers for a quarter turn clockwise, which makes it 20 by 40 with red on
    // top.
    zt_test::RunRequired("convert -size 40x20 xc:red -fill blue -draw 'rectangle 20,0 39,19' -quality 95 '" + file + "'");
    zt_test::RunRequired("exiftool -q -overwrite_original -Orientation=6 -n '" + file + "'");
    TPixovane view;
    view.BrowseFolder(dir);
    ASSERT_TRUE(WaitOnMainThread([&view] { return view.Loader() && view.Loader()->Finished(); }, 20000));
    const TThumbEx* thumb = view.FindThumb(file);
    ASSERT_NE(thumb, nullptr);
    EXPECT_LT(thumb->BufferWidth, thumb->BufferHeight) << "the thumb stands upright";
    view.ShowThumbInfo(view.GetThumb(view.IndexOfFileName(file)));
    TPixovane_InfoForm* form = view.InfoForm();
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(WaitForPreview(*form));
    // The zoom has to be 100 for the pixmap to be as large as the picture; otherwise the size and
    // the pixel positions below would not apply.
    ASSERT_EQ(form->PreviewZoom(), 100);
    const QImage shown = form->PreviewImage->pixmap().toImage();
    ASSERT_EQ(shown.size(), QSize(20, 40));
    // Rows 5 and 34 lie well inside the halves 0 to 19 and 20 to 39, away from the edge where JPEG
    // compression mixes the colours. The limits of 200 and 60 leave room for its small colour
    // errors.
    const QColor top = shown.pixelColor(10, 5), bottom = shown.pixelColor(10, 34);
    EXPECT_GT(top.red(), 200);
    EXPECT_LT(top.blue(), 60);
    EXPECT_GT(bottom.blue(), 200);
    EXPECT_LT(bottom.red(), 60);
    form->close();
}

}  // namespace
