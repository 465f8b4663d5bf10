// The main window's life cycle: start-up in its order, placement, the caption, the tool
// bars, files handed over by later starts, and closing with its question, its waits for
// the background writers and the batch thread, and its clean-up that runs once.
#include <gtest/gtest.h>


#include <QGuiApplication>
#include <QScreen>
#include <QApplication>
#include <QElapsedTimer>
#include <QWindow>
#include <QDialog>
#include <QProgressBar>
#include <QSlider>
#include <QTimer>
#include <QToolBar>
#include <atomic>
#include <filesystem>
#include <thread>

#include "effects/mypix.h"
#include "imaging/imvora_proc.h"
#include "io/format_registry.h"
#include "io/image_pack.h"
#include "io/io_plugins.h"
#include "platform/messages.h"
#include "scripted_dialogs.h"
#include "tests/scoped_value.h"
#include "shell/application.h"
#include "shell/editor_state.h"
#include "shell/file_queue.h"
#include "shell/main_window.h"
#include "editing/window/editing_area.h"
#include "editing/window/layers_area.h"
#include "shell/batch_menu_area.h"
#include "shell/program_start.h"
#include "shell/services/app_paths.h"
#include "shell/services/settings_store.h"
#include "shell/single_instance.h"
#include "user_folders.h"
#include "window_snapshot.h"

namespace fs = std::filesystem;

namespace {

// Names as a later start hands them over.
std::string Names(const std::vector<std::string>& names) {
    std::string text;
    // Builds the text with the program's own function, so WMCopyData is tested on the format a
    // later start really sends.
    for (const std::string& name : names) AppendHandOverName(text, name);
    return text;
}


// The main window with the services of the other parts of the editor recorded.
class TRecordingMainWindow : public TFormMain_Zarvo {
public:
    // The overridden calls in the order they came. The tests compare the whole list, so an extra
    // call or a changed order fails as well.
    std::vector<std::string> calls;
    // One entry per call of OpenFileList, holding the names it was given. The size therefore
    // counts openings, not files.
    std::vector<std::vector<std::string>> opened;
    // What AnyProjectUnsaved answers, in place of real projects with changes.
    bool unsaved = false;
    bool failOpening = false;
    // State seen when the last step of the start-up ran.
    bool enginesAtLoadCursors = false;
    std::string captionAtLoadCursors;
    std::vector<std::string> startupFilesAtLoadCursors;

    // Keeps a copy of the names and then empties the caller's list, all before the optional throw.
    // A failed opening thus still counts as an attempt and leaves no names behind to be tried
    // again.
    void OpenFileList(std::vector<std::string>& list) override {
        calls.push_back("OpenFileList");
        opened.push_back(list);
        list.clear();
        if (failOpening) throw EInOutError("Cannot open file \"x\"");
    }
    // Does not run the real step. It takes a snapshot of the engines, the caption and the startup
    // files, which shows that they were ready before this step and not merely by the end of the
    // start-up.
    void LoadCursors() override {
        calls.push_back("LoadCursors");
        enginesAtLoadCursors = PixEngine && EditorProc && UndoLayerStream;
        captionAtLoadCursors = windowTitle().toStdString();
        startupFilesAtLoadCursors = StartupFiles;
    }
    // Unlike the steps that are merely recorded, this one and the two for the settings also run
    // the real method, because tests read back what was stored.
    void SaveToolOptions(int32_t toolId) override {
        calls.push_back("SaveToolOptions " + std::to_string(toolId));
        TFormMain_Zarvo::SaveToolOptions(toolId);
    }
    void LoadSettings() override {
        calls.push_back("LoadSettings");
        TFormMain_Zarvo::LoadSettings();
    }
    void SaveSettings() override {
        calls.push_back("SaveSettings");
        TFormMain_Zarvo::SaveSettings();
    }
    void ReloadTexturePreview() override { calls.push_back("ReloadTexturePreview"); }
    void FreeProjectBuffers() override { calls.push_back("FreeProjectBuffers"); }
    bool AnyProjectUnsaved() const override { return unsaved; }

    // Compares the full text, so a call recorded with its argument, such as "SaveToolOptions 14",
    // is counted only under that whole string.
    int Count(const std::string& call) const { return static_cast<int>(std::count(calls.begin(), calls.end(), call)); }
};

// A batch thread as the main window sees it.
class TFakeBatchThread : public TBatchThreadControl {
public:
    // Stays true until a WaitFor that succeeds. Terminate alone does not clear it, as a real
    // thread may run on for a while after being asked to stop.
    bool running = true;
    bool terminateFails = false;
    // What WaitFor returns: true for a thread that ends in time, false for one that is still
    // running when the wait is over.
    bool ends = true;
    std::vector<std::string> calls;
    bool enginesAtWait = false;

    bool Running() const override { return running; }
    // Recorded before the throw, so a refused request still appears in the list of calls.
    void Terminate() override {
        calls.push_back("Terminate");
        if (terminateFails) throw Exception("Thread Error: Access denied (5)");
    }
    bool WaitFor(int32_t) override {
        calls.push_back("WaitFor");
        // Notes whether the engines were still there during the wait. The thread may be using them
        // until it has ended, so they must not be freed earlier.
        enginesAtWait = PixEngine != nullptr;
        if (ends) running = false;
        return ends;
    }
};

class MainWindow : public ::testing::Test {
protected:
    void SetUp() override {
        // The state of the program is global and outlives each test, so all of it is put back
        // before a window is made.
        OtherInstanceRunning = false;
        MainWindowReady = false;
        AppShutDown = false;
        ProjectCount = 0;
        ProjectSaved = false;
        StartupFiles.clear();
        QueuedFiles.clear();
        ProgramArguments.clear();
        OriginalSaveBusy = false;
        // Works out the program's paths afresh for this test. The folders member is already built
        // at this point, since gtest constructs the fixture before it calls SetUp.
        InitAppPaths();
    }
    void TearDown() override {
        // The window goes first, while the globals it may still use are as the test left them.
        window.reset();
        // A busy flag left set would make a later test wait for a writer that does not exist.
        for (TUndoSlot& slot : UndoSlots) slot.SaveBusy = slot.SwapBusy = false;
        CloseIniFile();
        // The arguments a test gave the program: a window of a later test would open them.
        ProgramArguments.clear();
        StartupFiles.clear();
        QueuedFiles.clear();
    }
    TRecordingMainWindow& Started() {
        // Building the window and starting it are two steps. A test that needs a window before the
        // start-up makes its own.
        window = std::make_unique<TRecordingMainWindow>();
        StartMainWindow(*window);
        return *window;
    }

    // Declared first and so destroyed last: the window and the scripted dialogs are gone before
    // the test's user folders.
    TTestUserFolders folders;
    TScriptedDialogs dialogs;
    std::unique_ptr<TRecordingMainWindow> window;
};

}  // namespace

// The menu table tells items apart by the handler they run: an area's member, which two areas
// may both have at the same place of their classes.
TEST(HandlerId, IsTheSameOnlyForTheSameMemberOfTheSameArea) {
    // A default id stands for no handler: it converts to false and equals another default one.
    const THandlerId none;
    const THandlerId start = HandlerId(&TBatchMenuArea::Start1Click);
    EXPECT_FALSE(none);
    EXPECT_TRUE(start);
    EXPECT_TRUE(none == THandlerId{});
    EXPECT_TRUE(start == HandlerId(&TBatchMenuArea::Start1Click));
    EXPECT_FALSE(start == none);
    EXPECT_FALSE(none == start);
    // Another member of the same class must differ, and so must the member of another class in the
    // line below.
    EXPECT_FALSE(start == HandlerId(&TBatchMenuArea::Stop1Click));
    EXPECT_FALSE(start == HandlerId(&TLayersArea::Delete1Click));
    // The same member bytes in another area's class are another handler.
    THandlerId elsewhere = start;
    // Only the area is changed and the member stays as copied, so the comparison has to look at
    // both.
    elsewhere.Area = &typeid(TLayersArea);
    EXPECT_FALSE(start == elsewhere);
}

TEST(Caption, ShowsNameSizeDimensionsAndResolutionWithTheirBlanks) {
    EXPECT_EQ(CaptionText("/home/u/a.jpg", 5760054, 1600, 1200, 72),
              "Zarvo Trelvane v. 6.0.11 :  /home/u/a.jpg : 5760054 bytes    1600 X 1200 DPI= 72");
    // With no picture the fields keep their places. The empty name leaves three blanks between the
    // two colons.
    EXPECT_EQ(CaptionText("", 0, 0, 0, 0), "Zarvo Trelvane v. 6.0.11 :   : 0 bytes    0 X 0 DPI= 0");
}

TEST(IOPlugins, ALibraryThatIsNotThereRegistersNothing) {
    const size_t before = FileFormatRegistry.size();
    // The result is 0 and the list keeps its length, so a missing plug-in is no error and leaves
    // no half-made entry.
    EXPECT_EQ(LoadIOPlugin("camrawlib.dll"), 0);
    EXPECT_EQ(FileFormatRegistry.size(), before);
}

TEST(FileQueue, SplitsHandedOverNames) {
    std::vector<std::string> list;
    // A separator at the end closes the last name and does not start an empty one, so this gives
    // two items.
    SplitToList("a.jpg;b.png;", ';', list);
    EXPECT_EQ(list, (std::vector<std::string>{"a.jpg", "b.png"}));
    list.clear();
    // An empty name between two separators is kept, unlike one after the last separator.
    SplitToList("a;;b", ';', list);
    EXPECT_EQ(list, (std::vector<std::string>{"a", "", "b"}));
    list.clear();
    SplitToList("", ';', list);
    EXPECT_TRUE(list.empty());
    std::string text = "x;y", token;
    // Takes the token off the front together with its separator: "x;y" gives "x" and leaves "y".
    // Without a separator the whole rest is the token and the text becomes empty, which can end a
    // loop.
    SplitFirstToken(text, ';', token);
    EXPECT_EQ(token, "x");
    EXPECT_EQ(text, "y");
    SplitFirstToken(text, ';', token);
    EXPECT_EQ(token, "y");
    EXPECT_EQ(text, "");
}

TEST_F(MainWindow, StartsUpInItsOrder) {
    // The second argument names no file on purpose; the start-up must pass it on unchanged.
    ProgramArguments = {"/p/a.jpg", "not a file"};
    // The image library as a fresh process has it: a window started earlier in this program
    // has already put the camera-RAW plug-in in place of the built-in entry.
    ShutDownImagePack();
    // Puts the built-in entry 20 back. The check below makes sure of it, or its absence after the
    // start would prove nothing.
    StartUpImagePack();
    ASSERT_NE(FindFileFormatInfo(20), nullptr);
    TRecordingMainWindow& w = Started();
    EXPECT_TRUE(MainWindowReady);
    EXPECT_EQ(FindFileFormatInfo(20), nullptr);  // the built-in camera-RAW entry is gone
    // The options of the two tools are written before the settings are loaded, so that the loading
    // finds the defaults. The cursors come last.
    EXPECT_EQ(w.calls, (std::vector<std::string>{"SaveToolOptions 14", "SaveToolOptions 24", "LoadSettings",
                                                  "ReloadTexturePreview", "LoadCursors"}));
    EXPECT_TRUE(w.enginesAtLoadCursors);
    EXPECT_EQ(w.captionAtLoadCursors, "Zarvo Trelvane v. 6.0.11 ");
    EXPECT_EQ(w.startupFilesAtLoadCursors, ProgramArguments);  // every argument, file or not
    // The handler for errors that reach the event loop is in place once the start-up is over.
    EXPECT_TRUE(Application->OnException);
}

TEST_F(MainWindow, ASecondInstanceStartsNothing) {
    // Has to be set before Started, because the start-up looks at it to decide whether to do
    // anything.
    OtherInstanceRunning = true;
    TRecordingMainWindow& w = Started();
    EXPECT_FALSE(MainWindowReady);
    // Nothing may be written either: a second instance that saved tool options or settings would
    // disturb the first one's.
    EXPECT_TRUE(w.calls.empty());
    EXPECT_EQ(PixEngine, nullptr);
}

TEST_F(MainWindow, ToolOptionsAreBackAtTheirDefaultsAtEveryStart) {
    for (const char* section : {"Drawing_Selections_Options", "Drawing_Tools_Options"}) {
        // Values that differ from the defaults, as an earlier run could have left them. Both
        // sections get them, since each must be reset.
        RegWriteBool(section, "Use_pattern", true);
        RegWriteBool(section, "Use_Antialias", false);
        RegWriteInteger(section, "Pen_Size", 9);
        RegWriteInteger(section, "Fill_Mode", 2);
    }
    Started();
    for (const char* section : {"Drawing_Selections_Options", "Drawing_Tools_Options"}) {
        // The fallback given to each read is never the expected value. A key that was not written
        // at all therefore fails the test too.
        EXPECT_FALSE(RegReadBool(section, "Use_pattern", true)) << section;
        EXPECT_FALSE(RegReadBool(section, "Use_Brush", true));
        EXPECT_TRUE(RegReadBool(section, "Use_Antialias", false));
        EXPECT_TRUE(RegReadBool(section, "Filled", false));
        EXPECT_EQ(RegReadInteger(section, "Pen_Size", 0), 1);
        EXPECT_EQ(RegReadInteger(section, "Polygon_Sides", 0), 3);
        EXPECT_EQ(RegReadInteger(section, "Fill_Mode", -1), 0);
    }
}

TEST_F(MainWindow, ShowsWhereItWasPlacedAndOpensTheStartupFiles) {
    // The place is stored before the start, because the window reads it from the settings.
    RegWriteBool("Options_Layout", "MainForm_maximized", false);
    RegWriteInteger("Options_Layout", "MainForm_x", 30);
    RegWriteInteger("Options_Layout", "MainForm_y", 40);
    RegWriteInteger("Options_Layout", "MainForm_w", 640);
    RegWriteInteger("Options_Layout", "MainForm_h", 480);
    ProgramArguments = {"/p/a.jpg"};
    TRecordingMainWindow& w = Started();
    w.show();
    EXPECT_FALSE(w.isMaximized());
    EXPECT_EQ(w.pos(), QPoint(30, 40));
    EXPECT_EQ(w.size(), QSize(640, 480));
    // Once the window is on the screen, so that a large picture shows while it opens.
    EXPECT_TRUE(w.opened.empty());
    // The opening comes through the event loop after the window appears, so the test runs events
    // for at most five seconds and does not hang if nothing arrives.
    QElapsedTimer waited;
    waited.start();
    while (w.opened.empty() && waited.elapsed() < 5000) QApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(w.windowHandle()->isExposed());
    // Exactly one opening with all the names, not one for each time the window is shown or
    // exposed.
    ASSERT_EQ(w.opened.size(), 1u);
    EXPECT_EQ(w.opened[0], std::vector<std::string>{"/p/a.jpg"});
    EXPECT_TRUE(StartupFiles.empty());
}

TEST_F(MainWindow, APlaceThatNoLongerFitsTheScreenGivesWayToTheRestoredSize) {
    RegWriteBool("Options_Layout", "MainForm_maximized", false);
    RegWriteInteger("Options_Layout", "MainForm_x", 0);
    RegWriteInteger("Options_Layout", "MainForm_y", 19);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // As large as the whole free screen, so with a title bar and borders added the window cannot
    // fit at the stored place.
    RegWriteInteger("Options_Layout", "MainForm_w", screen.width());
    RegWriteInteger("Options_Layout", "MainForm_h", screen.height());
    TRecordingMainWindow& w = Started();
    w.show();
    EXPECT_FALSE(w.isMaximized());
    // Grows the window's area by the frame, 30 pixels at the top and 4 at the other sides, and
    // wants all of it on the screen.
    EXPECT_TRUE(screen.contains(w.geometry().adjusted(-4, -30, 4, 4)));
    // Fitting must not be reached by a tiny window: on a screen 800 pixels wide, at least 600 must
    // remain.
    EXPECT_GE(w.width(), screen.width() * 3 / 4);
}

TEST_F(MainWindow, ShowsMaximizedByDefault) {
    TRecordingMainWindow& w = Started();
    w.show();
    EXPECT_TRUE(w.isMaximized());
    // No arguments were given, so showing the window opens nothing.
    EXPECT_TRUE(w.opened.empty());
    // Restored from maximized, the window and a frame around it (a title bar of 30 pixels,
    // borders of 4) still fit the screen.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // The geometry the window would return to, which Qt keeps while it is maximized; geometry()
    // would give the maximized one.
    const QRect normal = w.normalGeometry();
    EXPECT_TRUE(screen.contains(normal.adjusted(-4, -30, 4, 4))) << normal.x() << ", " << normal.y() << " "
                                                                  << normal.width() << " x " << normal.height();
    EXPECT_GE(normal.width(), screen.width() * 3 / 4);
}

TEST_F(MainWindow, ToolBarsFollowTheirMenuItems) {
    TRecordingMainWindow& w = Started();
    w.show();
    EXPECT_TRUE(w.ToolBar_MenuFile->isVisible());
    EXPECT_FALSE(w.ToolBar_MenuBatch->isVisible());
    EXPECT_FALSE(w.ShowToolbar_Batch1->isChecked());
    // Triggering the item, as a click does, must change the flag, the bar and the check mark
    // together. The file bar below is tested the other way, from shown to hidden.
    w.ShowToolbar_Batch1->trigger();
    EXPECT_TRUE(w.ShowToolbarBatch);
    EXPECT_TRUE(w.ToolBar_MenuBatch->isVisible());
    EXPECT_TRUE(w.ShowToolbar_Batch1->isChecked());
    w.ShowToolbar_File1->trigger();
    EXPECT_FALSE(w.ToolBar_MenuFile->isVisible());
    EXPECT_FALSE(w.ShowToolbar_File1->isChecked());
    // The narrow offscreen screen (below 850 pixels) has no room for two of the buttons.
    EXPECT_FALSE(w.ToolButton_AutoContrast->isVisible());
    EXPECT_FALSE(w.ToolButton_AutoWhiteBalance->isVisible());
}

TEST_F(MainWindow, HandedOverNamesAreQueuedAndOpenedOnceByTheTimer) {
    auto early = std::make_unique<TRecordingMainWindow>();
    // This window was built but never started, so there is nothing yet that could open the file.
    early->WMCopyData(Names({"/p/early.jpg"}));  // before the start-up: ignored
    EXPECT_TRUE(QueuedFiles.empty());
    // Removed before the next one is started, so that two main windows never share the global
    // state.
    early.reset();

    TRecordingMainWindow& w = Started();
    // The names are only queued here, in the order they came. The opening is left to the timer,
    // which must be running afterwards.
    w.WMCopyData(Names({"/p/a.jpg", "/p/b.png"}));
    EXPECT_EQ(QueuedFiles, (std::vector<std::string>{"/p/a.jpg", "/p/b.png"}));
    EXPECT_TRUE(w.Timer_CheckParametersQue->isActive());
    OpeningFiles = true;  // an opening in progress holds the queue back
    // Calls the timer's handler directly, so the test does not depend on when the timer fires.
    w.Timer_CheckParametersQueTimer();
    EXPECT_TRUE(w.opened.empty());
    OpeningFiles = false;
    {
        // So does a modal window: the current picture must not change under a dialog.
        QDialog dialog(&w);
        dialog.setModal(true);
        dialog.show();
        // Makes sure Qt counts the dialog as modal, or the queue would not be held back for the
        // reason meant here.
        ASSERT_EQ(QApplication::activeModalWidget(), &dialog);
        w.Timer_CheckParametersQueTimer();
        EXPECT_TRUE(w.opened.empty());
        // The timer has to go on running, as it is what opens the names once the dialog is closed.
        EXPECT_TRUE(w.Timer_CheckParametersQue->isActive());
    }
    w.failOpening = true;
    // The error leaves the handler, but the names are already off the queue. The next tick finds
    // nothing to open and stops the timer. The single entry in opened is the failed attempt,
    // recorded before it threw.
    EXPECT_THROW(w.Timer_CheckParametersQueTimer(), EInOutError);
    w.Timer_CheckParametersQueTimer();
    ASSERT_EQ(w.opened.size(), 1u);  // a failed opening is not tried again
    EXPECT_EQ(w.opened[0], (std::vector<std::string>{"/p/a.jpg", "/p/b.png"}));
    EXPECT_FALSE(w.Timer_CheckParametersQue->isActive());
    EXPECT_TRUE(QueuedFiles.empty());
}

TEST_F(MainWindow, ClosingWithoutUnsavedWorkAsksNothingAndCleansUpOnce) {
    TRecordingMainWindow& w = Started();
    w.show();
    // A copy of the path, so the folder can still be checked after the shut-down whatever becomes
    // of WorkDir.
    const std::string work = WorkDir;
    // Puts a file into the work folder, so that its removal has to cope with a folder that is not
    // empty.
    std::ofstream(work + "layer1.bmp") << "x";
    ProjectCount = 1;
    EXPECT_TRUE(w.close());
    EXPECT_TRUE(dialogs->Shown().empty());
    EXPECT_FALSE(fs::exists(work));
    EXPECT_TRUE(AppShutDown);
    EXPECT_EQ(PixEngine, nullptr);
    // The settings were really written, not just the call recorded.
    EXPECT_TRUE(RegSectionExists("Options_Layout"));
    // Closing has already run the clean-up. Running it again would save settings and free buffers
    // a second time, so the counts below must stay at 1.
    w.ShutDownEditor();  // a second close: nothing more
    EXPECT_EQ(w.Count("SaveSettings"), 1);
    EXPECT_EQ(w.Count("FreeProjectBuffers"), 1);
}

TEST_F(MainWindow, AnUnsavedProjectAnywhereAsksAndNoKeepsEverything) {
    TRecordingMainWindow& w = Started();
    w.show();
    ProjectCount = 2;
    // The flag of the current project alone would say that all is saved. The question must come
    // from AnyProjectUnsaved, which covers every project.
    ProjectSaved = true;  // the current project is saved; a parked one is not
    w.unsaved = true;
    dialogs->Answer(mrNo);
    // close() returns false when the window refuses the close event. Nothing may have been cleaned
    // up by then, because the user goes on working.
    EXPECT_FALSE(w.close());
    ASSERT_EQ(dialogs->Shown().size(), 1u);
    EXPECT_EQ(dialogs->Shown()[0].Text, "There are unsaved files, do you really want to exit?");
    EXPECT_EQ(dialogs->Shown()[0].Type, mtConfirmation);
    EXPECT_EQ(dialogs->Shown()[0].Buttons, (TMsgDlgButtons{mbYes, mbNo}));
    EXPECT_EQ(dialogs->Shown()[0].DefaultButton, mbNo);  // Enter keeps the work
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(fs::exists(WorkDir));
    EXPECT_NE(PixEngine, nullptr);
    EXPECT_EQ(w.Count("SaveSettings"), 0);

    // The refusal must not block a later close: the question comes again, and Yes goes through
    // with the clean-up.
    dialogs->Answer(mrYes);
    EXPECT_TRUE(w.close());
    EXPECT_FALSE(fs::exists(WorkDir));
}

TEST_F(MainWindow, TheBatchThreadIsStoppedAndJoinedBeforeTheEnginesGo) {
    TRecordingMainWindow& w = Started();
    TFakeBatchThread batch;
    w.BatchThread = &batch;
    w.ShutDownEditor();
    // Asked to stop first and waited for second. The other way round, the wait would run its full
    // time on a thread that nobody had told to end.
    EXPECT_EQ(batch.calls, (std::vector<std::string>{"Terminate", "WaitFor"}));
    EXPECT_TRUE(batch.enginesAtWait);
    // A thread that ended in time is nothing to tell the user about.
    EXPECT_TRUE(dialogs->Shown().empty());
    EXPECT_FALSE(fs::exists(WorkDir));
}

// true: Terminate raises; false: the thread does not end in time.
class UnstoppableBatch : public MainWindow, public ::testing::WithParamInterface<bool> {};

TEST_P(UnstoppableBatch, KeepsTheWorkFolderAndTheEnginesAndSavesTheSettings) {
    TRecordingMainWindow& w = Started();
    TFakeBatchThread batch;
    batch.terminateFails = GetParam();
    // In both cases running stays true, so the shut-down sees a live thread whether the request
    // was refused or the wait ran out.
    batch.ends = false;
    w.BatchThread = &batch;
    dialogs->Answer(mrOk);
    w.ShutDownEditor();
    ASSERT_EQ(dialogs->Shown().size(), 1u);
    EXPECT_EQ(dialogs->Shown()[0].Text, "Couldnt Close Application correctly: Batch Thread is still Active!");
    EXPECT_EQ(dialogs->Shown()[0].Type, mtWarning);
    EXPECT_TRUE(fs::exists(WorkDir));  // the thread may still write there
    EXPECT_NE(PixEngine, nullptr);     // and still use the engines
    // The settings do not depend on the thread and are saved even though the rest of the clean-up
    // is left out.
    EXPECT_EQ(w.Count("SaveSettings"), 1);
    EXPECT_TRUE(RegSectionExists("Options_Layout"));
    // The fake lives on this function's stack, while the fixture destroys the window later, in
    // TearDown. The pointer must not outlive the fake.
    w.BatchThread = nullptr;
}

INSTANTIATE_TEST_SUITE_P(Batch, UnstoppableBatch, ::testing::Values(true, false));

TEST_F(MainWindow, TheShutDownWaitsForBusyWritersByTheirFlags) {
    TRecordingMainWindow& w = Started();
    // One flag for each kind of writer, an undo slot and the original picture, so that a wait for
    // just one of them is not enough.
    UndoSlots[7].SaveBusy = true;
    OriginalSaveBusy = true;
    // The work file exists and can be opened all along: only the flags tell the writers are done.
    std::ofstream(WorkDir + "$initial.bmp") << "partly written";
    std::atomic<bool> undoWritten{false}, originalWritten{false};
    // The undo flag is cleared after about 50 ms and the original's after about 100 ms, so the two
    // waits end at different times. Each marker is set before its flag, since the flag is what
    // says the writing is done.
    std::thread writers([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        undoWritten = true;
        UndoSlots[7].SaveBusy = false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        originalWritten = true;
        OriginalSaveBusy = false;
    });
    w.ShutDownEditor();
    // The thread uses the two markers by reference, so it has to end before they go out of scope.
    // Destroying a std::thread that is still joinable would also end the program.
    writers.join();
    EXPECT_TRUE(undoWritten);
    EXPECT_TRUE(originalWritten);
    EXPECT_FALSE(fs::exists(WorkDir));
}

TEST_F(MainWindow, AWriterThatNeverFinishesDoesNotHangTheShutDown) {
    TRecordingMainWindow& w = Started();
    // Cuts the wait for the writers to 20 ms, so that running it out takes no noticeable time.
    w.ShutDownWaitMs = 20;
    // No writer ever clears these: left set, every later wait for the files runs to its end.
    const zt_test::TOnExit writersDone([] { UndoSlots[3].SwapBusy = OriginalSaveBusy = false; });
    UndoSlots[3].SwapBusy = true;
    OriginalSaveBusy = true;
    w.ShutDownEditor();
    // After the time limit the shut-down goes on to its end and still saves the settings.
    EXPECT_TRUE(AppShutDown);
    EXPECT_EQ(w.Count("SaveSettings"), 1);
}

TEST_F(MainWindow, ErrorsReachingTheEventLoopAreLoggedShownAndTheProgramGoesOn) {
    Started();
    QObject target;
    bool after = false;
    dialogs->Answer(mrOk);
    // Thrown from a timer and so inside the event loop, with no caller of the test's own to catch
    // it.
    QTimer::singleShot(0, &target, [] { throw EConvertError("'12x' is not a valid integer value"); });
    // Queued behind the throwing call. It runs only if the event loop survived the error.
    QTimer::singleShot(0, &target, [&] { after = true; });
    WaitOnMainThread([&] { return after; }, 10000);
    EXPECT_TRUE(after);
    // One error gives one message. The text for the user has an introduction before the error's
    // own words.
    ASSERT_EQ(dialogs->MessageTexts().size(), 1u);
    EXPECT_EQ(dialogs->MessageTexts()[0],
              "An Unexpected Error occurred: Please Send us a Report to help to improve the program; Error: '12x' is "
              "not a valid integer value");
    // The log gets the plain error text on a line of its own, without the introduction shown to
    // the user.
    EXPECT_NE(folders.ErrorLog().find("\n'12x' is not a valid integer value\n"), std::string::npos);
}

TEST_F(MainWindow, TheUndoControlsShowTheRing) {
    TRecordingMainWindow& w = Started();
    // The file bar's buttons are the menu items themselves.
    UndoHooks.SetUndoEnabled(true);
    // The hooks are how the undo ring reaches the window's controls, so the test drives them
    // without making any undo steps.
    EXPECT_TRUE(w.EditingArea().toolbutton_undo->isEnabled());
    UndoHooks.SetUndoEnabled(false);
    EXPECT_FALSE(w.EditingArea().toolbutton_undo->isEnabled());
    EXPECT_EQ(w.EditingArea().Gauge_Undobuffer->toolTip().toStdString(), "Percent of used Undos");
    // The first number is the gauge's maximum and the second its value.
    UndoHooks.ShowGauge(60, 7);
    EXPECT_EQ((std::pair{w.EditingArea().Gauge_Undobuffer->maximum(), w.EditingArea().Gauge_Undobuffer->value()}),
              (std::pair{60, 7}));
    // Set by the program: no change signal, the position as hint, one page = the range.
    int changes = 0;
    // Counts the slider's change signals. If the program's own updates sent them, they would look
    // like the user moving through the history.
    QObject::connect(w.EditingArea().Slider_TabHistory, &QSlider::valueChanged, [&] { ++changes; });
    UndoHooks.ShowHistorySlider(5, 5);
    EXPECT_EQ((std::pair{w.EditingArea().Slider_TabHistory->maximum(), w.EditingArea().Slider_TabHistory->value()}),
              (std::pair{5, 5}));
    EXPECT_EQ(w.EditingArea().Slider_TabHistory->pageStep(), 5);
    EXPECT_EQ(w.EditingArea().Slider_TabHistory->toolTip().toStdString(), "5");
    UndoHooks.ShowHistorySlider(0, 0);
    // With an empty history the range is 0, but the page step stays at 1.
    EXPECT_EQ(w.EditingArea().Slider_TabHistory->pageStep(), 1);
    EXPECT_EQ(changes, 0);
}

TEST_F(MainWindow, RendersToPngForReview) {
    // The place is left out and only the size is stored, as only the size matters for the picture.
    RegWriteBool("Options_Layout", "MainForm_maximized", false);
    RegWriteInteger("Options_Layout", "MainForm_w", 780);
    RegWriteInteger("Options_Layout", "MainForm_h", 560);
    TRecordingMainWindow& w = Started();
    w.ShowToolbar_Batch1->trigger();
    w.show();
    const QImage image = SaveWindowPng(w, std::string(ZT_REVIEW_DIR) + "/main_window.png");
    // The picture has the stored size exactly, so the window neither fell back to another size nor
    // was stretched by its tool bars.
    EXPECT_EQ(image.size(), QSize(780, 560));
    EXPECT_EQ(w.windowTitle().toStdString(), "Zarvo Trelvane v. 6.0.11 ");
}
