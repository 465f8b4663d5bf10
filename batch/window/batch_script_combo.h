// The batch list of the batch tool bar: a drop-down list with a tick box per command. Its
// text is the ticked names joined by ",", in the order they were ticked, which is the order
// the run executes them in.
#pragma once

#include <QComboBox>
#include <string>
#include <vector>

class QMenu;
class QStandardItemModel;

class TBatchScriptCombo : public QComboBox {
    Q_OBJECT
public:
    explicit TBatchScriptCombo(QWidget* parent = nullptr);

    // The ticked names, in tick order.
    const std::vector<std::string>& Ticked() const { return fTicked; }
    std::string Text() const;
    bool Checked(int index) const;
    // Ticks or unticks an entry; a new tick goes to the end of the order.
    void SetChecked(int index, bool checked);
    // The entry whose text equals name exactly, -1 when none.
    int IndexOfEntry(const std::string& name) const;
    // True when an entry equal to name (case ignored) is ticked.
    bool IsTicked(const std::string& name) const;
    void SelectAll();
    void DeselectAll();
    QStandardItemModel* Items() const { return fModel; }
    QMenu* PopupMenu = nullptr;
    void showPopup() override;

signals:
    void TicksChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Toggle(int index);
    QStandardItemModel* fModel;
    std::vector<std::string> fTicked;
    bool fQuiet = false;
    bool fPressed = false;
};
