// Brush strokes and geometry: stamps, their weights and reach, the turned ellipse, the
// turned box against the turned corners worked out here, and the copy of the bands outside
// a rectangle.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

#include "effects/mypix.h"
#include "effects_test_util.h"
#include "platform/random.h"
#include "tests/scoped_value.h"

namespace {

// The box around a w × h rectangle turned clockwise on screen (y down) by angle degrees,
// and where its top-left corner lands in that box.
TRotatedBounds TurnedCorners(double angle, int32_t w, int32_t h) {
    const double a = angle * std::numbers::pi / 180;
    // The corners in order are (0, 0), (w, 0), (0, h) and (w, h), turned about the first. For 100
    // × 40 at 90 degrees xs is 0, 0, -40, -40 and ys is 0, 100, 0, 100, so the box is 40 × 100
    // with the corner at (40, 0).
    const double xs[4] = {0, w * std::cos(a), -h * std::sin(a), w * std::cos(a) - h * std::sin(a)};
    const double ys[4] = {0, w * std::sin(a), h * std::cos(a), w * std::sin(a) + h * std::cos(a)};
    const double minX = *std::min_element(xs, xs + 4), maxX = *std::max_element(xs, xs + 4);
    const double minY = *std::min_element(ys, ys + 4), maxY = *std::max_element(ys, ys + 4);
    // The top-left corner stays at the origin while turning, so its place in the box is simply the
    // distance back to the smallest x and y.
    return {static_cast<int32_t>(std::lround(maxX - minX)), static_cast<int32_t>(std::lround(maxY - minY)),
            static_cast<int32_t>(std::lround(-minX)), static_cast<int32_t>(std::lround(-minY))};
}

TEST(CalcRotatedBounds, BoxAndCornerFollowTheTurnedRectangleInEveryQuadrant) {
    const Tmypix pix;
    // Turns of 0, 90 and 180 degrees are absent here because the next test pins them exactly;
    // these angles allow a difference of one pixel for rounding.
    for (const double angle : {1.0, 30.0, 45.0, 89.0, 91.0, 120.0, 179.0, -1.0, -30.0, -75.0, -100.0, -150.0}) {
        const TRotatedBounds got = pix.CalcRotatedBounds(angle, 100, 40);
        const TRotatedBounds want = TurnedCorners(angle, 100, 40);
        SCOPED_TRACE(angle);
        EXPECT_NEAR(got.NewWidth, want.NewWidth, 1);
        EXPECT_NEAR(got.NewHeight, want.NewHeight, 1);
        EXPECT_NEAR(got.CornerX, want.CornerX, 1);
        EXPECT_NEAR(got.CornerY, want.CornerY, 1);
    }
}

TEST(CalcRotatedBounds, ExactValuesAtNoTurnQuarterTurnAndThirtyDegrees) {
    const Tmypix pix;
    EXPECT_EQ(pix.CalcRotatedBounds(0, 100, 40), (TRotatedBounds{100, 40, 0, 0}));
    EXPECT_EQ(pix.CalcRotatedBounds(90, 100, 40), (TRotatedBounds{40, 100, 40, 0}));
    EXPECT_EQ(pix.CalcRotatedBounds(-90, 100, 40), (TRotatedBounds{40, 100, 0, 100}));
    // 100 cos 30 + 50 sin 30 = 111.6, 50 cos 30 + 100 sin 30 = 93.3, 50 cos 60 = 25.
    EXPECT_EQ(pix.CalcRotatedBounds(30, 100, 50), (TRotatedBounds{112, 93, 25, 0}));
    // 180 degrees: g = 90, the box is the rectangle again with the corner at the far side.
    EXPECT_EQ(pix.CalcRotatedBounds(180, 100, 40), (TRotatedBounds{100, 40, 100, 40}));
    EXPECT_EQ(pix.CalcRotatedBounds(-180, 100, 40), (TRotatedBounds{100, 40, 100, 40}));
}

struct OutsideCase {
    const char* name;
    int32_t sourceW, sourceH, destW, destH;
    // Right and Bottom are exclusive, and the rectangle may reach past the picture on any side.
    TRect rect;
    TPixelFormat format;
};

class CopyOutsideRectCases : public ::testing::TestWithParam<OutsideCase> {};

TEST_P(CopyOutsideRectCases, OutsideTakesTheSourceInsideKeepsTheDestination) {
    const OutsideCase& c = GetParam();
    TBitmap source, dest;
    // The largest value on a 12 × 9 source is 77 + 104 + 3 = 184, below the destination's 200 to
    // 203, so a byte always tells which picture it came from. Keep that gap when adding larger
    // cases.
    FillBitmap(source, c.format, c.sourceW, c.sourceH, [](int32_t x, int32_t y, int32_t ch) { return x * 7 + y * 13 + ch; });
    FillBitmap(dest, c.format, c.destW, c.destH, [](int32_t, int32_t, int32_t ch) { return 200 + ch; });
    Tmypix().CopyOutsideRect(dest, source, c.rect);
    const int32_t bytes = TBitmap::BitsOf(c.format) / 8;
    for (int32_t y = 0; y < c.destH; ++y)
        for (int32_t x = 0; x < c.destW; ++x) {
            const bool inside = x >= c.rect.Left && x < c.rect.Right && y >= c.rect.Top && y < c.rect.Bottom;
            // Destination pixels beyond the source keep their own value as well: with an 8 × 6
            // source in a 12 × 9 destination, columns 8 to 11 and rows 6 to 8 stay as filled.
            const bool fromSource = !inside && x < c.sourceW && y < c.sourceH;
            for (int32_t ch = 0; ch < bytes; ++ch)
                ASSERT_EQ(At(dest, x, y, ch), fromSource ? At(source, x, y, ch) : 200 + ch)
                    << "pixel " << x << "," << y << " channel " << ch;
        }
}

// TouchingEdges leaves only the band below the rectangle, rows 4 to 8, and ReachingPastThePicture
// only the one above it, rows 0 to 2.
INSTANTIATE_TEST_SUITE_P(
    Bands, CopyOutsideRectCases,
    ::testing::Values(OutsideCase{"Inner", 12, 9, 12, 9, {3, 2, 8, 6}, pf24bit},
                      OutsideCase{"FourBytes", 12, 9, 12, 9, {3, 2, 8, 6}, pf32bit},
                      OutsideCase{"TouchingEdges", 12, 9, 12, 9, {0, 0, 12, 4}, pf24bit},
                      OutsideCase{"ReachingPastThePicture", 12, 9, 12, 9, {-5, 3, 30, 20}, pf24bit},
                      OutsideCase{"SmallerDestination", 12, 9, 7, 5, {2, 1, 5, 3}, pf24bit},
                      OutsideCase{"LargerDestination", 8, 6, 12, 9, {2, 1, 5, 3}, pf24bit}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

void Fill(TBitmap& b, int32_t w, int32_t h, uint8_t value) {
    FillBitmap(b, pf24bit, w, h, [value](int32_t, int32_t, int32_t) { return value; });
}

// The painted pixels (any channel above 0) of a black target.
std::vector<TPoint> Painted(const TBitmap& b) {
    // Points are gathered row by row, left to right; tests that compare the whole list rely on
    // this order.
    std::vector<TPoint> out;
    for (int32_t y = 0; y < b.Height(); ++y)
        for (int32_t x = 0; x < b.Width(); ++x)
            if (At(b, x, y, 0) || At(b, x, y, 1) || At(b, x, y, 2)) out.push_back({x, y});
    return out;
}

TEST(StrokePathWithBrushMask, ABlackBrushPaintsWhiteSquaresAtTheStampCentres) {
    TBitmap brush, target, none;
    Fill(brush, 5, 5, 0);  // h = 2: squares of 4 from cx − 2 to cx + 1
    Fill(target, 20, 10, 0);
    // A horizontal segment of 6 at spacing 3: n = 3 stamps at 4, 6 and 8 (the end, 10, is
    // the next segment's start).
    const std::vector<TPoint> path = {{4, 5}, {10, 5}};
    Tmypix().StrokePathWithBrushMask(path, 3, 1, brush, false, none, target);
    for (int32_t y = 0; y < 10; ++y)
        for (int32_t x = 0; x < 20; ++x) {
            // The three squares start at columns 2, 4 and 6 and together fill 2 to 9. A stamp at
            // the end point would also paint columns 10 and 11.
            const bool painted = y >= 3 && y < 7 && x >= 2 && x < 10;
            ASSERT_EQ(At(target, x, y, 1), painted ? 255 : 0) << x << "," << y;
        }
}

TEST(StrokePathWithBrushMask, OnePointDrawsNothingAndAZeroSegmentOneStampAtItsEnd) {
    TBitmap brush, target, none;
    Fill(brush, 3, 3, 0);  // h = 1: a stamp covers cx − 1 .. cx
    Fill(target, 8, 8, 0);
    const std::vector<TPoint> one = {{4, 4}};
    Tmypix().StrokePathWithBrushMask(one, 1, 1, brush, false, none, target);
    EXPECT_TRUE(Painted(target).empty());
    // Two equal points place exactly one stamp at a known spot, which the later tests use to
    // examine a single stamp.
    const std::vector<TPoint> still = {{4, 4}, {4, 4}};
    Tmypix().StrokePathWithBrushMask(still, 1, 1, brush, false, none, target);
    EXPECT_EQ(Painted(target), (std::vector<TPoint>{{3, 3}, {4, 3}, {3, 4}, {4, 4}}));
}

TEST(StrokePathWithBrushMask, StampsReachTheTargetsLastRowAndColumn) {
    TBitmap brush, target, none;
    Fill(brush, 4, 4, 0);
    Fill(target, 6, 6, 0);
    // With h = 2 the square would span 3 to 6 both ways; it is cut at 5, the last row and column,
    // and (2, 2) lies just outside it.
    const std::vector<TPoint> corner = {{5, 5}, {5, 5}};
    Tmypix().StrokePathWithBrushMask(corner, 1, 1, brush, false, none, target);
    EXPECT_EQ(At(target, 5, 5, 0), 255);
    EXPECT_EQ(At(target, 3, 3, 0), 255);
    EXPECT_EQ(At(target, 2, 2, 0), 0);
}

TEST(StrokePathWithBrushMask, BrushLevelsAndTextureWeightsSetTheTransparency) {
    TBitmap brush, target, texture;
    Fill(brush, 2, 2, 102);  // transparency Round(102 / 2.55) = 40: 255 × 0.6 = 153 on black
    Fill(target, 4, 4, 0);
    const std::vector<TPoint> at = {{2, 2}, {2, 2}};
    Tmypix().StrokePathWithBrushMask(at, 1, 1, brush, false, texture, target);
    EXPECT_EQ(At(target, 1, 1, 0), 153);
    // A texture of grey 64: t = Round(sqrt(64 / 255) × 255) = 128; b = 128 × 153 div 255
    // + 102 = 178, transparency Round(69.8) = 70: 255 × 0.3 = 76.5 → 76 (halves to even).
    FillBitmap(texture, pf24bit, 3, 3, [](int32_t, int32_t, int32_t) { return 64; });
    // The target is made black again, since the expected 76 assumes a blend onto black and not
    // onto the 153 left by the first stroke.
    Fill(target, 4, 4, 0);
    Tmypix().StrokePathWithBrushMask(at, 1, 1, brush, true, texture, target);
    EXPECT_EQ(At(target, 1, 1, 0), 76);
    // A white brush changes nothing; an empty texture adds no weight.
    Fill(target, 4, 4, 0);
    Fill(brush, 2, 2, 255);
    // The texture weighs only what the brush level lacks to 255: 128 × 0 div 255 + 255 = 255,
    // which is transparency 100.
    Tmypix().StrokePathWithBrushMask(at, 1, 1, brush, true, texture, target);
    EXPECT_TRUE(Painted(target).empty());
    TBitmap empty;
    Fill(brush, 2, 2, 0);
    Tmypix().StrokePathWithBrushMask(at, 1, 1, brush, true, empty, target);
    EXPECT_EQ(At(target, 1, 1, 0), 255);
}

TEST(StrokePathWithBrushMask, SteepAndFlatSegmentsFollowTheLine) {
    TBitmap brush, none;
    Fill(brush, 2, 2, 0);  // h = 1
    // The first segment runs mostly along x (28 by 9), the second mostly along y and to the left
    // (-11 by 26), so either axis leads once.
    for (const auto& [from, to] : {std::pair{TPoint{2, 3}, TPoint{30, 12}}, std::pair{TPoint{20, 2}, TPoint{9, 28}}}) {
        TBitmap target;
        Fill(target, 40, 32, 0);
        const std::vector<TPoint> path = {from, to};
        Tmypix().StrokePathWithBrushMask(path, 1, 1, brush, false, none, target);
        // Every painted pixel lies within the stamp's reach of the line.
        const double len = std::hypot(to.X - from.X, to.Y - from.Y);
        for (const TPoint p : Painted(target)) {
            // The cross product divided by the length is the distance of the pixel's centre from
            // the line. A stamp's pixel centres lie up to 0.71 from its own centre, and the limit
            // of 2 leaves room for rounded stamp positions.
            const double cross = std::abs((to.X - from.X) * (p.Y + 0.5 - from.Y) - (to.Y - from.Y) * (p.X + 0.5 - from.X));
            ASSERT_LE(cross / len, 2.0) << p.X << "," << p.Y;
        }
        // Without a lower bound a nearly empty stroke would pass the distance check. The segments
        // are about 29.4 and 28.2 long, so at least 30 and 29 pixels are needed.
        EXPECT_GT(Painted(target).size(), static_cast<size_t>(len));
    }
}

TEST(StrokePathWithBrushMask, DensityPaintsAShareOfThePixelsFromTheSharedGenerator) {
    TBitmap brush, a, b, none;
    Fill(brush, 40, 40, 0);
    Fill(a, 40, 40, 0);
    Fill(b, 40, 40, 0);
    const std::vector<TPoint> at = {{20, 20}, {20, 20}};
    SetRandSeed(5);
    Tmypix().StrokePathWithBrushMask(at, 1, 0.25, brush, false, none, a);
    // The same seed has to be set again before the second stroke, because the first one has
    // advanced the generator.
    SetRandSeed(5);
    Tmypix().StrokePathWithBrushMask(at, 1, 0.25, brush, false, none, b);
    EXPECT_EQ(PixelBytes(a), PixelBytes(b));
    const size_t painted = Painted(a).size();
    // The brush has h = 20, so one stamp at (20, 20) covers all 1600 pixels once. A density of
    // 0.25 should paint about 400, and the limits are 240 and 560.
    EXPECT_GT(painted, 1600u * 15 / 100);
    EXPECT_LT(painted, 1600u * 35 / 100);
}

TEST(RotatedEllipsePoints, EqualRadiiGiveACircleAndTheLastPointRepeatsTheFirst) {
    // Twelve steps need thirteen entries, the last one closing the outline.
    std::vector<TPoint> points(13);
    for (const double angle : {0.0, 33.0, -120.0}) {
        Tmypix().RotatedEllipsePoints(points, 12, 50, 40, 20, 20, angle);
        // Rounding moves each coordinate by up to 0.5, so a point can be up to 0.71 off the
        // circle.
        for (const TPoint p : points) EXPECT_NEAR(std::hypot(p.X - 50, p.Y - 40), 20, 0.75) << angle;
        EXPECT_EQ(points[12], points[0]);
    }
    // A turn of 90 degrees swaps the radii: the first point lies below the centre.
    Tmypix().RotatedEllipsePoints(points, 12, 50, 40, 30, 10, 90);
    EXPECT_EQ(points[0], (TPoint{50, 70}));
    Tmypix().RotatedEllipsePoints(points, 4, 50, 40, 30, 10, 0);
    // Four steps are quarter turns: index 1 lies below the centre by the second radius, 40 + 10,
    // and index 2 to the left by the first, 50 - 30.
    EXPECT_EQ(points[1], (TPoint{50, 50}));
    EXPECT_EQ(points[2], (TPoint{20, 40}));
    // Too few entries: nothing is written.
    std::vector<TPoint> small(4, TPoint{-1, -1});
    // Four steps write five points, one more than this vector holds.
    Tmypix().RotatedEllipsePoints(small, 4, 0, 0, 5, 5, 0);
    EXPECT_EQ(small[0], (TPoint{-1, -1}));
}

TEST(BusyCursorHook, AStrokeShowsTheBusyCursorAndRestoresIt) {
    std::vector<bool> calls;
    // The hook set below refers to calls, which ends with this test, so it must not stay
    // installed. keepHook is declared after calls and is therefore destroyed before it.
    const zt_test::TScopedValue keepHook(BusyCursorHook);
    BusyCursorHook = [&](bool busy) { calls.push_back(busy); };
    TBitmap brush, target, none;
    Fill(brush, 2, 2, 0);
    Fill(target, 4, 4, 0);
    const std::vector<TPoint> at = {{2, 2}, {2, 2}};
    Tmypix().StrokePathWithBrushMask(at, 1, 1, brush, false, none, target);
    // Comparing the whole list also catches a repeated call or a missing restore.
    EXPECT_EQ(calls, (std::vector<bool>{true, false}));
}

}  // namespace
