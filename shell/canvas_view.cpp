// The canvas: the picture drawn into an off-screen view buffer at the zoom, centred or
// scrolled per axis, with the work-area frame, grid and guides over it; the buffer is then
// shown by the canvas image, on which alone the layer frames are drawn.
#include <QAction>
#include <QActionGroup>
#include <QSignalBlocker>
#include <QApplication>
#include <optional>
#include <QComboBox>
#include <QLineEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <vector>

#include "editing/composition.h"
#include "editing/document.h"
#include "editing/selection.h"
#include "editing/view_composition.h"
#include "editing/window/layers_window.h"
#include "effects/mypix.h"
#include "platform/arith.h"
#include "platform/vcl_canvas.h"
#include "shell/canvas_image.h"
#include "shell/ruler_box.h"
#include "shell/editor_state.h"
#include "shell/window_hub.h"
#include "editing/window/editing_area.h"
#include "editing/window/tools_area.h"
#include "shell/canvas_view.h"
#include "shell/view_layout.h"
#include "shell/services/value_queries.h"
#include "shell/view_mapping.h"
#include "shell/zoom.h"

namespace {

// The rulers' thickness; they are drawn by the rulers' own code.
constexpr int32_t kRulerThickness = 24;
// The frame panels around the canvas.
constexpr TColor kFrameColor = RGB(236, 236, 236);

// The red channel sits in the lowest byte and blue in bits 16 to 23, so 0x0000FF becomes pure red
// (255, 0, 0). Anything above bit 23 is dropped.
QColor ToQColor(TColor c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

void SetPanelColor(QWidget* w, TColor color) {
    w->setAutoFillBackground(true);
    QPalette p = w->palette();
    p.setColor(QPalette::Window, ToQColor(color));
    w->setPalette(p);
}

}  // namespace

TCanvasImage::TCanvasImage(QWidget* parent) : QWidget(parent) {
    Picture.SetPixelFormat(pf24bit);
    // Qt no longer clears the widget before paintEvent, which saves a fill and avoids flicker. In
    // return paintEvent has to cover what it is asked for, so PresentViewBuffer gives the widget
    // exactly the picture's size.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // It paints nothing until it holds a picture, so it takes no room until then either.
    setGeometry(0, 0, 0, 0);
}

void TCanvasImage::paintEvent(QPaintEvent* event) {
    if (Picture.Empty()) {
        // No picture (the last project closed): the canvas's own colour, not what was there.
        QPainter(this).fillRect(rect(), palette().window());
        return;
    }
    const QRect r = event->rect().intersected(QRect(0, 0, Picture.Width(), Picture.Height()));
    if (r.isEmpty()) return;
    // The painter turns 24-bit rows into the screen's form on one core, which took a good
    // part of every redraw of a large view: the rows asked for are turned here on all cores,
    // a band of them at a time, so that the view is not held a second time in that form.
    constexpr int kBandRows = 128;
    if (fScreenRows.width() != Picture.Width() || fScreenRows.height() != kBandRows)
        fScreenRows = QImage(Picture.Width(), kBandRows, QImage::Format_RGB32);
    QPainter painter(this);
    // QRect's bottom is inclusive, hence the + 1 for the last band: rows 0 to 299 are painted as
    // bands of 128, 128 and 44. Each band is drawn from the buffer's first pixel, while its place
    // on the widget is (r.left, top).
    for (int top = r.top(); top <= r.bottom(); top += kBandRows) {
        const int rows = std::min(kBandRows, r.bottom() + 1 - top);
        ExpandRowsForScreen(Picture, {r.left(), top, r.right() + 1, top + rows}, fScreenRows.bits(),
                            fScreenRows.bytesPerLine());
        painter.drawImage(QPoint(r.left(), top), fScreenRows, QRect(0, 0, r.width(), rows));
    }
}

void TCanvasImage::mousePressEvent(QMouseEvent* event) {
    if (OnMouseDown) OnMouseDown(event);
}

void TCanvasImage::mouseMoveEvent(QMouseEvent* event) {
    if (OnMouseMove) OnMouseMove(event);
}

void TCanvasImage::mouseReleaseEvent(QMouseEvent* event) {
    if (OnMouseUp) OnMouseUp(event);
}

void TCanvasImage::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    // While a button is held the canvas keeps the mouse and its release still comes here.
    if (OnMouseLost && QGuiApplication::mouseButtons() == Qt::NoButton) OnMouseLost(true);
}

void TCanvasImage::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    if (OnMouseLost) OnMouseLost(false);
}

void TCanvasArea::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (OnResize) OnResize();
}

// Builds the panels, rulers, scroll bars and picture bar and connects their signals. It has to run
// before the layout and drawing methods, which use these widgets without a null test. The panels
// inside the area get no Qt layout, because UpdateViewLayout places them itself.
void TCanvasView::InitCanvasControls() {
    Panel_Window = new QWidget(Hub().Form());
    Panel_Window->setObjectName("Panel_Window");
    auto* column = new QVBoxLayout(Panel_Window);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* area = new TCanvasArea(Panel_Window);
    area->setObjectName("Panel_CanvasArea");
    column->addWidget(area, 1);

    Panel_PicBackground = new QWidget(area);
    Panel_PicBackground->setObjectName("Panel_PicBackground");
    SetPanelColor(Panel_PicBackground, CanvasColor);
    Image1 = new TCanvasImage(Panel_PicBackground);
    Image1->setObjectName("Image1");
    Panel6 = new QWidget(Panel_PicBackground);
    Panel6->setObjectName("Panel6");
    RulerBox1 = new TRulerBox(Qt::Horizontal, Panel6);
    RulerBox1->setObjectName("RulerBox1");
    ScrollBar1 = new QScrollBar(Qt::Horizontal, Panel6);
    ScrollBar1->setObjectName("ScrollBar1");
    Panel3 = new QWidget(area);
    Panel3->setObjectName("Panel3");
    RulerBox2 = new TRulerBox(Qt::Vertical, Panel3);
    RulerBox2->setObjectName("RulerBox2");
    ScrollBar2 = new QScrollBar(Qt::Vertical, Panel3);
    ScrollBar2->setObjectName("ScrollBar2");
    Panel11 = new QWidget(Panel3);
    Panel11->setObjectName("Panel11");
    for (QWidget* w : {Panel6, Panel3, Panel11}) SetPanelColor(w, kFrameColor);
    // The rulers are off until the rulers' setting turns them on.
    RulerBox1->hide();
    RulerBox2->hide();
    ScrollBar1->hide();
    ScrollBar2->hide();
    RulerHeight = kRulerThickness;
    RulerWidth = kRulerThickness;
    HScrollBarHeight = ScrollBar1->sizeHint().height();
    VScrollBarWidth = ScrollBar2->sizeHint().width();
    area->OnResize = [this] {
        if (PictureLoaded && ProjectCount > 0 && !AppShutDown) RedrawCanvas(true, false);
        else UpdateViewLayout(ZoomFactor);
    };
    // actionTriggered comes from the user's arrows, page clicks, wheel and drags but not from
    // setValue, so a position set by UpdateViewLayout doesn't come back here as a scroll.
    for (QScrollBar* bar : {ScrollBar1, ScrollBar2}) {
        QObject::connect(bar, &QAbstractSlider::actionTriggered, Hub().Form(),
                         [this, bar](int action) { ScrollBarAction(bar, action); });
        // The end of a drag is a position like any other: it redraws however small the move.
        QObject::connect(bar, &QAbstractSlider::sliderReleased, Hub().Form(), [this, bar] {
            int32_t position = bar->sliderPosition();
            if (bar == ScrollBar1)
                ScrollBar1Scroll(bar, scPosition, position);
            else
                ScrollBar2Scroll(bar, scPosition, position);
        });
    }

    // The picture bar: the zoom's controls and the current layer.
    Panel_PictureBar = new QWidget(Panel_Window);
    Panel_PictureBar->setObjectName("Panel_PictureBar");
    auto* bar = new QHBoxLayout(Panel_PictureBar);
    bar->setContentsMargins(4, 2, 4, 2);
    ComboBox_Zoom = new QComboBox(Panel_PictureBar);
    ComboBox_Zoom->setObjectName("ComboBox_Zoom");
    for (const char* item : {"100%", "25%", "50%", "75%", "100%", "200%", "300%", "400%", "500%", "1000%", "2000%",
                             "3000%", "4000%"})
        ComboBox_Zoom->addItem(item);
    Slider_zoom = new QSlider(Qt::Horizontal, Panel_PictureBar);
    Slider_zoom->setObjectName("Slider_zoom");
    Slider_zoom->setRange(5, 1000);
    Slider_zoom->setValue(100);
    Slider_zoom->setPageStep(10);
    Slider_zoom->setMinimumWidth(160);
    SpeedButton34 = new QToolButton(Panel_PictureBar);
    SpeedButton34->setObjectName("SpeedButton34");
    SpeedButton34->setText("1:1");
    SpeedButton34->setToolTip("Actual Size");
    SpeedButton36 = new QToolButton(Panel_PictureBar);
    SpeedButton36->setObjectName("SpeedButton36");
    SpeedButton36->setText("Fit");
    SpeedButton36->setToolTip("Fit Size to Display");
    Label_layer = new QLabel(Panel_PictureBar);
    Label_layer->setObjectName("Label_layer");
    Label_layer->setToolTip("Current Layer");
    Label_layer->setMinimumWidth(100);
    bar->addWidget(ComboBox_Zoom);
    bar->addWidget(Slider_zoom);
    bar->addWidget(SpeedButton34);
    bar->addWidget(SpeedButton36);
    bar->addStretch(1);
    bar->addWidget(Label_layer);
    column->addWidget(Panel_PictureBar);
    Panel_PictureBar->hide();  // shown while a project is open
    QObject::connect(ComboBox_Zoom, QOverload<int>::of(&QComboBox::activated), Hub().Form(),
                     [this](int) { ComboBox_ZoomClick(); });
    // A zoom can also be typed, in percent ("150" or "150%"); text that is no zoom puts the
    // current one back.
    ComboBox_Zoom->setEditable(true);
    ComboBox_Zoom->setInsertPolicy(QComboBox::NoInsert);
    // The completer that setEditable creates would finish typed text with a list entry, turning 10
    // into 100%, for instance. It can only be removed once the box is editable, and lineEdit()
    // below is null before that too.
    ComboBox_Zoom->setCompleter(nullptr);
    // For example, "150%" loses its sign, parses as 150 and asks for zoom 1.5, kept between
    // MinZoom and MaxZoom. Zero, a negative number or unreadable text changes no zoom, but
    // UpdateZoomControls runs in every case.
    QObject::connect(ComboBox_Zoom->lineEdit(), &QLineEdit::returnPressed, Hub().Form(), [this] {
        std::string typed = ComboBox_Zoom->currentText().trimmed().toStdString();
        if (!typed.empty() && typed.back() == '%') typed.pop_back();
        const std::optional<double> percent = ParseQueryValue(typed);
        if (PictureLoaded && percent && *percent > 0)
            ZoomKeepingCentre(std::clamp(*percent / 100, static_cast<double>(MinZoom), static_cast<double>(MaxZoom)));
        UpdateZoomControls();
    });
    QObject::connect(Slider_zoom, &QSlider::valueChanged, Hub().Form(),
                     [this](int position) { Slider_zoomChange(position); });
    QObject::connect(Slider_zoom, &QSlider::sliderReleased, Hub().Form(),
                     [this] { Slider_zoomChange(Slider_zoom->value()); });
    QObject::connect(SpeedButton34, &QToolButton::clicked, Hub().Form(), [this] { SpeedButton34Click(); });
    QObject::connect(SpeedButton36, &QToolButton::clicked, Hub().Form(), [this] { SpeedButton36Click(); });
    Hub().Form()->setCentralWidget(Panel_Window);
}

void TCanvasView::InitZoomMenu(QMenu* view) {
    ActualPixels111 = view->addAction("Actual Pixels (1:1)");
    FittoScreen1 = view->addAction("Fit to Screen");
    view->addSeparator();
    NormalZoom1 = view->addAction("Normal Zoom");
    SmoothZoom1 = view->addAction("Smooth Zoom");
    auto* pair = new QActionGroup(view);
    for (QAction* a : {NormalZoom1, SmoothZoom1}) {
        a->setCheckable(true);
        pair->addAction(a);
    }
    SmoothZoom1->setChecked(SmoothZoom);
    NormalZoom1->setChecked(!SmoothZoom);
    Hub().ConnectItem(ActualPixels111, &TCanvasView::ActualPixels111Click);
    Hub().ConnectItem(FittoScreen1, &TCanvasView::FittoScreen1Click);
    Hub().ConnectItem(NormalZoom1, &TCanvasView::NormalZoom1Click);
    Hub().ConnectItem(SmoothZoom1, &TCanvasView::SmoothZoom1Click);
}

int32_t TCanvasView::CanvasWidth() const { return Panel_PicBackground->width(); }

// Panel6 lies at the foot of Panel_PicBackground, so its height is taken off while it is shown.
// isVisibleTo is used because isVisible would be false as long as the window itself is hidden.
int32_t TCanvasView::CanvasViewHeight() const {
    return Panel_PicBackground->height() - (Panel6->isVisibleTo(Panel_PicBackground) ? Panel6->height() : 0);
}

// Composes the layers if their composition is out of date, renders the buffer and then brings the
// rulers in line. skipCompose draws the composed picture as it stands, which is enough for
// scrolling. Without a picture, or while redraws are suppressed, nothing happens, and the layout
// isn't updated either.
void TCanvasView::RedrawCanvas(bool activate, bool skipCompose) {
    if (!PictureLoaded || RedrawSuppressed) return;
    if (!skipCompose && !ComposedValid) {
        Hub().ComposeLayers();
        EditingArea().FollowLayersWindow();
    }
    RenderViewBuffer(false, ComposedPicture(), false);
    UpdateRulers();
    if (activate) ActivateMainWindow();
}

// UpdateViewLayout comes first because it places the panels whose sizes are read at the end. The
// buffer is shrunk to nothing and grown again with the canvas colour as its brush: growing fills
// the added area, so no pixels of the last view remain around a small picture.
void TCanvasView::RecreateViewBuffer() {
    UpdateViewLayout(ZoomFactor);
    ViewBuffer.SetSize(0, 0);
    ViewBuffer.SetPixelFormat(pf24bit);
    ViewBuffer.Canvas().Brush.Color = CanvasColor;
    ViewBuffer.Canvas().Brush.Style = bsSolid;
    ViewBuffer.SetSize(std::max(CanvasWidth(), 0), std::max(CanvasViewHeight(), 0));
}

namespace {

// The part of source rectangle s inside a width x height picture, and the part of the
// destination d it lands on, scaled as the whole rectangle is. False when nothing is left.
bool ClipStretch(const TRect& s, const TRect& d, int32_t width, int32_t height, TRect& sc, TRect& dc) {
    // With s from column -10 to 90, d from 0 to 50 and a picture 200 wide, sc runs from 0 to 90.
    // The scale is 50 / 100 = 0.5, so dc starts at Round(10 * 0.5) = 5 and ends at 50, and the
    // five columns before it keep the canvas colour.
    sc = {std::max(s.Left, 0), std::max(s.Top, 0), std::min(s.Right, width), std::min(s.Bottom, height)};
    if (sc.Left >= sc.Right || sc.Top >= sc.Bottom) return false;
    if (sc == s) {
        dc = d;
        return true;
    }
    // The divisors can't be zero: an empty s would have made sc empty and returned above.
    const long double fx = static_cast<long double>(d.Right - d.Left) / (s.Right - s.Left);
    const long double fy = static_cast<long double>(d.Bottom - d.Top) / (s.Bottom - s.Top);
    dc = {d.Left + Round((sc.Left - s.Left) * fx), d.Top + Round((sc.Top - s.Top) * fy),
          d.Left + Round((sc.Right - s.Left) * fx), d.Top + Round((sc.Bottom - s.Top) * fy)};
    return dc.Left < dc.Right && dc.Top < dc.Bottom;
}

}  // namespace

namespace {
// With the Layers window open, its sliders may change a layer's look next: the reduced
// pictures the live view composes are made once this redraw is on screen, so that the first
// step of a change need not make them.
void PrepareLiveComposition(const TRect& source, const TRect& dest) {
    if (!Form22 || !Form22->isVisible() || LayerCount < 1 || !ComposedValid ||
        !LiveViewComposition().Empty() || !TViewComposition::Fits(ZoomFactor))
        return;
    const int32_t project = CurrentProject;
    const double zoom = ZoomFactor;
    // The zero timer fires from the event loop after the current handler has returned. The project
    // and zoom are captured as copies, so the checks inside compare the state at that time with
    // the one this redraw was made for. With Form22 as context the call is dropped if that window
    // is destroyed first.
    QTimer::singleShot(0, Form22, [=] {
        // Only for the view it was asked for, and while nothing has changed the layers since.
        if (CurrentProject != project || ZoomFactor != zoom || !ComposedValid || !LiveViewComposition().Empty() ||
            !TViewComposition::Fits(ZoomFactor))
            return;
        LiveViewComposition().Prepare(source, dest.Right - dest.Left, dest.Bottom - dest.Top, SmoothZoom);
    });
}
}  // namespace

// The order matters: the buffer is laid out and filled, the picture drawn, the overlay put over it
// and the result copied to Image1. Layer frames come after that copy, since PresentViewBuffer
// overwrites Image1's picture. quick leaves out the selection outline, the overlay and the frames.
// An empty source leaves a bare canvas.
void TCanvasView::RenderViewBuffer(bool quick, TBitmap& source, bool stopAnts) {
    RecreateViewBuffer();
    if (!source.Empty()) {
        // The canvas colour is the source's brush only while it is drawn: the source may be the
        // picture itself, whose brush fills what a later resize of it adds.
        struct TBrushKept {
            TCanvas& Canvas;
            const TColor Color;
            ~TBrushKept() { Canvas.Brush.Color = Color; }
        } kept{source.Canvas(), source.Canvas().Brush.Color};
        source.Canvas().Brush.Color = CanvasColor;
        // VisibleRect includes its last column and row while a TRect ends after them, hence the +
        // 1. d is in view pixels and s in picture pixels: at zoom 0.5, 300 picture columns land on
        // about 150 view columns.
        const TRect d{VisibleRect.Left, VisibleRect.Top, VisibleRect.Right + 1, VisibleRect.Bottom + 1};
        const TRect s{ScrollX, ScrollY, ScrollX + VisiblePictureWidth, ScrollY + VisiblePictureHeight};
        if (ZoomFactor == 1.0) {
            PixelLibrary().CopyRectClipped(source, ViewBuffer, d, {ScrollX, ScrollY});
        } else if (ZoomFactor < 1.0) {
            // A view scrolled past the picture's edge asks for more than the picture: only
            // the part inside it is reduced, and the margins keep the canvas colour.
            TRect sc, dc;
            // ClipStretch has to come first in the condition because it fills sc and dc. In a live
            // redraw DrawLiveComposition is tried next, and only if it returns false is the
            // composed source reduced as usual.
            if (ClipStretch(s, d, source.Width(), source.Height(), sc, dc) &&
                !(fLiveRedraw && DrawLiveComposition(sc, dc))) {
                PixelLibrary().StretchRectInto(SmoothZoom, source, ViewBuffer, sc, dc);
                PrepareLiveComposition(sc, dc);
            }
        } else {
            CopyZoomedRect(VisibleRect, ViewBuffer, source);
        }
    }
    // Even a quick redraw refreshes the layer map, as it has to match the new zoom and scroll
    // position.
    if (LayerCount > 0 || TextLayerCount > 0) BuildLayerMap();
    if (SelectionActive && !quick) BuildSelectionOutline();
    if (!quick) DrawWorkAreaOverlay(ViewBuffer.Canvas());
    PresentViewBuffer();
    if (!quick && (CurrentLayer > 0 || TextLayerCount > 0)) DrawLayerFrames(Image1->Picture.Canvas(), false);
    EditingArea().UpdateSelectionAnts(!stopAnts);
}

// Shows a reduced copy in the place the full picture will take. Layout and clipping use
// BackgroundBitmap's size, which therefore has to be the full one already; the reduced bitmap only
// supplies the pixels. The layer map, the selection outline and the layer frames are left out.
void TCanvasView::ShowFirstLook(TBitmap& reduced) {
    RecreateViewBuffer();
    const int32_t width = BackgroundBitmap.Width(), height = BackgroundBitmap.Height();
    const TRect d{VisibleRect.Left, VisibleRect.Top, VisibleRect.Right + 1, VisibleRect.Bottom + 1};
    const TRect s{ScrollX, ScrollY, ScrollX + VisiblePictureWidth, ScrollY + VisiblePictureHeight};
    TRect sc, dc;
    if (!reduced.Empty() && width > 0 && height > 0 && ClipStretch(s, d, width, height, sc, dc)) {
        // The picture's rectangle in the reduced picture's pixels.
        const auto on = [](int32_t v, int32_t from, int32_t to) {
            // With a picture 4000 wide and a reduced one 1000 wide, column 400 becomes 400 * 1000
            // / 4000 = 100. Columns 400 and 401 both give 100, so a very small part can come out
            // empty, and then nothing is drawn.
            return static_cast<int32_t>(std::clamp<int64_t>(Round(static_cast<long double>(v) * to / from), 0, to));
        };
        const TRect r{on(sc.Left, width, reduced.Width()), on(sc.Top, height, reduced.Height()),
                      on(sc.Right, width, reduced.Width()), on(sc.Bottom, height, reduced.Height())};
        if (r.Left < r.Right && r.Top < r.Bottom) PixelLibrary().StretchRectInto(SmoothZoom, reduced, ViewBuffer, r, dc);
    }
    DrawWorkAreaOverlay(ViewBuffer.Canvas());
    PresentViewBuffer();
    UpdateRulers();
    // On the screen now, with the rest of the window as the project shows it: the event loop
    // does not run before the whole picture is in.
    QCoreApplication::sendPostedEvents(Hub().Form(), QEvent::UpdateRequest);
}

// The bar is needed only when the zoomed picture is wider than the canvas: 1000 pixels on a canvas
// of 800 need it at zoom 1 but not at 0.5, where they take 500. ViewModeX records the same answer
// for the drawing code, 0 meaning that the axis isn't scrolled.
void TCanvasView::UpdateHScrollBar(double zoom) {
    const bool show = CanvasWidth() < static_cast<long double>(BackgroundBitmap.Width()) * zoom;
    ScrollBar1->setVisible(show);
    ViewModeX = show;
}

void TCanvasView::UpdateVScrollBar(double zoom) {
    const int32_t ruler = RulerBox1->isVisibleTo(Panel6) ? RulerHeight : 0;
    const bool show = Panel_PicBackground->height() - ruler < static_cast<long double>(BackgroundBitmap.Height()) * zoom;
    ScrollBar2->setVisible(show);
    ViewModeY = show;
}

// Collects sizes, zoom and scroll position, lets ComputeViewLayout do the arithmetic and writes
// the answer both to the view's state and to the widgets. RenderViewBuffer and ShowFirstLook pass
// through here by way of RecreateViewBuffer, so what they draw with fits the present size of the
// area.
void TCanvasView::UpdateViewLayout(double zoom) {
    QWidget* area = Panel_PicBackground->parentWidget();
    TViewLayoutInput in;
    in.AreaWidth = area->width();
    in.AreaHeight = area->height();
    in.RulersVisible = RulerBox1->isVisibleTo(Panel6);
    in.RulerHeight = RulerHeight;
    in.RulerWidth = RulerWidth;
    in.HScrollBarHeight = HScrollBarHeight;
    in.VScrollBarWidth = VScrollBarWidth;
    if (PictureLoaded) {
        in.PictureWidth = BackgroundBitmap.Width();
        in.PictureHeight = BackgroundBitmap.Height();
    }
    in.Zoom = zoom > 0 ? zoom : 1.0;
    in.Centered = PictureCentered;
    // The bars' present state goes into the calculation, so it is read before the lines below
    // change it.
    in.HScrollShown = ScrollBar1->isVisibleTo(Panel6);
    in.VScrollShown = ScrollBar2->isVisibleTo(Panel3);
    in.ScrollX = ScrollX;
    in.ScrollY = ScrollY;
    const TViewLayout l = ComputeViewLayout(in);

    ViewModeX = l.ViewModeX;
    ViewModeY = l.ViewModeY;
    PictureOffsetX = l.PictureOffsetX;
    PictureOffsetY = l.PictureOffsetY;
    VisiblePictureWidth = l.VisiblePictureWidth;
    VisiblePictureHeight = l.VisiblePictureHeight;
    VisibleRect = l.VisibleRect;
    VisibleRectWidth = l.VisibleRectWidth;
    VisibleRectHeight = l.VisibleRectHeight;
    // The scroll position may come back different from the one passed in; the returned one is
    // drawn and given to the bars.
    ScrollX = l.ScrollX;
    ScrollY = l.ScrollY;

    // The panels where the arithmetic puts them: the canvas panel with the horizontal
    // frame at its foot, the vertical frame on the side of the side panel, its ruler always
    // next to the picture.
    Panel_PicBackground->setGeometry(FrameAtLeft ? l.Panel3Width : 0, 0, l.PanelWidth, l.PanelHeight);
    Panel3->setGeometry(FrameAtLeft ? 0 : l.PanelWidth, 0, l.Panel3Width, l.PanelHeight);
    Panel3->setVisible(l.Panel3Width > 0);
    Panel6->setGeometry(0, l.ViewHeight, l.PanelWidth, l.Panel6Height);
    Panel6->setVisible(l.Panel6Height > 0);
    Panel11->setGeometry(0, l.PanelHeight - l.Panel6Height, l.Panel3Width, l.Panel6Height);
    const int32_t rulerH = in.RulersVisible ? RulerHeight : 0, rulerW = in.RulersVisible ? RulerWidth : 0;
    RulerBox1->setGeometry(0, 0, l.PanelWidth, rulerH);
    ScrollBar1->setGeometry(0, rulerH, l.PanelWidth, HScrollBarHeight);
    // With the frame at the left the ruler takes the right end of Panel3: in a panel 40 wide, a
    // ruler of 24 starts at 16. With the frame at the right it starts at 0 and the scroll bar
    // follows at 24.
    RulerBox2->setGeometry(FrameAtLeft ? l.Panel3Width - rulerW : 0, 0, rulerW, l.PanelHeight - l.Panel6Height);
    ScrollBar2->setGeometry(FrameAtLeft ? 0 : rulerW, 0, VScrollBarWidth, l.PanelHeight - l.Panel6Height);
    ScrollBar1->setVisible(l.ViewModeX);
    ScrollBar2->setVisible(l.ViewModeY);

    auto applyRange = [](QScrollBar* bar, const TScrollAxis& axis, bool scrolled, int32_t position) {
        if (!scrolled) return;
        const QSignalBlocker block(bar);
        const TQtScrollRange r = QtScrollRange(axis);
        bar->setRange(r.Minimum, r.Maximum);
        bar->setPageStep(r.PageStep);
        bar->setSingleStep(r.SingleStep);
        // The value is set after the range because a slider cuts its value to the range it has at
        // the time; with the old range a valid position could be lost.
        if (bar->value() != position) bar->setValue(position);
    };
    applyRange(ScrollBar1, l.HScroll, l.ViewModeX, ScrollX);
    applyRange(ScrollBar2, l.VScroll, l.ViewModeY, ScrollY);
}

void TCanvasView::SetScrollBarPositions() {
    const QSignalBlocker b1(ScrollBar1), b2(ScrollBar2);
    if (ScrollBar1->value() != ScrollX) ScrollBar1->setValue(ScrollX);
    if (ScrollBar2->value() != ScrollY) ScrollBar2->setValue(ScrollY);
}

// Copying the whole buffer also wipes the layer frames and cursor guides drawn on Image1, so
// callers that want them draw them again afterwards. update only schedules a paint, so drawing
// that follows in the same handler still appears with it.
void TCanvasView::PresentViewBuffer() {
    Image1->Picture.Assign(ViewBuffer);
    Image1->setGeometry(0, 0, ViewBuffer.Width(), ViewBuffer.Height());
    Image1->update();
}

// Draws the work-area frame, guides and grid in view pixels and refreshes the texts about the work
// area, which are set even when nothing is drawn. The frame appears with the grid, the guides or
// tool 1, or when the work area leaves out part of the picture.
void TCanvasView::DrawWorkAreaOverlay(TCanvas& canvas) {
    const int32_t W = BackgroundBitmap.Width(), H = BackgroundBitmap.Height();
    OverlayActive = ShowGrid || ShowGuides || CurrentTool == 1 || WorkAreaLeft > 0 || WorkAreaTop > 0 ||
                    WorkAreaRight < PictureWidth || WorkAreaBottom < PictureHeight;
    if (OverlayActive) {
        const double z = ZoomFactor;
        canvas.Pen.Color = GuideColor;
        canvas.Pen.Mode = pmMergePenNot;
        canvas.Pen.Style = psSolid;
        canvas.Brush.Style = bsClear;
        // Above 1:1 the line is one pixel thinner than a zoomed picture pixel: zoom 4 gives 3. The
        // right and bottom edges move in by the same amount, so that the thick line stays within
        // the work area.
        const int32_t pw = z > 1 ? Round(z) - 1 : 0;
        canvas.Pen.Width = pw;
        const int32_t L = ImageToScreenXRound(static_cast<float>(WorkAreaLeft));
        const int32_t T = ImageToScreenYRound(static_cast<float>(WorkAreaTop));
        const int32_t R = ImageToScreenXRound(static_cast<float>(WorkAreaRight)) - pw;
        const int32_t B = ImageToScreenYRound(static_cast<float>(WorkAreaBottom)) - pw;
        canvas.Rectangle(L, T, R, B);
        if (ShowGuides) {
            canvas.MoveTo(L, T);
            canvas.LineTo(R, B);
            canvas.MoveTo(R, T);
            canvas.LineTo(L, B);
        }
        // Steps of at least 1 keep the divisions below from dividing by zero.
        const int32_t stepX = std::max(GridStepX, 1), stepY = std::max(GridStepY, 1);
        int32_t t = 8;
        // The arm length of a grid cross, short enough to leave a gap to the next one where the
        // step allows it: steps of 10 give 10 / 2 - 1 = 4, steps of 20 give 9 and are cut to 8,
        // and a step of 1 gives -1, raised to 1.
        int32_t a = std::max(1, std::min(8, std::min(stepX, stepY) / 2 - 1));
        if (z > 1) {
            t = Round(8 * z);
            a = Round(a * z);
        }
        // Lines lie on multiples of the step counted from the picture's origin, not from the work
        // area. With a left edge at 25 and a step of 10 the division gives 20, which is left of L,
        // so the first line moves on to 30. A line on the edge itself moves on too, as the frame
        // is there already.
        int32_t x0 = ImageToScreenXRound(static_cast<float>((WorkAreaLeft / stepX) * stepX));
        if (x0 <= L) x0 += Round(stepX * z);
        int32_t y0 = ImageToScreenYRound(static_cast<float>((WorkAreaTop / stepY) * stepY));
        if (y0 <= T) y0 += Round(stepY * z);
        const int32_t nx = (WorkAreaRight - WorkAreaLeft) / stepX, ny = (WorkAreaBottom - WorkAreaTop) / stepY;
        const int32_t rightEdge = ImageToScreenXRound(static_cast<float>(WorkAreaRight));
        const int32_t bottomEdge = ImageToScreenYRound(static_cast<float>(WorkAreaBottom));
        if (ShowGuides && !ShowGrid) {
            for (int32_t k = 0; k < nx; ++k) {
                // Each place is worked out from the index rather than by adding rounded steps, so
                // errors don't pile up: at zoom 0.33 and step 10, k = 3 gives Round(9.9) = 10,
                // where three steps of Round(3.3) would give 9.
                const int32_t x = x0 + Round(static_cast<double>(stepX) * k * z);
                if (x >= rightEdge) break;
                canvas.MoveTo(x, T);
                canvas.LineTo(x, T + t);
                canvas.MoveTo(x, B);
                canvas.LineTo(x, B - t);
            }
            for (int32_t k = 0; k < ny; ++k) {
                const int32_t y = y0 + Round(static_cast<double>(stepY) * k * z);
                if (y >= bottomEdge) break;
                canvas.MoveTo(L, y);
                canvas.LineTo(L + t, y);
                canvas.MoveTo(R, y);
                canvas.LineTo(R - t, y);
            }
        }
        if (ShowGrid) {
            for (int32_t i = 0; i < nx; ++i) {
                const int32_t x = x0 + Round(static_cast<double>(stepX) * i * z);
                // Both loops end at the first cross whose arm would pass the frame on the right or
                // below. On the left and above, the arm is cut one pixel short of the frame
                // instead.
                if (x > R - a) break;
                for (int32_t j = 0; j < ny; ++j) {
                    const int32_t y = y0 + Round(static_cast<double>(stepY) * j * z);
                    if (y > B - a) break;
                    canvas.MoveTo(x, std::max(T + 1, y - a));
                    canvas.LineTo(x, std::min(B - 1, y + a));
                    canvas.MoveTo(std::max(L + 1, x - a), y);
                    canvas.LineTo(std::min(R - 1, x + a), y);
                }
            }
        }
        // Pen and brush go back to plain drawing, because the canvas keeps its settings for
        // whatever draws on it next.
        canvas.Pen.Mode = pmCopy;
        canvas.Pen.Width = 1;
        canvas.Brush.Style = bsSolid;
    }
    // WorkAreaRight and WorkAreaBottom lie one past the last pixel. In a picture 800 wide with a
    // work area from 100 to 700 the right margin is 800 - 700 = 100, the last column shown is 699
    // and the width is 600.
    Label25Text = " Margins: L=" + std::to_string(WorkAreaLeft) + " R=" + std::to_string(W - WorkAreaRight) +
                  " T=" + std::to_string(WorkAreaTop) + " B=" + std::to_string(H - WorkAreaBottom);
    Label_LeftText = "L: " + std::to_string(WorkAreaLeft);
    Label_RightText = "R: " + std::to_string(WorkAreaRight - 1);
    Label_TopText = "T: " + std::to_string(WorkAreaTop);
    Label_BottomText = "B: " + std::to_string(WorkAreaBottom - 1);
    Label2Text = "Work Area = " + std::to_string(WorkAreaRight - WorkAreaLeft) + " x " +
                 std::to_string(WorkAreaBottom - WorkAreaTop);
    if (ToolsArea().ShowToolsWorkAreaTexts) ToolsArea().ShowToolsWorkAreaTexts();
}

// Frames the current image layer with dashes and the current text layer with dots. copyBufferFirst
// starts from a fresh copy of ViewBuffer, for a canvas that hasn't just been presented; otherwise
// earlier frames would stay beneath the new ones.
void TCanvasView::DrawLayerFrames(TCanvas& canvas, bool copyBufferFirst) {
    if (!PictureLoaded || (LayerCount == 0 && TextLayerCount == 0)) return;
    if (copyBufferFirst) canvas.Bitmap().Assign(ViewBuffer);
    if (CurrentLayer > 0 && CurrentLayer <= kLayerSlots) {
        const int32_t i = CurrentLayer;
        const int32_t hp = HalfPixelOnScreenRound();
        canvas.Pen.Color = RGB(230, 230, 0);
        canvas.Pen.Mode = pmMergePenNot;
        canvas.Pen.Style = psDash;
        canvas.Pen.Width = 1;
        canvas.Brush.Style = bsClear;
        canvas.Rectangle(ImageToScreenXRound(static_cast<float>(LayerX[i])) - hp,
                         ImageToScreenYRound(static_cast<float>(LayerY[i])) - hp,
                         ImageToScreenXRound(static_cast<float>(LayerX[i] + LayerWidth[i])) - hp,
                         ImageToScreenYRound(static_cast<float>(LayerY[i] + LayerHeight[i])) - hp);
        canvas.Pen.Style = psSolid;
        if (CurrentTool == 2) {
            const int32_t x = LayerX[i], y = LayerY[i], w = LayerWidth[i], h = LayerHeight[i];
            // The radius is in picture pixels, so dividing by the zoom keeps the handles near the
            // same size on screen: 4 at zoom 1, 2 at zoom 2. The limits take over at the ends:
            // zoom 0.25 would give 16 and is cut to 10, and a large zoom keeps at least 1.
            const int32_t r = std::min(10, std::max(1, Round(4 / ZoomFactor)));
            const int32_t handles[8][2] = {{x, y},         {x + w - 1, y},         {x, y + h - 1},
                                           {x + w - 1, y + h - 1}, {x + w / 2, y}, {x, y + h / 2},
                                           {x + w - 1, y + h / 2}, {x + w / 2, y + h - 1}};
            for (const auto& c : handles)
                canvas.Ellipse(ImageToScreenXRound(static_cast<float>(c[0] - r)),
                               ImageToScreenYRound(static_cast<float>(c[1] - r)),
                               ImageToScreenXRound(static_cast<float>(c[0] + r)),
                               ImageToScreenYRound(static_cast<float>(c[1] + r)));
        }
        canvas.Pen.Mode = pmCopy;
        canvas.Brush.Style = bsSolid;
    }
    // The count test also makes the clamp below valid, since its upper bound is then at least 1. A
    // current text layer of 0 falls back to the first one.
    if (TextLayerCount > 0 && TextLayersPageShown) {
        // The frame holds the turned text with room for descenders, as the text is drawn.
        const int32_t t = std::clamp(CurrentTextLayer, 1, std::min(TextLayerCount, kTextLayerSlots));
        PixelLibrary().MeasureRotatedText(TextFrameWidth, TextFrameHeight, TextLayerText[t] + "g", TextLayerAngle[t],
                                          TextLayerFontWidth[t], TextLayerFontHeight[t], TextLayerFontName[t]);
        canvas.Pen.Color = clRed;
        canvas.Pen.Mode = pmMergePenNot;
        canvas.Pen.Style = psDot;
        canvas.Pen.Width = 1;
        canvas.Brush.Style = bsClear;
        canvas.Rectangle(ImageToScreenXRound(static_cast<float>(TextLayerX[t])),
                         ImageToScreenYRound(static_cast<float>(TextLayerY[t])),
                         ImageToScreenXRound(static_cast<float>(TextLayerX[t] + TextFrameWidth)) + 1,
                         ImageToScreenYRound(static_cast<float>(TextLayerY[t] + TextFrameHeight)) + 1);
        canvas.Pen.Style = psSolid;
        canvas.Pen.Mode = pmCopy;
        canvas.Brush.Style = bsSolid;
    }
    Image1->update();
}

// x and y are view pixels, and the lines run across the whole view. This pen mode can't undo
// itself by drawing twice, so a moved cross needs repaintFirst, which copies the buffer back and
// puts the layer frames on again. Only Image1's picture is drawn on, so ViewBuffer stays free of
// the cross.
void TCanvasView::DrawCursorGuides(int32_t x, int32_t y, bool repaintFirst) {
    if (!ShowGuides) return;
    if (repaintFirst) {
        PresentViewBuffer();
        DrawLayerFrames(Image1->Picture.Canvas(), false);
    }
    TCanvas& canvas = Image1->Picture.Canvas();
    canvas.Pen.Color = GuideColor;
    canvas.Pen.Mode = pmMergePenNot;
    canvas.Pen.Style = psSolid;
    canvas.Brush.Style = bsClear;
    canvas.Pen.Width = ZoomFactor > 1 ? Round(ZoomFactor) - 1 : 0;
    canvas.MoveTo(x, 0);
    canvas.LineTo(x, Image1->Picture.Height());
    canvas.MoveTo(0, y);
    canvas.LineTo(Image1->Picture.Width(), y);
    canvas.Pen.Mode = pmCopy;
    canvas.Brush.Style = bsSolid;
    Image1->update();
}

namespace {
// What the layer map was last built from: the picture point of every view column and row,
// and the place, size and visibility of every layer. The same inputs make the same map, and a
// redraw that changes only how the layers look (a layer's opacity dragged) need not pick
// every view pixel's layer again.
struct TLayerMapInputs {
    // Layers is one flat list: the two layer counts, then five numbers for each layer, text layers
    // first. One text layer and two image layers make 2 + 3 * 5 = 17 numbers. The counts keep a
    // text layer from passing for an image layer of the same place and size.
    std::vector<int32_t> Columns, Rows, Layers;
    bool operator==(const TLayerMapInputs&) const = default;
};
TLayerMapInputs& LayerMapBuiltFrom() {
    static TLayerMapInputs inputs;
    return inputs;
}
}  // namespace

// Collects what the map depends on, compares it with the inputs of the last build and builds only
// on a difference. A new property that decides which layer covers a point has to be added to
// in.Layers, or a change of it would leave the old map in use.
void TCanvasView::BuildLayerMap() {
    const int32_t width = std::max(ViewBuffer.Width(), 0), height = std::max(ViewBuffer.Height(), 0);
    TLayerMapInputs in;
    in.Columns.resize(static_cast<size_t>(width));
    in.Rows.resize(static_cast<size_t>(height));
    // A view column's picture column depends only on x and a row's only on y, so an 800 x 600 view
    // needs 1400 conversions instead of 480000.
    for (int32_t x = 0; x < width; ++x) in.Columns[static_cast<size_t>(x)] = ScreenToImageXRound(static_cast<float>(x));
    for (int32_t y = 0; y < height; ++y) in.Rows[static_cast<size_t>(y)] = ScreenToImageYRound(static_cast<float>(y));
    in.Layers = {TextLayerCount, LayerCount};
    for (int32_t t = 1; t <= std::min(TextLayerCount, kMaxTextLayers); ++t)
        in.Layers.insert(in.Layers.end(), {TextLayerVisible[t] ? 1 : 0, TextLayerX[t], TextLayerY[t], TextLayerWidth[t],
                                           TextLayerHeight[t]});
    for (int32_t i = 1; i <= std::min(LayerCount, kMaxImageLayers); ++i)
        in.Layers.insert(in.Layers.end(),
                         {LayerVisible[i] ? 1 : 0, LayerX[i], LayerY[i], LayerWidth[i], LayerHeight[i]});
    if (LayerMap.Width() == width && LayerMap.Height() == height && in == LayerMapBuiltFrom()) return;
    // The map asks for column 0 and row 0 also when the other side is empty.
    const auto at = [](const std::vector<int32_t>& points, int32_t i) {
        return static_cast<size_t>(i) < points.size() ? points[static_cast<size_t>(i)] : 0;
    };
    ::BuildLayerMap(width, height, [&](int32_t x, int32_t y) {
        return std::pair<int32_t, int32_t>(at(in.Columns, x), at(in.Rows, y));
    });
    // Remembered only after the build; if that throws, the next redraw tries again.
    LayerMapBuiltFrom() = std::move(in);
}

// Marks the selected pixels of the visible picture in a grid, then lists those on the rim, in view
// pixels. Working at view scale keeps the outline one screen pixel thin at any zoom. The list
// isn't sorted, and a corner pixel can be in it twice, once from a row and once from a column.
void TCanvasView::BuildSelectionOutline() {
    SelectionOutline.clear();
    const int32_t bw = ViewBuffer.Width(), bh = ViewBuffer.Height();
    const int32_t x0 = std::max(0, VisibleRect.Left), y0 = std::max(0, VisibleRect.Top);
    const int32_t x1 = std::min(bw - 1, VisibleRect.Right), y1 = std::min(bh - 1, VisibleRect.Bottom);
    if (x0 > x1 || y0 > y1) return;
    const int32_t gw = x1 - x0 + 1, gh = y1 - y0 + 1;
    std::vector<uint8_t> grid(static_cast<size_t>(gw) * gh);
    std::vector<int32_t> column(static_cast<size_t>(gw));
    for (int32_t x = x0; x <= x1; ++x) column[static_cast<size_t>(x - x0)] = ScreenToImageXRound(static_cast<float>(x));
    const int32_t mw = SelectionMask.Width(), mh = SelectionMask.Height();
    for (int32_t y = y0; y <= y1; ++y) {
        const int32_t py = ScreenToImageYRound(static_cast<float>(y));
        // Rows outside the mask stay zero in the grid and so count as not selected.
        if (py < 0 || py >= mh) continue;
        for (int32_t x = x0; x <= x1; ++x) {
            const int32_t px = column[static_cast<size_t>(x - x0)];
            if (px >= 0 && px < mw && SelectionMask[px][py])
                grid[static_cast<size_t>(y - y0) * gw + (x - x0)] = 1;
        }
    }
    auto set = [&](int32_t x, int32_t y) { return grid[static_cast<size_t>(y - y0) * gw + (x - x0)] != 0; };
    // A selected pixel belongs to the rim if one of its four neighbours isn't selected: a block of
    // 5 x 5 gives 16 rim pixels and leaves out the inner 9. The outermost rows and columns are
    // skipped, as their neighbours would lie outside the grid.
    for (int32_t y = y0 + 1; y < y1; ++y)
        for (int32_t x = x0 + 1; x < x1; ++x)
            if (set(x, y) && (!set(x - 1, y) || !set(x + 1, y) || !set(x, y - 1) || !set(x, y + 1)))
                SelectionOutline.push_back({x, y});
    const double z = ZoomFactor;
    // The view's own border counts as a rim only where the picture ends there too, on an axis that
    // isn't scrolled or is scrolled to its end. Elsewhere the selection may go on beyond the view,
    // and a line would show an edge that isn't there.
    if (ViewModeY == 0 || ScrollY <= 0)
        for (int32_t x = x0; x <= x1; ++x)
            if (set(x, y0)) SelectionOutline.push_back({x, y0});
    // bh / z is the number of picture rows the buffer can hold: 600 view rows at zoom 2 hold 300,
    // so in a picture 1000 high the lower end is reached from ScrollY 700 on.
    if (ViewModeY == 0 || Round(bh / z) + ScrollY >= PictureHeight)
        for (int32_t x = x0; x <= x1; ++x)
            if (set(x, y1)) SelectionOutline.push_back({x, y1});
    if (ViewModeX == 0 || ScrollX <= 0)
        for (int32_t y = y0; y <= y1; ++y)
            if (set(x0, y)) SelectionOutline.push_back({x0, y});
    if (ViewModeX == 0 || Round(bw / z) + ScrollX >= PictureWidth)
        for (int32_t y = y0; y <= y1; ++y)
            if (set(x1, y)) SelectionOutline.push_back({x1, y});
}

// Translates Qt's slider actions into scroll codes. Qt emits actionTriggered after moving
// sliderPosition but before changing value, so the new position has to be read from
// sliderPosition.
void TCanvasView::ScrollBarAction(QScrollBar* bar, int action) {
    TScrollCode code = scPosition;
    switch (action) {
    case QAbstractSlider::SliderSingleStepAdd: code = scLineDown; break;
    case QAbstractSlider::SliderSingleStepSub: code = scLineUp; break;
    case QAbstractSlider::SliderPageStepAdd: code = scPageDown; break;
    case QAbstractSlider::SliderPageStepSub: code = scPageUp; break;
    case QAbstractSlider::SliderToMinimum: code = scTop; break;
    case QAbstractSlider::SliderToMaximum: code = scBottom; break;
    // A move without the thumb held, as from the mouse wheel, counts as final and is redrawn
    // however small it is.
    case QAbstractSlider::SliderMove: code = bar->isSliderDown() ? scTrack : scPosition; break;
    default: return;
    }
    int32_t position = bar->sliderPosition();
    if (bar == ScrollBar1) ScrollBar1Scroll(bar, code, position);
    else ScrollBar2Scroll(bar, code, position);
}

// A skipped move leaves ScrollX as it was, so the distance adds up from the last drawn position:
// with a single step of 10, a drag of 15 isn't drawn and one of 16 is. Other codes redraw at once.
// Scrolling doesn't change the layers, so the composed picture is used again.
void TCanvasView::ScrollBar1Scroll(QObject*, TScrollCode code, int32_t& position) {
    // While the thumb is dragged, moves of up to one and a half steps are not redrawn.
    if (code != scTrack || std::abs(position - ScrollX) > 1.5 * ScrollBar1->singleStep()) {
        ScrollX = position;
        RedrawCanvas(false, true);
    }
}

// The vertical twin of ScrollBar1Scroll, with the same rule for small drags; change the two
// together.
void TCanvasView::ScrollBar2Scroll(QObject*, TScrollCode code, int32_t& position) {
    if (code != scTrack || std::abs(position - ScrollY) > 1.5 * ScrollBar2->singleStep()) {
        ScrollY = position;
        RedrawCanvas(false, true);
    }
}

// Each axis is a scroll of its own with its own redraw, first x, then y. scPosition makes even a
// small move count.
void TCanvasView::ScrollViewTo(int32_t x, int32_t y) {
    ScrollBar1Scroll(ScrollBar1, scPosition, x);
    ScrollBar2Scroll(ScrollBar2, scPosition, y);
}
