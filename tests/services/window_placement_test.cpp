// Where floating windows come back and how the anchor strip holds them.
#include "shell/services/window_placement.h"

#include <gtest/gtest.h>

namespace {

TEST(FloatingWindowPlacement, ARestoredWindowStaysReachable) {
    struct Case {
        int32_t left, top;
        TPoint expected;
    };
    // A 200 x 300 window on a 1000 x 700 screen.
    const Case cases[] = {
        {100, 50, {100, 50}},  {-100, 50, {-100, 50}}, {-150, 50, {-100, 50}},  // half may hang off the left
        {940, 50, {940, 50}},  {941, 50, {900, 50}},                            // beyond right - 60: left half shows
        {100, 0, {100, 1}},    {100, -40, {100, 1}},                            // the top is raised to 1
        {100, 640, {100, 640}}, {100, 641, {100, 550}},                         // beyond bottom - 60
    };
    for (const Case& c : cases)
        EXPECT_EQ(RestoredWindowPosition(c.left, c.top, 200, 300, 1000, 700), c.expected) << c.left << "," << c.top;
}

TEST(FloatingWindowPlacement, TheAnchorStripHoldsWindowsInside) {
    const TRect strip{800, 100, 1000, 700};
    EXPECT_EQ(AnchoredWindowPosition(500, 300, 150, 200, strip), (TPoint{800, 300}));   // dragged left: snaps back
    EXPECT_EQ(AnchoredWindowPosition(900, 600, 150, 200, strip), (TPoint{850, 500}));
    EXPECT_EQ(AnchoredWindowPosition(820, 50, 150, 200, strip), (TPoint{820, 100}));
    EXPECT_EQ(AnchoredWindowPosition(820, 300, 260, 200, strip), (TPoint{740, 300}));  // wider: right edges meet
    EXPECT_EQ(AnchorStripWidth(50, 200, true, true), 202);
    EXPECT_EQ(AnchorStripWidth(250, 200, true, true), 250);
    EXPECT_EQ(AnchorStripWidth(250, 200, true, false), 1);
    EXPECT_EQ(AnchorStripWidth(250, 200, false, true), 1);
    EXPECT_EQ(AnchorStripWidth(1, 150, true, true), 152);  // 151.5 to even
}

}  // namespace
