/*
 * Draws a picture stretched over a child canvas whose size is the picture's size times the zoom,
 * and leaves the scrolling to the surrounding QScrollArea. SetPicture and SetZoom both end in
 * Resize, where the canvas size is worked out from fImage and fZoom. The canvas is a plain QWidget
 * without a class of its own: the view filters its events, so painting, dragging, the wheel and
 * the pointer reports are handled in eventFilter.
 */
#include "editing/window/picture_zoom_view.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "platform/vcl_bitmap.h"

TPictureZoomView::TPictureZoomView(QWidget* parent) : QScrollArea(parent) {
    fCanvas = new QWidget;
    // Without tracking Qt sends moves only while a button is held, and OnMouseMove would stay
    // silent on a mere hover.
    fCanvas->setMouseTracking(true);
    fCanvas->installEventFilter(this);
    setWidget(fCanvas);
    setWidgetResizable(false);
    setBackgroundRole(QPalette::Dark);
    QPalette p = palette();
    p.setColor(QPalette::Dark, QColor(192, 192, 192));  // silver
    setPalette(p);
    setAlignment(Qt::AlignCenter);
}

void TPictureZoomView::SetPicture(const TBitmap& picture) {
    // At least 1 x 1, so that an empty picture still gives a valid image. A picture that is not
    // pf24bit shows as plain white at its own size.
    QImage image(std::max(1, picture.Width()), std::max(1, picture.Height()), QImage::Format_RGB888);
    image.fill(Qt::white);
    if (picture.PixelFormat() == pf24bit)
        for (int32_t y = 0; y < picture.Height(); ++y) {
            const uint8_t* in = picture.ScanLine(y);
            uint8_t* out = image.scanLine(y);
            for (int32_t x = 0; x < picture.Width(); ++x) {
                // The bitmap's rows hold blue, green, red; Format_RGB888 wants red first.
                out[3 * x] = in[3 * x + 2];
                out[3 * x + 1] = in[3 * x + 1];
                out[3 * x + 2] = in[3 * x];
            }
        }
    fImage = image;
    Resize();
}

void TPictureZoomView::SetZoom(int32_t percent) {
    fZoom = std::clamp(percent, 1, 10000);
    Resize();
}

void TPictureZoomView::Resize() {
    const double z = fZoom / 100.0;
    // 333 pixels at 50 % give 166.5, rounded to 167; 30 pixels at 1 % give 0, raised to 1.
    fCanvas->resize(std::max(1, static_cast<int>(std::lround(fImage.width() * z))),
                    std::max(1, static_cast<int>(std::lround(fImage.height() * z))));
    fCanvas->update();
}

QPoint TPictureZoomView::ToPicture(const QPoint& viewportPoint) const {
    const QPoint onCanvas = fCanvas->mapFrom(viewport(), viewportPoint);
    const double z = fZoom / 100.0;
    // Floor keeps points left of or above the canvas negative: at 400 %, x = 7 is pixel 1 and x =
    // -1 is pixel -1, not 0. Nothing is clamped, so callers must check the range themselves.
    return {static_cast<int>(std::floor(onCanvas.x() / z)), static_cast<int>(std::floor(onCanvas.y() / z))};
}

bool TPictureZoomView::eventFilter(QObject* watched, QEvent* event) {
    if (watched != fCanvas) return QScrollArea::eventFilter(watched, event);
    switch (event->type()) {
        case QEvent::Paint: {
            QPainter painter(fCanvas);
            painter.drawImage(fCanvas->rect(), fImage);
            return true;
        }
        case QEvent::MouseButtonPress: {
            const auto* e = static_cast<QMouseEvent*>(event);
            // With Interaction None no drag starts, yet the release is still reported through
            // OnMouseUp, which is how a pick arrives.
            fDragging = Interaction != TInteraction::None && e->button() == Qt::LeftButton;
            // Global coordinates, because scrolling moves the canvas under the pointer and canvas
            // coordinates would shift with it.
            fDragStart = e->globalPosition().toPoint();
            return true;
        }
        case QEvent::MouseMove: {
            const auto* e = static_cast<QMouseEvent*>(event);
            if (fDragging) {
                const QPoint now = e->globalPosition().toPoint();
                horizontalScrollBar()->setValue(horizontalScrollBar()->value() - (now.x() - fDragStart.x()));
                verticalScrollBar()->setValue(verticalScrollBar()->value() - (now.y() - fDragStart.y()));
                fDragStart = now;
            }
            const QPoint p = ToPicture(fCanvas->mapTo(viewport(), e->position().toPoint()));
            if (OnMouseMove) OnMouseMove(p.x(), p.y());
            return true;
        }
        case QEvent::MouseButtonRelease: {
            const auto* e = static_cast<QMouseEvent*>(event);
            fDragging = false;
            const QPoint p = ToPicture(fCanvas->mapTo(viewport(), e->position().toPoint()));
            if (OnMouseUp) OnMouseUp(p.x(), p.y());
            return true;
        }
        case QEvent::Wheel: {
            // An event left unhandled travels on to the scroll area, so here the wheel scrolls as
            // usual.
            if (Interaction != TInteraction::ZoomScroll) return false;
            const auto* e = static_cast<QWheelEvent*>(event);
            // A fifth of the present zoom: 100 goes to 120, then to 144. Below 10 the step is 1,
            // so the zoom never sticks.
            const int32_t step = std::max(1, fZoom / 5);
            SetZoom(e->angleDelta().y() > 0 ? fZoom + step : fZoom - step);
            return true;
        }
        default: return false;
    }
}
