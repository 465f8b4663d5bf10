// The main window's area of the canvas: its panels, redraw, scrolling, zoom, the live view and the notices over it: its
// state and handlers. The window owns one; the other areas reach it through CanvasView().
#pragma once

#include "shell/window_hub.h"

class TCanvasView {
public:
    // ---- the canvas: layout, redraw and scrolling (shell/canvas_view.cpp) ----
    // The one redraw entry: composes the layers again unless skipCompose or the
    // composition is current, then renders the view. Scrolling and zooming skip composing.
    void RedrawCanvas(bool activate, bool skipCompose);
    void RenderViewBuffer(bool quick, TBitmap& source, bool stopAnts);
    void RecreateViewBuffer();
    // The view drawn from a reduced decode of the picture (each side a whole fraction of
    // the picture's, rounded up) and put on the screen at once, while the picture itself is
    // still being decoded.
    void ShowFirstLook(TBitmap& reduced);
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
    void UpdateRulers();
    // The window's activation.
    void ActivateMainWindow();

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

    // Canvas components.
    QWidget* Panel_Window = nullptr;  // the tabs above the canvas
    QWidget* Panel_PicBackground;     // the canvas panel
    TCanvasImage* Image1;
    QWidget* Panel6;  // below the canvas: the horizontal ruler and scroll bar
    QWidget* Panel3;  // beside the canvas: the vertical ruler and scroll bar
    // Panel3 stands at the canvas's left, its ruler on its right next to the picture, while
    // the side panel is at the window's left; else at the right with the ruler on its left.
    bool FrameAtLeft = false;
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

    void InitCanvasControls();
    void InitZoomMenu(QMenu* view);
    // Places the canvas's panels from the layout arithmetic.
    void PlaceCanvasPanels();
    void ScrollBarAction(QScrollBar* bar, int action);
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
    bool fLiveRedraw = false;           // the view draws from the reduced composition
    bool fKeepLiveComposition = false;  // the composition that follows keeps the reduced pictures
};

// The main window's object of this area.
TCanvasView& CanvasView();
template <>
inline TCanvasView& AreaOf<TCanvasView>() {
    return CanvasView();
}
