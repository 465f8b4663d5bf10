// The notice's clock and place, and the closing test of a polygon being drawn.
#include "shell/services/notices.h"

#include <gtest/gtest.h>

namespace {

TEST(ToastClock, ClosesWhenTheShownTimeReachesTheDuration) {
    TToastClock clock;  // as created: ticks of 500 ms, closing at 600 ms
    EXPECT_FALSE(clock.Tick());
    EXPECT_TRUE(clock.Tick());
    TToastClock second;
    second.SetDuration(1000);
    EXPECT_EQ(second.Step, 1000);
    EXPECT_TRUE(second.Tick());
}

TEST(ToastPlace, CentredOverTheMainWindowInIntegerDivision) {
    EXPECT_EQ(CentredOver(100, 800, 200), 400);
    EXPECT_EQ(CentredOver(0, 801, 200), 300);
    EXPECT_EQ(CentredOver(10, 100, 301), -90);  // a notice wider than the window: -100 div 2 truncates
}

TEST(PolygonClosing, ToleranceFollowsTheZoomWithinTwoToFour) {
    struct Case {
        double zoom;
        int32_t tolerance;
    };
    const Case cases[] = {{0.5, 4}, {0.75, 4}, {1.0, 3}, {1.25, 2}, {1.5, 2}, {3.0, 2}, {0.8571, 4}, {0.0, 4}};
    for (const Case& c : cases) EXPECT_EQ(PolygonCloseTolerance(c.zoom), c.tolerance) << c.zoom;
    // A zoom of 0 gives an infinite quotient, which saturates and is capped.
}

TEST(PolygonClosing, TheLastPointMustComeCloserThanTheToleranceOnBothAxes) {
    EXPECT_FALSE(IsPolygonClosed({{5, 5}}, 1.0));
    EXPECT_FALSE(IsPolygonClosed({}, 1.0));
    EXPECT_TRUE(IsPolygonClosed({{5, 5}, {40, 9}, {7, 7}}, 1.0));
    EXPECT_FALSE(IsPolygonClosed({{5, 5}, {40, 9}, {8, 5}}, 1.0));   // 3 is not below 3
    EXPECT_TRUE(IsPolygonClosed({{5, 5}, {40, 9}, {8, 5}}, 0.5));    // tolerance 4
    EXPECT_FALSE(IsPolygonClosed({{5, 5}, {40, 9}, {7, 5}}, 3.0));   // tolerance 2
}

}  // namespace
