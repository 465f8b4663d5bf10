// What the canvas shows while a timer tool is dragged: the rubber bands, the free-hand path,
// the painted and the moved selection on the working picture, the work-area band with its
// texts, and the ghost or frame of a layer being moved or resized. Each drag tick draws its
// step and refreshes the part of the view that changed; nothing here is final, the release
// commits the gesture.
#include <QCheckBox>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTimer>
#include <algorithm>

#include "editing/brush_masks.h"
#include "editing/canvas_gestures.h"
#include "editing/document.h"
#include "editing/drag_renderer.h"
#include "editing/layer_files.h"
#include "editing/tools_settings.h"
#include "editing/window/canvas_tool_state.h"
#include "editing/window/layers_window.h"
#include "editing/window/tool_engines.h"
#include "editing/work_area_feedback.h"
#include "effects/mypix.h"
#include "platform/arith.h"
#include "platform/vcl_bitmap.h"
#include "platform/vcl_canvas.h"
#include "shell/canvas_image.h"
#include "shell/editor_state.h"
#include "shell/floating_windows.h"
#include "shell/window_hub.h"
#include "editing/window/tools_area.h"
#include "shell/canvas_view.h"
#include "shell/colors_area.h"
#include "shell/floating_area.h"
#include "shell/view_mapping.h"

namespace {

int32_t ViewX(int32_t x) { return ImageToScreenXRound(static_cast<float>(x)); }
int32_t ViewY(int32_t y) { return ImageToScreenYRound(static_cast<float>(y)); }

TRect CurrentWorkArea() { return {WorkAreaLeft, WorkAreaTop, WorkAreaRight, WorkAreaBottom}; }

bool ViewBufferReady() { return !ViewBuffer.Empty() && ViewBuffer.PixelFormat() == pf24bit; }

TLayerViewMapping ViewMapping() {
    TLayerViewMapping view;
    view.ImageToScreenXRound = [](float x) { return ImageToScreenXRound(x); };
    view.ImageToScreenYRound = [](float y) { return ImageToScreenYRound(y); };
    view.ScreenToLayerXRound = [](int32_t left, float x) { return ScreenToLayerXRound(left, x); };
    view.ScreenToLayerYRound = [](int32_t top, float y) { return ScreenToLayerYRound(top, y); };
    view.HalfPixel = HalfPixelOnScreenRound();
    return view;
}

// ---- the refresh of the picture tools ----

// Copies the picture rectangle (inclusive) of the working picture into the view buffer. The
// work-area frame and grid the view showed there are drawn again inside the rectangle only,
// so the rest of the view keeps its overlay untouched.
void CopyPictureRectIntoView(TMainWindowHub& w, const TRect& r) {
    if (r.Right < r.Left || r.Bottom < r.Top || !ViewBufferReady() || BackgroundBitmap.Empty()) return;
    const TRect view{std::max(0, ViewX(r.Left) - 1), std::max(0, ViewY(r.Top) - 1),
                     std::min(ViewBuffer.Width() - 1, ViewX(r.Right + 1)),
                     std::min(ViewBuffer.Height() - 1, ViewY(r.Bottom + 1))};
    if (view.Right < view.Left || view.Bottom < view.Top) return;
    CopyZoomedRect(view, ViewBuffer, BackgroundBitmap);
    if (!OverlayActive) return;
    // Kept between ticks: the copy then reuses its memory instead of faulting in a new one.
    static TBitmap overlaid;
    overlaid.Assign(ViewBuffer);
    w.CanvasView().DrawWorkAreaOverlay(overlaid.Canvas());
    const size_t bytes = 3 * static_cast<size_t>(view.Right - view.Left + 1);
    for (int32_t y = view.Top; y <= view.Bottom; ++y)
        std::copy_n(overlaid.ScanLine(y) + 3 * static_cast<size_t>(view.Left), bytes,
                    ViewBuffer.ScanLine(y) + 3 * static_cast<size_t>(view.Left));
}

void ShowViewWithFrames(TMainWindowHub& w) {
    w.CanvasView().PresentViewBuffer();
    w.CanvasView().DrawLayerFrames(w.CanvasView().Image1->Picture.Canvas(), false);
}

// A free-hand path that cannot grow ends the gesture as a release there would.
void EndGestureWithoutRoom(TMainWindowHub& w) {
    w.ToolsArea().Timer1->Stop();
    QTimer::singleShot(0, w.Form(), [&w] { w.ToolsArea().CanvasMouseLost(false); });
}

void RenderPictureStep(TMainWindowHub& w) {
    if (BackgroundBitmap.Empty()) return;
    const int32_t tool = CurrentTool;
    // The renderer keeps the path in its own record: the shared points are lent to it for
    // the tick (a swap, no copy) and taken back however the tick ends.
    static TFreehandPath path;
    struct Lend {
        TFreehandPath& path;
        const bool polygonLasso;
        Lend(TFreehandPath& p, bool lasso) : path(p), polygonLasso(lasso) {
            path.PathPoints.swap(PathPoints);
            // The polygon lasso's last corner is the last entry of its points.
            path.PathPointCount = polygonLasso ? static_cast<int32_t>(path.PathPoints.size()) - 1 : PathPointCount;
        }
        ~Lend() {
            path.PathPoints.swap(PathPoints);
            if (!polygonLasso) PathPointCount = path.PathPointCount;
        }
        Lend(const Lend&) = delete;
        Lend& operator=(const Lend&) = delete;
    } lend(path, tool == 8);

    TDragGesture gesture;
    gesture.Tool = tool;
    gesture.MouseDown = {MouseDownX, MouseDownY};
    gesture.Drag = {DragX, DragY};
    gesture.LastDrag = {LastDragX, LastDragY};
    gesture.PenSize = PenSize;
    gesture.PolygonSides = PolygonSides;
    gesture.SelectionShapeMode = SelectionShapeMode;
    gesture.ZoomFactor = ZoomFactor;
    gesture.WorkArea = CurrentWorkArea();
    gesture.Picture = &BackgroundBitmap;
    gesture.Path = &path;
    if (tool == 9) {
        const int32_t s = ToolSettings.BrushSize;
        if (RotateBrushStrokes && !BrushMaskSource.empty() && (DragX != LastDragX || DragY != LastDragY)) {
            float lastAngle = kNoLastAngle;
            RotateBrush(AngleBetweenPoints(DragX, DragY, LastDragX, LastDragY), lastAngle);
        }
        gesture.Selection = SelectionMask.Width() > 0 ? &SelectionMask : nullptr;
        gesture.BrushMask = BrushMask.empty() ? nullptr : &BrushMask;
        gesture.BrushMeanLevel = BrushMeanLevel;
        gesture.BrushSize = s;
    }
    bool ok = true;
    const TRect r = RenderDragOnPicture(gesture, ok);
    // The free-hand tools keep the point inside the work area.
    DragX = gesture.Drag.X;
    DragY = gesture.Drag.Y;
    if (!ok) {
        EndGestureWithoutRoom(w);
        return;
    }
    CopyPictureRectIntoView(w, r);
    ShowViewWithFrames(w);
    w.CanvasView().DrawCursorGuides(ViewX(DragX), ViewY(DragY), false);
}

// ---- the moved selection ----

void RenderMovedSelectionStep(TMainWindowHub& w) {
    if (!ViewBufferReady() || BackgroundBitmap.Empty() || SelectionMask.Width() == 0) return;
    // VisibleRect is inclusive; the view pixels showing no picture pixel are left alone.
    const TRect rect{VisibleRect.Left, VisibleRect.Top, VisibleRect.Right + 1, VisibleRect.Bottom + 1};
    std::vector<int32_t> columns, rows;
    for (int32_t x = rect.Left; x < rect.Right; ++x) columns.push_back(ScreenToImageXRound(static_cast<float>(x)));
    for (int32_t y = rect.Top; y < rect.Bottom; ++y) rows.push_back(ScreenToImageYRound(static_cast<float>(y)));
    RenderMovedSelection(ViewBuffer, BackgroundBitmap, SelectionMask, {MouseDownX, MouseDownY}, {DragX, DragY}, rect,
                         columns, rows);
    ShowViewWithFrames(w);
}

// ---- the work area ----

void ShowWorkAreaLabels(TMainWindowHub& w, const TWorkAreaLabels& labels) {
    const auto set = [](std::string& text, const std::optional<std::string>& value) {
        if (value) text = *value;
    };
    set(w.CanvasView().Label_LeftText, labels.Label_Left);
    set(w.CanvasView().Label_RightText, labels.Label_Right);
    set(w.CanvasView().Label_TopText, labels.Label_Top);
    set(w.CanvasView().Label_BottomText, labels.Label_Bottom);
    set(w.CanvasView().Label25Text, labels.Label25);
    set(w.CanvasView().Label2Text, labels.Label2);
    // The texts live on the Tools window's page: they follow the drag there at once.
    if (w.ToolsArea().ShowToolsWorkAreaTexts) w.ToolsArea().ShowToolsWorkAreaTexts();
}

void RenderWorkAreaStep(TMainWindowHub& w) {
    // The band goes on the screen's copy of the view, which is made clean first.
    w.CanvasView().PresentViewBuffer();
    const TRect area = CurrentWorkArea();
    const auto mode = static_cast<uint8_t>(WorkAreaDragMode);
    const TWorkAreaHover hover = WorkAreaHoverForMode(mode, area);
    const TPoint d{MouseDownX, MouseDownY}, g{DragX, DragY};
    const TWorkAreaBand band = WorkAreaDragBand(hover, area, d, g);
    if (band.WorkAreaRatioCorner) WorkAreaRatioCorner = *band.WorkAreaRatioCorner;
    if (!w.CanvasView().Image1->Picture.Empty())
        DrawWorkAreaBand(
            w.CanvasView().Image1->Picture, band, [](float x) { return ImageToScreenXRound(x); },
            [](float y) { return ImageToScreenYRound(y); }, WorkAreaBandPenWidth(ZoomFactor));
    ShowWorkAreaLabels(w, WorkAreaDragLabels(mode, area, d, g, BackgroundBitmap.Width(), BackgroundBitmap.Height()));
    w.CanvasView().DrawLayerFrames(w.CanvasView().Image1->Picture.Canvas(), false);
    w.CanvasView().Image1->update();
}

// ---- the move-layer tool ----

// The view buffer's canvas with a one-pixel inverting pen for as long as it lives; its pen
// and brush are put back afterwards.
struct TInvertingViewPen {
    TCanvas& Canvas = ViewBuffer.Canvas();
    const TPen SavedPen = Canvas.Pen;
    const TBrush SavedBrush = Canvas.Brush;
    TInvertingViewPen() {
        Canvas.Pen.Mode = pmNot;
        Canvas.Pen.Width = 0;
        Canvas.Pen.Style = psSolid;
    }
    ~TInvertingViewPen() {
        Canvas.Pen = SavedPen;
        Canvas.Brush = SavedBrush;
    }
    TInvertingViewPen(const TInvertingViewPen&) = delete;
    TInvertingViewPen& operator=(const TInvertingViewPen&) = delete;
};

// The figures of a layer being moved, drawn on the view buffer so that drawing one a second
// time takes it away again: the text box inverted, an image layer's outline inverted and its
// grey ghost combined by exclusive or.
void DrawMovedLayer(TPoint o) {
    if (!ViewBufferReady()) return;
    TInvertingViewPen inverting;
    TCanvas& canvas = inverting.Canvas;
    const int32_t left = MovedLayerLeft + o.X, top = MovedLayerTop + o.Y;
    const int32_t right = left + MovedLayerWidth, bottom = top + MovedLayerHeight;
    if (MovingTextLayer) {
        canvas.Brush.Style = bsSolid;
        canvas.Rectangle(ViewX(left), ViewY(top), ViewX(right), ViewY(bottom));
    } else {
        const int32_t h = HalfPixelOnScreenRound();
        canvas.Brush.Style = bsClear;
        canvas.Rectangle(ViewX(left) - h, ViewY(top) - h, ViewX(right) - h, ViewY(bottom) - h);
        if (!BrushAuxBitmap.Empty() && BrushAuxBitmap.PixelFormat() == pf24bit) {
            if (ZoomFactor >= 1) {
                TRect dest, source;
                if (LayerGhostRects(ViewMapping(), MovedLayerLeft, MovedLayerTop, MovedLayerWidth, MovedLayerHeight, o,
                                    ViewBuffer.Width(), ViewBuffer.Height(), dest, source))
                    XorStretchGhost(ViewBuffer, dest, BrushAuxBitmap, source);
            } else {
                // The ghost was shrunk to the view's scale at the press.
                const int32_t x = ViewX(left), y = ViewY(top);
                XorStretchGhost(ViewBuffer, {x, y, x + BrushAuxBitmap.Width(), y + BrushAuxBitmap.Height()},
                                BrushAuxBitmap, {0, 0, BrushAuxBitmap.Width(), BrushAuxBitmap.Height()});
            }
        }
    }
}

void DrawResizeFrame() {
    if (!ViewBufferReady()) return;
    TInvertingViewPen inverting;
    inverting.Canvas.Brush.Style = bsClear;
    const TRect r = ResizeFrameViewRect(ResizeFrame, ViewMapping());
    inverting.Canvas.Rectangle(r.Left, r.Top, r.Right, r.Bottom);
}

void SetQuietly(QSpinBox* box, int32_t value) {
    if (!box) return;
    const QSignalBlocker quiet(box);
    box->setValue(value);
}

// The Layers window's up-downs show where the layer is being dragged to, without storing
// anything: the release stores the result.
void ShowMovedLayerInLayersWindow(TPoint o) {
    if (!Form22) return;
    if (LayerHandleHit != 0) {
        SetQuietly(Form22->UpDown1, ResizeFrame.Left);
        SetQuietly(Form22->UpDown2, ResizeFrame.Top);
        SetQuietly(Form22->UpDown_Layerwidth, ResizeFrame.Width);
        SetQuietly(Form22->UpDown_LayerHeight, ResizeFrame.Height);
    } else if (MovingTextLayer) {
        SetQuietly(Form22->UpDown7, MovedTextLayerPosition(MovedLayerLeft, o.X));
        SetQuietly(Form22->UpDown8, MovedTextLayerPosition(MovedLayerTop, o.Y));
    } else {
        SetQuietly(Form22->UpDown1, MovedLayerLeft + o.X);
        SetQuietly(Form22->UpDown2, MovedLayerTop + o.Y);
    }
}

void RenderMoveLayerStep(TMainWindowHub& w) {
    const TPoint d{MouseDownX, MouseDownY}, l{LastDragX, LastDragY}, g{DragX, DragY};
    const TPoint before{l.X - d.X, l.Y - d.Y}, now{g.X - d.X, g.Y - d.Y};
    if (LayerHandleHit != 0) {
        UpdateResizeFrame(ResizeFrame, ResizeFrameStart, static_cast<uint8_t>(LayerHandleHit), d, l.X, l.Y);
        DrawResizeFrame();
        UpdateResizeFrame(ResizeFrame, ResizeFrameStart, static_cast<uint8_t>(LayerHandleHit), d, g.X, g.Y);
        DrawResizeFrame();
    } else {
        DrawMovedLayer(before);
        DrawMovedLayer(now);
    }
    ShowMovedLayerInLayersWindow(now);
    ShowViewWithFrames(w);
}

}  // namespace

void RenderDrag() {
    TMainWindowHub* w = MainWindowHub();
    if (!w) return;
    switch (CurrentTool) {
        case 1: RenderWorkAreaStep(*w); break;
        case 2: RenderMoveLayerStep(*w); break;
        case 4: RenderMovedSelectionStep(*w); break;
        default: RenderPictureStep(*w); break;
    }
}

void ShowMovedLayerAtPress() {
    if (!MovingTextLayer && LayerCount > 0 && CurrentLayer > 0 && CurrentLayer <= kLayerSlots) {
        // The ghost: the layer's transparency as grey, shrunk to the view when zoomed out.
        TBitmap grey;
        LoadLayerTransparencyAsGray(grey, CurrentLayer);
        MovedLayerWidth = grey.Width();
        MovedLayerHeight = grey.Height();
        BrushAuxBitmap.SetPixelFormat(pf24bit);
        BrushAuxBitmap.SetSize(grey.Width(), grey.Height());
        for (int32_t y = 0; y < grey.Height(); ++y) {
            const uint8_t* in = grey.ScanLine(y);
            uint8_t* out = BrushAuxBitmap.ScanLine(y);
            for (int32_t x = 0; x < grey.Width(); ++x) out[3 * x] = out[3 * x + 1] = out[3 * x + 2] = in[x];
        }
        if (ZoomFactor < 1)
            PixelLibrary().ResizeNearest24(BrushAuxBitmap, std::max(1, Round(ZoomFactor * grey.Width())),
                                           std::max(1, Round(ZoomFactor * grey.Height())));
    }
    DrawMovedLayer({0, 0});
    ShowMovedLayerInLayersWindow({0, 0});
    if (MainWindowHub()) ShowViewWithFrames(*MainWindowHub());
}

void ShowResizeFrameAtPress() {
    DrawResizeFrame();
    if (MainWindowHub()) ShowViewWithFrames(*MainWindowHub());
}

void PrepareToolPen() {
    TMainWindowHub* w = MainWindowHub();
    if (!w || BackgroundBitmap.Empty()) return;
    TCanvas& canvas = BackgroundBitmap.Canvas();
    const int32_t tool = CurrentTool;
    const TColor color = w->ColorsArea().CurrentColor;
    // A thin line's start pixel is set, so that its inverted band leaves it in place.
    if ((tool == 11 || tool == 12 || tool == 21 || tool == 22) && PenSize <= 1)
        canvas.SetPixels(MouseDownX, MouseDownY, color);
    canvas.Pen.Width = tool == 7 ? 0 : PenSize;
    canvas.Pen.Mode = pmCopy;
    canvas.Pen.Style = psSolid;
    canvas.Pen.Color = color;
    canvas.MoveTo(MouseDownX, MouseDownY);
    canvas.Brush.Style = bsClear;
    if (ToolsSettings.Filled) {
        switch (FillMode) {
            case 1: canvas.Brush.Style = bsBDiagonal; break;
            case 2: canvas.Brush.Style = bsFDiagonal; break;
            case 3: canvas.Brush.Style = bsCross; break;
            case 4: canvas.Brush.Style = bsDiagCross; break;
            default: canvas.Brush.Style = bsSolid; break;
        }
        canvas.Brush.Color = color;
    }
    if (tool == 20) canvas.SetPixels(MouseDownX, MouseDownY, color);
    RecordToolEngineCall("PrepareToolPen");  // the canvas tests follow which press sets the pen
}

void ShowMoveLayerResult() {
    TMainWindowHub* w = MainWindowHub();
    if (!w) return;
    const bool imageLayer = LayerCount > 0 && CurrentLayer > 0 && CurrentLayer <= kLayerSlots;
    if (LayerHandleHit != 0) {
        if (!imageLayer) return;
        if (!Form22 || !Form22->isVisible())
            w->FloatingArea().ShowFloatingWindow(TFloatingWindowKind::Layers, TShowWindow::Show,
                                                 TRestorePosition::Restore);
        if (!Form22) return;
        // The frame's size starts the layer's pending resize, as the width arrows would,
        // without the ratio box pulling the other side along.
        QCheckBox* ratio = Form22->CheckBox_PreserveLayerRatio;
        const bool keepRatio = ratio->isChecked();
        SetQuietly(Form22->UpDown1, LayerX[CurrentLayer]);
        SetQuietly(Form22->UpDown2, LayerY[CurrentLayer]);
        SetQuietly(Form22->UpDown_Layerwidth, ResizeFrame.Width);
        SetQuietly(Form22->UpDown_LayerHeight, ResizeFrame.Height);
        {
            const QSignalBlocker quiet(ratio);
            ratio->setChecked(false);
        }
        Form22->UpDown_LayerwidthMouseDown(Form22->UpDown_Layerwidth);
        Form22->UpDown_LayerwidthMouseUp(Form22->UpDown_Layerwidth);
        const QSignalBlocker quiet(ratio);
        ratio->setChecked(keepRatio);
        return;
    }
    if (!Form22) return;
    if (MovingTextLayer) {
        if (CurrentTextLayer < 1 || CurrentTextLayer > kTextLayerSlots) return;
        SetQuietly(Form22->UpDown7, TextLayerX[CurrentTextLayer]);
        SetQuietly(Form22->UpDown8, TextLayerY[CurrentTextLayer]);
    } else if (imageLayer) {
        SetQuietly(Form22->UpDown1, LayerX[CurrentLayer]);
        SetQuietly(Form22->UpDown2, LayerY[CurrentLayer]);
    }
}
