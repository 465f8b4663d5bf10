/*
 * Adapts Qt's slider and combo box for dialogs by hooking their change signals, popup calls and
 * painting. In the slider and the fixed-item box, Qt emits the same signal for code and for the
 * user, so their setters raise a flag around the Qt call and the connected lambda stays quiet
 * while it is up. The check list keeps its state in the item model's check roles, and its event
 * filter turns clicks and Space into toggles. Where the closed box must show a text other than the
 * current item's, the paint handler swaps it into a style option and leaves the index alone.
 */
#include "platform/widgets/dialog_controls.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStandardItemModel>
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
    // The signal arrives inside setValue, so the flag has to be up before the call and down right
    // after it.
    fSettingByCode = true;
    setValue(position);
    fSettingByCode = false;
    return true;
}

void TZvSlider::SetRange(int32_t min, int32_t max) {
    fSettingByCode = true;
    // A maximum below the minimum collapses the range: 10 and 5 give 10 to 10. The flag is needed
    // here too, since a moved position emits valueChanged.
    setRange(min, std::max(min, max));  // QSlider moves the position to the nearer end
    fSettingByCode = false;
}

TDropDownComboBox::TDropDownComboBox(QWidget* parent) : QComboBox(parent) {}

void TDropDownComboBox::showPopup() {
    if (OnDropDown) OnDropDown();
    QComboBox::showPopup();
}

void TDropDownComboBox::hidePopup() {
    // The zero timer runs its lambda once control is back in the event loop. With this as its
    // context, the call is dropped if the box is destroyed first.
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
    // An index past the end clears the choice: with three items, 3 becomes -1, and the box then
    // paints item 0.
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
    // Only the painted text changes; currentIndex stays -1, so ItemIndex still tells that nothing
    // was chosen.
    option.currentText = itemText(0);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

TCheckedComboBox::TCheckedComboBox(QWidget* parent) : QComboBox(parent) {
    // The list's own release would choose an item and close it; here a release toggles.
    view()->viewport()->installEventFilter(this);
    // Mouse events reach the list's viewport but key events reach the view itself, so both are
    // filtered.
    view()->installEventFilter(this);
    setCurrentIndex(-1);
}

void TCheckedComboBox::AddCheckItems(const QStringList& captions) {
    auto* items = qobject_cast<QStandardItemModel*>(model());
    for (const QString& caption : captions) {
        auto* item = new QStandardItem(caption);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        // An item draws a check box only once it has check state data, so the unchecked state is
        // stored explicitly.
        item->setData(Qt::Unchecked, Qt::CheckStateRole);
        items->appendRow(item);
    }
    // Qt makes the first item added to an empty combo box current; this takes that back.
    setCurrentIndex(-1);
}

bool TCheckedComboBox::Checked(int32_t index) const {
    // An index without an item yields an empty variant, which reads as 0 and so as unchecked.
    return itemData(index, Qt::CheckStateRole).toInt() == Qt::Checked;
}

void TCheckedComboBox::SetChecked(int32_t index, bool on) {
    if (index < 0 || index >= count()) return;
    setItemData(index, on ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
    // The closed box shows the captions of the checked items, which need not include a current
    // one, so the repaint is asked for here.
    update();
}

void TCheckedComboBox::showPopup() {
    fPressedInList = false;
    QComboBox::showPopup();
}

void TCheckedComboBox::Toggle(int32_t index) {
    // A click below the last item or a list without a highlighted row arrives as -1 and ends here.
    if (index < 0 || index >= count()) return;
    const bool on = !Checked(index);
    // The state is stored before the callback runs, so a handler that calls Checked sees the new
    // value.
    SetChecked(index, on);
    if (OnCheckChange) OnCheckChange(index, on);
}

bool TCheckedComboBox::eventFilter(QObject* watched, QEvent* event) {
    if (watched == view()->viewport() &&
        (event->type() == QEvent::MouseButtonRelease || event->type() == QEvent::MouseButtonPress ||
         event->type() == QEvent::MouseButtonDblClick)) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Other buttons are swallowed, so they neither toggle an item nor reach the list's own
        // handling.
        if (mouse->button() != Qt::LeftButton) return true;
        // The release of the click that opened the list lands on an item without a press
        // in the list: it checks nothing.
        if (event->type() != QEvent::MouseButtonRelease)
            fPressedInList = true;
        else if (fPressedInList)
            Toggle(view()->indexAt(mouse->position().toPoint()).row());
        return true;
    }
    if (watched == view() && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space) {
        Toggle(view()->currentIndex().row());
        return true;
    }
    return QComboBox::eventFilter(watched, event);
}

void TCheckedComboBox::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    QStringList checked;
    // With items A, B and C and the first and third checked, the box shows "A,C"; with none
    // checked it is blank.
    for (int32_t i = 0; i < count(); ++i)
        if (Checked(i)) checked << itemText(i);
    option.currentText = checked.join(",");
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}
