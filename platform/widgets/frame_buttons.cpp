/*
 * Builds the nine-button anchor picker from a table and keeps the pressed button and the anchor
 * number in step. The anchor number is the key throughout: it is the button's id in the exclusive
 * group and its index in the lookup array. A click travels from the button through the shared slot
 * to the anchor and then to the callback, while a change from code presses the button without
 * calling back.
 */
#include "platform/widgets/frame_buttons.h"

#include <QButtonGroup>

namespace {

constexpr int32_t kButtonSize = 23;
// Cells repeat every 24 pixels, so the third column starts at 48 and ends at 71.
constexpr int32_t kGap = 1;

struct TButtonPlace {
    int32_t anchor, column, row;
    const char* glyph;
    const char* name;
};

// Grid places and glyphs of the nine anchors, in anchor-number order.
constexpr TButtonPlace kPlaces[9] = {
    {0, 0, 0, "\u2196", "SpeedButton_TL"},     {1, 2, 0, "\u2197", "SpeedButton_TR"},
    {2, 1, 1, "\u25CF", "SpeedButton_Center"}, {3, 0, 2, "\u2199", "SpeedButton_BL"},
    {4, 2, 2, "\u2198", "SpeedButton_BR"},     {5, 1, 0, "\u2191", "SpeedButton_T"},
    {6, 1, 2, "\u2193", "SpeedButton_B"},      {7, 2, 1, "\u2192", "SpeedButton_R"},
    {8, 0, 1, "\u2190", "SpeedButton_L"},
};

// The order in which a loaded frame looks for the button that is down.
constexpr int32_t kLoadOrder[9] = {2, 3, 4, 0, 1, 6, 7, 5, 8};

}  // namespace

TFrameButtons::TFrameButtons(QWidget* parent) : QFrame(parent), fGroup(new QButtonGroup(this)) {
    fGroup->setExclusive(true);
    for (const TButtonPlace& place : kPlaces) {
        auto* button = new QToolButton(this);
        button->setObjectName(QString::fromLatin1(place.name));
        button->setCheckable(true);
        button->setAutoRaise(true);
        button->setText(QString::fromUtf8(place.glyph));
        button->setGeometry(place.column * (kButtonSize + kGap), place.row * (kButtonSize + kGap),
                            kButtonSize, kButtonSize);
        // The anchor doubles as the group id, which the click slot reads back to learn which
        // button was pressed.
        fGroup->addButton(button, place.anchor);
        fByAnchor[static_cast<size_t>(place.anchor)] = button;
        // The clicked signal does not come from setChecked, so presses made from code leave
        // OnAnchorChange quiet.
        connect(button, &QToolButton::clicked, this, &TFrameButtons::SpeedButton_CenterClick);
    }
    SpeedButton_TL = fByAnchor[0];
    SpeedButton_TR = fByAnchor[1];
    SpeedButton_Center = fByAnchor[2];
    SpeedButton_BL = fByAnchor[3];
    SpeedButton_BR = fByAnchor[4];
    SpeedButton_T = fByAnchor[5];
    SpeedButton_B = fByAnchor[6];
    SpeedButton_R = fByAnchor[7];
    SpeedButton_L = fByAnchor[8];
    // This matches the initial Anchor of 2.
    SpeedButton_Center->setChecked(true);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize TFrameButtons::sizeHint() const {
    // The buttons are placed by hand and a form fitted to the screen may scale them: the
    // frame is as large as they reach.
    QRect reach;
    for (const QToolButton* button : fByAnchor) reach |= button->geometry();
    // QRect's right and bottom are the last pixels inside: unscaled buttons reach 70, which gives
    // a frame of 71 by 71.
    return {reach.right() + 1, reach.bottom() + 1};
}

void TFrameButtons::Loaded() {
    // If no button is down, the loop ends and Anchor keeps its earlier value.
    for (int32_t n : kLoadOrder) {
        if (fByAnchor[static_cast<size_t>(n)]->isChecked()) {
            Anchor = static_cast<uint8_t>(n);
            return;
        }
    }
}

void TFrameButtons::SetAnchor(int32_t n) {
    if (n < 0 || n > 8) return;
    Anchor = static_cast<uint8_t>(n);
    // The group is exclusive, so pressing this button releases the one that was down.
    fByAnchor[static_cast<size_t>(n)]->setChecked(true);
}

QToolButton* TFrameButtons::ButtonOfAnchor(int32_t n) const {
    return n >= 0 && n <= 8 ? fByAnchor[static_cast<size_t>(n)] : nullptr;
}

void TFrameButtons::SpeedButton_CenterClick() {
    // One slot serves the nine buttons and tells them apart by the sender; a sender outside the
    // group has id -1 and is ignored.
    const int32_t n = fGroup->id(qobject_cast<QAbstractButton*>(sender()));
    if (n < 0) return;
    // The anchor is set before the callback so that a handler reads the new one. It is not
    // compared with the old one, so clicking the button already down reports again.
    Anchor = static_cast<uint8_t>(n);
    if (OnAnchorChange) OnAnchorChange();
}
