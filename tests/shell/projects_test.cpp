// Open projects: pictures and project files opened as tabs, parking and restoring with the
// editor state, closing and renumbering, saving and reopening ".zvp" projects, and the
// failures that must leave the editor as it was.
#include <gtest/gtest.h>

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QWidgetAction>
#include <QLabel>
#include <QComboBox>
#include <QLineEdit>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <optional>
#include <fstream>
#include <iterator>
#include <sys/resource.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "editing/composition.h"
#include "editing/layer_files.h"
#include "editing/selection.h"
#include "editing/text_layers.h"
#include "editing/undo_ring.h"
#include "editing/window/layers_window.h"
#include "io/editor/project_index.h"
#include "platform/exception.h"
#include "platform/streams.h"
#include "tests/scoped_value.h"
#include "scripted_dialogs.h"
#include "shell/editor_state.h"
#include "shell/canvas_image.h"
#include "shell/file_queue.h"
#include "shell/main_window.h"
#include "editing/window/editing_area.h"
#include "shell/canvas_view.h"
#include "shell/colors_area.h"
#include "shell/floating_area.h"
#include "shell/import_area.h"
#include "shell/projects_area.h"
#include "shell/view_mapping.h"
#include "shell/services/settings_store.h"
#include "shell/program_start.h"
#include "shell/projects.h"
#include "shell/services/app_paths.h"
#include "shell/services/utility_routines.h"
#include "shell/single_instance.h"
#include "shell/start_picture.h"
#include "shell/zoom.h"
#include "tests/editor_io/editor_io_test_util.h"
#include "tests/file_size_limit.h"
#include "tests/small_disk.h"
#include "tests/test_tools.h"
#include "user_folders.h"
#include "started_window.h"
#include "window_snapshot.h"

namespace fs = std::filesystem;

namespace {

// Names as a later start hands them over.
std::string Names(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) AppendHandOverName(text, name);
    return text;
}


// A picture in one colour; 32-bit ones get 40 in every transparency byte.
void SolidPicture(TBitmap& bitmap, int32_t width, int32_t height, uint8_t b, uint8_t g, uint8_t r,
                  TPixelFormat format = pf24bit) {
    SolidBitmap(bitmap, width, height, b, g, r, format);
    if (format == pf32bit)
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x) bitmap.ScanLine(y)[4 * x + 3] = 40;
}

bool SamePixels(const TBitmap& a, const TBitmap& b) {
    if (a.Width() != b.Width() || a.Height() != b.Height() || a.PixelFormat() != b.PixelFormat()) return false;
    const int32_t bytes = a.Width() * TBitmap::BitsOf(a.PixelFormat()) / 8;
    for (int32_t y = 0; y < a.Height(); ++y)
        if (!std::equal(a.ScanLine(y), a.ScanLine(y) + bytes, b.ScanLine(y))) return false;
    return true;
}

std::vector<std::string> TabTexts(const TFormMain_Zarvo& w) {
    std::vector<std::string> texts;
    if (w.ProjectsArea().ProjectTabs)
        for (int i = 0; i < w.ProjectsArea().ProjectTabs->count(); ++i)
            texts.push_back(w.ProjectsArea().ProjectTabs->tabText(i).toStdString());
    return texts;
}

std::vector<std::string> IndexLines(const std::string& file) {
    const std::string text = TTestUserFolders::ReadAll(file);
    std::vector<std::string> lines;
    for (size_t start = 0; start < text.size();) {
        const size_t end = text.find("\r\n", start);
        if (end == std::string::npos) break;
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}


class Projects : public ::testing::Test {
protected:
    void SetUp() override {
        ProgramArguments.clear();
        window = StartTestWindow();
        pictures = folders.Root() + "pictures/";
        fs::create_directories(pictures);
    }
    void TearDown() override {
        StopTestWindow(window);
    }
    // A BMP picture in one colour, written with our own writer.
    std::string Picture(const std::string& name, int32_t width, int32_t height, uint8_t grey) {
        TBitmap bitmap;
        SolidPicture(bitmap, width, height, grey, grey, grey);
        bitmap.SaveToFile(pictures + name);
        return pictures + name;
    }
    void Open(const std::vector<std::string>& names) {
        std::vector<std::string> list = names;
        window->OpenFileList(list);
        EXPECT_TRUE(list.empty());
        EXPECT_FALSE(OpeningFiles);
    }
    TFormMain_Zarvo& W() { return *window; }
    std::string Parked(int32_t n, const std::string& file) { return WorkDir + "project" + std::to_string(n) + "/" + file; }
    void WaitForWriters() {
        WaitForUndoSaves();
        WaitForFileFree(OriginalSaveBusy, WorkDir + "$initial.bmp");
    }
    // An image layer above the background, 32-bit with its transparency bytes.
    void AddLayer(const std::string& name, int32_t width, int32_t height, uint8_t grey) {
        const int32_t i = ++LayerCount;
        LayerNames[i] = name;
        LayerFileNames[i].clear();
        AssignLayerFileName(i);
        TBitmap layer;
        SolidPicture(layer, width, height, grey, grey, grey, pf32bit);
        SaveLayerBitmap(i, layer);
        LayerWidth[i] = width;
        LayerHeight[i] = height;
        LayerX[i] = 3;
        LayerY[i] = -2;
        LayerTransparency[i] = 25;
        LayerBlendMode[i] = 4;
        LayerVisible[i] = true;
    }

    TTestUserFolders folders;
    TScriptedDialogs dialogs;
    std::unique_ptr<TFormMain_Zarvo> window;
    std::string pictures;
};

}  // namespace

TEST(ProjectTabs, CaptionsCutLongNamesAndHeightsFollowThePreviewSetting) {
    EXPECT_EQ(ProjectTabCaption("/p/abcdefghijklmnopqrstuvwxyz1234.jpg"), " abcdefghijklmnopqrstuvwx...jpg");
    EXPECT_EQ(ProjectTabCaption("/p/abcdefghijklmnopqrstuvwx.jpeg"), " abcdefghijklmnopqrstuvwx.jpeg");
    EXPECT_EQ(ProjectTabCaption("noext"), " noext");
    EXPECT_EQ(ProjectTabHeight(true, 8), 33);
    EXPECT_EQ(ProjectTabHeight(false, 8), 18);   // Round(13.6) + 4
    EXPECT_EQ(ProjectTabHeight(false, 5), 12);   // Round(8.5) = 8, halves to even
    EXPECT_EQ(ProjectTabHeight(false, 15), 30);  // Round(25.5) = 26
}

TEST_F(Projects, TheSidePanelAndThePictureBarShowOnlyWhileAProjectIsOpen) {
    for (QWidget* panel : {W().ColorsArea().Panel_Side, W().CanvasView().Panel_PictureBar}) {
        SCOPED_TRACE(panel->objectName().toStdString());
        EXPECT_TRUE(panel->isHidden());
        Open({Picture("side1.bmp", 40, 30, 90), Picture("side2.bmp", 40, 30, 120)});
        EXPECT_FALSE(panel->isHidden());
        EXPECT_TRUE(panel->isEnabled());
        W().ProjectsArea().CloseFile1Click();
        EXPECT_FALSE(panel->isHidden());
        W().ProjectsArea().CloseAll1Click();
        EXPECT_TRUE(panel->isHidden());
    }
}

TEST_F(Projects, APictureOpensAsAProjectInItsTabAndMissingNamesAreSkippedWithAWord) {
    const std::string a = Picture("a.bmp", 40, 30, 90);
    dialogs->Answer(mrOk);
    Open({pictures + "missing.bmp", pictures, a});
    ASSERT_EQ(dialogs->MessageTexts(), std::vector<std::string>{"Not opened:\n\"" + pictures + "missing.bmp\" was not found.\n\"" +
                                                                pictures + "\" is a folder, not a picture file."});
    EXPECT_EQ(dialogs->Shown()[0].Type, mtInformation);
    EXPECT_EQ(ProjectCount, 1);
    EXPECT_EQ(CurrentProject, 1);
    EXPECT_TRUE(ProjectSaved);
    EXPECT_EQ(TabTexts(W()), std::vector<std::string>{" a.bmp"});
    EXPECT_EQ(W().ProjectsArea().ProjectTabs->height(), 37);  // 33 with previews, and the frame
    EXPECT_FALSE(W().ProjectsArea().ProjectTabs->tabIcon(0).isNull());
    EXPECT_EQ(PictureByteSize, 40 * 30 * 3);
    EXPECT_EQ(W().windowTitle().toStdString(), CaptionText(a, 3600, 40, 30, PictureDpiX));
    EXPECT_TRUE(W().ProjectsArea().SaveZarvoProject1->isEnabled());
    WaitForWriters();
    TBitmap initial;
    initial.LoadFromFile(WorkDir + "$initial.bmp");
    EXPECT_TRUE(SamePixels(initial, BackgroundBitmap));
    EXPECT_EQ(dialogs->Shown().size(), 1u);
}

// Opens the other end of a FIFO again and again once its time is up, so that a reader that
// waits on it for a writer goes on (and the test fails) instead of hanging for ever.
class TFifoWatchdog {
public:
    TFifoWatchdog(std::string fifo, std::chrono::seconds timeout)
        : fThread([this, fifo = std::move(fifo), timeout] {
              std::unique_lock lock(fMutex);
              if (fDone.wait_for(lock, timeout, [this] { return fStop; })) return;
              fFired = true;
              while (!fDone.wait_for(lock, std::chrono::milliseconds(100), [this] { return fStop; }))
                  if (const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC); writer >= 0)
                      ::close(writer);
          }) {}
    ~TFifoWatchdog() {
        {
            std::lock_guard lock(fMutex);
            fStop = true;
        }
        fDone.notify_all();
        fThread.join();
    }
    bool Fired() {
        std::lock_guard lock(fMutex);
        return fFired;
    }

private:
    std::mutex fMutex;
    std::condition_variable fDone;
    bool fStop = false, fFired = false;
    std::thread fThread;
};

// A FIFO, a link to a device, a folder, a link in a loop and a link that leads nowhere hold
// no picture: File > Open and a hand-over from a later start each say why at once, and the
// picture open before stays. Nothing waits on the FIFO for a writer that never comes.
TEST_F(Projects, WhatIsNoRegularFileIsRefusedAtOnceWithAWordByTheOpenAndTheHandOver) {
    const std::string a = Picture("a.bmp", 40, 30, 90);
    Open({a});
    const std::string fifo = pictures + "fifo.jpg", zero = pictures + "zero.jpg", loop = pictures + "loop.jpg",
                      dangling = pictures + "dangling.jpg", folder = pictures + "folder.jpg";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", zero);
    fs::create_symlink(loop, loop);
    fs::create_symlink(pictures + "gone.jpg", dangling);
    fs::create_directory(folder);
    // Each open ends at once; one that waits on the FIFO is let go after 5 s, and fails.
    TFifoWatchdog watchdog(fifo, std::chrono::seconds(5));
    const std::string notRegular = "Not a regular file", looped = std::strerror(ELOOP);
    const std::pair<std::string, std::string> opens[] = {{fifo, notRegular},
                                                         {zero, notRegular},
                                                         {loop, looped},
                                                         {dangling, std::strerror(ENOENT)},
                                                         {folder, std::strerror(EISDIR)}};
    for (const auto& [file, why] : opens) {
        SCOPED_TRACE(file);
        dialogs->ChooseFiles(TDialogKind::OpenFile, {file});
        dialogs->Answer(mrOk);
        W().ImportArea().OpenFile1Click();
        EXPECT_EQ(dialogs->MessageTexts().back(), "Couldnt open file: " + file + "\n" + why);
        EXPECT_EQ(dialogs->Shown().back().Type, mtError);
    }
    EXPECT_FALSE(watchdog.Fired());
    EXPECT_EQ(ProjectCount, 1);
    EXPECT_EQ(BackgroundBitmap.Width(), 40);

    // The later start hands every one of them over; a name under which nothing stands is not.
    const size_t before = dialogs->MessageTexts().size();
    dialogs->Answer(mrOk);
    W().WMCopyData(HandOverText({fifo, zero, folder, loop, dangling, pictures + "missing.jpg"}));
    QElapsedTimer clock;
    clock.start();
    while (dialogs->MessageTexts().size() == before && clock.elapsed() < 30000) QTest::qWait(20);
    EXPECT_FALSE(watchdog.Fired());
    ASSERT_EQ(dialogs->MessageTexts().size(), before + 1);
    EXPECT_EQ(dialogs->MessageTexts().back(), "Not opened:\n\"" + fifo + "\": " + notRegular + ".\n\"" + zero + "\": " +
                                                  notRegular + ".\n\"" + folder + "\" is a folder, not a picture file.\n\"" +
                                                  loop + "\": " + looped + ".\n\"" + dangling + "\" was not found.");
    EXPECT_EQ(ProjectCount, 1);
}

// With the disk of the work folder full, the copy of the picture as opened cannot be kept
// and "Revert to Original" would find nothing: the person is told why, and the picture
// opens all the same. The full disk is a small tmpfs over the work folder.
TEST_F(Projects, WhenTheCopyForRevertCannotBeKeptThePersonIsToldWhy) {
    const std::string a = Picture("a.bmp", 40, 30, 90);
    TSmallDisk disk(WorkDir, 1 << 20);
    if (!disk.Mounted()) GTEST_SKIP() << disk.WhyNot();
    disk.Fill();
    dialogs->Answer(mrOk);
    Open({a});
    WaitForWriters();
    QElapsedTimer clock;
    clock.start();
    while (dialogs->MessageTexts().empty() && clock.elapsed() < 10000) QTest::qWait(20);
    ASSERT_EQ(dialogs->MessageTexts().size(), 1u);
    EXPECT_EQ(dialogs->MessageTexts()[0].rfind("The picture as it was opened could not be kept for \"Revert to Original\":\n", 0), 0u)
        << dialogs->MessageTexts()[0];
    EXPECT_NE(dialogs->MessageTexts()[0].find(NoRoomText(disk.Folder())), std::string::npos) << dialogs->MessageTexts()[0];
    EXPECT_EQ(dialogs->Shown()[0].Type, mtWarning);
    EXPECT_EQ(ProjectCount, 1);
    EXPECT_EQ(BackgroundBitmap.Width(), 40);
}

TEST_F(Projects, APictureWithTransparencyOpensOnWhiteOnlyWhenThePersonAgrees) {
    // Made with ImageMagick: a 4x2 picture whose left half is red at 60 % opacity and whose
    // right half is fully transparent; the same in TIFF with its alpha, and in a Photoshop
    // document whose merged picture has no alpha (black where it is transparent) and whose
    // only layer carries the transparency.
    const std::string png = pictures + "see-through.png", tif = pictures + "see-through.tif",
                      psd = pictures + "see-through.psd";
    for (const auto& [file, format] : {std::pair{png, "PNG32:"}, std::pair{tif, "TIFF:"}, std::pair{psd, "PSD:"}})
        zt_test::RunRequired("convert -size 2x2 xc:'rgba(255,0,0,0.6)' -size 2x2 xc:none +append " +
                             std::string(format) + "'" + file + "'");
    const std::string opaque = Picture("opaque.bmp", 4, 2, 90);
    for (const std::string& file : {png, tif, psd}) {
        SCOPED_TRACE(file);
        const size_t before = dialogs->Shown().size();
        dialogs->Answer(mrNo);
        Open({file});
        EXPECT_EQ(ProjectCount, 0);
        ASSERT_EQ(dialogs->MessageTexts().size(), before + 1);
        EXPECT_EQ(dialogs->MessageTexts().back(), "\"" + fs::path(file).filename().string() +
                                                   "\" has transparent areas. The editor shows them on white, and a "
                                                   "save writes them white, without transparency. Open it anyway?");
        dialogs->Answer(mrYes);
        Open({file});
        ASSERT_EQ(ProjectCount, 1);
        // 60 % red over white: 255 * 0.4 = 102 in green and blue (ImageMagick stores 153 of 255).
        const uint8_t* left = BackgroundBitmap.ScanLine(0);
        EXPECT_EQ(left[2], 255);
        EXPECT_EQ(left[1], 102);
        EXPECT_EQ(left[0], 102);
        const uint8_t* right = BackgroundBitmap.ScanLine(1) + 3 * 3;
        EXPECT_EQ(right[0], 255);
        EXPECT_EQ(right[1], 255);
        EXPECT_EQ(right[2], 255);
        EXPECT_EQ(dialogs->MessageTexts().size(), before + 2);
        W().ProjectsArea().CloseAll1Click();
    }
    const size_t before = dialogs->Shown().size();
    Open({opaque});  // a picture without transparency asks nothing
    EXPECT_EQ(ProjectCount, 1);
    EXPECT_EQ(dialogs->Shown().size(), before);
}

TEST_F(Projects, AProjectWithLayersFarBeyondThePictureIsRefusedByNameAndTheCurrentOneStays) {
    Open({Picture("a.bmp", 40, 30, 90)});
    const std::string zvp = pictures + "far-layers.zvp";
    fs::copy_file(std::string(ZT_TEST_DATA_DIR) + "/hardening/far-layers.zvp", zvp);
    fs::copy_file(std::string(ZT_TEST_DATA_DIR) + "/hardening/far-layers.dat", pictures + "far-layers.dat");
    dialogs->Answer(mrOk);
    Open({zvp});
    EXPECT_EQ(dialogs->MessageTexts(),
              std::vector<std::string>{"Couldnt open file: " + zvp +
                                       "\nThe project index holds an invalid layer position: 2147483000"});
    EXPECT_EQ(ProjectCount, 1);
    EXPECT_EQ(BackgroundBitmap.Width(), 40);
}

TEST_F(Projects, AFileThatCannotBeReadShowsOneErrorAndKeepsTheCurrentProjectLive) {
    Open({Picture("a.bmp", 40, 30, 90)});
    std::ofstream(pictures + "broken.jpg") << "no picture";
    std::ofstream(pictures + "broken.zvp") << "no project";
    dialogs->Answer(mrOk);
    dialogs->Answer(mrOk);
    Open({pictures + "broken.jpg", pictures + "broken.zvp"});
    const std::vector<std::string> texts = dialogs->MessageTexts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].rfind("Couldnt open file: " + pictures + "broken.jpg", 0), 0u);
    EXPECT_EQ(texts[1], "Couldnt open file: " + pictures + "broken.zvp");  // it has no index
    EXPECT_EQ(ProjectCount, 1);
    EXPECT_TRUE(PictureLoaded);
    EXPECT_EQ(BackgroundBitmap.Width(), 40);
    EXPECT_FALSE(fs::exists(ProjectFolderName(1)));
    EXPECT_EQ(TabTexts(W()), std::vector<std::string>{" a.bmp"});
}

TEST_F(Projects, AParkedProjectComesBackWithItsViewToolGridAndUndoHistory) {
    const std::string a = Picture("a.bmp", 40, 30, 90);
    Open({a});
    WaitForWriters();
    SaveUndoStep(0);
    WaitForWriters();
    ASSERT_TRUE(UndoRing.CanUndo());
    BackgroundBitmap.ScanLine(0)[0] = 7;  // the edit the undo step was taken for
    TBitmap edited;
    edited.Assign(BackgroundBitmap);
    W().CanvasView().SetZoom(2.5);
    ScrollX = 5;
    ScrollY = -3;
    WorkAreaLeft = 1, WorkAreaTop = 2, WorkAreaRight = 30, WorkAreaBottom = 20;
    CurrentTool = 7;
    // The grid is drawn on every later canvas of this test program unless it is put back.
    const zt_test::TScopedValue grid(ShowGrid, true);
    const zt_test::TScopedValue gridStep(GridStepX, 8);
    ProjectSaved = false;
    TBitmap selection;
    NewSelectionPicture(selection);
    selection.ScanLine(3)[4] = 0;
    selection.SaveToFile(SelectionPictureFile());
    SelectionActive = true;

    Open({Picture("b.bmp", 20, 10, 200)});
    ASSERT_EQ(ProjectCount, 2);
    EXPECT_EQ(TabTexts(W()), (std::vector<std::string>{" a.bmp", " b.bmp"}));
    for (const char* file : {"environment.dat", "project1.dat", "$initial.bmp", "$undu1.bmp", "maskobj.bmp",
                             "$$$$$$$$$background$$$$$$$$$.bmp"})
        EXPECT_TRUE(fs::exists(Parked(1, file))) << file;
    zt_test::RequireToolOf("file");
    EXPECT_EQ(CommandText("wc -l < " + Quoted(Parked(1, "environment.dat"))), "750");
    EXPECT_NE(CommandText("file " + Quoted(Parked(1, "project1.dat"))).find("CRLF"), std::string::npos);
    EXPECT_FALSE(fs::exists(WorkDir + "$undu1.bmp"));
    EXPECT_FALSE(fs::exists(WorkDir + "maskobj.bmp"));
    EXPECT_FALSE(UndoRing.CanUndo());
    EXPECT_FALSE(SelectionActive);
    EXPECT_EQ(ZoomFactor, 1.0);
    EXPECT_TRUE(W().AnyProjectUnsaved());  // the parked project keeps its flag

    W().ProjectsArea().ProjectTabs->setCurrentIndex(0);  // the user picks the first tab
    EXPECT_EQ(CurrentProject, 1);
    EXPECT_EQ(CurrentFileName, a);
    EXPECT_TRUE(SamePixels(BackgroundBitmap, edited));
    EXPECT_EQ(ZoomFactor, 2.5);
    EXPECT_EQ(ScrollX, 5);
    EXPECT_EQ(ScrollY, -3);
    EXPECT_EQ(std::vector<int32_t>({WorkAreaLeft, WorkAreaTop, WorkAreaRight, WorkAreaBottom}),
              std::vector<int32_t>({1, 2, 30, 20}));
    EXPECT_EQ(CurrentTool, 7);
    EXPECT_TRUE(ShowGrid);
    EXPECT_EQ(GridStepX, 8);
    EXPECT_FALSE(ProjectSaved);
    EXPECT_TRUE(SelectionActive);
    EXPECT_EQ(SelectionMask[4][3], 1);
    EXPECT_EQ(SelectionMask[5][3], 0);
    EXPECT_TRUE(UndoRing.CanUndo());
    EXPECT_TRUE(W().EditingArea().Undo2->isEnabled());
    EXPECT_TRUE(fs::exists(Parked(2, "environment.dat")));
    WaitForWriters();
    EXPECT_TRUE(fs::exists(WorkDir + "$initial.bmp"));

    W().EditingArea().Undo2Click();  // the history came back with the project
    WaitForWriters();
    EXPECT_EQ(BackgroundBitmap.ScanLine(0)[0], 90);
}

// The label beside the picture names the current layer of the project on show, whichever
// way that project came up.
TEST_F(Projects, TheCurrentLayerLabelNamesTheLayerOfEveryProjectThatComesUp) {
    const auto label = [this] { return W().CanvasView().Label_layer->text().toStdString(); };
    const std::string clouds = LayerLabelText("Clouds over the hills");
    Open({Picture("a.bmp", 40, 30, 90)});
    EXPECT_EQ(label(), "Background") << "a picture opens on its background";
    EXPECT_FALSE(W().CanvasView().Label_layer->font().italic());
    AddLayer("Clouds over the hills", 6, 5, 50);
    W().EditingArea().SelectImageLayer(1);
    ASSERT_EQ(label(), clouds);
    const std::string zvp = folders.Root() + "clouds.zvp";
    ASSERT_TRUE(W().ProjectsArea().SaveProjectFile(zvp));

    Open({Picture("b.bmp", 20, 10, 200)});
    EXPECT_EQ(label(), "Background") << "the new picture, not the layer of the one before";
    W().ProjectsArea().ProjectTabs->setCurrentIndex(0);
    ASSERT_EQ(CurrentProject, 1);
    EXPECT_EQ(label(), clouds) << "the first project comes back on its layer";
    W().ProjectsArea().ProjectTabs->setCurrentIndex(1);
    EXPECT_EQ(label(), "Background");

    W().ProjectsArea().ProjectTabs->setCurrentIndex(0);
    Open({zvp});
    ASSERT_EQ(ProjectCount, 3);
    EXPECT_EQ(LayerCount, 1);
    EXPECT_EQ(label(), "Background") << "a project file opens on its background";
    ProjectSaved = true;
    ASSERT_TRUE(W().ProjectsArea().CloseCurrentProject());  // the second project comes up in its place
    EXPECT_EQ(CurrentProject, 2);
    EXPECT_EQ(label(), "Background");
    W().ProjectsArea().ProjectTabs->setCurrentIndex(0);
    ProjectSaved = true;
    ASSERT_TRUE(W().ProjectsArea().CloseCurrentProject());
    EXPECT_EQ(label(), "Background");
}

TEST_F(Projects, TheZoomTravelsAsAPercentRoundedHalfToEven) {
    Open({Picture("a.bmp", 40, 30, 90), Picture("b.bmp", 20, 10, 200)});
    const struct {
        double zoom;
        std::string line;
        double restored;
    } cases[] = {{0.125, "12", 0.12}, {0.375, "38", 0.38}, {2.5, "250", 2.5}};
    for (const auto& c : cases) {
        W().ProjectsArea().ProjectTabs->setCurrentIndex(0);
        W().CanvasView().SetZoom(c.zoom);
        W().ProjectsArea().ProjectTabs->setCurrentIndex(1);  // parks the first project
        std::ifstream in(Parked(1, "environment.dat"), std::ios::binary);
        std::string line;
        for (int i = 0; i <= 10; ++i) std::getline(in, line);
        EXPECT_EQ(line, c.line + "\r") << c.zoom;
        W().ProjectsArea().ProjectTabs->setCurrentIndex(0);
        EXPECT_DOUBLE_EQ(ZoomFactor, c.restored) << c.zoom;
    }
}

TEST_F(Projects, AParkedProjectWhoseBackgroundIsGoneShowsTheCouldNotOpenPicture) {
    Open({Picture("a.bmp", 40, 30, 90), Picture("b.bmp", 20, 10, 200)});
    ASSERT_TRUE(fs::remove(Parked(1, "$$$$$$$$$background$$$$$$$$$.bmp")));
    W().ProjectsArea().ProjectTabs->setCurrentIndex(0);
    ASSERT_EQ(CurrentProject, 1);
    ASSERT_EQ(BackgroundBitmap.Width(), 500);
    ASSERT_EQ(BackgroundBitmap.Height(), 500);
    // White, with the message written from the top and the file name from row 30.
    const auto inked = [](int32_t top, int32_t bottom) {
        int32_t dark = 0;
        for (int32_t y = top; y < bottom; ++y)
            for (int32_t x = 0; x < 500 * 3; ++x) dark += BackgroundBitmap.ScanLine(y)[x] < 128;
        return dark;
    };
    EXPECT_GT(inked(0, 28), 0);
    EXPECT_GT(inked(30, 58), 0);
    EXPECT_EQ(inked(60, 500), 0);
    EXPECT_EQ(BackgroundBitmap.ScanLine(499)[1497], 255);
}

TEST_F(Projects, SelectionUndoFilesOfTheWholeRingTravelWithTheParkedProject) {
    Open({Picture("a.bmp", 10, 10, 1)});
    TBitmap selection;
    NewSelectionPicture(selection);
    selection.SaveToFile(SelectionPictureFile());
    for (int i = 0; i < 12; ++i) SaveSelectionUndoStep();  // goes round the whole ring
    const auto held = [](const std::string& folder) {
        std::vector<int> steps;
        for (int k = 1; k <= 12; ++k)
            if (fs::exists(folder + "$undumask" + std::to_string(k) + ".bmp")) steps.push_back(k);
        return steps;
    };
    const std::vector<int> before = held(WorkDir);
    ASSERT_FALSE(before.empty());
    EXPECT_EQ(before.back(), 10);
    Open({Picture("b.bmp", 10, 10, 2)});
    EXPECT_EQ(held(Parked(1, "")), before);
    EXPECT_TRUE(held(WorkDir).empty());
    W().ProjectsArea().ProjectTabs->setCurrentIndex(0);
    EXPECT_EQ(held(WorkDir), before);
}

TEST_F(Projects, ClosingTheFirstOfThreeRenumbersTheOthersAndTheirTabs) {
    Open({Picture("a.bmp", 10, 10, 1), Picture("b.bmp", 11, 10, 2), Picture("c.bmp", 12, 10, 3)});
    ASSERT_EQ(CurrentProject, 3);
    W().ProjectsArea().ProjectTabs->setCurrentIndex(0);
    ASSERT_EQ(CurrentProject, 1);
    ASSERT_TRUE(W().ProjectsArea().CloseCurrentProject());
    EXPECT_EQ(ProjectCount, 2);
    EXPECT_EQ(CurrentProject, 1);
    EXPECT_EQ(CurrentFileName, pictures + "b.bmp");
    EXPECT_EQ(BackgroundBitmap.Width(), 11);
    EXPECT_EQ(TabTexts(W()), (std::vector<std::string>{" b.bmp", " c.bmp"}));
    EXPECT_EQ(W().ProjectsArea().ProjectTabs->currentIndex(), 0);
    EXPECT_TRUE(fs::exists(Parked(2, "project2.dat")));  // c.bmp's folder, renamed inside too
    EXPECT_FALSE(fs::exists(ProjectFolderName(3)));
    W().ProjectsArea().ProjectTabs->setCurrentIndex(1);
    EXPECT_EQ(CurrentFileName, pictures + "c.bmp");
    EXPECT_EQ(BackgroundBitmap.Width(), 12);
}

TEST_F(Projects, ClosingTheLastOfThreeMakesTheSecondCurrentAndTheOnlyOneEndsEditing) {
    Open({Picture("a.bmp", 10, 10, 1), Picture("b.bmp", 11, 10, 2), Picture("c.bmp", 12, 10, 3)});
    ASSERT_TRUE(W().ProjectsArea().CloseCurrentProject());
    EXPECT_EQ(CurrentProject, 2);
    EXPECT_EQ(CurrentFileName, pictures + "b.bmp");
    EXPECT_EQ(TabTexts(W()), (std::vector<std::string>{" a.bmp", " b.bmp"}));
    Open({Picture("d.bmp", 13, 10, 4)});
    W().ProjectsArea().ProjectTabs->setCurrentIndex(1);
    ASSERT_TRUE(W().ProjectsArea().CloseCurrentProject());  // the one before a closed middle project comes next
    EXPECT_EQ(CurrentProject, 1);
    EXPECT_EQ(CurrentFileName, pictures + "a.bmp");
    EXPECT_EQ(TabTexts(W()), (std::vector<std::string>{" a.bmp", " d.bmp"}));
    W().ProjectsArea().CloseAll1Click();
    EXPECT_EQ(ProjectCount, 0);
    EXPECT_EQ(CurrentProject, 0);
    EXPECT_EQ(W().ProjectsArea().ProjectTabs, nullptr);
    EXPECT_FALSE(PictureLoaded);
    EXPECT_FALSE(W().ProjectsArea().SaveZarvoProject1->isEnabled());
    EXPECT_FALSE(W().ProjectsArea().CloseFile1->isEnabled());
    EXPECT_EQ(W().windowTitle().toStdString(), "Zarvo Trelvane v. 6.0.11 ");
    EXPECT_FALSE(W().ProjectsArea().CloseCurrentProject());
    EXPECT_TRUE(dialogs->Shown().empty());
    for (const auto& entry : fs::directory_iterator(WorkDir))
        EXPECT_EQ(entry.path().filename().string().rfind("project", 0), std::string::npos) << entry.path();
}

TEST_F(Projects, AnUnsavedProjectIsClosedOnlyWhenTheUserSaysYes) {
    Open({Picture("a.bmp", 10, 10, 1)});
    ProjectSaved = false;
    dialogs->Answer(mrNo);
    EXPECT_FALSE(W().ProjectsArea().CloseCurrentProject());
    EXPECT_EQ(ProjectCount, 1);
    dialogs->Answer(mrYes);
    EXPECT_TRUE(W().ProjectsArea().CloseCurrentProject());
    EXPECT_EQ(dialogs->MessageTexts(), std::vector<std::string>(2, "File was not saved!: Close without saving ?"));
    EXPECT_EQ(dialogs->Shown()[0].DefaultButton, mbNo);  // Enter keeps the picture open
}

TEST_F(Projects, ASavedProjectSplitsIntoItsBitmapsAndOpensAgainWithItsLayers) {
    Open({Picture("a.bmp", 40, 30, 90)});
    AddLayer("../../escape/sky", 6, 5, 50);
    AddLayer("Sky", 4, 3, 60);  // differs from the first only by case, once cleaned
    TextLayerCount = 1;
    TextLayerText[1] = "two\nlines";
    TextLayerFontName[1] = "Sans";
    TextLayerVisible[1] = false;
    PictureDpiX = 300;
    PictureDpiY = 200;
    ProjectSaved = false;
    fs::create_directories(folders.Root() + "saved");
    dialogs->ChooseFiles(TDialogKind::SaveFile, {folders.Root() + "saved/mine.png"});
    W().ProjectsArea().SaveZarvoProject1Click();
    const std::string zvp = folders.Root() + "saved/mine.zvp";
    ASSERT_TRUE(fs::exists(zvp));
    EXPECT_TRUE(ProjectSaved);
    EXPECT_EQ(CurrentFileName, "mine.png");
    EXPECT_EQ(TabTexts(W()), std::vector<std::string>{"mine.png"});
    EXPECT_EQ(W().ProjectsArea().LastProjectsFolder, folders.Root() + "saved");

    const std::vector<std::string> index = IndexLines(folders.Root() + "saved/mine.dat");
    ASSERT_EQ(index.size(), 8u + 2 * 9 + 12);
    EXPECT_EQ(std::vector<std::string>(index.begin(), index.begin() + 8),
              (std::vector<std::string>{"3", "40", "30", "300", "200", index[5], "2", "1"}));
    EXPECT_EQ(index[8], "../../escape/sky");
    EXPECT_EQ(index[16], "true");
    EXPECT_EQ(index[26], "two\\nlines");
    EXPECT_EQ(index.back(), "false");
    // python3 cuts the file by the index's lengths; ImageMagick names each part.
    const std::string parts = folders.Root() + "part";
    zt_test::RunRequired("python3 -c \"import sys; d=open(sys.argv[1],'rb').read(); o=0\n"
                         "for i,n in enumerate(map(int,sys.argv[3:])):\n"
                         "  open(sys.argv[2]+str(i)+'.bmp','wb').write(d[o:o+n]); o+=n\n"
                         "assert o==len(d)\" " +
                         Quoted(zvp) + " " + Quoted(parts) + " " + index[5] + " " + index[11] + " " + index[20]);
    zt_test::RequireToolOf("identify");
    EXPECT_EQ(CommandText("identify -format '%m %wx%h' " + Quoted(parts + "0.bmp")), "BMP3 40x30");
    EXPECT_EQ(CommandText("identify -format '%m %wx%h' " + Quoted(parts + "1.bmp")), "BMP3 6x5");
    EXPECT_EQ(CommandText("identify -format '%m %wx%h' " + Quoted(parts + "2.bmp")), "BMP3 4x3");

    // Opened again under a name in capitals: a project file, read as a new project.
    fs::copy_file(zvp, folders.Root() + "saved/COPY.ZVP");
    std::vector<std::string> copy = index;  // "True" in another case reads as hidden
    copy[16] = copy.back() = "True";
    std::string copyText;
    for (const std::string& line : copy) copyText += line + "\r\n";
    std::ofstream(folders.Root() + "saved/COPY.dat", std::ios::binary) << copyText;
    dialogs->ChooseFiles(TDialogKind::OpenFile, {folders.Root() + "saved/COPY.ZVP"});
    W().ProjectsArea().OpenZarvoProject1Click();
    ASSERT_EQ(ProjectCount, 2);
    EXPECT_EQ(CurrentFileName, folders.Root() + "saved/COPY.ZVP");
    ASSERT_EQ(LayerCount, 2);
    EXPECT_EQ(LayerNames[1], "../../escape/sky");
    EXPECT_EQ(LayerNames[2], "Sky");
    EXPECT_EQ(TextLayerText[1], "two\nlines");
    EXPECT_FALSE(TextLayerVisible[1]);
    EXPECT_FALSE(LayerVisible[1]);
    EXPECT_TRUE(LayerVisible[2]);
    EXPECT_EQ(LayerTransparency[1], 25);
    EXPECT_EQ(LayerBlendMode[2], 4);
    EXPECT_EQ(PictureDpiX, 300);
    TBitmap layer;
    LoadLayerBitmap(false, 1, layer);
    EXPECT_EQ(layer.Width(), 6);
    EXPECT_EQ(layer.ScanLine(0)[3], 40);
    EXPECT_EQ(fs::path(LayerFilePath(1)).parent_path(), fs::path(WorkDir).parent_path());
    EXPECT_NE(LayerFilePath(1), LayerFilePath(2));
    EXPECT_FALSE(fs::exists(folders.Root() + "escape"));
    ASSERT_EQ(dialogs->Shown().size(), 2u);  // the save and the open dialog only
    EXPECT_EQ(dialogs->Shown()[0].File.Filter, "Zarvo 4.0 Project|*.zvp");
    EXPECT_EQ(dialogs->Shown()[1].File.Filter, "Zarvo 4.0 Projects|*.zvp");
    EXPECT_EQ(dialogs->Shown()[1].File.InitialDir, folders.Root() + "saved");
}

TEST_F(Projects, AProjectWithoutLayersIsOneBitmapWhoseSizeStandsOnLineSix) {
    Open({Picture("a.bmp", 40, 30, 90)});
    const std::string zvp = folders.Root() + "p.zvp";
    ASSERT_TRUE(W().ProjectsArea().SaveProjectFile(zvp));
    const std::vector<std::string> index = IndexLines(folders.Root() + "p.dat");
    ASSERT_EQ(index.size(), 8u);
    EXPECT_EQ(index[5], std::to_string(fs::file_size(zvp)));
    zt_test::RequireToolOf("identify");
    EXPECT_EQ(CommandText("identify -format '%m %wx%h %z' " + Quoted(zvp)), "BMP3 40x30 8");
}

TEST_F(Projects, AVersionTwoProjectKeepsTheCurrentResolution) {
    Open({Picture("a.bmp", 40, 30, 90)});
    PictureDpiX = 300;
    const std::string zvp = folders.Root() + "p.zvp";
    ASSERT_TRUE(W().ProjectsArea().SaveProjectFile(zvp));
    std::vector<std::string> index = IndexLines(folders.Root() + "p.dat");
    index[0] = "2";
    index.erase(index.begin() + 3, index.begin() + 5);
    std::string text;
    for (const std::string& line : index) text += line + "\r\n";
    std::ofstream(folders.Root() + "p.dat", std::ios::binary | std::ios::trunc) << text;
    PictureDpiX = PictureDpiY = 123;
    Open({zvp});
    ASSERT_EQ(ProjectCount, 2);
    EXPECT_EQ(PictureDpiX, 123);
    EXPECT_EQ(PictureDpiY, 123);
    EXPECT_EQ(BackgroundBitmap.Width(), 40);
}

TEST_F(Projects, ASaveThatFailsKeepsTheOldFilesAndTheProjectUnsaved) {
    Open({Picture("a.bmp", 400, 300, 90)});
    WaitForWriters();
    const std::string zvp = folders.Root() + "p.zvp";
    std::ofstream(zvp) << "old project";
    std::ofstream(folders.Root() + "p.dat") << "old index";
    ProjectSaved = false;
    dialogs->ChooseFiles(TDialogKind::SaveFile, {folders.Root() + "p.zvp"});
    dialogs->Answer(mrYes);
    {
        TFileSizeLimit full(4096);
        EXPECT_ANY_THROW(W().ProjectsArea().SaveZarvoProject1Click());
    }
    EXPECT_FALSE(ProjectSaved);
    EXPECT_EQ(TTestUserFolders::ReadAll(zvp), "old project");
    EXPECT_EQ(TTestUserFolders::ReadAll(folders.Root() + "p.dat"), "old index");
    ASSERT_EQ(dialogs->MessageTexts().size(), 1u);
    EXPECT_EQ(dialogs->MessageTexts()[0], "File already exists: do you want to overwrite it?\n" + zvp + "\n" +
                                              folders.Root() + "p.dat");
    EXPECT_EQ(TabTexts(W()), std::vector<std::string>{" a.bmp"});
    dialogs->Answer(mrOk);  // an index that cannot be created: nothing is written
    EXPECT_FALSE(W().ProjectsArea().SaveProjectFile(folders.Root() + "missing/p.zvp"));
    EXPECT_EQ(dialogs->MessageTexts().back(), "Cannot create project file");
    EXPECT_FALSE(fs::exists(folders.Root() + "missing"));
}

TEST_F(Projects, ParkingThatCannotWriteItsFilesLeavesTheProjectLive) {
    Open({Picture("a.bmp", 40, 30, 90)});
    WaitForWriters();
    const std::string b = Picture("b.bmp", 20, 10, 200);
    dialogs->Answer(mrOk);
    {
        TFileSizeLimit full(1000);  // "environment.dat" needs more
        Open({b});
    }
    EXPECT_EQ(dialogs->MessageTexts(), std::vector<std::string>{"Cannot create project file"});
    EXPECT_EQ(ProjectCount, 1);
    EXPECT_TRUE(PictureLoaded);
    EXPECT_EQ(CurrentFileName, pictures + "a.bmp");
    EXPECT_TRUE(fs::exists(WorkDir + "$initial.bmp"));
    EXPECT_FALSE(fs::exists(ProjectFolderName(1)));
}

TEST_F(Projects, ANewerIndexShowsItsMessageAndOpensNothing) {
    const std::string zvp = folders.Root() + "new.zvp";
    std::ofstream(zvp) << "BM";
    std::ofstream(folders.Root() + "new.dat") << "4\r\n40\r\n30\r\n";
    dialogs->Answer(mrOk);
    Open({zvp});
    EXPECT_EQ(dialogs->MessageTexts(),
              std::vector<std::string>{"Cannot Open; this File was created with a version of Zarvo Trelvane newer than "
                                       "this one : please download the most recent version from our site: "
                                       "https://www.kestrova.example/"});
    EXPECT_EQ(ProjectCount, 0);
}

TEST_F(Projects, HandedOverNamesOpenOnceAndAnEmptyEntryIsSkipped) {
    // A name holding the old separator opens as itself, not as the file before the ";".
    const std::string a = Picture("-a;b.bmp", 10, 10, 1), b = Picture("b.bmp", 10, 10, 2);
    Picture("-a", 10, 10, 3);
    std::ofstream(pictures + "x.zvpx") << "not a picture";
    W().WMCopyData(Names({a, "", b}));
    EXPECT_EQ(QueuedFiles.size(), 3u);
    W().Timer_CheckParametersQueTimer();
    EXPECT_EQ(TabTexts(W()), (std::vector<std::string>{" -a;b.bmp", " b.bmp"}));
    EXPECT_FALSE(W().Timer_CheckParametersQue->isActive());
    // An extension that only begins like a project's is a picture, which fails once.
    dialogs->Answer(mrOk);
    W().WMCopyData(Names({pictures + "x.zvpx"}));
    W().Timer_CheckParametersQueTimer();
    W().Timer_CheckParametersQueTimer();
    EXPECT_EQ(dialogs->MessageTexts().size(), 1u);
    EXPECT_EQ(dialogs->MessageTexts()[0].rfind("Couldnt open file: " + pictures + "x.zvpx", 0), 0u);
    EXPECT_EQ(ProjectCount, 2);
}

TEST_F(Projects, AFolderHandedOverByALaterStartIsRefusedWithAWord) {
    const std::string a = Picture("a.bmp", 10, 10, 1);
    dialogs->Answer(mrOk);
    // What a later start sends for "zarvo <folder> <picture>".
    W().WMCopyData(HandOverText({pictures, a}));
    W().Timer_CheckParametersQueTimer();
    const std::string folder = std::filesystem::path(pictures).lexically_normal().string();
    EXPECT_EQ(dialogs->MessageTexts(),
              std::vector<std::string>{"Not opened:\n\"" + folder + "\" is a folder, not a picture file."});
    EXPECT_EQ(TabTexts(W()), std::vector<std::string>{" a.bmp"});
}

// The opened picture is handed to the project without a copy and its copy as loaded is
// written behind the first paint: an edit made at once must reach neither that copy nor the
// file, and "Revert to Original" chosen before the copy is on disk brings back every byte.
TEST_F(Projects, AnEditRightAfterOpeningLeavesTheCopyAsLoadedAndRevertBringsBackEveryByte) {
    TBitmap picture;
    SolidPicture(picture, 13, 7, 0, 0, 0);  // 39 bytes a row, padded to 40
    for (int32_t y = 0; y < 7; ++y)
        for (int32_t x = 0; x < 39; ++x) picture.ScanLine(y)[x] = static_cast<uint8_t>(x * 7 + y * 29);
    picture.SaveToFile(pictures + "varied.bmp");
    const auto bmpForm = [](const TBitmap& bitmap) {
        TMemoryStream stream;
        bitmap.SaveToStream(stream);
        return std::vector<uint8_t>(stream.Memory(), stream.Memory() + stream.Size());
    };
    const std::vector<uint8_t> asLoaded = bmpForm(picture);

    Open({pictures + "varied.bmp"});
    EXPECT_EQ(bmpForm(BackgroundBitmap), asLoaded);
    for (int32_t y = 0; y < 7; ++y) std::fill_n(BackgroundBitmap.ScanLine(y), 39, uint8_t{255});
    W().ProjectsArea().Revert1Click();  // no wait for the writers first
    EXPECT_EQ(bmpForm(BackgroundBitmap), asLoaded);
    WaitForWriters();
    std::ifstream initial(WorkDir + "$initial.bmp", std::ios::binary);
    EXPECT_EQ(std::vector<uint8_t>(std::istreambuf_iterator<char>(initial), {}), asLoaded);
    TBitmap file;
    file.LoadFromFile(pictures + "varied.bmp");
    EXPECT_EQ(bmpForm(file), asLoaded);
}

// The picture named on the command line is read while the window is built. The start then
// opens exactly what the plain open gives (pixels, copy as loaded, the error of a damaged
// file), takes the reads once, and reads a file that changed since instead of showing the
// picture as it was.
TEST_F(Projects, ThePictureOfTheStartReadAheadOpensAsItsFileIsNow) {
    zt_test::RunRequired("convert -size 61x37 plasma:fractal -quality 90 '" + pictures + "start.jpg'");
    const auto bmpForm = [](const TBitmap& bitmap) {
        TMemoryStream stream;
        bitmap.SaveToStream(stream);
        return std::vector<uint8_t>(stream.Memory(), stream.Memory() + stream.Size());
    };
    const auto fileBytes = [](const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    };
    const auto whole = [](std::unique_ptr<TPictureReads> reads, TBitmap& bitmap) {
        int32_t dpi = 0;
        bool transparent = false;
        reads->TakeWhole(bitmap, dpi, transparent);
    };
    const std::string jpeg = pictures + "start.jpg";
    Open({jpeg});
    const std::vector<uint8_t> plain = bmpForm(BackgroundBitmap);
    ASSERT_EQ(BackgroundBitmap.Width(), 61);

    ReadPictureAhead({jpeg, Picture("second.bmp", 4, 4, 9)});
    Open({jpeg});
    EXPECT_EQ(ProjectCount, 2);
    EXPECT_EQ(bmpForm(BackgroundBitmap), plain);
    WaitForWriters();
    EXPECT_EQ(fileBytes(WorkDir + "$initial.bmp"), plain);
    TBitmap again;
    EXPECT_EQ(TakePictureReadAhead(jpeg), nullptr);  // the open took it
    ReadPictureAhead({jpeg});
    std::unique_ptr<TPictureReads> reads = TakePictureReadAhead(jpeg);
    ASSERT_NE(reads, nullptr);
    whole(std::move(reads), again);
    EXPECT_EQ(bmpForm(again), plain);
    EXPECT_EQ(TakePictureReadAhead(jpeg), nullptr);  // taken once only

    // Changed after the read began: the file as it is now opens.
    const std::string changing = Picture("changing.bmp", 5, 3, 40);
    ReadPictureAhead({changing});
    Picture("changing.bmp", 6, 3, 80);
    EXPECT_EQ(TakePictureReadAhead(changing), nullptr);
    ReadPictureAhead({Picture("changing.bmp", 5, 3, 40)});
    Picture("changing.bmp", 6, 3, 80);
    Open({changing});
    EXPECT_EQ(BackgroundBitmap.Width(), 6);
    EXPECT_EQ(BackgroundBitmap.ScanLine(0)[0], 80);

    // A damaged file says what the plain open says, once.
    {
        std::ofstream bad(pictures + "bad.jpg", std::ios::binary);
        bad << "not a picture at all";
    }
    dialogs->Answer(mrOk);
    Open({pictures + "bad.jpg"});
    ASSERT_EQ(dialogs->MessageTexts().size(), 1u);
    const std::string plainError = dialogs->MessageTexts()[0];
    dialogs->Answer(mrOk);
    ReadPictureAhead({pictures + "bad.jpg"});
    Open({pictures + "bad.jpg"});
    ASSERT_EQ(dialogs->MessageTexts().size(), 2u);
    EXPECT_EQ(dialogs->MessageTexts()[1], plainError);
    EXPECT_EQ(ProjectCount, 3);

    // Projects and camera RAW files (whose options are asked first) are not read ahead.
    for (const std::string& name : {Picture("p.zvp", 2, 2, 0), Picture("p.NEF", 2, 2, 0)}) {
        ReadPictureAhead({name});
        EXPECT_EQ(TakePictureReadAhead(name), nullptr) << name;
    }

    // Reads already held are kept; a list that opens without taking them lets them go.
    ReadPictureAhead({jpeg});
    ReadPictureAhead({changing});
    EXPECT_EQ(TakePictureReadAhead(changing), nullptr);
    ReadPictureAhead({jpeg});
    Open({changing});
    EXPECT_EQ(TakePictureReadAhead(jpeg), nullptr);
}

TEST_F(Projects, RevertBringsBackThePictureAsLoadedAndUndoBufferSizeIsAsked) {
    Open({Picture("a.bmp", 10, 10, 33)});
    WaitForWriters();
    BackgroundBitmap.ScanLine(5)[5] = 250;
    W().ProjectsArea().Revert1Click();
    EXPECT_EQ(BackgroundBitmap.ScanLine(5)[5], 33);
    dialogs->AnswerValues({30});
    W().ProjectsArea().NumberofUndo1Click();
    EXPECT_EQ(UndoRing.Size(), 30);
    EXPECT_EQ(W().ProjectsArea().NumberofUndo1->text().toStdString(), "Undo Buffer (30)..");
    ASSERT_EQ(dialogs->Shown().size(), 1u);
    EXPECT_EQ(dialogs->Shown()[0].Caption, "Undo Buffer size for current project");
    ASSERT_EQ(dialogs->Shown()[0].Query.Values.size(), 1u);
    const TQueryValue asked = dialogs->Shown()[0].Query.Values[0];  // a new project starts at 60
    EXPECT_EQ(std::vector<double>({asked.MinValue, asked.MaxValue, asked.Increment, asked.Value}),
              std::vector<double>({1, 120, 1, 60}));
    dialogs->Answer(mrOk);
    W().ProjectsArea().Version1Click();
    EXPECT_EQ(dialogs->MessageTexts(), std::vector<std::string>{"Version 6.0.11"});
}

TEST_F(Projects, ClosingTheEditorWithUnchangedPicturesAsksNothingAndRemovesTheWorkFolder) {
    Open({Picture("a.bmp", 10, 10, 1), Picture("b.bmp", 10, 10, 2)});
    EXPECT_FALSE(W().AnyProjectUnsaved());
    const std::string work = WorkDir;
    W().close();
    EXPECT_FALSE(fs::exists(work));
    EXPECT_TRUE(dialogs->Shown().empty());
}

TEST_F(Projects, RendersTheWindowWithTabsToPngForReview) {
    RegWriteBool("Options_Layout", "MainForm_maximized", false);
    RegWriteInteger("Options_Layout", "MainForm_w", 700);
    // Above the window's least height, which the two-line captions of the correction bar set.
    RegWriteInteger("Options_Layout", "MainForm_h", 540);
    Open({Picture("first picture.bmp", 300, 200, 180), Picture("a rather long file name of a picture.bmp", 80, 60, 40)});
    W().show();
    // The canvas follows the placed window's size, and the tool bars take their lines after it.
    QApplication::processEvents();
    QApplication::processEvents();
    const QImage image = SaveWindowPng(W(), std::string(ZT_REVIEW_DIR) + "/main_window_tabs.png");
    EXPECT_EQ(image.size(), QSize(700, 540));
}

namespace {

// How many pixels of the canvas as the screen shows it have this grey.
int CanvasPixelsOfGrey(TFormMain_Zarvo& w, uint8_t grey) {
    QApplication::processEvents();
    const QImage shown = w.CanvasView().Image1->grab().toImage().convertToFormat(QImage::Format_RGB32);
    int n = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x) n += shown.pixel(x, y) == qRgb(grey, grey, grey);
    return n;
}

// A main window whose composition fails, as it does on a layer the editor cannot draw.
class TFailingComposition : public TFormMain_Zarvo {
public:
    bool fail = false;
    void ComposeLayers() override {
        if (fail) throw EInOutError("the layers cannot be drawn");
        TFormMain_Zarvo::ComposeLayers();
    }
};

}  // namespace

TEST_F(Projects, UndoAndRedoShowTheRestoredPictureOnTheCanvas) {
    RegWriteBool("Options_Layout", "MainForm_maximized", false);
    RegWriteInteger("Options_Layout", "MainForm_w", 500);
    RegWriteInteger("Options_Layout", "MainForm_h", 400);
    W().show();
    Open({Picture("a.bmp", 40, 30, 90)});
    // What the frames and guides over the picture leave of it.
    const int kInside = CanvasPixelsOfGrey(W(), 90);
    ASSERT_GT(kInside, 40 * 30 / 2);
    // An edit of the background as a command makes it: the step first, then the pixels.
    SaveUndoStep(0);
    SolidPicture(BackgroundBitmap, 40, 30, 200, 200, 200);
    SetLayerCacheState(false, 0, 0);
    W().CanvasView().RedrawCanvas(true, false);
    ASSERT_EQ(CanvasPixelsOfGrey(W(), 200), kInside);

    ASSERT_TRUE(W().EditingArea().Undo2->isEnabled());
    W().EditingArea().Undo2->trigger();
    EXPECT_EQ(CanvasPixelsOfGrey(W(), 90), kInside);
    EXPECT_EQ(CanvasPixelsOfGrey(W(), 200), 0);
    EXPECT_TRUE(W().EditingArea().Redo2->isEnabled());
    WaitForWriters();
    W().EditingArea().Redo2->trigger();
    EXPECT_EQ(CanvasPixelsOfGrey(W(), 200), kInside);
    EXPECT_EQ(CanvasPixelsOfGrey(W(), 90), 0);
}

TEST_F(Projects, ClosingTheLastProjectClearsTheCanvasHidesTheWindowsAndLeavesNothingToUndo) {
    RegWriteBool("Options_Layout", "MainForm_maximized", false);
    RegWriteInteger("Options_Layout", "MainForm_w", 500);
    RegWriteInteger("Options_Layout", "MainForm_h", 400);
    W().show();
    Open({Picture("a.bmp", 40, 30, 90)});
    SaveUndoStep(0);
    SolidPicture(BackgroundBitmap, 40, 30, 200, 200, 200);
    SetLayerCacheState(false, 0, 0);
    W().CanvasView().RedrawCanvas(true, false);
    WaitForWriters();
    ASSERT_TRUE(W().EditingArea().Undo2->isEnabled());
    W().FloatingArea().LayersWindow1->trigger();
    ASSERT_TRUE(Form22 && Form22->isVisible());

    ProjectSaved = true;
    ASSERT_TRUE(W().ProjectsArea().CloseCurrentProject());
    EXPECT_EQ(CanvasPixelsOfGrey(W(), 200), 0) << "the closed picture stays on the canvas";
    EXPECT_FALSE(Form22 && Form22->isVisible());
    EXPECT_FALSE(W().FloatingArea().LayersWindow1->isChecked());
    EXPECT_TRUE(W().Settings.LayersWindowVisible) << "the flag keeps the window for the next project";
    EXPECT_FALSE(W().EditingArea().Undo2->isEnabled());
    EXPECT_FALSE(W().EditingArea().Redo2->isEnabled());
    W().EditingArea().Undo2Click();  // as a key or a leftover button would
    EXPECT_FALSE(PictureLoaded);
    EXPECT_TRUE(BackgroundBitmap.Empty() || BackgroundBitmap.Width() == 0);

    // The next picture brings the window back showing that picture at once.
    Open({Picture("b.bmp", 40, 30, 150)});
    ASSERT_TRUE(Form22 && Form22->isVisible());
    EXPECT_TRUE(W().FloatingArea().LayersWindow1->isChecked());
    const QImage preview = Form22->Image1->pixmap().toImage();
    ASSERT_FALSE(preview.isNull());
    EXPECT_EQ(preview.pixel(preview.width() / 2, preview.height() / 2), qRgb(150, 150, 150));
}

TEST_F(Projects, EveryHookOfTheUndoRingAndTheSelectionIsWiredByTheStartUp) {
    for (const auto& [name, set] : std::vector<std::pair<const char*, bool>>{
             {"SetUndoEnabled", bool(UndoHooks.SetUndoEnabled)},
             {"SetRedoEnabled", bool(UndoHooks.SetRedoEnabled)},
             {"ShowGauge", bool(UndoHooks.ShowGauge)},
             {"ShowHistorySlider", bool(UndoHooks.ShowHistorySlider)},
             {"SetEditingEnabled", bool(UndoHooks.SetEditingEnabled)},
             {"ApplyPendingLayerResize", bool(UndoHooks.ApplyPendingLayerResize)},
             {"InitPictureGeometry", bool(UndoHooks.InitPictureGeometry)},
             {"RedrawCanvas", bool(UndoHooks.RedrawCanvas)},
             {"SelectImageLayer", bool(UndoHooks.SelectImageLayer)},
             {"SetHourglass", bool(UndoHooks.SetHourglass)},
             {"ShowSelectionActive", bool(SelectionHooks.ShowSelectionActive)},
             {"SelectionMode", bool(SelectionHooks.SelectionMode)},
             {"SetSelectionModeQuietly", bool(SelectionHooks.SetSelectionModeQuietly)},
             {"SetUndoSelectionEnabled", bool(SelectionHooks.SetUndoSelectionEnabled)},
             {"SetRedoSelectionEnabled", bool(SelectionHooks.SetRedoSelectionEnabled)}})
        EXPECT_TRUE(set) << name;
    // An undo of a layer step selects the layer again and shows it as current.
    Open({Picture("a.bmp", 40, 30, 90)});
    AddLayer("Sky", 6, 5, 50);
    W().EditingArea().SelectImageLayer(5);
    EXPECT_EQ(CurrentLayer, 1);
    EXPECT_EQ(W().CanvasView().Label_layer->text().toStdString(), LayerLabelText("Sky"));
    W().EditingArea().SelectImageLayer(-1);
    EXPECT_EQ(CurrentLayer, 0);
    window.reset();
    EXPECT_FALSE(UndoHooks.RedrawCanvas);  // a window that is gone is never called
    window = std::make_unique<TFormMain_Zarvo>();
    StartMainWindow(*window);
}

TEST_F(Projects, AProjectWhoseCompositionFailsIsClosedAndTheOthersStayAsTheyWere) {
    window->ShutDownEditor();
    auto failing = std::make_unique<TFailingComposition>();
    TFailingComposition& w = *failing;
    window = std::move(failing);
    StartMainWindow(w);
    Open({Picture("a.bmp", 40, 30, 90)});
    const std::string b = Picture("b.bmp", 20, 10, 30);
    w.fail = true;
    dialogs->Answer(mrOk);
    Open({b});
    ASSERT_EQ(dialogs->MessageTexts(), std::vector<std::string>{"Couldnt open file: " + b + "\nthe layers cannot be drawn"});
    EXPECT_EQ(ProjectCount, 1);
    EXPECT_EQ(CurrentProject, 1);
    EXPECT_TRUE(PictureLoaded);
    EXPECT_EQ(CurrentFileName, pictures + "a.bmp");
    EXPECT_EQ(TabTexts(w), std::vector<std::string>{" a.bmp"});
    EXPECT_FALSE(fs::exists(ProjectFolderName(2)));
    // The project left is live and draws.
    w.fail = false;
    ComposedBitmap.SetSize(0, 0);
    ComposedValid = 0;
    w.CanvasView().RedrawCanvas(true, false);
    EXPECT_EQ(ComposedPicture().Width(), 40);

    // The only project: none is left, and editing is off.
    w.ProjectsArea().CloseAll1Click();
    w.fail = true;
    dialogs->Answer(mrOk);
    Open({b});
    EXPECT_EQ(ProjectCount, 0);
    EXPECT_FALSE(PictureLoaded);
    EXPECT_EQ(w.ProjectsArea().ProjectTabs, nullptr);
    EXPECT_FALSE(w.ProjectsArea().CloseFile1->isEnabled());
    for (const auto& entry : fs::directory_iterator(WorkDir))
        EXPECT_EQ(entry.path().filename().string().rfind("layer", 0), std::string::npos) << entry.path();
}

TEST_F(Projects, AProjectWithAVisibleTextLayerOpensShowingItsTextAndFrame) {
    Open({Picture("a.bmp", 160, 60, 200)});
    TextLayerCount = 1;
    CurrentTextLayer = 1;
    TextLayerText[1] = "Hello";
    TextLayerFontName[1] = "DejaVu Sans";
    TextLayerFontHeight[1] = 30;
    TextLayerFontWidth[1] = 0;
    TextLayerColor[1] = clBlack;
    TextLayerX[1] = 10;
    TextLayerY[1] = 5;
    TextLayerTransparency[1] = 0;
    TextLayerVisible[1] = true;
    const std::string zvp = folders.Root() + "text.zvp";
    ASSERT_TRUE(W().ProjectsArea().SaveProjectFile(zvp));
    TextLayerCount = 0;
    WaitForWriters();
    RegWriteBool("Options_Layout", "MainForm_maximized", false);
    Open({zvp});
    EXPECT_TRUE(dialogs->MessageTexts().empty());
    EXPECT_EQ(ProjectCount, 2);
    ASSERT_EQ(TextLayerCount, 1);
    TextLayersPageShown = true;
    W().CanvasView().RedrawCanvas(true, false);
    W().show();
    QApplication::processEvents();
    SaveWindowPng(W(), std::string(ZT_REVIEW_DIR) + "/main_window_text_layer.png");
    // The canvas shows the text in dark grey to black (the picture is light grey).
    const QImage shown = W().CanvasView().Image1->grab().toImage().convertToFormat(QImage::Format_RGB32);
    int32_t dark = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x) dark += qGray(shown.pixel(x, y)) < 100 ? 1 : 0;
    EXPECT_GT(dark, 30);
    // The text is in the composed picture, inside the size the renderer reported.
    EXPECT_GT(TextLayerWidth[1], 60);
    EXPECT_GT(TextLayerHeight[1], 25);
    int32_t inked = 0, outside = 0;
    for (int32_t y = 0; y < ComposedBitmap.Height(); ++y)
        for (int32_t x = 0; x < ComposedBitmap.Width(); ++x) {
            if (ComposedBitmap.ScanLine(y)[3 * x] == 200) continue;
            const bool inBox = x >= 10 && x < 10 + TextLayerWidth[1] && y >= 5 && y < 5 + TextLayerHeight[1];
            (inBox ? inked : outside) += 1;
        }
    EXPECT_GT(inked, 100);
    EXPECT_EQ(outside, 0);
    // The frame holds the text with a "g" after it, unturned.
    int32_t w = 0, h = 0;
    PixelLibrary().MeasureRotatedText(w, h, "Hellog", 0, 0, 30, "DejaVu Sans");
    EXPECT_EQ(TextFrameWidth, w);
    EXPECT_EQ(TextFrameHeight, h);
    TextLayersPageShown = false;
}

TEST_F(Projects, AProjectWithAVisibleTextLayerThatCannotBeDrawnOpensAsNoProject) {
    Open({Picture("a.bmp", 40, 30, 90)});
    AddLayer("Sky", 6, 5, 50);
    // Too large a text to draw: the renderer refuses it. The slot starts empty, whatever an
    // earlier test left in it (a narrow font width would make the text drawable).
    ClearTextLayerSlot(1);
    TextLayerCount = 1;
    TextLayerText[1] = std::string(400, 'W');
    TextLayerFontName[1] = "DejaVu Sans";
    TextLayerFontHeight[1] = 3000;
    TextLayerVisible[1] = true;
    const std::string zvp = folders.Root() + "text.zvp";
    ASSERT_TRUE(W().ProjectsArea().SaveProjectFile(zvp));
    TextLayerCount = 0;  // the open project stays drawable
    const auto listing = [] {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(WorkDir))  // the work files; parked projects are folders
            if (e.is_regular_file()) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    WaitForWriters();
    const std::vector<std::string> before = listing();
    dialogs->Answer(mrOk);
    Open({zvp});
    ASSERT_EQ(dialogs->MessageTexts().size(), 1u);
    EXPECT_EQ(dialogs->MessageTexts()[0].rfind("Couldnt open file: " + zvp + "\n", 0), 0u);
    EXPECT_EQ(ProjectCount, 1);
    EXPECT_EQ(TabTexts(W()), std::vector<std::string>{" a.bmp"});
    EXPECT_EQ(LayerCount, 1);
    EXPECT_EQ(TextLayerCount, 0);
    WaitForWriters();
    EXPECT_EQ(listing(), before);
    W().CanvasView().RedrawCanvas(true, false);  // no error: the project left draws
}

TEST_F(Projects, CloseAllGoesFromTheLastProjectToTheFirstPastOnesTheUserKeeps) {
    Open({Picture("a.bmp", 10, 10, 1), Picture("b.bmp", 11, 10, 2), Picture("c.bmp", 12, 10, 3),
          Picture("d.bmp", 13, 10, 4)});
    // b and d have changes; the user keeps d and lets b go.
    W().ProjectsArea().ProjectTabs->setCurrentIndex(1);
    ProjectSaved = false;
    W().ProjectsArea().ProjectTabs->setCurrentIndex(3);
    ProjectSaved = false;
    W().ProjectsArea().ProjectTabs->setCurrentIndex(0);  // the current project is the first
    dialogs->Answer(mrNo);
    dialogs->Answer(mrYes);
    W().ProjectsArea().CloseAll1Click();
    EXPECT_EQ(dialogs->MessageTexts(), std::vector<std::string>(2, "File was not saved!: Close without saving ?"));
    EXPECT_EQ(ProjectCount, 1);
    EXPECT_EQ(CurrentProject, 1);
    EXPECT_TRUE(PictureLoaded);
    EXPECT_EQ(CurrentFileName, pictures + "d.bmp");
    EXPECT_EQ(BackgroundBitmap.Width(), 13);
    EXPECT_FALSE(ProjectSaved);
    EXPECT_EQ(TabTexts(W()), std::vector<std::string>{" d.bmp"});
    EXPECT_FALSE(fs::exists(ProjectFolderName(2)));
}

TEST_F(Projects, EveryEnabledItemOfTheMenusAndToolBarsRunsACommand) {
    // Without a project and with one: what is enabled in either state must be connected.
    for (bool withProject : {false, true}) {
        if (withProject) Open({Picture("a.bmp", 40, 30, 90)});
        std::vector<QAction*> actions;
        std::function<void(QMenu*)> walk = [&](QMenu* menu) {
            for (QAction* a : menu->actions()) a->menu() ? walk(a->menu()) : actions.push_back(a);
        };
        for (QAction* a : W().menuBar()->actions())
            if (a->menu()) walk(a->menu());
        for (QToolBar* bar : W().findChildren<QToolBar*>())
            for (QAction* a : bar->actions())
                if (!a->menu() && !qobject_cast<QWidgetAction*>(a)) actions.push_back(a);
        // An item on a menu and a tool bar is one action: it is looked at once.
        std::sort(actions.begin(), actions.end());
        actions.erase(std::unique(actions.begin(), actions.end()), actions.end());
        ASSERT_GT(actions.size(), 10u);
        for (QAction* a : actions) {
            // A hidden item is disabled too (the narrow test screen hides two buttons); a
            // wider screen shows it as it would be.
            a->setVisible(true);
            if (a->isSeparator() || !a->isEnabled()) continue;
            // The menus and tool buttons that show an item listen to it themselves: those
            // connections go first. Only a connection can be taken away, so what is taken
            // after them proves a command is connected.
            for (QObject* shown : a->associatedObjects()) {
                a->disconnect(shown);
                if (auto* bar = qobject_cast<QToolBar*>(shown)) a->disconnect(bar->widgetForAction(a));
            }
            if (a->actionGroup()) a->disconnect(a->actionGroup());
            const bool triggers = QObject::disconnect(a, &QAction::triggered, nullptr, nullptr);
            const bool toggles = QObject::disconnect(a, &QAction::toggled, nullptr, nullptr);
            EXPECT_TRUE(triggers || toggles) << "\"" << a->text().toStdString() << "\" does nothing"
                                             << (withProject ? " with a project open" : "");
        }
        // The window is not used again after its connections were taken.
        window->ShutDownEditor();
        window = std::make_unique<TFormMain_Zarvo>();
        StartMainWindow(*window);
    }
}

TEST_F(Projects, EveryShortcutShownInTheMenusRunsItsItemAndNoMenuTakesIt) {
    Open({Picture("a.bmp", 40, 30, 90)});
    // No top menu's underlined letter is the Alt shortcut of an item.
    std::vector<QAction*> shown;
    std::function<void(QMenu*)> walk = [&](QMenu* menu) {
        for (QAction* a : menu->actions()) {
            if (a->menu()) walk(a->menu());
            else if (!a->shortcut().isEmpty()) shown.push_back(a);
        }
    };
    for (QAction* a : W().menuBar()->actions())
        if (a->menu()) walk(a->menu());
    std::sort(shown.begin(), shown.end());
    shown.erase(std::unique(shown.begin(), shown.end()), shown.end());
    ASSERT_GT(shown.size(), 10u);
    for (QAction* top : W().menuBar()->actions()) {
        const QKeySequence mnemonic = QKeySequence::mnemonic(top->text());
        if (mnemonic.isEmpty()) continue;
        for (QAction* a : shown)
            EXPECT_NE(a->shortcut(), mnemonic) << "\"" << a->text().toStdString() << "\" and the menu \""
                                               << top->text().toStdString() << "\"";
    }
    // Each key, pressed in the window, runs its own item (and only its command is taken
    // away here, so that nothing else happens).
    W().show();
    W().activateWindow();
    QApplication::setActiveWindow(window.get());
    QApplication::processEvents();
    for (QAction* a : shown) {
        if (!a->isEnabled()) continue;
        QObject::disconnect(a, &QAction::triggered, nullptr, nullptr);
        int ran = 0;
        QObject::connect(a, &QAction::triggered, [&ran] { ++ran; });
        QTest::keySequence(window.get(), a->shortcut());
        EXPECT_EQ(ran, 1) << a->shortcut().toString().toStdString() << " for \"" << a->text().toStdString() << "\"";
        QObject::disconnect(a, &QAction::triggered, nullptr, nullptr);
        QApplication::processEvents();
    }
    // The window is not used again after its connections were taken.
    window->ShutDownEditor();
    window = std::make_unique<TFormMain_Zarvo>();
    StartMainWindow(*window);
}

TEST_F(Projects, CtrlPlusAndCtrlMinusZoomByTwoWithinTheLimits) {
    Open({Picture("a.bmp", 400, 300, 90)});
    W().show();
    W().activateWindow();
    QApplication::setActiveWindow(window.get());
    QApplication::processEvents();
    W().CanvasView().ZoomKeepingCentre(1.0);
    struct Press {
        QKeySequence keys;
        double zoom;
    };
    for (const Press& p : {Press{QKeySequence(Qt::CTRL | Qt::Key_Plus), 2.0}, Press{QKeySequence(Qt::CTRL | Qt::Key_Equal), 4.0},
                           Press{QKeySequence(Qt::CTRL | Qt::Key_Minus), 2.0}, Press{QKeySequence(Qt::CTRL | Qt::Key_Minus), 1.0}}) {
        QTest::keySequence(window.get(), p.keys);
        EXPECT_DOUBLE_EQ(ZoomFactor, p.zoom) << p.keys.toString().toStdString();
    }
    // Never past the limits.
    for (int i = 0; i < 20; ++i) QTest::keySequence(window.get(), QKeySequence(Qt::CTRL | Qt::Key_Minus));
    EXPECT_FLOAT_EQ(static_cast<float>(ZoomFactor), MinZoom);
    for (int i = 0; i < 30; ++i) QTest::keySequence(window.get(), QKeySequence(Qt::CTRL | Qt::Key_Plus));
    EXPECT_FLOAT_EQ(static_cast<float>(ZoomFactor), MaxZoom);
}

TEST_F(Projects, TheZoomBoxTakesATypedPercentageAndPutsBackWhatIsNoZoom) {
    Open({Picture("a.bmp", 400, 300, 90)});
    W().CanvasView().ZoomKeepingCentre(1.0);
    QLineEdit* edit = W().CanvasView().ComboBox_Zoom->lineEdit();
    ASSERT_TRUE(edit);
    struct Typed {
        const char* text;
        float zoom;
        const char* shown;
    };
    for (const Typed& t : {Typed{"150", 1.5f, "150%"}, Typed{" 75 %", 0.75f, "75%"}, Typed{"abc", 0.75f, "75%"},
                           Typed{"0", 0.75f, "75%"}, Typed{"1", MinZoom, "5%"}}) {
        edit->setText(t.text);
        QTest::keyClick(edit, Qt::Key_Return);
        EXPECT_FLOAT_EQ(static_cast<float>(ZoomFactor), t.zoom) << t.text;
        EXPECT_EQ(W().CanvasView().ComboBox_Zoom->currentText().toStdString(), t.shown) << t.text;
    }
    edit->setText("1000000");
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_FLOAT_EQ(static_cast<float>(ZoomFactor), MaxZoom);
    EXPECT_EQ(W().CanvasView().ComboBox_Zoom->count(), 13);  // nothing typed became an item
}

TEST_F(Projects, APictureOpenedAtStartIsFittedToTheMaximizedWindow) {
    // The maximized window is the default; the window starts at a small size first.
    StartupFiles = {Picture("wide.bmp", 2000, 1072, 120)};
    W().resize(430, 110);
    W().show();
    EXPECT_TRUE(W().StartFilesWaiting());
    QElapsedTimer waited;
    waited.start();
    while (W().StartFilesWaiting() && waited.elapsed() < 5000) QApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_EQ(ProjectCount, 1);
    EXPECT_TRUE(W().isMaximized());
    EXPECT_GT(W().CanvasView().CanvasWidth(), 430);
    const std::optional<double> fit =
        FitZoomValue(2000, 1072, W().CanvasView().CanvasWidth(), W().CanvasView().CanvasViewHeight(), false);
    ASSERT_TRUE(fit);
    EXPECT_DOUBLE_EQ(ZoomFactor, *fit);
}

TEST_F(Projects, CloseAllLetsGoOfWhatTheUndoRingKeptAndTheLayerCache) {
    Open({Picture("a.bmp", 64, 48, 90)});
    AddLayer("layer", 32, 24, 40);
    W().CanvasView().RedrawCanvas(true, false);  // the composition fills the layer cache
    // Steps of the background and of the layer: their writers' streams are kept for the next
    // step's copy once they end.
    for (uint8_t grey : {120, 150}) {
        SaveUndoStep(0);
        SolidPicture(BackgroundBitmap, 64, 48, grey, grey, grey);
        SetLayerCacheState(false, 0, 0);
        SaveUndoStep(1);
        W().CanvasView().RedrawCanvas(true, false);
        WaitForWriters();
    }
    W().EditingArea().Undo2->trigger();
    WaitForWriters();
    ASSERT_GT(UndoMemoryHeld(), 2 * 64 * 48 * 3);

    ProjectSaved = true;
    W().ProjectsArea().CloseAll1->trigger();
    ASSERT_EQ(ProjectCount, 0);
    EXPECT_EQ(UndoMemoryHeld(), 0);
}
