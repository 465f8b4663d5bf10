// Distortions: every method against the python3 transcription on small pictures, the sizes
// they produce, the exact quarter turns, the spray's random order, and two distortions at
// once on different threads.
#include <cmath>
#include <functional>
#include <numbers>
#include <thread>

#include "effects/mypix.h"
#include "effects_oracle.h"
#include "platform/random.h"
#include "platform/vcl_canvas.h"

namespace {

constexpr double kPi = std::numbers::pi;

struct DistortCase {
    const char* name;
    int32_t w, h;
    std::function<void(const Tmypix&, TBitmap&)> run;
    std::string oracle;  // op and arguments of effects_oracle.py
};

std::string Num(double v) {
    std::ostringstream s;
    s.precision(17);
    s << std::showpoint << v;
    return s.str();
}

const std::vector<DistortCase>& DistortCases() {
    static const std::vector<DistortCase> cases = {
        {"WaveNearest", 23, 17, [](const Tmypix& p, TBitmap& b) { p.WaveDistort(b, 0, 0, 23, 17, 3, 4, 0, false); },
         "wave 0 0 23 17 3 4 0 0"},
        {"WaveBilinearPhase", 23, 17, [](const Tmypix& p, TBitmap& b) { p.WaveDistort(b, 0, 0, 23, 17, 5, 3, 180, true); },
         "wave 0 0 23 17 5 3 180 1"},
        {"WaveNarrowRange", 23, 17, [](const Tmypix& p, TBitmap& b) { p.WaveDistort(b, 4, -3, 15, 30, -4, 5, 77, true); },
         "wave 4 -3 15 30 -4 5 77 1"},
        {"Wave2DBilinear", 21, 19, [](const Tmypix& p, TBitmap& b) { p.WaveDistort2D(b, 0, 0, 21, 19, 3, 4, 5, true); },
         "wave2d 0 0 21 19 3 4 5 1"},
        {"Wave2DNearest", 21, 19, [](const Tmypix& p, TBitmap& b) { p.WaveDistort2D(b, 2, 1, 18, 17, -2, 3, -6, false); },
         "wave2d 2 1 18 17 -2 3 -6 0"},
        {"WhirlWideNearest", 23, 15, [](const Tmypix& p, TBitmap& b) { p.Whirlpool(b, false, 1.3); }, "whirl 0 1.3"},
        {"WhirlTallBilinear", 14, 21, [](const Tmypix& p, TBitmap& b) { p.Whirlpool(b, true, -2.0); }, "whirl 1 -2.0"},
        {"RotateEnlarged", 23, 17, [](const Tmypix& p, TBitmap& b) { p.Rotate(b, true, 30 * kPi / 180, 11, 8); },
         "rotate 1 " + Num(30 * kPi / 180) + " 11 8"},
        {"RotateAboutPoint", 23, 17, [](const Tmypix& p, TBitmap& b) { p.Rotate(b, false, -0.9, 3, 4); },
         "rotate 0 -0.90000000000000000 3 4"},
        // A half turn about another point than the centre takes the pixel path.
        {"RotateHalfTurnOffCentre", 23, 17, [](const Tmypix& p, TBitmap& b) { p.Rotate(b, false, kPi, 5, 5); },
         "rotate 0 " + Num(kPi) + " 5 5"},
        // 89.6 degrees rounds to 90 but is no quarter turn.
        {"RotateNearlyQuarter", 23, 17, [](const Tmypix& p, TBitmap& b) { p.Rotate(b, true, 89.6 * kPi / 180, 11, 8); },
         "rotate 1 " + Num(89.6 * kPi / 180) + " 11 8"},
        {"RotateInterpolatedEnlarged", 23, 17,
         [](const Tmypix& p, TBitmap& b) { p.RotateInterpolated(b, true, 10 * kPi / 180, 11, 8, 0); },
         "rotinterp 1 " + Num(10 * kPi / 180) + " 11 8"},
        // (28.42 − 23) / 2 rounds up: the offsets round as the size does.
        {"RotateInterpolatedThirty", 23, 17,
         [](const Tmypix& p, TBitmap& b) { p.RotateInterpolated(b, true, 30 * kPi / 180, 11, 8, 0); },
         "rotinterp 1 " + Num(30 * kPi / 180) + " 11 8"},
        {"RotateInterpolatedSameSize", 23, 17,
         [](const Tmypix& p, TBitmap& b) { p.RotateInterpolated(b, false, -1.75, 9, 6, 0); },
         "rotinterp 0 -1.7500000000000000 9 6"},
        // Pictures wide and tall enough for whole groups of pixels made at once, strips of
        // columns, bands on several threads, and groups that meet the picture's edges; a
        // width of 300 leaves no padding after the last pixel.
        {"RotateLargeNoRowPadding", 300, 200, [](const Tmypix& p, TBitmap& b) { p.Rotate(b, true, 10 * kPi / 180, 150, 100); },
         "rotate 1 " + Num(10 * kPi / 180) + " 150 100"},
        {"RotateLargeOddWidth", 301, 203, [](const Tmypix& p, TBitmap& b) { p.Rotate(b, true, -71 * kPi / 180, 150, 101); },
         "rotate 1 " + Num(-71 * kPi / 180) + " 150 101"},
        {"RotateInterpolatedLargeNoRowPadding", 300, 200,
         [](const Tmypix& p, TBitmap& b) { p.RotateInterpolated(b, true, 10 * kPi / 180, 150, 100, 0); },
         "rotinterp 1 " + Num(10 * kPi / 180) + " 150 100"},
        {"RotateInterpolatedLargeOffCentre", 301, 203,
         [](const Tmypix& p, TBitmap& b) { p.RotateInterpolated(b, false, -2.5, 40, 170, 0); },
         "rotinterp 0 -2.5000000000000000 40 170"},
        {"SkewBilinear", 19, 16, [](const Tmypix& p, TBitmap& b) { p.Skew(b, true, 0.35); }, "skew 1 0.35000000000000000"},
        {"SkewNegativeNearest", 19, 16, [](const Tmypix& p, TBitmap& b) { p.Skew(b, false, -0.5); },
         "skew 0 -0.50000000000000000"},
    };
    return cases;
}

class DistortMatrix : public ::testing::TestWithParam<DistortCase> {};

TEST_P(DistortMatrix, MatchesTranscription) {
    const DistortCase& c = GetParam();
    TBitmap picture, expected;
    MakeBusyPicture(picture, c.w, c.h);
    const std::string op = c.oracle.substr(0, c.oracle.find(' '));
    RunEffectsOracle(op, picture, c.oracle.substr(op.size() + 1), &expected);
    c.run(Tmypix(), picture);
    EXPECT_TRUE(SamePicture(picture, expected));
}

INSTANTIATE_TEST_SUITE_P(Distortions, DistortMatrix, ::testing::ValuesIn(DistortCases()),
                         [](const auto& info) { return std::string(info.param.name); });

bool ColumnIsWhite(const TBitmap& b, int32_t x) {
    for (int32_t y = 0; y < b.Height(); ++y)
        for (int32_t c = 0; c < 3; ++c)
            if (At(b, x, y, c) != 255) return false;
    return true;
}

TEST(Distortions, WaveLeavesFirstAndLastColumnWhiteAndShiftsByOneRadianPerHalfCircleOfPhase) {
    // Every column alike, rows told apart: a column's result shows its shift alone.
    auto rows = [](TBitmap& b) { FillBitmap(b, pf24bit, 30, 20, [](int32_t, int32_t y, int32_t) { return 10 * y; }); };
    TBitmap a, b;
    rows(a);
    rows(b);
    const Tmypix pix;
    pix.WaveDistort(a, 0, 0, 30, 20, 2, 6, 0, false);
    pix.WaveDistort(b, 0, 0, 30, 20, 2, 6, 180, false);
    EXPECT_TRUE(ColumnIsWhite(a, 0));
    EXPECT_TRUE(ColumnIsWhite(a, 29));
    EXPECT_FALSE(ColumnIsWhite(a, 1));
    // sin(1 + x / 6) = sin((x + 6) / 6): phase 180 moves the wave by one radian, six columns.
    for (int32_t x = 1; x + 6 < 29; ++x)
        for (int32_t y = 0; y < 20; ++y) ASSERT_EQ(At(b, x, y, 0), At(a, x + 6, y, 0)) << x << "," << y;
}

TEST(Distortions, ZeroPeriodOrSkewOfAQuarterTurnChangesNothing) {
    TBitmap picture, before;
    MakeBusyPicture(picture, 12, 9);
    MakeBusyPicture(before, 12, 9);
    const Tmypix pix;
    pix.WaveDistort(picture, 0, 0, 12, 9, 3, 0, 0, true);
    pix.WaveDistort2D(picture, 0, 0, 12, 9, 3, 4, 0, true);
    pix.WaveDistort2D(picture, 0, 0, 12, 9, 3, 0, 4, true);
    pix.Skew(picture, true, kPi / 2);
    pix.Skew(picture, false, -2.0);
    pix.Rotate(picture, true, 0, 3, 3);
    pix.RotateInterpolated(picture, true, 0, 3, 3, 0);
    EXPECT_TRUE(SamePicture(picture, before));
}

TEST(Distortions, WhirlpoolSquaresThePictureWithBandsOfTheBrushColour) {
    TBitmap picture;
    FillBitmap(picture, pf24bit, 300, 200, [](int32_t, int32_t, int32_t c) { return c == 2 ? 200 : 10; });
    // Angle 0 fetches every pixel from its own place, so the squared picture shows as it is.
    Tmypix().Whirlpool(picture, false, 0);
    ASSERT_EQ(picture.Width(), 300);
    ASSERT_EQ(picture.Height(), 300);
    EXPECT_EQ(At(picture, 150, 49, 2), 255);
    EXPECT_EQ(At(picture, 150, 49, 0), 255);
    EXPECT_EQ(At(picture, 150, 50, 2), 200);
    EXPECT_EQ(At(picture, 150, 50, 0), 10);
    EXPECT_EQ(At(picture, 150, 249, 0), 10);
    EXPECT_EQ(At(picture, 150, 250, 0), 255);
    TBitmap green;
    FillBitmap(green, pf24bit, 4, 2, [](int32_t, int32_t, int32_t) { return 0; });
    green.Canvas().Brush.Color = 0x00FF00;  // TColor: green
    Tmypix().Whirlpool(green, false, 0);
    EXPECT_EQ(At(green, 1, 0, 1), 255);
    EXPECT_EQ(At(green, 1, 0, 0), 0);
}

TEST(Distortions, EnlargedRotationTruncatesOrRoundsItsSize) {
    TBitmap a, b;
    MakeBusyPicture(a, 100, 50);
    MakeBusyPicture(b, 100, 50);
    Tmypix().Rotate(a, true, 30 * kPi / 180, 50, 25);
    Tmypix().RotateInterpolated(b, true, 30 * kPi / 180, 50, 25, 0);
    EXPECT_EQ(a.Width(), 111);  // Trunc(86.60 + 25)
    EXPECT_EQ(a.Height(), 93);  // Trunc(50 + 43.30)
    EXPECT_EQ(b.Width(), 112);  // Round(111.60)
    EXPECT_EQ(b.Height(), 93);
    TBitmap c;
    MakeBusyPicture(c, 100, 50);
    Tmypix().Rotate(c, false, 0.5, 50, 25);
    EXPECT_EQ(c.Width(), 100);
    EXPECT_EQ(c.Height(), 50);
    EXPECT_EQ(At(c, 0, 0, 0), 255);  // the corners are cut
}

TEST(Distortions, ExactQuarterAndHalfTurnsAreLossless) {
    TBitmap original, quarter, half;
    MakeBusyPicture(original, 7, 4);
    MakeBusyPicture(quarter, 7, 4);
    MakeBusyPicture(half, 7, 4);
    Tmypix().Rotate(quarter, false, kPi / 2, 0, 0);  // the centre plays no part
    ASSERT_EQ(quarter.Width(), 4);
    ASSERT_EQ(quarter.Height(), 7);
    // Counter-clockwise: the top-right pixel comes to the top-left corner.
    for (int32_t y = 0; y < 7; ++y)
        for (int32_t x = 0; x < 4; ++x)
            for (int32_t c = 0; c < 3; ++c) ASSERT_EQ(At(quarter, x, y, c), At(original, 6 - y, x, c)) << x << "," << y;
    Tmypix().Rotate(half, true, -kPi, 3, 2);
    ASSERT_EQ(half.Width(), 7);
    ASSERT_EQ(half.Height(), 4);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 7; ++x)
            for (int32_t c = 0; c < 3; ++c) ASSERT_EQ(At(half, x, y, c), At(original, 6 - x, 3 - y, c));
}

TEST(Distortions, SkewSizesFollowTheAngle) {
    TBitmap a, b;
    MakeBusyPicture(a, 40, 30);
    MakeBusyPicture(b, 40, 30);
    Tmypix().Skew(a, false, 0.5);
    Tmypix().Skew(b, false, -0.5);
    EXPECT_EQ(a.Width(), 40 + 14);  // Round(30 × sin 0.5 = 14.38)
    EXPECT_EQ(a.Height(), 26);      // Round(30 × cos 0.5 = 26.33)
    EXPECT_EQ(b.Width(), 54);
    // A negative angle shifts right: the top row starts 14 pixels in, past the unused column 0.
    EXPECT_EQ(At(b, 14, 0, 0), 255);
    EXPECT_EQ(At(b, 15, 0, 0), At(a, 1, 0, 0));
}

TEST(Distortions, SprayDrawsThreeNumbersPerPixelRowsFirst) {
    TBitmap picture, before;
    MakeBusyPicture(picture, 16, 12);
    MakeBusyPicture(before, 16, 12);
    const Tmypix pix;
    SetRandSeed(99);
    pix.Spray(picture, 0, 0, 16, 12, 1);  // b is always 0
    pix.Spray(picture, 0, 0, 16, 12, 0);
    EXPECT_TRUE(SamePicture(picture, before));

    SetRandSeed(1234);
    pix.Spray(picture, 2, 3, 30, 10, 4);  // the rectangle reaches beyond the picture
    SetRandSeed(1234);
    for (int32_t y = 3; y < 10; ++y)
        for (int32_t x = 2; x < 16; ++x) {
            const int32_t b = Random(4), u = Random(2 * b), v = Random(2 * b);
            const int32_t sx = x + b - u, sy = y + b - v;
            const bool inside = sx >= 0 && sx < 16 && sy >= 0 && sy < 12;
            for (int32_t c = 0; c < 3; ++c)
                ASSERT_EQ(At(picture, x, y, c), inside ? At(before, sx, sy, c) : At(before, x, y, c)) << x << "," << y;
        }
    for (int32_t x = 0; x < 16; ++x) EXPECT_EQ(At(picture, x, 2, 0), At(before, x, 2, 0));
}

// The source copy belongs to each call: a batch rotation on a worker thread and a wave on
// this one give the results each gives alone.
TEST(Distortions, RotationOnAWorkerAndWaveOnTheMainThreadDoNotMeet) {
    TBitmap rotateAlone, waveAlone;
    MakeBusyPicture(rotateAlone, 160, 120);
    MakeBusyPicture(waveAlone, 150, 130);
    const Tmypix pix;
    pix.Rotate(rotateAlone, true, 0.3, 80, 60);
    pix.WaveDistort2D(waveAlone, 0, 0, 150, 130, 4, 9, 7, true);
    std::vector<std::unique_ptr<TBitmap>> rotated;
    for (int i = 0; i < 8; ++i) {
        rotated.push_back(std::make_unique<TBitmap>());
        MakeBusyPicture(*rotated.back(), 160, 120);
    }
    std::thread worker([&] {
        for (auto& b : rotated) Tmypix().Rotate(*b, true, 0.3, 80, 60);
    });
    for (int i = 0; i < 8; ++i) {
        TBitmap waved;
        MakeBusyPicture(waved, 150, 130);
        pix.WaveDistort2D(waved, 0, 0, 150, 130, 4, 9, 7, true);
        EXPECT_TRUE(SamePicture(waved, waveAlone));
    }
    worker.join();
    for (auto& b : rotated) EXPECT_TRUE(SamePicture(*b, rotateAlone));
}

}  // namespace
