// A picture shown at a zoom in a scroll box, for windows that let the user look at a
// picture and pick one of its pixels: the wheel zooms, dragging scrolls, and the pointer is
// reported in the picture's own pixels.
#pragma once

#include <QImage>
#include <QScrollArea>
#include <functional>

class TBitmap;

class TPictureZoomView : public QScrollArea {
    Q_OBJECT
public:
    // What the mouse does on the view: nothing (a pick), zoom and scroll, or scroll only.
    enum class TInteraction { None, ZoomScroll, Scroll };

    explicit TPictureZoomView(QWidget* parent = nullptr);
    // Shows a copy of the 24-bit picture.
    void SetPicture(const TBitmap& picture);
    const QImage& Picture() const { return fImage; }
    // Zoom in percent (at least 1).
    void SetZoom(int32_t percent);
    int32_t Zoom() const { return fZoom; }
    TInteraction Interaction = TInteraction::ZoomScroll;
    // The picture pixel under a point of the viewport.
    QPoint ToPicture(const QPoint& viewportPoint) const;
    // Told every move and release over the picture, in picture pixels.
    std::function<void(int32_t x, int32_t y)> OnMouseMove;
    std::function<void(int32_t x, int32_t y)> OnMouseUp;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Resize();
    QImage fImage;
    int32_t fZoom = 100;
    QWidget* fCanvas = nullptr;
    QPoint fDragStart;
    bool fDragging = false;
};
