// The editor's main window: the hub that creates the shared engines at start-up, shows the
// projects, hands files from later starts to the opening, and shuts everything down again.
// Its methods are defined in the folder of the part of the editor they belong to; this file
// declares them all.
#pragma once

#include <QElapsedTimer>
#include <QKeySequence>
#include <QCursor>
#include <QMainWindow>
#include <QPointer>
#include <array>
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

class TFormMain_Zarvo : public QMainWindow {
    Q_OBJECT
public:
    explicit TFormMain_Zarvo(QWidget* parent = nullptr);
    ~TFormMain_Zarvo() override;

    // Start-up, once, right after the window is created; nothing in a second instance.
    void InitMainWindow();
    void InitBlendTablesAndLayerSlots();
    void InitMainWindowLayout();

    // Shut-down: stops the batch thread, waits for the background writers, saves the
    // settings and frees everything, at most once.
    void ShutDownEditor();
    void UpdateCaption();
    void ApplyToolbarVisibility();

    // Handlers.
    void FormShow();
    // Opens the files of the command line and those handed over meanwhile; FormShow calls
    // it once the window has its place.
    void OpenStartFiles();
    // True while the start's files wait for the window to be placed.
    bool StartFilesWaiting() const { return fStartFilesWaiting; }
    void FormActivate();
    bool FormCloseQuery();
    void FormClose();
    void FormDestroy() {}
    void Exit1Click();
    void ShowToolbar_File1Click();
    void ShowToolbar_Corr1Click();
    void ShowToolbar_Batch1Click();
    // Help > "Send Us a Report..": the questionnaire, then the report mail.
    void JointheNewsLetter1Click();

    // Undo and Redo of the editing model, and the marching ants (defined in editing/).
    void Undo2Click();
    void Redo2Click();
    void Timer_SelectionsTimer();
    // Starts the ants after a render that allows them while a selection is active (the
    // first step after 50 ms, then every 800 ms); stops them otherwise.
    void UpdateSelectionAnts(bool allowed);
    // Makes an image layer (or the background, 0) current and shows it as such.
    void SelectImageLayer(int32_t index);
    // After a new composition: the Layers window shows the current project's layers and
    // thumbnails (coalesced, once the event loop turns).
    void FollowLayersWindow();
    // Commits a layer resize that is being previewed; nothing when none is.
    void ApplyPendingLayerResize();
    // The selection's controls follow whether a selection is active.
    void ShowSelectionActive(bool active);
    // The selection mode (0 replace, 1 add, 2 subtract) and whether Undo Selection and Redo
    // Selection can run, as the selection engine last reported them.
    int32_t SelectionModeIndex = 0;
    bool UndoSelectionEnabled = false;
    bool RedoSelectionEnabled = false;

    // Files from the command line and from later starts.
    void CollectCommandLineFiles();
    void WMCopyData(const std::string& text);
    void Timer_CheckParametersQueTimer();
    // Opens the list's existing files, each as a new project, then empties the list.
    virtual void OpenFileList(std::vector<std::string>& list);

    // Open projects: each picture is a project in a tab; only the current one is live, the
    // others are parked in numbered folders of the work folder.
    void ResetEditorState();
    void ResetLayersAndUndoControls();
    // Opens a picture or a ".zvp" project as a new project. The file is read completely
    // before the current project is parked; a file that cannot be read shows an error and
    // leaves everything as it was (false).
    bool OpenFileAsProject(const std::string& fileName);
    // Runs begin (which makes a new live project) and draws the new project. When either
    // fails the new project is closed again, the error shown once, and false returned.
    bool ShowNewProject(const std::string& fileName, const std::function<void()>& begin);
    void DropNewProject();
    // A project read from a ".zvp" becomes the new live project.
    void BeginLoadedProject(const std::string& fileName, TLoadedProject& project);
    void ApplyLoadedProject(TLoadedProject& project);
    void NewProjectFromBitmap(const TBitmap& bitmap);
    // The same with the caller's picture taken over instead of copied (the caller's bitmap
    // is left with the editor's previous background, which it drops).
    void NewProjectFromBitmap(TBitmap&& bitmap);
    // Opens a ".zvp" project (asProjectFile) as a new project, or restores a parked one.
    void OpenProjectFile(const std::string& fileName, bool asProjectFile);
    // False when nothing could be loaded (a message was shown for a project file).
    bool LoadProject(const std::string& fileName, bool asProjectFile);
    // Parks the live project; false (and the project stays live) when it cannot be parked.
    bool LeaveCurrentProject();
    void EnterProject(int32_t n);
    bool ParkProject(int32_t n);
    void RestoreProject(int32_t n);
    void ReadEnvironmentFile(const std::string& folder, const std::string& file);
    bool CloseCurrentProject();
    void RemoveParkedProject(int32_t a);
    void InitPictureGeometry();
    void CreateProjectTabs();
    virtual void AddProjectTab();
    void UpdateProjectTabsStyle();
    void FitProjectTabs();
    // The current project's preview in its tab: the composed picture fitted into 28 x 28.
    void SetProjectTabPreview(const TBitmap& composed);
    void EnableEditingUI();
    void DisableEditingUI();
    void TabPageControlChange(int index);
    void Revert1Click();
    void NumberofUndo1Click();
    void CloseFile1Click();
    void CloseAll1Click();

    // Project files: the ".zvp" with its ".dat" index, and the parked form in a folder.
    // False when the files could not be created (a message was shown); nothing is replaced then.
    bool SaveProjectFile(const std::string& fileName);
    bool ReadProjectFile(const std::string& fileName);
    bool WriteParkedProject(const std::string& name);
    void ReadParkedProject(const std::string& name);
    void SaveZarvoProject1Click();
    void OpenZarvoProject1Click();
    void Version1Click();

    // Services of the editing model, the projects and the main-window settings that the
    // start-up and the shut-down call.
    virtual void LoadCursors();
    virtual void SaveToolOptions(int32_t toolId);
    virtual void LoadSettings();
    virtual void SaveSettings();
    virtual void ReloadTexturePreview();
    virtual void FreeProjectBuffers();
    // True when any open project, current or parked, has changes that are not saved.
    virtual bool AnyProjectUnsaved() const;
    // Wait, keeping the event loop running, until no undo slot is busy / until busy is
    // clear; false when ShutDownWaitMs passed first.
    bool WaitForUndoSaves();
    bool WaitForFileFree(const std::atomic<bool>& busy, const std::string& fileName);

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
    QAction* OpenZarvoProject1;
    QAction* SaveZarvoProject1;
    QAction* Revert1;
    QAction* NumberofUndo1;
    QAction* CloseFile1;
    QAction* CloseAll1;
    QAction* Version1;
    // The tab bar of the open projects, nil while none is open.
    QTabBar* ProjectTabs = nullptr;
    // The folder of the last project saved or opened; the save dialog's last state.
    std::string LastProjectsFolder;
    QAction* ShowToolbar_File1;
    QAction* ShowToolbar_Corr1;
    QAction* ShowToolbar_Batch1;
    QAction* JointheNewsLetter1;
    QTimer* Timer_CheckParametersQue;
    QAction* Undo2;
    QAction* Redo2;
    // The undo buttons of the file bar are Undo2 and Redo2 themselves, so item and button
    // are always enabled together.
    QWidget* toolbutton_undo;
    QWidget* toolbutton_redo;
    // How much of the undo ring is in use: maximum UndoBufferSize, position UndoIndex.
    QProgressBar* Gauge_Undobuffer;
    // The history brush's step chooser; it belongs to the Tools window, which takes it over.
    QSlider* Slider_TabHistory;
    QTimer* Timer_Selections;

    // Work objects created at start-up.
    std::vector<std::string> ImportFileList;
    std::unique_ptr<TMemoryStream> SelectionUndoStream;

    // ---- the canvas: layout, redraw and scrolling (shell/canvas_view.cpp) ----
    // The one redraw entry: composes the layers again unless skipCompose or the
    // composition is current, then renders the view. Scrolling and zooming skip composing.
    void RedrawCanvas(bool activate, bool skipCompose);
    void RenderViewBuffer(bool quick, TBitmap& source, bool stopAnts);
    void RecreateViewBuffer();
    // Scroll bars, view modes, offsets, VisibleRect and scroll ranges for the zoom.
    void UpdateViewLayout(double zoom);
    void UpdateHScrollBar(double zoom);
    void UpdateVScrollBar(double zoom);
    void PresentViewBuffer();
    void DrawWorkAreaOverlay(TCanvas& canvas);
    void DrawLayerFrames(TCanvas& canvas, bool copyBufferFirst);
    void DrawCursorGuides(int32_t x, int32_t y, bool repaintFirst);
    void BuildLayerMap();
    void BuildSelectionOutline();
    void ScrollViewTo(int32_t x, int32_t y);
    void ScrollBar1Scroll(QObject* sender, TScrollCode code, int32_t& position);
    void ScrollBar2Scroll(QObject* sender, TScrollCode code, int32_t& position);
    // The canvas panel's width and the view's height (the panel less the frame below it).
    int32_t CanvasWidth() const;
    int32_t CanvasViewHeight() const;
    // The scroll bars show ScrollX and ScrollY (without reporting a scroll).
    void SetScrollBarPositions();
    // The rulers' scale, spacing and origin from the unit, zoom and scroll (shell/main_window_rulers.cpp).
    virtual void UpdateRulers();
    // The window's activation.
    virtual void ActivateMainWindow();

    // ---- zoom (shell/zoom.cpp) ----
    void UpdateZoomLimits();
    // Stores the zoom and shows it; neither clamps nor redraws.
    void SetZoom(double zoom);
    void UpdateZoomControls();
    void ZoomKeepingCentre(double zoom);
    void FitZoom(bool force);
    void FitAndCentre(bool force);
    // The fourth argument has no effect (callers pass 0).
    void ZoomCenteredOn(int32_t x, int32_t y, double zoom, int32_t unused);
    void ComboBox_ZoomClick();
    void Slider_zoomChange(int32_t position);
    void SpeedButton34Click();
    void SpeedButton36Click();
    void ActualPixels111Click();
    void FittoScreen1Click();
    void NormalZoom1Click();
    void SmoothZoom1Click();

    // ---- composition (editing/window/main_window_composition.cpp) ----
    virtual void ComposeLayers();
    // Marks the composition current and refreshes the small views of the bitmap: the
    // project's tab preview and the caption.
    void RefreshProjectThumbnail(TBitmap& bitmap);
    void UpdateLayerLabel();

    // ---- one-click commands and gamma conversions (commands/window/) ----
    // The Auto, Process, Exposure > Quick Adjustments, Color > Improve Tones,
    // Noise/Sharpness and Transform menus with their items.
    void InitQuickCommandMenus();
    // One undo step, the command on the background or the current layer, then a redraw.
    void RunQuickCommand(int32_t id);
    // The layer index is passed for the callers' sake and not read.
    void ApplyQuickCommand(TBitmap& target, bool onLayer, int32_t layer, int32_t id);
    TPoint ApplyGeometryCommand(TBitmap& target, TBitmap* alpha, int32_t id, bool onLayer);
    void AutoRotateScannedDocument1Click();
    // Process > "Add Watermark": opens the watermark options, whose OK runs command 33.
    void AddWatermark1Click();
    // The watermark options come with the batch processor, above the editor: the program's
    // start-up hands over how to open them and how to draw their mark, which enables the item.
    using TDrawWatermark =
        std::function<void(TBitmap& target, const std::function<std::string(const std::string&)>& expandLine)>;
    void SetWatermarkOptions(std::function<void()> show, TDrawWatermark draw);
    void Print1Click();
    void MacintoshScreen1Click();
    void ConverttoPCScreen1Click();
    // The preview streams of a dialog whose preview area is w × h; false, after the message,
    // when the current layer cannot be read (the dialog then does not open).
    bool PrepareDialogStreams(int32_t w, int32_t h, int32_t& fullWidth, int32_t& fullHeight, int32_t& previewWidth,
                              int32_t& previewHeight, TMemoryStream* fullStream, TMemoryStream* previewStream,
                              TMemoryStream* fullAlphaStream, TMemoryStream* previewAlphaStream);
    void ResampleToFit(TBitmap& bitmap, int32_t boxWidth, int32_t boxHeight);
    // Opens "Filters/Effects" (made on first use) on the filter id, with the current colour.
    void OpenFilterDialog(int32_t id);
    // Opens "Regulations" (made on first use) on the adjustment id.
    void OpenAdjustmentDialog(int32_t id);
    // The canvas menu's colour commands: Regulations on "Calibrate Colors" or "Color
    // Replacement" with the colour under the mouse and the current colour in its boxes.
    void RemoveColorCast1Click();
    void CalibrateColor1Click();
    void ReplaceColor1Click();
    // Opens "Transformations" (made on first use) on the transformation id.
    void OpenTransformDialog(int32_t id);
    // Opens the "Light studio" (made on first use) on "Double Ray" in the current colour.
    void MenuStudioLuci1Click();
    // ---- the "Layer" menu (editing/window/main_window_layers.cpp) ----
    void InitLayerMenu();
    // The menus' opening: a pending resize is committed and the items follow the layers.
    void ImageLayer1Click();
    void BlankLayer1Click();
    void grouplayers1Click();
    void FromBackground1Click();
    void FromFile1Click();
    void From32bitPNGwithalphachannel1Click();
    void PastefromClipboard1Click();
    void Duplicate1Click();
    void BringtoFront1Click();
    void SendtoBack1Click();
    void MergewithBackground1Click();
    void Delete1Click();
    void HideAll1Click();
    void ShowAll1Click();
    void MergeAllwithBackground1Click();
    void DeleteAll1Click();
    void Duplicate2Click();
    void Delete2Click();
    void BringtoFront2Click();
    void SendtoBack2Click();
    // "Insert Text..": the "Insert text" window over the current background.
    void InsertText1Click();
    // "Grouped Position" item index (0-12) arranges the group, then redraws.
    void ArrangeGroupFromMenu(int32_t index);
    // A "Grouped Position" item's click: the item (the sender) carries its index as "Tag".
    void Group_AligntotheLeft1Click();
    void FlattenGroup1Click();
    // "Image Layer > Position": the current layer placed in the picture.
    void AlignCenter1Click();
    void CenterHorizontally1Click();
    void CenterVertically1Click();
    void AlignLeft1Click();
    void AlignRight1Click();
    void AlignTop1Click();
    void AlignBottom1Click();
    // The layer items that turn text layers, the current object and the selection into
    // layers and back (editing/window/main_window_layer_transfers.cpp).
    void FromCurrentObject1Click();
    void FromCurrentTextLayer1Click();
    void FromZarvoFramefile1Click();
    void CopytoObject1Click();
    void SelectCurrentLayerMask1Click();
    void ConverttoImageLayer1Click();
    void MergewithcurrentImageLayer1Click();
    // Hooks the items above into the "Layer" menu and the Layers window's menus.
    void InitLayerTransferItems();
    // The 32-bit PNG import; frames are resampled to the background's size.
    void ImportPngLayers(bool frame);
    QMenu* ImageLayer1 = nullptr;
    // The folders the layer imports last chose from.
    std::string LastObjectsFolder, LastPNGLayersFolder;

    // Canvas components.
    QWidget* Panel_Window = nullptr;  // the tabs above the canvas
    QWidget* Panel_PicBackground;  // the canvas panel
    TCanvasImage* Image1;
    QWidget* Panel6;  // below the canvas: the horizontal ruler and scroll bar
    QWidget* Panel3;  // right of the canvas: the vertical ruler and scroll bar
    QWidget* Panel11;
    TRulerBox* RulerBox1;
    TRulerBox* RulerBox2;
    QScrollBar* ScrollBar1;
    QScrollBar* ScrollBar2;
    QWidget* Panel_PictureBar;
    QComboBox* ComboBox_Zoom;
    QSlider* Slider_zoom;
    QToolButton* SpeedButton34;  // "Actual Size"
    QToolButton* SpeedButton36;  // "Fit Size to Display"
    QLabel* Label_layer;
    QAction* ActualPixels111;
    QAction* FittoScreen1;
    QAction* NormalZoom1;
    QAction* SmoothZoom1;
    // Thicknesses of the rulers and scroll bars, taken once when the canvas is set up.
    int32_t RulerHeight = 0, RulerWidth = 0, HScrollBarHeight = 0, VScrollBarWidth = 0;
    // The canvas colour: the margins around the picture.
    TColor CanvasColor = RGB(162, 162, 162);
    // The work-area texts of the Tools window, written by every overlay pass.
    std::string Label25Text, Label_LeftText, Label_RightText, Label_TopText, Label_BottomText, Label2Text;

private:
    // What ConnectItem connected each item to.
    std::map<const QAction*, void (TFormMain_Zarvo::*)()> fItemHandlers;
    void InitEditingControls();
    // The undo ring and the selection report to this window: set once by the start-up,
    // cleared when the window goes.
    void WireEditingHooks();
    void UnwireEditingHooks();
    void InitCanvasControls();
    void InitZoomMenu(QMenu* view);
    // Places the canvas's panels from the layout arithmetic.
    void PlaceCanvasPanels();
    void ScrollBarAction(QScrollBar* bar, int action);
    void InitProjectControls();

public:
    // ---- the floating palettes and the window's message hooks
    // (editing/window/main_window_palettes.cpp) ----
    // Installs the palettes' creators, the Layers window's part of the layer hooks, the
    // shortcut filter and the activation handler; once, from the start-up.
    void InitPalettes();
    // Layer > "Show Layers Window" (on its image page), and "Rename.." through it.
    void ShowLayerWindow1Click();
    void Rename1Click();
    // The window moved: with a picture open, the palettes are pulled back into the strip.
    void WMMove();
    // True when a key must not run a menu shortcut: a text-layer cell is being typed into.
    bool AppMessageHook(QEvent* event);
    // The program became active again: the stay-on-top palettes come back in front.
    void AppActivate();

public:
    // ---- saving pictures (shell/main_window_save.cpp) ----
    void InitSaveControls();
    // File > "Save Picture to file..": the own dialog when SaveDialogStyle is not 0, else the
    // save dialog of the user-interface seam.
    void Salvasufile1Click();
    void SaveFileBtnClick();
    void SavePictureSystemStyle();
    void SavePictureOwnStyle();
    QAction* Salvasufile1 = nullptr;
    // The save dialog's state, kept between saves.
    TFileDialog SaveImvoraDialog1;
    uint8_t SaveDialogStyle = 0;

    // ---- the dialog factory (shell/dialog_factory.cpp) ----
    // form itself when not nil; else a new dialog of formClass, wired to the two callbacks
    // below when the class is one of the image dialogs. The caller keeps the reference.
    QWidget* GetDialogForm(QWidget* form, const std::string& formClass);
    void DialogClosed(QWidget* form);
    void DialogShown(QWidget* form);
    // Listeners a dialog installs while it embeds the Texture or Gradients window; cleared
    // whenever a dialog closes.
    struct TDialogHooks {
        std::function<void()> TextureChanged;
        std::function<void()> GradientChanged1, GradientChanged2, GradientChanged3;
    } DialogHooks;

    // ---- notices and small services (shell/main_window_notices.cpp) ----
    // The notice centred over the window; it stays until CloseToast.
    void ShowToast(const std::string& text, int32_t width);
    void CloseToast();
    void CloneMenuIntoPopup(QMenu* popup, QMenu* source);
    void CopyMenuItem(QMenu* target, QAction* source);
    // Whether the last point of PolygonPoints closes the polygon at the current zoom.
    bool IsPolygonClosed() const;
    // The canvas margins in the bright, medium or dark shade of the interface colour, as
    // SkinColorMode says; other modes change nothing.
    void ApplyCanvasBackground();
    // The polygon being drawn, in picture coordinates.
    std::vector<TPoint> PolygonPoints;

    // ---- floating windows (shell/floating_windows.cpp) ----
    void InitFloatingWindowControls();
    void ShowFloatingWindow(TFloatingWindowKind kind, TShowWindow show, TRestorePosition restore);
    // The windows whose visible flags are set, at their saved places.
    void ShowStartupFloatingWindows();
    void HideFloatingWindows();
    void ArrangeFloatingWindows();
    void ClampFloatingWindow(QWidget* form, int32_t& left, int32_t& top);
    void RestoreWindowPosition(QWidget* form, bool showFirst);
    void SaveWindowPosition(QWidget* form);
    void SaveFloatingWindowPositions();
    void FloatingWindowClosed(QWidget* form, const std::string& section);
    void FloatingWindowShown(QWidget* form);
    // The window's View menu check mark (only windows that have an item).
    void SetFloatingWindowMenuCheck(QWidget* form, bool checked);
    // View > "Histogram" (F5): toggles its check and shows or releases the Histogram window.
    QAction* Histogram1 = nullptr;
    void Histogram1Click();
    // The Histogram window, when it exists, shows the histogram of ComposedBitmap.
    void RefreshHistogramWindow();
    // View's window items: each toggles its check and shows or hides its window;
    // "Objects Repository" clicks the Object menu's item; "Skin Enabled" is read at start.
    QAction* ToolsWindow1 = nullptr;
    QAction* LayersWindow1 = nullptr;
    QAction* Textures1 = nullptr;
    QAction* MenuGradienti1 = nullptr;
    QAction* ObjectsWindow1 = nullptr;
    QAction* SkinEnabled1 = nullptr;
    void ToolsWindow1Click();
    void LayersWindow1Click();
    void Textures1Click();
    void MenuGradienti1Click();
    void ObjectsWindow1Click();
    void SkinEnabled1Click();
    void ApplyFloatingWindowsAnchor();
    void Menu_AnchorFloatingWindows1Click();
    QPointer<TFloatingWindow>& FloatingWindow(TFloatingWindowKind kind);
    bool& FloatingWindowVisible(TFloatingWindowKind kind);
    // The anchor strip at the right of the canvas area, in screen coordinates.
    TRect AnchorStripRect() const;
    std::array<QPointer<TFloatingWindow>, 5> FloatingWindows;
    QAction* Menu_AnchorFloatingWindows1 = nullptr;

    // ---- the colour panel (shell/main_window_colors.cpp) ----
    void InitColorPanel();
    // The current colour everywhere: the colour box, the grids' selections, the eye colour.
    void SetCurrentColor(TColor c);
    void AddRecentColor(TColor c);
    // The mode within 0..21, with its table where the mode has one.
    void SetColorBlendMode(int32_t mode);
    void LoadColorPanelSettings();
    void SaveColorPanelSettings();
    TColorPanel* ColorPanel = nullptr;
    // The side panel beside the canvas, shown while a project is open; its colour page holds
    // the colour panel.
    QWidget* Panel_Side = nullptr;
    QTabWidget* PageControl_Side = nullptr;
    QWidget* TabSheet_Color = nullptr;
    // Puts the side panel at the left or the right edge of the window.
    void AlignSidePanel(bool left);
    bool SidePanelAtLeft() const;
    TColor CurrentColor = 0;
    TColor EyeColor = 0;
    int32_t ColorBlendMode = 0;

    // ---- filter plug-ins (commands/window/plugin_commands.cpp) ----
    // Filters > "PHP Plugins" with "Locate Plugins Folder.." and the plug-ins by category;
    // "LastPlugin" (hidden until a first run) after it.
    void InitPluginCommands();
    // At start: the folder and the colours from Settings; the folder scanned.
    void LoadPluginSettings();
    void SavePluginSettings();
    // Rescans folder into a fresh list and rebuilds the category items.
    void LoadPlugins(const std::string& folder, bool recursive);
    void PluginsFolder1Click();
    void PluginMenuItemClick(int32_t index);
    void LastPlugin1Click();
    // Runs entry index of PluginList on the current layer or the background, inside the
    // selection; true when it was applied.
    bool ApplyPlugin(int32_t index, bool repeatLast);
    void PSFilterHost1Progress(int32_t done, int32_t total);
    void PSFilterHost1TestAbort(bool& abort);
    void PSFilterHost1ColorServices(FPColorServicesInfo& info);
    // Alpha weights of a layer whose fourth bytes were inverted: a (a >= 51), 50 (6..50), 0.
    static void BuildPluginMask(TByteMap& mask, const TBitmap& picture);
    static void InvertLayerAlpha(TBitmap& picture);
    // Whether Escape was pressed since the last question (keys are swallowed during a run).
    bool EscapeKeyPressed();
    void Shape_ColorPHP_ForeChange();
    void Shape_ColorPHP_BackChange();
    QMenu* Plugins1 = nullptr;
    QAction* PluginsFolder1 = nullptr;
    QAction* LastPlugin1 = nullptr;
    // The entry "LastPlugin" runs (its tag), and the file and name that find it again.
    int32_t LastPluginTag = -1;
    std::string LastPluginFile, LastPluginName;
    std::string PluginFolder;
    std::shared_ptr<TPSPluginList> PluginList;
    std::shared_ptr<TByteMap> PluginMask;
    std::shared_ptr<TPSFilterHost> PSFilterHost1;
    bool PluginRunning = false;
    bool PluginEscapePressed = false;
    QPointer<TFilterProgressForm> FilterProgressForm;
    // The colour the plug-ins' colour requests open on: the last one chosen.
    TColor PluginPickedColor = 0;

    // ---- main-window settings (shell/main_window_settings.cpp) ----
    // Everything LoadSettings read, written back by SaveSettings as the window left it.
    TMainWindowSettings Settings;

    // ---- opening and importing pictures (shell/main_window_import.cpp) ----
    // A command of the window's menus: its caption, object name and a short cut that works
    // while the window is active.
    QAction* NewMenuAction(const char* caption, const char* name, const QKeySequence& shortcut = {});
    using TItemHandler = void (TFormMain_Zarvo::*)();
    // Connects an item to the handler it runs. Where the item needs a step first (no click
    // without a picture, or taking back Qt's own check toggle for a handler that toggles the
    // check itself), `before` runs first and stops the click by returning false. Either way
    // the item remembers its handler, so the menus can be checked against what they run.
    void ConnectItem(QAction* item, TItemHandler handler, std::function<bool()> before = {});
    // The handler an item was connected to by ConnectItem, null for other items.
    TItemHandler ItemHandler(const QAction* item) const;
    // A step for ConnectItem: the item works only on an open picture.
    static bool WithPicture();
    void InitImportControls();
    void OpenFile1Click();
    void OpenFileBtnClick();
    // Hands the pictures chosen in the Browse Pictures window over, each as a new project,
    // turned by its thumb's rotation mark.
    void OpenBrowsedPictures(const std::vector<TBrowsedPicture>& selected);
    // "Browse Pictures..": the thumbnail browser's window (commands/window/browse_pictures_form.cpp).
    void BrowsePictures1Click();
    // "About..": the about box (commands/window/about_form.cpp).
    void About1Click();
    void DropFileTarget1Drop(const std::vector<std::string>& files);
    void DropBMPTarget1Drop(const TBitmap& bitmap);
    void NewfromClipboard1Click();
    void NewfromScreenshot1Click();
    void AcquirefromScanner1Click();
    void FileInformation1Click();
    // The File menu opens: a pending resize is committed, the clipboard item follows the
    // clipboard.
    void File1Click();
    // A picture obtained from outside becomes a new project: the current one is parked only
    // now that the picture is there. dpi, when given, is the picture's resolution. False when
    // nothing was opened. The picture is taken over: bitmap is left empty or with another.
    bool ImportPicture(TBitmap& bitmap, const std::string& fileName, std::optional<int32_t> dpi);
    QAction* OpenFile1 = nullptr;
    QAction* NewfromClipboard1 = nullptr;
    QAction* NewfromScreenshot1 = nullptr;
    QAction* AcquirefromScanner1 = nullptr;
    QAction* FileInformation1 = nullptr;
    // How long the screenshot waits for the editor to get out of the way.
    int32_t ScreenshotDelayMs = 400;

    // ---- output: print, mail, wallpaper and help (shell/main_window_output.cpp) ----
    void InitOutputControls();
    // A copy of the composed picture written by the extension of fileName; false, after the
    // message, when it could not be written.
    bool ExportProjectPicture(const std::string& fileName);
    void PrintFile1Click();
    // What print and the own save dialog get: the background while the project has no layers,
    // the composed picture as soon as it has any.
    const TBitmap& PictureForOutput() const;
    void SendPicturebyEmail1Click();
    void SetasWindowsWallpaper1Click();
    void Contents1Click();
    // The print item needs an open picture and the print dialog.
    void UpdateOutputControls();
    QAction* PrintFile1 = nullptr;
    QAction* SendPicturebyEmail1 = nullptr;
    QAction* SetasWindowsWallpaper1 = nullptr;
    QAction* Contents1 = nullptr;

    // ---- the work area's commands (shell/main_window_work_area.cpp) ----
    void InitWorkAreaMenu();
    // Stores the rectangle clipped to the picture and redraws; a rectangle with nothing of
    // the picture in it leaves the work area as it was (false).
    bool SetWorkArea(const TRect& rect);
    void SetWorkAreaRatio(float ratio);
    void Center1Click();
    void CenterHorizontally2Click();
    void CenterVertically2Click();
    void AligntoLeft1Click();
    void AligntoRight1Click();
    void AligntoTop1Click();
    void AligntoBottom1Click();
    void SetSize1Click();
    void Increaseby1Click();
    void Decreaseby1Click();
    void SquareRatio1Click();
    void N32aspectratiophotofmt1Click();
    void N43AspectRatiophotofmt1Click();
    void N169AspectRatiopanoramafmt1Click();
    void ProjectRatio1Click();
    void AdapttoCurrentLayer1Click();
    void FrameAroundCurrentSelection1Click();
    void AutomaticCropArea1Click();
    void Menu_AutoCropToleranceClick();
    void UpdateAutoCropToleranceCaption();
    // The canvas menu opens: no drag is left running, "Crop to Work Area" follows the area.
    void PopupMenu6Popup();
    QMenu* PopupMenu6 = nullptr;
    QAction* CroptoWorkArea1 = nullptr;
    QAction* ResizetoWorkArea2 = nullptr;
    QAction* Menu_AutoCropTolerance = nullptr;

    // ---- the canvas mouse: press, drag timer, move and release of the tools
    // (editing/window/canvas_mouse_*.cpp) ----
    // X, Y in view pixels; shift holds the buttons and keys (TShiftFlag).
    void Image1MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y);
    void Image1MouseMove(TShiftState shift, int32_t x, int32_t y);
    void Image1MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y);
    void Timer1Timer();
    // The release of a running operation will not come (the pointer left the canvas with no
    // button held, or the window lost the focus): the operation ends as a release at the
    // pointer would. A leave reported while the pointer is still over the canvas is ignored.
    void CanvasMouseLost(bool pointerLeft = false);
    // The drag timer (10 ms).
    std::unique_ptr<TDragTimer> Timer1;
    // Confines the pointer to the canvas panel until the shape is committed.
    void ClipCursorToCanvas();
    // ---- the colour panel's pop-up menus (shell/main_window_palette.cpp) ----
    void InitPaletteCommands();
    // Palette > "Extract from project work area": the palette from the work area, darkest first.
    void createpalettefromcurrentpicture1Click();
    // Current Color > "Replace into Palette": the selected swatch (the first when none) takes
    // the current colour and the selection moves on to the next swatch.
    void ReplacecolorinPalette1Click();
    void AlignLeft3Click();
    void AlignRight2Click();
    QMenu* PopupMenu3 = nullptr;
    QAction* ReplacecolorinPalette1 = nullptr;
    QAction* createpalettefromcurrentpicture1 = nullptr;
    QMenu* PopupMenu2 = nullptr;
    QAction* AlignLeft3 = nullptr;
    QAction* AlignRight2 = nullptr;

    // ---- rulers, cursor information and the View menu's grid options (shell/main_window_rulers.cpp) ----
    void InitRulerControls();
    // The rulers, the text antialias method and snapping as the settings read at start say.
    void ApplyRulerSettings();
    void StoreRulerSettings();
    TRulerUnit RulerUnit() const;
    // Called on every move over the canvas with the picture pixel under the cursor: the
    // rulers' markers, the position labels and, unless a button is held, the colour swatch.
    void UpdateCursorInfo(int32_t x, int32_t y);
    // The brush circle at the view point for the round-brush tools, drawn on the screen
    // image only.
    void DrawBrushOutline(int32_t x, int32_t y);
    void Rulers1Click();
    // Bound to all four unit items.
    void Pixels1Click(QAction* item);
    void GridSizeX1Click();
    void antialias0Click();
    void antialias1Click();
    QAction* Rulers1 = nullptr;
    QAction* GridSizeX1 = nullptr;
    QAction* antialias0 = nullptr;
    QAction* antialias1 = nullptr;
    QMenu* PopupMenu_Rulers = nullptr;
    QAction* Pixels1 = nullptr;
    QAction* Inch1 = nullptr;
    QAction* Cm1 = nullptr;
    QAction* mm1 = nullptr;
    QLabel* Label_X = nullptr;
    QLabel* Label_Y = nullptr;
    QLabel* Label_Red = nullptr;
    QLabel* Label_Green = nullptr;
    QLabel* Label_Blue = nullptr;
    QWidget* Shape_PixelColor = nullptr;
    // The colour the swatch shows.
    TColor PixelColor = 0;
    double RulerUnitsPerPixelX = 1, RulerUnitsPerPixelY = 1;
    // The view position and radius of the brush circle drawn last.
    int32_t BrushOutlineX = 0, BrushOutlineY = 0, BrushOutlineRadius = 0;
    // The deformer radius in picture pixels (the brush size is the Tools window's).
    int32_t DeformRadius = 20;

    // ---- file associations (shell/main_window_associations.cpp) ----
    void InitAssociationControls();
    void FileAssociations1Click();
    QAction* FileAssociations1 = nullptr;

    // ---- cropping and resizing to the work area (commands/window/work_area_commands.cpp) ----
    void InitWorkAreaCommands();
    void InitHistogramWindow();
    // The current image layer, or the background, cut down to the work area.
    void CropBackground1Click();
    // The current image layer, or the background, scaled to the work area's size.
    void ResizetoWorkArea1Click();
    QAction* CropBackground1 = nullptr;
    QAction* ResizetoWorkArea1 = nullptr;
    // Process > "Fill with Color", "Fill with Gradient" and "Fill with Texture", and the
    // Gradients and Texture windows' apply buttons: the sender picks the fill.
    void FillClick(QObject* sender);
    // A fill item's click: the item is the sender.
    void FillClick() { FillClick(sender()); }
    QAction* FillwithColor1 = nullptr;
    QAction* FillwithGradient1 = nullptr;
    QAction* FillwithTexture1 = nullptr;

    // ---- the Quick Fix panel (commands/window/quick_fix_window.cpp) ----
    void InitQuickFixCommands();
    void QuickFixWizard1Click();
    void LoadQuickFixPreview();
    void QuickFixLivePreview();
    void QuickFixSuggest();
    void QuickFixApply();
    void QuickFixClosed();
    QAction* QuickFixWizard1 = nullptr;
    QAction* ToolButton_QuickFixWizard = nullptr;
    // Made on first use, kept for the rest of the run.
    TQuickFix_Frame* QuickFix_Frame = nullptr;
    bool QuickFixPanelVisible() const;

    // ---- the Tasks menu (commands/window/task_wizard.cpp) ----
    void InitTaskMenu();
    void RunTaskWizard(int32_t task);
    void Recolorapicture1Click();
    void RemoveRedEye2Click();
    void Clone1Click();
    void QuickFixaPhoto1Click();
    void ImproveFocussharpness1Click();
    QMenu* Tasks1 = nullptr;

    // ---- the Alpha Channel Editor's items (commands/window/alpha_editor_form.cpp) ----
    void InitAlphaEditorCommands();
    void OpenEditor1Click();

    // ---- the palette grids' clicks and the palette menu (shell/main_window_palette_grids.cpp) ----
    void InitPaletteGridCommands();
    void PaletteGrid1MouseUp(Qt::MouseButton button, int32_t x, int32_t y);
    void PaletteGrid2MouseUp(Qt::MouseButton button, int32_t x, int32_t y);
    void PopupMenu3Popup();
    void Copy1Click();
    void Paste1Click();
    void Clear1Click();
    void LoadPalette1Click();
    void SavePalette1Click();
    void ChangenumberofColors1Click();
    void ReplaceCurrentColorinGradient1Click();
    void MakeGradientfrompalettecolors1Click();
    // The widget the palette menu was opened from (a grid or the current colour's box).
    QWidget* PalettePopupSource = nullptr;
    // The colour "Copy" keeps for "Paste", while the program runs.
    bool ColorClipboardFilled = false;
    TColor ColorClipboard = 0;
    QAction* Copy1 = nullptr;
    QAction* Paste1 = nullptr;
    QAction* ReplaceCurrentColorinGradient1 = nullptr;
    QAction* ChangenumberofColors1 = nullptr;
    QAction* LoadPalette1 = nullptr;
    QAction* SavePalette1 = nullptr;
    QAction* Clear1 = nullptr;
    QAction* MakeGradientfrompalettecolors1 = nullptr;
    TFileDialog PaletteOpenDialog, PaletteSaveDialog;

    // ---- the image dialogs: New Picture, Save Picture, Resize (commands/window/) ----
    void InitImageDialogCommands();
    // File > "New Picture..": the "New Picture" dialog, non-modal.
    void NewPicture1Click();
    QAction* NewPicture1 = nullptr;
    // Edit > "Rescale Project.." and "Change Canvas Size..": the "Resize.." dialog on its
    // first or second page.
    void Modifica1Click();
    void ResizeCanvas1Click();
    QAction* Modifica1 = nullptr;
    QAction* ResizeCanvas1 = nullptr;

    // ---- the Options menu (shell/main_window_options.cpp) ----
    void InitOptionsMenu();
    // The menu opens: "RAW - Keep Last Settings" shows the stored value.
    void Options1Click();
    void ShowOptionChecks();
    void menu_RAWKeepLastSettings1Click();
    // Bound to "Windows Style" and "Zarvo Style".
    void WindowsStyle1Click();
    void Bright1Click();
    void MediumBright1Click();
    void Dark1Click();
    void SetCanvasShade(int32_t mode);
    QAction* WindowsStyle1 = nullptr;
    QAction* ZarvoStyle1 = nullptr;
    QAction* Bright1 = nullptr;
    QAction* MediumBright1 = nullptr;
    QAction* Dark1 = nullptr;
    QAction* menu_RAWKeepLastSettings1 = nullptr;
    // ---- the "Selection" menu (editing/window/main_window_selection.cpp) ----
    void InitSelectionMenu();
    // The items that need an active selection follow it, the undo items their steps.
    void ShowSelectionMenuState(bool active);
    void SpeedButton_UndoSelectionClick();
    void SpeedButton_RedoSelectionClick();
    void SelectAll1Click();
    void Disattiva1Click();
    void SpeedButton_InvertSelectionClick();
    void Applicasfumatura1Click();
    void FillHoles1Click();
    void FittoWorkArea1Click();
    void ImportSelectionPicture(bool blackAndWhite);
    void AsBlackWhiteSelection1Click();
    void AsGrayScaleSelection1Click();
    void Salva1Click();
    void SavetoMemory1Click();
    void ReadfromMemory1Click();
    void EditSelectioninaNewProject1Click();
    // The content selections of the menu, by their kind (0..16).
    void SelectPictureAreaFromMenu(int32_t kind);
    // A content selection item's click: the item (the sender) carries its kind as "Tag".
    void SelectPictureArea1Click();
    // "Transform..", and after an import with the imported frame's size.
    void Ridefinisci1Click();
    void ShowTransformSelection(int32_t frameWidth, int32_t frameHeight);
    QMenu* Maschera1 = nullptr;
    // The selection bar of the picture bar: the mode box ("=", "+", "-") and the buttons
    // that run the Selection menu's commands.
    void InitSelectionBar();
    void SpeedButton_HideSelectionClick();
    void ComboBox_SelModeChange(int index);
    QComboBox* ComboBox_SelMode = nullptr;
    QToolButton *SpeedButton_HideSelection = nullptr, *SpeedButton_UndoSelection = nullptr,
                *SpeedButton_RedoSelection = nullptr, *SpeedButton_InvertSelection = nullptr,
                *SpeedButton_ApplyFeather = nullptr;
    QAction* SelectCurrentLayerMask2 = nullptr;
    // ---- items that run commands of other menus (editing/window/main_window_command_items.cpp) ----
    void InitCommandItems();
    void SetasWhitePoint1Click();
    void MakeSelectionbyColor1Click();
    void Makeaselectionfromcurrentproject1Click();
    void GotoZarvoTrelvaneHomePage1Click();
    // The object preview's pop-up: the Object menu's items, opened only with an object.
    void Image2Click();
    void PopupMenu_ObjectPopup();
    QMenu* PopupMenu_Object = nullptr;
    // The project tabs' pop-up with "Show Previews".
    void ShowPreviews1Click();
    QMenu* PopupMenu1 = nullptr;
    QAction* ShowPreviews1 = nullptr;
    QAction *UndoSelection = nullptr, *RedoSelection = nullptr, *SelectAll1 = nullptr, *Disattiva1 = nullptr,
            *Inverti1 = nullptr, *Ridefinisci1 = nullptr, *Applicasfumatura1 = nullptr, *FillHoles1 = nullptr,
            *FittoWorkArea1 = nullptr, *Salva1 = nullptr, *EditSelectioninaNewProject1 = nullptr,
            *SavetoMemory1 = nullptr, *ReadfromMemory1 = nullptr;

    // ---- the object commands of the Edit and Object menus (editing/window/main_window_objects.cpp) ----
    void InitObjectMenus();
    void Oggetto1Click();
    // A new current object was stored: pasting it becomes possible.
    void ObjectArrived(TBitmap& object);
    void Copia1Click();
    void Taglia1Click();
    void Pasteasnewlayer1Click();
    void ExportObject(int32_t filterIndex);
    void N32BitPNGfile1Click();
    void N32BitBMPfileClick();
    QMenu *Oggetto1 = nullptr, *ExportObjectsto1 = nullptr;
    QAction *Copia1 = nullptr, *Taglia1 = nullptr, *Pasteasnewlayer1 = nullptr, *Creanuovolivello1 = nullptr,
            *AddCurrentObjecttoObjectsRepository1 = nullptr;

    // ---- the Object menu's repository commands (editing/window/main_window_repository.cpp) ----
    void InitRepositoryCommands();
    void UpdateRepositoryItems(bool objectExists);
    // Makes the repository window when needed; shows it, or only rebuilds its list when it is
    // already shown and rebuildWhenVisible is set.
    void ShowObjectsRepository(bool rebuildWhenVisible);
    void ShowObjectsRepository1Click();
    void AddCurrentObjecttoObjectsRepository1Click();
    // Adds the files to the repository and reports the files left out.
    void ImportObjectFiles(const std::vector<std::string>& files, int32_t kind);
    void importaoggetto3Click();
    void ImportPicturesAsObjects(bool clipart);
    void importaimmagine1Click();
    void importaclipart2Click();
    void Import32BitObjects(bool png);
    void N32bitPNGwithAlphaChannel1Click();
    void N32bitBMPfileswithAlphaChannelClick();
    void Importimagefromclipboardasobject1Click();
    void Salvaoggetto2Click();
    void Creaoggettocalendario2Click();
    void Ridefiniscioggetto1Click();
    // ---- the Batch menu and the batch tool bar (shell/main_window_batch.cpp) ----
    // The batch run comes with the batch processor, above the editor: the program's start-up
    // hands over its commands and its list, which enables the items.
    struct TBatchCommands {
        std::function<void()> Start, StartFromTo, Stop, LoadScript, SaveScript, ClearScript;
    };
    void InitBatchMenu();
    void SetBatchCommands(TBatchCommands commands, QWidget* list);
    void Start1Click();
    void BtnBatchProcessClick();
    void Startfromto1Click();
    void Stop1Click();
    void btnStopBatchClick();
    void LoadScriptfromFile1Click();
    void SaveScripttoFile1Click();
    void ClearScript1Click();
    // Start, Start [from..to] and Stop follow the projects; the script items the commands.
    void UpdateBatchItems();
    // While a run holds the window: the tabs, closing and starting are off; Stop stays on.
    void SetBatchRunning(bool running);
    bool BatchRunning() const { return fBatchRunning; }
    TBatchCommands BatchCommands;
    QMenu* Batch1 = nullptr;
    QAction* Start1 = nullptr;
    QAction* Startfromto1 = nullptr;
    QAction* Stop1 = nullptr;
    QAction* LoadScriptfromFile1 = nullptr;
    QAction* SaveScripttoFile1 = nullptr;
    QAction* ClearScript1 = nullptr;
    QAction* BtnBatchProcess = nullptr;
    QAction* BtnBatchFromTo = nullptr;
    QAction* btnStopBatch = nullptr;
    QWidget* BatchScriptCombo = nullptr;
    // ---- "Create Web Album.." (shell/main_window_web_album.cpp) ----
    void InitWebAlbumCommand();
    void CreateWebAlbum1Click();
    QAction* CreateWebAlbum1 = nullptr;
    std::vector<std::unique_ptr<TMemoryStream>> ObjectStreams;
    tblendarray ColorBlendTable;

    // ---- tools: the tool bar, choosing a tool, cursors and the edit-mode panel
    // (editing/window/main_window_tools.cpp) ----
    void InitToolBar();
    void InitEditModePanel();
    // The one way the user changes the tool; ActivateTool shows what the tool needs.
    void SelectTool(int32_t id);
    void ActivateTool(int32_t id);
    // Puts the tool's button down and runs its click, as when a project brings its tool back.
    void PressToolButton(int32_t id);
    void ToolButtonClick(int32_t id);
    void SpeedButton_GeomSelectionsClick();
    void Rectangular1Click(QAction* item);
    virtual void LoadToolOptions(int32_t toolId);
    void UpdateToolCursor();
    void UpdatePaintBrushCursor();
    void SetPaintMode(int32_t mode);
    void TakePaintModeFromPage();
    void ComboBox_RetouchClick();
    void ShowRetouchKind(int32_t k);
    void PaletteGrid_eyecolorMouseUp();
    void UpdateEraseLayerTool();
    void ShowGradientsWindow();
    // What choosing a tool asks of this window and the tool windows.
    TToolHooks ToolHooks();
    // A cursor slot (5..59) or one of the system's cursors.
    QCursor CursorOf(TCursorId id) const;
    // The cursor last set on the canvas image.
    TCursorId CanvasCursor = crArrow;
    std::array<std::optional<QCursor>, kLastCursorSlot + 1> Cursors;
    QToolBar* toolbar1 = nullptr;
    QButtonGroup* ToolButtonGroup = nullptr;
    // The button of each tool id; the geometric selections share one.
    std::array<QToolButton*, kToolCount> ToolButtons{};
    QMenu* PopupMenu7 = nullptr;
    // The Tools-window page of the current tool.
    TToolPage ShownToolPage = TToolPage::Info;
    // Set by the Tools window while it exists: its drawing controls and its page.
    std::function<std::optional<TDrawingOptions>()> ToolsDrawingOptions;
    std::function<void(const TDrawingOptions&)> ShowToolsDrawingOptions;
    std::function<void(TEditorTool)> ShowToolsPage;
    // Shows the work-area texts (Label25Text and the others) in the Tools window.
    std::function<void()> ShowToolsWorkAreaTexts;
    // Closes the Clone Source window when it is open; set by that window.
    std::function<void()> CloseCloneSourceWindow;
    // Set through SetWatermarkOptions.
    std::function<void()> ShowWatermarkOptions;
    TDrawWatermark DrawWatermarkOptions;
    QTabWidget* PageControl_EditMode = nullptr;
    QComboBox* ComboBox_Retouch = nullptr;
    QLabel* label_Retouchintensity = nullptr;
    QSlider* Slider_RetouchIntensity = nullptr;
    QSlider* Slider_ColorIntensity = nullptr;
    QSlider* Slider_TextureIntensity = nullptr;
    // The current texture on the texture page; a click picks another from its category.
    QLabel* Image_Texture = nullptr;
    void Image_TextureClick();
    QGroupBox* GroupBox_EyeColor = nullptr;
    TPaletteGrid* PaletteGrid_eyecolor = nullptr;
    QFrame* Shape_EyeColor = nullptr;
    // The edit-mode panel's Object page (editing/window/main_window_object_page.cpp): the
    // current object over its mask.
    void InitObjectPage(QWidget* page);
    void ShowCurrentObject(TBitmap& object);
    QWidget* TabSheet_Object = nullptr;
    QFrame* Bevel5 = nullptr;
    QLabel* Image2 = nullptr;
    QLabel* Label3 = nullptr;
    QToolButton* SpeedButton31 = nullptr;

    // ---- the canvas menu, view switches and the tool surface
    // (editing/window/main_window_view_commands.cpp) ----
    void InitCanvasMenuCommands(QMenu* view);
    void PickColor1Click();
    void ZoomIn1Click();
    void ZoomOut1Click();
    void MoveTo1Click();
    void ShowGrid1Click();
    void ShowGuides1Click();
    void SnaptoGrid1Click();
    void ToolButton_ShowGridClick();
    void ToolButton_ShowGuidesClick();
    void ToolButton_SnapClick();
    void CenterPicture1Click();
    void UpdateGridButtons();
    void DisableMainMenu();
    void EnableMainMenu();
    void UpdateUndoBufferCaption();
    // Lifts the pointer's confinement to the canvas (ClipCursorToCanvas sets it).
    void ReleaseCursorClip();
    // The desktop colour pick: the main window goes, the desktop is captured and a click
    // on it picks the colour.
    void SpeedButton_PickColorFromDesktopClick();
    // Why the desktop cannot be captured here; empty when it can.
    std::string DesktopPickUnavailableReason() const;
    int32_t DesktopPickDelayMs = 500;
    QAction* PickColor1 = nullptr;
    QAction* ZoomIn1 = nullptr;
    QAction* ZoomOut1 = nullptr;
    QAction* MoveTo1 = nullptr;
    QAction* ShowGrid1 = nullptr;
    QAction* ShowGuides1 = nullptr;
    QAction* SnaptoGrid1 = nullptr;
    QAction* CenterPicture1 = nullptr;
    QAction* ToolButton_ShowGrid = nullptr;
    QAction* ToolButton_ShowGuides = nullptr;
    QAction* ToolButton_Snap = nullptr;
    QToolButton* SpeedButton_PickColorFromDesktop = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // Steps of the canvas mouse handlers.
    void InitCanvasMouse();
    bool EndLostBrushStroke();
    bool PickCloneSource(TShiftState shift);
    bool PickLayerToMove(TShiftState shift, int32_t x, int32_t y);
    void BeginToolOperation();
    void TakePressUndoSteps();
    void BuildWorkingPicture();
    void CopyTimerToolSettings();
    void CopyBrushSettings();
    void AnchorWorkAreaDrag();
    void RecordClickPoint();
    void PrepareBrushTool();
    void BeginLayerMove();
    void BeginLayerResize();
    void PickPressColor();
    void ForceAddSelectionMode();
    void StartToolEngine();
    void SampleDragPoint(int32_t& cx, int32_t& cy);
    void AutoScrollAtEdge(int32_t cx, int32_t cy);
    bool ReleaseEndsHere(TMouseButton button, TShiftState shift);
    void CompleteMoveLayer();
    void MoveResultIntoLayer();
    void ConfineStrokeToSelection();
    void CompleteWorkArea();
    void RestoreWorkingBackground();
    void RedrawAfterRelease();
    void FreeOperationScratch();
    int32_t fCanvasHandlerDepth = 0;
    bool fCanvasReleasePending = false;
    TMouseButton fPendingButton = TMouseButton::mbLeft;
    TShiftState fPendingShift = 0;
    TPoint fPendingPoint;
    TPoint fLastCanvasPoint;
    int32_t fSelectionModeKept = 0;

public:
    // A live change of a layer's look (the Layers window's opacity, blend mode, place or
    // visibility) while the picture is shown reduced: the view shows the composition at its
    // own scale at once, and the full composition follows when the changes pause.
    void RedrawCanvasLive();
    void FinishLiveRedraw();
    // The reduced composition of the picture's rectangle source drawn into dest of the view
    // buffer; false when the view must reduce the full composition instead.
    bool DrawLiveComposition(const TRect& source, const TRect& dest);
    void DropLiveComposition();
    QTimer* Timer_LiveCompose = nullptr;
    bool fLiveRedraw = false;          // the view draws from the reduced composition
    bool fKeepLiveComposition = false;  // the composition that follows keeps the reduced pictures

private:
    void FreeEngines();

    QTimer* fPlacementSettle = nullptr;
    QElapsedTimer fPlacementTime;
    bool fBatchRunning = false;
    bool fStartFilesWaiting = false;
    std::unique_ptr<Tmypix> fPixEngine;
    std::unique_ptr<TImvoraProc> fEditorProc;
};

// The one main window, nil before it exists and after it is gone.
extern TFormMain_Zarvo* FormMain_Zarvo;
