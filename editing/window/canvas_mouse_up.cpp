// The drag on the canvas and its end: the 10 ms tick that follows the pointer, the mouse
// moves while no tool runs, and the release that completes each tool.
#include <QApplication>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSlider>
#include <QTimer>
#include <cstdlib>
#include <string>

#include "editing/canvas_gestures.h"
#include "editing/brush_masks.h"
#include "editing/editor_helpers.h"
#include "editing/image_layers.h"
#include "editing/layer_files.h"
#include "editing/layer_work_bitmap.h"
#include "editing/selection.h"
#include "editing/selection_commands.h"
#include "editing/text_layer_undo.h"
#include "editing/tools.h"
#include "editing/undo_ring.h"
#include "editing/window/tool_engines.h"
#include "editing/window/tool_engines_stamp.h"
#include "editing/work_area_drag.h"
#include "effects/mypix.h"
#include "io/editor/picture_loader.h"
#include "platform/streams.h"
#include "platform/vcl_canvas.h"
#include "shell/canvas_image.h"
#include "shell/editor_state.h"
#include "shell/hourglass.h"
#include "shell/window_hub.h"
#include "editing/window/editing_area.h"
#include "editing/window/tools_area.h"
#include "shell/canvas_view.h"
#include "shell/rulers_area.h"
#include "shell/services/notices.h"
#include "shell/view_mapping.h"

namespace {

bool ImageLayerCurrent() { return LayerCount > 0 && CurrentLayer > 0 && CurrentLayer <= kLayerSlots; }

// Returns false and leaves the bitmap alone when no background is kept. The stream is rewound on
// each call, so one release can read it twice: first for the selection blend, then to put the
// background back.
bool RestoreFromUndoBackground(TBitmap& bitmap) {
    if (!UndoBackgroundStream || UndoBackgroundStream->Size() == 0) return false;
    UndoBackgroundStream->SetPosition(0);
    // Into the rows the picture holds now: fresh pages for a large picture cost more than
    // the copy itself.
    TBitmap spare;
    spare.Swap(bitmap);
    try {
        bitmap.LoadFromStreamReusing(*UndoBackgroundStream, spare);
    } catch (...) {
        // A load that fails before the bitmap has a picture hands back what the spare still holds,
        // so the caller is not left with an empty bitmap.
        if (bitmap.Empty()) bitmap.Swap(spare);
        throw;
    }
    return true;
}

}  // namespace

// ---- the drag timer ----

void TToolsArea::Timer1Timer() {
    if (!PictureLoaded) return;
    int32_t cx = 0, cy = 0;
    SampleDragPoint(cx, cy);
    // Both flags must be set, but others such as Ctrl may be held too. The state is refreshed by
    // every mouse move, so Shift pressed or let go in mid-drag counts from the next move.
    if ((CanvasShiftState & (ssShift | ssLeft)) == (ssShift | ssLeft)) {
        TPoint drag{DragX, DragY};
        ApplyShiftConstraint(CurrentTool, WorkAreaDragMode, {WorkAreaLeft, WorkAreaTop, WorkAreaRight, WorkAreaBottom},
                             {MouseDownX, MouseDownY}, drag);
        DragX = drag.X;
        DragY = drag.Y;
    }
    if (ToolAutoScrolls(CurrentTool)) AutoScrollAtEdge(cx, cy);
    // Snapping comes after the Shift constraint, so the grid has the last word on the point that
    // is drawn.
    if (SnapToGrid) SnapToGridStep(DragX, DragY, GridStepX, GridStepY);
    TDragTick tick;
    tick.Tool = CurrentTool;
    tick.StampDistance = StampDistance;
    tick.PaintOnlyWhenMoving = ToolSettings.PaintOnlyWhenMoving;
    tick.BrushStep = BrushStep;
    tick.Last = {LastDragX, LastDragY};
    tick.Drag = {DragX, DragY};
    // A tick that draws nothing leaves LastDragX and LastDragY at the last drawn point, so slow
    // movement adds up. After drawing at 100, skipped ticks at 102 and 104 still leave the next
    // one measured from 100.
    if (!DragTickDraws(tick)) return;
    StampOrDeformStep();
    RenderDrag();
    LastDragX = DragX;
    LastDragY = DragY;
}

// Asks for the pointer's position itself instead of waiting for a move event. The caller gets view
// coordinates for the edge test, while DragX and DragY receive the same point in picture
// coordinates.
void TToolsArea::SampleDragPoint(int32_t& cx, int32_t& cy) {
    const TPoint client = PointerInClient(*CanvasView().Image1);
    cx = client.X;
    cy = client.Y;
    DragX = ScreenToImageXRound(static_cast<float>(cx));
    DragY = ScreenToImageYRound(static_cast<float>(cy));
}

// Near an edge of the view the drag scrolls it by the margin.
void TToolsArea::AutoScrollAtEdge(int32_t cx, int32_t cy) {
    const int32_t margin = AutoScrollMargin(ZoomFactor);
    const auto scroll = [this](QScrollBar* bar, int32_t by) {
        const int32_t before = bar->value();
        {
            // The bar's signals are held back so that its handler runs once, from the explicit
            // call below, with the position really reached.
            const QSignalBlocker quiet(bar);
            bar->setValue(before + by);
        }
        int32_t position = bar->value();
        // The bar limits its value to its range, so at the end of the range nothing has changed
        // and the scroll handler is not called.
        if (position == before) return;
        if (bar == CanvasView().ScrollBar1)
            CanvasView().ScrollBar1Scroll(bar, scPosition, position);
        else
            CanvasView().ScrollBar2Scroll(bar, scPosition, position);
    };
    // The distance counts on both sides of the edge. With a margin of 20 and a view 800 wide, 781
    // to 819 scrolls right and -19 to 19 scrolls left; a pointer farther outside does not scroll.
    if (std::abs(cx - ViewBuffer.Width()) < margin && CanvasView().ScrollBar1->isVisible())
        scroll(CanvasView().ScrollBar1, margin);
    else if (std::abs(cx) < margin)
        scroll(CanvasView().ScrollBar1, -margin);
    if (std::abs(cy - ViewBuffer.Height()) < margin && CanvasView().ScrollBar2->isVisible())
        scroll(CanvasView().ScrollBar2, margin);
    else if (std::abs(cy) < margin)
        scroll(CanvasView().ScrollBar2, -margin);
}

// ---- moves without a button ----

void TToolsArea::Image1MouseMove(TShiftState shift, int32_t x, int32_t y) {
    if (!PictureLoaded) return;
    if (Hub().Form()->isActiveWindow() && !CanvasMouseDown && QApplication::focusWidget() != CanvasView().Slider_zoom)
        CanvasView().Slider_zoom->setFocus();
    // Stored before the return for a pressed button, because the drag timer reads the modifiers
    // from here.
    CanvasShiftState = shift;
    fLastCanvasPoint = {x, y};
    const int32_t px = ScreenToImageXRound(static_cast<float>(x));
    const int32_t py = ScreenToImageYRound(static_cast<float>(y));
    RulersArea().UpdateCursorInfo(px, py);
    // The hover tests below must not run during a drag: LayerHandleHit, found while hovering,
    // decides at the press between moving and resizing, and the release reads it again.
    if (CanvasMouseDown) return;
    RulersArea().DrawBrushOutline(x, y);
    CanvasView().DrawCursorGuides(x, y, true);
    if (CurrentTool == 1) WorkAreaHoverTest(shift, px, py);
    if (CurrentTool == 2) LayerHandleHit = HitLayerHandle(px, py);
}

// ---- the release ----

void TToolsArea::CanvasMouseLost(bool pointerLeft) {
    if (!CanvasMouseDown) return;
    const TPoint p = PointerInClient(*CanvasView().Image1);
    if (pointerLeft && CanvasView().Image1->rect().contains(p.X, p.Y)) return;
    Image1MouseUp(TMouseButton::mbLeft, 0, p.X, p.Y);
}

// Whether the release goes no further: a polygon lasso that stays open, the release of a
// clone-source pick, a move of the background.
bool TToolsArea::ReleaseEndsHere(TMouseButton button, TShiftState shift) {
    if (CurrentTool == 8) {
        // The right button closes the lasso wherever it is; the left one only when the path counts
        // as closed at this zoom. The count set to zero below is how Image1MouseUp learns that it
        // closed.
        if (button != TMouseButton::mbRight && !::IsPolygonClosed(PathPoints, ZoomFactor)) return true;
        ClickPointCount = 0;
        Timer1->Stop();
    }
    if (CurrentTool == 32) {
        // The exact comparison works because the button being released is no longer among the
        // pressed ones: a Shift-click arrives here as Shift alone. The flag makes the next
        // painting press set the clone anchor.
        CloneAnchorPending = shift == ssShift;
        if (CloneAnchorPending) return true;
    }
    return CurrentTool == 2 && !TextLayersPageShown && CurrentLayer == 0;
}

void TToolsArea::Image1MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
    if (!CanvasMouseDown) return;
    if (fCanvasHandlerDepth > 0 || UndoWaitRunning()) {
        // The press is still under way (it waits for an undo writer): its release follows it.
        fCanvasReleasePending = true;
        fPendingButton = button;
        fPendingShift = shift;
        fPendingPoint = {x, y};
        // With a press on the stack, that press replays the release when it finishes. Otherwise
        // only an undo wait is in the way, and the timer tries again, as often as needed.
        if (fCanvasHandlerDepth == 0)
            QTimer::singleShot(1, Hub().Form(), [this] {
                // A press handled in the meantime may already have replayed this release.
                if (!fCanvasReleasePending) return;
                fCanvasReleasePending = false;
                Image1MouseUp(fPendingButton, fPendingShift, fPendingPoint.X, fPendingPoint.Y);
            });
        return;
    }
    ++fCanvasHandlerDepth;
    const int32_t tool = CurrentTool;
    bool keepScratch = false;  // the polygon lasso stays open: its operation goes on
    // Its destructor runs on every way out, exceptions included, after the steps that still need
    // the scratch pictures. It holds keepScratch by reference, so a value set later in the release
    // counts.
    struct Finish {
        TMainWindowHub* w;
        const bool& keep;
        ~Finish() {
            --w->ToolsArea().fCanvasHandlerDepth;
            if (!keep) w->ToolsArea().FreeOperationScratch();
        }
    } finish{&Hub(), keepScratch};

    // Cleared before the work starts, so a second release or a lost-mouse event arriving meanwhile
    // returns at the first test.
    CanvasMouseDown = false;
    // The polygon lasso's timer runs on between clicks; ReleaseEndsHere stops it when the lasso
    // closes.
    if (tool != 8) Timer1->Stop();
    StopRetouchThread();
    MouseUpX = ScreenToImageXRound(static_cast<float>(x));
    MouseUpY = ScreenToImageYRound(static_cast<float>(y));
    if (SnapToGrid && ToolSnapsToGrid(tool)) SnapToGridStep(MouseUpX, MouseUpY, GridStepX, GridStepY);
    // Read before ReleaseEndsHere, which resets the count. A lasso of three points that closes
    // goes from 3 to 0, and lassoClosed becomes true; without this line it would look like one
    // that was never open.
    const bool lassoWasOpen = tool == 8 && ClickPointCount > 0;
    if (ReleaseEndsHere(button, shift)) {
        keepScratch = tool == 8;
        return;
    }
    const bool lassoClosed = lassoWasOpen && ClickPointCount == 0;
    // The number of the click is drawn into the view buffer only, so it does not become part of
    // the picture.
    if ((tool == 17 || tool == 27) && ClickPointCount < 4) {
        TCanvas& canvas = ViewBuffer.Canvas();
        canvas.Brush.Color = clWhite;
        canvas.Brush.Style = bsSolid;
        canvas.Font.Color = clBlack;
        canvas.TextOut(ImageToScreenXRound(static_cast<float>(MouseDownX)),
                       ImageToScreenYRound(static_cast<float>(MouseDownY)), std::to_string(ClickPointCount));
        CanvasView().PresentViewBuffer();
    }
    if (tool == 7 || (tool >= 10 && tool <= 16) || (tool >= 20 && tool <= 26) ||
        ((tool == 17 || tool == 27) && ClickPointCount == 4) || lassoClosed) {
        CommitShape();
        // The shape is committed: the pointer is free again.
        ClipCursor(std::nullopt);
    }
    if (tool == 4) MoveSelection(MouseDownX, MouseDownY, DragX, DragY);
    if (tool == 2) CompleteMoveLayer();
    if (tool == 28 || tool == 29) FillOrReplaceColor();
    // Must precede RestoreWorkingBackground: the result may so far exist only in the working
    // picture, which that call can replace with the kept background.
    if (ReleaseWritesIntoLayer(tool, ClickPointCount)) MoveResultIntoLayer();
    if (tool == 5) SelectByColorAtPress();
    if (tool == 6) MagicWandSelectAtPress();
    if (tool == 5 || tool == 6 || tool == 9) WriteSelectionPicture(EditingArea().SelectionModeIndex);
    if (tool == 1) CompleteWorkArea();
    RestoreWorkingBackground();
    // The mode goes back only after the selection picture is written, since that step needs the
    // mode of this gesture, possibly changed by Ctrl.
    if (SelectionShapeMode == 2 || tool == 5 || tool == 6 || tool == 9)
        EditingArea().SelectionModeIndex = fSelectionModeKept;
    // Has to run before the function ends, because freeing the scratch data clears UndoDeferred.
    if (UndoDeferred) FlushDeferredUndo(CurrentLayer);
    if (tool == 19) ShowInsertTextAt(MouseDownX, MouseDownY);
    const bool bezierDone = (tool == 17 || tool == 27) && ClickPointCount == 4;
    // Reset this late because the steps above test for the fourth point. The next press then
    // starts a new curve.
    if (bezierDone) ClickPointCount = 0;
    const bool quiet = tool == 0 || tool == 18 || tool == 8 || tool == 17 || tool == 27;
    if (!quiet || bezierDone || lassoClosed) CanvasView().RedrawCanvas(false, false);
}

void TToolsArea::CompleteMoveLayer() {
    SetLayerCacheState(false, -2, -2);
    const int32_t dx = MouseUpX - MouseDownX, dy = MouseUpY - MouseDownY;
    if (LayerHandleHit == 0) {
        if (!TextLayersPageShown) {
            if (!ImageLayerCurrent()) return;
            // The whole displacement is added to the position at the press, so nothing
            // accumulates: a layer at 40, pressed at 100 and released at 130, lands at 70.
            LayerX[CurrentLayer] = MovedLayerLeft + dx;
            LayerY[CurrentLayer] = MovedLayerTop + dy;
        } else if (CurrentTextLayer >= 1 && CurrentTextLayer <= kTextLayerSlots) {
            const TTextLayersState before = TakeTextLayersState();
            // Added in 32 bits and then limited to the range a text position may take, so a
            // long drag cannot wrap to the other side.
            TextLayerX[CurrentTextLayer] = MovedTextLayerPosition(MovedLayerLeft, dx);
            TextLayerY[CurrentTextLayer] = MovedTextLayerPosition(MovedLayerTop, dy);
            SaveTextLayersStep(before);
        }
    } else if (ImageLayerCurrent()) {
        // Only the corner is stored here. LayerWidth and LayerHeight keep their values, and the
        // next press with another tool calls ApplyPendingLayerResize.
        LayerX[CurrentLayer] = ResizeFrame.Left;
        LayerY[CurrentLayer] = ResizeFrame.Top;
    }
    ShowMoveLayerResult();
}

void TToolsArea::MoveResultIntoLayer() {
    // Confined first, so that what is then stored in the layer already respects the selection.
    // Without a current image layer the result simply stays in the background.
    if (SelectionActive) ConfineStrokeToSelection();
    if (!ImageLayerCurrent()) return;
    if (ReleaseSavesLayerWorkBitmap(CurrentTool, LayerAlphaEditing)) {
        if (!LayerWorkBitmap.Empty()) SaveLayerWorkBitmap(LayerWorkBitmap);
    } else {
        PaintBackgroundIntoLayer();
    }
}

// Outside the selection the stroke is undone: the picture (or the layer) returns to what it
// was before the press, with soft levels of the selection giving a soft edge.
void TToolsArea::ConfineStrokeToSelection() {
    THourglass hourglass;
    TBitmap mask;
    try {
        mask.LoadFromFile(SelectionPictureFile());
    } catch (const std::exception&) {
        return;  // without the selection picture there is nothing to confine to
    }
    // When the layer's alpha is edited the stroke is in LayerWorkBitmap, so the layer as stored
    // serves as the state before the press.
    if (ImageLayerCurrent() && IsBrushThreadTool(CurrentTool) && LayerAlphaEditing) {
        TBitmap stored;
        LoadLayerBitmap(false, CurrentLayer, stored);
        BlendIntoSelectionOnLayer(stored, LayerWorkBitmap, mask);
        return;
    }
    TBitmap before;
    if (!RestoreFromUndoBackground(before)) return;
    // The working picture had the layer drawn over it at the press, but the kept background has
    // not. The layer is added here too, or it would vanish from the working picture outside the
    // selection.
    if (ImageLayerCurrent()) {
        TBitmap layer;
        LoadLayerBitmap(false, CurrentLayer, layer);
        if (layer.PixelFormat() == pf32bit)
            PixelLibrary().CompositeLayer32(before, layer, 0, LayerX[CurrentLayer], LayerY[CurrentLayer], 0,
                                            TBlendMode::Normal, false);
    }
    BlendIntoSelection(before, BackgroundBitmap, mask);
}

void TToolsArea::CompleteWorkArea() {
    // MouseDownX and MouseDownY hold the opposite side or corner, set at the press. The moving end
    // is the last tick's drag point, which carries the Shift constraint that the release point
    // lacks.
    const TRect area = CompleteWorkAreaDrag(WorkAreaDragMode, {WorkAreaLeft, WorkAreaTop, WorkAreaRight, WorkAreaBottom},
                                            {MouseDownX, MouseDownY}, {DragX, DragY}, WorkAreaRatioCorner,
                                            {BackgroundBitmap.Width(), BackgroundBitmap.Height()});
    WorkAreaLeft = area.Left;
    WorkAreaTop = area.Top;
    WorkAreaRight = area.Right;
    WorkAreaBottom = area.Bottom;
}

void TToolsArea::RestoreWorkingBackground() {
    const int32_t tool = CurrentTool;
    if (tool == 4 || tool == 9 ||
        ReleaseRestoresBackground(tool, ImageLayerCurrent(), LayerAlphaEditing, UndoBackgroundTaken != 0))
        RestoreFromUndoBackground(BackgroundBitmap);
    // Cleared even when nothing was restored, so a later release does not take this operation's
    // background for its own.
    UndoBackgroundTaken = 0;
}

// The operation's scratch pictures and masks go, however the release ended.
void TToolsArea::FreeOperationScratch() {
    // A press that fails also ends here, and its deferred undo is dropped; a completed release has
    // flushed it by now.
    UndoDeferred = 0;
    PixelLibrary().ResetBitmap24(BrushAuxBitmap);
    for (TBitmap* b : {&BrushSourceBitmap, &LayerWorkBitmap, &StampObjectBitmap}) {
        // Swapping with a local bitmap frees the old picture at the end of each pass.
        TBitmap empty;
        b->Swap(empty);
    }
    BrushMask.clear();
    BrushMaskSource.clear();
    PatternMask.clear();
}
