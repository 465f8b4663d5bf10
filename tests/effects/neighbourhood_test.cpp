// Neighbourhood filters and noise removal: the rank filters and the soft mean against
// ImageMagick on the interior, the outer ring left alone, the sharpen weights and the noise
// removal's in-place weights against transcriptions written here, and the brush dab cut to
// both pictures.
#include <algorithm>
#include <array>
#include <cmath>
#include <random>

#include "effects/gauss_blur.h"
#include "effects/mypix.h"
#include "effects_oracle.h"
#include "noisy_fixture.h"

namespace {

// Runs "convert in.ppm <args> out.ppm" on the picture.
void ImageMagick(const TBitmap& input, const std::string& args, TBitmap& expected) {
    TTestFolder folder;
    WritePnmFile(PpmFromBitmap(input), folder / "in.ppm");
    RunTool("convert", "imagemagick", "convert " + folder / "in.ppm" + " " + args + " -depth 8 " + folder / "out.ppm");
    BitmapFromPnm(ReadPnmFile(folder / "out.ppm"), expected);
    ASSERT_EQ(expected.Width(), input.Width());
}

// Inside r shrunk by inset the picture equals expected; everywhere else it equals before.
::testing::AssertionResult InteriorMatches(const TBitmap& got, const TBitmap& expected, const TBitmap& before,
                                           const TRect& r, int32_t inset = 1) {
    for (int32_t y = 0; y < got.Height(); ++y)
        for (int32_t x = 0; x < got.Width(); ++x) {
            const bool inner = x >= r.Left + inset && x < r.Right - inset && y >= r.Top + inset && y < r.Bottom - inset;
            const TBitmap& want = inner ? expected : before;
            for (int32_t c = 0; c < 3; ++c)
                if (At(got, x, y, c) != At(want, x, y, c))
                    return ::testing::AssertionFailure()
                           << (inner ? "inside" : "outside") << " pixel " << x << "," << y << " channel " << c << ": "
                           << int(At(got, x, y, c)) << ", expected " << int(At(want, x, y, c));
        }
    return ::testing::AssertionSuccess();
}

struct RankCase {
    const char* name;
    int32_t mode;
    const char* imageMagick;
};

class RankFilterMatchesImageMagick : public ::testing::TestWithParam<RankCase> {};

TEST_P(RankFilterMatchesImageMagick, InsideTheRingAndLeavesTheRing) {
    TBitmap picture, before, expected;
    Noisy(picture, 31, 23);
    before.Assign(picture);
    ImageMagick(picture, GetParam().imageMagick, expected);
    // A work area inside the picture, and the whole picture, whose outer ring is the edge.
    for (const TRect& r : {TRect{3, 2, 27, 20}, TRect{0, 0, 31, 23}}) {
        picture.Assign(before);
        Tmypix().RankFilter3x3(GetParam().mode, 100, picture, r.Left, r.Top, r.Right, r.Bottom);
        EXPECT_TRUE(InteriorMatches(picture, expected, before, r));
    }
}

INSTANTIATE_TEST_SUITE_P(Ranks, RankFilterMatchesImageMagick,
                         ::testing::Values(RankCase{"Median", 0, "-statistic Median 3x3"},
                                           RankCase{"MedianByMinusOne", -1, "-statistic Median 3x3"},
                                           RankCase{"Minimum", 1, "-morphology Erode Square:1"},
                                           RankCase{"Maximum", 2, "-morphology Dilate Square:1"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RankFilter, PercentBlendsTheRankOverThePicture) {
    TBitmap picture, full, before;
    Noisy(picture, 12, 10);
    before.Assign(picture);
    full.Assign(picture);
    const Tmypix pix;
    pix.RankFilter3x3(0, 100, full, 0, 0, 12, 10);
    pix.RankFilter3x3(0, 0, picture, 0, 0, 12, 10);
    EXPECT_EQ(PixelBytes(picture), PixelBytes(before));
    pix.RankFilter3x3(0, 30, picture, 0, 0, 12, 10);
    // Transparency 70: Round(0.7 × (base − median) + median).
    for (int32_t y = 1; y < 9; ++y)
        for (int32_t x = 1; x < 11; ++x)
            for (int32_t c = 0; c < 3; ++c) {
                const double v = 0.7 * (At(before, x, y, c) - At(full, x, y, c)) + At(full, x, y, c);
                ASSERT_EQ(At(picture, x, y, c), static_cast<int32_t>(std::nearbyint(v))) << x << "," << y;
            }
}

// Every pixel of the work area's interior is the rank of its nine neighbours, sorted per
// channel and mixed over the picture by the opacity; all else keeps the picture. Pictures of
// odd sizes with work areas that reach or pass the edges, including ones too small to have
// an interior, at the three ranks and three opacities.
TEST(RankFilter, MatchesSortingEveryNeighbourhoodOnRandomPictures) {
    struct Area {
        int32_t w, h;
        TRect r;
    };
    const Area areas[] = {{37, 29, {0, 0, 37, 29}},    {37, 29, {-5, -3, 60, 50}}, {41, 7, {0, 2, 19, 7}},
                          {41, 7, {22, 0, 41, 5}},     {3, 3, {0, 0, 3, 3}},       {2, 9, {0, 0, 2, 9}},
                          {1, 1, {0, 0, 1, 1}},        {67, 5, {1, 1, 66, 4}},     {5, 33, {0, 0, 5, 33}},
                          {13, 11, {4, 3, 6, 11}}};
    std::mt19937 random(20261213);
    for (const Area& area : areas)
        for (const int32_t levels : {256, 3})
            for (const int32_t mode : {-1, 0, 1, 2})
                for (const int32_t percent : {100, 37, 0}) {
                    SCOPED_TRACE(::testing::Message() << area.w << "x" << area.h << " levels " << levels << " mode "
                                                      << mode << " percent " << percent);
                    TBitmap picture, before;
                    FillBitmap(picture, pf24bit, area.w, area.h, [&](int32_t, int32_t, int32_t) {
                        return static_cast<int32_t>(random() % static_cast<uint32_t>(levels)) * 255 / (levels - 1);
                    });
                    before.Assign(picture);
                    Tmypix().RankFilter3x3(mode, percent, picture, area.r.Left, area.r.Top, area.r.Right,
                                           area.r.Bottom);
                    const size_t rank = mode == 1 ? 0 : (mode == 2 ? 8 : 4);
                    const int32_t x0 = std::max(area.r.Left, 0) + 1, x1 = std::min(area.r.Right, area.w) - 1;
                    const int32_t y0 = std::max(area.r.Top, 0) + 1, y1 = std::min(area.r.Bottom, area.h) - 1;
                    for (int32_t y = 0; y < area.h; ++y)
                        for (int32_t x = 0; x < area.w; ++x)
                            for (int32_t c = 0; c < 3; ++c) {
                                int32_t want = At(before, x, y, c);
                                if (x >= x0 && x < x1 && y >= y0 && y < y1) {
                                    std::array<uint8_t, 9> v;
                                    for (size_t k = 0; k < 9; ++k)
                                        v[k] = At(before, x - 1 + static_cast<int32_t>(k % 3),
                                                  y - 1 + static_cast<int32_t>(k / 3), c);
                                    std::sort(v.begin(), v.end());
                                    want = MixOpacity(100 - percent, v[rank], want);
                                }
                                ASSERT_EQ(At(picture, x, y, c), want) << x << "," << y << " channel " << c;
                            }
                }
}

TEST(RankFilter, MedianRemovesASingleBrightPixelAndUnknownModesChangeNothing) {
    TBitmap b;
    FillBitmap(b, pf24bit, 5, 5, [](int32_t x, int32_t y, int32_t) { return x == 2 && y == 2 ? 250 : 40; });
    TBitmap before;
    before.Assign(b);
    Tmypix().RankFilter3x3(3, 100, b, 0, 0, 5, 5);
    EXPECT_EQ(PixelBytes(b), PixelBytes(before));
    Tmypix().RankFilter3x3(0, 100, b, 0, 0, 5, 5);
    EXPECT_EQ(At(b, 2, 2, 1), 40);
}

TEST(PixelRankFilter, CopiesTheFirstWholePixelOfTheRankedBrightness) {
    // Brightness (R + G + B) div 3 of the nine pixels around (1, 1), reading order:
    // 30 30 60 / 10 90 60 / 60 30 10. Median 30: the first such pixel is the top-left one.
    const std::array<std::array<uint8_t, 3>, 9> pixels = {{{{30, 30, 30}}, {{10, 20, 60}}, {{60, 60, 60}},
                                                           {{0, 0, 30}}, {{90, 90, 90}}, {{180, 0, 0}},
                                                           {{60, 60, 60}}, {{90, 0, 0}}, {{30, 0, 0}}}};
    const auto run = [&](int32_t mode) {
        TBitmap b;
        FillBitmap(b, pf24bit, 3, 3, [&](int32_t x, int32_t y, int32_t c) { return pixels[static_cast<size_t>(y * 3 + x)][static_cast<size_t>(c)]; });
        Tmypix().PixelRankFilter3x3(mode, b, 0, 0, 3, 3);
        return std::array<uint8_t, 3>{At(b, 1, 1, 0), At(b, 1, 1, 1), At(b, 1, 1, 2)};
    };
    EXPECT_EQ(run(0), pixels[0]);
    EXPECT_EQ(run(1), pixels[3]);  // brightness 10: the left neighbour before the last pixel
    EXPECT_EQ(run(2), pixels[4]);
}

TEST(SoftBlur, MixesTheNeighbourMeanByStrength) {
    TBitmap picture, before;
    Noisy(picture, 10, 8);
    before.Assign(picture);
    Tmypix().SoftBlur(picture, 0, 0, 0, 10, 8);
    EXPECT_EQ(PixelBytes(picture), PixelBytes(before));
    Tmypix().SoftBlur(picture, 100, 0, 0, 10, 8);
    for (int32_t y = 1; y < 7; ++y)
        for (int32_t x = 1; x < 9; ++x)
            for (int32_t c = 0; c < 3; ++c) {
                int32_t sum = 0;
                for (int32_t k = 0; k < 9; ++k)
                    if (k != 4) sum += At(before, x - 1 + k % 3, y - 1 + k / 3, c);
                ASSERT_EQ(At(picture, x, y, c), sum / 8) << x << "," << y;
            }
}

// The sharpen weights written out: A = min(255, Round(base + |w| × amount / 30)) with w the
// brightness less the neighbours' mean, mixing the sharpen kernel's (12c − Σ8) div 4.
void SharpenByHand(const TBitmap& before, TBitmap& out, const TRect& r, int32_t base, int32_t amount) {
    out.Assign(before);
    const auto light = [&](int32_t x, int32_t y) { return (At(before, x, y, 0) + At(before, x, y, 1) + At(before, x, y, 2)) / 3; };
    for (int32_t y = r.Top + 1; y < r.Bottom - 1; ++y)
        for (int32_t x = r.Left + 1; x < r.Right - 1; ++x) {
            int32_t around = 0;
            for (int32_t k = 0; k < 9; ++k)
                if (k != 4) around += light(x - 1 + k % 3, y - 1 + k / 3);
            const int32_t w = light(x, y) - around / 8;
            const int32_t a = std::min(255, static_cast<int32_t>(std::nearbyint(base + std::abs(w) * amount / 30.0)));
            for (int32_t c = 0; c < 3; ++c) {
                int32_t sum = 12 * At(before, x, y, c);
                for (int32_t k = 0; k < 9; ++k)
                    if (k != 4) sum -= At(before, x - 1 + k % 3, y - 1 + k / 3, c);
                const int32_t sharp = std::clamp(sum / 4, 0, 255);
                out.ScanLine(y)[3 * x + c] = static_cast<uint8_t>(((255 - a) * At(before, x, y, c) + a * sharp) / 255);
            }
        }
}

TEST(SharpenAdaptive, WeightsFollowTheLocalContrastAndTheRingKeepsThePicture) {
    // The tall picture's rows are shared over the threads in several bands.
    struct TCase {
        int32_t base, amount, height;
    };
    for (const auto& [base, amount, height] :
         {TCase{0, 0, 13}, TCase{40, 100, 13}, TCase{100, 40, 13}, TCase{255, 0, 13}, TCase{40, 100, 203}}) {
        TBitmap picture, before, expected;
        Noisy(picture, 17, height);
        before.Assign(picture);
        const TRect r{2, 1, 15, height - 1};
        SharpenByHand(before, expected, r, base, amount);
        Tmypix().SharpenAdaptive(picture, r.Left, r.Top, r.Right, r.Bottom, base, amount);
        EXPECT_TRUE(InteriorMatches(picture, expected, before, r)) << "base " << base << " amount " << amount << " height " << height;
    }
}

TEST(TraceEdges, DarkensWhereTheSmoothedGreyStepsAndKeepsFlatAreas) {
    TBitmap b;
    // Grey 200 left of column 6, 40 from it: the edge lies between columns 5 and 6.
    FillBitmap(b, pf24bit, 12, 8, [](int32_t x, int32_t, int32_t) { return x < 6 ? 200 : 40; });
    Tmypix().TraceEdges(b, 0, 0, 12, 8, 30, 10, 1);
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 12; ++x) {
            const int32_t original = x < 6 ? 200 : 40;
            const bool edge = x == 5 && y >= 1 && y <= 6;
            ASSERT_EQ(At(b, x, y, 1), edge ? original - 30 : original) << x << "," << y;
        }
    // A threshold above the step finds nothing.
    FillBitmap(b, pf24bit, 12, 8, [](int32_t x, int32_t, int32_t) { return x < 6 ? 200 : 40; });
    Tmypix().TraceEdges(b, 0, 0, 12, 8, 30, 160, 1);
    EXPECT_EQ(At(b, 5, 3, 0), 200);
}

TEST(RemoveNoise, WeightsReadThePixelsAlreadyRewrittenInRowOrder) {
    for (int32_t kind = 0; kind <= 3; ++kind) {
        TBitmap picture, smooth;
        Noisy(picture, 19, 14);
        // Calm the noise so that the weights are neither all 0 nor all 255.
        for (int32_t y = 0; y < 14; ++y)
            for (int32_t x = 0; x < 19 * 3; ++x) picture.ScanLine(y)[x] = static_cast<uint8_t>(100 + picture.ScanLine(y)[x] / 16);
        smooth.Assign(picture);
        const Tmypix pix;
        const double size = 19 + 14;
        switch (kind) {
            case 0: pix.GaussianBlurRect(smooth, std::min(size * 3.2 / 2400 + 2, 7.0), 0, 0, 19, 14); break;
            case 1: pix.SoftBlur(smooth, 15, 0, 0, 19, 14); pix.RankFilter3x3(0, 60, smooth, 0, 0, 19, 14); break;
            case 2: pix.GaussianBlurRect(smooth, std::min(size / 2800, 1.0), 0, 0, 19, 14); pix.RankFilter3x3(0, 53, smooth, 0, 0, 19, 14); break;
            default:
                pix.RankFilter3x3(0, 40, smooth, 0, 0, 19, 14);
                pix.GaussianBlurRect(smooth, std::min(size / 2800, 0.72), 0, 0, 19, 14);
                pix.RankFilter3x3(0, 60, smooth, 0, 0, 19, 14);
        }
        const int32_t factor = std::array{25, 6, 3, 5}[static_cast<size_t>(kind)];
        TBitmap expected;
        expected.Assign(picture);
        for (int32_t y = 1; y < 13; ++y)
            for (int32_t x = 1; x < 18; ++x)
                for (int32_t c = 0; c < 3; ++c) {
                    int32_t around = 0;
                    for (int32_t k = 0; k < 9; ++k)
                        if (k != 4) around += At(expected, x - 1 + k % 3, y - 1 + k / 3, c);
                    const int32_t v = At(expected, x, y, c), d = v - around / 8;
                    const int32_t l = std::max(255 - static_cast<int32_t>(std::nearbyint(std::abs(d) * static_cast<double>(factor))), 0);
                    expected.ScanLine(y)[3 * x + c] = static_cast<uint8_t>(((255 - l) * v + l * At(smooth, x, y, c)) / 255);
                }
        TBitmap before;
        before.Assign(picture);
        pix.RemoveNoise(picture, 0, 0, 19, 14, kind);
        EXPECT_TRUE(InteriorMatches(picture, expected, before, {0, 0, 19, 14})) << "kind " << kind;
    }
}

TEST(RemoveNoise, AFlatAreaTakesTheSmoothedCopyAndAStrongSpikeKeepsItsValue) {
    TBitmap b;
    FillBitmap(b, pf24bit, 9, 9, [](int32_t x, int32_t y, int32_t c) { return x == 4 && y == 4 && c == 2 ? 255 : 60; });
    Tmypix().RemoveNoise(b, 0, 0, 9, 9, 2);
    // 255 − 60 = 195 ≥ 255 / 3: the red spike keeps its value; its flat green does not move.
    EXPECT_EQ(At(b, 4, 4, 2), 255);
    EXPECT_EQ(At(b, 4, 4, 1), 60);
    EXPECT_EQ(At(b, 1, 1, 0), 60);
}

TEST(RemovePixelNoise, PullsSmallSpecksToTheMedianKeepsStrongOnesAndTheRing) {
    TBitmap b, before;
    // A speck of 20 above its flat surroundings, and one of 160.
    FillBitmap(b, pf24bit, 16, 12, [](int32_t x, int32_t y, int32_t) {
        return x == 5 && y == 4 ? 110 : (x == 11 && y == 8 ? 250 : 90);
    });
    before.Assign(b);
    Tmypix().RemovePixelNoise(b, 0, 0, 16, 12, 3, true);
    // The noise pass keeps both specks; the medians give 90. e = 255 − 3 × 20 = 195:
    // (110 × 60 + 195 × 90) div 255 = 94. The strong speck differs by 160: e = 0.
    EXPECT_EQ(At(b, 5, 4, 0), 94);
    EXPECT_EQ(At(b, 11, 8, 2), 250);
    for (int32_t x = 0; x < 16; ++x) EXPECT_EQ(At(b, x, 0, 0), At(before, x, 0, 0));
}

// The two mask-based removals: a noisy fixture changes inside the rectangle only.
TEST(MaskedNoiseRemovals, ChangeANoisyPictureInsideTheRectangleOnly) {
    // A smooth colour ramp under noise of ±12 per channel.
    TBitmap source, noise;
    Noisy(noise, 64, 48);
    FillBitmap(source, pf24bit, 64, 48, [&](int32_t x, int32_t y, int32_t c) {
        return 60 + x + y + 30 * c + At(noise, x, y, c) % 25 - 12;
    });
    const TRect r{6, 5, 58, 44};
    for (const bool chroma : {true, false}) {
        TBitmap b;
        b.Assign(source);
        if (chroma)
            Tmypix().RemoveChromaNoise(b, r.Left, r.Top, r.Right, r.Bottom);
        else
            Tmypix().RemoveJpegArtifacts(b, r.Left, r.Top, r.Right, r.Bottom);
        int64_t changed = 0;
        for (int32_t y = 0; y < 48; ++y)
            for (int32_t x = 0; x < 64; ++x) {
                const bool inside = x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom;
                for (int32_t c = 0; c < 3; ++c) {
                    const int32_t d = std::abs(At(b, x, y, c) - At(source, x, y, c));
                    if (!inside) {
                        ASSERT_EQ(d, 0) << (chroma ? "chroma " : "artefacts ") << x << "," << y;
                    }
                    changed += d;
                }
            }
        // Over a level per pixel on average: the merges carry their full strength.
        EXPECT_GT(changed, (r.Right - r.Left) * (r.Bottom - r.Top)) << (chroma ? "chroma" : "artefacts");
        // And the picture comes nearer the ramp under the noise.
        int64_t noiseBefore = 0, noiseAfter = 0;
        for (int32_t y = r.Top; y < r.Bottom; ++y)
            for (int32_t x = r.Left; x < r.Right; ++x)
                for (int32_t c = 0; c < 3; ++c) {
                    const int32_t ramp = 60 + x + y + 30 * c;
                    noiseBefore += std::abs(At(source, x, y, c) - ramp);
                    noiseAfter += std::abs(At(b, x, y, c) - ramp);
                }
        EXPECT_LT(noiseAfter, noiseBefore) << (chroma ? "chroma" : "artefacts");
    }
}

TEST(ConvolveBrushArea, FiltersTheDabInsideTheClipAndBothPictures) {
    TBitmap source, dest;
    Noisy(source, 20, 12);
    FillBitmap(dest, pf24bit, 20, 12, [](int32_t, int32_t, int32_t) { return 5; });
    constexpr std::array<int32_t, 9> mean = {1, 1, 1, 1, 1, 1, 1, 1, 1};
    // Dab from (-3, 6) to (5, 14): clip 0..20 × 0..12; column 0 has no left neighbour.
    Tmypix().ConvolveBrushArea(dest, source, TRect{0, 0, 20, 12}, mean, 9, 0.5f, TPoint{1, 10}, 4);
    for (int32_t y = 0; y < 12; ++y)
        for (int32_t x = 0; x < 20; ++x)
            for (int32_t c = 0; c < 3; ++c) {
                int32_t want = 5;
                if (y >= 6 && x >= 1 && x <= 5) {
                    int32_t sum = 0;
                    for (int32_t k = 0; k < 9; ++k)
                        sum += At(source, x - 1 + k % 3, std::clamp(y - 1 + k / 3, 0, 11), c);
                    want = static_cast<int32_t>(std::nearbyint(sum / 9.0));
                }
                ASSERT_EQ(At(dest, x, y, c), want) << x << "," << y;
            }
    // A destination smaller than the source and the clip: the dab stops at its edge.
    TBitmap small;
    FillBitmap(small, pf24bit, 6, 4, [](int32_t, int32_t, int32_t) { return 5; });
    Tmypix().ConvolveBrushArea(small, source, TRect{0, 0, 20, 12}, mean, 9, 0, TPoint{5, 3}, 6);
    EXPECT_NE(At(small, 5, 3, 0), 5);
}

}  // namespace
