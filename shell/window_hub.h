// What the areas of the main window reach of the window itself: its menus and tool bars, the
// wiring of menu items to handlers, the settings, the services of start-up and shut-down, and
// the way to each other area (each area's accessor, and AreaOf). An area's source includes
// this and the headers of the areas it uses, not the whole window.
//
// The areas, each an object the window owns, with its state and handlers:
//   TProjectsArea   shell/projects_area.h             open projects, tabs, project files
//   TCanvasView     shell/canvas_view.h               canvas panels, redraw, scrolling, zoom
//   TRulersArea     shell/rulers_area.h               rulers, cursor information, grid options
//   TEditingArea    editing/window/editing_area.h     Undo, Redo, the ants, the current layer
//   TLayersArea     editing/window/layers_area.h      the Layer menu, layer transfers
//   TSelectionArea  editing/window/selection_area.h   the Selection menu and bar
//   TObjectsArea    editing/window/objects_area.h     object commands, the repository
//   TToolsArea      editing/window/tools_area.h       tools, the canvas mouse, the canvas menu
//   TColorsArea     shell/colors_area.h               the colour panel, palettes
//   TFloatingArea   shell/floating_area.h             the floating windows
//   TWorkAreaMenus  shell/work_area_menus.h           the work area, crop and resize to it, fills
//   TCommandsArea   commands/window/commands_area.h   one-click commands, image dialogs, Quick Fix
//   TPluginsArea    commands/window/plugins_area.h    filter plug-ins
//   TOutputArea     shell/output_area.h               save, print, mail, wallpaper, web album
//   TImportArea     shell/import_area.h               opening and importing pictures
//   TBatchMenuArea  shell/batch_menu_area.h           the Batch menu and bar
//   TOptionsArea    shell/options_area.h              the Options menu, file associations
// A new dialog keeps its state in its own class; the area whose menu shows it gets the item
// and the handler that opens it, wired with ConnectItem or ConnectHandler.
#pragma once

#include <QElapsedTimer>
#include <QKeySequence>
#include <QCursor>
#include <QMainWindow>
#include <QPointer>
#include <array>
#include <cstring>
#include <typeinfo>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "editing/tools.h"
#include "effects/mypix.h"
#include "platform/colors.h"
#include "platform/geometry.h"
#include "platform/ui.h"
#include "platform/vcl_bitmap.h"
#include "editing/window/canvas_pointer.h"
#include "editing/window/canvas_tool_state.h"
#include "shell/floating_windows.h"
#include "shell/services/main_window_settings.h"

class QAction;
class QButtonGroup;
class QFrame;
class QGroupBox;
class QMenu;
class TPaletteGrid;
class QTabBar;
class TBitmap;
struct TLoadedProject;
class QCloseEvent;
class QComboBox;
class QLabel;
class QMenu;
class QProgressBar;
class QScrollBar;
class QSlider;
class QToolButton;
class TCanvas;
class TCanvasImage;
class TRulerBox;
enum class TRulerUnit;
class QDragEnterEvent;
class QDropEvent;

// A picture chosen in the Browse Pictures window: its file and its thumb's rotation mark
// (0 a quarter turn to the left, 1 none, 2 a quarter turn to the right).
struct TBrowsedPicture {
    std::string FileName;
    int32_t RotationMark = 1;
};
class TColorPanel;
class QTabWidget;
class QShowEvent;
class QResizeEvent;
class QTimer;
class QToolBar;
class QWidget;
class TMemoryStream;
class Tmypix;
class TImvoraProc;
class TQuickFix_Frame;
class TPSPluginList;
class TPSFilterHost;
struct TByteMap;
struct FPColorServicesInfo;
class TFilterProgressForm;

// What the main window needs of a running batch thread (which is built above the editor
// and hands itself to the window while it runs).
class TBatchThreadControl {
public:
    virtual ~TBatchThreadControl() = default;
    // True while the thread processes.
    virtual bool Running() const = 0;
    // Asks the thread to stop; may throw when the request cannot be made.
    virtual void Terminate() = 0;
    // Waits (running the main thread's queued calls) until the thread has ended; false
    // when it has not ended after timeoutMs.
    virtual bool WaitFor(int32_t timeoutMs) = 0;
};

// The window's caption for a picture: the fixed product text with the file name, its size in
// bytes, its width, height and horizontal resolution.
std::string CaptionText(const std::string& fileName, int64_t byteSize, int32_t width, int32_t height, int32_t dpiX);

// What a scroll bar reports about a scroll.
enum TScrollCode { scLineUp, scLineDown, scPageUp, scPageDown, scPosition, scTrack, scTop, scBottom, scEndScroll };

// The caption before any picture is shown.
extern const char kMainWindowCaption[];

// Which handler a menu item runs: the class of the area and its member, comparable.
struct THandlerId {
    const std::type_info* Area = nullptr;
    std::array<unsigned char, sizeof(void (THandlerId::*)())> Member{};
    bool operator==(const THandlerId& other) const {
        if (!Area || !other.Area) return !Area && !other.Area;
        return *Area == *other.Area && Member == other.Member;
    }
    explicit operator bool() const { return Area != nullptr; }
};
template <class A>
THandlerId HandlerId(void (A::*handler)()) {
    static_assert(sizeof handler == sizeof(THandlerId::Member));
    THandlerId id;
    id.Area = &typeid(A);
    std::memcpy(id.Member.data(), &handler, sizeof handler);
    return id;
}

// The main window's object of an area (or the window itself), declared by the area's header.
template <class A>
A& AreaOf();

class TProjectsArea;
class TCanvasView;
class TRulersArea;
class TEditingArea;
class TLayersArea;
class TSelectionArea;
class TObjectsArea;
class TToolsArea;
class TColorsArea;
class TFloatingArea;
class TWorkAreaMenus;
class TCommandsArea;
class TPluginsArea;
class TOutputArea;
class TImportArea;
class TBatchMenuArea;
class TOptionsArea;

class TMainWindowHub {
public:
    virtual ~TMainWindowHub() = default;
    // The objects of the window's areas.
    virtual TProjectsArea& ProjectsArea() const = 0;
    virtual TCanvasView& CanvasView() const = 0;
    virtual TRulersArea& RulersArea() const = 0;
    virtual TEditingArea& EditingArea() const = 0;
    virtual TLayersArea& LayersArea() const = 0;
    virtual TSelectionArea& SelectionArea() const = 0;
    virtual TObjectsArea& ObjectsArea() const = 0;
    virtual TToolsArea& ToolsArea() const = 0;
    virtual TColorsArea& ColorsArea() const = 0;
    virtual TFloatingArea& FloatingArea() const = 0;
    virtual TWorkAreaMenus& WorkAreaMenus() const = 0;
    virtual TCommandsArea& CommandsArea() const = 0;
    virtual TPluginsArea& PluginsArea() const = 0;
    virtual TOutputArea& OutputArea() const = 0;
    virtual TImportArea& ImportArea() const = 0;
    virtual TBatchMenuArea& BatchMenuArea() const = 0;
    virtual TOptionsArea& OptionsArea() const = 0;
    // The window as a widget: the parent of the areas' menus and dialogs.
    virtual QMainWindow* Form() = 0;
    // The object whose signal runs the current handler.
    virtual QObject* Sender() const = 0;

    // Start-up, once, right after the window is created; nothing in a second instance.
    virtual void InitMainWindow() = 0;
    virtual void InitBlendTablesAndLayerSlots() = 0;
    virtual void InitMainWindowLayout() = 0;

    // Shut-down: stops the batch thread, waits for the background writers, saves the
    // settings and frees everything, at most once.
    virtual void ShutDownEditor() = 0;
    virtual void UpdateCaption() = 0;
    virtual void ApplyToolbarVisibility() = 0;

    // Handlers.
    virtual void FormShow() = 0;
    // Opens the files of the command line and those handed over meanwhile; FormShow calls
    // it once the window has its place.
    virtual void OpenStartFiles() = 0;
    // True while the start's files wait for the window to be placed.
    virtual bool StartFilesWaiting() const = 0;
    virtual void FormActivate() = 0;
    virtual bool FormCloseQuery() = 0;
    virtual void FormClose() = 0;
    virtual void FormDestroy() = 0;
    virtual void Exit1Click() = 0;
    virtual void ShowToolbar_File1Click() = 0;
    virtual void ShowToolbar_Corr1Click() = 0;
    virtual void ShowToolbar_Batch1Click() = 0;
    // Help > "Send Us a Report..": the questionnaire, then the report mail.
    virtual void JointheNewsLetter1Click() = 0;

    // Files from the command line and from later starts.
    virtual void CollectCommandLineFiles() = 0;
    virtual void WMCopyData(const std::string& text) = 0;
    virtual void Timer_CheckParametersQueTimer() = 0;
    // Opens the list's existing files, each as a new project, then empties the list.
    virtual void OpenFileList(std::vector<std::string>& list) = 0;

    // Services of the editing model, the projects and the main-window settings that the
    // start-up and the shut-down call.
    virtual void LoadCursors() = 0;
    virtual void SaveToolOptions(int32_t toolId) = 0;
    virtual void LoadSettings() = 0;
    virtual void SaveSettings() = 0;
    virtual void ReloadTexturePreview() = 0;
    virtual void FreeProjectBuffers() = 0;
    // True when any open project, current or parked, has changes that are not saved.
    virtual bool AnyProjectUnsaved() const = 0;
    // Wait, keeping the event loop running, until no undo slot is busy / until busy is
    // clear; false when ShutDownWaitMs passed first.
    virtual bool WaitForUndoSaves() = 0;
    virtual bool WaitForFileFree(const std::atomic<bool>& busy, const std::string& fileName) = 0;

    // The running batch thread, nil when none.
    TBatchThreadControl* BatchThread = nullptr;
    // How long the shut-down waits for the batch thread and for each background writer.
    int32_t ShutDownWaitMs = 30000;

    // Tool bar visibility.
    bool ShowToolbarFile = true;
    bool ShowToolbarCorrection = true;
    bool ShowToolbarBatch = false;

    // Components.
    QToolBar* ToolBar_MenuFile;
    QToolBar* ToolBar_MenuEdit;
    QToolBar* ToolBar_MenuBatch;
    QAction* ToolButton_AutoWhiteBalance;
    QAction* ToolButton_AutoContrast;
    QAction* Exit1;
    QMenu* File1;
    QAction* ShowToolbar_File1;
    QAction* ShowToolbar_Corr1;
    QAction* ShowToolbar_Batch1;
    QAction* JointheNewsLetter1;
    QTimer* Timer_CheckParametersQue;

    // Work objects created at start-up.
    std::vector<std::string> ImportFileList;
    // ---- composition (editing/window/main_window_composition.cpp) ----
    virtual void ComposeLayers() = 0;
    // ---- main-window settings (shell/main_window_settings.cpp) ----
    // Everything LoadSettings read, written back by SaveSettings as the window left it.
    TMainWindowSettings Settings;

    // A command of the window's menus: its caption, object name and a short cut that works
    // while the window is active.
    virtual QAction* NewMenuAction(const char* caption, const char* name, const QKeySequence& shortcut = {}) = 0;
    using TItemHandler = THandlerId;
    // Connects an item to the handler it runs. Where the item needs a step first (no click
    // without a picture, or taking back Qt's own check toggle for a handler that toggles the
    // check itself), `before` runs first and stops the click by returning false. Either way
    // the item remembers its handler, so the menus can be checked against what they run.
    template <class A>
    void ConnectItem(QAction* item, void (A::*handler)(), std::function<bool()> before = {}) {
        A* area = &AreaOf<A>();
        ConnectItemTo(item, HandlerId(handler), [area, handler] { (area->*handler)(); }, std::move(before), true);
    }
    // The same without a step, and without finishing a live layer change first.
    template <class A>
    void ConnectHandler(QAction* item, void (A::*handler)()) {
        A* area = &AreaOf<A>();
        ConnectItemTo(item, HandlerId(handler), [area, handler] { (area->*handler)(); }, {}, false);
    }
    // No handler: nothing to connect (the callers leave such an item disabled).
    void ConnectItem(QAction*, std::nullptr_t, std::function<bool()> = {}) {}
    void ConnectHandler(QAction*, std::nullptr_t) {}
    virtual void ConnectItemTo(QAction* item, THandlerId id, std::function<void()> run, std::function<bool()> before,
                               bool finishLiveRedraw) = 0;
    // The handler an item was connected to by ConnectItem or ConnectHandler, empty for other items.
    virtual TItemHandler ItemHandler(const QAction* item) const = 0;
    // A step for ConnectItem: the item works only on an open picture.
    static bool WithPicture();
};

// The one main window's hub, and the same nil before the window exists and after it is gone.
TMainWindowHub& Hub();
TMainWindowHub* MainWindowHub();
