// The open projects: the live one in the work folder, the others parked in numbered
// folders, the tabs that show them, switching, closing and renumbering.
#include "shell/projects.h"

#include <unistd.h>

#include <cerrno>

#include <QToolButton>
#include <QAction>
#include <QCoreApplication>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <filesystem>
#include <utility>
#include <fstream>
#include <functional>
#include <iterator>

#include "editing/layer_files.h"
#include "editing/selection.h"
#include "editing/undo_ring.h"
#include "effects/pixel_access.h"
#include "io/editor/picture_loader.h"
#include "io/editor/project_index.h"
#include "io/icc.h"
#include "platform/arith.h"
#include "platform/big_block.h"
#include "platform/debug_log.h"
#include "platform/exception.h"
#include "platform/streams.h"
#include "platform/ui.h"
#include "platform/vcl_canvas.h"
#include "shell/canvas_image.h"
#include "shell/editor_state.h"
#include "shell/environment_file.h"
#include "shell/start_picture.h"
#include "editing/window/layers_window.h"
#include "shell/main_window.h"
#include "commands/window/commands_area.h"
#include "editing/window/editing_area.h"
#include "editing/window/layers_area.h"
#include "editing/window/tools_area.h"
#include "shell/batch_menu_area.h"
#include "shell/canvas_view.h"
#include "shell/colors_area.h"
#include "shell/floating_area.h"
#include "shell/projects_area.h"
#include "shell/services/app_paths.h"
#include "shell/services/utility_routines.h"

namespace fs = std::filesystem;

namespace {

constexpr int32_t kTabNameLimit = 24;
constexpr char kInitialFile[] = "$initial.bmp";
constexpr char kSelectionFile[] = "maskobj.bmp";
constexpr char kEnvironmentFile[] = "environment.dat";
constexpr int32_t kSelectionUndoFiles = 11;

bool FileExists(const std::string& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

void DeleteIfThere(const std::string& path) {
    std::error_code ec;
    fs::remove(path, ec);
}

// Moves a file when it is there; a move that would replace a file, or fails, is noted.
void MoveIfThere(const std::string& from, const std::string& to) {
    if (!FileExists(from)) return;
    if (!RenameNoReplace(from, to)) WriteDebugLog("Could not move " + from + " to " + to);
}

std::string UndoMaskName(int32_t k) { return "$undumask" + std::to_string(k) + ".bmp"; }
std::string UndoName(int32_t n) { return "$undu" + std::to_string(n) + ".bmp"; }

// A project's environment file; empty when it is missing or is no file to read (a FIFO
// left in its place would hold the editor for ever, a link to a device never end).
std::string ReadAll(const std::string& fileName) {
    constexpr int64_t kLargestEnvironmentFile = 1 << 20;
    try {
        return ReadRegularFile(fileName, kLargestEnvironmentFile);
    } catch (const EInOutError& error) {
        WriteDebugLog(error.what());
        return {};
    }
}

// A ring brought back from the files a parked project kept: the steps behind the index and
// ahead of it are the slots whose files are there, without a gap.
void RestoreRing(TStepRing& ring, int32_t size, int32_t index, const std::function<bool(int32_t)>& held) {
    int32_t undo = 0;
    for (int32_t n = index == 0 ? size : index; undo < size && held(n); n = n == 1 ? size : n - 1) ++undo;
    int32_t redo = 0;
    for (int32_t n = index % size + 1; undo + redo < size && held(n); n = n % size + 1) ++redo;
    ring.Set(size, index, undo, redo);
}

// The 500 x 500 picture a project shows when its background could not be read.
void DrawCouldNotOpen(TBitmap& bitmap, const std::string& fileName) {
    bitmap.SetPixelFormat(pf24bit);
    bitmap.SetSize(500, 500);
    TCanvas& canvas = bitmap.Canvas();
    canvas.Brush.Color = 0xFFFFFF;
    canvas.FillRect({0, 0, 500, 500});
    canvas.TextOut(0, 0, "Couldnt open file: ");
    canvas.TextOut(0, 30, fileName);
}

QImage PreviewOf(const TBitmap& picture) {
    QImage preview(kProjectPreviewSize, kProjectPreviewSize, QImage::Format_RGB32);
    preview.fill(QColor(240, 240, 240));
    if (picture.Empty() || picture.PixelFormat() != pf24bit) return preview;
    int32_t w = 0, h = 0;
    ThumbnailSize(picture.Width(), picture.Height(), kProjectPreviewSize, kProjectPreviewSize, w, h);
    w = std::max(1, w);
    h = std::max(1, h);
    const int32_t left = (kProjectPreviewSize - w) / 2, top = (kProjectPreviewSize - h) / 2;
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* row = picture.ScanLine(static_cast<int32_t>(int64_t{y} * picture.Height() / h));
        auto* out = reinterpret_cast<QRgb*>(preview.scanLine(top + y)) + left;
        for (int32_t x = 0; x < w; ++x) {
            const uint8_t* p = row + 3 * (int64_t{x} * picture.Width() / w);
            out[x] = qRgb(p[2], p[1], p[0]);
        }
    }
    return preview;
}


}  // namespace

std::string TransparencyDroppedQuestion(const std::string& fileName) {
    return "\"" + std::filesystem::path(fileName).filename().string() +
           "\" has transparent areas. The editor shows them on white, and a save writes them white, "
           "without transparency. Open it anyway?";
}

std::string ProjectTabCaption(const std::string& fileName) {
    const std::string name = fs::path(fileName).filename().string();
    const std::string ext = ExtractFileExt(name);
    std::string base = name.substr(0, name.size() - ext.size());
    if (static_cast<int32_t>(base.size()) > kTabNameLimit) base = base.substr(0, kTabNameLimit) + "..";
    return " " + base + ext;
}

int32_t ProjectTabHeight(bool previews, int32_t fontSize) {
    return previews ? Round(kProjectPreviewSize * 1.18L) : Round(fontSize * 1.7L) + 4;
}

std::string ProjectFolderName(int32_t n) { return WorkDir + "project" + std::to_string(n); }

void TProjectsArea::InitProjectControls() {
    QAction* exit = Hub().Exit1;
    OpenZarvoProject1 = new QAction("Open Zarvo Project..", Hub().Form());
    SaveZarvoProject1 = new QAction("Save Zarvo Project..", Hub().Form());
    Revert1 = new QAction("Revert to Original", Hub().Form());
    NumberofUndo1 = new QAction("Undo Buffer (60)..", Hub().Form());
    CloseFile1 = new QAction("Close File", Hub().Form());
    CloseAll1 = new QAction("Close All", Hub().Form());
    for (QAction* a : {OpenZarvoProject1, SaveZarvoProject1, Revert1, NumberofUndo1, CloseFile1, CloseAll1})
        Hub().File1->insertAction(exit, a);
    Hub().File1->insertSeparator(exit);
    Hub().ConnectHandler(OpenZarvoProject1, &TProjectsArea::OpenZarvoProject1Click);
    Hub().ConnectHandler(SaveZarvoProject1, &TProjectsArea::SaveZarvoProject1Click);
    Hub().ConnectHandler(Revert1, &TProjectsArea::Revert1Click);
    Hub().ConnectHandler(NumberofUndo1, &TProjectsArea::NumberofUndo1Click);
    Hub().ConnectHandler(CloseFile1, &TProjectsArea::CloseFile1Click);
    Hub().ConnectHandler(CloseAll1, &TProjectsArea::CloseAll1Click);
    Version1 = new QAction("Version", Hub().Form());
    for (QAction* menu : Hub().Form()->menuBar()->actions())
        if (menu->menu() && menu->menu()->actions().contains(Hub().JointheNewsLetter1))
            menu->menu()->addAction(Version1);
    Hub().ConnectHandler(Version1, &TProjectsArea::Version1Click);
    for (QAction* a : {SaveZarvoProject1, Revert1, NumberofUndo1, CloseFile1, CloseAll1}) a->setEnabled(false);
    BatchMenuArea().UpdateBatchItems();
}

void TProjectsArea::ResetLayersAndUndoControls() {
    EditingArea().Undo2->setEnabled(false);
    EditingArea().Redo2->setEnabled(false);
    EnableEditingUI();
}

void TProjectsArea::ResetEditorState() {
    SetLayerCacheState(false, 0, kLayerSlots);
    CanvasView().SetZoom(1.0);
    SelectionUndoRing.Clear();
    SelectionActive = false;
    ResetUndoRing();
    ToolsArea().UpdateUndoBufferCaption();
    CanvasMouseDown = false;
    LayerCount = TextLayerCount = CurrentTextLayer = CurrentLayer = 0;
    ClearLayerTables();
    // The group holds layer numbers of one project only.
    CurrentGroup.clear();
    // Each project starts with the work-area tool.
    CurrentTool = 1;
    ToolsArea().ToolButtons[CurrentTool]->setChecked(true);
    ToolsArea().UpdateToolCursor();
    ToolsArea().UpdateEraseLayerTool();
    ScrollX = ScrollY = 0;
    if (!UndoBackgroundStream) UndoBackgroundStream = std::make_unique<TMemoryStream>();
    UndoBackgroundStream->Clear();
    for (TBitmap* b : {&BackgroundBitmap, &ComposedBitmap, &ViewBuffer}) {
        b->SetSize(0, 0);
        b->SetPixelFormat(pf24bit);
    }
    PictureLoaded = true;
}

void TFormMain_Zarvo::FreeProjectBuffers() {
    if (UndoBackgroundStream) UndoBackgroundStream->Clear();
    for (TBitmap* b : {&BackgroundBitmap, &ComposedBitmap, &ViewBuffer}) b->SetSize(0, 0);
    SelectionMask.SetSize(0, 0);
    SelectionOutline.clear();
    LayerMap.SetSize(0, 0);
    PictureLoaded = false;
}

bool TFormMain_Zarvo::AnyProjectUnsaved() const {
    if (ProjectCount > 0 && PictureLoaded && !ProjectSaved) return true;
    // A parked project keeps its flag on line 5 of its environment file.
    for (int32_t n = 1; n <= ProjectCount; ++n) {
        if (n == CurrentProject) continue;
        const std::string text = ReadAll(ProjectFolderName(n) + "/" + kEnvironmentFile);
        TProjectEnvironment unsaved;
        unsaved.ProjectSaved = false;
        if (!ParseEnvironment(text, unsaved, {}).ProjectSaved) return true;
    }
    return false;
}

void TProjectsArea::InitPictureGeometry() {
    SetPictureGeometry();
    // The Layers window shows the new background at once, not the last project's.
    if (Form22) Form22->RefreshFromTables();
}

void TProjectsArea::SetPictureGeometry() {
    PictureWidth = BackgroundBitmap.Width();
    PictureHeight = BackgroundBitmap.Height();
    PictureByteSize = int64_t{PictureWidth} * PictureHeight * 3;
    Hub().UpdateCaption();
    // The selection's controls follow: a new picture has none.
    DisableSelection();
    SelectionMask.SetSize(PictureWidth, PictureHeight);  // every cell 0: nothing selected
    WorkAreaLeft = WorkAreaTop = 0;
    WorkAreaRight = PictureWidth;
    WorkAreaBottom = PictureHeight;
    CanvasView().UpdateZoomLimits();
}

void TProjectsArea::NewProjectFromBitmap(const TBitmap& bitmap) {
    TBitmap copy;
    copy.Assign(bitmap);
    NewProjectFromBitmap(std::move(copy));
}

void TProjectsArea::BeginNewProject() {
    ResetLayersAndUndoControls();
    ResetEditorState();
    ++ProjectCount;
    CurrentProject = ProjectCount;
    BatchMenuArea().UpdateBatchItems();  // the editing controls were switched on before this project counted
    NewProjectTabPending = true;
    ProjectSaved = true;
}

void TProjectsArea::NewProjectFromBitmap(TBitmap&& bitmap) {
    BeginNewProject();
    // Taken over, not copied: the caller's picture is not needed after this.
    BackgroundBitmap.Swap(bitmap);
    ConvertPixelFormat(BackgroundBitmap, pf24bit);
    {
        // The copy for "Revert to Original" is taken beside the first drawing, which only
        // reads the picture; nothing changes it before the copy is complete.
        TPictureCopyWait copied = StartOriginalSaveBehind(OriginalSaveBusy, WorkDir + kInitialFile, BackgroundBitmap);
        InitPictureGeometry();
        LayersArea().UpdateLayerLabel();
        CanvasView().FitZoom(false);
        CanvasView().RedrawCanvas(true, false);
    }
    if (ProjectCount == 1) FloatingArea().ShowStartupFloatingWindows();
}

void TProjectsArea::NewProjectFromFirstLook(TBitmap& firstLook, int32_t width, int32_t height, TPictureReads& reads) {
    BeginNewProject();
    {
        // Until the whole picture is in, the project's picture has its size and nothing else:
        // its rows stay untouched (they take no memory), nothing composes or draws it, and no
        // event of the person is handled, so no command reaches it.
        struct TQuiet {
            const bool Was = RedrawSuppressed;
            TQuiet() { RedrawSuppressed = true; }
            ~TQuiet() { RedrawSuppressed = Was; }
        } quiet;
        BackgroundBitmap.SetSizeForWriting(width, height);
        SetPictureGeometry();
        LayersArea().UpdateLayerLabel();
        // The window as the project shows it (its tab, the side panel, the picture bar) before
        // the picture is fitted to the canvas that leaves.
        NewProjectTabPending = false;
        AddProjectTab();
        SetProjectTabPreview(firstLook);
        // Laid out now (a layout placed in its turn asks its children's in theirs).
        for (int pass = 0; pass < 3; ++pass) QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        CanvasView().FitZoom(false);
        CanvasView().ShowFirstLook(firstLook);
    }
    firstLook.SetSize(0, 0);
    TBitmap whole;
    int32_t dpi = 0;
    bool transparent = false;
    reads.TakeWhole(whole, dpi, transparent);  // its error ends the new project
    ConvertPixelFormat(whole, pf24bit);
    const bool sameSize = whole.Width() == width && whole.Height() == height;
    BackgroundBitmap.Swap(whole);
    whole.SetSize(0, 0);
    PictureDpiX = PictureDpiY = dpi;
    {
        TPictureCopyWait copied = StartOriginalSaveBehind(OriginalSaveBusy, WorkDir + kInitialFile, BackgroundBitmap);
        InitPictureGeometry();
        if (!sameSize) CanvasView().FitZoom(false);
        CanvasView().RedrawCanvas(true, false);
    }
    if (ProjectCount == 1) FloatingArea().ShowStartupFloatingWindows();
}

bool TProjectsArea::OpenFileAsProject(const std::string& fileName) {
    const auto couldNotOpen = [&fileName](const std::string& why) {
        MessageDlg("Couldnt open file: " + fileName + (why.empty() ? "" : "\n" + why), mtError, {mbOK});
        return false;
    };
    // A FIFO or a device named like a picture would hold the reading for ever: only a regular
    // file goes on, checked without waiting.
    const int handle = OpenRegularFileForReading(fileName);
    if (handle < 0) return couldNotOpen(OpenErrorText(errno));
    ::close(handle);
    std::string ext = ExtractFileExt(fileName);
    for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (ext == ".ZVP") {
        // Read completely before the current project is parked: a file that fails leaves
        // the editor as it was.
        TLoadedProject project;
        try {
            switch (LoadProjectFile(fileName, project)) {
                case TIndexReadResult::NotThere:
                    return couldNotOpen("");
                case TIndexReadResult::Newer:
                    MessageDlg(kNewerProjectVersionMessage, mtInformation, {mbOK});
                    return false;
                case TIndexReadResult::Read:
                    break;
            }
        } catch (const std::exception& error) {
            return couldNotOpen(error.what());
        }
        if (!LeaveCurrentProject()) return false;
        return ShowNewProject(fileName, [&] { BeginLoadedProject(fileName, project); });
    }
    TBitmap bitmap;
    bitmap.SetPixelFormat(pf24bit);
    std::string options;
    AskRawImportOptions(fileName, options);
    int32_t dpi = 0;
    bool transparent = false;
    // The picture may have been read while the window was being built, or while it waited
    // for its turn.
    std::unique_ptr<TPictureReads> reads = options.empty() ? TakePictureReadAhead(fileName) : nullptr;
    if (!reads) {
        int32_t boxWidth = 0, boxHeight = 0;
        FirstLookBox(boxWidth, boxHeight);
        reads = std::make_unique<TPictureReads>(fileName, options, ApplyICCOnLoad, boxWidth, boxHeight);
    }
    // A large photo shows from a reduced decode while it is decoded whole.
    TBitmap firstLook;
    int32_t width = 0, height = 0;
    if (reads->TakeFirstLook(firstLook, width, height, dpi)) {
        if (!LeaveCurrentProject()) return false;
        CurrentFileName = GetLongPath(fileName);
        SourceFileName = CurrentFileName;
        PictureDpiX = PictureDpiY = dpi;
        return ShowNewProject(fileName, [&] { NewProjectFromFirstLook(firstLook, width, height, *reads); });
    }
    try {
        reads->TakeWhole(bitmap, dpi, transparent);
    } catch (const std::exception& error) {
        return couldNotOpen(error.what());
    }
    // The editor's picture has no transparency: the person decides before it is dropped.
    if (transparent && MessageDlg(TransparencyDroppedQuestion(fileName), mtConfirmation, {mbYes, mbNo}) != mrYes)
        return false;
    ConvertPixelFormat(bitmap, pf24bit);
    if (!LeaveCurrentProject()) return false;
    CurrentFileName = GetLongPath(fileName);
    SourceFileName = CurrentFileName;
    PictureDpiX = PictureDpiY = dpi;
    return ShowNewProject(fileName, [&] { NewProjectFromBitmap(std::move(bitmap)); });
}

bool TProjectsArea::ShowNewProject(const std::string& fileName, const std::function<void()>& begin) {
    const int32_t before = ProjectCount;
    try {
        begin();
        // A picture is drawn as its project begins; a project read from its file is drawn
        // here, and a picture is not drawn twice.
        if (!ComposedValid) CanvasView().RedrawCanvas(true, false);
        return true;
    } catch (const std::exception& error) {
        // The editor keeps a project it can draw, or none: the new one goes with its work
        // files, the error is shown once, and the projects open before are as they were.
        if (ProjectCount > before) DropNewProject();
        MessageDlg("Couldnt open file: " + fileName + "\n" + error.what(), mtError, {mbOK});
        return false;
    }
}

void TProjectsArea::DropNewProject() {
    // Its tab may not exist yet: the first composition adds it.
    if (NewProjectTabPending) {
        NewProjectTabPending = false;
        AddProjectTab();
    }
    ProjectSaved = true;  // nothing of it can be saved
    try {
        CloseCurrentProject();
    } catch (const std::exception& error) {
        // The project before cannot be drawn either: it stays parked in its tab.
        WriteDebugLog(std::string("Project after a failed opening not restored: ") + error.what());
    }
}

void TProjectsArea::OpenProjectFile(const std::string& fileName, bool asProjectFile) {
    if (LoadProject(fileName, asProjectFile)) CanvasView().RedrawCanvas(true, false);
}

bool TProjectsArea::LoadProject(const std::string& fileName, bool asProjectFile) {
    if (asProjectFile) {
        TLoadedProject project;
        const TIndexReadResult read = LoadProjectFile(fileName, project);
        if (read == TIndexReadResult::Newer) MessageDlg(kNewerProjectVersionMessage, mtInformation, {mbOK});
        if (read == TIndexReadResult::NotThere)
            MessageDlg("Couldnt open file: " + fileName, mtError, {mbOK});
        if (read != TIndexReadResult::Read) return false;
        BeginLoadedProject(fileName, project);
        return true;
    }
    ResetLayersAndUndoControls();
    ResetEditorState();
    try {
        ReadParkedProject(fileName);
    } catch (const std::exception& error) {
        WriteDebugLog(std::string("Parked project not read completely: ") + error.what());
    }
    ConvertPixelFormat(BackgroundBitmap, pf24bit);
    if (BackgroundBitmap.Empty()) DrawCouldNotOpen(BackgroundBitmap, fileName);
    const std::string folder = fs::path(fileName).parent_path().string() + "/";
    Hub().WaitForFileFree(OriginalSaveBusy, WorkDir + kInitialFile);
    DeleteIfThere(WorkDir + kInitialFile);
    MoveIfThere(folder + kInitialFile, WorkDir + kInitialFile);
    InitPictureGeometry();
    LayersArea().UpdateLayerLabel();
    return true;
}

void TProjectsArea::BeginLoadedProject(const std::string& fileName, TLoadedProject& project) {
    ResetLayersAndUndoControls();
    ResetEditorState();
    NewProjectTabPending = true;
    ++ProjectCount;
    CurrentProject = ProjectCount;
    BatchMenuArea().UpdateBatchItems();  // the editing controls were switched on before this project counted
    ProjectSaved = true;
    CurrentFileName = SourceFileName = fileName;
    ApplyLoadedProject(project);
    ConvertPixelFormat(BackgroundBitmap, pf24bit);
    StartOriginalSaveThread(OriginalSaveBusy, WorkDir + kInitialFile, BackgroundBitmap, 1);
    InitPictureGeometry();
    LayersArea().UpdateLayerLabel();
    CanvasView().FitZoom(false);
    if (ProjectCount == 1) FloatingArea().ShowStartupFloatingWindows();
}

bool TProjectsArea::LeaveCurrentProject() {
    if (!PictureLoaded) return true;
    if (UndoHooks.ApplyPendingLayerResize) UndoHooks.ApplyPendingLayerResize();
    EditingArea().Timer_Selections->stop();
    if (!ParkProject(CurrentProject)) return false;
    Hub().FreeProjectBuffers();
    CurrentGroup.clear();
    // The clone source window shows this project's picture: it goes with its work files.
    if (ToolsArea().CloseCloneSourceWindow) ToolsArea().CloseCloneSourceWindow();
    DeleteProjectWorkFiles({{}, [this] { return Hub().WaitForFileFree(OriginalSaveBusy, WorkDir + kInitialFile); }});
    return true;
}

bool TProjectsArea::ParkProject(int32_t n) {
    const std::string folder = ProjectFolderName(n);
    DeleteFolderTree(folder);
    std::error_code ec;
    fs::create_directories(folder, ec);
    // The environment and the index are written before anything leaves the work folder:
    // when either fails, the project stays live and whole.
    TProjectEnvironment e;
    e.SelectionActive = SelectionActive;
    e.ProjectSaved = ProjectSaved;
    e.UndoBufferSize = UndoRing.Size();
    e.UndoIndex = UndoRing.Index();
    e.CurrentFileName = CurrentFileName;
    e.SourceFileName = SourceFileName;
    e.ZoomPercent = Round(ZoomFactor * 100.0L);
    e.ScrollX = ScrollX;
    e.ScrollY = ScrollY;
    e.WorkAreaLeft = WorkAreaLeft;
    e.WorkAreaTop = WorkAreaTop;
    e.WorkAreaRight = WorkAreaRight;
    e.WorkAreaBottom = WorkAreaBottom;
    e.SelectionUndoIndex = SelectionUndoRing.Index();
    e.CurrentLayer = CurrentLayer;
    e.CurrentTextLayer = CurrentTextLayer;
    e.LayersPage = TextLayersPageShown ? 1 : 0;
    e.CurrentTool = CurrentTool;
    e.PaintMode = CurrentPaintMode;
    e.DpiX = PictureDpiX;
    e.DpiY = PictureDpiY;
    e.ShowGrid = ShowGrid;
    e.ShowGuides = ShowGuides;
    e.SnapToGrid = SnapToGrid;
    e.GridStepX = GridStepX;
    e.GridStepY = GridStepY;
    for (int32_t k = 0; k < kEnvironmentUndoSlots; ++k)
        e.Slots[static_cast<size_t>(k)] = {UndoSlots[k + 1].Layer, UndoSlots[k + 1].Slot, UndoSlots[k + 1].Left,
                                           UndoSlots[k + 1].Top};
    {
        const std::string text = EnvironmentText(e);
        std::ofstream out(folder + "/" + kEnvironmentFile, std::ios::binary | std::ios::trunc);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        out.close();
        if (!out) {
            MessageDlg("Cannot create project file", mtError, {mbOK});
            DeleteFolderTree(folder);
            return false;
        }
    }
    if (!WriteParkedProject(folder + "/project" + std::to_string(n) + ".zvp")) {
        DeleteFolderTree(folder);
        return false;
    }
    Hub().WaitForFileFree(OriginalSaveBusy, WorkDir + kInitialFile);
    MoveIfThere(WorkDir + kInitialFile, folder + "/" + kInitialFile);
    MoveIfThere(WorkDir + kSelectionFile, folder + "/" + kSelectionFile);
    Hub().WaitForUndoSaves();
    // Only the steps the ring still reaches go with the project, so that the files alone
    // say which steps it holds; a full ring keeps no redo steps, whose slots would be
    // indistinguishable from the oldest undo steps.
    const bool fullWithRedo = UndoRing.CanRedo() && UndoRing.UndoSteps() + UndoRing.RedoSteps() >= UndoRing.Size();
    for (int32_t i = 1; i <= kUndoSlots; ++i) {
        bool keep = UndoSlots[i].Valid && UndoRing.Holds(i);
        if (keep && fullWithRedo) {
            const int32_t current = UndoRing.Index() == 0 ? UndoRing.Size() : UndoRing.Index();
            const int32_t back = (current - i + UndoRing.Size()) % UndoRing.Size();
            keep = back < UndoRing.UndoSteps();
        }
        if (keep)
            MoveIfThere(UndoFileName(i), folder + "/" + UndoName(i));
        else
            DeleteIfThere(UndoFileName(i));
    }
    for (int32_t k = 1; k <= kSelectionUndoFiles; ++k) {
        if (SelectionUndoRing.Holds(k))
            MoveIfThere(WorkDir + UndoMaskName(k), folder + "/" + UndoMaskName(k));
        else
            DeleteIfThere(WorkDir + UndoMaskName(k));
    }
    return true;
}

void TProjectsArea::RestoreProject(int32_t n) {
    const std::string folder = ProjectFolderName(n);
    RedrawSuppressed = true;
    try {
        LoadProject(folder + "/project" + std::to_string(n) + ".zvp", false);
        ReadEnvironmentFile(folder, folder + "/" + kEnvironmentFile);
    } catch (...) {
        RedrawSuppressed = false;
        throw;
    }
    RedrawSuppressed = false;
    CanvasView().RedrawCanvas(false, false);
}

void TProjectsArea::ReadEnvironmentFile(const std::string& folder, const std::string& file) {
    TProjectEnvironment defaults;
    defaults.ProjectSaved = ProjectSaved;
    defaults.DpiX = PictureDpiX;
    defaults.DpiY = PictureDpiY;
    defaults.WorkAreaRight = PictureWidth;
    defaults.WorkAreaBottom = PictureHeight;
    TEnvironmentLimits limits;
    limits.PictureWidth = PictureWidth;
    limits.PictureHeight = PictureHeight;
    limits.LayerCount = LayerCount;
    limits.TextLayerCount = TextLayerCount;
    limits.SelectionUndoSteps = SelectionUndoRing.Size();
    const TProjectEnvironment e = ParseEnvironment(ReadAll(file), defaults, limits);

    SelectionActive = e.SelectionActive;
    ProjectSaved = e.ProjectSaved;
    CurrentFileName = e.CurrentFileName;
    SourceFileName = e.SourceFileName;
    CanvasView().SetZoom(e.ZoomPercent / 100.0);
    ScrollX = e.ScrollX;
    ScrollY = e.ScrollY;
    WorkAreaLeft = e.WorkAreaLeft;
    WorkAreaTop = e.WorkAreaTop;
    WorkAreaRight = e.WorkAreaRight;
    WorkAreaBottom = e.WorkAreaBottom;
    CurrentLayer = e.CurrentLayer;
    CurrentTextLayer = e.CurrentTextLayer;
    if (e.LayersPage >= 0) TextLayersPageShown = e.LayersPage == 1;
    CurrentTool = static_cast<uint8_t>(e.CurrentTool);
    CurrentPaintMode = e.PaintMode;
    PictureDpiX = e.DpiX;
    PictureDpiY = e.DpiY;
    ShowGrid = e.ShowGrid;
    ShowGuides = e.ShowGuides;
    SnapToGrid = e.SnapToGrid;
    // The project's tool, paint mode and switches show as they were when it was left.
    ToolsArea().ToolButtons[CurrentTool]->setChecked(true);
    ToolsArea().SetPaintMode(CurrentPaintMode);
    ToolsArea().UpdateToolCursor();
    ToolsArea().UpdateGridButtons();
    GridStepX = e.GridStepX;
    GridStepY = e.GridStepY;
    for (int32_t k = 0; k < kEnvironmentUndoSlots; ++k) {
        const TEnvironmentSlot& slot = e.Slots[static_cast<size_t>(k)];
        UndoSlots[k + 1].Layer = slot.Layer;
        UndoSlots[k + 1].Slot = slot.Slot;
        UndoSlots[k + 1].Left = slot.Left;
        UndoSlots[k + 1].Top = slot.Top;
        UndoSlots[k + 1].SaveBusy = false;
        UndoSlots[k + 1].SwapBusy = false;
    }
    Hub().UpdateCaption();

    for (int32_t i = 1; i <= kUndoSlots; ++i) MoveIfThere(folder + "/" + UndoName(i), UndoFileName(i));
    RestoreRing(UndoRing, e.UndoBufferSize, e.UndoIndex, [](int32_t n) { return FileExists(UndoFileName(n)); });
    for (int32_t i = 1; i <= kUndoSlots; ++i) UndoSlots[i].Valid = UndoRing.Holds(i) && FileExists(UndoFileName(i));
    EditingArea().Undo2->setEnabled(UndoRing.CanUndo());
    EditingArea().Redo2->setEnabled(UndoRing.CanRedo());
    ToolsArea().UpdateUndoBufferCaption();

    for (int32_t k = 1; k <= kSelectionUndoFiles; ++k)
        MoveIfThere(folder + "/" + UndoMaskName(k), WorkDir + UndoMaskName(k));
    RestoreRing(SelectionUndoRing, SelectionUndoRing.Size(), e.SelectionUndoIndex,
                [](int32_t k) { return FileExists(WorkDir + UndoMaskName(k)); });

    if (FileExists(folder + "/" + kSelectionFile)) {
        DeleteIfThere(WorkDir + kSelectionFile);
        MoveIfThere(folder + "/" + kSelectionFile, WorkDir + kSelectionFile);
        try {
            TBitmap picture;
            picture.LoadFromFile(WorkDir + kSelectionFile);
            FitSelectionPicture(picture);
            LoadSelectionMask(picture, kSelectionThreshold);
        } catch (const std::exception& error) {
            SelectionActive = false;
            WriteDebugLog(std::string("Selection not restored: ") + error.what());
        }
    }
    // The project comes back on the layer it was left on: the Layers window and the
    // current-layer label show it.
    EditingArea().SelectImageLayer(CurrentLayer);
}

void TProjectsArea::EnterProject(int32_t n) {
    CurrentProject = n;
    CurrentGroup.clear();
    RestoreProject(n);
    if (ProjectTabs) {
        const QSignalBlocker quiet(ProjectTabs);
        ProjectTabs->setCurrentIndex(std::max(0, n - 1));
    }
}

void TProjectsArea::TabPageControlChange(int index) {
    if (ProjectCount <= 1 || index < 0 || index + 1 == CurrentProject) return;
    if (!LeaveCurrentProject()) {
        const QSignalBlocker quiet(ProjectTabs);
        ProjectTabs->setCurrentIndex(CurrentProject - 1);
        return;
    }
    EnterProject(index + 1);
}

bool TProjectsArea::CloseCurrentProject() {
    if (ProjectCount == 0) return false;
    if (!ProjectSaved &&
        MessageDlg("File was not saved!: Close without saving ?", mtConfirmation, {mbYes, mbNo}, mbNo) != mrYes)
        return false;
    // The project goes for good, so it is not parked first: its buffers and work files are
    // dropped, and its folder (left from an earlier parking) goes with the renumbering.
    if (PictureLoaded) {
        EditingArea().Timer_Selections->stop();
        Hub().WaitForUndoSaves();
        Hub().FreeProjectBuffers();
        if (ToolsArea().CloseCloneSourceWindow) ToolsArea().CloseCloneSourceWindow();
        DeleteProjectWorkFiles(
            {{}, [this] { return Hub().WaitForFileFree(OriginalSaveBusy, WorkDir + kInitialFile); }});
    }
    const int32_t closed = CurrentProject;
    if (ProjectCount > 1 && closed < ProjectCount)
        RemoveParkedProject(closed);
    else
        DeleteFolderTree(ProjectFolderName(closed));
    if (ProjectTabs) {
        const QSignalBlocker quiet(ProjectTabs);
        for (int32_t i = closed - 1; i + 1 < ProjectTabs->count(); ++i)
            ProjectTabs->setTabIcon(i, ProjectTabs->tabIcon(i + 1));
        ProjectTabs->removeTab(ProjectTabs->count() - 1);
        FitProjectTabs();
    }
    --ProjectCount;
    if (ProjectCount > 0) {
        EnterProject(std::max(1, closed - 1));
    } else {
        CurrentProject = 0;
        delete ProjectTabs;
        ProjectTabs = nullptr;
        DisableEditingUI();
        // No picture is left: what was kept to make the next step fast goes, and so do the
        // pages the pictures leave free.
        ReleaseUndoMemory();
        ReturnFreedMemory();
    }
    return true;
}

void TProjectsArea::RemoveParkedProject(int32_t a) {
    if (ProjectTabs) {
        const QSignalBlocker quiet(ProjectTabs);
        for (int32_t i = a - 1; i + 1 < ProjectTabs->count(); ++i)
            ProjectTabs->setTabText(i, ProjectTabs->tabText(i + 1));
    }
    DeleteFolderTree(ProjectFolderName(a));
    for (int32_t n = a + 1; n <= ProjectCount; ++n) {
        const std::string to = ProjectFolderName(n - 1);
        if (!RenameNoReplace(ProjectFolderName(n), to)) {
            WriteDebugLog("Could not renumber " + ProjectFolderName(n));
            continue;
        }
        for (const char* ext : {".zvp", ".dat"})
            MoveIfThere(to + "/project" + std::to_string(n) + ext, to + "/project" + std::to_string(n - 1) + ext);
    }
}

void TProjectsArea::CreateProjectTabs() {
    if (ProjectTabs) return;
    // The tabs stand above the canvas, in the panel that holds both.
    if (!CanvasView().Panel_Window) {
        QWidget* canvas = Hub().Form()->takeCentralWidget();
        CanvasView().Panel_Window = new QWidget(Hub().Form());
        CanvasView().Panel_Window->setObjectName("Panel_Window");
        auto* layout = new QVBoxLayout(CanvasView().Panel_Window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        if (canvas) layout->addWidget(canvas, 1);
        Hub().Form()->setCentralWidget(CanvasView().Panel_Window);
    }
    ProjectTabs = new QTabBar(CanvasView().Panel_Window);
    ProjectTabs->setObjectName("ProjectTabs");
    ProjectTabs->setExpanding(false);
    ProjectTabs->setUsesScrollButtons(true);
    ProjectTabs->setCursor(Qt::PointingHandCursor);
    QFont font = Hub().Form()->font();
    font.setPointSize(InterfaceFontSize);
    font.setBold(false);
    ProjectTabs->setFont(font);
    ProjectTabs->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(ProjectTabs, &QWidget::customContextMenuRequested, Hub().Form(), [this](const QPoint& at) {
        if (CommandsArea().PopupMenu1 && ProjectTabs) CommandsArea().PopupMenu1->popup(ProjectTabs->mapToGlobal(at));
    });
    static_cast<QVBoxLayout*>(CanvasView().Panel_Window->layout())->insertWidget(0, ProjectTabs);
    // Shown at once, not when the layout gets round to it: the picture is fitted to the
    // canvas the tabs leave.
    if (CanvasView().Panel_Window->isVisible()) ProjectTabs->show();
    QObject::connect(ProjectTabs, &QTabBar::currentChanged, Hub().Form(),
                     std::bind_front(&TProjectsArea::TabPageControlChange, &ProjectsArea()));
    UpdateProjectTabsStyle();
}

void TProjectsArea::UpdateProjectTabsStyle() {
    if (!ProjectTabs) return;
    const int32_t height = ProjectTabHeight(ShowProjectPreviews, InterfaceFontSize);
    ProjectTabs->setIconSize(ShowProjectPreviews ? QSize(kProjectPreviewSize, kProjectPreviewSize) : QSize(0, 0));
    ProjectTabs->setStyleSheet(QString("QTabBar::tab { height: %1px; }").arg(height));
    FitProjectTabs();
}

void TProjectsArea::FitProjectTabs() {
    if (!ProjectTabs) return;
    // One row of tabs at the top: the tab height and the frame.
    ProjectTabs->setFixedHeight(ProjectTabHeight(ShowProjectPreviews, InterfaceFontSize) + 4);
}

void TProjectsArea::AddProjectTab() {
    CreateProjectTabs();
    const QSignalBlocker quiet(ProjectTabs);
    const int index = ProjectTabs->addTab(QString::fromStdString(ProjectTabCaption(CurrentFileName)));
    ProjectTabs->setCurrentIndex(index);
    FitProjectTabs();
    WriteDebugLog("Project tab: " + ProjectTabCaption(CurrentFileName));
}

void TProjectsArea::SetProjectTabPreview(const TBitmap& composed) {
    if (!ProjectTabs || CurrentProject < 1 || CurrentProject > ProjectTabs->count()) return;
    if (!ShowProjectPreviews) return;
    ProjectTabs->setTabIcon(CurrentProject - 1, QIcon(QPixmap::fromImage(PreviewOf(composed))));
}

void TProjectsArea::EnableEditingUI() {
    for (QToolBar* bar : {Hub().ToolBar_MenuEdit, Hub().ToolBar_MenuBatch}) bar->setEnabled(true);
    ToolsArea().toolbar1->setEnabled(true);
    ToolsArea().EnableMainMenu();
    CanvasView().Panel_PicBackground->setEnabled(true);
    for (QWidget* panel : {ColorsArea().Panel_Side, CanvasView().Panel_PictureBar}) {
        panel->show();
        panel->setEnabled(true);
    }
    for (QAction* a : {SaveZarvoProject1, Revert1, NumberofUndo1, CloseFile1, CloseAll1}) a->setEnabled(true);
    BatchMenuArea().UpdateBatchItems();
}

void TProjectsArea::DisableEditingUI() {
    for (QToolBar* bar : {Hub().ToolBar_MenuEdit, Hub().ToolBar_MenuBatch}) bar->setEnabled(false);
    ToolsArea().toolbar1->setEnabled(false);
    ToolsArea().DisableMainMenu();
    CanvasView().Panel_PicBackground->setEnabled(false);
    for (QWidget* panel : {ColorsArea().Panel_Side, CanvasView().Panel_PictureBar}) {
        panel->setEnabled(false);
        if (ProjectCount == 0) panel->hide();
    }
    for (QAction* a : {SaveZarvoProject1, Revert1, NumberofUndo1, CloseFile1, CloseAll1}) a->setEnabled(false);
    Hub().Form()->setWindowTitle(kMainWindowCaption);
    EditingArea().Undo2->setEnabled(false);
    EditingArea().Redo2->setEnabled(false);
    FloatingArea().HideFloatingWindows();
    if (ProjectCount == 0) {
        // Nothing is left to show: the last picture and its ants leave the canvas.
        SelectionActive = false;
        CanvasView().Image1->Picture.SetSize(0, 0);
        CanvasView().Image1->update();
    }
}

void TProjectsArea::Revert1Click() {
    if (!PictureLoaded) return;
    SaveUndoStep(0);
    if (!Hub().WaitForFileFree(OriginalSaveBusy, WorkDir + kInitialFile)) return;
    TBitmap original;
    try {
        original.LoadFromFile(WorkDir + kInitialFile);
    } catch (const std::exception& error) {
        MessageDlg(std::string("Couldnt open file: ") + WorkDir + kInitialFile + "\n" + error.what(), mtError, {mbOK});
        return;
    }
    BackgroundBitmap.Assign(original);
    ConvertPixelFormat(BackgroundBitmap, pf24bit);
    SetLayerCacheState(false, 0, 0);
    InitPictureGeometry();
    CanvasView().RedrawCanvas(true, false);
    CanvasView().UpdateZoomControls();
}

void TProjectsArea::NumberofUndo1Click() {
    TValueQuery query;
    query.Caption = "Undo Buffer size for current project";
    query.Values.push_back({"", 1, 120, 1, static_cast<double>(UndoRing.Size())});
    if (!UserInterface().QueryValues(query)) return;
    SetUndoBufferSize(std::clamp(Round(query.Values[0].Value), 1, kUndoSlots));
    ToolsArea().UpdateUndoBufferCaption();
}

void TProjectsArea::CloseFile1Click() { CloseCurrentProject(); }

void TProjectsArea::CloseAll1Click() {
    // From the last project to the first; a project the user keeps is parked again and the
    // closing goes on with the one before it.
    if (ProjectCount == 0 || !LeaveCurrentProject()) return;
    for (int32_t n = ProjectCount; n >= 1; --n) {
        if (n > ProjectCount) continue;
        if (!PictureLoaded || CurrentProject != n) EnterProject(n);
        if (!CloseCurrentProject() && n != 1 && !LeaveCurrentProject()) return;
    }
}
