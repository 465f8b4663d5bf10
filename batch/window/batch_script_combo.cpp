/*
 * Shows the batch commands as a drop-down list with tick boxes and remembers the order of ticking.
 * The model holds the tick boxes and fTicked the order; the itemChanged handler keeps the two in
 * step, whether the change came from a click or from SetChecked. DeselectAll silences that handler
 * and clears both itself. The painted text comes from fTicked instead of a current item.
 */
#include "batch/window/batch_script_combo.h"

#include <QAbstractItemView>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QStandardItemModel>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <algorithm>

#include "batch/batch_commands.h"
#include "shell/services/utility_routines.h"

TBatchScriptCombo::TBatchScriptCombo(QWidget* parent) : QComboBox(parent) {
    setObjectName("BatchScriptCombo");
    setToolTip("Scripts List: select scripts for batch work");
    setMaxVisibleItems(10);
    // A scrolling list of ten lines, as a list box drops down, rather than a menu of all.
    setStyleSheet("QComboBox { combobox-popup: 0; }");
    setMinimumWidth(220);
    fModel = new QStandardItemModel(this);
    for (const char* name : kBatchListEntries) {
        auto* item = new QStandardItem(QString::fromUtf8(name));
        // ItemIsSelectable is left out, so an entry can be ticked but not selected in the list.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setData(Qt::Unchecked, Qt::CheckStateRole);
        fModel->appendRow(item);
    }
    setModel(fModel);
    // A click in the open list ticks the entry and leaves the list open for the next one.
    view()->viewport()->installEventFilter(this);
    connect(fModel, &QStandardItemModel::itemChanged, this, [this](QStandardItem* item) {
        // Set while DeselectAll unticks the entries; it empties the order and sends the signal
        // itself.
        if (fQuiet) return;
        // A tick box changed by the view itself: the order follows.
        const std::string name = item->text().toStdString();
        const bool checked = item->checkState() == Qt::Checked;
        // itemChanged also fires for changes other than the tick, so the name is looked up first
        // and cannot enter the order twice.
        const auto at = std::find(fTicked.begin(), fTicked.end(), name);
        if (checked && at == fTicked.end()) fTicked.push_back(name);
        if (!checked && at != fTicked.end()) fTicked.erase(at);
        update();
        emit TicksChanged();
    });
    PopupMenu = new QMenu(this);
    PopupMenu->setObjectName("PopupMenu_BatchScripts");
    connect(PopupMenu->addAction("&Select All"), &QAction::triggered, this, &TBatchScriptCombo::SelectAll);
    connect(PopupMenu->addAction("&DeSelect All"), &QAction::triggered, this, &TBatchScriptCombo::DeselectAll);
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu->popup(mapToGlobal(at)); });
}

// Ticking Crop and Resize, then unticking and ticking Crop again, gives "Resize,Crop".
std::string TBatchScriptCombo::Text() const {
    std::string text;
    for (const std::string& name : fTicked) text += (text.empty() ? "" : ",") + name;
    return text;
}

// The model returns null for an index outside the list, which counts as not ticked.
bool TBatchScriptCombo::Checked(int index) const {
    const QStandardItem* item = fModel->item(index);
    return item && item->checkState() == Qt::Checked;
}

void TBatchScriptCombo::SetChecked(int index, bool checked) {
    QStandardItem* item = fModel->item(index);
    // Ticking a ticked entry stops here, so it keeps its place in the order.
    if (!item || Checked(index) == checked) return;
    item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);  // the order follows in itemChanged
}

void TBatchScriptCombo::Toggle(int index) { SetChecked(index, !Checked(index)); }

int TBatchScriptCombo::IndexOfEntry(const std::string& name) const {
    for (int i = 0; i < fModel->rowCount(); ++i)
        if (fModel->item(i)->text().toStdString() == name) return i;
    return -1;
}

// Reads the tick boxes rather than the order, and ignores case where IndexOfEntry does not.
bool TBatchScriptCombo::IsTicked(const std::string& name) const {
    for (int i = 0; i < fModel->rowCount(); ++i)
        if (Checked(i) && CompareText(fModel->item(i)->text().toStdString(), name) == 0) return true;
    return false;
}

// Entries already ticked keep their place and the others follow in list order: with B ticked in a
// list A, B, C the order becomes B, A, C.
void TBatchScriptCombo::SelectAll() {
    for (int i = 0; i < fModel->rowCount(); ++i) SetChecked(i, true);
}

// Sends one TicksChanged for the whole list instead of one per entry, and sends it even when
// nothing was ticked.
void TBatchScriptCombo::DeselectAll() {
    {
        fQuiet = true;
        for (int i = 0; i < fModel->rowCount(); ++i) fModel->item(i)->setCheckState(Qt::Unchecked);
        fQuiet = false;
    }
    fTicked.clear();
    update();
    emit TicksChanged();
}

void TBatchScriptCombo::showPopup() {
    // Forgets any earlier press, so the release of the opening click finds no press to go with it.
    fPressed = false;
    QComboBox::showPopup();
}

// Replaces the base painting, which would show the current item, with the ticked names and no
// icon.
void TBatchScriptCombo::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    option.currentText = QString::fromStdString(Text());
    option.currentIcon = QIcon();
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

bool TBatchScriptCombo::eventFilter(QObject* watched, QEvent* event) {
    if (watched == view()->viewport()) {
        // Only a click made in the open list ticks: the release of the click that opened it
        // lands there too.
        if (event->type() == QEvent::MouseButtonPress) {
            fPressed = true;
            // Swallowing press and release keeps them from the combo box's own handling, which
            // would choose the entry and close the list.
            return true;
        }
        if (event->type() == QEvent::MouseButtonRelease) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            const QModelIndex index = view()->indexAt(mouse->position().toPoint());
            // The row under the release counts, not the one pressed: pressing on row 2 and letting
            // go on row 4 toggles row 4. A release below the last entry has no valid index and
            // changes nothing.
            if (fPressed && index.isValid()) Toggle(index.row());
            fPressed = false;
            return true;
        }
    }
    return QComboBox::eventFilter(watched, event);
}
