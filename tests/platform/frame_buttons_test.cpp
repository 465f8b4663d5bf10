// The anchor frame, offscreen: anchor numbers, the order a loaded frame reads its buttons in,
// refused anchors, and the change event on a click.
#include "platform/widgets/frame_buttons.h"

#include <QApplication>
#include <QButtonGroup>

#include <gtest/gtest.h>

namespace {

void EnsureApp() {
    static int argc = 1;
    static char name[] = "zt_platform_widgets_tests";
    static char* argv[] = {name, nullptr};
    // Kept to the end of the process, as the other tests of this program keep it: destroyed
    // among the other statics at exit it takes down input devices that have already gone.
    if (!qApp) new QApplication(argc, argv);
}

TEST(FrameButtons, StartsAtTheCentreWithTheCentreButtonDown) {
    EnsureApp();
    TFrameButtons frame;
    EXPECT_EQ(frame.Anchor, 2);
    EXPECT_TRUE(frame.SpeedButton_Center->isChecked());
    // The buttons of each anchor number, and their places in the grid.
    const QToolButton* expected[9] = {frame.SpeedButton_TL, frame.SpeedButton_TR,
                                      frame.SpeedButton_Center, frame.SpeedButton_BL,
                                      frame.SpeedButton_BR, frame.SpeedButton_T,
                                      frame.SpeedButton_B, frame.SpeedButton_R,
                                      frame.SpeedButton_L};
    for (int32_t n = 0; n < 9; ++n) EXPECT_EQ(frame.ButtonOfAnchor(n), expected[n]) << n;
    EXPECT_EQ(frame.ButtonOfAnchor(9), nullptr);
    EXPECT_LT(frame.SpeedButton_TL->x(), frame.SpeedButton_T->x());
    EXPECT_LT(frame.SpeedButton_T->x(), frame.SpeedButton_TR->x());
    EXPECT_EQ(frame.SpeedButton_T->x(), frame.SpeedButton_B->x());
    EXPECT_LT(frame.SpeedButton_T->y(), frame.SpeedButton_Center->y());
    EXPECT_LT(frame.SpeedButton_Center->y(), frame.SpeedButton_B->y());
    EXPECT_EQ(frame.SpeedButton_L->y(), frame.SpeedButton_R->y());
}

TEST(FrameButtons, SetAnchorPressesItsButtonAndIgnoresNumbersOutsideTheNine) {
    EnsureApp();
    TFrameButtons frame;
    int32_t changes = 0;
    frame.OnAnchorChange = [&] { ++changes; };
    for (int32_t n = 0; n < 9; ++n) {
        frame.SetAnchor(n);
        EXPECT_EQ(frame.Anchor, n);
        EXPECT_TRUE(frame.ButtonOfAnchor(n)->isChecked()) << n;
        for (int32_t other = 0; other < 9; ++other)
            if (other != n) EXPECT_FALSE(frame.ButtonOfAnchor(other)->isChecked());
    }
    frame.SetAnchor(4);
    frame.SetAnchor(9);
    frame.SetAnchor(-1);
    frame.SetAnchor(255);
    EXPECT_EQ(frame.Anchor, 4);
    EXPECT_TRUE(frame.SpeedButton_BR->isChecked());
    EXPECT_EQ(changes, 0) << "an anchor set by code is not reported";
}

TEST(FrameButtons, LoadedTakesTheFirstButtonDownInItsOwnOrder) {
    EnsureApp();
    // The search order is centre, BL, BR, TL, TR, B, R, T, L. A host that sets the buttons
    // before the group's rule applies may leave several down: press every button from
    // position i of the order on and check that the one at position i wins.
    const int32_t order[9] = {2, 3, 4, 0, 1, 6, 7, 5, 8};
    for (int32_t i = 0; i < 9; ++i) {
        TFrameButtons frame;
        frame.SpeedButton_TL->group()->setExclusive(false);
        frame.SpeedButton_Center->setChecked(false);
        for (int32_t j = 8; j >= i; --j) frame.ButtonOfAnchor(order[j])->setChecked(true);
        frame.Anchor = 99;
        frame.Loaded();
        EXPECT_EQ(frame.Anchor, order[i]) << "first down from position " << i;
    }
}

TEST(FrameButtons, AClickSetsTheAnchorAndThenReportsIt) {
    EnsureApp();
    TFrameButtons frame;
    int32_t seen = -1;
    int32_t changes = 0;
    frame.OnAnchorChange = [&] {
        seen = frame.Anchor;
        ++changes;
    };
    frame.SpeedButton_R->click();
    EXPECT_EQ(seen, 7) << "the anchor is set before the event fires";
    EXPECT_TRUE(frame.SpeedButton_R->isChecked());
    EXPECT_FALSE(frame.SpeedButton_Center->isChecked());
    frame.SpeedButton_TL->click();
    EXPECT_EQ(frame.Anchor, 0);
    frame.SpeedButton_TL->click();
    EXPECT_EQ(frame.Anchor, 0);
    EXPECT_TRUE(frame.SpeedButton_TL->isChecked()) << "a down button stays down";
    EXPECT_EQ(changes, 3);
}

}  // namespace
