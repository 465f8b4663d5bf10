// The controls the image dialogs share: a slider with the track bar's rules, a combo box
// whose "nothing chosen" acts as its first item, and an HSV colour wheel. Each reports a
// change only when the user makes it: a position, index or colour set from code is silent,
// so that a dialog can set its controls without running its previews.
#pragma once

#include <QComboBox>
#include <QImage>
#include <QSlider>
#include <QWidget>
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

// A colour wheel: hue round the circle, saturation from the centre out, and the value of
// the colour last set (full value for black). A click or a drag picks the colour under the
// mouse.
class THSVColorWheel : public QWidget {
    Q_OBJECT
public:
    explicit THSVColorWheel(QWidget* parent = nullptr);
    TColor SelectedColor() const { return fColor; }
    void SetSelectedColor(TColor color);
    // The colour at a point of the widget; false outside the wheel.
    bool ColorAt(const QPoint& point, TColor& color) const;
    // What a click at the point does: its colour becomes the selection and is reported.
    void PickAt(const QPoint& point);
    std::function<void()> OnChange;
    QSize sizeHint() const override { return {120, 120}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void RebuildWheel();
    TColor fColor = 0x0000FF;
    double fValue = 1;
    QImage fWheel;
};
