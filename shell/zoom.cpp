// The zoom: its limits, the slider and combo box of the picture bar, zooming about a point
// and fitting the picture into the canvas.
#include "shell/zoom.h"

#include <QApplication>
#include <QComboBox>
#include <QSignalBlocker>
#include <QSlider>
#include <algorithm>
#include <array>
#include <cmath>

#include "editing/document.h"
#include "editing/window/clone_source_form.h"
#include "platform/arith.h"
#include "shell/canvas_view.h"
#include "shell/view_mapping.h"

// Two linear scales that meet at position 100 for zoom 1: below it a step is 0.01, above it 0.1.
// Zoom 0.25 gives 25 and zoom 4 gives 130.
int32_t ZoomToSlider(float zoom) {
    const long double z = zoom;
    return z > 1 ? Round(z * 10 + 90) : Round(z * 100);
}

// Inverse of ZoomToSlider, up to the slider's step: zoom 1.13 goes to position 101 and comes back
// as 1.1.
float SliderToZoom(int32_t position) {
    return position > 100 ? static_cast<float>((position - 90) / 10.0L) : static_cast<float>(position / 100.0L);
}

// The rounding leaves just three results: 40 for a width and height adding up to at most 1000, 27
// up to 2999, and 12 from 3000 on. For 800 x 600, 1400 / 2000 rounds to 1 and 42 - 15 gives 27.
float ComputeMaxZoom(int32_t width, int32_t height) {
    const long double sum = static_cast<long double>(width) + height;
    return static_cast<float>(std::min(std::max(42 - 15 * Round(sum / 2000), 12), 40));
}

std::optional<double> FitZoomValue(int32_t width, int32_t height, int32_t viewWidth, int32_t viewHeight,
                                   bool force) {
    if (width <= 0 || height <= 0) return std::nullopt;
    // A canvas without any size counts as one pixel, which keeps the divisions below defined.
    const int32_t a = std::max(1, viewWidth), b = std::max(1, viewHeight);
    if (!force && width <= a && height <= b) return std::nullopt;
    // The axis with the larger picture-to-view ratio decides, and 0.005 less leaves a small
    // margin. A 2000 x 1000 picture in an 800 x 600 view has ratios 2.5 and 1.67, so the zoom is
    // 0.4 - 0.005 = 0.395. With force a smaller picture is enlarged the same way.
    const double z = static_cast<double>(width) / a > static_cast<double>(height) / b
                         ? static_cast<double>(a) / width - 0.005
                         : static_cast<double>(b) / height - 0.005;
    return std::max(z, 0.01);
}

// Entry 0 shows the current percentage, so it, like no selection at all (-1), keeps the current
// zoom; entry 3 gives 0.75.
double ComboZoomItem(int32_t index, double current) {
    static constexpr std::array<double, 12> kItems = {0.25, 0.5, 0.75, 1, 2, 3, 4, 5, 10, 20, 30, 40};
    if (index >= 1 && index <= 12) return kItems[static_cast<size_t>(index - 1)];
    return current;
}

bool IsKeyDown(int32_t key) {
    // The mouse and keyboard queries need a GUI application; without one each key counts as up.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return false;
    if (key == Qt::LeftButton || key == Qt::RightButton || key == Qt::MiddleButton)
        return (QApplication::mouseButtons() & Qt::MouseButton(key)) != 0;
    // Qt tells only about the modifier keys outside a key event.
    const Qt::KeyboardModifiers mods = QApplication::queryKeyboardModifiers();
    switch (key) {
    case Qt::Key_Shift: return mods.testFlag(Qt::ShiftModifier);
    case Qt::Key_Control: return mods.testFlag(Qt::ControlModifier);
    case Qt::Key_Alt: return mods.testFlag(Qt::AltModifier);
    default: return false;
    }
}

bool IsLeftButtonDown() { return IsKeyDown(Qt::LeftButton); }

// ---- the main window's zoom ----

void TCanvasView::UpdateZoomLimits() {
    if (BackgroundBitmap.Width() == 0 || BackgroundBitmap.Height() == 0) return;
    MaxZoom = ComputeMaxZoom(BackgroundBitmap.Width(), BackgroundBitmap.Height());
    {
        // A new range can move the slider's value, and that must not pass for a zoom chosen by the
        // user. The range also has to be in place before SetZoom, which clamps the slider to it.
        const QSignalBlocker block(Slider_zoom);
        Slider_zoom->setRange(ZoomToSlider(MinZoom), ZoomToSlider(MaxZoom));
    }
    if (ZoomFactor > MaxZoom) SetZoom(MaxZoom);
    else if (ZoomFactor < MinZoom) SetZoom(MinZoom);
}

// Applies the zoom as given, without limiting it. ZoomFactor comes first because the controls are
// filled from it; the layout follows only when a picture is loaded.
void TCanvasView::SetZoom(double zoom) {
    ZoomFactor = zoom;
    UpdateZoomControls();
    if (Form8) Form8->SetViewZoom(zoom);
    if (PictureLoaded) UpdateViewLayout(zoom);
}

void TCanvasView::UpdateZoomControls() {
    {
        const QSignalBlocker block(ComboBox_Zoom);
        ComboBox_Zoom->setItemText(0, QString::number(Round(static_cast<long double>(ZoomFactor) * 100)) + "%");
        ComboBox_Zoom->setCurrentIndex(0);
    }
    const QSignalBlocker block(Slider_zoom);
    Slider_zoom->setValue(
        std::clamp(ZoomToSlider(static_cast<float>(ZoomFactor)), Slider_zoom->minimum(), Slider_zoom->maximum()));
}

void TCanvasView::ZoomCenteredOn(int32_t x, int32_t y, double zoom, int32_t /*unused*/) {
    zoom = std::min(zoom, static_cast<double>(MaxZoom));
    // The zoom and layout change first, so that cx and cy tell which picture pixel the new view
    // has in its middle. Scrolling by the difference brings (x, y) there: if 420 is in the middle
    // and 500 is wanted, ScrollX grows by 80.
    SetZoom(zoom);
    const int32_t cx = ScreenToImageXRound(static_cast<float>(CanvasWidth() / 2));
    const int32_t cy = ScreenToImageYRound(static_cast<float>(CanvasViewHeight() / 2));
    ScrollX += x - cx;
    ScrollY += y - cy;
    RedrawCanvas(false, true);
    SetScrollBarPositions();
}

void TCanvasView::ZoomKeepingCentre(double zoom) {
    // The centre must be read before the zoom changes, while the conversions still describe the
    // old view.
    const int32_t cx = ScreenToImageXRound(static_cast<float>(OffsetViewX(VisibleRectWidth / 2)));
    const int32_t cy = ScreenToImageYRound(static_cast<float>(OffsetViewY(VisibleRectHeight / 2)));
    ZoomCenteredOn(cx, cy, zoom, 0);
}

void TCanvasView::FitZoom(bool force) {
    const std::optional<double> z =
        FitZoomValue(BackgroundBitmap.Width(), BackgroundBitmap.Height(), CanvasWidth(), CanvasViewHeight(), force);
    if (z) SetZoom(*z);
}

void TCanvasView::FitAndCentre(bool force) {
    FitZoom(force);
    // Centres even when FitZoom left the zoom alone, and brings a forced fit of a tiny picture
    // back down to MaxZoom.
    ZoomCenteredOn(BackgroundBitmap.Width() / 2, BackgroundBitmap.Height() / 2, ZoomFactor, 0);
}

void TCanvasView::ComboBox_ZoomClick() { ZoomKeepingCentre(ComboZoomItem(ComboBox_Zoom->currentIndex(), ZoomFactor)); }

void TCanvasView::Slider_zoomChange(int32_t position) {
    // While the thumb is dragged only its release zooms.
    if (IsLeftButtonDown()) return;
    const double z = SliderToZoom(position);
    // A position that stands for the current zoom causes no new layout or redraw.
    if (std::abs(z - ZoomFactor) > 1e-6) ZoomKeepingCentre(z);
}

void TCanvasView::SpeedButton34Click() { ZoomKeepingCentre(1.0); }
void TCanvasView::SpeedButton36Click() { FitAndCentre(true); }
void TCanvasView::ActualPixels111Click() { SpeedButton34Click(); }
void TCanvasView::FittoScreen1Click() { SpeedButton36Click(); }

void TCanvasView::NormalZoom1Click() {
    NormalZoom1->setChecked(true);
    SmoothZoom = false;
    RedrawCanvas(true, false);
}

void TCanvasView::SmoothZoom1Click() {
    SmoothZoom1->setChecked(true);
    SmoothZoom = true;
    RedrawCanvas(true, false);
}
