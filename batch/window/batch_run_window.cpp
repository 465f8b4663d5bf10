/*
 * Drives a batch run over a range of open projects, as the editor's end of a worker thread.
 * StartBatchRun checks the request, builds the thread with its exchange files and scripts, asks
 * the options of the ticked commands and starts it. For a project of the range, OnBatchFileStart
 * makes it current and writes its composed picture to the exchange file; after the thread's work
 * OnBatchFileDone loads that file back as the background. Both steps share fields that tell
 * whether the project is still the one sent out, and failures are gathered until OnBatchDone shows
 * them. Steps pause and handle events, so a stop can arrive in the middle of one.
 */
#include "batch/window/batch_run_window.h"

#include <QAction>
#include <QApplication>
#include <filesystem>

#include "batch/batch_commands.h"
#include "batch/window/batch_option_dialogs.h"
#include "batch/window/batch_script_combo.h"
#include "batch/window/watermark_dialog.h"
#include "commands/watermark_tags.h"
#include "editing/document.h"
#include "editing/layer_files.h"
#include "editing/undo_ring.h"
#include "io/editor/picture_loader.h"
#include "platform/debug_log.h"
#include "platform/vcl_bitmap.h"
#include "shell/editor_state.h"
#include "shell/projects.h"
#include "shell/services/app_paths.h"
#include "shell/services/settings_store.h"
#include "shell/services/utility_routines.h"
#include "shell/value_queries.h"
#include "commands/window/plugins_area.h"
#include "editing/window/layers_area.h"
#include "shell/batch_menu_area.h"
#include "shell/canvas_view.h"
#include "shell/output_area.h"
#include "shell/projects_area.h"

namespace fs = std::filesystem;

namespace {

// The error_code overload makes a missing or unreadable path come back as false instead of
// throwing. An empty name is turned down before the file system is asked.
bool FolderThere(const std::string& folder) {
    std::error_code ec;
    return !folder.empty() && fs::is_directory(fs::path(folder), ec);
}

std::string FileNameOf(const std::string& path) { return fs::path(path).filename().string(); }

// Handling events after the sleep lets the window repaint and a click on Stop get through, so a
// caller has to look at Terminated() again afterwards.
void PauseWithMessages(int32_t ms) {
    BatchSleep(ms);
    QApplication::processEvents();
}

}  // namespace

// The form is the QObject parent and deletes the runner with the window.
TBatchRunner::TBatchRunner(TMainWindowHub& window, TBatchScriptCombo* combo)
    : QObject(window.Form()), fWindow(window), fCombo(combo) {
    setObjectName("BatchRunner");
    ExploreFolder = ShellExploreFolder;
    OpenDialog1.Title = "Load a Color Palette";
    OpenDialog1.Filter = "Zarvo Batch Script Files|*.zvb";
    OpenDialog1.DefaultExt = ".zvb";
    SaveDialog1.Filter = "Zarvo Batch Script Files|*.zvb";
    SaveDialog1.DefaultExt = ".zvb";
    SaveDialog1.OverwritePrompt = true;
}

TBatchRunner::~TBatchRunner() {
    // The hub's pointer is cleared only while it still names this runner, so another registered
    // control is left alone.
    if (fWindow.BatchThread == this) fWindow.BatchThread = nullptr;
    // The thread's callbacks capture this runner. The thread is released here, while the members
    // those callbacks use still exist.
    if (BatchThread) {
        BatchThread->Terminate();
        BatchThread.reset();
    }
}

bool TBatchRunner::Running() const { return BatchThread && BatchThread->Running; }

// Only asks the thread to stop and returns at once; WaitFor does the waiting.
void TBatchRunner::Terminate() {
    if (BatchThread) BatchThread->Terminate();
}

// True means there is nothing left to wait for, which includes having no thread or one that was
// never started.
bool TBatchRunner::WaitFor(int32_t timeoutMs) {
    if (!BatchThread || !BatchThread->Started()) return true;
    // Asked from inside one of the thread's own steps (the window closed during a pause or a
    // message of the run): the thread waits for this step and, told to stop, ends right after
    // it without touching the editor again. Waiting here would only wait for ourselves.
    if (fInStep > 0 && BatchThread->Terminated()) return true;
    return BatchThread->WaitFor(timeoutMs);
}

bool TBatchRunner::IsBatchCommandTicked(const std::string& Name) const { return fCombo && fCombo->IsTicked(Name); }

void TBatchRunner::Start1Click() { StartBatchRun(1, ProjectCount); }

// Asks until the range is in order or the query is cancelled. The query is built afresh on each
// pass, so after a refused 5 to 3 it opens again with the current project and the last one, not
// with the numbers typed.
void TBatchRunner::Startfromto1Click() {
    for (;;) {
        TInputQueryOptions first, second;
        first.MinValue = 1;
        first.MaxValue = ProjectCount;
        first.Increment = 1;
        first.Value = CurrentProject;
        first.Caption = "Choose Start and End Projects";
        first.Prompt = "Start: ";
        second.MinValue = 1;
        second.MaxValue = ProjectCount;
        second.Increment = 1;
        second.Value = ProjectCount;
        second.Prompt = "Stop: ";
        if (!InputLinkedValuesQuery(first, second, false, 1)) return;
        if (first.Value > second.Value) {
            MessageDlg("Start Project number must be less or equal to End Project number!", mtInformation, {mbOK});
            continue;
        }
        StartBatchRun(static_cast<int32_t>(Round(first.Value)), static_cast<int32_t>(Round(second.Value)));
        return;
    }
}

void TBatchRunner::Stop1Click() {
    // The menu leaves its running state even when no thread is active; the rest applies only to a
    // run in progress.
    fWindow.BatchMenuArea().SetBatchRunning(false);
    if (BatchThread && BatchThread->Ready && BatchThread->Running) {
        fWindow.CanvasView().CloseToast();
        // The stop request goes out before the message opens, so the run does not carry on while
        // the box waits for an answer.
        BatchThread->Terminate();
        MessageDlg("Batch Process has been aborted", mtInformation, {mbOK});
        QApplication::processEvents();
    }
}

// Builds the run in a local thread object and hands it to BatchThread only at the very end. A call
// during a run stops that run and returns; it does not queue a new one, so the user has to start
// again.
void TBatchRunner::StartBatchRun(int32_t First, int32_t Last) {
    if (BatchThread && BatchThread->Running) {
        MessageDlg("Batch Thread still running, now aborting..", mtInformation, {mbOK});
        BatchThread->Terminate();
        return;
    }
    if (!fCombo || fCombo->Ticked().empty()) {
        MessageDlg("No Script has been selected from the List, please select one or more scripts first!",
                   mtInformation, {mbOK});
        return;
    }
    // The range is cut to the open projects: with five open, 0 to 9 becomes 1 to 5. A range wholly
    // beyond them, such as 7 to 9, becomes 7 to 5 and ends quietly below.
    First = std::max(1, First);
    Last = std::min(Last, ProjectCount);
    if (First > Last) return;
    // The last run's thread has ended (it is not running): it goes now.
    if (fWindow.BatchThread == this) fWindow.BatchThread = nullptr;
    if (BatchThread && BatchThread->Started()) BatchThread->WaitFor(fWindow.ShutDownWaitMs);
    BatchThread.reset();
    auto thread = std::make_unique<TbatchProcessor>();
    thread->InitBatch();
    thread->OnFileStart = [this](TbatchProcessor* t) { OnBatchFileStart(t); };
    thread->OnFileDone = [this](TbatchProcessor* t) { OnBatchFileDone(t); };
    thread->OnAllDone = [this](TbatchProcessor* t) { OnBatchDone(t); };
    // A run that was told to stop ends without its last step: the window gets its interface
    // back all the same.
    thread->OnTerminate = [this](TThread*) {
        // After OnBatchDone or Stop1Click the menu has already left its running state, so EndRun
        // is not repeated. During shut-down the interface is left alone.
        if (!AppShutDown && fWindow.BatchMenuArea().BatchRunning()) EndRun();
    };
    BatchStartProject = First;
    BatchEndProject = Last;
    // Files[i] belongs to project First + i. Both file steps rely on this to get the project
    // number back from the thread's Current index.
    for (int32_t n = First; n <= Last; ++n) thread->Files.push_back(BatchExchangeFileName(ProjectFolderName(n), n));
    // The combo's text holds the names in tick order, so the scripts are added in that order.
    for (const std::string& name : BatchScriptNames(fCombo->Text())) thread->AddScript(thread->CreateScriptByName(name));
    // back() needs a list that is not empty, so the early return for a run without ticked entries
    // must stay ahead of this.
    thread->Scripts.back()->Synchronized = true;

    // The ticks are noted once here. Changing them during the run does not alter which branches
    // the file steps take.
    fCrop = IsBatchCommandTicked("Crop");
    fWatermark = IsBatchCommandTicked("Add Watermark");
    fResize = IsBatchCommandTicked("Resize");
    fPlugin = IsBatchCommandTicked("Apply Last PHP Plugin");
    fShadow = IsBatchCommandTicked("Add Drop Shadow");
    fSave = IsBatchCommandTicked("SAVE TO FILE");
    // Copies a command's stored settings into its entry in the run list. An empty group is passed
    // over, so the entry keeps the value it already had there.
    const auto give = [&](const char* name) {
        TBatchScript* entry = thread->RunListEntry(name);
        if (!entry) return;
        const TBatchParamsBGRA params = ReadBatchCommandParams(name);
        for (size_t i = 0; i < params.size(); ++i)
            if (!params[i].empty()) entry->Params[i] = params[i];
    };
    if (fCrop) {
        // The dialog comes before give, which reads the settings it may have changed. Its answer
        // is not looked at: after Cancel the run goes on with the stored values.
        ShowBatchCropDialog(fWindow.Form());
        give("Crop");
    }
    if (fWatermark) {
        ShowWatermarkOptionsDialog(fWindow.Form(), "Batch Watermark Options", nullptr);
        give("Add Watermark");
        if (TBatchScript* entry = thread->RunListEntry("Add Watermark")) {
            // The unexpanded lines are kept apart because OnBatchFileStart overwrites the entry's
            // text for each project. Expanding the entry itself would carry one project's text
            // into the next.
            fLine1 = BatchParamString(entry->Params[0], 0);
            fLine2 = BatchParamString(entry->Params[0], 1);
        }
    }
    if (fResize) {
        ShowBatchResizeDialog(fWindow.Form());
        give("Resize");
    }
    if (fShadow) {
        ShowBatchDropShadowDialog(fWindow.Form());
        give("Add Drop Shadow");
    }
    if (fSave) {
        ShowBatchSaveDialog(fWindow.Form());
        // Without a folder the files would land wherever the program was started.
        if (!FolderThere(ReadBatchSaveOptions().Folder)) {
            MessageDlg("Please choose an existing Output Folder in the Batch Save Options first!", mtWarning, {mbOK});
            // Leaving here drops the local thread unstarted. BatchThread is still empty, so
            // Running() stays false and the menu was never switched.
            return;
        }
    }
    // The thread, the hub's pointer and the menu state are all in place before Start, since the
    // thread's steps may call back from then on.
    Failures.clear();
    BatchThread = std::move(thread);
    fWindow.BatchThread = this;
    fWindow.BatchMenuArea().SetBatchRunning(true);
    BatchThread->Start();
}

namespace {
// Counts a step in for as long as the object lives, so an early return or an exception counts it
// out too. WaitFor reads the count to tell whether it was called from inside a step.
struct TStepMark {
    explicit TStepMark(int32_t& depth) : fDepth(depth) { ++fDepth; }
    ~TStepMark() { --fDepth; }
    int32_t& fDepth;
};
}  // namespace

// Sends one project out. fStarted is cleared first and set only at the end, so whichever return is
// taken, OnBatchFileDone can tell that the project was not prepared.
void TBatchRunner::OnBatchFileStart(TbatchProcessor* Sender) {
    const TStepMark mark(fInStep);
    fStarted = false;
    if (Sender->Terminated()) return;
    BatchSleep(200);
    if (Sender->Terminated()) return;
    // Current counts from 0 within the run. In a run from 3 to 5, Current 1 gives project 4.
    const int32_t n = Sender->Current + BatchStartProject;
    // Projects may have been closed since the range was fixed, so the number is checked again.
    if (n < 1 || n > ProjectCount) return;
    if (CurrentProject != n) {
        if (!fWindow.ProjectsArea().LeaveCurrentProject()) {
            Failures.push_back("Project " + std::to_string(n) + ": it could not be made current");
            return;
        }
        fWindow.ProjectsArea().EnterProject(n);
    }
    // Noted after the switch, for OnBatchFileDone to compare with the editor's state when the
    // result comes back.
    fProject = n;
    fProjectCount = ProjectCount;
    fFileName = CurrentFileName;
    fWindow.BatchMenuArea().SetBatchRunning(true);
    fWindow.CanvasView().ShowToast("Processing Projects from " + std::to_string(BatchStartProject) + " to " +
                                       std::to_string(BatchEndProject) +
                                       ": Current = " + std::to_string(CurrentProject),
                                   300);
    // Four rounds of 200 ms keep the notice up for about 0.8 seconds while events are handled,
    // which leaves time to press Stop before anything is changed.
    for (int i = 0; i < 4; ++i) PauseWithMessages(200);
    if (Sender->Terminated()) return;
    // The undo step is saved before the layers are hidden and the background is replaced, so it
    // holds the state before both.
    SaveUndoStep(0);
    // The composed picture: the background alone while there are no layers.
    const TBitmap& composed = fWindow.OutputArea().PictureForOutput();
    fWidth = composed.Width();
    fHeight = composed.Height();
    const std::string exchange = Sender->Files[static_cast<size_t>(Sender->Current.load())];
    std::error_code ec;
    // An old exchange file goes first. If the save below fails, the thread must find no file
    // rather than an earlier picture.
    fs::remove(fs::path(exchange), ec);
    // The live project's folder is made again when it is parked; the exchange needs it now.
    fs::create_directories(fs::path(exchange).parent_path(), ec);
    try {
        TBitmap copy;
        copy.Assign(composed);
        copy.SaveToFile(exchange);
    } catch (const std::exception& e) {
        // The thread finds no file and skips this project.
        WriteDebugLog("Batch: exchange file " + exchange + ": " + e.what());
    }
    // The layers are now part of the picture sent out. Left visible, they would be drawn a second
    // time over the returned background; hidden before the save, they would be missing from it.
    if (LayerCount > 0 || TextLayerCount > 0) fWindow.LayersArea().HideAll1Click();
    QApplication::restoreOverrideCursor();
    if (fSave) {
        const TBatchSaveOptions options = ReadBatchSaveOptions();
        const std::string output = BatchOutputName(options, fFileName, n);
        if (TBatchScript* entry = Sender->RunListEntry("SAVE TO FILE")) {
            entry->Params[0] = {output};
            // The entry serves all projects of the run, so the source path of the previous one is
            // cleared. It is set again only when output and source are both JPEG and the source
            // exists: from photo.png to photo.jpg it stays empty.
            entry->Params[1].clear();
            std::error_code e2;
            if (IsJpegExt(ExtractFileExt(output)) && IsJpegExt(ExtractFileExt(fFileName)) &&
                fs::exists(fs::path(fFileName), e2))
                entry->Params[1] = {fFileName};
            entry->Params[2] = {options.Quality};
        }
    }
    if (fWatermark)
        if (TBatchScript* entry = Sender->RunListEntry("Add Watermark")) {
            try {
                // Makes sure both lines exist before they are written by index.
                if (entry->Params[0].size() < 2) entry->Params[0].resize(2);
                entry->Params[0][0] = ExpandWatermarkTag(fLine1, fFileName);
                entry->Params[0][1] = ExpandWatermarkTag(fLine2, fFileName);
            } catch (const std::exception& e) {
                // A tag that cannot be expanded is only logged, and the project still counts as
                // started.
                WriteDebugLog(std::string("Batch: watermark lines: ") + e.what());
            }
        }
    fStarted = true;
    BatchSleep(200);
}

// Takes one project's result back. It is loaded only if the project was prepared, the thread
// reports success and the same project is still current; otherwise a failure is noted and the
// background stays as it was.
void TBatchRunner::OnBatchFileDone(TbatchProcessor* Sender) {
    const TStepMark mark(fInStep);
    if (Sender->Terminated()) return;
    BatchSleep(200);
    const int32_t n = Sender->Current + BatchStartProject;
    if (!fStarted || !Sender->FileOk) {
        Failures.push_back("Project " + std::to_string(n) + " (" + FileNameOf(fFileName) + ") was not processed");
        return;
    }
    // The user can switch, open or close projects while the thread works. The count and the file
    // name catch what the number alone would miss, such as another project now standing at number
    // n.
    if (CurrentProject != n || fProject != n || ProjectCount != fProjectCount || CurrentFileName != fFileName) {
        Failures.push_back("Project " + std::to_string(n) + " (" + FileNameOf(fFileName) +
                           ") was no longer current: its result was not loaded");
        return;
    }
    const std::string exchange = Sender->Files[static_cast<size_t>(Sender->Current.load())];
    try {
        // Loading goes into a local bitmap, so an unreadable file throws before the project's
        // background is touched.
        TBitmap result;
        LoadPictureToBitmap(result, exchange, "");
        result.SetPixelFormat(pf24bit);
        BackgroundBitmap.Assign(result);
    } catch (const std::exception& e) {
        Failures.push_back("Project " + std::to_string(n) + " (" + FileNameOf(fFileName) + "): " + e.what());
        return;
    }
    // The last filter plug-in, as its menu item would run it (a disabled item does nothing).
    if (fPlugin && fWindow.PluginsArea().LastPlugin1 && fWindow.PluginsArea().LastPlugin1->isEnabled())
        fWindow.PluginsArea().LastPlugin1->trigger();
    // Takes the resolution from a command's section only when its stored mode is above 0; a
    // missing mode reads as 0 and changes nothing. A missing dpi counts as 120, and both axes get
    // the same value.
    const auto takeDpi = [](const char* section, const char* mode) {
        if (RegReadInteger(section, mode, 0) > 0) {
            const int32_t dpi = RegReadInteger(section, "dpi", 120);
            PictureDpiX = dpi;
            PictureDpiY = dpi;
        }
    };
    // Resize comes second, so its resolution wins when both apply: Crop at 300 and Resize at 72
    // leave 72.
    if (fCrop) takeDpi(kBatchCropSection, "Crop_mode");
    if (fResize) takeDpi(kBatchResizeSection, "Resize_mode");
    // Compared with the size sent out: a picture of 800 x 600 that comes back as 400 x 300 needs
    // its geometry set up again, one of equal size does not.
    if (BackgroundBitmap.Width() != fWidth || BackgroundBitmap.Height() != fHeight)
        fWindow.ProjectsArea().InitPictureGeometry();
    SetLayerCacheState(false, -2, -2);
    fWindow.CanvasView().RedrawCanvas(false, false);
    QApplication::processEvents();
    BatchSleep(200);
}


void TBatchRunner::EndRun() {
    fWindow.BatchMenuArea().SetBatchRunning(false);
    fWindow.CanvasView().CloseToast();
}

// The interface is given back before the message opens. Terminated() is asked after it, because
// the run can be told to stop while the box is open.
void TBatchRunner::OnBatchDone(TbatchProcessor* Sender) {
    const TStepMark mark(fInStep);
    EndRun();
    MessageDlg("Batch Process Complete!", mtInformation, {mbOK});
    if (Sender->Terminated()) return;
    // The runner's own failures come first, then those the thread collected.
    std::vector<std::string> failures = Failures;
    failures.insert(failures.end(), Sender->Failures.begin(), Sender->Failures.end());
    if (!failures.empty()) {
        std::string text = "Some projects were not processed completely:";
        for (const std::string& f : failures) text += "\n" + f;
        MessageDlg(text, mtWarning, {mbOK});
    }
    // The folder is opened even when some projects failed. An empty ExploreFolder is skipped,
    // since calling an empty std::function throws.
    if (fSave && ExploreFolder) ExploreFolder(ReadBatchSaveOptions().Folder);
}

void TBatchRunner::ClearScript1Click() {
    if (fCombo) fCombo->DeselectAll();
}

// Writes the ticked names in tick order, so loading the file brings back the order of execution as
// well.
void TBatchRunner::SaveScripttoFile1Click() {
    if (!fCombo || !UserInterface().SaveFileDialog(SaveDialog1)) return;
    try {
        WriteBatchScriptFile(SaveDialog1.FileName, fCombo->Ticked());
    } catch (const std::exception& e) {
        MessageDlg(e.what(), mtError, {mbOK});
    }
}

void TBatchRunner::LoadScriptfromFile1Click() {
    if (!fCombo || !UserInterface().OpenFileDialog(OpenDialog1)) return;
    // The old ticks go before the file is read, so a file that cannot be read leaves nothing
    // ticked.
    fCombo->DeselectAll();
    std::vector<std::string> lines;
    try {
        lines = ReadBatchScriptFile(OpenDialog1.FileName);
    } catch (const std::exception& e) {
        MessageDlg(e.what(), mtError, {mbOK});
        return;
    }
    for (const std::string& name : ReadBatchScriptLines(lines)) {
        // Names without an exactly equal entry are skipped. A name that appears twice keeps its
        // first place, as ticking a ticked entry does nothing.
        const int index = fCombo->IndexOfEntry(name);
        if (index >= 0) fCombo->SetChecked(index, true);
    }
}

// The form owns both the list and the runner. The commands hold a plain pointer to the runner, so
// they must not be called after the form is gone.
TBatchRunner* InstallBatchRun(TMainWindowHub& window) {
    auto* combo = new TBatchScriptCombo(window.Form());
    auto* runner = new TBatchRunner(window, combo);
    TBatchMenuArea::TBatchCommands commands;
    commands.Start = [runner] { runner->Start1Click(); };
    commands.StartFromTo = [runner] { runner->Startfromto1Click(); };
    commands.Stop = [runner] { runner->Stop1Click(); };
    commands.LoadScript = [runner] { runner->LoadScriptfromFile1Click(); };
    commands.SaveScript = [runner] { runner->SaveScripttoFile1Click(); };
    commands.ClearScript = [runner] { runner->ClearScript1Click(); };
    window.BatchMenuArea().SetBatchCommands(std::move(commands), combo);
    return runner;
}
