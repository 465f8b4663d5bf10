// The controls the image dialogs share: a slider with the track bar's rules, a combo box that
// tells when its list opens and closes, a combo box whose "nothing chosen" acts as its
// first item, and a drop-down list of check boxes (the HSV colour picker is in hsv_box.h).
// Each reports a change only when the user makes it: a position or index set from code is
// silent, so that a dialog can set its controls without running its previews.
#pragma once

#include <QComboBox>
#include <QSlider>
#include <cstdint>
#include <functional>

#include "platform/colors.h"

// A horizontal slider. A position outside the range is refused; a new range keeps the
// position when it still lies in it and moves it to the nearer end otherwise.
class TZvSlider : public QSlider {
    Q_OBJECT
public:
    explicit TZvSlider(QWidget* parent = nullptr);
    int32_t Position() const { return value(); }
    // False, and nothing changes, for a position outside the range.
    bool SetPosition(int32_t position);
    int32_t Min() const { return minimum(); }
    int32_t Max() const { return maximum(); }
    void SetRange(int32_t min, int32_t max);
    // The user moved the slider (by mouse, wheel or keys).
    std::function<void()> OnChange;

private:
    bool fSettingByCode = false;
};

// A combo box that says when its list opens and when it has closed again: OnCloseUp comes
// after the choice made in the list, if any, has been reported.
class TDropDownComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit TDropDownComboBox(QWidget* parent = nullptr);
    std::function<void()> OnDropDown;
    std::function<void()> OnCloseUp;
    void showPopup() override;
    void hidePopup() override;
};

// A combo box of fixed items that starts with nothing chosen (index -1) but shows its first
// item then, and wherever its index is read, -1 counts as 0.
class TZvComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit TZvComboBox(QWidget* parent = nullptr);
    // The index as set, -1 while nothing has been chosen.
    int32_t ItemIndex() const { return currentIndex(); }
    // The item that counts: -1 as 0.
    int32_t EffectiveIndex() const { return currentIndex() < 0 ? 0 : currentIndex(); }
    void SetItemIndex(int32_t index);
    std::function<void()> OnChange;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool fSettingByCode = false;
};

// A drop-down list whose items are check boxes. A click on an item in the open list checks or
// unchecks it and leaves the list open, so several can be checked in one go; Space does the
// same for the highlighted item. The closed box shows the checked items' captions.
class TCheckedComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit TCheckedComboBox(QWidget* parent = nullptr);
    // Appends unchecked items.
    void AddCheckItems(const QStringList& captions);
    bool Checked(int32_t index) const;
    // Silent: OnCheckChange reports the user's clicks only.
    void SetChecked(int32_t index, bool on);
    // The item whose check mark the user changed, and its new state.
    std::function<void(int32_t index, bool on)> OnCheckChange;
    void showPopup() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void Toggle(int32_t index);
    bool fPressedInList = false;
};
