#include "platform/widgets/dialog_controls.h"

#include <QColor>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

QColor ToQColor(TColor c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }
TColor FromQColor(const QColor& q) {
    return static_cast<TColor>(q.red()) | static_cast<TColor>(q.green()) << 8 | static_cast<TColor>(q.blue()) << 16;
}

}  // namespace

TZvSlider::TZvSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent) {
    setRange(0, 100);
    connect(this, &QSlider::valueChanged, this, [this] {
        if (!fSettingByCode && OnChange) OnChange();
    });
}

bool TZvSlider::SetPosition(int32_t position) {
    if (position < minimum() || position > maximum()) return false;
    fSettingByCode = true;
    setValue(position);
    fSettingByCode = false;
    return true;
}

void TZvSlider::SetRange(int32_t min, int32_t max) {
    fSettingByCode = true;
    setRange(min, std::max(min, max));  // QSlider moves the position to the nearer end
    fSettingByCode = false;
}

TZvComboBox::TZvComboBox(QWidget* parent) : QComboBox(parent) {
    connect(this, &QComboBox::currentIndexChanged, this, [this] {
        if (!fSettingByCode && OnChange) OnChange();
    });
}

void TZvComboBox::SetItemIndex(int32_t index) {
    fSettingByCode = true;
    setCurrentIndex(index >= count() ? -1 : index);
    fSettingByCode = false;
}

void TZvComboBox::paintEvent(QPaintEvent* event) {
    if (currentIndex() >= 0 || count() == 0) {
        QComboBox::paintEvent(event);
        return;
    }
    // Nothing chosen yet: the first item shows.
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    option.currentText = itemText(0);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

THSVColorWheel::THSVColorWheel(QWidget* parent) : QWidget(parent) {
    setMinimumSize(60, 60);
    setCursor(Qt::CrossCursor);
}

void THSVColorWheel::SetSelectedColor(TColor color) {
    fColor = color & 0xFFFFFF;
    // Black would darken the whole wheel to black, leaving nothing to pick: it shows at full value.
    const double value = fColor == 0 ? 1.0 : ToQColor(fColor).valueF();
    if (value != fValue) {
        fValue = value;
        fWheel = {};
    }
    update();
}

bool THSVColorWheel::ColorAt(const QPoint& point, TColor& color) const {
    const double radius = std::min(width(), height()) / 2.0 - 2;
    if (radius <= 0) return false;
    const double dx = point.x() - width() / 2.0, dy = height() / 2.0 - point.y();
    const double distance = std::hypot(dx, dy) / radius;
    if (distance > 1) return false;
    double hue = std::atan2(dy, dx) * 180 / std::numbers::pi;
    if (hue < 0) hue += 360;
    color = FromQColor(QColor::fromHsvF(static_cast<float>(std::min(hue, 359.999) / 360), static_cast<float>(distance),
                                        static_cast<float>(fValue)));
    return true;
}

void THSVColorWheel::RebuildWheel() {
    fWheel = QImage(size(), QImage::Format_ARGB32);
    fWheel.fill(Qt::transparent);
    for (int y = 0; y < height(); ++y)
        for (int x = 0; x < width(); ++x) {
            TColor c;
            if (ColorAt({x, y}, c)) fWheel.setPixel(x, y, ToQColor(c).rgb());
        }
}

void THSVColorWheel::resizeEvent(QResizeEvent*) { fWheel = {}; }

void THSVColorWheel::paintEvent(QPaintEvent*) {
    if (fWheel.size() != size()) RebuildWheel();
    QPainter painter(this);
    painter.drawImage(0, 0, fWheel);
    // The chosen colour's place: a small ring.
    const QColor chosen = ToQColor(fColor);
    const double radius = std::min(width(), height()) / 2.0 - 2;
    const double hue = std::max(0.0, static_cast<double>(chosen.hsvHueF())) * 2 * std::numbers::pi;
    const QPointF at(width() / 2.0 + std::cos(hue) * chosen.hsvSaturationF() * radius,
                     height() / 2.0 - std::sin(hue) * chosen.hsvSaturationF() * radius);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::black, 1));
    painter.drawEllipse(at, 4, 4);
    painter.setPen(QPen(Qt::white, 1));
    painter.drawEllipse(at, 5, 5);
}

void THSVColorWheel::PickAt(const QPoint& point) {
    TColor c;
    if (!ColorAt(point, c) || c == fColor) return;
    fColor = c;
    update();
    if (OnChange) OnChange();
}

void THSVColorWheel::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) PickAt(event->position().toPoint());
}

void THSVColorWheel::mouseMoveEvent(QMouseEvent* event) {
    if (event->buttons() & Qt::LeftButton) PickAt(event->position().toPoint());
}
