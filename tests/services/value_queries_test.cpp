// The value queries' arithmetic: typed values read or counted as 0, clamped to the range,
// the linked pair's ratio both ways, and slider positions.
#include "shell/services/value_queries.h"

#include <gtest/gtest.h>

namespace {

TEST(ValueQueries, TypedValuesAreReadOrCountAsZeroThenClamped) {
    struct Case {
        const char* typed;
        double read;
        double clamped;  // to 1..50
    };
    const Case cases[] = {{"12", 12, 12},      {" 7.5 ", 7.5, 7.5}, {"7,5", 7.5, 7.5}, {"80", 80, 50},
                          {"abc", 0, 1},       {"", 0, 1},          {"-3", -3, 1},    {"1e3", 1000, 50},
                          {"12abc", 0, 1},     {"+4", 4, 4},        {"nan", 0, 1},    {"inf", 0, 1}};
    TInputQueryOptions range;
    range.MinValue = 1;
    range.MaxValue = 50;
    for (const Case& c : cases) {
        EXPECT_EQ(ReadQueryValue(c.typed), c.read) << c.typed;
        EXPECT_EQ(ClampQueryValue(ReadQueryValue(c.typed), range), c.clamped) << c.typed;
    }
}

TEST(ValueQueries, LinkedValuesFollowTheRatioBothWaysToTwoDecimals) {
    EXPECT_EQ(LinkedSecondValue(10, 2), 20.0);
    EXPECT_EQ(LinkedFirstValue(7, 2), 3.5);
    EXPECT_EQ(LinkedSecondValue(1, 1.0 / 3), 0.33);
    EXPECT_EQ(LinkedFirstValue(1, 3), 0.33);
    EXPECT_EQ(LinkedSecondValue(0, 2), 0.0);  // a zero is a value, not an empty text
    EXPECT_EQ(LinkedSecondValue(0.125, 1), 0.13);
    // A ratio of 0 leaves the partner alone instead of dividing by zero.
    EXPECT_FALSE(LinkedSecondValue(10, 0));
    EXPECT_FALSE(LinkedFirstValue(10, 0));
}

TEST(ValueQueries, SlidersShowWhenTheirRangeIsNotReversedAndRoundTheirPositions) {
    struct Case {
        double min, max, value;
        bool shown;
        int32_t position;
    };
    const Case cases[] = {{0, 100, 40.5, true, 40}, {0, 100, 41.5, true, 42}, {0, 100, 140, true, 100},
                          {10, 10, 3, true, 10},    {5, 0, 3.5, false, 4},    {5, 0, 90, false, 90}};
    for (const Case& c : cases) {
        TInputQueryOptions o;
        o.MinValue = c.min;
        o.MaxValue = c.max;
        o.Value = c.value;
        EXPECT_EQ(SliderShown(o), c.shown) << c.min << ".." << c.max;
        EXPECT_EQ(SliderPosition(o), c.position) << c.value;
    }
}

}  // namespace
