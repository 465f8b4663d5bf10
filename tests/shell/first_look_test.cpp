// A large photo shows from a reduced decode first: by every way a picture opens (the start,
// File > "Open Picture from File..", a later start's hand-over) the canvas shows it with its
// caption while the whole picture is still being decoded. Afterwards the editor holds exactly
// what the plain open gives: the whole decode, the copy as loaded, Undo and Revert; and a
// command the person gives while the first look shows acts on the whole picture.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTest>
#include <QWindow>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "editing/undo_ring.h"
#include "io/editor/picture_loader.h"
#include "platform/streams.h"
#include "platform/vcl_bitmap.h"
#include "scripted_dialogs.h"
#include "shell/canvas_image.h"
#include "shell/editor_state.h"
#include "shell/file_queue.h"
#include "shell/main_window.h"
#include "editing/window/editing_area.h"
#include "shell/canvas_view.h"
#include "shell/import_area.h"
#include "shell/projects_area.h"
#include "shell/services/app_paths.h"
#include "shell/services/settings_store.h"
#include "shell/start_picture.h"
#include "tests/test_tools.h"
#include "user_folders.h"
#include "started_window.h"

namespace {

std::vector<uint8_t> BmpForm(const TBitmap& bitmap) {
    TMemoryStream stream;
    bitmap.SaveToStream(stream);
    return std::vector<uint8_t>(stream.Memory(), stream.Memory() + stream.Size());
}

std::vector<uint8_t> FileBytes(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Mean difference of the bytes of two pictures of one size; -1 for pictures of two sizes.
double MeanDifference(const TBitmap& a, const TBitmap& b) {
    if (a.Width() != b.Width() || a.Height() != b.Height() || a.Empty()) return -1;
    double sum = 0;
    for (int32_t y = 0; y < a.Height(); ++y)
        for (int32_t x = 0; x < 3 * a.Width(); ++x) sum += std::abs(a.ScanLine(y)[x] - b.ScanLine(y)[x]);
    return sum / (3.0 * a.Width() * a.Height());
}

// What the canvas showed at one of its paints.
struct TCanvasPaint {
    bool DuringOpen = false;
    std::string Caption;
    std::unique_ptr<TBitmap> Picture;
};

// Watches the canvas's paints as a person watches the screen.
class TPaintWatch : public QObject {
public:
    TPaintWatch(TFormMain_Zarvo& window, std::function<bool()> opening)
        : fWindow(window), fOpening(std::move(opening)) {
        window.CanvasView().Image1->installEventFilter(this);
    }
    ~TPaintWatch() override { fWindow.CanvasView().Image1->removeEventFilter(this); }
    std::vector<TCanvasPaint> Paints;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            TCanvasPaint paint;
            paint.DuringOpen = fOpening();
            paint.Caption = fWindow.windowTitle().toStdString();
            paint.Picture = std::make_unique<TBitmap>();
            paint.Picture->Assign(fWindow.CanvasView().Image1->Picture);
            Paints.push_back(std::move(paint));
        }
        return QObject::eventFilter(watched, event);
    }

private:
    TFormMain_Zarvo& fWindow;
    std::function<bool()> fOpening;
};

class FirstLook : public ::testing::Test {
protected:
    void SetUp() override {
        ProgramArguments.clear();
        window = StartTestWindow();
        // A window of its own size, inside the test screen.
        RegWriteBool("Options_Layout", "MainForm_maximized", false);
        RegWriteInteger("Options_Layout", "MainForm_x", 0);
        RegWriteInteger("Options_Layout", "MainForm_y", 0);
        RegWriteInteger("Options_Layout", "MainForm_w", 760);
        RegWriteInteger("Options_Layout", "MainForm_h", 560);
        photo = folders.Root() + "photo.jpg";
        zt_test::RunRequired("convert -size 1400x1000 plasma:fractal -quality 90 '" + photo + "'");
        int32_t dpi = 0;
        OpenPictureFile(whole, 0, photo, dpi, "");
    }
    void TearDown() override {
        WaitForUndoSaves();
        StopTestWindow(window);
        DropPictureReadAhead();
    }
    void ProcessEventsUntil(const std::function<bool()>& done) {
        QElapsedTimer waited;
        waited.start();
        while (!done() && waited.elapsed() < 10000) QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    void ShowWindow() {
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        ProcessEventsUntil([this] { return !window->StartFilesWaiting(); });
    }
    // The checks every way shares; negative: whether Negative was given at the first look.
    void CheckOpened(const TPaintWatch& watch, bool negative) {
        ASSERT_EQ(ProjectCount, 1);
        ASSERT_EQ(PictureWidth, 1400);
        // The picture was on the screen, under its caption, before the open ended.
        TBitmap firstLook;
        for (const TCanvasPaint& p : watch.Paints)
            if (firstLook.Empty() && p.DuringOpen && p.Caption.find("1400 X 1000") != std::string::npos)
                firstLook.Assign(*p.Picture);
        ASSERT_FALSE(firstLook.Empty()) << "no paint of the picture while it opened";
        // Exactly the plain open's picture (inverted once when Negative was given), and so
        // is the copy as loaded.
        TBitmap expected;
        expected.Assign(whole);
        if (negative)
            for (int32_t y = 0; y < expected.Height(); ++y)
                for (int32_t x = 0; x < 3 * expected.Width(); ++x)
                    expected.ScanLine(y)[x] = static_cast<uint8_t>(255 - expected.ScanLine(y)[x]);
        EXPECT_TRUE(BmpForm(BackgroundBitmap) == BmpForm(expected)) << "the picture after the open";
        WaitForUndoSaves();
        WaitForFileFree(OriginalSaveBusy, WorkDir + "$initial.bmp");
        EXPECT_TRUE(FileBytes(WorkDir + "$initial.bmp") == BmpForm(whole)) << "the copy as loaded";
        if (negative) {
            ASSERT_TRUE(window->EditingArea().Undo2->isEnabled());
            window->EditingArea().Undo2->trigger();
            EXPECT_TRUE(BmpForm(BackgroundBitmap) == BmpForm(whole)) << "Undo";
        }
        // The first look looks as the whole picture drawn at the same place and zoom.
        window->CanvasView().RedrawCanvas(false, false);
        const double difference = MeanDifference(firstLook, window->CanvasView().Image1->Picture);
        EXPECT_GE(difference, 0) << firstLook.Width() << " x " << firstLook.Height() << " against "
                                 << window->CanvasView().Image1->Picture.Width() << " x "
                                 << window->CanvasView().Image1->Picture.Height();
        EXPECT_LE(difference, 4.0);
        window->ProjectsArea().Revert1Click();
        EXPECT_TRUE(BmpForm(BackgroundBitmap) == BmpForm(whole)) << "Revert to Original";
    }
    QAction* Negative() { return window->findChild<QAction*>("Negative1"); }

    TTestUserFolders folders;
    TScriptedDialogs dialogs;
    std::unique_ptr<TFormMain_Zarvo> window;
    std::string photo;
    TBitmap whole;
};

TEST_F(FirstLook, ThePictureNamedAtTheStartShowsBeforeItIsDecodedWholeAndOpensExactly) {
    ReadPictureAhead({photo});
    StartupFiles = {photo};
    TPaintWatch watch(*window, [] { return OpeningFiles; });
    ShowWindow();
    CheckOpened(watch, false);
}

// A key pressed as the dialog closes waits, all the while the first look shows, until the
// whole picture is in: Negative then inverts the whole decode, and Undo gives it back byte
// for byte.
TEST_F(FirstLook, APictureChosenInTheOpenDialogShowsBeforeItIsDecodedWholeAndACommandGivenThenActsOnTheWhole) {
    ShowWindow();
    bool opening = false;
    TPaintWatch watch(*window, [&opening] { return opening; });
    QAction* negative = Negative();
    ASSERT_NE(negative, nullptr);
    dialogs->ChooseFiles(TDialogKind::OpenFile, {photo});
    QMetaObject::invokeMethod(negative, &QAction::trigger, Qt::QueuedConnection);
    opening = true;
    window->ImportArea().OpenFile1Click();
    opening = false;
    ProcessEventsUntil([] { return UndoRing.CanUndo(); });
    CheckOpened(watch, true);
}

TEST_F(FirstLook, APictureHandedOverIsReadWhileItWaitsAndShowsBeforeItIsDecodedWhole) {
    ShowWindow();
    TPaintWatch watch(*window, [] { return OpeningFiles; });
    std::string text;
    AppendHandOverName(text, photo);
    window->WMCopyData(text);
    {
        // Read while the queue's timer runs: the reads are held for the picture.
        std::unique_ptr<TPictureReads> reads = TakePictureReadAhead(photo);
        ASSERT_NE(reads, nullptr);
        EXPECT_EQ(reads->FileName(), photo);
    }
    ReadPictureAhead({photo});  // held again for the open, as the hand-over held them
    ProcessEventsUntil([] { return ProjectCount == 1 && !OpeningFiles; });
    CheckOpened(watch, false);
}

// A picture handed over whose file goes before its turn is not opened: the reads started for
// it go with the list, so the next picture handed over is read while it waits in turn.
TEST_F(FirstLook, TheReadsOfAPictureHandedOverButNotOpenedGoWithItsList) {
    ShowWindow();
    const std::string gone = folders.Root() + "gone.jpg";
    zt_test::RunRequired("cp '" + photo + "' '" + gone + "'");
    std::string text;
    AppendHandOverName(text, gone);
    window->WMCopyData(text);
    std::remove(gone.c_str());
    dialogs->Answer(mrOk);
    ProcessEventsUntil([this] { return !dialogs->MessageTexts().empty() && !OpeningFiles; });
    ASSERT_EQ(dialogs->MessageTexts(), std::vector<std::string>{"Not opened:\n\"" + gone + "\" was not found."});
    text.clear();
    AppendHandOverName(text, photo);
    window->WMCopyData(text);
    EXPECT_NE(TakePictureReadAhead(photo), nullptr);
    ProcessEventsUntil([] { return ProjectCount == 1 && !OpeningFiles; });
    EXPECT_EQ(PictureWidth, 1400);
}

}  // namespace
