// File > "Save Picture to file.." on the main window: Ctrl+S with a photo open, the proposal
// the save dialog gets, what a cancel and a failed write leave, and the own dialog's work file.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTabBar>
#include <QTest>
#include <QToolBar>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include "editing/composition.h"
#include "editing/document.h"
#include "editing/undo_ring.h"
#include "commands/window/transform_dialog.h"
#include "platform/widgets/dialog_controls.h"
#include "io/dialogs/previews_dialog.h"
#include "io/imvora_io_dialogs.h"
#include "platform/widgets/qt_user_interface.h"
#include "tests/io_dialogs/when_shown.h"
#include "platform/exception.h"
#include "platform/vcl_bitmap.h"
#include "scripted_dialogs.h"
#include "shell/dialog_factory.h"
#include "shell/editor_state.h"
#include "shell/main_window.h"
#include "editing/window/editing_area.h"
#include "shell/output_area.h"
#include "shell/projects_area.h"
#include "shell/program_start.h"
#include "shell/services/app_paths.h"
#include "shell/services/settings_store.h"
#include "shell/single_instance.h"
#include "tests/editor_io/editor_io_test_util.h"
#include "tests/test_tools.h"
#include "tests/upright_photos.h"
#include "started_window.h"
#include "user_folders.h"
#include "window_snapshot.h"

namespace fs = std::filesystem;
using zt_test::RunRequired;

namespace {

// SetUp prepares only globals and folders; a test calls Start itself, so that it can first write
// the settings the window is to find. Open, the scripted dialogs and the checks on the global
// editor state come after that. The window is declared after folders and dialogs and so is
// destroyed before them.
class PictureSave : public ::testing::Test {
protected:
    void SetUp() override {
        // The editor's state lives in globals that outlast a test, so each one begins by resetting
        // them and the program arguments.
        ResetEditorGlobals();
        ProgramArguments.clear();
        pictures = folders.Root() + "pictures/";
        fs::create_directories(pictures);
    }
    void Start() {
        window = std::make_unique<TFormMain_Zarvo>();
        StartMainWindow(*window);
    }
    // The window is absent if a test ends before Start. Otherwise the editor is shut down while
    // its window still exists, and the project counters are cleared last so the next test does not
    // inherit an open picture.
    void TearDown() override {
        if (window) {
            window->ShutDownEditor();
            window.reset();
        }
        PictureLoaded = false;
        ProjectCount = CurrentProject = 0;
    }
    // A camera's JPEG with EXIF (Make "Test") at 300 dpi:
    // convert -size 64x48 plasma:fractal -density 300 -units PixelsPerInch; exiftool -Make=Test
    std::string CameraJpeg(const std::string& name) {
        const std::string file = pictures + name;
        // The fixed seed makes the random plasma the same on every run. It is 64x48 at 300 dpi,
        // the numbers that the caption, resolution and size checks rely on.
        RunRequired("convert -size 64x48 -seed 3 plasma:fractal -density 300 -units PixelsPerInch '" + file + "'");
        RunRequired("exiftool -q -overwrite_original -Make=Test '" + file + "'");
        return file;
    }
    // Expects exactly one open project afterwards, so a test that opens several photos in turn
    // must close the previous one first. A failed ASSERT here leaves only this helper, not the
    // test that called it.
    void Open(const std::string& file) {
        std::vector<std::string> list{file};
        window->OpenFileList(list);
        ASSERT_EQ(ProjectCount, 1);
    }
    TFormMain_Zarvo& W() { return *window; }

    TTestUserFolders folders;
    TScriptedDialogs dialogs;
    std::unique_ptr<TFormMain_Zarvo> window;
    std::string pictures;
};

}  // namespace

// The action follows the picture both ways: disabled with nothing open, enabled by opening a file
// and disabled again when that file is closed.
TEST_F(PictureSave, TheCommandSitsInTheFileMenuAndBarWithCtrlSAndNeedsAPicture) {
    Start();
    QAction* save = W().OutputArea().Salvasufile1;
    EXPECT_EQ(save->text().toStdString(), "Save Picture to file..");
    EXPECT_EQ(save->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_S));
    EXPECT_TRUE(W().File1->actions().contains(save));
    EXPECT_TRUE(W().ToolBar_MenuFile->actions().contains(save));
    EXPECT_FALSE(save->isEnabled());
    Open(CameraJpeg("src.jpg"));
    EXPECT_TRUE(save->isEnabled());
    W().ProjectsArea().CloseFile1Click();
    EXPECT_FALSE(save->isEnabled());
}

TEST_F(PictureSave, CtrlSWritesThePhotoWithItsExifAndTheProgramsSoftware) {
    // 97 is chosen to differ from 86, so the checks below can tell that the remembered setting
    // neither decides the quality of this save nor survives it.
    RegWriteInteger("general_settings", "Last_JPEG_Qty", 97);
    Start();
    const std::string source = CameraJpeg("src.jpg");
    Open(source);
    // The target lies in a subfolder, so the remembered directory can be told from the folder of
    // the source.
    const std::string out = pictures + "saved/out.jpg";
    fs::create_directories(pictures + "saved");
    dialogs->ChooseFiles(TDialogKind::SaveFile, {out});
    W().show();
    // The shortcut is delivered only to an active window, so the test shows and activates it and
    // waits before sending the key.
    QApplication::setActiveWindow(&W());
    ASSERT_TRUE(QTest::qWaitForWindowActive(&W()));
    QTest::keyClick(&W(), Qt::Key_S, Qt::ControlModifier);

    ASSERT_EQ(dialogs->Shown().size(), 1u);
    const TFileDialog& asked = dialogs->Shown()[0].File;
    EXPECT_EQ(asked.FileName, "src.jpg");
    EXPECT_EQ(asked.DefaultExt, ".jpg");
    EXPECT_EQ(asked.FilterIndex, 2);
    // InitialDir comes without the trailing slash that pictures carries, hence the added one.
    EXPECT_EQ(asked.InitialDir + "/", pictures);
    EXPECT_TRUE(asked.OverwritePrompt);

    EXPECT_EQ(CommandText("exiftool -s -s -s -Make -Software -XResolution -YResolution '" + out + "'"),
              "Test\nZarvo Trelvane v. 6.0.11\n300\n300");
    // Reading a JPEG source does not set a quality: the engine's 86 is used and remembered.
    EXPECT_EQ(CommandText("identify -format '%Q %x %y %U' '" + out + "'"), "86 300 300 PixelsPerInch");
    EXPECT_EQ(RegReadInteger("general_settings", "Last_JPEG_Qty", 0), 86);
    std::string folder;
    RegReadString("SaveDialog", "last_directory", "", folder);
    EXPECT_EQ(folder, pictures + "saved");
    // After a save the project stands for the written file: both the current and the source name
    // move from src.jpg to out.jpg, and the tab and caption follow.
    EXPECT_EQ(CurrentFileName, out);
    EXPECT_EQ(SourceFileName, out);
    EXPECT_TRUE(ProjectSaved);
    EXPECT_EQ(W().ProjectsArea().ProjectTabs->tabText(0).toStdString(), "out.jpg");
    // The expected caption is built with CaptionText from the size of the new file on disk, so a
    // caption left over from the source would not match.
    EXPECT_EQ(W().windowTitle().toStdString(), CaptionText(out, fs::file_size(out), 64, 48, PictureDpiX));
}

// A camera photo stored turned (EXIF orientation 3, 6 or 8) is opened upright, as viewers
// show it, and every save writes it upright with orientation 1: a photo only opened and
// saved looks as before in a viewer that honours the tag (ImageMagick's -auto-orient, the
// tag read by exiftool), and straightening, quarter turns and undo act on what the person
// sees. A TIFF save carries the picture's size in a type libtiff reads without a warning.
TEST_F(PictureSave, ACameraPhotoIsWorkedOnUprightAndSavedUprightWithOrientationOne) {
    using namespace zt_test;
    Start();
    // The slider counts tenths of a degree, so 15 is the 1.5 degrees named in the case. The
    // ASSERTs end only this lambda; the test then goes on to save and compare the picture
    // unturned.
    const auto straighten = [this] {
        W().findChild<QAction*>("RotateCustom1")->trigger();
        ASSERT_TRUE(Form35);
        ASSERT_EQ(Form35->TransformId, 6);
        Form35->Sliders[0]->setValue(15);  // tenths of a degree
        Form35->btnApply->click();
        Form35->BitBtn2->click();
        QApplication::processEvents();
    };
    const auto turnRight = [this] { W().findChild<QAction*>("Rotate90Right1")->trigger(); };
    // The undo saves are waited for between the turn and the undo, so that Undo2Click finds the
    // state before the turn completely stored.
    const auto turnAndUndo = [this] {
        W().findChild<QAction*>("Rotate90Right1")->trigger();
        WaitForUndoSaves();
        W().EditingArea().Undo2Click();
    };
    // Same compares with the source as a viewer shows it, TurnedRight with a quarter turn made by
    // ImageMagick, and Straightened with size limits and the colours of the quarters.
    enum TExpected { Same, TurnedRight, Straightened };
    struct TCase {
        const char* Name;
        std::function<void()> Edit;
        TExpected Expected;
        const char* Ext;
    };
    const TCase cases[] = {
        {"opened and saved", [] {}, Same, ".jpg"},
        {"opened and saved as TIFF", [] {}, Same, ".tif"},
        {"straightened by 1.5 degrees", straighten, Straightened, ".jpg"},
        {"turned right", turnRight, TurnedRight, ".jpg"},
        {"turned and undone", turnAndUndo, Same, ".jpg"},
    };
    // Counts over all orientations and cases, so every output has its own name and a save that
    // wrote nothing cannot pass on an earlier file.
    int32_t n = 0;
    for (const int orientation : kCameraOrientations) {
        const std::string source = pictures + "portrait" + std::to_string(orientation) + ".jpg";
        MakeCameraPhoto(source, orientation);
        // Read with the orientation tag honoured, so for each orientation the source counts as 48
        // wide and 64 high, the upright size the editor has to work in.
        const TShownPicture seen = ShownByViewer(source);
        ASSERT_EQ(seen.Width, 48);
        ASSERT_EQ(seen.Height, 64);
        for (const TCase& c : cases) {
            SCOPED_TRACE(std::string(c.Name) + ", orientation " + std::to_string(orientation));
            Open(source);
            EXPECT_EQ(BackgroundBitmap.Width(), 48) << "opened upright";
            c.Edit();
            // Saving and closing wait until the undo states of the edit are written, for the next
            // case opens a new project straight after.
            WaitForUndoSaves();
            const std::string out = pictures + "out" + std::to_string(++n) + c.Ext;
            dialogs->ChooseFiles(TDialogKind::SaveFile, {out});
            W().OutputArea().Salvasufile1Click();
            ASSERT_TRUE(fs::exists(out));
            EXPECT_EQ(OrientationTag(out), "1");
            EXPECT_EQ(CommandText("exiftool -s3 -Make '" + out + "'"), "Test");
            const TShownPicture shown = ShownByViewer(out);
            switch (c.Expected) {
            // JPEG compression shifts pixels a little on each save, so a mean difference below 3
            // counts as the same picture.
            case Same: EXPECT_LT(MeanDifference(shown, seen), 3.0) << out; break;
            // The reference comes from the source by way of -auto-orient and then -rotate 90,
            // without the editor. A turn applied to the stored sideways pixels, or one whose tag
            // stayed on as well, would differ from it.
            case TurnedRight: {
                const std::string turned = pictures + "turned" + std::to_string(n) + ".png";
                RunRequired("convert '" + source + "' -auto-orient -rotate 90 '" + turned + "'");
                EXPECT_LT(MeanDifference(shown, ShownByViewer(turned)), 3.0) << out;
                break;
            }
            case Straightened:
                // A portrait still, a little larger for the corners the turn brings in.
                EXPECT_GE(shown.Width, 48);
                // A 48x64 picture turned by 1.5 degrees needs a frame of 48 cos + 64 sin, about
                // 49.7, by 64 cos + 48 sin, about 65.2, so four more pixels each way are enough. A
                // result lying on its side fails at once.
                EXPECT_LE(shown.Width, 48 + 4);
                EXPECT_GE(shown.Height, 64);
                EXPECT_LE(shown.Height, 64 + 4);
                EXPECT_LT(QuarterColourError(shown), 40) << out;
                break;
            }
            if (std::string(c.Ext) == ".tif") {
                // libtiff's warnings come on the error stream, hence 2>&1. When nothing matches,
                // grep prints 0 but ends with status 1, and "|| true" keeps that from counting as
                // a failed command.
                EXPECT_EQ(CommandText("tiffinfo '" + out + "' 2>&1 | grep -c 'Wrong data type' || true"), "0");
                EXPECT_EQ(CommandText("exiftool -s3 -ExifImageWidth -ExifImageHeight '" + out + "'"), "48\n64");
            }
            // Open expects a single project, so every case must leave none behind.
            W().ProjectsArea().CloseAll1Click();
            ASSERT_EQ(ProjectCount, 0);
        }
    }
}

// A camera photo keeps its EXIF through every save: a PNG or BMP copy carries none, and a
// later JPEG or TIFF save (over the photo's own name too) still carries the camera's, read
// back by exiftool. A saved file that carries EXIF is the next save's source, as before: what
// was changed in it is what the next save keeps.
TEST_F(PictureSave, ACameraPhotosExifOutlivesAPngOrBmpCopy) {
    Start();
    // One list for all reads keeps the printed values in the same order, so two files can be
    // compared as plain text. With -n the latitude prints as 45.5 instead of degrees and minutes.
    const std::string kTags = "-Make -Model -DateTimeOriginal -GPSLatitude -Artist -Copyright";
    const auto tagsOf = [&](const std::string& file) {
        return CommandText("exiftool -s3 -n " + kTags + " '" + file + "'");
    };
    // The answer for the dialog is queued first, since the dialog opens inside Salvasufile1Click.
    // Every call checks that the file exists, because later steps take it as their source.
    const auto save = [&](const std::string& file) {
        dialogs->ChooseFiles(TDialogKind::SaveFile, {file});
        W().OutputArea().Salvasufile1Click();
        ASSERT_TRUE(fs::exists(file)) << file;
    };
    const std::string photo = CameraJpeg("IMG_0001.jpg");
    RunRequired("exiftool -q -overwrite_original -Model=K1 -DateTimeOriginal='2026:05:01 10:20:30' "
                "-GPSLatitude=45.5 -GPSLatitudeRef=N -Artist=Ann -Copyright='(c) Ann' '" + photo + "'");
    const std::string camera = tagsOf(photo);
    // Checks the starting values themselves; without this, comparing a later file with them would
    // also succeed if both were empty.
    ASSERT_EQ(camera, "Test\nK1\n2026:05:01 10:20:30\n45.5\nAnn\n(c) Ann");

    struct TCase {
        const char* copy;   // written first, with no EXIF of its own
        const char* later;  // written after it; empty: over the photo's own name
    };
    // The first case saves over the photo itself, so the two cases after it open a file the
    // program has written. The camera's tags must then have come through that save too.
    const TCase cases[] = {{"copy.png", ""}, {"copy.bmp", "later.tif"}, {"copy.png", "later.jpg"}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.copy) + " then " + (*c.later ? c.later : "the photo's own name"));
        Open(photo);
        save(pictures + c.copy);
        // The copy must hold no Make, which shows that the EXIF in the next save cannot have come
        // from the file written just before it.
        EXPECT_EQ(CommandText("exiftool -s3 -Make '" + pictures + c.copy + "'"), "");
        const std::string later = *c.later ? pictures + c.later : photo;
        save(later);
        EXPECT_EQ(tagsOf(later), camera);
        EXPECT_EQ(SourceFileName, later);
        W().ProjectsArea().CloseAll1Click();
        ASSERT_EQ(ProjectCount, 0);
    }

    // The Part's own chain where the written file carries EXIF.
    Open(photo);
    save(pictures + "first.jpg");
    EXPECT_EQ(SourceFileName, pictures + "first.jpg");
    // The artist is changed outside the program between two saves. Bob can reach second.jpg only
    // if the second save reads the EXIF from first.jpg, not from the photo or from values kept
    // since it was opened.
    RunRequired("exiftool -q -overwrite_original -Artist=Bob '" + pictures + "first.jpg'");
    save(pictures + "second.jpg");
    EXPECT_EQ(CommandText("exiftool -s3 -Artist '" + pictures + "second.jpg'"), "Bob");
}

// Photoshop and PDF are offered in the dialog's list and written in their own format, the
// photo's pixels in the Photoshop file as they are in the editor.
TEST_F(PictureSave, ThePhotoshopAndPdfTypesOfTheListWriteTheirOwnFormats) {
    Start();
    Open(CameraJpeg("src.jpg"));
    const std::string psd = pictures + "out.psd", pdf = pictures + "out.pdf";
    // The list position goes with the name: 17 for the .psd file here and 18 for the .pdf file
    // below.
    dialogs->ChooseFiles(TDialogKind::SaveFile, {psd}, 17);
    W().OutputArea().Salvasufile1Click();
    const std::string filter = dialogs->Shown().back().File.Filter;
    // The leading bar in the searched text requires another entry before Photoshop, and ends_with
    // requires PDF to be the last entry of the list.
    EXPECT_NE(filter.find("|Photoshop (PSD)|*.psd|"), std::string::npos) << filter;
    EXPECT_TRUE(filter.ends_with("|Adobe PDF (PDF)|*.pdf")) << filter;
    ASSERT_TRUE(fs::is_regular_file(psd));
    EXPECT_EQ(CommandText("identify -format '%m %w %h' '" + psd + "[0]'"), "PSD 64 48");
    // Every pixel as the editor holds it: ImageMagick's reading of the file against ours.
    const std::string bmp = pictures + "psd.bmp";
    // Index [0] is the merged picture of a Photoshop file. Forcing 8 bits and TrueColor in the
    // BMP3 format gives 24 bits per pixel, the layout that the row comparison needs.
    RunRequired("convert '" + psd + "[0]' -depth 8 -type TrueColor 'BMP3:" + bmp + "'");
    TBitmap back;
    back.LoadFromFile(bmp);
    ASSERT_EQ(back.PixelFormat(), pf24bit);
    const TBitmap& shown = ComposedPicture();
    ASSERT_EQ(shown.PixelFormat(), pf24bit);
    ASSERT_EQ(back.Width(), shown.Width());
    ASSERT_EQ(back.Height(), shown.Height());
    // Compares row by row and only 3 * width bytes of each, so the padding at the end of a bitmap
    // row, which is not part of the picture, cannot cause a difference.
    for (int32_t y = 0; y < back.Height(); ++y)
        ASSERT_EQ(std::memcmp(back.ScanLine(y), shown.ScanLine(y), 3 * static_cast<size_t>(back.Width())), 0)
            << y;
    EXPECT_EQ(CurrentFileName, psd);

    dialogs->ChooseFiles(TDialogKind::SaveFile, {pdf}, 18);
    W().OutputArea().Salvasufile1Click();
    std::ifstream in(pdf, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // "%PDF-" is the mark every PDF begins with, and /ImageC is the PDF name for the procedures of
    // colour images, so an empty document or a renamed picture would fail.
    EXPECT_TRUE(bytes.starts_with("%PDF-"));
    EXPECT_NE(bytes.find("/ImageC"), std::string::npos);
    EXPECT_EQ(CurrentFileName, pdf);
}

TEST_F(PictureSave, AdvancedShowsTheChosenTypesOptionsAndTheJpegIsWrittenWithTheQualityChosenThere) {
    InstallPreviewsDialog();  // as the program does at start
    Start();
    Open(CameraJpeg("src.jpg"));
    const std::string out = pictures + "q.jpg";
    // The real dialogs: the save dialog's "Advanced.." opens the parameters dialog, whose
    // quality 63 and OK go back to the save dialog, which then saves the name typed.
    std::unique_ptr<TUserInterface> scripted = SetUserInterface(std::make_unique<TQtUserInterface>(window.get()));
    std::vector<std::string> tabs;
    int shownQuality = 0;
    bool saveDialogShown = false;
    // Both handlers are set before the event that opens their dialog: this one before the trigger,
    // the inner one before "Advanced.." is clicked. A modal dialog keeps its caller waiting, so
    // nothing set up afterwards could reach it.
    WhenShown<QFileDialog>([&](QFileDialog& box) {
        saveDialogShown = true;
        WhenShown<TIEPreviewsForm>([&](TIEPreviewsForm& form) {
            for (int i = 0; i < form.PageTabs->count(); ++i) tabs.push_back(form.PageTabs->tabText(i).toStdString());
            if (auto* quality = form.findChild<QSpinBox*>("JPEG_QUALITY")) {
                shownQuality = quality->value();
                quality->setValue(63);
            }
            form.OkButton->click();
        });
        auto* button = box.findChild<QPushButton*>("AdvancedButton");
        auto* name = box.findChild<QLineEdit*>("fileNameEdit");
        // If either control is missing, the dialog is rejected so that the waiting trigger call
        // returns. The checks after it then fail, where the test would otherwise hang.
        if (button == nullptr || name == nullptr) {
            static_cast<QDialog&>(box).reject();
            return;
        }
        box.selectFile("q.jpg");
        ASSERT_EQ(name->text(), "q.jpg");
        // The parameters come first, because accept ends the save dialog and the file is written
        // with whatever quality has been handed back by then.
        button->click();
        // QFileDialog declares accept as protected while QDialog has it public. The cast makes the
        // call possible, and since it is virtual the file dialog's own version still runs.
        static_cast<QDialog&>(box).accept();  // QFileDialog::accept, as the Save button does
    });
    W().OutputArea().Salvasufile1->trigger();
    // The scripted interface and the empty previews dialog are put back before the first ASSERT,
    // so a failure there cannot leave the real dialogs in place for later tests.
    SetUserInterface(std::move(scripted));
    SetPreviewsDialog(nullptr);
    ASSERT_TRUE(saveDialogShown);
    // Only the page of the chosen type may show: a JPEG save has the single tab "JPEG".
    EXPECT_EQ(tabs, std::vector<std::string>{"JPEG"});
    EXPECT_EQ(shownQuality, 86);  // the source's parameters, as the dialog proposes them
    ASSERT_TRUE(fs::exists(out));
    EXPECT_EQ(CommandText("identify -format '%Q' '" + out + "'"), "63");
    EXPECT_EQ(RegReadInteger("general_settings", "Last_JPEG_Qty", 0), 63);
}

TEST_F(PictureSave, ACancelWritesNothingAndKeepsEverySetting) {
    // 40 differs from the 86 that a save of such a photo would store, so a cancel that still wrote
    // the setting would be noticed.
    RegWriteInteger("general_settings", "Last_JPEG_Qty", 40);
    Start();
    Open(CameraJpeg("src.jpg"));
    // Set to false by hand so that the check below can tell an untouched flag from one that a
    // cancelled save had set.
    ProjectSaved = false;
    dialogs->CancelFileDialog(TDialogKind::SaveFile);
    W().OutputArea().Salvasufile1->trigger();
    EXPECT_EQ(dialogs->Shown().size(), 1u);
    EXPECT_EQ(RegReadInteger("general_settings", "Last_JPEG_Qty", 0), 40);
    // The section must not exist at all, as a cancel has no folder to remember.
    EXPECT_FALSE(RegSectionExists("SaveDialog"));
    EXPECT_FALSE(ProjectSaved);
    EXPECT_EQ(CurrentFileName, pictures + "src.jpg");
    EXPECT_EQ(fs::directory_iterator(pictures) == fs::directory_iterator(), false);
    // The one entry left is src.jpg, so neither an output nor a temporary file was written beside
    // it.
    EXPECT_EQ(std::distance(fs::directory_iterator(pictures), fs::directory_iterator()), 1);
}

TEST_F(PictureSave, AFailedWriteSaysWhyForTheChosenFileAndKeepsTheProjectAndTheUsersFile) {
    Start();
    const std::string source = CameraJpeg("src.psd.jpg");
    Open(source);
    const std::string locked = pictures + "locked/";
    fs::create_directory(locked);
    // The stream is a temporary that closes at the end of the statement, so the three bytes "old"
    // are on disk before any case runs.
    std::ofstream(pictures + "old.png") << "old";
    struct Case {
        std::string file, reason;
        std::function<void()> prepare;
    };
    // Each obstacle is made only when its turn comes. The read-only cases depend on permission
    // bits, which do not bind root, so they need an ordinary user. In the third case the expected
    // text drops the last character of locked, because the message names the folder without its
    // slash.
    const std::vector<Case> cases = {
        {pictures + "taken.png", "it is a folder", [&] { fs::create_directory(pictures + "taken.png"); }},
        {pictures + "old.png", "the file is read-only", [&] { fs::permissions(pictures + "old.png", fs::perms::owner_read); }},
        {locked + "new.png", "the folder \"" + locked.substr(0, locked.size() - 1) + "\" is read-only",
         [&] { fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec); }},
        {pictures + "gone/new.png", "the folder \"" + pictures + "gone\" does not exist", [] {}},
    };
    for (const Case& c : cases) {
        c.prepare();
        ProjectSaved = false;
        // Messages pile up over the cases, so the count before the save is kept and exactly one
        // more is expected; two messages for one failure would fail too.
        const size_t shown = dialogs->MessageTexts().size();
        dialogs->ChooseFiles(TDialogKind::SaveFile, {c.file});
        dialogs->Answer(mrOk);
        W().OutputArea().Salvasufile1Click();
        ASSERT_EQ(dialogs->MessageTexts().size(), shown + 1) << c.file;
        EXPECT_EQ(dialogs->MessageTexts().back(), "Cannot save \"" + c.file + "\": " + c.reason);
        EXPECT_EQ(dialogs->Shown().back().Type, mtError);
        // Both names must still point at the opened photo and the project must stay unsaved, or
        // the next save would take a file that was never written as its source.
        EXPECT_EQ(CurrentFileName, source);
        EXPECT_EQ(SourceFileName, source);
        EXPECT_FALSE(ProjectSaved);
    }
    fs::permissions(locked, fs::perms::owner_all);
    EXPECT_TRUE(fs::is_directory(pictures + "taken.png"));
    EXPECT_EQ(TTestUserFolders::ReadAll(pictures + "old.png"), "old");
    EXPECT_TRUE(fs::is_empty(locked));
    // Nothing of the program's is left beside the user's files.
    EXPECT_EQ(std::distance(fs::directory_iterator(pictures), fs::directory_iterator()), 4);
}

TEST_F(PictureSave, AnUnwritableExtensionProposesBmpInTheLastFolderWhenItsOwnIsGone) {
    Start();
    Open(CameraJpeg("src.jpg"));
    // The name is set directly, in a folder that does not exist, so both fallbacks show at once:
    // the stem "picture" is kept with .bmp in place of .psd, and the folder comes from
    // last_directory.
    CurrentFileName = folders.Root() + "gone/picture.psd";
    RegWriteString("SaveDialog", "last_directory", folders.Tmp());
    // Only the proposal matters here, so the dialog is cancelled and nothing is written.
    dialogs->CancelFileDialog(TDialogKind::SaveFile);
    W().OutputArea().Salvasufile1Click();
    const TFileDialog& asked = dialogs->Shown().at(0).File;
    EXPECT_EQ(asked.FileName, "picture.bmp");
    EXPECT_EQ(asked.FilterIndex, 1);
    EXPECT_EQ(asked.InitialDir, folders.Tmp());
}

TEST_F(PictureSave, TheOwnDialogGetsTheBackgroundWithoutLayersAndTheComposedPictureWithThem) {
    // Written before Start, because the running window is expected to have taken the style from
    // the settings already.
    RegWriteInteger("Options_Layout", "SaveDialog_Style", 1);
    Start();
    ASSERT_EQ(W().OutputArea().SaveDialogStyle, 1);
    Open(CameraJpeg("src.jpg"));
    // Make the composed picture differ from the background, as a layer would.
    ComposedBitmap.Assign(BackgroundBitmap);
    // Sets the first 10 pixels of row 5 to 7 in the composed picture only. At 3 bytes a pixel that
    // is 30 bytes, exactly the stretch rowOf copies out for the comparisons.
    for (int32_t x = 0; x < 10; ++x) std::fill_n(ComposedBitmap.ScanLine(5) + 3 * x, 3, uint8_t{7});
    auto rowOf = [](const TBitmap& b) { return std::vector<uint8_t>(b.ScanLine(5), b.ScanLine(5) + 30); };

    W().OutputArea().Salvasufile1Click();
    ASSERT_TRUE(Form5);
    EXPECT_EQ(Form5->windowTitle().toStdString(), "Save Picture to File");
    EXPECT_TRUE(Form5->isVisible());
    // The dialog is not modal, so the click returns while it is open and the test can read the
    // work file and click again.
    EXPECT_FALSE(Form5->isModal());
    TBitmap written;
    written.LoadFromFile(WorkDir + "savebitmap.bmp");
    // With no layers the work file must hold the background, although the composed picture has
    // been made different.
    EXPECT_EQ(rowOf(written), rowOf(BackgroundBitmap));

    // Raising the counter is enough to make the picture count as layered. The second click comes
    // with the dialog still open and has to write the work file anew, this time from the composed
    // picture.
    TextLayerCount = 1;
    W().OutputArea().Salvasufile1Click();
    written.LoadFromFile(WorkDir + "savebitmap.bmp");
    EXPECT_EQ(rowOf(written), rowOf(ComposedBitmap));
    // No real layer stands behind the count, so it goes back to 0 before the dialog closes and the
    // window shuts down.
    TextLayerCount = 0;
    Form5->close();
    // A deferred deletion normally waits for the event loop. Sending those events here deletes the
    // closed dialog at once, after which Form5 must test as empty.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(Form5);
    // The scripted interface was never asked, so with style 1 the program's own dialog takes the
    // place of the usual save dialog.
    EXPECT_TRUE(dialogs->Shown().empty());
}
