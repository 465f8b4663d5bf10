// The widgets of the canvas: the image that shows the view buffer (and carries the layer
// frames drawn on it alone), and the area that holds the canvas panel with the frame panels
// and reports its resizes.
#pragma once

#include <QWidget>
#include <functional>

#include "platform/vcl_bitmap.h"

class TCanvasImage : public QWidget {
public:
    explicit TCanvasImage(QWidget* parent);
    // What the screen shows: a copy of the view buffer, with the frames drawn over it.
    TBitmap Picture;

protected:
    void paintEvent(QPaintEvent* event) override;
};

class TCanvasArea : public QWidget {
public:
    explicit TCanvasArea(QWidget* parent) : QWidget(parent) {}
    std::function<void()> OnResize;

protected:
    void resizeEvent(QResizeEvent* event) override;
};
