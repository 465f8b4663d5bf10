// The editor's tools: their ids, groups, canvas cursors and Tools-window pages, the paint
// modes of the paint brush, the drawing options kept per group of tools in the settings,
// and the order of steps in which a tool is chosen. Nothing here needs a window: the main
// window hands in what it shows through TToolHooks.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>


// Tool ids 0..34, held in CurrentTool (editing/document.h).
using TEditorTool = uint8_t;
constexpr int32_t kToolCount = 35;

constexpr TEditorTool kToolNone = 0;
constexpr TEditorTool kToolWorkArea = 1;
constexpr TEditorTool kToolMoveLayer = 2;
constexpr TEditorTool kToolEraseLayer = 3;
constexpr TEditorTool kToolGeometricSelectionFirst = 10;  // 10 + index of the checked shape
constexpr TEditorTool kToolGeometricSelectionLast = 17;
constexpr TEditorTool kToolPaintBrush = 30;
constexpr TEditorTool kToolHistoryBrush = 31;
constexpr TEditorTool kToolClone = 32;
constexpr TEditorTool kToolObjectStamp = 33;
constexpr TEditorTool kToolDeform = 34;

// The cross-hair replaces the custom cursors of the brush tools while this is set (the
// Tools window's "Precise Cursor"); on at start.
extern bool PreciseCursor;
// Picture point of the last canvas mouse press; the canvas menu acts on it.
extern int32_t MouseDownX;
extern int32_t MouseDownY;

// ---- cursors ----
// A canvas cursor: one of the system's, or a slot of the program's own (5..59).
using TCursorId = int32_t;
constexpr TCursorId crDefault = 0;
constexpr TCursorId crArrow = -2;
constexpr TCursorId crCross = -3;
constexpr TCursorId crHandPoint = -21;
constexpr int32_t kFirstCursorSlot = 5;
constexpr int32_t kLastCursorSlot = 59;
// The resource names of slots 5..59, in slot order.
extern const std::array<const char*, kLastCursorSlot - kFirstCursorSlot + 1> kCursorSlotNames;
// The slot of a cursor resource name; -1 for a name that is not one of them.
int32_t CursorSlot(const std::string& name);

// ---- Tools-window pages ----
// In the order of the Tools window's pages.
enum class TToolPage : uint8_t { PaintBrush, MagicWand, GeometricDrawing, ObjectStamp, Deform, FillReplace, EraseLayer,
                                 History, Clone, Info };
inline constexpr int32_t kToolPageCount = 10;
// The page's panel name in the Tools window ("Panel_TabInfo", ...).
const char* ToolPagePanelName(TToolPage page);

// ---- the tool table ----
enum class TToolOptionsSection { None, Selections, Drawing };

struct TToolInfo {
    const char* Item;   // the tool bar button; tools 10..17 share one
    const char* Hint;
    TToolPage Page;
    bool BrushPanel;    // the Tools window shows its brush panel as well
    TToolOptionsSection Options;
};
// The row of a tool id 0..34; nullptr for any other value.
const TToolInfo* ToolInfo(int32_t tool);

// Tool groups other parts of the editor go by (the brush-thread and multi-click tools are
// in editing/canvas_gestures.h).
bool IsClickTool(int32_t tool);  // no drag rendering
bool IsTimerTool(int32_t tool);  // rendered by the drag timer
bool IsSelectionTool(int32_t tool);
bool IsSelectionShapeTool(int32_t tool);

// The shapes of the geometric-selection button's drop-down menu; index i selects tool 10 + i.
extern const std::array<const char*, 8> kGeometricSelectionShapes;
constexpr int32_t kDefaultGeometricSelectionShape = 4;  // "Rectangular"

// ---- paint modes ----
// The retouch kinds of the paint brush (mode 2 + kind).
struct TRetouchKind {
    const char* Caption;
    bool KeepsRange;  // the slider keeps the range it had
    int32_t Min, Max;
    const char* MinusCursor;  // nullptr: the cross-hair
    const char* PlusCursor;
};
constexpr int32_t kRetouchKindCount = 19;
extern const std::array<TRetouchKind, kRetouchKindCount> kRetouchKinds;
constexpr int32_t kPaintModeColor = 0;
constexpr int32_t kPaintModeTexture = 1;
constexpr int32_t kPaintModeRetouch = 2;  // the first retouch mode
constexpr int32_t kEditModeObjectPage = 3;

// What SetPaintMode has the edit-mode panel show and do.
struct TPaintModeStep {
    int32_t Page = 0;           // page of the edit-mode panel: 0 colour, 1 texture, 2 retouch
    bool Changed = false;       // the current paint mode took the new value
    int32_t RetouchIndex = -1;  // when >= 0: the retouch combo's item and the kind to show
};
// The paint mode works on its low seven bits (mode modulo 128): page 0 or 1 below 2, else the
// retouch page. An unchanged mode only shows the page. retouchItems is the combo's count.
TPaintModeStep SetPaintMode(int32_t mode, int32_t& currentPaintMode, int32_t retouchItems = kRetouchKindCount);
// The paint mode the edit-mode panel's page and retouch combo stand for; the Object page
// leaves the mode as it was.
int32_t TakePaintModeFromPage(int32_t page, int32_t retouchIndex, int32_t currentPaintMode);

// The canvas cursor of a tool. The move-layer tool follows the Layers window's page; the
// paint brush its mode and the sign of the retouch amount. Ids above 34 give no cursor (the
// cursor stays as it is).
struct TCursorState {
    bool PreciseCursor = true;
    bool TextLayersPage = false;
    int32_t PaintMode = 0;
    int32_t RetouchAmount = 0;
};
std::optional<TCursorId> ToolCursor(int32_t tool, const TCursorState& state);
TCursorId PaintBrushCursor(const TCursorState& state);

// ---- drawing options ----
struct TDrawingOptions {
    bool UsePattern = false;
    bool UseBrush = false;
    bool UseAntialias = true;
    bool Filled = true;
    int32_t PenSize = 1;
    int32_t PolygonSides = 3;
    int32_t FillMode = 0;  // "Fill 1" .. "Fill 5" are 0..4
    bool operator==(const TDrawingOptions&) const = default;
};
constexpr int32_t kFillModeItems = 5;
// "Drawing_Selections_Options", "Drawing_Tools_Options", or "" for a tool without options.
std::string ToolOptionsSectionName(int32_t tool);
void WriteToolOptions(const std::string& section, const TDrawingOptions& options);
// Each value defaults to the one in current, except Fill_Mode, which defaults to 0; the
// stored Fill_Mode is clamped to the fill items.
TDrawingOptions ReadToolOptions(const std::string& section, const TDrawingOptions& current,
                                int32_t fillItems = kFillModeItems);

// ---- choosing a tool ----
// What choosing a tool asks of the windows. Empty hooks are skipped.
struct TToolHooks {
    // Closes the Clone Source window when it is open.
    std::function<void()> CloseCloneSourceWindow;
    // The Tools window's drawing controls; empty while that window does not exist (the
    // defaults are saved then, and loading changes nothing).
    std::function<std::optional<TDrawingOptions>()> CurrentDrawingOptions;
    std::function<void(const TDrawingOptions&)> ShowDrawingOptions;
    std::function<void()> ApplyPendingLayerResize;
    // Shows the Tools window at its remembered place when it is not visible.
    std::function<void()> ShowToolsWindow;
    // SetPaintMode(CurrentPaintMode) of the main window: the edit-mode page of the mode.
    std::function<void()> ShowPaintMode;
    std::function<void(TEditorTool)> ShowToolPage;
    std::function<void()> UpdateToolCursor;
    // A redraw with composing.
    std::function<void()> RedrawCanvas;
};

void SaveToolOptions(int32_t tool, const TToolHooks& hooks);
void LoadToolOptions(int32_t tool, const TToolHooks& hooks);
// Whether a change of tool shows or removes the work-area frame or the layer frames.
bool ToolChangeNeedsRedraw(int32_t oldTool, int32_t newTool);
// The one way to change the tool for the user: the old tool's options are saved under the
// old tool, then the new tool is activated.
void SelectTool(TEditorTool tool, const TToolHooks& hooks);
void ActivateTool(TEditorTool tool, const TToolHooks& hooks);
