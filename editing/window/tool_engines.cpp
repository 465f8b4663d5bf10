/*
 * Connects the canvas tools with the editing engines: the editor's global state is gathered into
 * the structures the engines take, and results are brought back to the view. A brush stroke runs
 * on its own thread. StartRetouchThread collects the state and starts it, hooks read the pointer
 * and show each painted segment, and StopRetouchThread waits for its end. gStrokeOnLayer says
 * which picture the stroke paints and must be set before the stroke's helpers run. The selection,
 * shape and fill tools do their work within the call.
 */
#include "editing/window/tool_engines.h"

#include <QPointer>
#include <memory>
#include <string>

#include "editing/brush_masks.h"
#include "editing/dab_painter.h"
#include "editing/document.h"
#include "editing/editor_helpers.h"
#include "editing/layer_files.h"
#include "editing/paint_modes.h"
#include "editing/region_fill.h"
#include "editing/shape_commit.h"
#include "editing/retouch_thread.h"
#include "editing/selection_commands.h"
#include "editing/texture_state.h"
#include "editing/tools_settings.h"
#include "editing/window/canvas_pointer.h"
#include "editing/window/canvas_tool_state.h"
#include "editing/window/insert_text_form.h"
#include "editing/window/paint_mode_state.h"
#include "editing/work_area_feedback.h"
#include "io/editor/picture_loader.h"
#include "platform/debug_log.h"
#include "shell/canvas_image.h"
#include "shell/editor_state.h"
#include "shell/hourglass.h"
#include "shell/window_hub.h"
#include "editing/window/editing_area.h"
#include "editing/window/tools_area.h"
#include "shell/canvas_view.h"
#include "shell/colors_area.h"
#include "shell/view_mapping.h"
#include "shell/services/app_paths.h"

std::vector<std::string> ToolEngineCalls;
bool RetouchThread = false;
// This observer and the next are copied into the hooks when a stroke starts, so a change made
// during a stroke counts from the following one.
std::function<void()> OnRetouchDab;
std::function<void(const TSegmentShown& shown)> OnRetouchSegmentShown;

// The hover test is reported on every mouse move: only the latest calls are kept.
constexpr size_t kKeptCalls = 1000;

void RecordToolEngineCall(std::string call) {
    // Half the log is dropped at once, so the remaining entries are moved only once in 500 calls
    // and not at every hover.
    if (ToolEngineCalls.size() >= kKeptCalls)
        ToolEngineCalls.erase(ToolEngineCalls.begin(), ToolEngineCalls.begin() + kKeptCalls / 2);
    ToolEngineCalls.push_back(std::move(call));
}

namespace {

std::string Args(std::initializer_list<int32_t> values) {
    std::string text = "(";
    // The comma depends on the text being longer than its opening bracket, so an empty list gives
    // "()".
    for (const int32_t v : values) text += (text.size() > 1 ? "," : "") + std::to_string(v);
    return text + ")";
}

// ---- the brush thread ----

std::unique_ptr<Tretouchthread> gRetouchThread;
// Whether the running stroke paints the layer's working copy (else the working picture).
bool gStrokeOnLayer = false;

const TRestoreTable& RestoreTable() {
    // Filled on first use and kept until the program ends, so the pointer stored in each
    // TDabStroke stays valid.
    static const std::unique_ptr<TRestoreTable> table = [] {
        auto t = std::make_unique<TRestoreTable>();
        FillRestoreTable(*t);
        return t;
    }();
    return *table;
}

// Layers count from 1 up to and including kLayerSlots; 0 is no layer to paint on. A CurrentLayer
// left over while LayerCount is 0 does not count either.
bool LayerTargetCurrent() { return LayerCount > 0 && CurrentLayer > 0 && CurrentLayer <= kLayerSlots; }

// The picture the clone brush copies from: the prepared clone source, or the picture itself
// while none was chosen.
void LoadCloneSource() {
    if (CloneSourceStream.Size() > 0) {
        // The stream is read again for every clone stroke, so it has to be rewound first.
        CloneSourceStream.SetPosition(0);
        RestoreBitmapFromStream(BrushSourceBitmap, CloneSourceStream);
    } else {
        CopyBitmapInto(BackgroundBitmap, BrushSourceBitmap);
    }
    BrushSourceBitmap.SetPixelFormat(pf24bit);
}

// The texture the paint brush lays in texture mode, at the texture's prepared size.
void LoadStrokeTexture() {
    // An index outside the list, such as -1, leaves BrushAuxBitmap as it was.
    if (TextureFileIndex < 0 || TextureFileIndex >= static_cast<int32_t>(TextureFiles.size())) return;
    try {
        PrepareTextureBitmap(BrushAuxBitmap, TextureFiles[static_cast<size_t>(TextureFileIndex)], TextureInverted,
                             TextureColored);
    } catch (const std::exception& e) {
        // The failure is logged and goes no further, so the stroke still starts.
        WriteDebugLog(std::string("Brush texture not loaded: ") + e.what());
    }
}

// Plain values are copied, but the masks, the source bitmaps and the target's rows are passed as
// pointers into global state. None of these may be resized, reloaded or freed until
// StopRetouchThread has returned.
TDabStroke StrokeFromState(int32_t radius, TBitmap& target) {
    TMainWindowHub& w = *MainWindowHub();
    TDabStroke s;
    s.Tool = CurrentTool;
    s.PaintMode = CurrentPaintMode;
    s.EraseLayerMode = EraseLayerMode;
    s.LayerAlphaEditing = LayerAlphaEditing;
    s.BrushIntensity = BrushIntensity;
    s.Radius = radius;
    s.TargetWidth = target.Width();
    s.TargetHeight = target.Height();
    s.BytesPerPixel = target.PixelFormat() == pf32bit ? 4 : 3;
    s.TargetRows.reserve(static_cast<size_t>(target.Height()));
    // Row addresses are collected once, before the thread starts; reallocating the target would
    // leave them dangling.
    for (int32_t y = 0; y < target.Height(); ++y) s.TargetRows.push_back(target.ScanLine(y));
    // For a stroke on the picture itself the layer offset keeps its default.
    if (gStrokeOnLayer) {
        s.LayerLeft = LayerX[CurrentLayer];
        s.LayerTop = LayerY[CurrentLayer];
    }
    s.Mask = BrushMask.empty() ? nullptr : &BrushMask;
    // The flag is set only when there is a mask, so a true flag always comes with a valid pointer.
    // SelectionActive and SelectionMask are paired in the same way.
    s.UsePattern = UsePattern && !PatternMask.empty();
    s.PatternMask = s.UsePattern ? &PatternMask : nullptr;
    s.PatternWidth = PatternWidth;
    s.PatternHeight = PatternHeight;
    s.DensityOn = DensityOn;
    s.BrushDensity = BrushDensity;
    s.SelectionActive = SelectionActive && SelectionMask.Width() > 0;
    s.SelectionMask = s.SelectionActive ? &SelectionMask : nullptr;
    s.RestoreTable = &RestoreTable();
    s.WorkArea = {WorkAreaLeft, WorkAreaTop, WorkAreaRight, WorkAreaBottom};
    s.CurrentColor = w.ColorsArea().CurrentColor;
    s.ColorBlendMode = static_cast<TBlendMode>(w.ColorsArea().ColorBlendMode);
    s.EyeColor = w.ColorsArea().EyeColor;
    s.PaintColorHue = PaintColorHue;
    s.PaintColorSaturation = PaintColorSaturation;
    s.PaintColorLightness = PaintColorLightness;
    // Loading comes before the pointers below are taken, because they are set to null or not
    // according to whether the bitmaps are empty at that moment.
    if (CurrentTool == kToolClone) LoadCloneSource();
    if (CurrentTool == kToolPaintBrush && CurrentPaintMode == 1) LoadStrokeTexture();
    s.BrushSourceBitmap = BrushSourceBitmap.Empty() ? nullptr : &BrushSourceBitmap;
    s.BrushAuxBitmap = BrushAuxBitmap.Empty() ? nullptr : &BrushAuxBitmap;
    // A prepared size of 0 or less falls back to the loaded bitmap's own size, which is another
    // reason to load the texture first.
    s.TextureWidth = TextureWidth > 0 ? TextureWidth : BrushAuxBitmap.Width();
    s.TextureHeight = TextureHeight > 0 ? TextureHeight : BrushAuxBitmap.Height();
    s.CloneBlendMode = static_cast<TBlendMode>(CloneBlendMode);
    s.CloneSourceX = CloneSourceX;
    s.CloneSourceY = CloneSourceY;
    s.CloneAnchorX = CloneAnchorX;
    s.CloneAnchorY = CloneAnchorY;
    return s;
}

// Radius, work area, layer offset and target size also stand in TDabStroke and must agree with it,
// so both structures have to be built from the same radius and target.
TStrokeSettings StrokeSettingsFromState(int32_t radius, const TBitmap& target) {
    TStrokeSettings s;
    s.Radius = radius;
    s.BrushStep = BrushStep;
    s.LargeSteps = LargeSteps;
    s.PaintOnlyWhenMoving = PaintOnlyWhenMoving;
    s.PaintStyle = PaintStyle;
    s.RotateBrushStrokes = RotateBrushStrokes;
    s.PrecisePaintControl = PrecisePaintControl;
    s.ZoomFactor = ZoomFactor;
    s.WorkArea = {WorkAreaLeft, WorkAreaTop, WorkAreaRight, WorkAreaBottom};
    if (gStrokeOnLayer) {
        s.LayerLeft = LayerX[CurrentLayer];
        s.LayerTop = LayerY[CurrentLayer];
    }
    s.TargetWidth = target.Width();
    s.TargetHeight = target.Height();
    return s;
}

// Main thread: the pointer in picture pixels, snapped as the drag is.
TPoint StrokePointer() {
    TMainWindowHub* w = MainWindowHub();
    // Without a main window the press point is returned, so the stroke stays where it began.
    if (!w) return {MouseDownX, MouseDownY};
    const TPoint client = PointerInClient(*w->CanvasView().Image1);
    int32_t x = ScreenToImageXRound(static_cast<float>(client.X));
    int32_t y = ScreenToImageYRound(static_cast<float>(client.Y));
    // Snapping comes after the conversion to picture pixels, so the grid steps count picture
    // pixels at any zoom.
    if (SnapToGrid) SnapToGridStep(x, y, GridStepX, GridStepY);
    return {x, y};
}

// Main thread, while the brush thread waits: the changed picture pixels reach the view.
void ShowStrokeSegment(const TSegmentShown& shown) {
    TMainWindowHub* w = MainWindowHub();
    if (!w || ViewBuffer.Empty() || ViewBuffer.PixelFormat() != pf24bit) return;
    const TRect& r = shown.PictureRect;
    // The edges are inclusive: Left equal to Right is one pixel wide, and only a smaller Right
    // means empty.
    if (r.Right < r.Left || r.Bottom < r.Top) return;
    // The right edge is taken from the pixel after the last, so that the last one is covered in
    // its full zoomed width; the 1 taken off on the left allows for rounding. At four screen
    // pixels to one and no offset, pixels 10 to 12 give 39 to 52.
    const TRect view{std::max(0, ImageToScreenXRound(static_cast<float>(r.Left)) - 1),
                     std::max(0, ImageToScreenYRound(static_cast<float>(r.Top)) - 1),
                     std::min(ViewBuffer.Width() - 1, ImageToScreenXRound(static_cast<float>(r.Right + 1))),
                     std::min(ViewBuffer.Height() - 1, ImageToScreenYRound(static_cast<float>(r.Bottom + 1)))};
    // Clamping turns a segment outside the view inside out: in a buffer 800 wide, one starting at
    // 900 gives left 899 and right 799.
    if (view.Right < view.Left || view.Bottom < view.Top) return;
    if (!gStrokeOnLayer) {
        CopyZoomedRect(view, ViewBuffer, BackgroundBitmap);
    } else {
        std::vector<int32_t> columns, rows;
        // For each screen column and row of the rectangle, the picture coordinate it shows. The
        // layer's working copy has to be laid over the picture here, because the stroke is painted
        // into LayerWorkBitmap and not into BackgroundBitmap.
        for (int32_t x = view.Left; x <= view.Right; ++x)
            columns.push_back(ScreenToImageXRound(static_cast<float>(x)));
        for (int32_t y = view.Top; y <= view.Bottom; ++y) rows.push_back(ScreenToImageYRound(static_cast<float>(y)));
        PreviewLayerStroke(view, columns, rows, ViewBuffer, BackgroundBitmap, LayerWorkBitmap, LayerX[CurrentLayer],
                           LayerY[CurrentLayer], LayerTransparency[CurrentLayer]);
    }
    w->CanvasView().PresentViewBuffer();
}

}  // namespace

void StartRetouchThread(int32_t x, int32_t y, int32_t radius, bool onLayerWorkBitmap) {
    // The old stroke must be over first: its thread holds pointers to the target and to the source
    // bitmaps that StrokeFromState may reload below.
    StopRetouchThread();
    // A request for the layer falls back to the picture when there is no current layer or its
    // working copy is not 32-bit. StrokeFromState and StrokeSettingsFromState read this flag, so
    // it is set before them.
    gStrokeOnLayer = onLayerWorkBitmap && LayerTargetCurrent() && LayerWorkBitmap.PixelFormat() == pf32bit;
    TBitmap& target = gStrokeOnLayer ? LayerWorkBitmap : BackgroundBitmap;
    TBrushThreadHooks hooks;
    hooks.ReadPointer = StrokePointer;
    // The view is updated before the observer is told, so the observer finds the segment already
    // shown.
    if (OnRetouchSegmentShown)
        hooks.ShowSegment = [shown = OnRetouchSegmentShown](const TSegmentShown& segment) {
            ShowStrokeSegment(segment);
            shown(segment);
        };
    else
        hooks.ShowSegment = ShowStrokeSegment;
    if (OnRetouchDab) hooks.OnDab = [dab = OnRetouchDab](const TDabBox&) { dab(); };
    hooks.AngleBetweenPoints = AngleBetweenPoints;
    gRetouchThread = std::make_unique<Tretouchthread>(StrokeFromState(radius, target),
                                                      StrokeSettingsFromState(radius, target), std::move(hooks));
    gRetouchThread->Setup(x, y);
    // The flag and the log entry are written before Start, and so before the running thread can
    // call a hook.
    RetouchThread = true;
    // Logs the target that was asked for, even when the stroke fell back to the picture.
    RecordToolEngineCall("StartRetouchThread" + Args({x, y, radius, onLayerWorkBitmap ? 1 : 0}));
    gRetouchThread->Start();
}

void StopRetouchThread() {
    if (!RetouchThread) return;
    // Cleared before the wait, so a second call arriving meanwhile returns at once instead of
    // waiting for the same thread again.
    RetouchThread = false;
    if (gRetouchThread) {
        gRetouchThread->Terminate();
        gRetouchThread->WaitFor();
        // Read after WaitFor, when the thread has finished with it, and before reset frees the
        // object.
        if (!gRetouchThread->LastError().empty()) WriteDebugLog("Brush stroke: " + gRetouchThread->LastError());
        gRetouchThread.reset();
    }
    RecordToolEngineCall("StopRetouchThread");
}

// ---- the selection tools ----

void SelectByColorAtPress() {
    THourglass hourglass;
    // The last argument is true only in the add mode; every other selection mode passes false.
    SelectByColor(MouseDownX, MouseDownY, ToolsSettings.WandTolerance.Position,
                  MainWindowHub()->EditingArea().SelectionModeIndex == kSelectionAdd);
}

void MagicWandSelectAtPress() {
    THourglass hourglass;
    MagicWandSelect(MouseDownX, MouseDownY, ToolsSettings.WandTolerance.Position, ToolsSettings.WandLimitLocally,
                    MainWindowHub()->EditingArea().SelectionModeIndex == kSelectionAdd);
}

// ---- the shapes, the paint bucket and replace colour ----

namespace {

// The current paint mode as the shape commit and the fills lay it.
TPaintModeSettings PaintModeFromState() {
    const TMainWindowHub& w = *MainWindowHub();
    TPaintModeSettings paint;
    paint.PaintMode = CurrentPaintMode;
    paint.SliderPosition = w.ToolsArea().PaintModeSliderPosition();
    paint.ColorBlendMode = static_cast<TBlendMode>(w.ColorsArea().ColorBlendMode);
    paint.CurrentColor = w.ColorsArea().CurrentColor;
    paint.EyeColor = w.ColorsArea().EyeColor;
    return paint;
}

}  // namespace

void CommitShape() {
    TShapeGesture gesture;
    gesture.Tool = CurrentTool;
    gesture.Press = {MouseDownX, MouseDownY};
    gesture.Drag = {DragX, DragY};
    gesture.PathPoints = PathPoints;
    gesture.PathPointCount = PathPointCount;
    // The global array is used from index 1, the gesture's from 0: BezierPoints[1] becomes the
    // gesture's first point.
    for (size_t i = 0; i < gesture.BezierPoints.size(); ++i) gesture.BezierPoints[i] = BezierPoints[i + 1];
    gesture.PolygonSides = PolygonSides;
    TShapeOptions options;
    options.PenWidth = PenSize;
    options.UseBrush = ToolsSettings.UseBrush;
    options.Antialias = ToolsSettings.Antialias;
    options.Filled = ToolsSettings.Filled;
    options.FillMode = FillMode;
    options.BrushSize = ToolSettings.BrushSize;
    options.BrushAmount = ToolSettings.Amount;
    options.BrushStep = ToolSettings.StepPosition;
    options.BrushStepMaximum = ToolSettings.StepMaximum;
    options.LargeSteps = ToolSettings.LargeSteps;
    // Without a valid index, such as -1, BrushFile keeps its default.
    if (CurrentBrushIndex >= 0 && static_cast<size_t>(CurrentBrushIndex) < BrushList.size())
        options.BrushFile = BrushList[static_cast<size_t>(CurrentBrushIndex)];
    options.UsePattern = UsePattern;
    options.PatternFile = FirstPatternFile;
    options.BrushDensity = BrushDensity;
    options.LayerAlphaEditing = LayerAlphaEditing;
    options.SelectionMode = MainWindowHub()->EditingArea().SelectionModeIndex;
    RecordToolEngineCall("CommitShape");  // the canvas tests follow which release commits a shape
    TPaintModeSettings paint = PaintModeFromState();
    // Lives in this function, so whatever paint refers to in it stays valid until the commit
    // returns.
    TBitmap texture;
    AddTextureAndGradient(paint, texture);
    THourglass hourglass;
    // The overload with three arguments does the work; it is not a call back into this function.
    const TShapeCommitResult committed = CommitShape(gesture, options, paint);
    // The gesture worked on a copy of the points; moving it back hands on any change the commit
    // made to them.
    PathPoints = std::move(gesture.PathPoints);
    if (committed.Apply == TShapeApplyResult::NoTexture) ReportMissingTexture();
}

void FillOrReplaceColor() {
    TFillOptions options;
    // Percent to fraction: 25 becomes 0.25. The 100.0 keeps the division from dropping the
    // decimals.
    options.Tolerance = ToolsSettings.FillTolerance.Position / 100.0;
    options.Limit = ToolsSettings.FillLimit;
    options.Antialias = ToolsSettings.FillAntialias;
    TPaintModeSettings paint = PaintModeFromState();
    TBitmap texture;
    AddTextureAndGradient(paint, texture);
    THourglass hourglass;
    const TPoint press{MouseDownX, MouseDownY};
    // Tool 28 fills; any other tool that gets here replaces colour. Both start from the press
    // point and change the picture itself, not a layer's working copy.
    if (CurrentTool == 28) PaintBucketFill(BackgroundBitmap, press, options, paint);
    else ReplaceColor(BackgroundBitmap, press, options, paint);
}

// ---- the work-area tool's hover ----

void WorkAreaHoverTest(uint8_t shift, int32_t x, int32_t y) {
    // The proportion values of the last hover stay for the next one.
    static TWorkAreaHover hover;
    // The drag mode is taken from the global before each test and put back after it, since other
    // code may have changed it between two hovers.
    hover.WorkAreaDragMode = static_cast<uint8_t>(WorkAreaDragMode);
    // True for Shift held alone: Shift with Ctrl or Alt leaves further bits set and fails the
    // comparison.
    UpdateWorkAreaHover(hover, (shift & (ssShift | ssAlt | ssCtrl)) == ssShift, x, y,
                        {WorkAreaLeft, WorkAreaTop, WorkAreaRight, WorkAreaBottom}, ZoomFactor);
    WorkAreaDragMode = hover.WorkAreaDragMode;
    if (TMainWindowHub* w = MainWindowHub()) {
        // The cursor is remembered in the tools area as well as set on the image, so the stored
        // value and the visible one agree.
        w->ToolsArea().CanvasCursor = hover.Cursor;
        w->CanvasView().Image1->setCursor(w->ToolsArea().CursorOf(hover.Cursor));
    }
}

// ---- the text tool ----

// The press took the undo step that "Cancel" takes back; the window previews over the
// picture as it is now.
void ShowInsertTextAt(int32_t x, int32_t y) {
    // One text window at a time: a further press only brings it to the front, and the first press
    // point stays in force.
    if (Form17) {
        Form17->raise();
        return;
    }
    // A copy of the picture as it is now, handed over to the form, which needs it after this
    // function has ended.
    auto preview = std::make_unique<TMemoryStream>();
    StoreBitmapInStream(BackgroundBitmap, *preview);
    auto* form = new TForm17(*MainWindowHub(), std::move(preview), x, y);
    // open() returns at once, so the mouse press is finished while the window is still up.
    form->open();
}
