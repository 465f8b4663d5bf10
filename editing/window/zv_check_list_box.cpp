/*
 * Fills a list with checkable rows, hides both scroll bars, and reads or sets a row's tick by its
 * index.
 */
#include "editing/window/zv_check_list_box.h"

TZVCheckListBox::TZVCheckListBox(QWidget* parent) : QListWidget(parent) {
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

QListWidgetItem* TZVCheckListBox::AddChecked(const QString& text, bool checked) {
    // Passing the list as parent appends the entry and gives the list ownership of it.
    auto* entry = new QListWidgetItem(text, this);
    entry->setFlags(entry->flags() | Qt::ItemIsUserCheckable);
    entry->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    return entry;
}

// An index without a row gives a null item, which counts as unchecked.
bool TZVCheckListBox::Checked(int index) const {
    const QListWidgetItem* entry = item(index);
    return entry && entry->checkState() == Qt::Checked;
}

void TZVCheckListBox::SetChecked(int index, bool checked) {
    if (QListWidgetItem* entry = item(index)) entry->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}
