// Numbers and dates as the program shows them: fixed patterns with "." under a decimal-comma
// locale, and day counts from 30 December 1899 (python3's datetime gives the references:
// (date(2006,5,14) - date(1899,12,30)).days == 38851).
#include "platform/number_text.h"

#include <gtest/gtest.h>

#include <array>

#include "tests/test_tools.h"

namespace {

TEST(NumberText, FixedPatternsKeepTheirPointUnderAnyLocale) {
    // Lives to the end of the test, so each formatting call below runs while it is in force.
    zt_test::TDecimalCommaLocale german;
    // Trailing zeros are dropped, and -0.04 at one decimal must give "0", not "-0". The general
    // form keeps five significant digits and pads to three characters, hence the blanks before 0.
    struct Case {
        double value;
        const char *one, *two, *four, *general;
    } const cases[] = {
        {0, "0", "0", "0", "  0"},
        {1.5, "1.5", "1.5", "1.5", "1.5"},
        {1024, "1024", "1024", "1024", "1024"},
        {2.0 / 3, "0.7", "0.67", "0.6667", "0.66667"},
        {-0.04, "0", "-0.04", "-0.04", "-0.04"},
        {123456.789, "123456.8", "123456.79", "123456.789", "1.2346e+05"},
        {0.00001, "0", "0", "0", "1e-05"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatDecimal1(c.value), c.one) << c.value;
        EXPECT_EQ(FormatDecimal2(c.value), c.two) << c.value;
        EXPECT_EQ(FormatDecimal4(c.value), c.four) << c.value;
        EXPECT_EQ(FormatGeneral5(c.value), c.general) << c.value;
    }
}

TEST(NumberText, DayCountsFrom1899) {
    // Starts away from 0, so the check below proves that the call stored its result.
    TDateTime value = -1;
    ASSERT_TRUE(TryEncodeDateTime(1899, 12, 30, 0, 0, 0, value));
    EXPECT_EQ(value, 0);
    // Noon adds half a day to the 38851 whole days.
    ASSERT_TRUE(TryEncodeDateTime(2006, 5, 14, 12, 0, 0, value));
    EXPECT_EQ(value, 38851.5);
    EXPECT_EQ(DateTimeText(value), "2006-05-14 12:00:00");
    ASSERT_TRUE(TryEncodeDateTime(1899, 12, 29, 0, 0, 0, value));
    EXPECT_EQ(value, -1);
    EXPECT_EQ(UnixTimeToDateTime(0), 25569);
    // 1147626239 s is 13282 days and 61439 s: 25569 + 13282 = 38851, and 61439 s is 17:03:59, with
    // no time zone shift.
    EXPECT_EQ(DateTimeText(UnixTimeToDateTime(1147626239)), "2006-05-14 17:03:59");
    // Each row breaks a single limit, such as 29 February in a common year, hour 24 or year 0.
    for (auto [y, m, d, h, n, s] : {std::array{2006, 2, 29, 0, 0, 0}, std::array{2006, 13, 1, 0, 0, 0},
                                    std::array{2006, 4, 31, 0, 0, 0}, std::array{2006, 1, 1, 24, 0, 0},
                                    std::array{2006, 1, 1, 0, 60, 0}, std::array{0, 1, 1, 0, 0, 0}})
        EXPECT_FALSE(TryEncodeDateTime(y, m, d, h, n, s, value)) << y << "-" << m << "-" << d << " " << h << ":" << n;
    // The last second of a leap day must decode without rolling into 1 March.
    EXPECT_TRUE(TryEncodeDateTime(2004, 2, 29, 23, 59, 59, value));
    const TDateTimeParts parts = DecodeDateTime(value);
    EXPECT_EQ(parts.year, 2004);
    EXPECT_EQ(parts.day, 29);
    EXPECT_EQ(parts.second, 59);
}

}  // namespace
