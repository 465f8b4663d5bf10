// 5×5 convolution against ImageMagick's -morphology Correlate (the kernel unrotated, as the
// engine weighs its neighbours) with edge virtual pixels (kernels whose divisor is 1, so
// every sum is exact), and the rectangle-bounded edges,
// extent, division and clamping rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "effects/bitmap_editor.h"
#include "effects_test_util.h"

namespace {
std::string MagickKernel(const TConvolutionMatrix& kernel) {
    std::ostringstream s;
    s << "5x5:";
    for (size_t i = 0; i < kernel.size(); ++i) s << (i ? "," : "") << kernel[i];
    return s.str();
}

TEST(BeConvolution, MatchesImageMagickOnWholePicture) {
    TTestFolder folder;
    const std::string in = folder / "plasma.ppm";
    RunTool("convert", "imagemagick", "convert -seed 7 -size 61x47 plasma: -depth 8 " + in);
    TConvolutionMatrix custom{};
    custom[0] = 1;
    custom[4] = -1;
    custom[12] = 2;
    custom[22] = -1;  // an outer ring: the 5×5 neighbourhood
    struct {
        const char* name;
        TConvolutionMatrix kernel;
    } cases[] = {{"contours", {}}, {"sharpen", {}}, {"edges", {}}, {"custom", custom}};
    int32_t divisor = 0;
    Tbitmapeditor::LoadPresetKernel(divisor, cases[0].kernel, 13);
    Tbitmapeditor::LoadPresetKernel(divisor, cases[1].kernel, 7);
    Tbitmapeditor::LoadPresetKernel(divisor, cases[2].kernel, 10);
    for (const auto& c : cases) {
        const std::string out = folder / (std::string(c.name) + ".ppm");
        RunTool("convert", "imagemagick",
                "convert " + in + " -virtual-pixel edge -morphology Correlate '" + MagickKernel(c.kernel) + "' -depth 8 " +
                    out);
        TBitmap bitmap;
        BitmapFromPnm(ReadPnmFile(in), bitmap);
        Tbitmapeditor editor;
        editor.Convolve5x5(&bitmap, {0, 0, 61, 47}, c.kernel, 1);
        EXPECT_EQ(PpmFromBitmap(bitmap).samples, ReadPnmFile(out).samples) << c.name;
    }
}

TEST(BeConvolution, EdgesRepeatTheRectangleNotThePicture) {
    TBitmap picture, part;
    FillBitmap(picture, pf32bit, 20, 16, [](int32_t x, int32_t y, int32_t c) { return (x * 37 + y * 11 + c * 5) % 256; });
    const TRect rect{4, 3, 12, 9};
    CopyBitmapRect(part, picture, rect);
    TBitmap original;
    original.Assign(picture);
    Tbitmapeditor editor;
    editor.ApplyPresetConvolution(&picture, rect, 3);
    editor.ApplyPresetConvolution(&part, {0, 0, part.Width(), part.Height()}, 3);
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 20; ++x)
            for (int32_t c = 0; c < 4; ++c) {
                const bool inside = x >= 4 && x <= 12 && y >= 3 && y <= 9 && c < 3;
                EXPECT_EQ(At(picture, x, y, c), inside ? At(part, x - 4, y - 3, c) : At(original, x, y, c))
                    << x << "," << y << "," << c;
            }
    // A one-pixel-wide rectangle reads only its own column.
    TBitmap column;
    FillBitmap(column, pf24bit, 5, 6, [](int32_t x, int32_t y, int32_t) { return x == 2 ? y * 10 : 255; });
    TConvolutionMatrix horizontal{};
    horizontal[10] = horizontal[11] = horizontal[13] = horizontal[14] = 1;
    horizontal[12] = 1;
    editor.Convolve5x5(&column, {2, 0, 2, 5}, horizontal, 5);
    for (int32_t y = 0; y < 6; ++y) EXPECT_EQ(At(column, 2, y, 0), y * 10);
}

TEST(BeConvolution, ExtentFollowsTheOuterRing) {
    // Only the place two rows up is weighted: the picture moves down by two rows.
    TBitmap bitmap;
    FillBitmap(bitmap, pf24bit, 3, 6, [](int32_t, int32_t y, int32_t) { return y * 20; });
    TConvolutionMatrix up2{};
    up2[2] = 2;
    Tbitmapeditor editor;
    editor.Convolve5x5(&bitmap, {0, 0, 3, 6}, up2, 2);
    for (int32_t y = 0; y < 6; ++y) EXPECT_EQ(At(bitmap, 1, y, 0), std::max(0, y - 2) * 20);
    // A 3×3 kernel given as 26 values equals its 10-value form.
    const std::vector<int32_t> ten = {-1, -1, -1, -1, 9, -1, -1, -1, -1, 1};
    std::vector<int32_t> twentySix(26, 0);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) twentySix[static_cast<size_t>((r + 1) * 5 + c + 1)] = ten[static_cast<size_t>(r * 3 + c)];
    twentySix[25] = 1;
    TConvolutionMatrix a, b;
    int32_t da, db;
    Tbitmapeditor::SetConvolutionKernel(a, da, ten);
    Tbitmapeditor::SetConvolutionKernel(b, db, twentySix);
    EXPECT_EQ(a, b);
    EXPECT_EQ(da, db);
}

TEST(BeConvolution, TruncatingDivisionThenClamping) {
    struct {
        int32_t centre, weight, divisor, expected;
    } cases[] = {{5, -1, 2, 0},    // -5 div 2 = -2, clamped
                 {7, 1, 2, 3},     // 3.5 truncates
                 {200, 3, 2, 255}, // above 255
                 {9, 1, 0, 9},     // divisor 0 counts as 1
                 {9, -2, -3, 6},   // -18 div -3
                 {100, 300, 200, 150},             // sums beyond 16 bits
                 {2, 10000000, 100000, 200}};      // sums beyond 32 bits
    for (const auto& c : cases) {
        TBitmap bitmap;
        FillBitmap(bitmap, pf24bit, 1, 1, [&](int32_t, int32_t, int32_t) { return c.centre; });
        TConvolutionMatrix k{};
        k[12] = c.weight;
        Tbitmapeditor editor;
        editor.Convolve5x5(&bitmap, {0, 0, 1, 1}, k, c.divisor);
        EXPECT_EQ(At(bitmap, 0, 0, 0), c.expected) << c.centre << " " << c.weight << " " << c.divisor;
    }
}

TEST(BeConvolution, PresetsAndKernelsKeepNoState) {
    TBitmap a, b;
    FillBitmap(a, pf24bit, 9, 7, [](int32_t x, int32_t y, int32_t c) { return x * 25 + y * 3 + c; });
    b.Assign(a);
    const auto before = PixelBytes(a);
    Tbitmapeditor editor;
    editor.ApplyPresetConvolution(&a, {0, 0, 9, 7}, 0);
    editor.ApplyPresetConvolution(&a, {0, 0, 9, 7}, 9);
    editor.ApplyPresetConvolution(&a, {0, 0, 9, 7}, 99);  // unknown: unchanged
    EXPECT_EQ(PixelBytes(a), before);
    // After a 5×5 kernel, a 3×3 one runs with its own extent and weights.
    editor.ApplyPresetConvolution(&a, {0, 0, 9, 7}, 13);
    editor.ApplyPresetConvolution(&b, {0, 0, 9, 7}, 13);
    Tbitmapeditor fresh;
    TBitmap c;
    c.Assign(a);
    editor.ApplyPresetConvolution(&a, {0, 0, 9, 7}, 5);
    fresh.ApplyPresetConvolution(&c, {0, 0, 9, 7}, 5);
    EXPECT_EQ(PixelBytes(a), PixelBytes(c));
    TConvolutionMatrix kernel;
    kernel.fill(7);
    int32_t divisor = 3;
    Tbitmapeditor::LoadPresetKernel(divisor, kernel, 14);
    EXPECT_EQ(divisor, 3);
    EXPECT_EQ(kernel[0], 7);
    // Rectangles that miss the picture read nothing.
    editor.ApplyPresetConvolution(&a, {20, 0, 30, 7}, 3);
    editor.ApplyPresetConvolution(&a, {0, 9, 9, 12}, 3);
    // A short list fills what it has and reads nothing beyond it.
    const std::vector<int32_t> shortList = {1, 2, 3};
    Tbitmapeditor::SetConvolutionKernel(kernel, divisor, shortList);
    EXPECT_EQ(kernel[2], 3);
    EXPECT_EQ(kernel[3], 0);
    EXPECT_EQ(divisor, 1);
}
}  // namespace

namespace {
// The preset table as written down for the engine: rows separated by "/", a 3x3 kernel
// centred in the 5x5 matrix with its outer ring 0.
TEST(BeConvolution, PresetKernelsAreTheTableAndOtherIndicesChangeNothing) {
    const std::vector<std::pair<std::string, int32_t>> table = {
        {"0 0 0 / 0 1 0 / 0 0 0", 1},
        {"0 0 0 / 0 1 1 / 0 1 1", 4},
        {"1 2 1 / 2 20 2 / 1 2 1", 32},
        {"1 2 4 2 1 / 2 4 6 4 2 / 4 6 8 6 4 / 2 4 6 4 2 / 1 2 4 2 1", 84},
        {"-1 -2 -1 / -2 28 -2 / -1 -2 -1", 16},
        {"0 -1 0 / -1 6 -1 / 0 -1 0", 2},
        {"-5 -5 -5 / -5 42 -5 / -5 -5 -5", 2},
        {"-1 -1 -1 / -1 9 -1 / -1 -1 -1", 1},
        {"0 -1 0 / -1 1 1 / 0 1 0", 1},
        {"0 0 0 / 0 1 0 / 0 0 0", 1},
        {"1 1 1 / 1 -8 1 / 1 1 1", 1},
        {"4 4 4 / 4 -33 4 / 4 4 4", 1},
        {"0 -1 -1 / 0 2 0 / 0 0 0", 1},
        {"1 1 1 1 1 / 1 -1 0 -1 1 / 1 0 -12 0 1 / 1 -1 0 -1 1 / 1 1 1 1 1", 1},
    };
    ASSERT_EQ(static_cast<int32_t>(table.size()), kPresetKernelCount);
    for (int32_t index = 0; index < kPresetKernelCount; ++index) {
        std::vector<int32_t> values;
        std::istringstream in(table[index].first);
        for (std::string word; in >> word;)
            if (word != "/") values.push_back(std::stoi(word));
        TConvolutionMatrix expected{};
        if (values.size() == 9) {
            for (int32_t i = 0; i < 9; ++i) expected[(i / 3 + 1) * 5 + i % 3 + 1] = values[i];
        } else {
            ASSERT_EQ(values.size(), 25u) << index;
            std::copy(values.begin(), values.end(), expected.begin());
        }
        TConvolutionMatrix kernel;
        kernel.fill(99);
        int32_t divisor = -7;
        Tbitmapeditor::LoadPresetKernel(divisor, kernel, index);
        EXPECT_EQ(kernel, expected) << index;
        EXPECT_EQ(divisor, table[index].second) << index;
    }
    for (const int32_t outside : {-1, kPresetKernelCount}) {
        TConvolutionMatrix kernel;
        kernel.fill(99);
        int32_t divisor = -7;
        Tbitmapeditor::LoadPresetKernel(divisor, kernel, outside);
        EXPECT_EQ(divisor, -7) << outside;
        EXPECT_EQ(kernel[12], 99) << outside;
    }
}
}  // namespace

namespace {
// The rule written out per byte: edge pixels repeated, the whole sum, division truncated
// towards zero, then clamped to a byte; the 4th byte of 32-bit pixels kept.
uint8_t ConvolvedByte(const TBitmap& picture, const TConvolutionMatrix& kernel, int32_t divisor, int32_t x, int32_t y,
                      int32_t channel) {
    int64_t sum = 0;
    for (int32_t dy = -2; dy <= 2; ++dy)
        for (int32_t dx = -2; dx <= 2; ++dx)
            sum += int64_t{kernel[(dy + 2) * 5 + dx + 2]} *
                   At(picture, std::clamp(x + dx, 0, picture.Width() - 1), std::clamp(y + dy, 0, picture.Height() - 1), channel);
    const int64_t v = sum / divisor;
    return static_cast<uint8_t>(std::clamp<int64_t>(v, 0, 255));
}
}  // namespace

// Pictures large enough to be shared out in bands, with divisors other than 1 of both signs
// and kernels of divisor 1 whose sums run past both ends of the byte.
TEST(BeConvolution, BandedPicturesFollowTheRuleByteForByte) {
    TConvolutionMatrix mixed{};
    mixed[0] = 3;
    mixed[7] = -2;
    mixed[12] = 9;
    mixed[19] = -1;
    struct {
        TPixelFormat format;
        int32_t preset;  // -1: the mixed kernel with divisor -3
    } cases[] = {{pf24bit, 3}, {pf32bit, 3}, {pf24bit, -1}, {pf32bit, 2}, {pf24bit, 13}, {pf24bit, 7}};
    for (const auto& c : cases) {
        TBitmap picture, original;
        FillBitmap(picture, c.format, 301, 203, [](int32_t x, int32_t y, int32_t ch) {
            return static_cast<int32_t>((x * 2654435761u + y * 40503u + ch * 97u) >> 7 & 255);
        });
        original.Assign(picture);
        TConvolutionMatrix kernel = mixed;
        int32_t divisor = -3;
        if (c.preset >= 0) Tbitmapeditor::LoadPresetKernel(divisor, kernel, c.preset);
        Tbitmapeditor editor;
        editor.Convolve5x5(&picture, {0, 0, 301, 203}, kernel, divisor);
        const int32_t channels = c.format == pf24bit ? 3 : 4;
        for (int32_t y = 0; y < 203; ++y)
            for (int32_t x = 0; x < 301; ++x)
                for (int32_t ch = 0; ch < channels; ++ch)
                    ASSERT_EQ(At(picture, x, y, ch),
                              ch == 3 ? At(original, x, y, ch) : ConvolvedByte(original, kernel, divisor, x, y, ch))
                        << c.preset << " " << x << "," << y << " " << ch;
    }
}
