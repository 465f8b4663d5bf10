// The adjustment engine's weight masks: the merge through a mask in both source forms,
// the working copy and blocks, every builder, FillHoles against scipy's hole filling, and
// the block coefficients against a python3 transcription.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <type_traits>

#include "be_oracle.h"
#include "effects/be_color_models.h"
#include "effects/be_histogram.h"
#include "effects/be_mask.h"
#include "effects_test_util.h"
#include "platform/arith.h"

namespace {
// Strength, mode and source form are three types: a caller that passes them in another
// order, or as plain numbers, does not compile.
using TMerge = decltype(&TBEMask::MergeThroughMask);
// For a member function pointer the first argument type is the object, so this also requires that
// a const mask can be merged through.
static_assert(std::is_invocable_v<TMerge, const TBEMask&, TBitmap*, const TBitmap*, TStrength255, TBeBlendMode,
                                  TBeMergeSource>);
// Strength and mode change places here; the check fails as soon as one type converts implicitly to
// the other.
static_assert(!std::is_invocable_v<TMerge, const TBEMask&, TBitmap*, const TBitmap*, TBeBlendMode, TStrength255,
                                   TBeMergeSource>);
// An implicit constructor from int on any one of the three types would not trip this, since all
// three arguments are plain numbers; it takes all three to convert.
static_assert(!std::is_invocable_v<TMerge, const TBEMask&, TBitmap*, const TBitmap*, int, int, int>);
using TDetail = decltype(&TBEMask::BuildDetailMask);
// Invert and reduced are both yes/no choices, which makes them easy to swap; as two types, the
// swap is rejected.
static_assert(!std::is_invocable_v<TDetail, TBEMask&, const TBitmap*, int32_t, TBeMaskReduced, TBeMaskInvert>);

// Sets the fields directly, so a test can state its weights without relying on a builder. Rows,
// Width and Height are replaced together and must stay in step; this lets one mask serve several
// merges of different sizes within a test.
void FlatMask(TBEMask& mask, int32_t w, int32_t h, int32_t left, int32_t top, uint8_t value) {
    mask.Mask.assign(static_cast<size_t>(h), std::vector<uint8_t>(static_cast<size_t>(w), value));
    mask.Width = w;
    mask.Height = h;
    mask.SetLeft(left);
    mask.SetTop(top);
}

// All channels get the same value, so a test may check whichever channel it likes.
void Flat(TBitmap& bitmap, int32_t w, int32_t h, int32_t value, TPixelFormat format = pf24bit) {
    FillBitmap(bitmap, format, w, h, [=](int32_t, int32_t, int32_t) { return value; });
}

TEST(BeMaskMerge, KeepFormulaInBothSourceForms) {
    // Each table is named after a strength and a mask value, such as s131_v100, and holds one
    // expected result for each of the four pixels below. The count guards against a script that
    // returns nothing, which would let the loop pass without a check.
    const auto expected = BeOracleTables("merge", kBeAdjustOracle);
    ASSERT_EQ(expected.size(), 36u);
    for (const auto& [name, values] : expected) {
        int s, v;
        ASSERT_EQ(std::sscanf(name.c_str(), "s%d_v%d", &s, &v), 2);
        // With the mask at (0, 0) and all sizes equal, both forms address the same source pixel,
        // so one table serves both.
        for (auto form : {TBeMergeSource::SamePosition, TBeMergeSource::MaskRelative}) {
            TBitmap dest, source;
            // The pairs cover a fall over the full range, a rise over the full range, a middle
            // case, and two equal values at the upper limit.
            const int a[] = {200, 0, 37, 255}, b[] = {0, 255, 180, 255};
            FillBitmap(dest, pf24bit, 4, 1, [&](int32_t x, int32_t, int32_t) { return a[x]; });
            FillBitmap(source, pf24bit, 4, 1, [&](int32_t x, int32_t, int32_t) { return b[x]; });
            TBEMask mask;
            FlatMask(mask, 4, 1, 0, 0, static_cast<uint8_t>(v));
            mask.MergeThroughMask(&dest, &source, TStrength255(static_cast<uint8_t>(s)), TBeBlendMode::Replace, form);
            for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(At(dest, x, 0, 1), values[static_cast<size_t>(x)]) << name << " " << x;
        }
    }
}

TEST(BeMaskMerge, SamePositionClipsToTheSourceAndIndexesTheMaskFromItsOwnCorner) {
    // A source smaller than the destination: only the part both cover changes.
    TBitmap dest, source;
    // At full weight and strength a changed pixel becomes exactly 200, so the 3 x 2 corner stands
    // out from the 10 around it.
    Flat(dest, 6, 4, 10);
    Flat(source, 3, 2, 200);
    TBEMask mask;
    FlatMask(mask, 6, 4, 0, 0, 255);
    mask.MergeThroughMask(&dest, &source, TStrength255(255), TBeBlendMode::Replace, TBeMergeSource::SamePosition);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 6; ++x) EXPECT_EQ(At(dest, x, y, 0), x < 3 && y < 2 ? 200 : 10) << x << "," << y;
    // A mask that starts left of and above the picture: picture pixel (x, y) takes the
    // mask value at (x + 2, y + 1), not the one at (x, y).
    Flat(dest, 3, 2, 0);
    Flat(source, 3, 2, 255);
    // From (-2, -1) the 5 x 4 mask spans picture columns -2 to 2 and rows -1 to 2, which covers
    // the whole 3 x 2 picture.
    FlatMask(mask, 5, 4, -2, -1, 0);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 5; ++x) mask.Mask[static_cast<size_t>(y)][static_cast<size_t>(x)] = static_cast<uint8_t>(50 * x + y);
    // Merging 255 over 0 at full strength makes each result equal to the weight used, so the
    // picture shows which mask cell was read: pixel (0, 0) gives 50 * 2 + 1 = 101 and pixel (2, 1)
    // gives 202. The largest weight written, 203, still fits a byte.
    mask.MergeThroughMask(&dest, &source, TStrength255(255), TBeBlendMode::Replace, TBeMergeSource::SamePosition);
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 3; ++x) EXPECT_EQ(At(dest, x, y, 2), 50 * (x + 2) + (y + 1)) << x << "," << y;
}

TEST(BeMaskMerge, MaskRelativeReadsTheSourceFromTheMasksCorner) {
    TBitmap dest, source;
    Flat(dest, 6, 4, 10);
    // The value names its own source position, so a shifted read shows up as a wrong number and
    // not only as a wrong area.
    FillBitmap(source, pf24bit, 3, 2, [](int32_t x, int32_t y, int32_t) { return 100 + 10 * x + y; });
    TBEMask mask;
    // The mask covers columns 2 to 4 and rows 1 to 2, and source pixel (0, 0) belongs to its
    // corner. Picture pixel (4, 2) therefore takes source (2, 1), which is 100 + 20 + 1 = 121.
    FlatMask(mask, 3, 2, 2, 1, 255);
    mask.MergeThroughMask(&dest, &source, TStrength255(255), TBeBlendMode::Replace, TBeMergeSource::MaskRelative);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 6; ++x) {
            const bool inside = x >= 2 && x <= 4 && y >= 1 && y <= 2;
            EXPECT_EQ(At(dest, x, y, 0), inside ? 100 + 10 * (x - 2) + (y - 1) : 10) << x << "," << y;
        }
    // A source smaller than the mask, and a mask reaching past the picture.
    Flat(dest, 6, 4, 10);
    Flat(source, 2, 1, 99);
    // The mask would reach column 11 and row 10, but the picture ends at column 5 and row 3 and
    // the source has only two pixels. What is left is (3, 2) and (4, 2).
    FlatMask(mask, 9, 9, 3, 2, 255);
    mask.MergeThroughMask(&dest, &source, TStrength255(255), TBeBlendMode::Replace, TBeMergeSource::MaskRelative);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 6; ++x) EXPECT_EQ(At(dest, x, y, 0), (x == 3 || x == 4) && y == 2 ? 99 : 10) << x << "," << y;
}

TEST(BeMaskMerge, EmptyFullAndZeroStrengthMasksAndPixelModes) {
    TBitmap dest, source, original;
    FillBitmap(dest, pf32bit, 5, 3, [](int32_t x, int32_t y, int32_t c) { return 20 * x + 7 * y + 30 * c; });
    FillBitmap(source, pf32bit, 5, 3, [](int32_t x, int32_t y, int32_t c) { return 250 - 9 * x - 40 * c - y; });
    original.Assign(dest);
    TBEMask mask;
    FlatMask(mask, 5, 3, 0, 0, 0);
    // A weight of 0 has to leave all four bytes of a pixel alone, even at full strength.
    mask.MergeThroughMask(&dest, &source, TStrength255(255), TBeBlendMode::Replace, TBeMergeSource::SamePosition);
    EXPECT_EQ(PixelBytes(dest), PixelBytes(original));
    FlatMask(mask, 5, 3, 0, 0, 255);
    // The opposite case: full weights, but strength 0 cancels them.
    mask.MergeThroughMask(&dest, &source, TStrength255(0), TBeBlendMode::Replace, TBeMergeSource::SamePosition);
    EXPECT_EQ(PixelBytes(dest), PixelBytes(original));
    // The two merges above left dest as it was, so original is still the right first operand for
    // the expected values below.
    mask.MergeThroughMask(&dest, &source, TStrength255(255), TBeBlendMode::NaturalColor, TBeMergeSource::SamePosition);
    Tbitmapeditor editor;
    for (int32_t x = 0; x < 5; ++x) {
        auto pixel = [&](const TBitmap& b) {
            // Packs the four channel bytes into one number, channel 0 lowest. The result is taken
            // apart in the same order below.
            return static_cast<int32_t>(At(b, x, 1, 0) | At(b, x, 1, 1) << 8 | At(b, x, 1, 2) << 16 | At(b, x, 1, 3) << 24);
        };
        // Full weight at full strength keeps nothing of the destination, hence a keep of 0.
        // Calling the single pixel function directly ties the merge to it for modes that need the
        // whole pixel.
        const int32_t r = editor.BlendPixelValues(pixel(original), pixel(source), TBeKeep(0), TBeBlendMode::NaturalColor, 3);
        for (int c = 0; c < 4; ++c) EXPECT_EQ(At(dest, x, 1, c), (r >> (8 * c)) & 0xFF) << x << " " << c;
    }
    // At keep 0, Replace takes all bytes from the source, the fourth included, whatever the
    // NaturalColor merge left in dest.
    mask.MergeThroughMask(&dest, &source, TStrength255(255), TBeBlendMode::Replace, TBeMergeSource::SamePosition);
    EXPECT_EQ(PixelBytes(dest), PixelBytes(source));
}

// Whole rows of every pixel size merged through a mask of every value give each byte the
// keep formula of one byte: rows long enough to be taken many bytes at a time with a tail,
// a mask placed off the corner, and a picture tall enough to be shared over the cores.
TEST(BeMaskMerge, ReplaceOverWholeRowsMatchesTheOneByteFormula) {
    // The three strengths take the mask as it is, scaled down, and switched off. Of the widths, 67
    // and 257 are odd, which leaves a remainder after any step of an even number of pixels.
    for (TPixelFormat format : {pf24bit, pf32bit, pf8bit})
        for (int32_t strength : {255, 131, 0})
            for (auto [w, h] : {std::pair{67, 5}, {257, 700}}) {
                TBitmap dest, source, original;
                FillBitmap(dest, format, w, h, [](int32_t x, int32_t y, int32_t c) { return (x * 37 + y * 11 + c * 101) % 256; });
                FillBitmap(source, format, w, h, [](int32_t x, int32_t y, int32_t c) { return (x * x + y * 53 + c * 7) % 256; });
                original.Assign(dest);
                TBEMask mask;
                // Three columns to the left and one row above lie outside the picture, and one
                // spare row lies below it. Picture pixel (x, y) reads the mask at column x + 3,
                // row y + 1.
                FlatMask(mask, w + 3, h + 2, -3, -1, 0);
                // The step of 13 is odd, so 256 neighbouring columns run through all byte values;
                // the 257 pixel rows therefore meet each weight.
                for (int32_t y = 0; y < h + 2; ++y)
                    for (int32_t x = 0; x < w + 3; ++x)
                        mask.Mask[static_cast<size_t>(y)][static_cast<size_t>(x)] = static_cast<uint8_t>((x * 13 + y * 29) % 256);
                mask.MergeThroughMask(&dest, &source, TStrength255(static_cast<uint8_t>(strength)), TBeBlendMode::Replace,
                                      TBeMergeSource::SamePosition);
                // An 8-bit pixel is a single byte here, merged as a plain number without regard to
                // a palette.
                const int32_t bytes = format == pf32bit ? 4 : format == pf24bit ? 3 : 1;
                // Mismatches are counted and reported once, as a check for each byte could print
                // hundreds of thousands of lines for the larger picture.
                int32_t mismatches = 0;
                for (int32_t y = 0; y < h; ++y)
                    for (int32_t x = 0; x < w; ++x) {
                        const int32_t v = mask.Mask[static_cast<size_t>(y + 1)][static_cast<size_t>(x + 3)];
                        // The share of the destination that stays, with the division cutting off.
                        // Strength 131 and weight 100 give (131 * 155 + 124 * 255) / 255 = 51925 /
                        // 255, so 203. Strength 255 reduces this to 255 - v, and strength 0 gives
                        // 255, which keeps the pixel.
                        const TBeKeep keep(static_cast<uint8_t>((strength * (255 - v) + (255 - strength) * 255) / 255));
                        for (int32_t k = 0; k < bytes; ++k)
                            mismatches += At(dest, x, y, k) != Tbitmapeditor::BlendChannelValue(At(original, x, y, k), At(source, x, y, k),
                                                                                                keep, TBeBlendMode::Replace);
                    }
                EXPECT_EQ(mismatches, 0) << "format " << format << " strength " << strength << " " << w << " x " << h;
            }
}

TEST(BeMaskWorkingCopy, ReducesTheLongerSideByHalfButNotBelow300) {
    struct {
        // The last two numbers are the expected size. Half of 500 would be 250, so that side stops
        // at 300 and the other follows in proportion: 400 * 300 / 500 = 240. A picture of 250 x
        // 200 is already below the limit and is not enlarged. For 301 x 3 the height works out at
        // 2.99 and must come to 3, not 2.
        int32_t w, h, ew, eh;
    } cases[] = {{4000, 3000, 2000, 1500}, {500, 400, 300, 240}, {250, 200, 250, 200},
                 {400, 700, 200, 350},    {301, 3, 300, 3},     {1, 1, 1, 1}};
    for (const auto& c : cases) {
        TBitmap source, dest;
        source.SetPixelFormat(pf24bit);
        source.SetSize(c.w, c.h);
        TBEMask::MakeWorkingCopy(dest, source, true);
        EXPECT_EQ(dest.Width(), c.ew) << c.w << "x" << c.h;
        EXPECT_EQ(dest.Height(), c.eh) << c.w << "x" << c.h;
        EXPECT_EQ(dest.PixelFormat(), pf8bit);
    }
    // Blocks of Round(2 × radius) pixels, halves to even, at least one.
    const std::pair<float, int32_t> blocks[] = {{0.1f, 1}, {1.25f, 2}, {1.75f, 4}, {2.5f, 5}, {3.25f, 6}};
    // Radius 0.1 doubles to 0.2, rounds to 0 and is raised to 1. Radius 1.25 gives 2.5 and goes
    // down to 2, while 1.75 gives 3.5 and goes up to 4.
    for (const auto& [radius, size] : blocks) EXPECT_EQ(TBEMask::BlockSizeOf(radius), size) << radius;
}

TEST(BeMaskWorkingCopy, GreyOfTheReducedCopyIsTheLuminanceWeighting) {
    TBitmap source, dest;
    // The factors 3, 4 and 5 make the channels differ, so a weight applied to the wrong channel
    // changes the grey.
    FillBitmap(source, pf24bit, 800, 2, [](int32_t x, int32_t, int32_t c) { return (x * (c + 3)) % 256; });
    TBEMask::MakeWorkingCopy(dest, source, true);
    // Stops here if the width is wrong, since the loop reads 400 pixels straight from the row.
    ASSERT_EQ(dest.Width(), 400);
    for (int32_t i = 0; i < 400; ++i) {
        const int32_t x = i * 2;  // nearest neighbour, columns Trunc(i × 2)
        EXPECT_EQ(dest.ScanLine(0)[i], BeMaskGrey(At(source, x, 0, 0), At(source, x, 0, 1), At(source, x, 0, 2))) << i;
    }
    EXPECT_EQ(BeMaskGrey(255, 255, 255), 255);
    // The parts belong to blue 10, green 100 and red 200, in that argument order, and add up to
    // 120.
    EXPECT_EQ(BeMaskGrey(10, 100, 200), 1 + 61 + 58);
}

// A tiny picture and one wide and tall enough to be taken many pixels at a time on every core.
TEST(BeMaskBuilders, LuminanceAverageOfAllBytes) {
    for (auto [w, h] : {std::pair{3, 2}, {77, 1800}}) {
        TBitmap b24, b32;
        // Kept as a function so that the expected average can be worked out again from the
        // coordinates, without reading the bitmap back.
        auto value = [](int32_t x, int32_t y, int32_t c) { return (40 * x + 11 * y + 50 * c + x * y * c) % 256; };
        FillBitmap(b24, pf24bit, w, h, value);
        FillBitmap(b32, pf32bit, w, h, value);
        TBEMask mask;
        mask.SetLeft(7);
        // The second argument 1 asks for the inverted mask. Pixel (1, 0) holds 40, 90 and 140, so
        // its average is 90 and its weight 165.
        mask.BuildLuminanceMask(&b24, 1);
        EXPECT_EQ(mask.Left, 7);  // the position is kept
        // Right is the last column inside the mask, not the one after it: 7 + 3 - 1 = 9 for the
        // small picture.
        EXPECT_EQ(mask.Right, 7 + w - 1);
        int32_t mismatches = 0;
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                mismatches += mask.Mask[y][x] != 255 - (value(x, y, 0) + value(x, y, 1) + value(x, y, 2)) / 3;
        // In a 32-bit picture the fourth byte counts as well: pixel (1, 0) adds 190 to the other
        // three, and 460 / 4 gives 115.
        mask.BuildLuminanceMask(&b32, 0);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                mismatches += mask.Mask[y][x] != (value(x, y, 0) + value(x, y, 1) + value(x, y, 2) + value(x, y, 3)) / 4;
        EXPECT_EQ(mismatches, 0) << w << " x " << h;
    }
}

TEST(BeMaskBuilders, ChannelThresholdIsInclusiveAtBothEnds) {
    const int reds[] = {0, 99, 100, 150, 200, 201, 255};
    TBitmap bitmap;
    // Red is channel 2, and the other two hold its complement. A builder that read blue instead
    // would see 156 for red 99 and let that pixel in.
    FillBitmap(bitmap, pf24bit, 7, 1, [&](int32_t x, int32_t, int32_t c) { return c == 2 ? reds[x] : 255 - reds[x]; });
    TBEMask mask;
    // The four numbers choose channels in the order they lie in the pixel, so the third one picks
    // red.
    mask.BuildChannelThresholdMask(&bitmap, 100, 200, {0, 0, 1, 0}, TBeMaskInvert::No);
    const std::vector<uint8_t> expected = {0, 0, 255, 255, 255, 0, 0};
    EXPECT_EQ(mask.Mask[0], expected);
    mask.BuildChannelThresholdMask(&bitmap, 100, 200, {0, 0, 1, 0}, TBeMaskInvert::Yes);
    for (int32_t x = 0; x < 7; ++x) EXPECT_EQ(mask.Mask[0][x], 255 - expected[x]);
    // Blue and green averaged (div): (254 + 1) div 2 = 127.
    FillBitmap(bitmap, pf24bit, 1, 1, [](int32_t, int32_t, int32_t c) { return c == 0 ? 254 : c == 1 ? 1 : 0; });
    // The window is a single value wide: rounding 127.5 up to 128 would put the pixel outside it.
    mask.BuildChannelThresholdMask(&bitmap, 127, 127, {1, 1, 0, 0}, TBeMaskInvert::No);
    EXPECT_EQ(mask.Mask[0][0], 255);
}

// A 24-bit copy of an 8-bit grey picture gives the same mask as the 8-bit picture.
template <class Build>
void ExpectGreyFormatsAgree(Build build) {
    TBitmap grey8, grey24;
    FillBitmap(grey8, pf8bit, 40, 3, [](int32_t x, int32_t y, int32_t) { return (x * 37 + y * 11) % 256; });
    // Gives each index the grey of the same number; only then do the 8-bit and the 24-bit picture
    // show the same greys.
    SetGray8Palette(grey8);
    FillBitmap(grey24, pf24bit, 40, 3, [](int32_t x, int32_t y, int32_t) { return (x * 37 + y * 11) % 256; });
    TBEMask a, b;
    build(a, grey8);
    build(b, grey24);
    EXPECT_EQ(a.Width, 40);
    EXPECT_EQ(a.Mask, b.Mask);
}

TEST(BeMaskBuilders, ColourMaskHueWindowAndWeights) {
    // Target pure red (hue 0): with tolerance 0.2 the window is 113 degrees each side.
    auto hued = [](float hue) {
        // Lightness one half and full saturation give the purest colour of each hue. The array is
        // returned blue first, to match the channel numbers FillBitmap passes.
        float r, g, b;
        BeHlsToRgb(r, g, b, hue, 0.5f, 1.0f);
        return std::array<int, 3>{Round(b * 255), Round(g * 255), Round(r * 255)};
    };
    // In order: the target itself, halfway to the edge, just inside 113, just outside it, the same
    // two on the other side (250 is -110 and 244 is -116), and the opposite hue.
    const float hues[] = {0, 56.5f, 110, 116, 250, 244, 180};
    TBitmap bitmap;
    FillBitmap(bitmap, pf24bit, 7, 1, [&](int32_t x, int32_t, int32_t c) { return hued(hues[x])[static_cast<size_t>(c)]; });
    TBEMask mask;
    mask.BuildColorMask(&bitmap, RGB(255, 0, 0), 0.2f, false, TBeMaskInvert::No);
    const auto& m = mask.Mask[0];
    EXPECT_EQ(m[0], 255);
    // The weight follows a half sine across the window of 226 degrees. Hue 56.5 lies at three
    // quarters of it, and the sine there is 0.707, so about 180. The tolerance of 2 allows for the
    // hue moving when the colour is rounded to bytes.
    EXPECT_NEAR(m[1], Round(255 * std::sin(std::numbers::pi * (56.5 + 113) / 226)), 2);
    EXPECT_GT(m[2], 0);
    EXPECT_EQ(m[3], 0);
    EXPECT_GT(m[4], 0);  // the window wraps at 360
    EXPECT_EQ(m[5], 0);
    EXPECT_EQ(m[6], 0);
    mask.BuildColorMask(&bitmap, RGB(255, 0, 0), 0.2f, false, TBeMaskInvert::Yes);
    // Inverting turns the centre of the window to 0, and the opposite hue, which had no weight, to
    // 255.
    EXPECT_EQ(mask.Mask[0][0], 0);
    EXPECT_EQ(mask.Mask[0][6], 255);
    ExpectGreyFormatsAgree([](TBEMask& mask, const TBitmap& b) {
        mask.BuildColorMask(&b, RGB(0, 0, 255), 0.5f, true, TBeMaskInvert::No);
    });
}

TEST(BeMaskBuilders, SaturationMaskAndGreyPictures) {
    TBitmap bitmap;
    // Pixels are written blue, green, red. The weight is 255 * (largest - smallest) / largest: the
    // fourth pixel gives 150 / 200 and so 191, the fifth 100 / 200 and so 128. Black has a largest
    // value of 0, where that division has no result, and must come out as 0.
    const std::array<int, 3> pixels[] = {{0, 0, 0}, {100, 100, 100}, {0, 0, 255}, {50, 100, 200}, {200, 150, 100}};
    FillBitmap(bitmap, pf24bit, 5, 1, [&](int32_t x, int32_t, int32_t c) { return pixels[x][static_cast<size_t>(c)]; });
    TBEMask mask;
    mask.BuildSaturationMask(&bitmap, TBeMaskInvert::No);
    EXPECT_EQ(mask.Mask[0], (std::vector<uint8_t>{0, 0, 255, static_cast<uint8_t>(Round(255 * 150 / 200.0)), static_cast<uint8_t>(Round(255 * 100 / 200.0))}));
    mask.BuildSaturationMask(&bitmap, TBeMaskInvert::Yes);
    EXPECT_EQ(mask.Mask[0][2], 0);
    ExpectGreyFormatsAgree([](TBEMask& mask, const TBitmap& b) { mask.BuildSaturationMask(&b, TBeMaskInvert::No); });
    // The three channels of a grey pixel are equal, so their average is the grey itself and the 50
    // to 180 window picks the same pixels in both formats.
    ExpectGreyFormatsAgree([](TBEMask& mask, const TBitmap& b) {
        mask.BuildChannelThresholdMask(&b, 50, 180, {1, 1, 1, 0}, TBeMaskInvert::No);
    });
}

TEST(BeMaskBuilders, BlockCoefficientsMatchTheTranscription) {
    TTestFolder folder;
    const std::string plasma = folder / "plasma.pgm";
    // Neither 37 nor 23 is a multiple of the block sizes 2 and 5 that the two radii give, so
    // partial blocks at the right and lower edges are compared too.
    RunTool("convert", "imagemagick", "convert -seed 3 -size 37x23 plasma: -colorspace gray -depth 8 " + plasma);
    const TPnm pnm = ReadPnmFile(plasma);
    ASSERT_EQ(pnm.channels, 1);
    TBitmap bitmap;
    FillBitmap(bitmap, pf8bit, pnm.width, pnm.height, [&](int32_t x, int32_t y, int32_t) { return pnm.Sample(x, y); });
    SetGray8Palette(bitmap);
    for (float radius : {1.25f, 2.5f})
        for (TBeBlockKind kind : {TBeBlockKind::Shadows, TBeBlockKind::Highlights, TBeBlockKind::Midtones,
                                  TBeBlockKind::DarkTones, TBeBlockKind::Detail, TBeBlockKind::Mean}) {
            TBeMaskCoeffArray coeffs;
            int32_t blockSize = 0;
            TBEMask::ComputeBlockCoefficients(coeffs, blockSize, bitmap, radius, kind, TBeMaskInvert::No);
            // The kind goes to the script as its number, so the order of TBeBlockKind has to agree
            // with the script's own numbering.
            const auto rows = BeOracleTables("blocks " + plasma + " " + std::to_string(radius) + " " +
                                                 std::to_string(static_cast<int>(kind)),
                                             kBeAdjustOracle);
            // Coefficients are stored column first, so the length of column 0 is the number of
            // block rows, while the script returns one table per row. The indices swap accordingly
            // in the comparison.
            ASSERT_EQ(rows.size(), coeffs.at(0).size());
            for (size_t i = 0; i < coeffs[0].size(); ++i)
                for (size_t j = 0; j < coeffs.size(); ++j)
                    EXPECT_EQ(coeffs[j][i], rows.at("row" + std::to_string(i)).at(j))
                        << "radius " << radius << " kind " << static_cast<int>(kind) << " block " << j << "," << i;
            // Inverting is checked on the first block alone, as the plain coefficients have been
            // compared in full above.
            TBEMask::ComputeBlockCoefficients(coeffs, blockSize, bitmap, radius, kind, TBeMaskInvert::Yes);
            EXPECT_EQ(coeffs[0][0], 255 - rows.at("row0").at(0));
        }
}

// A picture dark above (30) and bright below (220), built with netpbm.
void TwoLevel(TBitmap& bitmap, const TTestFolder& folder, int32_t w, int32_t h) {
    const std::string top = folder / "top.ppm", bottom = folder / "bottom.ppm", both = folder / "both.ppm";
    // Each half gets h / 2 rows, so an odd height would lose one.
    const std::string size = std::to_string(w) + " " + std::to_string(h / 2);
    RunTool("ppmmake", "netpbm", "ppmmake rgb:1e/1e/1e " + size + " > " + top);
    RunTool("ppmmake", "netpbm", "ppmmake rgb:dc/dc/dc " + size + " > " + bottom);
    RunTool("pnmcat", "netpbm", "pnmcat -tb " + top + " " + bottom + " > " + both);
    BitmapFromPnm(ReadPnmFile(both), bitmap);
}

TEST(BeMaskBuilders, ToneAreasWeighTheRightHalves) {
    TTestFolder folder;
    TBitmap bitmap;
    // Whole blocks of 12 pixels: a partial block at the edge is divided by the full block
    // area and would darken the border.
    TwoLevel(bitmap, folder, 120, 168);
    ASSERT_EQ(bitmap.Height(), 168);
    for (auto reduced : {TBeMaskReduced::No, TBeMaskReduced::Yes}) {
        TBEMask shadows, highlights, dark, range, midtones, inverted;
        shadows.BuildShadowsMask(&bitmap, 6, TBeMaskInvert::No, reduced);
        highlights.BuildHighlightsMask(&bitmap, 6, TBeMaskInvert::No, reduced);
        dark.BuildDarkTonesMask(&bitmap, 6, TBeMaskInvert::No, reduced);
        range.BuildRangeMask(&bitmap, 0, 100, 6, TBeMaskInvert::No, reduced);
        midtones.BuildMidtonesMask(&bitmap, 6, TBeMaskInvert::No, reduced);
        inverted.BuildShadowsMask(&bitmap, 6, TBeMaskInvert::Yes, reduced);
        for (const TBEMask* m : {&shadows, &highlights, &dark, &range, &midtones}) {
            EXPECT_EQ(m->Width, 120);
            EXPECT_EQ(m->Height, 168);
            EXPECT_EQ(m->Left, 0);
            EXPECT_EQ(m->Bottom, 167);
        }
        // Both rows lie 64 pixels or more from the change of level at row 84. With blocks of 12
        // the wider blur has a radius of 3.6 * 12 = 43.2 pixels, so each row shows its own level
        // with little of the other.
        const int top = 20, bottom = 148;
        EXPECT_GT(shadows.Mask[top][60], 100);
        EXPECT_LT(shadows.Mask[bottom][60], 10);
        EXPECT_GT(highlights.Mask[bottom][60], highlights.Mask[top][60] + 50);
        EXPECT_GT(dark.Mask[top][60], dark.Mask[bottom][60] + 50);
        // Level 30 falls inside the range 0 to 100 and level 220 outside it.
        EXPECT_GT(range.Mask[top][60], 240);  // blurred over about a block
        EXPECT_LT(range.Mask[bottom][60], 15);
        EXPECT_EQ(inverted.Mask[top][60], 255 - shadows.Mask[top][60]);
        // Midtones: 1 − |u − 127| / 255 for either level.
        EXPECT_NEAR(midtones.Mask[top][60], Round((1 - 97 / 255.0) * 255), 1);
        // Level 220 is 93 away from 127, so the weight is 255 - 93 = 162; level 30 is 97 away and
        // gives 158.
        EXPECT_NEAR(midtones.Mask[bottom][60], Round((1 - 93 / 255.0) * 255), 1);
    }
}

TEST(BeMaskBuilders, ShadowBlocksAreBlurredWiderThanTheOtherTones) {
    // The block map is blurred over 3.6 blocks for shadows and 3.2 for the other tones; on a
    // picture dark above and bright below the two blurs differ near the edge, so each mask
    // must match its own radius and not the other one.
    TBitmap bitmap;
    // The levels meet at row 84, which is seven whole blocks of 12, so no block mixes the two
    // before the blur.
    FillBitmap(bitmap, pf24bit, 120, 168, [](int32_t, int32_t y, int32_t) { return y < 84 ? 30 : 220; });
    TBitmap grey;
    grey.Assign(bitmap);
    ConvertToGray8Average(grey);
    // Works out the expected block map by the separate steps, with the blur given in blocks: 3.6
    // blocks of 12 pixels are 43.2 pixels, and 3.2 are 38.4. The copy of grey gives w the
    // picture's size and 8-bit format first.
    const auto blurred = [&](TBeBlockKind kind, float blocks, TBitmap& w) {
        TBeMaskCoeffArray coeffs;
        int32_t blockSize = 0;
        TBEMask::ComputeBlockCoefficients(coeffs, blockSize, grey, 6, kind, TBeMaskInvert::No);
        EXPECT_EQ(blockSize, 12);
        w.Assign(grey);
        CoefficientsToGrayBitmap(coeffs, w, blockSize, static_cast<float>(blockSize) * blocks, true);
    };
    // Shadows weigh each value by the darkness of the pixel, highlights by its brightness;
    // midtones take the blurred blocks as they are.
    const auto weightOf = [](TBeBlockKind kind, int32_t y) {
        const int32_t level = y < 84 ? 30 : 220;
        if (kind == TBeBlockKind::Shadows) {
            // The curve runs from 0 at white to 1 at black. Level 30 has q = 0.882 and a weight of
            // about 0.92; level 220 has q = 0.137 and about 0.07.
            const float q = (255 - static_cast<float>(level)) / 255;
            return q * q * (1 - q) + q * std::sqrt(q);
        }
        if (kind == TBeBlockKind::Highlights) {
            // Brightness goes through BeMaskGrey here, while the shadows use the plain level. The
            // two can differ by rounding, which matters because the masks are compared exactly.
            const float q = static_cast<float>(BeMaskGrey(level, level, level)) / 255;
            return std::sqrt(q) * (1 - q) + q * q * q;
        }
        return 1.0f;
    };
    struct Case {
        TBeBlockKind kind;
        float blocks, otherBlocks;
    };
    // Each tone is paired with its own blur and with the one that belongs to the other group.
    for (const Case c : {Case{TBeBlockKind::Shadows, 3.6f, 3.2f}, Case{TBeBlockKind::Highlights, 3.2f, 3.6f},
                         Case{TBeBlockKind::Midtones, 3.2f, 3.6f}}) {
        TBEMask mask;
        if (c.kind == TBeBlockKind::Shadows)
            mask.BuildShadowsMask(&bitmap, 6, TBeMaskInvert::No, TBeMaskReduced::No);
        else if (c.kind == TBeBlockKind::Highlights)
            mask.BuildHighlightsMask(&bitmap, 6, TBeMaskInvert::No, TBeMaskReduced::No);
        else
            mask.BuildMidtonesMask(&bitmap, 6, TBeMaskInvert::No, TBeMaskReduced::No);
        ASSERT_EQ(mask.Height, 168);
        TBitmap own, other;
        blurred(c.kind, c.blocks, own);
        blurred(c.kind, c.otherBlocks, other);
        int32_t wrong = 0, differences = 0;
        std::string firstWrong;
        for (int32_t y = 0; y < 168; ++y) {
            const float weight = weightOf(c.kind, y);
            for (int32_t x = 0; x < 120; ++x) {
                // Rounding comes after the weighting and in one step; midtones compare the blurred
                // byte itself.
                const auto expected = [&](const TBitmap& w) {
                    return c.kind == TBeBlockKind::Midtones ? int32_t{w.ScanLine(y)[x]}
                                                            : Round(weight * static_cast<float>(w.ScanLine(y)[x]));
                };
                // The count goes up only on a mismatch, because the right side of && runs only
                // then; the text is kept for the first one alone.
                if (mask.Mask[y][x] != expected(own) && wrong++ == 0)
                    firstWrong = std::to_string(x) + ", " + std::to_string(y) + ": " +
                                 std::to_string(mask.Mask[y][x]) + " for " + std::to_string(expected(own));
                // Counts the pixels where the two radii predict different values. If there were
                // none, the comparison would pass with either radius and prove nothing.
                differences += expected(own) != expected(other) ? 1 : 0;
            }
        }
        EXPECT_EQ(wrong, 0) << static_cast<int>(c.kind) << ", first at " << firstWrong;
        EXPECT_GT(differences, 0) << static_cast<int>(c.kind);
    }
}

TEST(BeMaskBuilders, DetailAndContoursFindTexture) {
    TBitmap bitmap;
    // Left half flat, right half a fine checkerboard.
    FillBitmap(bitmap, pf24bit, 200, 100, [](int32_t x, int32_t y, int32_t) { return x < 100 ? 128 : ((x / 2 + y / 2) % 2 ? 40 : 220); });
    TBEMask detail, contours;
    detail.BuildDetailMask(&bitmap, 4, TBeMaskInvert::No, TBeMaskReduced::No);
    // Columns 170 and 20 lie well inside their halves, away from the border at column 100.
    EXPECT_GT(detail.Mask[50][170], 200);
    EXPECT_LT(detail.Mask[50][20], 30);
    TBEMask detailInverted;
    detailInverted.BuildDetailMask(&bitmap, 4, TBeMaskInvert::Yes, TBeMaskReduced::No);
    EXPECT_LT(detailInverted.Mask[50][170], 50);
    contours.BuildContoursMask(&bitmap, 0);
    EXPECT_GT(contours.Mask[50][170], contours.Mask[50][20]);
    TBitmap flat;
    Flat(flat, 30, 20, 90);
    // The mask still holds the 200 x 100 result, and the loop visits all its rows, so leftovers of
    // the texture would show as unequal weights. Only evenness is asked for, not a certain value.
    contours.BuildContoursMask(&flat, 0);
    for (const auto& row : contours.Mask)
        for (uint8_t v : row) EXPECT_EQ(v, contours.Mask[0][0]);
}

// Shapes drawn with ImageMagick as a mask of 0 and 255.
TBEMask DrawnMask(const TTestFolder& folder, const std::string& draw, const std::string& name) {
    const std::string path = folder / (name + ".pgm");
    // In ImageMagick, +antialias switches smoothing off, so a thin outline is not softened into
    // greys that the threshold below could break open.
    RunTool("convert", "imagemagick",
            "convert -size 40x40 xc:black +antialias -fill none -stroke white " + draw + " -depth 8 " + path);
    const TPnm pnm = ReadPnmFile(path);
    TBEMask mask;
    mask.Mask.assign(40, std::vector<uint8_t>(40, 0));
    mask.Width = mask.Height = 40;
    mask.SetLeft(0);
    mask.SetTop(0);
    // The threshold leaves exactly 0 and 255, whatever greys the file may hold.
    for (int32_t y = 0; y < pnm.height; ++y)
        for (int32_t x = 0; x < pnm.width; ++x) mask.Mask[y][x] = pnm.Sample(x, y) > 127 ? 255 : 0;
    return mask;
}

TEST(BeMaskFill, HolesFillAsScipyFillsThem) {
    TTestFolder folder;
    // Closed outlines of one and two pixels, two open shapes, one outline inside another, and one
    // that lies on the picture's edge.
    const std::pair<const char*, const char*> shapes[] = {
        {"ring1", "-strokewidth 1 -draw 'circle 20,20 20,6'"},
        {"ring2", "-strokewidth 2 -draw 'circle 20,20 20,6'"},
        {"square1", "-strokewidth 1 -draw 'rectangle 5,5 30,30'"},
        {"open_u", "-strokewidth 1 -draw 'polyline 5,5 5,30 30,30 30,5'"},
        {"c_shape", "-strokewidth 2 -draw 'arc 6,6 34,34 45,315'"},
        {"nested", "-strokewidth 1 -draw 'rectangle 3,3 36,36' -draw 'rectangle 12,12 26,26'"},
        {"touching_border", "-strokewidth 1 -draw 'rectangle 0,0 20,20'"},
    };
    for (const auto& [name, draw] : shapes) {
        TBEMask mask = DrawnMask(folder, draw, name);
        // DrawnMask has written this file, so the script reads the same drawing the mask was made
        // from.
        const std::string path = folder / (std::string(name) + ".pgm");
        const auto rows = BeOracleTables("fillholes " + path, kBeAdjustOracle);
        const auto before = mask.Mask;
        mask.FillHoles();
        int changed = 0;
        for (int32_t y = 0; y < 40; ++y)
            for (int32_t x = 0; x < 40; ++x) {
                // Only zero against nonzero is compared, as the script and the mask need not mark
                // a filled pixel with the same number.
                EXPECT_EQ(mask.Mask[y][x] != 0, rows.at("row" + std::to_string(y)).at(x) != 0) << name << " " << x << "," << y;
                changed += mask.Mask[y][x] != before[y][x];
            }
        // The area inside an open shape is joined to the outside, so nothing may change there.
        // Each of the other outlines encloses something and must gain pixels, which also catches a
        // drawing that came out empty.
        const bool closed = std::string(name) != "open_u" && std::string(name) != "c_shape";
        EXPECT_EQ(changed > 0, closed) << name;
        if (std::string(name).rfind("ring", 0) == 0) EXPECT_EQ(mask.Mask[20][20], 255) << name;
    }
    // Depth 1 fills with 1.
    TBEMask small;
    FlatMask(small, 5, 5, 0, 0, 0);
    small.Depth = 1;
    // Draws the outline of a 3 x 3 square, which leaves (2, 2) as the single enclosed cell.
    for (int i = 1; i < 4; ++i) small.Mask[1][i] = small.Mask[3][i] = small.Mask[i][1] = small.Mask[i][3] = 1;
    small.FillHoles();
    EXPECT_EQ(small.Mask[2][2], 1);
    EXPECT_EQ(small.Mask[0][0], 0);
}

TEST(BeMaskOps, InvertBlurAndGrayRoundTrip) {
    TBEMask mask;
    FlatMask(mask, 4, 3, 2, 5, 0);
    mask.Mask[1][2] = 255;
    const auto original = mask.Mask;
    // Inverting is v to 255 - v, so a second call has to bring back the same weights.
    mask.Invert();
    EXPECT_EQ(mask.Mask[1][2], 0);
    EXPECT_EQ(mask.Mask[0][0], 255);
    mask.Invert();
    EXPECT_EQ(mask.Mask, original);
    TBitmap gray;
    mask.SaveToGray8(gray);
    EXPECT_EQ(gray.PixelFormat(), pf8bit);
    TBEMask loaded;
    loaded.SetLeft(9);
    // A bitmap carries no position: the loaded mask keeps its own Left of 9, not the 2 of the mask
    // that was saved, and Right follows as 9 + 4 - 1 = 12.
    loaded.LoadFromGray8(gray);
    EXPECT_EQ(loaded.Mask, original);
    EXPECT_EQ(loaded.Left, 9);
    EXPECT_EQ(loaded.Right, 12);
    TBitmap colour;
    Flat(colour, 2, 2, 1);
    loaded.LoadFromGray8(colour);  // not 8-bit: unchanged
    EXPECT_EQ(loaded.Width, 4);
    // An even mask has to stay even up to its border. A blur that counted the cells outside as 0
    // would pull the edge below 77.
    FlatMask(mask, 20, 20, 0, 0, 77);
    mask.Blur(3);
    for (const auto& row : mask.Mask)
        for (uint8_t v : row) EXPECT_EQ(v, 77);
}
}  // namespace
