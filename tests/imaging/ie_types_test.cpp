#include <gtest/gtest.h>

#include "imaging/ie_types.h"

struct RowLengthCase {
    int32_t width, bits, alignment;
    int64_t expected;
};

class RowLength : public ::testing::TestWithParam<RowLengthCase> {};

TEST_P(RowLength, PadsToTheAlignment) {
    const auto& c = GetParam();
    EXPECT_EQ(CalcRowLength(c.width, c.bits, c.alignment), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Table, RowLength,
                         ::testing::Values(RowLengthCase{0, 24, 32, 0}, RowLengthCase{1, 1, 32, 4},
                                           RowLengthCase{3, 24, 32, 12}, RowLengthCase{5, 8, 8, 5},
                                           RowLengthCase{5, 1, 8, 1}, RowLengthCase{7, 16, 16, 14},
                                           RowLengthCase{3, 24, 8, 9}, RowLengthCase{33, 1, 32, 8},
                                           RowLengthCase{-4, 24, 32, 0}, RowLengthCase{10, 24, 0, 0},
                                           // Products beyond 32 bits stay exact instead of wrapping.
                                           RowLengthCase{1 << 30, 48, 32, 6442450944LL},
                                           RowLengthCase{2147483647, 32, 32, 8589934588LL},
                                           RowLengthCase{2147483647, 48, 16, 12884901882LL}));
