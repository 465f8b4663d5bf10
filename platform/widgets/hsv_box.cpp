/*
 * Draws the colour wheel and turns pointer positions into colours. The geometry methods derive
 * everything from the widget's current size, and both painting and hit testing use them, so what
 * is drawn and what is picked agree. A press finds its part, ValuesAt converts the point to hue,
 * saturation and value, and Choose stores these and reports a changed colour. The three values are
 * kept beside the packed colour because black and greys cannot hold a hue. The ring and square are
 * cached images: a resize drops both, and a new hue makes the square be redrawn.
 */
#include "platform/widgets/hsv_box.h"

#include <QColor>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// TColor keeps red in the lowest byte and blue in the third: 0xFF8000 is red 0, green 128, blue
// 255.
QColor ToQColor(TColor c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }
TColor FromQColor(const QColor& q) {
    return static_cast<TColor>(q.red()) | static_cast<TColor>(q.green()) << 8 | static_cast<TColor>(q.blue()) << 16;
}

TColor HsvColor(double hue, double saturation, double value) {
    // Qt takes the hue as a fraction of the circle. The clamp keeps it just short of a full turn,
    // so 360 becomes 359.999.
    return FromQColor(QColor::fromHsvF(static_cast<float>(std::clamp(hue, 0.0, 359.999) / 360),
                                       static_cast<float>(std::clamp(saturation, 0.0, 1.0)),
                                       static_cast<float>(std::clamp(value, 0.0, 1.0))));
}

bool Picks(Qt::MouseButtons buttons) { return buttons & (Qt::LeftButton | Qt::MiddleButton); }

}  // namespace

THSVColorWheel::THSVColorWheel(QWidget* parent) : QWidget(parent) {
    setMinimumSize(32, 32);
    setCursor(Qt::CrossCursor);
}

void THSVColorWheel::SetSelectedColor(TColor color) {
    fColor = color & 0xFFFFFF;
    const QColor q = ToQColor(fColor);
    // Qt reports a negative hue for colours without one, and the earlier hue is kept then.
    if (q.hsvHueF() >= 0) fHue = q.hsvHueF() * 360.0;
    fSaturation = q.hsvSaturationF();
    fValue = q.valueF();
    update();
}

QPointF THSVColorWheel::Centre() const { return {width() / 2.0, height() / 2.0}; }

// The margin of 1 leaves room for the ring's soft edge; at 124 by 124 the radius is 62 - 1 = 61.
double THSVColorWheel::OuterRadius() const { return std::max(1.0, std::min(width(), height()) / 2.0 - 1); }

double THSVColorWheel::InnerRadius() const {
    const double outer = OuterRadius();
    // The ring is a fifth of the radius wide but at least 6 pixels: a radius of 61 gives 12, so
    // the inner one is 49.
    return outer - std::max(6.0, std::round(outer * 0.2));
}

QRectF THSVColorWheel::SquareRect() const {
    // The half diagonal is the inner radius less 2, so the corners stop short of the ring. An
    // inner radius of 49 gives 47 / 1.414, about 33.2, for half a side.
    const double half = std::max(1.0, (InnerRadius() - 2) / std::numbers::sqrt2);
    const QPointF c = Centre();
    return {c.x() - half, c.y() - half, 2 * half, 2 * half};
}

QPointF THSVColorWheel::RingPoint(double hue) const {
    const double r = (OuterRadius() + InnerRadius()) / 2, a = hue * std::numbers::pi / 180;
    // Widget y grows downwards, so the sine is negated to put 90 degrees at the top.
    return Centre() + QPointF(std::cos(a) * r, -std::sin(a) * r);
}

QPointF THSVColorWheel::SquarePoint(double saturation, double value) const {
    const QRectF s = SquareRect();
    return {s.left() + saturation * s.width(), s.top() + (1 - value) * s.height()};
}

THSVColorWheel::TPart THSVColorWheel::PartAt(const QPointF& point) const {
    const QPointF d = point - Centre();
    const double distance = std::hypot(d.x(), d.y());
    if (distance <= OuterRadius() && distance >= InnerRadius()) return TPart::Ring;
    const QRectF s = SquareRect();
    if (point.x() >= s.left() && point.x() <= s.right() && point.y() >= s.top() && point.y() <= s.bottom())
        return TPart::Square;
    return TPart::None;
}

void THSVColorWheel::ValuesAt(TPart part, const QPointF& point, double& hue, double& saturation, double& value) const {
    // The three outputs start from the current values, so a part changes only what it governs and
    // callers may pass uninitialised variables.
    hue = fHue;
    saturation = fSaturation;
    value = fValue;
    if (part == TPart::Ring) {
        const QPointF d = point - Centre();
        // The exact centre has no angle, so a ring drag crossing it keeps the current values.
        if (d.x() == 0 && d.y() == 0) return;
        hue = std::atan2(-d.y(), d.x()) * 180 / std::numbers::pi;
        // The arc tangent runs from -180 to 180: a point straight below the centre gives -90 and
        // becomes 270.
        if (hue < 0) hue += 360;
        // A tiny negative angle plus 360 can round to 360 itself, which is the same hue as 0.
        if (hue >= 360) hue = 0;
        // A hue given to a colour without one (black, white, a grey) would change nothing:
        // it takes the full colour of that hue instead.
        if (saturation <= 0) saturation = 1;
        if (value <= 0) value = 1;
    } else if (part == TPart::Square) {
        const QRectF s = SquareRect();
        // Clamping lets a drag that leaves the square slide along its nearest edge.
        saturation = std::clamp((point.x() - s.left()) / s.width(), 0.0, 1.0);
        value = std::clamp(1 - (point.y() - s.top()) / s.height(), 0.0, 1.0);
    }
}

bool THSVColorWheel::ColorAt(const QPointF& point, TColor& color) const {
    const TPart part = PartAt(point);
    if (part == TPart::None) return false;
    double h, s, v;
    ValuesAt(part, point, h, s, v);
    color = HsvColor(h, s, v);
    return true;
}

void THSVColorWheel::Choose(double hue, double saturation, double value) {
    fHue = hue;
    fSaturation = saturation;
    fValue = value;
    const TColor c = HsvColor(hue, saturation, value);
    // The repaint comes before the comparison because the markers can move while the colour stays:
    // along the bottom edge of the square each point is black.
    update();
    if (c == fColor) return;
    // The colour is stored first, so a handler that asks for SelectedColor gets the new one.
    fColor = c;
    if (OnChange) OnChange();
}

void THSVColorWheel::PickAt(const QPointF& point) {
    const TPart part = PartAt(point);
    if (part == TPart::None) return;
    double h, s, v;
    ValuesAt(part, point, h, s, v);
    Choose(h, s, v);
}

void THSVColorWheel::mousePressEvent(QMouseEvent* event) {
    if (!Picks(event->button())) return;
    // A press in the gap or a corner stores None, so moving from there onto the ring picks
    // nothing.
    fDragging = PartAt(event->position());
    PickAt(event->position());
}

void THSVColorWheel::mouseMoveEvent(QMouseEvent* event) {
    // A drag stays with the part it started on, also beyond its edge.
    if (fDragging == TPart::None || !Picks(event->buttons())) return;
    double h, s, v;
    ValuesAt(fDragging, event->position(), h, s, v);
    Choose(h, s, v);
}

void THSVColorWheel::mouseReleaseEvent(QMouseEvent* event) {
    // The event's buttons are those still held, so with left and middle both down the drag ends
    // when the second is released.
    if (!(event->buttons() & (Qt::LeftButton | Qt::MiddleButton))) fDragging = TPart::None;
    if (OnMouseUp) OnMouseUp(event->button(), event->position().toPoint());
}

void THSVColorWheel::resizeEvent(QResizeEvent*) {
    fRing = {};
    // The square must be dropped here, since painting otherwise compares only its hue and would
    // stretch an image made for the old size.
    fSquare = {};
}

void THSVColorWheel::RebuildRing() {
    fRing = QImage(size(), QImage::Format_ARGB32_Premultiplied);
    fRing.fill(Qt::transparent);
    const QPointF c = Centre();
    const double outer = OuterRadius(), inner = InnerRadius();
    for (int y = 0; y < height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(fRing.scanLine(y));
        for (int x = 0; x < width(); ++x) {
            // Distances are measured from pixel centres, hence the half pixel.
            const double dx = x + 0.5 - c.x(), dy = y + 0.5 - c.y();
            const double d = std::hypot(dx, dy);
            // The extra half pixel on each side is where the edge fades: with an outer radius of
            // 61, cover is 1 at 60.5, a half at 61 and 0 at 61.5.
            if (d > outer + 0.5 || d < inner - 0.5) continue;
            double hue = std::atan2(-dy, dx) * 180 / std::numbers::pi;
            if (hue < 0) hue += 360;
            // Smooth edges: the pixel's share of the ring.
            const double cover = std::clamp(std::min(outer + 0.5 - d, d - inner + 0.5), 0.0, 1.0);
            QColor q = ToQColor(HsvColor(hue, 1, 1));
            q.setAlphaF(static_cast<float>(cover));
            // The image format stores premultiplied colour, so the alpha must be multiplied in
            // before the pixel is written.
            line[x] = qPremultiply(q.rgba());
        }
    }
}

void THSVColorWheel::RebuildSquare() {
    const QRect s = SquareRect().toAlignedRect();
    fSquare = QImage(std::max(1, s.width()), std::max(1, s.height()), QImage::Format_RGB32);
    for (int y = 0; y < fSquare.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(fSquare.scanLine(y));
        // Row 0 is the top and nearly full value; in an image 67 rows high it is 1 - 0.5 / 67,
        // about 0.993.
        const double value = 1 - (y + 0.5) / fSquare.height();
        for (int x = 0; x < fSquare.width(); ++x)
            line[x] = ToQColor(HsvColor(fHue, (x + 0.5) / fSquare.width(), value)).rgb();
    }
    fSquareHue = fHue;
}

void THSVColorWheel::paintEvent(QPaintEvent*) {
    if (fRing.size() != size()) RebuildRing();
    // Saturation and value only move a marker, so a drag within the square reuses the image. The
    // initial fSquareHue of -1 matches no real hue.
    if (fSquare.isNull() || fSquareHue != fHue) RebuildSquare();
    QPainter painter(this);
    painter.drawImage(0, 0, fRing);
    const QRectF square = SquareRect();
    // The image has whole-pixel sides while the square's may be fractional, so it is scaled to fit
    // the exact rectangle the markers and hit test use.
    painter.drawImage(square, fSquare);
    painter.setRenderHint(QPainter::Antialiasing);
    // The hue's place on the ring, and the colour's place in the square: rings that show on
    // light and dark colours alike.
    const auto marker = [&painter](const QPointF& at) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(Qt::black, 1));
        painter.drawEllipse(at, 4, 4);
        painter.setPen(QPen(Qt::white, 1));
        painter.drawEllipse(at, 5, 5);
    };
    marker(RingPoint(fHue));
    marker(SquarePoint(fSaturation, fValue));
}
