// The Gaussian kernel and blur, the 3x3 kernel filter and the integer-array helpers.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include <tbb/global_control.h>

#include "effects/gauss_blur.h"
#include "effects/mypix.h"
#include "effects_test_util.h"

// Size, centre weight, first weight and outermost weight, worked out by python3 from
// exp(-(i / r)² / 1.5) normalised to 65536 and rounded half to even.
TEST(GaussKernel, SizeAndWeightsForTheRadii) {
    struct Case {
        double radius;
        int32_t size, centre, first, outer;
    };
    const Case cases[] = {{0.1, 1, 65536, 0, 0},     {0.5, 2, 57538, 3998, 1}, {1, 4, 30190, 15500, 1},
                          {1.5, 5, 20126, 14965, 12}, {5, 18, 6038, 5879, 1},   {20, 69, 1509, 1507, 1},
                          {1000, 100, 327, 327, 325}};
    for (const Case& c : cases) {
        TGaussKernel k;
        BuildGaussKernel(k, c.radius);
        EXPECT_EQ(k.Size, c.size) << c.radius;
        EXPECT_EQ(k.IntWeight(0), c.centre) << c.radius;
        EXPECT_EQ(k.IntWeight(1), c.first) << c.radius;
        EXPECT_EQ(k.IntWeight(-1), c.first) << c.radius;
        EXPECT_EQ(k.IntWeight(c.size), c.outer) << c.radius;
        if (c.size < MaxKernelHalfWidth) {
            EXPECT_EQ(k.IntWeight(c.size + 1), 0) << c.radius;
        }
    }
}

// A white dot in the middle of a black 7 x 7 picture at radius 1.5: rows, then columns, each
// with 32768 added and shifted right by 16, edges repeated (python3 did the same sums).
TEST(GaussianBlur, WhiteDotGivesTheSeparableSums) {
    const int32_t expected[7][7] = {{0, 1, 1, 2, 1, 1, 0},     {0, 2, 5, 7, 5, 2, 0},  {1, 5, 13, 18, 13, 5, 1},
                                    {2, 7, 18, 24, 18, 7, 2},  {1, 5, 13, 18, 13, 5, 1}, {0, 2, 5, 7, 5, 2, 0},
                                    {0, 1, 1, 2, 1, 1, 0}};
    for (TPixelFormat format : {pf24bit, pf8bit}) {
        TBitmap b;
        FillBitmap(b, format, 7, 7, [](int32_t x, int32_t y, int32_t) { return x == 3 && y == 3 ? 255 : 0; });
        GaussianBlurBitmap(b, 1.5);
        for (int32_t y = 0; y < 7; ++y)
            for (int32_t x = 0; x < 7; ++x)
                for (int32_t c = 0; c < (format == pf24bit ? 3 : 1); ++c)
                    EXPECT_EQ(At(b, x, y, c), expected[y][x]) << x << "," << y << " format " << format;
    }
}

TEST(GaussianBlur, LeavesPicturesAloneWhenThereIsNothingToDo) {
    auto noise = [](int32_t x, int32_t y, int32_t c) { return (x * 37 + y * 101 + c * 53) % 256; };
    struct Case {
        const char* what;
        TPixelFormat format;
        double radius;
    };
    const Case cases[] = {{"radius 0", pf24bit, 0},       {"negative radius", pf24bit, -3},
                          {"32-bit", pf32bit, 3},         {"1-bit", pf1bit, 3},
                          {"radius 0.1 (one tap)", pf24bit, 0.1}};
    for (const Case& c : cases) {
        TBitmap b;
        FillBitmap(b, c.format, 9, 6, noise);
        const auto before = PixelBytes(b);
        GaussianBlurBitmap(b, c.radius);
        EXPECT_EQ(PixelBytes(b), before) << c.what;
    }
    // A single pixel keeps its value and flat pictures stay flat at any radius.
    for (double radius : {1.0, 20.0, 1000.0}) {
        TBitmap one, white, grey;
        FillBitmap(one, pf24bit, 1, 1, [](int32_t, int32_t, int32_t c) { return 10 + c * 100; });
        FillBitmap(white, pf24bit, 10, 3, [](int32_t, int32_t, int32_t) { return 255; });
        FillBitmap(grey, pf8bit, 10, 3, [](int32_t, int32_t, int32_t) { return 77; });
        GaussianBlurBitmap(one, radius);
        GaussianBlurBitmap(white, radius);
        GaussianBlurBitmap(grey, radius);
        EXPECT_EQ(PixelBytes(one), (std::vector<uint8_t>{10, 110, 210})) << radius;
        EXPECT_EQ(PixelBytes(white), std::vector<uint8_t>(90, 255)) << radius;
        EXPECT_EQ(PixelBytes(grey), std::vector<uint8_t>(30, 77)) << radius;
    }
}

// ImageMagick blurs the same picture with "-virtual-pixel edge -morphology Convolve
// Gaussian:0x<0.866 r>" (the kernels correspond: exp(-x² / (1.5 r²)) has sigma r × sqrt(0.75)).
TEST(GaussianBlur, AgreesWithImageMagickWithinTwo) {
    TTestFolder dir;
    TPnm picture{48, 40, 3, {}};
    for (int32_t y = 0; y < 40; ++y)
        for (int32_t x = 0; x < 48; ++x)
            for (int32_t c = 0; c < 3; ++c)
                picture.samples.push_back(static_cast<uint8_t>(((x / 8 + y / 8) % 2 ? 200 : 30) + (x * 7 + y * 13 + c * 31) % 40));
    WritePnmFile(picture, dir / "in.ppm");
    for (double radius : {1.0, 3.0, 6.0}) {
        const std::string sigma = std::to_string(0.866 * radius);
        RunTool("convert", "imagemagick",
                "convert '" + dir / "in.ppm" + "' -virtual-pixel edge -morphology Convolve Gaussian:0x" + sigma + " '" +
                    dir / "out.ppm" + "'");
        const TPnm expected = ReadPnmFile(dir / "out.ppm");
        ASSERT_EQ(expected.width, 48);
        TBitmap b;
        BitmapFromPnm(picture, b);
        GaussianBlurBitmap(b, radius);
        const TPnm got = PpmFromBitmap(b);
        for (size_t i = 0; i < got.samples.size(); ++i)
            ASSERT_NEAR(got.samples[i], expected.samples[i], 2) << "radius " << radius << " sample " << i;
    }
}

TEST(GaussianBlur, LineBlurRepeatsTheEndPixels) {
    TGaussKernel k;
    BuildGaussKernel(k, 1000);  // all 201 taps: every output is close to the weighted mean
    const uint8_t line[10] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 250};
    uint8_t out[10] = {};
    GaussBlurLine8(k, line, out, 10);
    // The last pixel stands for every tap at or past the end: 92 of the 201 nearly equal
    // weights at x = 0, 101 at x = 9 (exact sums by python3).
    EXPECT_EQ(out[0], 114);
    EXPECT_EQ(out[5], 121);
    EXPECT_EQ(out[9], 126);
    const uint8_t triples[6] = {10, 20, 30, 10, 20, 30};
    uint8_t out24[6] = {};
    GaussBlurLine24(k, triples, out24, 2);
    EXPECT_EQ(std::vector<uint8_t>(out24, out24 + 6), std::vector<uint8_t>(triples, triples + 6));
}

namespace {
constexpr std::array<int32_t, 9> kIdentity = {0, 0, 0, 0, 1, 0, 0, 0, 0};
constexpr std::array<int32_t, 9> kMeanOfNeighbours = {1, 1, 1, 1, 0, 1, 1, 1, 1};
constexpr std::array<int32_t, 9> kOnes = {1, 1, 1, 1, 1, 1, 1, 1, 1};
}  // namespace

TEST(Filter3x3Kernel, IdentityKeepsThePicture) {
    TBitmap b;
    FillBitmap(b, pf24bit, 6, 5, [](int32_t x, int32_t y, int32_t c) { return (x * 40 + y * 7 + c) % 256; });
    const auto before = PixelBytes(b);
    Tmypix().Filter3x3Kernel(b, 0, 0, 6, 5, kIdentity, 1, 0);
    // Inner pixels are kept; the ring repeats its inner neighbours.
    for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 6; ++x) {
            const int32_t sx = std::clamp(x, 1, 4), sy = std::clamp(y, 1, 3);
            EXPECT_EQ(At(b, x, y, 0), before[static_cast<size_t>((sy * 6 + sx) * 3)]) << x << "," << y;
        }
}

TEST(Filter3x3Kernel, MeanOfNeighboursAndTheRing) {
    // Columns 0, 8, 16, ... in the blue byte: each inner pixel becomes the mean of its eight
    // neighbours (the same column values, so its own column's value), the ring copies.
    TBitmap b;
    FillBitmap(b, pf24bit, 5, 4, [](int32_t x, int32_t y, int32_t c) { return c == 0 ? 8 * x : (x + y == 3 ? 80 : 0); });
    Tmypix().Filter3x3Kernel(b, 0, 0, 5, 4, kMeanOfNeighbours, 8, 0);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 5; ++x) EXPECT_EQ(At(b, x, y, 0), 8 * std::clamp(x, 1, 3)) << x << "," << y;
    // Green holds 80 on the anti-diagonal x + y = 3: inner pixel (1, 1) has two of them,
    // (2, 1) and (1, 2), among its neighbours; (2, 1) has (1, 2) and (3, 0); (3, 2) only (2, 1).
    EXPECT_EQ(At(b, 1, 1, 1), 160 / 8);
    EXPECT_EQ(At(b, 2, 1, 1), 160 / 8);
    EXPECT_EQ(At(b, 3, 2, 1), 80 / 8);
}

TEST(Filter3x3Kernel, EdgeModeGivesZeroWhereANeighbourIsEqual) {
    TBitmap b;
    FillBitmap(b, pf24bit, 5, 5, [](int32_t x, int32_t y, int32_t c) { return c == 0 ? 50 : (x == 2 && y == 2 ? 90 : 10 * x); });
    Tmypix().Filter3x3Kernel(b, 0, 0, 5, 5, kOnes, 1, 1);
    for (int32_t y = 1; y < 4; ++y)
        for (int32_t x = 1; x < 4; ++x) EXPECT_EQ(At(b, x, y, 0), 0) << x << "," << y;
    // The centre's red 90 differs from every neighbour (10, 20 or 30): the smallest is 60.
    EXPECT_EQ(At(b, 2, 2, 1), 60);
}

TEST(Filter3x3Kernel, RectanglesOutsideOrTooSmallAreClipped) {
    struct Case {
        const char* what;
        int32_t left, top, right, bottom;
        bool changes;
    };
    const Case cases[] = {{"larger than the picture", -5, -5, 50, 50, true},
                          {"only 2 wide", 1, 0, 3, 5, false},
                          {"entirely outside", 10, 10, 20, 20, false},
                          {"right of left", 4, 0, 1, 5, false}};
    for (const Case& c : cases) {
        TBitmap b;
        FillBitmap(b, pf24bit, 6, 5, [](int32_t x, int32_t y, int32_t) { return (x * 50 + y * 30) % 256; });
        const auto before = PixelBytes(b);
        Tmypix().Filter3x3Kernel(b, c.left, c.top, c.right, c.bottom, kMeanOfNeighbours, 0, 0);
        EXPECT_EQ(PixelBytes(b) != before, c.changes) << c.what;
    }
}

TEST(IntArrays, SortMinAndMax) {
    std::vector<int32_t> v = {5, 1, 4, 1, 3};
    SortIntArray(v);
    EXPECT_EQ(v, (std::vector<int32_t>{1, 1, 3, 4, 5}));
    EXPECT_EQ(MinOfIntArray(std::vector<int32_t>{7}), 7);
    EXPECT_EQ(MaxOfIntArray(std::vector<int32_t>{7}), 7);
    EXPECT_EQ(MinOfIntArray(std::vector<int32_t>{3, -2, 9}), -2);
    EXPECT_EQ(MaxOfIntArray(std::vector<int32_t>{3, -2, 9}), 9);
}

// The blur (short and long kernels, whole pictures and rectangles) and the bilinear resizers
// share their rows over the cores; the result is the one-thread result bit for bit.
TEST(ParallelRows, OneThreadAndAllCoresGiveTheSameBytes) {
    auto run = [](size_t threads, int op) {
        tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
        TBitmap b;
        FillBitmap(b, op == 2 || op == 4 ? pf32bit : op == 3 ? pf8bit : pf24bit, 523, 301,
                   [](int32_t x, int32_t y, int32_t c) { return (x * x / 7 + y * 13 + c * 91 + (x ^ y)) % 256; });
        switch (op) {
        case 0: GaussianBlurBitmap(b, 20); break;
        case 1: Tmypix().ResizeBilinear24(b, 1001, 77); break;
        case 2: Tmypix().ResizeBilinear32(b, 130, 640); break;
        case 3: GaussianBlurBitmap(b, 3.5); break;
        case 4: Tmypix().GaussianBlurRect(b, 2, 3, 5, 500, 290); break;  // copied out and back, alpha kept
        default: Tmypix().GaussianBlurRect(b, 2, 0, 0, 523, 301); break;  // the whole picture in place
        }
        return PixelBytes(b);
    };
    for (int op = 0; op < 6; ++op) EXPECT_EQ(run(1, op), run(8, op)) << "operation " << op;
}

// A grey picture blurred in one channel gives the bytes that widening it to three equal
// channels, the 24-bit rectangle blur and one channel back give: inside the rectangle, at
// its edges (which repeat its own edge pixels, not the picture's) and outside it.
TEST(GaussianBlurRect8, MatchesTheThreeChannelBlurOfTheSameGrey) {
    struct Rect {
        int32_t left, top, right, bottom;
    };
    // The whole picture, an inner part, parts on each edge, one clipped, a one-pixel column
    // and an empty one; 37 columns leave padding at each row's end.
    const Rect rects[] = {{0, 0, 37, 23}, {5, 4, 30, 19}, {0, 6, 9, 23},   {20, 0, 37, 7},
                          {-8, -3, 12, 50}, {17, 2, 18, 20}, {10, 10, 10, 20}};
    for (double radius : {0.5, 1.0, 2.5, 10.0, 40.0})
        for (const Rect& r : rects) {
            TBitmap grey;
            FillBitmap(grey, pf8bit, 37, 23, [](int32_t x, int32_t y, int32_t) {
                return (x * 53 + y * y * 11 + (x ^ (3 * y))) % 256 < 128 ? (x * 7 + y) % 40 : 215 + (x + y) % 41;
            });
            TBitmap wide;
            wide.Assign(grey);
            Tmypix pix;
            pix.Gray8To24(wide);
            pix.GaussianBlurRect(wide, radius, r.left, r.top, r.right, r.bottom);
            GaussianBlurRect8(grey, radius, r.left, r.top, r.right, r.bottom);
            ASSERT_EQ(grey.PixelFormat(), pf8bit);
            for (int32_t y = 0; y < 23; ++y)
                for (int32_t x = 0; x < 37; ++x) {
                    ASSERT_EQ(At(wide, x, y, 0), At(wide, x, y, 1));
                    ASSERT_EQ(At(wide, x, y, 0), At(wide, x, y, 2));
                    ASSERT_EQ(At(grey, x, y, 0), At(wide, x, y, 0))
                        << "radius " << radius << " rect " << r.left << "," << r.top << " at " << x << "," << y;
                }
        }
}
