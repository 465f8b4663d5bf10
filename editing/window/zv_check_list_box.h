// A list of check boxes without scroll bars: the Layers window keeps it level with the text
// grid beside it, which scrolls for both.
#pragma once

#include <QListWidget>

class TZVCheckListBox : public QListWidget {
public:
    explicit TZVCheckListBox(QWidget* parent = nullptr);
    // Appends an item with a check box.
    QListWidgetItem* AddChecked(const QString& text, bool checked);
    bool Checked(int index) const;
    void SetChecked(int index, bool checked);
};
