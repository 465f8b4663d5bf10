// The HSV colour picker of the colour page and of the dialogs that choose a colour: the hue
// round a ring, and inside it a square with the saturation growing to the right and the
// value growing upwards. It reports a change only when the user makes one: a colour set from
// code is silent, so that a form can follow the current colour without running its handlers.
#pragma once

#include <QImage>
#include <QWidget>
#include <cstdint>
#include <functional>

#include "platform/colors.h"

class THSVColorWheel : public QWidget {
    Q_OBJECT
public:
    explicit THSVColorWheel(QWidget* parent = nullptr);
    TColor SelectedColor() const { return fColor; }
    // Silent. A grey keeps the hue the picker had, so the square still shows that hue.
    void SetSelectedColor(TColor color);
    double Hue() const { return fHue; }  // degrees, 0 .. 360 (excluded)
    double Saturation() const { return fSaturation; }
    double Value() const { return fValue; }

    // Where the parts lie at the current size: the ring between the two radii round the
    // centre, the square inside it.
    QPointF Centre() const;
    double OuterRadius() const;
    double InnerRadius() const;
    QRectF SquareRect() const;
    // The middle of the ring at a hue (degrees; 0 at the right, counter-clockwise).
    QPointF RingPoint(double hue) const;
    // The point of the square that stands for a saturation and a value (each 0 .. 1).
    QPointF SquarePoint(double saturation, double value) const;

    // The colour a press at the point chooses; false where a press does nothing (the
    // corners and the gap between ring and square).
    bool ColorAt(const QPointF& point, TColor& color) const;
    // What a press at the point does: the colour it chooses becomes the selection, reported
    // when it differs.
    void PickAt(const QPointF& point);

    // The user changed the colour: a press, or a drag with the left or middle button.
    std::function<void()> OnChange;
    // A button was released after a press on the picker, wherever the pointer now is.
    std::function<void(Qt::MouseButton button, const QPoint& at)> OnMouseUp;

    QSize sizeHint() const override { return {124, 124}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    enum class TPart { None, Ring, Square };
    TPart PartAt(const QPointF& point) const;
    // The hue, saturation and value a point gives when taken as a point of the part: the
    // ring takes the angle from anywhere, the square the nearest point inside it.
    void ValuesAt(TPart part, const QPointF& point, double& hue, double& saturation, double& value) const;
    void Choose(double hue, double saturation, double value);
    void RebuildRing();
    void RebuildSquare();
    TColor fColor = 0;
    double fHue = 0, fSaturation = 0, fValue = 0;
    TPart fDragging = TPart::None;
    QImage fRing, fSquare;
    double fSquareHue = -1;
};
