// A small frame of nine toggle buttons in a 3 by 3 grid that picks an anchor or a direction.
// Only one button is down at a time. Anchor numbers are not in grid order: 0 top-left,
// 1 top-right, 2 centre, 3 bottom-left, 4 bottom-right, 5 top, 6 bottom, 7 right, 8 left.
#pragma once

#include <QFrame>
#include <QToolButton>
#include <array>
#include <cstdint>
#include <functional>

class QButtonGroup;

class TFrameButtons : public QFrame {
    Q_OBJECT
public:
    explicit TFrameButtons(QWidget* parent = nullptr);

    QToolButton* SpeedButton_TL;
    QToolButton* SpeedButton_T;
    QToolButton* SpeedButton_TR;
    QToolButton* SpeedButton_L;
    QToolButton* SpeedButton_Center;
    QToolButton* SpeedButton_R;
    QToolButton* SpeedButton_BL;
    QToolButton* SpeedButton_B;
    QToolButton* SpeedButton_BR;

    uint8_t Anchor = 2;
    // Fires after a click on any of the nine buttons has set the anchor.
    std::function<void()> OnAnchorChange;

    // Takes the anchor from the buttons as they stand (after a host has pressed one from
    // code): the first one down, looked for in the order centre, BL, BR, TL, TR, B, R, T, L.
    void Loaded();
    // Presses button n and makes n the anchor; anything outside 0..8 changes nothing.
    void SetAnchor(int32_t n);
    // The button of anchor number n (0..8), nullptr otherwise.
    QToolButton* ButtonOfAnchor(int32_t n) const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

public slots:
    void SpeedButton_CenterClick();

private:
    std::array<QToolButton*, 9> fByAnchor{};
    QButtonGroup* fGroup;
};
