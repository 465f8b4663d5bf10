// The tone-curve spline against scipy's natural cubic spline (python3-scipy
// CubicSpline(bc_type='natural')) at every integer level, and its limits and rounding.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "be_oracle.h"
#include "effects/spline.h"

namespace {
struct TSplineCase {
    // Becomes the suffix of the test's name in gtest, so it has to be unique within the suite and
    // free of spaces and punctuation.
    const char* name;
    TCurveDoublePointsarray points;
};

class SplineAgainstScipy : public ::testing::TestWithParam<TSplineCase> {};

TEST_P(SplineAgainstScipy, MatchesAtEveryLevelAndIsFlatOutside) {
    const TSplineCase& c = GetParam();
    std::ostringstream arguments;
    // Seventeen significant digits carry a double through text unchanged, so both sides fit the
    // same points.
    arguments.precision(17);
    arguments << "spline";
    for (const TCurveDoublePoint& p : c.points) arguments << " " << p.X << " " << p.Y;
    std::istringstream expected(BeOracle(arguments.str()));
    TCurveDSplinevector spline;
    BuildNaturalSpline(spline, c.points);
    ASSERT_EQ(spline.size(), c.points.size());
    // The oracle's numbers are read in step with x, one for each of the 266 levels from -5 to 260,
    // so this range has to match what it prints. The levels beyond the end points check the flat
    // parts.
    for (int x = -5; x <= 260; ++x) {
        double reference = 0;
        ASSERT_TRUE(expected >> reference) << "x " << x;
        EXPECT_NEAR(static_cast<double>(EvaluateSpline(spline, x)), reference, 1e-9) << c.name << " at " << x;
        // nearbyint rounds halves to even in the default rounding mode, and the clamp follows the
        // rounding because a curve may swing past 0 or 255 between its points.
        EXPECT_EQ(EvaluateSplineByte(spline, x), std::clamp(static_cast<int>(std::nearbyint(reference)), 0, 255))
            << c.name << " at " << x;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Curves, SplineAgainstScipy,
    ::testing::Values(TSplineCase{"identity", {{0, 0}, {255, 255}}},
                      TSplineCase{"sCurve", {{0, 0}, {64, 40}, {128, 128}, {192, 215}, {255, 255}}},
                      TSplineCase{"uneven", {{10, 30}, {11, 90}, {100, 20}, {240, 250}}},
                      TSplineCase{"overshoot", {{0, 0}, {40, 250}, {80, 255}, {255, 255}}},
                      TSplineCase{"threePoints", {{20.5, 3.25}, {127.5, 200.75}, {230, 100}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Spline, OnePointIsConstantAndNoPointGivesZero) {
    TCurveDSplinevector spline;
    BuildNaturalSpline(spline, {{100, 77}});
    for (double x : {-10.0, 0.0, 100.0, 255.0}) EXPECT_EQ(EvaluateSpline(spline, x), 77);
    BuildNaturalSpline(spline, {});
    EXPECT_TRUE(spline.empty());
    EXPECT_EQ(EvaluateSpline(spline, 5), 0);
}

TEST(Spline, TwoPointsAreAStraightLineWithoutCurvature) {
    TCurveDSplinevector spline;
    BuildNaturalSpline(spline, {{0, 0}, {255, 255}});
    // A natural spline has no second derivative at either end, so a single segment loses its
    // square and cubic terms. The comparison is exact: even a tiny remainder fails.
    EXPECT_EQ(spline[0].c, 0);
    EXPECT_EQ(spline[0].d, 0);
    for (int x = 0; x < 256; ++x) EXPECT_EQ(EvaluateSplineByte(spline, x), x);
}

TEST(Spline, InteriorPointIsTakenFromTheSegmentEndingThere) {
    TCurveDSplinevector spline;
    BuildNaturalSpline(spline, {{0, 0}, {100, 50}, {255, 255}});
    // Both segments meet at 100 and should agree on 50 there, so the tolerance only leaves room
    // for rounding.
    EXPECT_NEAR(static_cast<double>(EvaluateSpline(spline, 100)), 50.0, 1e-12);
}

TEST(Spline, ByteRoundsHalvesToEvenAndClamps) {
    // Constant splines give the exact value to round.
    struct {
        double value;
        int expected;
    } cases[] = {{2.5, 2}, {3.5, 4}, {-0.5, 0}, {-7, 0}, {255.5, 255}, {300, 255}, {127.49, 127}};
    for (const auto& c : cases) {
        TCurveDSplinevector spline;
        // Equal values at both ends keep the curve level, so x = 10 returns the value itself.
        // 255.5 rounds to 256 first and only the clamp brings it to 255.
        BuildNaturalSpline(spline, {{0, c.value}, {255, c.value}});
        EXPECT_EQ(EvaluateSplineByte(spline, 10), c.expected) << c.value;
    }
}

TEST(Spline, PointsOutOfOrderOrRepeatedAreLeftOutInsteadOfDividingByZero) {
    TCurveDSplinevector spline;
    BuildNaturalSpline(spline, {{0, 0}, {50, 60}, {50, 200}, {40, 10}, {NAN, 3}, {255, 255}});
    // The three kept points are (0, 0), (50, 60) and (255, 255). The second point at 50 gives a
    // zero-width segment, 40 steps backwards and NAN has no order. The value 60 checked below
    // shows that the first of two repeated points wins.
    ASSERT_EQ(spline.size(), 3u);
    for (int x = 0; x < 256; ++x) EXPECT_TRUE(std::isfinite(static_cast<double>(EvaluateSpline(spline, x))));
    EXPECT_NEAR(static_cast<double>(EvaluateSpline(spline, 50)), 60.0, 1e-9);
}
}  // namespace
