// The press on the canvas: whether it starts a tool, the undo step, the working picture,
// the settings the tool copies and the engine that carries the drag.
#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QTimer>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <utility>

#include "editing/brush_masks.h"
#include "editing/canvas_gestures.h"
#include "editing/editor_helpers.h"
#include "editing/layer_files.h"
#include "editing/layer_work_bitmap.h"
#include "editing/selection.h"
#include "editing/selection_commands.h"
#include "editing/texture_state.h"
#include "editing/tools.h"
#include "editing/tools_settings.h"
#include "editing/undo_ring.h"
#include "editing/work_area_drag.h"
#include "editing/window/tool_engines.h"
#include "editing/window/tool_engines_clone.h"
#include "effects/color_convert.h"
#include "effects/mypix.h"
#include "io/editor/picture_loader.h"
#include "shell/hourglass.h"
#include "platform/arith.h"
#include "shell/canvas_image.h"
#include "shell/editor_state.h"
#include "shell/floating_windows.h"
#include "editing/window/editing_area.h"
#include "editing/window/tools_area.h"
#include "shell/canvas_view.h"
#include "shell/colors_area.h"
#include "shell/floating_area.h"
#include "shell/work_area_menus.h"
#include "shell/services/app_paths.h"
#include "shell/view_mapping.h"

namespace {

bool ImageLayerCurrent() { return LayerCount > 0 && CurrentLayer > 0 && CurrentLayer <= kLayerSlots; }

// Set by the press's undo step when it kept the current layer's bytes, for the working
// picture of the same press.
bool PressKeptLayer = false;

// The retouch kernels of the paint modes 15 to 20, rows top to bottom, with their divisors.
struct TKernel {
    int32_t Cells[3][3];
    int32_t Divisor;
};
constexpr TKernel kRetouchKernels[6] = {
    {{{-1, -1, -1}, {-1, 16, -1}, {-1, -1, -1}}, 8},  // Sharpen
    {{{1, 1, 1}, {1, 0, 1}, {1, 1, 1}}, 8},           // Blur
    {{{-1, -1, -1}, {0, 1, 0}, {1, 1, 1}}, 1},        // Emboss Up
    {{{1, 1, 1}, {0, 1, 0}, {-1, -1, -1}}, 1},        // Emboss Down
    {{{-1, 0, 1}, {-1, 1, 1}, {-1, 0, 1}}, 1},        // Emboss Left
    {{{1, 0, -1}, {1, 1, -1}, {1, 0, -1}}, 1},        // Emboss Right
};

// The integer of a text box, or the up-down's position when the text is not a number.
int32_t NumberOr(const std::string& text, int32_t fallback) {
    int32_t value = 0;
    const char* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, value);
    return error == std::errc() && at == end && !text.empty() ? value : fallback;
}

}  // namespace

void TToolsArea::InitCanvasMouse() {
    Timer1 = std::make_unique<TDragTimer>(10);
    Timer1->OnTimer = [this] { Timer1Timer(); };
    const auto shiftOf = [](const QMouseEvent* e) {
        TShiftState s = 0;
        const Qt::KeyboardModifiers m = e->modifiers();
        if (m & Qt::ShiftModifier) s |= ssShift;
        if (m & Qt::AltModifier) s |= ssAlt;
        if (m & Qt::ControlModifier) s |= ssCtrl;
        const Qt::MouseButtons b = e->buttons();
        if (b & Qt::LeftButton) s |= ssLeft;
        if (b & Qt::RightButton) s |= ssRight;
        if (b & Qt::MiddleButton) s |= ssMiddle;
        return s;
    };
    const auto buttonOf = [](const QMouseEvent* e) {
        return e->button() == Qt::RightButton    ? TMouseButton::mbRight
               : e->button() == Qt::MiddleButton ? TMouseButton::mbMiddle
                                                 : TMouseButton::mbLeft;
    };
    CanvasView().Image1->OnMouseDown = [this, shiftOf, buttonOf](QMouseEvent* e) {
        const QPoint p = e->position().toPoint();
        Image1MouseDown(buttonOf(e), shiftOf(e), p.x(), p.y());
    };
    CanvasView().Image1->OnMouseMove = [this, shiftOf](QMouseEvent* e) {
        const QPoint p = e->position().toPoint();
        Image1MouseMove(shiftOf(e), p.x(), p.y());
    };
    CanvasView().Image1->OnMouseUp = [this, shiftOf, buttonOf](QMouseEvent* e) {
        const QPoint p = e->position().toPoint();
        Image1MouseUp(buttonOf(e), shiftOf(e), p.x(), p.y());
    };
    CanvasView().Image1->OnMouseLost = [this](bool left) { CanvasMouseLost(left); };
    CanvasView().Image1->setMouseTracking(true);
}

void TToolsArea::Image1MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
    // Nothing starts while another canvas event or a wait for an undo writer is under way;
    // the canvas is disabled during such a wait, this covers events already queued.
    if (!PictureLoaded || fCanvasHandlerDepth > 0 || UndoWaitRunning()) return;
    fLastCanvasPoint = {x, y};
    const auto steps = [&] {
        if (CurrentTool != 2) EditingArea().ApplyPendingLayerResize();
        CanvasShiftState = shift;
        if (EndLostBrushStroke()) return;
        CanvasMouseDown = true;
        if (CurrentTool == 4 && !SelectionActive) {
            CanvasMouseDown = false;
            return;
        }
        MouseDownX = ScreenToImageXRound(static_cast<float>(x));
        MouseDownY = ScreenToImageYRound(static_cast<float>(y));
        if (button == TMouseButton::mbRight && !(CurrentTool == 8 && ClickPointCount > 0)) {
            WorkAreaMenus().PopupMenu6->popup(CanvasView().Image1->mapToGlobal(QPoint(x, y)));
            return;
        }
        if (PickCloneSource(shift)) return;
        if (CurrentTool == 2 && !PickLayerToMove(shift, x, y)) return;
        {
            THourglass hourglass;
            // The Tools window, once made, holds the values the tools paint with.
            if (FloatingArea().FloatingWindow(TFloatingWindowKind::Tools))
                CopyToolsWindowSettings(ToolsSettings, ToolSettings);
            BeginToolOperation();
            TakePressUndoSteps();
            BuildWorkingPicture();
            CopyTimerToolSettings();
            AnchorWorkAreaDrag();
            RecordClickPoint();
            PrepareBrushTool();
            if (CurrentTool == 2) LayerHandleHit != 0 ? BeginLayerResize() : BeginLayerMove();
        }
        PickPressColor();
        ForceAddSelectionMode();
        StartToolEngine();
    };
    ++fCanvasHandlerDepth;
    try {
        steps();
    } catch (...) {
        // A press that fails leaves no operation half started.
        --fCanvasHandlerDepth;
        fCanvasReleasePending = false;
        CanvasMouseDown = false;
        Timer1->Stop();
        StopRetouchThread();
        ClipCursor(std::nullopt);
        FreeOperationScratch();
        throw;
    }
    --fCanvasHandlerDepth;
    // A release that came while the press waited is handled now, in its order.
    if (fCanvasReleasePending) {
        fCanvasReleasePending = false;
        Image1MouseUp(fPendingButton, fPendingShift, fPendingPoint.X, fPendingPoint.Y);
    }
}

// A press while a brush thread still runs (its release was lost) only ends that stroke.
bool TToolsArea::EndLostBrushStroke() {
    if (!RetouchThread) return false;
    CanvasMouseDown = false;
    StopRetouchThread();
    return true;
}

// Shift-click with the clone brush picks the clone source.
bool TToolsArea::PickCloneSource(TShiftState shift) {
    if (CurrentTool != 32 || shift != (ssShift | ssLeft)) return false;
    PrepareSource(true, true);
    CloneSourceX = MouseDownX;
    CloneSourceY = MouseDownY;
    CloneSourceInPicture = true;
    ShowClonePoints();
    HideCloneSourceWindow();
    return true;
}

// Shift-click with the move-layer tool makes the layer under the pointer current. False
// when nothing is to be moved (the background on the image page).
bool TToolsArea::PickLayerToMove(TShiftState shift, int32_t x, int32_t y) {
    if (shift == (ssShift | ssLeft) && (LayerCount > 0 || TextLayerCount > 0) && x >= 0 && y >= 0 &&
        x < LayerMap.Width() && y < LayerMap.Height()) {
        const TLayerMapCell cell = LayerMap.At(x, y);
        if (cell.IsText) {
            TextLayersPageShown = true;
            if (cell.Layer != CurrentTextLayer) CurrentTextLayer = cell.Layer;
        } else {
            EditingArea().ApplyPendingLayerResize();
            TextLayersPageShown = false;
            if (cell.Layer != CurrentLayer) {
                EditingArea().SelectImageLayer(cell.Layer);
                CurrentLayer = cell.Layer;
            }
        }
    }
    return TextLayersPageShown || CurrentLayer != 0;
}

void TToolsArea::BeginToolOperation() {
    CanvasView().PresentViewBuffer();
    EditingArea().Timer_Selections->stop();
    if (SnapToGrid && ToolSnapsToGrid(CurrentTool)) SnapToGridStep(MouseDownX, MouseDownY, GridStepX, GridStepY);
    LastDragX = MouseDownX;
    LastDragY = MouseDownY;
    DragX = Round(fLastCanvasPoint.X / ZoomFactor);
    DragY = Round(fLastCanvasPoint.Y / ZoomFactor);
    LayerAlphaEditing = ImageLayerCurrent() && ToolSettings.EditAlphaDown;
    SelectionShapeMode = SelectionShapeModeOf(CurrentTool);
    RetouchConvolves = RetouchConvolvesIn(CurrentPaintMode);
}

void TToolsArea::TakePressUndoSteps() {
    const bool inside = SelectionActive && MouseDownX >= 0 && MouseDownY >= 0 &&
                        MouseDownX < SelectionMask.Width() && MouseDownY < SelectionMask.Height() &&
                        SelectionMask[MouseDownX][MouseDownY] != 0;
    if (PressTakesSelectionUndo(CurrentTool, inside)) SaveSelectionUndoStep();
    PressKeptLayer = false;
    if (PressTakesUndoStep(CurrentTool, ClickPointCount)) {
        SaveUndoStep(CurrentLayer);
        PressKeptLayer = UndoLayerStreamHolds(CurrentLayer);
    }
}

// The tool works on what is seen: the composed picture with the current layer over it.
void TToolsArea::BuildWorkingPicture() {
    const bool layerKept = std::exchange(PressKeptLayer, false);
    if (!PressBuildsWorkingPicture(CurrentTool, ClickPointCount, ImageLayerCurrent(), LayerAlphaEditing)) return;
    if (ComposedBitmap.Empty()) return;
    if (CurrentTool == 17 || CurrentTool == 27) {
        // The curve's undo step was taken at its first click; the background kept then has been
        // put back since, so it is kept again for this click's release.
        if (!UndoBackgroundStream) UndoBackgroundStream = std::make_unique<TMemoryStream>();
        StoreBitmapInStream(BackgroundBitmap, *UndoBackgroundStream);
        UndoBackgroundTaken = 1;
    }
    // The undo step has just kept the layer: it is drawn from there, in one pass with the copy
    // of the composed picture, instead of being read from its file once more.
    TPixelRows kept;
    if (layerKept && ComposedBitmap.PixelFormat() == pf24bit && LayerStreamRows(*UndoLayerStream, kept)) {
        PixelLibrary().CompositeLayer32Over(BackgroundBitmap, ComposedBitmap, kept, 0, LayerX[CurrentLayer],
                                            LayerY[CurrentLayer], TBlendMode::Normal, false);
        return;
    }
    CopyBitmapInto(ComposedBitmap, BackgroundBitmap);
    BackgroundBitmap.SetPixelFormat(pf24bit);
    TBitmap layer;
    LoadLayerBitmap(false, CurrentLayer, layer);
    if (layer.PixelFormat() == pf32bit)
        PixelLibrary().CompositeLayer32(BackgroundBitmap, layer, 0, LayerX[CurrentLayer], LayerY[CurrentLayer], 0,
                                        TBlendMode::Normal, false);
}

void TToolsArea::CopyBrushSettings() {
    BrushDensity = ToolSettings.Density / 100.0;
    UsePattern = ToolSettings.PatternDown;
    DensityOn = BrushDensity < 1;
    BrushStep = ComputeBrushStep(ToolSettings.BrushSize, ToolSettings.StepPosition, ToolSettings.StepMaximum,
                                 ToolSettings.LargeSteps);
    PrepareBrushMask(ToolSettings.BrushSize, CurrentPaintMode);
    if (UsePattern) LoadPatternMask(ToolSettings.FirstPatternFile);
}

void TToolsArea::CopyTimerToolSettings() {
    if (!IsTimerTool(CurrentTool) || CurrentTool == 1) return;
    CopyBrushSettings();
    PolygonSides = NumberOr(ToolSettings.SidesText, ToolSettings.SidesPosition);
    PenSize = CurrentTool == 7 ? 0 : NumberOr(ToolSettings.PenSizeText, ToolSettings.PenSizePosition);
    if (ToolSettings.FilledIndex >= 0) FillMode = ToolSettings.FilledIndex;
}

// A side or corner of the work area is dragged from the opposite one.
void TToolsArea::AnchorWorkAreaDrag() {
    if (CurrentTool != 1) return;
    const TPoint anchor = WorkAreaDragAnchor(WorkAreaDragMode, {WorkAreaLeft, WorkAreaTop, WorkAreaRight, WorkAreaBottom},
                                             {MouseDownX, MouseDownY});
    MouseDownX = anchor.X;
    MouseDownY = anchor.Y;
}

void TToolsArea::RecordClickPoint() {
    const TPoint press{MouseDownX, MouseDownY};
    const int32_t tool = CurrentTool;
    const bool firstClick = ClickPointCount == 0;
    if (tool == 17 || tool == 27) {
        ClickPointCount = std::min(ClickPointCount + 1, 4);
        if (firstClick) std::fill(std::begin(BezierPoints) + 1, std::end(BezierPoints), press);
        BezierPoints[ClickPointCount] = press;
        ClipCursorToCanvas();
    } else if (tool == 8) {
        if (firstClick) PathPoints.assign(1, press);
        ++ClickPointCount;
        PathPoints.resize(static_cast<size_t>(ClickPointCount));
        PathPoints.back() = press;
        ClipCursorToCanvas();
    } else if (tool == 7 || tool == 10 || tool == 20) {
        PathPoints.assign(100000, TPoint{});
        PathPointCount = 0;
        PathPoints[0] = press;
    } else if (tool == 16 || tool == 26) {
        PathPoints.assign(static_cast<size_t>(std::max(0, PolygonSides)), TPoint{});
    }
    if ((tool == 27 && firstClick) || tool == 7 || tool == 8 || (tool >= 10 && tool <= 16) ||
        (tool >= 20 && tool <= 26))
        PrepareToolPen();
}

void TToolsArea::PrepareBrushTool() {
    const int32_t tool = CurrentTool;
    const double amount = (100 - ToolSettings.Amount) / 100.0;
    if (tool == 30) {
        double h = 0, l = 0, s = 0;
        RgbToHls(GetRValue(ColorsArea().CurrentColor) / 255.0, GetGValue(ColorsArea().CurrentColor) / 255.0,
                 GetBValue(ColorsArea().CurrentColor) / 255.0, h, l, s);
        PaintColorHue = h;
        PaintColorLightness = l;
        PaintColorSaturation = s;
        BrushScratch = BrushAmount = amount;
        BrushIntensity = CurrentPaintMode == 0   ? ToolSettings.ColorIntensity / 100.0
                         : CurrentPaintMode == 1 ? ToolSettings.TextureIntensity
                                                 : ToolSettings.RetouchIntensity;
        if (CurrentPaintMode >= 15 && CurrentPaintMode <= 20) {
            const TKernel& k = kRetouchKernels[CurrentPaintMode - 15];
            std::copy(&k.Cells[0][0], &k.Cells[0][0] + 9, &RetouchKernel[0][0]);
            KernelDivisor = k.Divisor;
        }
        // Without a texture file nothing is prepared and texture painting has no texture.
        if (CurrentPaintMode == 1 && std::filesystem::is_regular_file(ActualTextureFile))
            PrepareTextureBitmap(BrushAuxBitmap, ActualTextureFile, TextureInverted, TextureColored);
    } else if (tool == 31) {
        BrushScratch = BrushAmount = std::sqrt(amount);
        BrushIntensity = 1 - BrushAmount;
        PrepareHistorySource();
    } else if (tool == 3) {
        // The erase brush's mask is made from its own amount and intensity below, never from
        // what the tool used before it left in them.
        BrushAmount = std::sqrt(amount);
        BrushIntensity = ToolSettings.EraseIntensity / 100.0;
        EraseLayerMode = ToolSettings.EraseRestoreIndex <= 0;
    } else if (tool == 34) {
        CopyBitmapInto(BackgroundBitmap, BrushSourceBitmap);
        BrushIntensity = ToolSettings.DeformIntensity;
        DeformKind = std::max(0, ToolSettings.DeformType);
    } else if (tool == 32) {
        BrushScratch = BrushAmount = std::sqrt(amount);
        BrushIntensity = (ToolSettings.CloneIntensity / 100.0) * (ToolSettings.CloneIntensity / 100.0);
        if (CloneAnchorPending) {
            CloneAnchorX = MouseDownX;
            CloneAnchorY = MouseDownY;
            ShowClonePoints();
        }
    } else if (tool == 9) {
        PrepareBrushMask(ToolSettings.BrushSize, CurrentPaintMode);
        if (EditingArea().SelectionModeIndex != 1) ClearSelectionMask();
    } else if (tool == 4 && SelectionActive && (LayerCount > 0 || TextLayerCount > 0)) {
        // The selection moves over the picture as seen, layers included; the release puts
        // the background back.
        CopyBitmapInto(ComposedBitmap.Empty() ? BackgroundBitmap : ComposedBitmap, BackgroundBitmap);
        BackgroundBitmap.SetPixelFormat(pf24bit);
    } else if (tool == 33) {
        CopyBitmapInto(BackgroundBitmap, BrushSourceBitmap);
        LoadObjectBitmap(&StampObjectBitmap);
        StampDistance = ToolSettings.StampDistance;
        BrushScratch = 100 - ToolSettings.StampOpacity;
        StampSizePercent = 100;
        StampGraduality = 100 - ToolSettings.StampGraduality;
        StampVaryHue = ToolSettings.StampVaryHue;
        StampVaryLum = ToolSettings.StampVaryLum;
        StampVarySize = ToolSettings.StampVarySize;
        StampFxOrder = ToolSettings.StampFxOrder;
        StampUseRepository = ToolSettings.StampUseRepository;
    }
    if (IsBrushThreadTool(tool)) {
        CopyBrushSettings();
        if (LayerAlphaEditing || tool == 3) LoadLayerWorkBitmap(LayerWorkBitmap);
        if (tool == 30 && RetouchConvolves) {
            CopyBitmapInto(LayerAlphaEditing ? LayerWorkBitmap : BackgroundBitmap, BrushSourceBitmap);
            CopyBitmapInto(BrushSourceBitmap, BrushAuxBitmap);
        }
    }
}

void TToolsArea::BeginLayerMove() {
    MovingTextLayer = TextLayersPageShown;
    if (MovingTextLayer) {
        const int32_t n = CurrentTextLayer;
        if (n < 1 || n > kTextLayerSlots) return;
        MovedLayerLeft = TextLayerX[n];
        MovedLayerTop = TextLayerY[n];
        MovedLayerWidth = TextFrameWidth;
        MovedLayerHeight = TextFrameHeight;
    } else if (ImageLayerCurrent()) {
        MovedLayerLeft = LayerX[CurrentLayer];
        MovedLayerTop = LayerY[CurrentLayer];
        MovedLayerWidth = LayerWidth[CurrentLayer];
        MovedLayerHeight = LayerHeight[CurrentLayer];
    }
    ShowMovedLayerAtPress();
}

void TToolsArea::BeginLayerResize() {
    if (!ImageLayerCurrent()) return;
    const int32_t n = CurrentLayer;
    ResizeFrameStart = {LayerWidth[n], LayerHeight[n], LayerX[n], LayerX[n] + LayerWidth[n] - 1,
                        LayerY[n],     LayerY[n] + LayerHeight[n] - 1};
    ResizeFrame = ResizeFrameStart;
    ShowResizeFrameAtPress();
}

// The pick-colour tool takes the pixel under the pointer as seen; every press adds the
// colour it paints with to the recent colours.
void TToolsArea::PickPressColor() {
    const TPoint p = fLastCanvasPoint;
    if (CurrentTool == 18 && p.X >= 0 && p.Y >= 0 && p.X < ViewBuffer.Width() && p.Y < ViewBuffer.Height() &&
        ViewBuffer.PixelFormat() == pf24bit) {
        const uint8_t* px = ViewBuffer.ScanLine(p.Y) + 3 * p.X;
        ColorsArea().SetCurrentColor(RGB(px[2], px[1], px[0]));
        ColorsArea().AddRecentColor(ColorsArea().CurrentColor);
    }
    if (CurrentTool != 32) ColorsArea().AddRecentColor(ColorsArea().CurrentColor);
    if (CurrentTool == 32)
        if (const std::optional<TColor> tint = CloneSourceTint()) ColorsArea().AddRecentColor(*tint);
}

// Ctrl with the left button adds to the selection for this gesture only.
void TToolsArea::ForceAddSelectionMode() {
    if (CurrentTool < 5 || CurrentTool > 17) return;
    fSelectionModeKept = EditingArea().SelectionModeIndex;
    if ((CanvasShiftState & (ssCtrl | ssLeft)) == (ssCtrl | ssLeft)) EditingArea().SelectionModeIndex = 1;
}

void TToolsArea::StartToolEngine() {
    if (IsBrushThreadTool(CurrentTool))
        StartRetouchThread(MouseDownX, MouseDownY, ToolSettings.BrushSize, LayerAlphaEditing || CurrentTool == 3);
    Timer1->SetEnabled(IsTimerTool(CurrentTool));
}

void TToolsArea::ClipCursorToCanvas() {
    QWidget* panel = CanvasView().Panel_Window ? CanvasView().Panel_Window : CanvasView().Panel_PicBackground;
    const QPoint topLeft = panel->mapToGlobal(QPoint(0, 0));
    ClipCursor(TRect{topLeft.x(), topLeft.y(), topLeft.x() + panel->width(), topLeft.y() + panel->height()});
}
