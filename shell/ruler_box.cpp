/*
 * Paints a horizontal or vertical ruler with ticks, numbers and a red position marker. SetScale
 * and SetMarker just store their values and request a repaint; paintEvent then works out
 * everything from that state, using PixelOf to turn units into pixels along the ruler.
 */
#include "shell/ruler_box.h"

#include <QPainter>
#include <cmath>

TRulerBox::TRulerBox(Qt::Orientation orientation, QWidget* parent) : QWidget(parent), fOrientation(orientation) {
    // Qt no longer clears the background, so paintEvent must fill the whole rectangle first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TRulerBox::SetScale(const TRulerAxis& scale) {
    fScale = scale;
    update();
}

void TRulerBox::SetMarker(double units) {
    // Testing fMarkerShown lets the first marker through even when it equals the initial fMarker.
    if (fMarkerShown && units == fMarker) return;
    fMarker = units;
    fMarkerShown = true;
    update();
}

// With Origin 100 and 2 dots per unit, 130 lies at pixel 60.
double TRulerBox::PixelOf(double units) const { return (units - fScale.Origin) * fScale.DotsPerUnit; }

void TRulerBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const bool horizontal = fOrientation == Qt::Horizontal;
    const int length = horizontal ? width() : height();
    const int thickness = horizontal ? height() : width();
    painter.fillRect(rect(), QColor(236, 236, 230));
    painter.setPen(QColor(120, 120, 120));
    // The edge that faces the picture.
    if (horizontal) painter.drawLine(0, 0, width() - 1, 0);
    else painter.drawLine(0, 0, 0, height() - 1);

    const double dpu = fScale.DotsPerUnit;
    // At least 1, so the loop advances and the remainder below never divides by zero.
    const int32_t tick = std::max(fScale.TickSpacing, 1), label = std::max(fScale.LabelSpacing, 1);
    // Ticks closer than three pixels would blur into a bar: the labels alone are drawn then.
    const bool ticks = dpu > 0 && tick * dpu >= 3;
    const int32_t step = ticks ? tick : label;
    if (dpu > 0 && step * dpu >= 3) {
        QFont font = painter.font();
        font.setPixelSize(std::max(8, thickness / 2 - 2));
        painter.setFont(font);
        painter.setPen(QColor(40, 40, 40));
        // Starts on a multiple of step at or before the origin: origin -7 with step 5 gives -10.
        const double first = std::floor(fScale.Origin / step) * step;
        for (double u = first;; u += step) {
            const double p = PixelOf(u);
            if (p >= length) break;
            if (p < 0) continue;
            const auto value = static_cast<long long>(std::llround(u));
            // With labels every 10, 20 gets a number and a long mark, 15 a short one.
            const bool labelled = value % label == 0;
            const int mark = labelled ? thickness * 2 / 3 : thickness / 3;
            const int at = static_cast<int>(std::lround(p));
            if (horizontal) painter.drawLine(at, 0, at, mark);
            else painter.drawLine(0, at, mark, at);
            if (!labelled) continue;
            const QString text = QString::number(value);
            if (horizontal) {
                painter.drawText(at + 2, thickness - 2, text);
            } else {
                // Saved and restored so the rotation does not affect the next ticks.
                painter.save();
                // Turned a quarter to the right, the letters stand toward the ruler's outer edge.
                painter.translate(thickness - painter.fontMetrics().ascent() - 1, at + 2);
                painter.rotate(90);
                painter.drawText(0, 0, text);
                painter.restore();
            }
        }
    }
    // Drawn last, so it lies over the ticks and numbers.
    if (fMarkerShown) {
        const int at = static_cast<int>(std::lround(PixelOf(fMarker)));
        painter.setPen(QColor(220, 0, 0));
        if (horizontal) painter.drawLine(at, 0, at, thickness);
        else painter.drawLine(0, at, thickness, at);
    }
}
