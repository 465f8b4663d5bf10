#include "platform/widgets/dialog_controls.h"

#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QTimer>
#include <algorithm>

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

TDropDownComboBox::TDropDownComboBox(QWidget* parent) : QComboBox(parent) {}

void TDropDownComboBox::showPopup() {
    if (OnDropDown) OnDropDown();
    QComboBox::showPopup();
}

void TDropDownComboBox::hidePopup() {
    QComboBox::hidePopup();
    // A click on an item closes the list first and reports the item after that.
    QTimer::singleShot(0, this, [this] {
        if (OnCloseUp) OnCloseUp();
    });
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
