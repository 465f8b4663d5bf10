#include "shell/main_window.h"
#include "commands/window/commands_area.h"
#include "commands/window/plugins_area.h"
#include "editing/window/editing_area.h"
#include "editing/window/layers_area.h"
#include "editing/window/objects_area.h"
#include "editing/window/selection_area.h"
#include "editing/window/tools_area.h"
#include "shell/batch_menu_area.h"
#include "shell/canvas_view.h"
#include "shell/colors_area.h"
#include "shell/floating_area.h"
#include "shell/import_area.h"
#include "shell/options_area.h"
#include "shell/output_area.h"
#include "shell/projects_area.h"
#include "shell/rulers_area.h"
#include "shell/work_area_menus.h"
#include "shell/tool_bar_rows.h"

#include <QCloseEvent>
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWindow>

#include "editing/current_gradient.h"
#include "editing/layer_files.h"
#include "editing/texture_state.h"
#include "effects/mypix.h"
#include "imaging/imvora_proc.h"
#include "io/format_registry.h"
#include "io/io_plugins.h"
#include "platform/messages.h"
#include "platform/streams.h"
#include "platform/ui.h"
#include "shell/application.h"
#include "shell/editor_state.h"
#include "shell/screen_adjust_forms.h"
#include "shell/services/app_paths.h"
#include "shell/services/settings_store.h"
#include "shell/services/utility_routines.h"
#include "shell/single_instance.h"

TFormMain_Zarvo* FormMain_Zarvo = nullptr;

const char kMainWindowCaption[] = "Zarvo Trelvane v. 6.0.11 ";

namespace {

// The registry id of the built-in camera-RAW format, replaced by the plug-in's reader.
constexpr int32_t kBuiltInCameraRawFormat = 20;

// The tools whose option groups the Tools window keeps: one selection tool and one drawing tool.
constexpr int32_t kSelectionToolForOptions = 14;
constexpr int32_t kDrawingToolForOptions = 24;

QSize ScreenSize() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->size() : QSize(800, 600);
}

QRect AvailableScreenRect() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 800, 600);
}

// The window's size when it is not maximized and has no place of its own: inside the
// screen with room for the frame and title a window manager adds.
QRect NormalWindowRect(const QRect& screen) {
    const QSize size(screen.width() * 9 / 10, screen.height() * 9 / 10);
    return QRect(screen.center() - QPoint(size.width() / 2, size.height() / 2), size);
}

// How long the window must keep one size before the start's files open, and the longest
// wait for a window manager to maximize it.
constexpr int kPlacementSettleMs = 150;
constexpr int kPlacementLimitMs = 2000;
// How often a placed window that is not on the screen yet is looked at again.
constexpr int kExposureRetryMs = 10;

}  // namespace

std::string CaptionText(const std::string& fileName, int64_t byteSize, int32_t width, int32_t height, int32_t dpiX) {
    return "Zarvo Trelvane v. 6.0.11 :  " + fileName + " : " + std::to_string(byteSize) + " bytes    " +
           std::to_string(width) + " X " + std::to_string(height) + " DPI= " + std::to_string(dpiX);
}

TFormMain_Zarvo::TFormMain_Zarvo(QWidget* parent) : QMainWindow(parent) {
    setObjectName("FormMain_Zarvo");
    FormMain_Zarvo = this;
    fProjectsArea = std::make_unique<TProjectsArea>();
    fCanvasView = std::make_unique<TCanvasView>();
    fRulersArea = std::make_unique<TRulersArea>();
    fEditingArea = std::make_unique<TEditingArea>();
    fLayersArea = std::make_unique<TLayersArea>();
    fSelectionArea = std::make_unique<TSelectionArea>();
    fObjectsArea = std::make_unique<TObjectsArea>();
    fToolsArea = std::make_unique<TToolsArea>();
    fColorsArea = std::make_unique<TColorsArea>();
    fFloatingArea = std::make_unique<TFloatingArea>();
    fWorkAreaMenus = std::make_unique<TWorkAreaMenus>();
    fCommandsArea = std::make_unique<TCommandsArea>();
    fPluginsArea = std::make_unique<TPluginsArea>();
    fOutputArea = std::make_unique<TOutputArea>();
    fImportArea = std::make_unique<TImportArea>();
    fBatchMenuArea = std::make_unique<TBatchMenuArea>();
    fOptionsArea = std::make_unique<TOptionsArea>();

    QMenu* file = menuBar()->addMenu("File");
    File1 = file;
    Exit1 = file->addAction("Exit");
    ConnectHandler(Exit1, &TFormMain_Zarvo::Exit1Click);
    QMenu* view = menuBar()->addMenu("&View");
    QMenu* toolbars = view->addMenu("Toolbars");
    ShowToolbar_File1 = toolbars->addAction("File");
    ShowToolbar_Corr1 = toolbars->addAction("Correction");
    ShowToolbar_Batch1 = toolbars->addAction("Batch Process");
    for (QAction* a : {ShowToolbar_File1, ShowToolbar_Corr1, ShowToolbar_Batch1}) a->setCheckable(true);
    // The handlers toggle the check themselves, as a menu item without auto-check does.
    ConnectItem(ShowToolbar_File1, &TFormMain_Zarvo::ShowToolbar_File1Click);
    ConnectItem(ShowToolbar_Corr1, &TFormMain_Zarvo::ShowToolbar_Corr1Click);
    ConnectItem(ShowToolbar_Batch1, &TFormMain_Zarvo::ShowToolbar_Batch1Click);

    LayersArea().InitLayerMenu();
    LayersArea().InitLayerTransferItems();
    SelectionArea().InitSelectionMenu();
    QMenu* help = menuBar()->addMenu("&Help");
    JointheNewsLetter1 = help->addAction("Send Us a Report..");
    ConnectHandler(JointheNewsLetter1, &TFormMain_Zarvo::JointheNewsLetter1Click);

    ToolBar_MenuFile = addToolBar("File");
    ToolBar_MenuFile->setObjectName("ToolBar_MenuFile");
    ToolBar_MenuEdit = addToolBar("Correction");
    ToolBar_MenuEdit->setObjectName("ToolBar_MenuEdit");
    ToolButton_AutoWhiteBalance = ToolBar_MenuEdit->addAction("Auto White Balance");
    ToolButton_AutoContrast = ToolBar_MenuEdit->addAction("Auto Contrast");
    ToolBar_MenuBatch = addToolBar("Batch Process");
    ToolBar_MenuBatch->setObjectName("ToolBar_MenuBatch");
    for (QToolBar* bar : {ToolBar_MenuFile, ToolBar_MenuEdit, ToolBar_MenuBatch}) bar->setMinimumWidth(40);

    CanvasView().InitCanvasControls();
    CanvasView().InitZoomMenu(view);

    Timer_CheckParametersQue = new QTimer(this);
    Timer_CheckParametersQue->setInterval(120);
    connect(Timer_CheckParametersQue, &QTimer::timeout, this, &TFormMain_Zarvo::Timer_CheckParametersQueTimer);
    EditingArea().InitEditingControls();
    ObjectsArea().InitObjectMenus();
    ProjectsArea().InitProjectControls();

    fPlacementSettle = new QTimer(this);
    fPlacementSettle->setSingleShot(true);
    connect(fPlacementSettle, &QTimer::timeout, this, &TFormMain_Zarvo::OpenStartFiles);
    CommandsArea().InitQuickCommandMenus();
    OutputArea().InitSaveControls();
    ImportArea().InitImportControls();
    OutputArea().InitOutputControls();
    WorkAreaMenus().InitWorkAreaMenu();
    FloatingArea().InitFloatingWindowControls();
    ColorsArea().InitColorPanel();
    ToolsArea().InitToolBar();
    ToolsArea().InitEditModePanel();
    ToolsArea().InitCanvasMenuCommands(view);
    ColorsArea().InitPaletteCommands();
    ColorsArea().InitPaletteGridCommands();
    RulersArea().InitRulerControls();
    OptionsArea().InitAssociationControls();
    WorkAreaMenus().InitWorkAreaCommands();
    WorkAreaMenus().InitHistogramWindow();
    OptionsArea().InitOptionsMenu();
    OutputArea().InitWebAlbumCommand();
    CommandsArea().InitQuickFixCommands();
    CommandsArea().InitTaskMenu();
    BatchMenuArea().InitBatchMenu();
    CommandsArea().InitAlphaEditorCommands();
    CommandsArea().InitImageDialogCommands();
    SelectionArea().InitSelectionBar();
    PluginsArea().InitPluginCommands();
    CommandsArea().InitCommandItems();
}

TFormMain_Zarvo::~TFormMain_Zarvo() {
    // A batch runner installed as a child reaches back into the window when it goes: it must
    // go while the window is still whole, not among the children QObject deletes afterwards.
    delete findChild<QObject*>("BatchRunner", Qt::FindDirectChildrenOnly);
    if (FormMain_Zarvo == this) EditingArea().UnwireEditingHooks();
    FreeEngines();
    if (FormMain_Zarvo == this) FormMain_Zarvo = nullptr;
}

QAction* TFormMain_Zarvo::NewMenuAction(const char* caption, const char* name, const QKeySequence& shortcut) {
    auto* a = new QAction(caption, this);
    a->setObjectName(name);
    a->setShortcut(shortcut);
    a->setShortcutContext(Qt::WindowShortcut);
    return a;
}

void TFormMain_Zarvo::ConnectItemTo(QAction* item, THandlerId id, std::function<void()> run,
                                    std::function<bool()> before, bool finishLiveRedraw) {
    fItemHandlers[item] = id;
    // Connected first, so that it runs before the command: a command may read the composed
    // picture that a live layer change has left for later.
    if (finishLiveRedraw)
        connect(item, &QAction::triggered, this, [this] {
            if (CanvasView().Timer_LiveCompose && CanvasView().Timer_LiveCompose->isActive())
                CanvasView().FinishLiveRedraw();
        });
    connect(item, &QAction::triggered, this, [run = std::move(run), before = std::move(before)] {
        if (!before || before()) run();
    });
}

TMainWindowHub::TItemHandler TFormMain_Zarvo::ItemHandler(const QAction* item) const {
    const auto found = fItemHandlers.find(item);
    return found == fItemHandlers.end() ? THandlerId{} : found->second;
}

TProjectsArea& TFormMain_Zarvo::ProjectsArea() const { return *fProjectsArea; }
TProjectsArea& ProjectsArea() { return FormMain_Zarvo->ProjectsArea(); }
TCanvasView& TFormMain_Zarvo::CanvasView() const { return *fCanvasView; }
TCanvasView& CanvasView() { return FormMain_Zarvo->CanvasView(); }
TRulersArea& TFormMain_Zarvo::RulersArea() const { return *fRulersArea; }
TRulersArea& RulersArea() { return FormMain_Zarvo->RulersArea(); }
TEditingArea& TFormMain_Zarvo::EditingArea() const { return *fEditingArea; }
TEditingArea& EditingArea() { return FormMain_Zarvo->EditingArea(); }
TLayersArea& TFormMain_Zarvo::LayersArea() const { return *fLayersArea; }
TLayersArea& LayersArea() { return FormMain_Zarvo->LayersArea(); }
TSelectionArea& TFormMain_Zarvo::SelectionArea() const { return *fSelectionArea; }
TSelectionArea& SelectionArea() { return FormMain_Zarvo->SelectionArea(); }
TObjectsArea& TFormMain_Zarvo::ObjectsArea() const { return *fObjectsArea; }
TObjectsArea& ObjectsArea() { return FormMain_Zarvo->ObjectsArea(); }
TToolsArea& TFormMain_Zarvo::ToolsArea() const { return *fToolsArea; }
TToolsArea& ToolsArea() { return FormMain_Zarvo->ToolsArea(); }
TColorsArea& TFormMain_Zarvo::ColorsArea() const { return *fColorsArea; }
TColorsArea& ColorsArea() { return FormMain_Zarvo->ColorsArea(); }
TFloatingArea& TFormMain_Zarvo::FloatingArea() const { return *fFloatingArea; }
TFloatingArea& FloatingArea() { return FormMain_Zarvo->FloatingArea(); }
TWorkAreaMenus& TFormMain_Zarvo::WorkAreaMenus() const { return *fWorkAreaMenus; }
TWorkAreaMenus& WorkAreaMenus() { return FormMain_Zarvo->WorkAreaMenus(); }
TCommandsArea& TFormMain_Zarvo::CommandsArea() const { return *fCommandsArea; }
TCommandsArea& CommandsArea() { return FormMain_Zarvo->CommandsArea(); }
TPluginsArea& TFormMain_Zarvo::PluginsArea() const { return *fPluginsArea; }
TPluginsArea& PluginsArea() { return FormMain_Zarvo->PluginsArea(); }
TOutputArea& TFormMain_Zarvo::OutputArea() const { return *fOutputArea; }
TOutputArea& OutputArea() { return FormMain_Zarvo->OutputArea(); }
TImportArea& TFormMain_Zarvo::ImportArea() const { return *fImportArea; }
TImportArea& ImportArea() { return FormMain_Zarvo->ImportArea(); }
TBatchMenuArea& TFormMain_Zarvo::BatchMenuArea() const { return *fBatchMenuArea; }
TBatchMenuArea& BatchMenuArea() { return FormMain_Zarvo->BatchMenuArea(); }
TOptionsArea& TFormMain_Zarvo::OptionsArea() const { return *fOptionsArea; }
TOptionsArea& OptionsArea() { return FormMain_Zarvo->OptionsArea(); }
TMainWindowHub& Hub() { return *FormMain_Zarvo; }
TMainWindowHub* MainWindowHub() { return FormMain_Zarvo; }
template <>
TFormMain_Zarvo& AreaOf<TFormMain_Zarvo>() {
    return *FormMain_Zarvo;
}

bool TMainWindowHub::WithPicture() { return PictureLoaded; }

void TFormMain_Zarvo::InitMainWindow() {
    if (OtherInstanceRunning) return;
    MainWindowReady = true;
    if (Application) Application->OnException = LogUnexpectedError;
    SetPostedCallErrorHandler([](const std::exception& error) { LogUnexpectedError(nullptr, error); });

    UnregisterFileFormat(kBuiltInCameraRawFormat);
    LoadIOPlugin(kCameraRawPluginName);
    CollectCommandLineFiles();

    fPixEngine = std::make_unique<Tmypix>();
    PixEngine = fPixEngine.get();
    fEditorProc = std::make_unique<TImvoraProc>();
    EditorProc = fEditorProc.get();
    UndoLayerStream = std::make_unique<TMemoryStream>();
    UndoBackgroundStream = std::make_unique<TMemoryStream>();
    SelectionArea().SelectionUndoStream = std::make_unique<TMemoryStream>();
    ImportFileList.clear();

    EditingArea().WireEditingHooks();
    FloatingArea().InitPalettes();
    InitCurrentGradient();
    InitTextureState();
    InitBlendTablesAndLayerSlots();
    InitMainWindowLayout();
    LoadCursors();
}

void TFormMain_Zarvo::InitBlendTablesAndLayerSlots() {
    PixEngine->BuildBlendTables();
    PixEngine->BuildBlendTable({}, ColorsArea().ColorBlendTable);  // mode 0, "Normal"
    ClearLayerTables();
    for (TUndoSlot& slot : UndoSlots) {
        slot.Layer = 0;
        slot.Left = 0;
        slot.Top = 0;
    }
}

void TFormMain_Zarvo::InitMainWindowLayout() {
    setWindowTitle(kMainWindowCaption);
    setAcceptDrops(true);
    // The window's font and hand-placed controls follow the screen, as every form's do.
    AdjustFormToScreen(this, 800, 600, false, true, false);
    const bool narrow = ScreenSize().width() < 850;
    ToolButton_AutoWhiteBalance->setVisible(!narrow);
    ToolButton_AutoContrast->setVisible(!narrow);
    // First run: the correction bar follows the file bar on one line; stored positions
    // replace this. The batch bar, with its list and Stop, would be folded away behind the
    // line's end on most screens: it starts a line of its own.
    addToolBar(Qt::TopToolBarArea, ToolBar_MenuFile);
    addToolBar(Qt::TopToolBarArea, ToolBar_MenuEdit);
    addToolBarBreak(Qt::TopToolBarArea);
    addToolBar(Qt::TopToolBarArea, ToolBar_MenuBatch);
    // The Tools window does not exist yet: both option groups go back to their defaults.
    SaveToolOptions(kSelectionToolForOptions);
    SaveToolOptions(kDrawingToolForOptions);
    LoadSettings();
    // The correction bar holds many commands: their captions take two lines, and a bar that
    // the window cannot hold beside another moves to a line of its own.
    TToolBarRows::TwoLineCaptions(*ToolBar_MenuEdit);
    new TToolBarRows(*this);
    ReloadTexturePreview();
}

void TFormMain_Zarvo::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!event->spontaneous()) FormShow();
}

void TFormMain_Zarvo::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) FormActivate();
    // A release that happens in another window never reaches the canvas.
    if (event->type() == QEvent::ActivationChange && !isActiveWindow() && ToolsArea().Timer1)
        ToolsArea().CanvasMouseLost();
}

void TFormMain_Zarvo::FormShow() {
    if (!MainWindowReady) return;
    // The window takes its place first: the pictures of the start are fitted to the canvas
    // the user sees, not to the window's first size.
    if (RegReadBool("Options_Layout", "MainForm_maximized", true)) {
        // The window comes back from maximized to the size it had before, which is kept
        // inside the screen with room for the frame and title a window manager adds; without
        // one, nothing acts on the request and this size keeps the window usable.
        const QRect normal = NormalWindowRect(AvailableScreenRect());
        resize(normal.size());
        move(normal.topLeft());
        setWindowState(windowState() | Qt::WindowMaximized);
        // A window manager maximizes a little later: the files open once it has, or once the
        // window has kept one size for a moment.
        fStartFilesWaiting = true;
        fPlacementTime.start();
        fPlacementSettle->start(kPlacementSettleMs);
        return;
    }
    const QSize screen = ScreenSize();
    setWindowState(windowState() & ~Qt::WindowMaximized);
    const int w = RegReadInteger("Options_Layout", "MainForm_w", screen.width());
    const int h = RegReadInteger("Options_Layout", "MainForm_h", screen.height());
    const int x = RegReadInteger("Options_Layout", "MainForm_x", 0);
    const int y = RegReadInteger("Options_Layout", "MainForm_y", 0);
    // A place that no longer fits the screen (a smaller screen, or a size taken from one)
    // gives way to the size a restored window has.
    const QRect screenRect = AvailableScreenRect();
    const QRect place = screenRect.contains(QRect(x, y, w, h)) ? QRect(x, y, w, h) : NormalWindowRect(screenRect);
    resize(place.size());
    move(place.topLeft());
    fStartFilesWaiting = true;
    fPlacementTime.start();
    fPlacementSettle->start(0);
}

void TFormMain_Zarvo::OpenStartFiles() {
    // A large picture shows while it is still being read: the window is on the screen first.
    const bool shown = windowHandle() != nullptr && windowHandle()->isExposed();
    if (fStartFilesWaiting && !shown && fPlacementTime.elapsed() < kPlacementLimitMs) {
        fPlacementSettle->start(kExposureRetryMs);
        return;
    }
    fStartFilesWaiting = false;
    fPlacementSettle->stop();
    if (!StartupFiles.empty()) OpenFileList(StartupFiles);
    if (!QueuedFiles.empty()) OpenFileList(QueuedFiles);
}

void TFormMain_Zarvo::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    if (!fStartFilesWaiting || !isMaximized() || fPlacementTime.elapsed() >= kPlacementLimitMs) return;
    // The window manager has maximized the window once it gives it the screen's whole width:
    // the files open then. Each other resize while the window is being maximized waits for
    // the next.
    const bool maximized = event->spontaneous() && frameGeometry().width() >= AvailableScreenRect().width();
    fPlacementSettle->start(maximized ? 0 : kPlacementSettleMs);
}

void TFormMain_Zarvo::FormActivate() {
    // The floating windows stay on top of the editor by their own window flags.
}

bool TFormMain_Zarvo::FormCloseQuery() {
    if (!MainWindowReady || !AnyProjectUnsaved()) return true;
    // Enter keeps the work: only a deliberate Yes leaves unsaved pictures behind.
    return MessageDlg("There are unsaved files, do you really want to exit?", mtConfirmation, {mbYes, mbNo}, mbNo) ==
           mrYes;
}

void TFormMain_Zarvo::FormClose() { ShutDownEditor(); }

void TFormMain_Zarvo::closeEvent(QCloseEvent* event) {
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    FormClose();
    event->accept();
}

void TFormMain_Zarvo::Exit1Click() { close(); }

void TFormMain_Zarvo::ShutDownEditor() {
    // The batch thread uses the shared engines and the work folder: both stay unless it
    // has really ended.
    bool batchEnded = true;
    if (BatchThread && BatchThread->Running()) {
        try {
            BatchThread->Terminate();
            batchEnded = BatchThread->WaitFor(ShutDownWaitMs);
        } catch (const std::exception&) {
            batchEnded = false;
        }
        if (!batchEnded)
            MessageDlg("Couldnt Close Application correctly: Batch Thread is still Active!", mtWarning, {mbOK});
    }
    WaitForUndoSaves();
    WaitForLayerFiles();
    WaitForFileFree(OriginalSaveBusy, WorkDir + "$initial.bmp");
    if (!MainWindowReady || AppShutDown) return;
    AppShutDown = true;
    // What the user set in this run is kept even when the rest cannot be cleaned up.
    SaveSettings();
    SaveLastGradient();
    FinalizeTextureState();
    if (!batchEnded) return;
    if (ProjectCount > 0) FreeProjectBuffers();
    FreeEngines();
    setAcceptDrops(false);
    ImportFileList.clear();
    ObjectsArea().ObjectStreams.clear();
    ColorsArea().ColorBlendTable.clear();
    std::string folder = WorkDir;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    DeleteFolderTree(folder);
}

void TFormMain_Zarvo::FreeEngines() {
    PixEngine = nullptr;
    fPixEngine.reset();
    EditorProc = nullptr;
    fEditorProc.reset();
    UndoLayerStream.reset();
    UndoBackgroundStream.reset();
    SelectionArea().SelectionUndoStream.reset();
}

bool TFormMain_Zarvo::WaitForUndoSaves() { return ::WaitForUndoSaves(ShutDownWaitMs); }

bool TFormMain_Zarvo::WaitForFileFree(const std::atomic<bool>& busy, const std::string& fileName) {
    // The writer clears its flag when the file is complete; whether the file can be opened
    // says nothing about that.
    return ::WaitForFileFree(busy, fileName, ShutDownWaitMs);
}

void TFormMain_Zarvo::UpdateCaption() {
    setWindowTitle(QString::fromStdString(
        CaptionText(CurrentFileName, PictureByteSize, PictureWidth, PictureHeight, PictureDpiX)));
}

void TFormMain_Zarvo::ApplyToolbarVisibility() {
    ToolBar_MenuFile->setVisible(ShowToolbarFile);
    ToolBar_MenuEdit->setVisible(ShowToolbarCorrection);
    ToolBar_MenuBatch->setVisible(ShowToolbarBatch);
    ShowToolbar_File1->setChecked(ShowToolbarFile);
    ShowToolbar_Corr1->setChecked(ShowToolbarCorrection);
    ShowToolbar_Batch1->setChecked(ShowToolbarBatch);
}

void TFormMain_Zarvo::ShowToolbar_File1Click() {
    ShowToolbarFile = !ShowToolbarFile;
    ApplyToolbarVisibility();
}

void TFormMain_Zarvo::ShowToolbar_Corr1Click() {
    ShowToolbarCorrection = !ShowToolbarCorrection;
    ApplyToolbarVisibility();
}

void TFormMain_Zarvo::ShowToolbar_Batch1Click() {
    ShowToolbarBatch = !ShowToolbarBatch;
    ApplyToolbarVisibility();
}
