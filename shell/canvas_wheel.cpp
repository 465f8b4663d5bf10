#include "shell/canvas_wheel.h"

#include <QApplication>
#include <QScrollBar>
#include <QSlider>
#include <QWheelEvent>
#include <algorithm>

#include "editing/document.h"
#include "shell/canvas_image.h"
#include "shell/editor_state.h"
#include "shell/window_hub.h"
#include "shell/canvas_view.h"
#include "shell/view_mapping.h"
#include "shell/zoom.h"

namespace {
// One notch of a classic wheel.
constexpr int kNotch = 120;
}  // namespace

TCanvasWheel::TCanvasWheel(TMainWindowHub& window) : QObject(window.Form()), fWindow(window) {
    setObjectName("CanvasWheel");
    // The image itself, and the canvas panel for the margins around a small picture.
    window.CanvasView().Image1->installEventFilter(this);
    window.CanvasView().Panel_PicBackground->installEventFilter(this);
}

bool TCanvasWheel::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Wheel) return false;
    if (watched != fWindow.CanvasView().Image1 && watched != fWindow.CanvasView().Panel_PicBackground) return false;
    Wheel(*static_cast<QWheelEvent*>(event), *static_cast<QWidget*>(watched));
    return true;
}

int TCanvasWheel::SliderPositionAfter(int notches) const {
    const QSlider& slider = *fWindow.CanvasView().Slider_zoom;
    // The slider shows the zoom rounded to its scale; the steps count from there.
    const int from = std::clamp(ZoomToSlider(static_cast<float>(ZoomFactor)), slider.minimum(), slider.maximum());
    return std::clamp(from + notches * slider.pageStep(), slider.minimum(), slider.maximum());
}

void TCanvasWheel::Wheel(QWheelEvent& event, const QWidget& over) {
    event.accept();
    // Nothing to zoom, or a tool is at work with the button held: the wheel changes nothing.
    if (!PictureLoaded || ProjectCount == 0 || CanvasMouseDown) return;
    const Qt::KeyboardModifiers keys = event.modifiers();
    const QPoint angle = event.angleDelta();
    const bool sideways = keys.testFlag(Qt::ShiftModifier) || (angle.y() == 0 && angle.x() != 0);
    const int delta = angle.y() != 0 ? angle.y() : angle.x();
    if (delta == 0) return;
    if ((fPendingDelta > 0) != (delta > 0)) fPendingDelta = 0;  // turned the other way
    fPendingDelta += delta;
    const int notches = fPendingDelta / kNotch;
    if (notches == 0) return;
    fPendingDelta -= notches * kNotch;

    if (sideways) {
        QScrollBar& bar = *fWindow.CanvasView().ScrollBar1;
        if (!bar.isVisible()) return;
        // Turning the wheel away from the user moves the view to the left, as in a browser.
        const auto action = notches > 0 ? QAbstractSlider::SliderSingleStepSub : QAbstractSlider::SliderSingleStepAdd;
        for (int i = 0; i < std::abs(notches) * QApplication::wheelScrollLines(); ++i) bar.triggerAction(action);
        return;
    }
    const int position = SliderPositionAfter(notches);
    if (keys.testFlag(Qt::ControlModifier)) {
        const QPoint at = event.position().toPoint();
        const QPoint view = &over == fWindow.CanvasView().Image1 ? at : fWindow.CanvasView().Image1->mapFrom(&over, at);
        ZoomAboutPointer(SliderToZoom(position), view);
        return;
    }
    // The slider zooms as if it had been moved by hand.
    if (position != fWindow.CanvasView().Slider_zoom->value())
        fWindow.CanvasView().Slider_zoom->setValue(position);
    else if (std::abs(SliderToZoom(position) - ZoomFactor) > 1e-6)
        fWindow.CanvasView().Slider_zoomChange(position);
}

void TCanvasWheel::ZoomAboutPointer(double zoom, const QPoint& viewPoint) {
    zoom = std::min(zoom, static_cast<double>(MaxZoom));
    if (std::abs(zoom - ZoomFactor) <= 1e-6) return;
    const float vx = static_cast<float>(viewPoint.x()), vy = static_cast<float>(viewPoint.y());
    const int32_t px = ScreenToImageXRound(vx), py = ScreenToImageYRound(vy);
    fWindow.CanvasView().SetZoom(zoom);
    // The same picture point comes back under the pointer; the layout clamps the scroll
    // positions, and an axis that fits is simply centred.
    ScrollX += px - ScreenToImageXRound(vx);
    ScrollY += py - ScreenToImageYRound(vy);
    fWindow.CanvasView().RedrawCanvas(false, true);
    fWindow.CanvasView().SetScrollBarPositions();
}

void InstallCanvasWheel(TMainWindowHub& window) { new TCanvasWheel(window); }
