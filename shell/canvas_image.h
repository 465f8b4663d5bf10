// The widgets of the canvas: the image that shows the view buffer (and carries the layer
// frames drawn on it alone), and the area that holds the canvas panel with the frame panels
// and reports its resizes.
#pragma once

#include <QImage>
#include <QWidget>
#include <functional>

#include "platform/vcl_bitmap.h"

class QMouseEvent;

class TCanvasImage : public QWidget {
public:
    explicit TCanvasImage(QWidget* parent);
    // What the screen shows: a copy of the view buffer, with the frames drawn over it.
    TBitmap Picture;
    // The mouse on the canvas, handed to the tools. OnMouseLost: the pointer left the canvas
    // with no button held (left set), or the canvas lost the keyboard focus, so a release may
    // never come.
    std::function<void(QMouseEvent* event)> OnMouseDown, OnMouseMove, OnMouseUp;
    std::function<void(bool left)> OnMouseLost;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    QImage fScreenRows;  // the part of Picture being painted, in the screen's 32-bit form
};

class TCanvasArea : public QWidget {
public:
    explicit TCanvasArea(QWidget* parent) : QWidget(parent) {}
    std::function<void()> OnResize;

protected:
    void resizeEvent(QResizeEvent* event) override;
};
