/*
 * Answers questions about a tool id from one table and a few id ranges, and carries out a change
 * of tool. An id indexes kTools directly, so the row order, the literal ids in the switches and
 * the constants in the header have to move together. SelectTool saves the outgoing tool's drawing
 * options, then ActivateTool loads the incoming ones, sets CurrentTool and calls the window hooks.
 * Cursor names resolve to slots through kCursorSlotNames, and options are stored under a section
 * shared by a group of tools.
 */
#include "editing/tools.h"

#include <algorithm>

#include "editing/canvas_gestures.h"
#include "editing/document.h"
#include "shell/services/settings_store.h"


// The cursor functions below read the copy in TCursorState, not this global, so a caller has to
// fill that state from it for a change to show.
bool PreciseCursor = true;
int32_t MouseDownX = 0;
int32_t MouseDownY = 0;

// The position gives the slot: MYPENNA at index 0 is slot 5 and MYDIAGONALRESIZE2K at index 54 is
// slot 59. Inserting or moving a name renumbers the ones after it. An extra name does not compile,
// but a missing one leaves a null pointer at the end for CursorSlot to compare with.
const std::array<const char*, kLastCursorSlot - kFirstCursorSlot + 1> kCursorSlotNames = {
    "MYPENNA",        "MYZOOM",         "MYGOMMA",           "MYRIEMPI",          "MYMAGIC",
    "MYCOLOR",        "MYDEFORM",       "MYCLONE",           "MYWAND",            "MYTESTO",
    "MYMUOVI",        "MYMATITA",       "MYBLUEMENO",        "MYBLUEPIU",         "MYGREENMENO",
    "MYGREENPIU",     "MYREDMENO",      "MYREDPIU",          "MYLUCEMENO",        "MYLUCEPIU",
    "MYBLUR",         "MYSHARP",        "MYSATURAMENO",      "MYSATURAPIU",       "MYCONTRASTMENO",
    "MYCONTRASTPIU",  "MYTEXTURE",      "MYGETCOLORMASK",    "MYAIRBRUSHMASK",    "MYILLUMINA",
    "MYBRUCIA",       "MYYELLOWPIU",    "MYYELLOWMENO",      "MYCYANPIU",         "MYCYANMENO",
    "MYMAGENTAPIU",   "MYMAGENTAMENO",  "MYREPLACECOLOR",    "MYREPLACE",         "MYHISTORY",
    "MYCROSS",        "MYMATITAMASK",   "MYRECTMASK",        "MYCIRCLEMASK",      "MYPOLYGONMASK",
    "HORZRESIZE",     "VERTRESIZE",     "MYMUOVITESTO",      "MYCROP",            "MYMOVECROP",
    "MYDIAGONALRESIZE1", "MYDIAGONALRESIZE2", "MYLAYERRESIZE", "MYDIAGONALRESIZE1K", "MYDIAGONALRESIZE2K",
};

// The search is exact and case-sensitive. MYCROP at index 48 gives 48 + 5 = 53.
int32_t CursorSlot(const std::string& name) {
    for (size_t i = 0; i < kCursorSlotNames.size(); ++i)
        if (name == kCursorSlotNames[i]) return kFirstCursorSlot + static_cast<int32_t>(i);
    return -1;
}

const char* ToolPagePanelName(TToolPage page) {
    switch (page) {
        case TToolPage::Info: return "Panel_TabInfo";
        case TToolPage::EraseLayer: return "Panel_TabEraseLayer";
        case TToolPage::MagicWand: return "Panel_TabMagicWand";
        case TToolPage::GeometricDrawing: return "Panel_TabGeometricDrawing";
        case TToolPage::PaintBrush: return "Panel_TabPaintBrush";
        case TToolPage::FillReplace: return "Panel_TabFillReplace";
        case TToolPage::History: return "Panel_TabHistory";
        case TToolPage::Clone: return "Panel_TabClone";
        case TToolPage::ObjectStamp: return "Panel_TabObjectStampTool";
        case TToolPage::Deform: return "Panel_TabDeform";
    }
    // Reached only by a value cast from outside the enumeration, which then gets the Info panel.
    return "Panel_TabInfo";
}

namespace {

using P = TToolPage;
using O = TToolOptionsSection;

// The row repeated for ids 10 to 17, so a change here reaches all eight shapes at once.
constexpr TToolInfo kGeometricSelection{"SpeedButton_GeomSelections", "Geometric Selection", P::GeometricDrawing, false,
                                        O::Selections};

// The row number is the tool id. Dropping a row still compiles: it shifts the later ids and leaves
// a row with null Item and Hint at the end. The BrushPanel flags, set for 3, 9, 30, 31 and 32,
// match the ids tested by ShowToolPage in editing/tools_settings.cpp, so both have to change
// together.
constexpr std::array<TToolInfo, kToolCount> kTools = {{
    {"speedbutton_none", "No tool selected", P::Info, false, O::None},
    {"speedbutton_CropMode", "Define Crop/Work Area", P::Info, false, O::None},
    {"speedbutton_movelayer", "Move Layer tool", P::Info, false, O::None},
    {"speedbutton_EraseLayer", "Erase/Restore Layer tool", P::EraseLayer, true, O::None},
    {"speedbutton_MoveSelection", "Move Selection tool", P::Info, false, O::None},
    {"speedbutton_SelectbyColor", "Create Selection from Color tool", P::MagicWand, false, O::None},
    {"speedbutton_SelectbyMagicWand", "Magic Wand Selection tool", P::MagicWand, false, O::None},
    {"Speedbutton_SelectbyLasso", "Lasso Selection tool", P::GeometricDrawing, false, O::Selections},
    {"Speedbutton_SelectbyPolygon", "Polygon Lasso Selection tool", P::GeometricDrawing, false, O::Selections},
    {"speedbutton_SelectbyPainting", "Create Selection by painting tool", P::PaintBrush, true, O::None},
    kGeometricSelection, kGeometricSelection, kGeometricSelection, kGeometricSelection,
    kGeometricSelection, kGeometricSelection, kGeometricSelection, kGeometricSelection,
    {"speedbutton_pickColor", "Pick Color tool", P::Info, false, O::None},
    {"speedbutton_Text", "Text tool", P::Info, false, O::None},
    {"speedbutton_pencil", "Pencil tool", P::GeometricDrawing, false, O::Drawing},
    {"speedbutton_Line", "Line tool", P::GeometricDrawing, false, O::Drawing},
    {"Speedbutton_Arrow", "Arrow tool", P::GeometricDrawing, false, O::Drawing},
    {"speedbutton_Ellipse", "Ellipse tool", P::GeometricDrawing, false, O::Drawing},
    {"speedbutton_Rect", "Rectangle tool", P::GeometricDrawing, false, O::Drawing},
    {"SpeedButton_RoundRect", "Rounded Rectangle tool", P::GeometricDrawing, false, O::Drawing},
    {"speedbutton_RegularPolygon", "Regular Polygon tool", P::GeometricDrawing, false, O::Drawing},
    {"speedbutton_Bezier", "Bezier Curve tool", P::GeometricDrawing, false, O::Drawing},
    {"speedbutton_Fill", "Paint Bucket tool", P::FillReplace, false, O::None},
    {"speedbutton_Replace", "Replace color tool", P::FillReplace, false, O::None},
    {"speedbutton_Paint", "Paint Brush tool", P::PaintBrush, true, O::None},
    {"speedbutton_HistoryBrush", "History Brush tool", P::History, true, O::None},
    {"speedbutton_Clone", "Clone Brush tool", P::Clone, true, O::None},
    {"speedbutton_ObjectStamp", "Objects Stamp tool", P::ObjectStamp, false, O::None},
    {"speedbutton_Deform", "Deformer tool", P::Deform, false, O::None},
}};

bool InRange(int32_t v, int32_t lo, int32_t hi) { return v >= lo && v <= hi; }

}  // namespace

// The range test runs before the unchecked index. The pointer leads into a static table, so it
// stays valid and the caller does not own it.
const TToolInfo* ToolInfo(int32_t tool) { return InRange(tool, 0, kToolCount - 1) ? &kTools[tool] : nullptr; }

// 17 and 27 are the Bezier shapes of the selection and drawing groups; the other shapes of those
// groups are not click tools.
bool IsClickTool(int32_t tool) {
    switch (tool) {
        case 0: case 5: case 6: case 17: case 18: case 19: case 27: case 28: case 29: return true;
        default: return false;
    }
}
// Defined by exclusion, so an id newly added to the table is a timer tool until the click list or
// the brush-thread test takes it.
bool IsTimerTool(int32_t tool) {
    return InRange(tool, 0, kToolCount - 1) && !IsClickTool(tool) && !IsBrushThreadTool(tool);
}
bool IsSelectionTool(int32_t tool) { return InRange(tool, 5, 17); }
// Leaves out 5, 6 and 9, which IsSelectionTool includes: they select by colour, wand or painting
// and not by drawing an outline.
bool IsSelectionShapeTool(int32_t tool) { return tool == 7 || tool == 8 || InRange(tool, 10, 17); }

// The order runs parallel to the drawing tools 20 to 27, from pencil to Bezier.
const std::array<const char*, 8> kGeometricSelectionShapes = {
    "Pencil (Free Hand)", "Linear", "Arrow", "Elliptical", "Rectangular", "Round Rectangular", "Reg. Polygon", "Bezier"};

// The index is the paint mode minus 2, so Brightness at index 1 is mode 3. Rows 1 to 9 are the
// ones that name cursors, and PaintBrushCursor limits its lookup to them.
const std::array<TRetouchKind, kRetouchKindCount> kRetouchKinds = {{
    {"Anti Red-Eye", false, 0, 100, nullptr, nullptr},
    {"+/- Brightness", false, -50, 50, "MYLUCEMENO", "MYLUCEPIU"},
    {"+/- Saturation", false, -50, 50, "MYSATURAMENO", "MYSATURAPIU"},
    {"+/- Contrast", false, -50, 50, "MYCONTRASTMENO", "MYCONTRASTPIU"},
    {"+/- Red", false, -50, 50, "MYREDMENO", "MYREDPIU"},
    {"+/- Green", false, -50, 50, "MYGREENMENO", "MYGREENPIU"},
    {"+/- Blue", false, -50, 50, "MYBLUEMENO", "MYBLUEPIU"},
    {"+/- Yellow", false, -50, 50, "MYYELLOWMENO", "MYYELLOWPIU"},
    {"+/- Magenta", false, -50, 50, "MYMAGENTAMENO", "MYMAGENTAPIU"},
    {"+/- Cyan", false, -50, 50, "MYCYANMENO", "MYCYANPIU"},
    {"Gradient replace", false, 0, 100, nullptr, nullptr},
    {"Local Gradient", true, 0, 0, nullptr, nullptr},
    {"Global Gradient", true, 0, 0, nullptr, nullptr},
    {"Sharpen", false, 0, 100, nullptr, nullptr},
    {"Blur", false, 0, 100, nullptr, nullptr},
    {"Emboss Up", false, 0, 100, nullptr, nullptr},
    {"Emboss Down", false, 0, 100, nullptr, nullptr},
    {"Emboss Left", false, 0, 100, nullptr, nullptr},
    {"Emboss Right", false, 0, 100, nullptr, nullptr},
}};

// The full mode is compared and stored, although the page and index come from the low seven bits.
// Mode 131 gives m = 3, page 2 and RetouchIndex 1, and it counts as a change even when the current
// mode is 3.
TPaintModeStep SetPaintMode(int32_t mode, int32_t& currentPaintMode, int32_t retouchItems) {
    const int32_t m = mode & 0x7F;
    TPaintModeStep step;
    step.Page = m < kPaintModeRetouch ? m : kPaintModeRetouch;
    if (mode == currentPaintMode) return step;
    currentPaintMode = mode;
    step.Changed = true;
    // An empty combo leaves the index at -1; the test also keeps the clamp's upper limit from
    // falling below 0. Mode 40 with 19 items gives 38, held to 18.
    if (m >= kPaintModeRetouch && retouchItems > 0) step.RetouchIndex = std::clamp(m - 2, 0, retouchItems - 1);
    return step;
}

int32_t TakePaintModeFromPage(int32_t page, int32_t retouchIndex, int32_t currentPaintMode) {
    if (page == 0 || page == 1) return page;
    // A negative index, as from a combo with no selection, counts as kind 0: -1 gives mode 2,
    // while 4 gives mode 6.
    if (page == 2) return kPaintModeRetouch + std::max(0, retouchIndex);
    return currentPaintMode;
}

namespace {

TCursorId Slot(const char* name) { return CursorSlot(name); }

// The brush tools' own cursor, or the cross-hair while the precise cursor is on.
TCursorId PreciseOr(const char* name, const TCursorState& state) { return state.PreciseCursor ? crCross : Slot(name); }

}  // namespace

TCursorId PaintBrushCursor(const TCursorState& state) {
    const int32_t m = state.PaintMode & 0x7F;
    if (state.PreciseCursor || m == kPaintModeColor) return crCross;
    if (m == kPaintModeTexture) return Slot("MYTEXTURE");
    // Modes 3 to 11 are kinds 1 to 9, exactly the rows with both cursors set. A wider range would
    // pass Slot a null pointer, from which no std::string can be built. Mode 5 with amount -10
    // gives MYCONTRASTMENO; an amount of 0 takes the plus cursor.
    if (InRange(m, 3, 11)) {
        const TRetouchKind& kind = kRetouchKinds[m - kPaintModeRetouch];
        return Slot(state.RetouchAmount < 0 ? kind.MinusCursor : kind.PlusCursor);
    }
    return crCross;
}

std::optional<TCursorId> ToolCursor(int32_t tool, const TCursorState& state) {
    switch (tool) {
        case 0: return crArrow;
        case 1: return Slot("MYCROP");
        case 2: return Slot(state.TextLayersPage ? "MYMUOVITESTO" : "MYMUOVI");
        case 3: return PreciseOr("MYGOMMA", state);
        case 4: return crHandPoint;
        case 5: return Slot("MYGETCOLORMASK");
        case 6: return Slot("MYWAND");
        case 9: return PreciseOr("MYAIRBRUSHMASK", state);
        case 18: return Slot("MYCOLOR");
        case 19: return Slot("MYTESTO");
        case 28: return Slot("MYRIEMPI");
        case 29: return Slot("MYREPLACE");
        case 30: return PaintBrushCursor(state);
        case 31: return PreciseOr("MYHISTORY", state);
        case 32: return PreciseOr("MYCLONE", state);
        case 33: return PreciseOr("MYCROSS", state);
        case 34: return PreciseOr("MYDEFORM", state);
        default: break;
    }
    // Together with the cases above this covers each id from 0 to 34, so only ids outside that
    // range reach nullopt.
    if (IsSelectionShapeTool(tool) || InRange(tool, 20, 27)) return crCross;
    return std::nullopt;
}

// Unknown ids and tools without options both give the empty string, on which saving and loading
// stop.
std::string ToolOptionsSectionName(int32_t tool) {
    const TToolInfo* info = ToolInfo(tool);
    if (!info) return {};
    switch (info->Options) {
        case TToolOptionsSection::Selections: return "Drawing_Selections_Options";
        case TToolOptionsSection::Drawing: return "Drawing_Tools_Options";
        case TToolOptionsSection::None: break;
    }
    return {};
}

// The value names have to match those in ReadToolOptions, or a stored option would read back as
// its default.
void WriteToolOptions(const std::string& section, const TDrawingOptions& o) {
    RegWriteBool(section, "Use_pattern", o.UsePattern);
    RegWriteBool(section, "Use_Brush", o.UseBrush);
    RegWriteBool(section, "Use_Antialias", o.UseAntialias);
    RegWriteBool(section, "Filled", o.Filled);
    RegWriteInteger(section, "Pen_Size", o.PenSize);
    RegWriteInteger(section, "Polygon_Sides", o.PolygonSides);
    RegWriteInteger(section, "Fill_Mode", o.FillMode);
}

TDrawingOptions ReadToolOptions(const std::string& section, const TDrawingOptions& current, int32_t fillItems) {
    TDrawingOptions o;
    o.UsePattern = RegReadBool(section, "Use_pattern", current.UsePattern);
    o.UseBrush = RegReadBool(section, "Use_Brush", current.UseBrush);
    o.UseAntialias = RegReadBool(section, "Use_Antialias", current.UseAntialias);
    o.Filled = RegReadBool(section, "Filled", current.Filled);
    o.PenSize = RegReadInteger(section, "Pen_Size", current.PenSize);
    o.PolygonSides = RegReadInteger(section, "Polygon_Sides", current.PolygonSides);
    // The inner max keeps the clamp's limits in order when there are no fill items. With 5 items a
    // stored 9 becomes 4 and a stored -1 becomes 0.
    o.FillMode = std::clamp(RegReadInteger(section, "Fill_Mode", 0), 0, std::max(0, fillItems - 1));
    return o;
}

void SaveToolOptions(int32_t tool, const TToolHooks& hooks) {
    const std::string section = ToolOptionsSectionName(tool);
    if (section.empty()) return;
    std::optional<TDrawingOptions> shown;
    if (hooks.CurrentDrawingOptions) shown = hooks.CurrentDrawingOptions();
    // Covers both an unset hook and one that returns nothing; either way the section's earlier
    // values are overwritten.
    WriteToolOptions(section, shown.value_or(TDrawingOptions{}));
}

void LoadToolOptions(int32_t tool, const TToolHooks& hooks) {
    const std::string section = ToolOptionsSectionName(tool);
    if (section.empty() || !hooks.CurrentDrawingOptions) return;
    const std::optional<TDrawingOptions> shown = hooks.CurrentDrawingOptions();
    if (!shown) return;  // no controls to load into
    // The options on show are the defaults, so apart from the fill mode a value absent from the
    // section leaves its control as the previous tool had it.
    const TDrawingOptions read = ReadToolOptions(section, *shown);
    if (hooks.ShowDrawingOptions) hooks.ShowDrawingOptions(read);
}

// Going between tools 1 and 2 counts as well, while choosing either one again does not.
bool ToolChangeNeedsRedraw(int32_t oldTool, int32_t newTool) {
    if (oldTool == newTool) return false;
    return oldTool == kToolWorkArea || newTool == kToolWorkArea || oldTool == kToolMoveLayer ||
           newTool == kToolMoveLayer;
}

void SelectTool(TEditorTool tool, const TToolHooks& hooks) {
    // Taken before ActivateTool overwrites CurrentTool, since both the save and the redraw test
    // need the tool being left.
    const TEditorTool old = CurrentTool;
    if (tool != kToolClone && hooks.CloseCloneSourceWindow) hooks.CloseCloneSourceWindow();
    // The options on show belong to the tool being left: they go into its group's section
    // before the new tool's group is loaded over them.
    SaveToolOptions(old, hooks);
    ActivateTool(tool, hooks);
    // Comes last, so the redraw happens with the new CurrentTool in place.
    if (PictureLoaded && ToolChangeNeedsRedraw(old, tool) && hooks.RedrawCanvas) hooks.RedrawCanvas();
}

// Called on its own, this does not save the outgoing options, close the Clone Source window or
// redraw. Tools of one group share a section, so in a change from 20 to 21 the options SelectTool
// has just saved are read straight back.
void ActivateTool(TEditorTool tool, const TToolHooks& hooks) {
    LoadToolOptions(tool, hooks);
    // Set before the hooks below: those without a tool argument can learn the new tool only from
    // here.
    CurrentTool = tool;
    if (tool != kToolMoveLayer && hooks.ApplyPendingLayerResize) hooks.ApplyPendingLayerResize();
    if (hooks.ShowToolsWindow) hooks.ShowToolsWindow();
    // Covers the drawing tools 20 to 27, the bucket, the replace tool and the paint brush, but not
    // the History Brush (31) or Clone Brush (32).
    if (InRange(tool, 20, 30) && hooks.ShowPaintMode) hooks.ShowPaintMode();
    if (hooks.ShowToolPage) hooks.ShowToolPage(tool);
    if (hooks.UpdateToolCursor) hooks.UpdateToolCursor();
}
