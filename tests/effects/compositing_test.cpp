// Layer compositing and the blends of a filtered copy back onto the picture: the per-pixel
// transparency, the clipping to every bitmap involved, and the fades.
#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include <algorithm>
#include <array>
#include <climits>
#include <vector>

#include "effects/mypix.h"
#include "effects_test_util.h"
#include "platform/random.h"

namespace {
// The blue, green, red of pixel (x, y) of a 24- or 32-bit bitmap.
std::array<int32_t, 3> Rgb(const TBitmap& b, int32_t x, int32_t y) { return {At(b, x, y, 2), At(b, x, y, 1), At(b, x, y, 0)}; }

int32_t Mix(int32_t q, int32_t blend, int32_t base) { return Round(q / 100.0 * (base - blend) + blend); }

void Uniform(TBitmap& b, TPixelFormat format, int32_t w, int32_t h, std::array<int32_t, 4> bgra) {
    FillBitmap(b, format, w, h, [&](int32_t, int32_t, int32_t c) { return bgra[static_cast<size_t>(c)]; });
}
}  // namespace

// q = Transparency + Round(t / 255 × (100 − Transparency)) with the layer's mode, the plain
// Transparency without; a byte of 255 is never drawn.
TEST(CompositeLayer32, PixelTransparencyFollowsTheLayerByte) {
    struct Case {
        int32_t transparency, t;
        bool useLayerMode;
        int32_t q;  // -1: not drawn
    };
    const Case cases[] = {{0, 128, true, 50},   {40, 128, true, 70}, {40, 0, true, 40},    {0, 0, true, 0},
                          {40, 254, false, 40}, {0, 255, true, -1},  {0, 255, false, -1},  {100, 10, true, 100},
                          {30, 254, true, 100}};
    for (const Case& c : cases) {
        TBitmap dest, layer;
        Uniform(dest, pf24bit, 1, 1, {20, 40, 60, 0});
        Uniform(layer, pf32bit, 1, 1, {220, 140, 100, c.t});
        Tmypix().CompositeLayer32(dest, layer, c.transparency, 0, 0, 0, TBlendMode::Normal, c.useLayerMode);
        const std::array<int32_t, 3> expected =
            c.q < 0 ? std::array<int32_t, 3>{60, 40, 20} : std::array<int32_t, 3>{Mix(c.q, 100, 60), Mix(c.q, 140, 40), Mix(c.q, 220, 20)};
        EXPECT_EQ(Rgb(dest, 0, 0), expected) << "T " << c.transparency << " t " << c.t << " mode " << c.useLayerMode;
    }
}

TEST(CompositeLayer32, ModeAppliesOnlyWithTheLayerMode) {
    for (bool useLayerMode : {true, false}) {
        TBitmap dest, layer;
        Uniform(dest, pf24bit, 2, 1, {100, 100, 100, 0});
        Uniform(layer, pf32bit, 2, 1, {128, 128, 128, 0});
        Tmypix pix;
        pix.BuildBlendTables();
        pix.CompositeLayer32(dest, layer, 0, 0, 0, 0, TBlendMode::Multiply, useLayerMode);
        EXPECT_EQ(At(dest, 1, 0, 0), useLayerMode ? 50 : 128);
    }
}

// The layer's pixel (lx, ly) carries 10 × lx + ly in blue; a 5 × 4 picture of 200s.
TEST(CompositeLayer32, LayersPartlyOrWhollyOutsideDrawOnlyTheOverlap) {
    struct Case {
        int32_t x, y;
    };
    const Case cases[] = {{-2, -1}, {3, 2}, {-10, 0}, {5, 0}, {0, 4}, {INT_MAX, 0}, {INT_MIN, INT_MIN}, {1, -2}};
    for (const Case& c : cases) {
        for (bool masked : {false, true}) {
            TBitmap dest, layer;
            Uniform(dest, pf24bit, 5, 4, {200, 200, 200, 0});
            if (masked)  // double width: colour left, transparency 0 right
                FillBitmap(layer, pf24bit, 8, 3, [](int32_t x, int32_t y, int32_t) { return x < 4 ? 10 * x + y : 0; });
            else
                FillBitmap(layer, pf32bit, 4, 3, [](int32_t x, int32_t y, int32_t ch) { return ch == 3 ? 0 : 10 * x + y; });
            if (masked) Tmypix().CompositeMaskedPair(dest, layer, 0, c.x, c.y, 0, TBlendMode::Normal, true);
            else Tmypix().CompositeLayer32(dest, layer, 0, c.x, c.y, 0, TBlendMode::Normal, true);
            for (int32_t y = 0; y < 4; ++y)
                for (int32_t x = 0; x < 5; ++x) {
                    const int64_t lx = static_cast<int64_t>(x) - c.x, ly = static_cast<int64_t>(y) - c.y;
                    const bool inside = lx >= 0 && lx < 4 && ly >= 0 && ly < 3;
                    EXPECT_EQ(At(dest, x, y, 0), inside ? 10 * lx + ly : 200)
                        << "layer at " << c.x << "," << c.y << " pixel " << x << "," << y << (masked ? " masked" : "");
                }
        }
    }
}

// Drawing layer rows held outside a bitmap over a copy of a base picture, in one pass, must
// give the bytes of Assign and then CompositeLayer32: for top-down and bottom-up rows, every
// placement and mode, a destination of the same shape full of other bytes and one of another
// shape. The pictures are large enough to be cut into bands, and 24-bit rows of this width
// end in a padding byte, which must be copied too.
TEST(CompositeLayer32Over, GivesTheBytesOfACopyAndThenCompositeLayer32) {
    uint32_t seed = 12345;
    const auto next = [&seed] { return (seed = seed * 1664525u + 1013904223u) >> 24; };
    TBitmap base, layer;
    FillBitmap(base, pf24bit, 301, 200, [&](int32_t, int32_t, int32_t) { return next(); });
    for (int32_t y = 0; y < base.Height(); ++y) base.ScanLine(y)[base.RowLength() - 1] = static_cast<uint8_t>(y);
    // Transparency bytes of every kind: opaque, never drawn and in between.
    FillBitmap(layer, pf32bit, 120, 90, [&](int32_t x, int32_t, int32_t c) {
        const uint32_t r = next();
        return c < 3 ? r : x % 3 == 0 ? 0 : x % 3 == 1 ? 255 : r;
    });
    // The same rows bottom-up, as a BMP in memory holds them.
    std::vector<uint8_t> bottomUp;
    for (int32_t y = layer.Height() - 1; y >= 0; --y)
        bottomUp.insert(bottomUp.end(), layer.ScanLine(y), layer.ScanLine(y) + layer.RowLength());
    const TPixelRows topDownRows{layer.ScanLine(0), layer.RowLength(), layer.Width(), layer.Height()};
    const TPixelRows bottomUpRows{bottomUp.data() + (layer.Height() - 1) * int64_t{layer.RowLength()},
                                  -int64_t{layer.RowLength()}, layer.Width(), layer.Height()};
    struct Case {
        int32_t x, y, transparency;
        TBlendMode mode;
        bool useLayerMode;
    };
    const Case cases[] = {{30, 40, 0, TBlendMode::Normal, false},     {-50, -20, 0, TBlendMode::Normal, false},
                          {250, 150, 40, TBlendMode::Normal, true},    {30, 40, 25, TBlendMode::Multiply, true},
                          {30, 40, 0, TBlendMode::Multiply, false},    {400, 0, 0, TBlendMode::Normal, false},
                          {INT_MIN, INT_MAX, 0, TBlendMode::Normal, true}};
    Tmypix pix;
    pix.BuildBlendTables();
    for (const Case& c : cases) {
        TBitmap expected;
        expected.Assign(base);
        pix.CompositeLayer32(expected, layer, c.transparency, c.x, c.y, 0, c.mode, c.useLayerMode);
        for (const bool bottom : {false, true})
            for (const bool sameShape : {true, false}) {
                TBitmap dest;
                if (sameShape)
                    FillBitmap(dest, pf24bit, base.Width(), base.Height(), [](int32_t, int32_t, int32_t) { return 7; });
                else
                    FillBitmap(dest, pf32bit, 5, 3, [](int32_t, int32_t, int32_t) { return 7; });
                pix.CompositeLayer32Over(dest, base, bottom ? bottomUpRows : topDownRows, c.transparency, c.x, c.y,
                                         c.mode, c.useLayerMode);
                ASSERT_EQ(dest.PixelFormat(), pf24bit);
                ASSERT_EQ(dest.Width(), base.Width());
                ASSERT_EQ(dest.Height(), base.Height());
                for (int32_t y = 0; y < base.Height(); ++y)
                    ASSERT_TRUE(std::equal(dest.ScanLine(y), dest.ScanLine(y) + dest.RowLength(), expected.ScanLine(y)))
                        << "layer at " << c.x << "," << c.y << " row " << y << (bottom ? " bottom-up" : " top-down")
                        << (sameShape ? " same shape" : " other shape");
            }
    }
}

TEST(CompositeMaskedPair, TransparencyComesFromTheRedByteOfTheRightHalf) {
    TBitmap dest, pair;
    Uniform(dest, pf24bit, 3, 1, {0, 0, 0, 0});
    // Colours 200 left; right half: red 0, 128 and 255 (blue and green say otherwise).
    FillBitmap(pair, pf24bit, 6, 1, [](int32_t x, int32_t, int32_t c) {
        if (x < 3) return 200;
        return c == 2 ? std::array<int, 3>{0, 128, 255}[static_cast<size_t>(x - 3)] : 255 - 100 * c;
    });
    Tmypix().CompositeMaskedPair(dest, pair, 0, 0, 0, 0, TBlendMode::Normal, true);
    EXPECT_EQ(At(dest, 0, 0, 0), 200);
    EXPECT_EQ(At(dest, 1, 0, 0), Mix(50, 200, 0));
    EXPECT_EQ(At(dest, 2, 0, 0), 0);
}

// q = Round(100 f + (1 − f) Round(hs / 2.55)), f = (100 − Opacity) / 100 in single
// precision; the byte is (hd × q + (100 − q) × hs) div 100, 0 staying 0.
TEST(MergeLayer32Into32, ColourAndTransparencyByte) {
    struct Case {
        int32_t opacity, hs, hd;
    };
    const Case cases[] = {{70, 51, 0}, {70, 51, 128}, {70, 51, 255}, {100, 0, 255}, {100, 255, 0},
                          {100, 255, 40}, {0, 10, 100}, {35, 200, 255}};
    for (const Case& c : cases) {
        TBitmap dest, src;
        Uniform(dest, pf32bit, 1, 1, {10, 20, 30, c.hd});
        Uniform(src, pf32bit, 1, 1, {200, 150, 100, c.hs});
        Tmypix().MergeLayer32Into32(dest, src, 0, 0, 0, 0, c.opacity, TBlendMode::Normal);
        const float f = static_cast<float>((100 - c.opacity) / 100.0);
        const int32_t q = Round(100.0 * f + (1.0 - f) * Round(c.hs / 2.55));
        const std::array<int32_t, 3> colour =
            c.hd == 255 ? std::array<int32_t, 3>{100, 150, 200} : std::array<int32_t, 3>{Mix(q, 100, 30), Mix(q, 150, 20), Mix(q, 200, 10)};
        EXPECT_EQ(Rgb(dest, 0, 0), colour) << c.opacity << " " << c.hs << " " << c.hd;
        EXPECT_EQ(At(dest, 0, 0, 3), c.hd == 0 ? 0 : (c.hd * q + (100 - q) * c.hs) / 100) << c.opacity << " " << c.hs << " " << c.hd;
    }
    // A fully transparent source pixel over an opaque one leaves it as it was.
    TBitmap dest, src;
    Uniform(dest, pf32bit, 1, 1, {10, 20, 30, 0});
    Uniform(src, pf32bit, 1, 1, {200, 150, 100, 255});
    Tmypix().MergeLayer32Into32(dest, src, 0, 0, 0, 0, 100, TBlendMode::Multiply);
    EXPECT_EQ(PixelBytes(dest), (std::vector<uint8_t>{10, 20, 30, 0}));
}

TEST(MergeLayer32Into32, SourceIsPlacedByBothPositionsAndClipped) {
    // Source 3 × 2 at picture position (5, 7), destination 4 × 4 at (4, 8): source pixel
    // (sx, sy) lands on destination (sx + 1, sy - 1).
    TBitmap dest, src;
    Uniform(dest, pf32bit, 4, 4, {0, 0, 0, 0});
    FillBitmap(src, pf32bit, 3, 2, [](int32_t x, int32_t y, int32_t c) { return c == 3 ? 0 : 1 + 10 * x + y; });
    Tmypix().MergeLayer32Into32(dest, src, 4, 8, 5, 7, 100, TBlendMode::Normal);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x) {
            const int32_t sx = x - 1, sy = y + 1;
            EXPECT_EQ(At(dest, x, y, 0), sx >= 0 && sx < 3 && sy < 2 ? 1 + 10 * sx + sy : 0) << x << "," << y;
        }
}

TEST(BlendRegions, RectanglesAreClippedToEveryBitmap) {
    // A source larger than the picture and rectangles reaching far outside: only the
    // picture's pixels change and nothing outside a buffer is read or written.
    TBitmap src, dest;
    Uniform(src, pf24bit, 9, 9, {255, 255, 255, 0});
    Tmypix pix;
    Uniform(dest, pf24bit, 3, 2, {0, 0, 0, 0});
    pix.BlendRectOpacity(TBlendMode::Normal, src, dest, -4, -4, -100, -100, 100, 100, 0.0);
    EXPECT_EQ(PixelBytes(dest), std::vector<uint8_t>(18, 255));
    Uniform(dest, pf24bit, 3, 2, {0, 0, 0, 0});
    pix.BlendRectOpacity(TBlendMode::Normal, src, dest, 0, 0, 1, 0, 100, 100, 0.5);  // from column 1, row 0
    EXPECT_EQ(PixelBytes(dest), (std::vector<uint8_t>{0, 0, 0, 128, 128, 128, 128, 128, 128, 0, 0, 0, 128, 128, 128, 128, 128, 128}));
    Uniform(dest, pf24bit, 3, 2, {0, 0, 0, 0});
    pix.BlendBitmapAt(TBlendMode::Normal, src, dest, 2, 1, 0);
    EXPECT_EQ(Rgb(dest, 2, 1), (std::array<int32_t, 3>{255, 255, 255}));
    EXPECT_EQ(Rgb(dest, 1, 1), (std::array<int32_t, 3>{0, 0, 0}));
    Uniform(dest, pf24bit, 3, 2, {0, 0, 0, 0});
    pix.InvertRect(dest, -5, 1, 50, 50);
    EXPECT_EQ(PixelBytes(dest), (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 255, 255, 255, 255, 255, 255, 255, 255}));
    // Copies: source pixel (x + 1 − 0, y + 0 − 1) for destination (x, y) of rectangle 0..3 × 1..5.
    TBitmap small;
    FillBitmap(small, pf24bit, 2, 2, [](int32_t x, int32_t y, int32_t) { return 1 + x + 2 * y; });
    Uniform(dest, pf24bit, 3, 2, {0, 0, 0, 0});
    pix.CopyRectClipped(small, dest, TRect{0, 1, 3, 5}, TPoint{1, 0});
    EXPECT_EQ(PixelBytes(dest), (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 2, 2, 0, 0, 0, 0, 0, 0}));
}

TEST(BlendFilteredResult, AmountAndTheIntersectionOfBothPictures) {
    struct Case {
        int32_t srcW, srcH, destW, destH, amount;
    };
    const Case cases[] = {{2, 2, 4, 3, 0}, {6, 6, 3, 2, 0}, {4, 3, 4, 3, 100}, {4, 3, 4, 3, 25}};
    for (const Case& c : cases) {
        TBitmap src, dest;
        Uniform(src, pf24bit, c.srcW, c.srcH, {200, 100, 0, 0});
        Uniform(dest, pf24bit, c.destW, c.destH, {0, 50, 100, 0});
        Tmypix().BlendFilteredResult(0, src, dest, -10, -10, 100, 100, c.amount);
        for (int32_t y = 0; y < c.destH; ++y)
            for (int32_t x = 0; x < c.destW; ++x) {
                const bool both = x < c.srcW && y < c.srcH;
                EXPECT_EQ(At(dest, x, y, 0), both ? Mix(c.amount, 200, 0) : 0) << x << "," << y;
                EXPECT_EQ(At(dest, x, y, 2), both ? Mix(c.amount, 0, 100) : 100) << x << "," << y;
            }
    }
}

// Dissolve draws one Random(100) per pixel in row-major order; a pixel is restored when
// the draw is below 100 − amount.
TEST(BlendFilteredResult, DissolveDrawsOneRandomPerPixelInRowOrder) {
    for (int32_t amount : {0, 30, 100}) {
        TBitmap src, dest;
        Uniform(src, pf24bit, 7, 5, {1, 1, 1, 0});
        Uniform(dest, pf24bit, 7, 5, {2, 2, 2, 0});
        SetRandSeed(12345);
        Tmypix().BlendFilteredResult(kDissolveMode, src, dest, 1, 1, 6, 4, amount);
        const uint32_t after = RandSeed();
        SetRandSeed(12345);
        for (int32_t y = 0; y < 5; ++y)
            for (int32_t x = 0; x < 7; ++x) {
                const bool inside = x >= 1 && x < 6 && y >= 1 && y < 4;
                const int32_t expected = inside && Random(100) < 100 - amount ? 1 : 2;
                EXPECT_EQ(At(dest, x, y, 0), expected) << amount << " at " << x << "," << y;
            }
        EXPECT_EQ(RandSeed(), after) << "15 draws";
    }
}

// Filtered 200 over unfiltered 0: the result is Mix(q, 200, 0), so q shows directly.
TEST(ApplyWithGradientFade, RampsAndRadialDistance) {
    auto fade = [](int32_t type, double strength, int32_t x, int32_t y, TRect rect = {0, 0, 100, 100}) {
        TBitmap src, dest;
        Uniform(src, pf24bit, 100, 100, {0, 0, 0, 0});
        Uniform(dest, pf24bit, 100, 100, {200, 200, 200, 0});
        Tmypix().ApplyWithGradientFade(TBlendMode::Normal, src, dest, strength, rect, 0, 0, 100, 100, type);
        return At(dest, x, y, 0);
    };
    // Radial: 0 at the centre (the filter stays), 0.5 at the middle of an edge, so q = 75
    // for strength 1 (S = 1.5), and everything restored from 2/3 on.
    EXPECT_EQ(fade(8, 1, 50, 50), 200);
    EXPECT_EQ(fade(8, 1, 0, 50), Mix(75, 200, 0));
    EXPECT_EQ(fade(8, 1, 50, 0), Mix(75, 200, 0));
    EXPECT_EQ(fade(8, 1, 0, 0), 0);
    EXPECT_EQ(fade(9, 1, 50, 50), 0);
    // Top --> Bottom: o = S × sqrt(y / H).
    EXPECT_EQ(fade(0, 0.5, 0, 25), Mix(50, 200, 0));
    EXPECT_EQ(fade(1, 0.5, 0, 75), Mix(50, 200, 0));
    EXPECT_EQ(fade(2, 0.5, 49, 0), Mix(Round(1.0 * std::sqrt(0.49f) * 100), 200, 0));
    EXPECT_EQ(fade(4, 0.5, 25, 64), Mix(Round((std::sqrt(0.25f) + static_cast<double>(std::sqrt(0.64f))) / 2 * 100), 200, 0));
    EXPECT_EQ(fade(42, 0, 3, 3), Mix(50, 200, 0));  // no such type: o = S
    // The processed rectangle reaching outside both pictures is clipped.
    EXPECT_EQ(fade(8, 1, 99, 99, TRect{-50, -50, 500, 500}), 0);
    // An extent far outside the picture: no overflow on the way to the centre.
    TBitmap src, dest;
    Uniform(src, pf24bit, 4, 4, {0, 0, 0, 0});
    Uniform(dest, pf24bit, 4, 4, {200, 200, 200, 0});
    Tmypix().ApplyWithGradientFade(TBlendMode::Normal, src, dest, 1, TRect{0, 0, 4, 4}, INT_MAX - 1, INT_MIN, -29, 3, 8);
    EXPECT_EQ(At(dest, 0, 0, 0), 0);
}

TEST(BlendByColorMask, ProcessesWholePixelsInsideTheHueBand) {
    // Picture: red (hue 0), orange (hue 20), yellow (60), cyan (180). Centre 0, selectivity
    // 0.5 (half-width 71): weights 1, 0.9, 0.24 and 0.
    TBitmap src, dest;
    Uniform(src, pf24bit, 4, 1, {9, 9, 9, 0});
    const std::array<std::array<int32_t, 3>, 4> colours = {{{0, 0, 255}, {0, 85, 255}, {0, 255, 255}, {255, 255, 0}}};
    FillBitmap(dest, pf24bit, 4, 1, [&](int32_t x, int32_t, int32_t c) { return colours[static_cast<size_t>(x)][static_cast<size_t>(c)]; });
    Tmypix().BlendByColorMask(TBlendMode::Normal, src, dest, TRect{-5, -5, 50, 50}, 0, 0, 0, 0.5f, 0, 1);
    EXPECT_EQ(Rgb(dest, 0, 0), (std::array<int32_t, 3>{9, 9, 9}));
    EXPECT_EQ(Rgb(dest, 1, 0), (std::array<int32_t, 3>{9, 9, 9}));
    EXPECT_EQ(Rgb(dest, 2, 0), (std::array<int32_t, 3>{255, 255, 0}));
    EXPECT_EQ(Rgb(dest, 3, 0), (std::array<int32_t, 3>{0, 255, 255}));
}

TEST(Ramps, SqrtRampAndEllipticDistance) {
    EXPECT_EQ(SqrtRamp(50, 25, 100), 0.5f);
    EXPECT_EQ(SqrtRamp(10, 25, 100), 0.0f);
    EXPECT_EQ(EllipticDistance(0, 50, 50, 50, 100, 100), 0.5f);
    EXPECT_FLOAT_EQ(EllipticDistance(80, 90, 50, 50, 100, 200), std::sqrt(0.09f + 0.04f));
}

// Negative over a rectangle large enough to be shared out in bands: every colour byte inside
// it becomes 255 minus itself, the fourth byte of 32-bit pixels and everything outside stay,
// on one thread and on all.
TEST(InvertRect, BandsInvertTheColourBytesOfTheRectangleOnly) {
    struct Case {
        TPixelFormat format;
        int32_t left, top, right, bottom;
    };
    for (const Case& c : {Case{pf24bit, 3, 7, 601, 395}, Case{pf32bit, -9, 0, 700, 401}, Case{pf24bit, 0, 0, 700, 401}}) {
        TBitmap original;
        FillBitmap(original, c.format, 700, 401, [](int32_t x, int32_t y, int32_t ch) { return (x * 7 + y * 13 + ch * 101) & 255; });
        const int32_t bytes = c.format == pf32bit ? 4 : 3;
        for (const int threads : {1, 8}) {
            tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
            TBitmap b;
            b.Assign(original);
            Tmypix().InvertRect(b, c.left, c.top, c.right, c.bottom);
            for (int32_t y = 0; y < 401; ++y)
                for (int32_t x = 0; x < 700; ++x)
                    for (int32_t ch = 0; ch < bytes; ++ch) {
                        const uint8_t v = original.ScanLine(y)[bytes * x + ch];
                        const bool inside = x >= c.left && x < c.right && y >= c.top && y < c.bottom && ch < 3;
                        ASSERT_EQ(b.ScanLine(y)[bytes * x + ch], inside ? 255 - v : v)
                            << x << "," << y << " byte " << ch << ", " << threads << " threads";
                    }
        }
    }
}
