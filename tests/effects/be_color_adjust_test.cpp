// The adjustment engine's channel and colour adjustments and bitmap blending, against a
// python3 transcription of their formulas on tables of grey and coloured pixels.
#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <type_traits>
#include <vector>

#include "be_oracle.h"
#include "effects/bitmap_editor.h"
#include "effects_test_util.h"

namespace {
// A mix-up of the offsets and the keep-luminosity flag does not compile.
using TMix = decltype(&Tbitmapeditor::MixChannels);
// The positive assertion gives the negative one its meaning: if the parameter list changed, the
// bool call would be rejected for an unrelated reason, and this line would then fail to compile.
static_assert(std::is_invocable_v<TMix, Tbitmapeditor&, TBitmap*, const TRect&, TbeChannelAmounts, TbeKeepLuminosity>);
static_assert(!std::is_invocable_v<TMix, Tbitmapeditor&, TBitmap*, const TRect&, TbeChannelAmounts, bool>);

using TPixel = std::array<int, 3>;  // blue, green, red

// Grey levels across the range and coloured pixels, saturated, pale, dark and bright.
const std::vector<TPixel> kPixels = {
    {0, 0, 0},       {1, 1, 1},      {64, 64, 64},   {128, 128, 128}, {200, 200, 200}, {255, 255, 255},
    {0, 0, 255},     {0, 255, 0},    {255, 0, 0},    {30, 90, 200},   {200, 150, 40},  {12, 5, 3},
    {250, 240, 245}, {17, 170, 99},  {128, 60, 220}, {90, 91, 92},    {255, 0, 255},   {3, 250, 128},
};

// Lays the list out as a bitmap one row high, so pixel i of the list sits at x = i. The 77 written
// to the fourth byte of 32-bit pixels is a marker that later checks look for.
void RowBitmap(TBitmap& bitmap, TPixelFormat format, const std::vector<TPixel>& pixels) {
    FillBitmap(bitmap, format, static_cast<int32_t>(pixels.size()), 1, [&](int32_t x, int32_t, int32_t c) {
        return c < 3 ? pixels[static_cast<size_t>(x)][static_cast<size_t>(c)] : 77;
    });
}

// Reads back row 0 and the first three channels, the inverse of RowBitmap. The fourth byte is not
// part of the result, so tests that care about it read it with At.
std::vector<TPixel> RowPixels(const TBitmap& bitmap) {
    std::vector<TPixel> out;
    for (int32_t x = 0; x < bitmap.Width(); ++x) out.push_back({At(bitmap, x, 0, 0), At(bitmap, x, 0, 1), At(bitmap, x, 0, 2)});
    return out;
}

// The transcription's results for kPixels, one list per command, from one run.
std::vector<std::vector<TPixel>> Oracle(const std::vector<std::string>& commands) {
    std::ostringstream args;
    // The separator follows the last command too, giving for example "mix 0 0 50 0 + -- 0 0 0 1 1
    // 1 ...", with the pixel values after the double dash.
    for (const std::string& command : commands) args << command << " + ";
    args << "--";
    for (const TPixel& p : kPixels) args << ' ' << p[0] << ' ' << p[1] << ' ' << p[2];
    std::istringstream lines(BeOracle(args.str(), kBeAdjustOracle));
    std::vector<std::vector<TPixel>> out(commands.size());
    TPixel p;
    // The size test comes before the extraction, so a full list does not swallow the first number
    // of the next one. If the output ends early or holds something other than a number, the stream
    // stays failed and the remaining lists stay short, which shows up as a mismatch in the
    // caller's comparison.
    for (auto& list : out)
        while (list.size() < kPixels.size() && lines >> p[0] >> p[1] >> p[2]) list.push_back(p);
    return out;
}

// Far larger than the one-row test pictures, so these tests also rely on the engine limiting the
// rectangle to the bitmap.
const TRect kWhole{0, 0, 1000, 1000};

// Results of the engine gathered under their oracle commands, checked in one run.
struct TOracleCheck {
    // Parallel lists: results[i] holds the engine's pixels for commands[i], and Oracle returns its
    // lists in the same order.
    std::vector<std::string> commands;
    std::vector<std::vector<TPixel>> results;
    // Stores a copy of the pixels, so the bitmap may be changed or destroyed straight afterwards.
    void Add(const std::string& command, const TBitmap& bitmap) {
        commands.push_back(command);
        results.push_back(RowPixels(bitmap));
    }
    // The comparison happens when the object leaves its scope, so every Add must come before that.
    // The command is printed with a mismatch because the loop that produced it has already ended.
    ~TOracleCheck() {
        const auto expected = Oracle(commands);
        for (size_t i = 0; i < commands.size(); ++i) EXPECT_EQ(results[i], expected[i]) << commands[i];
    }
};

TEST(BeChannelAdjust, ChannelToneShiftEveryModeMatchesTheFormula) {
    // Amounts follow the channel order of the pixels: blue, green, red, then the fourth. The
    // fourth is 0 throughout because the oracle command carries just the first three.
    const TbeChannelAmounts cases[] = {{0, 0, 40, 0}, {30, -50, 0, 0}, {-90, 60, 120, 0}, {200, 0, -200, 0}};
    TOracleCheck check;
    // The same number is cast to the enumerator and sent to the oracle, so the order of the
    // TbeToneShiftMode values must agree with the oracle's numbering.
    for (int mode = 0; mode < 4; ++mode)
        for (const auto& a : cases) {
            TBitmap bitmap;
            RowBitmap(bitmap, pf24bit, kPixels);
            Tbitmapeditor editor;
            editor.ApplyChannelToneShift(&bitmap, kWhole, a, static_cast<TbeToneShiftMode>(mode));
            check.Add("chshift " + std::to_string(mode) + " " + std::to_string(a[0]) + " " + std::to_string(a[1]) + " " +
                          std::to_string(a[2]),
                      bitmap);
        }
}

TEST(BeChannelAdjust, ChannelToneShiftMovesTheOtherTwoByHalfTheRise) {
    TBitmap bitmap;
    // A 32-bit picture, so that there is a fourth byte for the fourth amount to leave alone.
    RowBitmap(bitmap, pf32bit, {{100, 100, 100}});
    Tbitmapeditor editor;
    editor.ApplyChannelToneShift(&bitmap, kWhole, {0, 0, 0, 90}, TbeToneShiftMode::Offset);  // fourth only: nothing
    EXPECT_EQ(RowPixels(bitmap), (std::vector<TPixel>{{100, 100, 100}}));
    editor.ApplyChannelToneShift(&bitmap, kWhole, {0, 0, 40, 0}, TbeToneShiftMode::Offset);
    EXPECT_EQ(RowPixels(bitmap), (std::vector<TPixel>{{90, 90, 120}}));  // red +20, the others -10
    EXPECT_EQ(At(bitmap, 0, 0, 3), 77);
}

TEST(BeChannelAdjust, ColorBalancePerToneRangeMatchesTheFormula) {
    // The text and the structure state the same sixteen numbers and must be edited together. The
    // groups of four are shadows, midtones, highlights and all, each in channel order; the last
    // case relies on that order through its positional initialiser.
    struct {
        const char* args;
        TbeColorBalance balance;
    } cases[] = {
        {"0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0", {}},
        {"0 0 0 0 0 0 0 0 0 0 0 0 0 0 40 0", {.All = {0, 0, 40, 0}}},
        {"20 0 -30 0 0 0 0 0 0 0 0 0 0 0 0 0", {.Shadows = {20, 0, -30, 0}}},
        {"0 0 0 0 50 -40 30 0 0 0 0 0 0 0 0 0", {.Midtones = {50, -40, 30, 0}}},
        {"0 0 0 0 0 0 0 0 -60 25 10 0 0 0 0 0", {.Highlights = {-60, 25, 10, 0}}},
        {"10 20 30 0 -10 40 5 0 60 -20 0 0 -5 15 -25 0",
         {{10, 20, 30, 0}, {-10, 40, 5, 0}, {60, -20, 0, 0}, {-5, 15, -25, 0}}},
    };
    {
        // The inner block ends this object's life, and so runs the oracle comparison, before the
        // hand-worked example below.
        TOracleCheck check;
        for (const auto& c : cases) {
            TBitmap bitmap;
            RowBitmap(bitmap, pf24bit, kPixels);
            Tbitmapeditor editor;
            editor.ApplyColorBalance(&bitmap, kWhole, c.balance);
            check.Add(std::string("balance ") + c.args, bitmap);
        }
    }
    // "All" red +40: red +40, green and blue -40, clamped.
    TBitmap bitmap;
    // The second pixel reaches both limits: 20 - 40 = -20 becomes 0, and 240 + 40 = 280 becomes
    // 255.
    RowBitmap(bitmap, pf24bit, {{100, 100, 100}, {20, 20, 240}});
    Tbitmapeditor editor;
    editor.ApplyColorBalance(&bitmap, kWhole, {.All = {0, 0, 40, 0}});
    EXPECT_EQ(RowPixels(bitmap), (std::vector<TPixel>{{60, 60, 140}, {0, 0, 255}}));
}

TEST(BeChannelAdjust, MixChannelsWithAndWithoutKeepLuminosity) {
    const TbeChannelAmounts cases[] = {{0, 0, 50, 0}, {-40, 30, -20, 0}, {100, -100, 60, 0}};
    TOracleCheck check;
    for (const auto& o : cases)
        for (bool keep : {false, true}) {
            TBitmap bitmap;
            RowBitmap(bitmap, pf24bit, kPixels);
            Tbitmapeditor editor;
            // The flag is converted by hand because MixChannels does not accept a bool, as
            // asserted at the top.
            editor.MixChannels(&bitmap, kWhole, o, keep ? TbeKeepLuminosity::Yes : TbeKeepLuminosity::No);
            check.Add("mix " + std::to_string(o[0]) + " " + std::to_string(o[1]) + " " + std::to_string(o[2]) +
                          (keep ? " 1" : " 0"),
                      bitmap);
        }
}

// An exception thrown by the progress handler must reach the caller with its type intact, and the
// handler must still get its closing report first.
TEST(BeChannelAdjust, MixChannelsPassesAFailureOnAfterTheClosingProgress) {
    TBitmap bitmap;
    RowBitmap(bitmap, pf24bit, kPixels);
    Tbitmapeditor editor;
    std::vector<int32_t> reports;
    editor.OnProgress = [&](TObject*, int32_t percent) {
        reports.push_back(percent);
        // The report is recorded before the throw, so the failing call is counted. Throwing on the
        // first call alone lets the closing report return normally.
        if (reports.size() == 1) throw std::runtime_error("cancelled");
    };
    EXPECT_THROW(editor.MixChannels(&bitmap, kWhole, {0, 0, 50, 0}, TbeKeepLuminosity::No), std::runtime_error);
    // Exactly two calls: the opening 0 that threw and the closing 0, with no percentage reported
    // in between.
    EXPECT_EQ(reports, (std::vector<int32_t>{0, 0}));
}

TEST(BeChannelAdjust, ExposureCurveMatchesTheSpline) {
    {
        TOracleCheck check;
        for (int amount : {0, 100, -150, 255}) {
            TBitmap bitmap;
            RowBitmap(bitmap, pf24bit, kPixels);
            Tbitmapeditor editor;
            editor.ApplyExposureCurve(&bitmap, kWhole, amount);
            check.Add("exposure " + std::to_string(amount), bitmap);
            // Amount 0 must be the identity, checked against the input itself and not just against
            // the oracle.
            if (amount == 0) EXPECT_EQ(RowPixels(bitmap), kPixels);
        }
    }
    TBitmap bitmap;
    RowBitmap(bitmap, pf24bit, {{64, 64, 64}});
    Tbitmapeditor editor;
    editor.ApplyExposureCurve(&bitmap, kWhole, 100);
    // A fixed result that does not depend on the oracle: level 64 with amount 100 gives 84.
    EXPECT_EQ(RowPixels(bitmap), (std::vector<TPixel>{{84, 84, 84}}));
}

TEST(BeChannelAdjust, SaturationMatchesTheFormulaAndLeavesGreyAndTheFourthByte) {
    TOracleCheck check;
    for (int amount : {60, -60, 255, -255}) {
        TBitmap bitmap;
        RowBitmap(bitmap, pf32bit, kPixels);
        Tbitmapeditor editor;
        editor.AdjustSaturation(&bitmap, kWhole, amount);
        const auto result = RowPixels(bitmap);
        check.Add("saturation " + std::to_string(amount), bitmap);
        // The first six entries of kPixels are the greys, so this bound depends on the order of
        // that table.
        for (size_t i = 0; i < 6; ++i) EXPECT_EQ(result[i], kPixels[i]) << "grey " << i;
        for (int32_t x = 0; x < bitmap.Width(); ++x) EXPECT_EQ(At(bitmap, x, 0, 3), 77);
    }
}

TEST(BeChannelAdjust, ToneShiftsGammaAndInvert) {
    TBitmap bitmap, expected;
    RowBitmap(bitmap, pf24bit, kPixels);
    Tbitmapeditor editor;
    // Three neutral settings in a row: zero offsets, two equal gamma values and a gain of 0. The
    // picture must come through all of them unchanged, which also lets the next step compute its
    // expectations from kPixels.
    editor.ApplyToneShiftPerChannel(&bitmap, kWhole, {0, 0, 0, 0}, TbeToneShiftMode::Offset);
    editor.ApplyGamma(&bitmap, kWhole, 1.5f, 1.5f);
    editor.ApplyToneShift(&bitmap, kWhole, 0, TbeToneShiftMode::Gain);
    EXPECT_EQ(RowPixels(bitmap), kPixels);
    editor.ApplyToneShiftPerChannel(&bitmap, kWhole, {0, 10, 0, 0}, TbeToneShiftMode::Offset);
    for (size_t i = 0; i < kPixels.size(); ++i) {
        // Green saturates at the top: 250 + 10 = 260 is expected as 255.
        EXPECT_EQ(At(bitmap, static_cast<int32_t>(i), 0, 1), std::min(255, kPixels[i][1] + 10));
        EXPECT_EQ(At(bitmap, static_cast<int32_t>(i), 0, 0), kPixels[i][0]);
    }
    TBitmap inverted;
    RowBitmap(inverted, pf32bit, kPixels);
    editor.InvertColors(&inverted, kWhole);
    for (size_t i = 0; i < kPixels.size(); ++i) {
        EXPECT_EQ(At(inverted, static_cast<int32_t>(i), 0, 2), 255 - kPixels[i][2]);
        EXPECT_EQ(At(inverted, static_cast<int32_t>(i), 0, 3), 77);
    }
}

TEST(BeBlendBitmap, AmountsAndClippingToBothPictures) {
    TBitmap target, overlay;
    // Target values reach at most 50 + 4 + 2 = 56 and overlay values start at 200, so a pixel
    // shows plainly which picture it came from.
    FillBitmap(target, pf24bit, 6, 5, [](int32_t x, int32_t y, int32_t c) { return 10 * x + y + c; });
    FillBitmap(overlay, pf24bit, 4, 4, [](int32_t, int32_t, int32_t c) { return 200 + c; });
    Tbitmapeditor editor;
    TBitmap unchanged;
    unchanged.Assign(target);
    // With amount 0 even Multiply, which would otherwise darken the overlap, must leave every byte
    // as it was.
    editor.BlendBitmap(&overlay, &target, {3, 2}, {0, 0, 6, 5}, 0, TBeBlendMode::Multiply);
    EXPECT_EQ(PixelBytes(target), PixelBytes(unchanged));
    // The overlay reaches past the target's right and bottom edges, and so does the
    // rectangle: only the overlapping 3 × 3 pixels change, and nothing is written outside.
    editor.BlendBitmap(&overlay, &target, {3, 2}, {-4, -4, 40, 40}, 255, TBeBlendMode::Replace);
    for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 6; ++x)
            for (int32_t c = 0; c < 3; ++c)
                EXPECT_EQ(At(target, x, y, c), x >= 3 && y >= 2 ? 200 + c : At(unchanged, x, y, c)) << x << "," << y;
    // An overlay placed left of and above the target.
    TBitmap small;
    // Starts from the saved copy, since target already carries the previous blend.
    small.Assign(unchanged);
    // The 4 × 4 overlay loses two columns on the left and three rows at the top, leaving x < 4 - 2
    // = 2 and y < 4 - 3 = 1.
    editor.BlendBitmap(&overlay, &small, {-2, -3}, {0, 0, 6, 5}, 255, TBeBlendMode::Replace);
    for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 6; ++x)
            EXPECT_EQ(At(small, x, y, 0), x < 2 && y < 1 ? 200 : At(unchanged, x, y, 0)) << x << "," << y;
}

TEST(BeBlendBitmap, PixelModesTakeTheirFullResult) {
    TBitmap target, overlay;
    FillBitmap(target, pf24bit, 2, 1, [](int32_t x, int32_t, int32_t c) { return x == 0 ? 40 + 50 * c : 200 - 30 * c; });
    FillBitmap(overlay, pf24bit, 2, 1, [](int32_t, int32_t, int32_t c) { return 230 - 100 * c; });
    Tbitmapeditor editor;
    // Pixel 0 of each picture packed with blue in the lowest byte: target 40, 90, 140 and overlay
    // 230, 130, 30. The keep weight is the complement of the blend amount below, 255 - 127 = 128.
    const int32_t expected =
        editor.BlendPixelValues(40 | 90 << 8 | 140 << 16, 230 | 130 << 8 | 30 << 16, TBeKeep(128), TBeBlendMode::HlsHue, 3);
    editor.BlendBitmap(&overlay, &target, {0, 0}, {0, 0, 2, 1}, 127, TBeBlendMode::HlsHue);
    for (int c = 0; c < 3; ++c) EXPECT_EQ(At(target, 0, 0, c), (expected >> (8 * c)) & 0xFF);
}
// "Keep luminosity" over whole pictures gives every pixel the one-pixel blend: pseudo-random
// colours with black, white and near-black pixels on either side (the overlay's luminance
// of 0 is taken as 1), rows of 8 pixels and more with a tail, a placed overlay, both pixel
// sizes (the fourth byte stays), and a picture tall enough to be shared over the cores.
TEST(BeBlendBitmap, KeepLuminosityOverWholeRowsMatchesThePixelBlend) {
    struct Case {
        TPixelFormat format;
        int32_t w, h;
        TPoint at;
    };
    // The overlapped widths leave a remainder after groups of 8: 37 = 4 × 8 + 5, 37 - 3 = 34 = 4 ×
    // 8 + 2, 301 = 37 × 8 + 5 and 19 - 2 = 17 = 2 × 8 + 1.
    const Case cases[] = {{pf24bit, 37, 9, {0, 0}}, {pf32bit, 37, 9, {3, 1}}, {pf24bit, 301, 600, {0, 0}},
                          {pf32bit, 19, 3, {-2, 0}}};
    // The hash ignores the channel, so the first three cases give all channels one value: black,
    // white or a grey of 0 to 2. The default case shifts by the channel number and yields colours.
    // Different salts put the special pixels at different places in target and overlay.
    auto value = [](int32_t x, int32_t y, int32_t c, uint32_t salt) {
        // Unsigned arithmetic wraps by definition; as signed int the products would overflow from
        // about x = 30.
        const uint32_t hash = (static_cast<uint32_t>(x) * 73856093u) ^ (static_cast<uint32_t>(y) * 19349663u) ^ salt;
        switch (hash % 7) {
        case 0: return 0;
        case 1: return 255;
        case 2: return static_cast<int32_t>((hash >> 8) % 3);
        default: return static_cast<int32_t>((hash >> (8 + c)) % 256);
        }
    };
    for (const Case& c : cases) {
        TBitmap target, overlay, before;
        FillBitmap(target, c.format, c.w, c.h, [&](int32_t x, int32_t y, int32_t ch) { return value(x, y, ch, 0x9e3779b9u); });
        FillBitmap(overlay, c.format, c.w, c.h, [&](int32_t x, int32_t y, int32_t ch) { return value(x, y, ch, 0x85ebca6bu); });
        // The blend overwrites target, so the expected values need this copy of the original
        // pixels.
        before.Assign(target);
        Tbitmapeditor editor;
        editor.BlendBitmap(&overlay, &target, c.at, {0, 0, c.w, c.h}, 255, TBeBlendMode::KeepLuminosity);
        const int32_t bytes = c.format == pf32bit ? 4 : 3;
        // Mismatches are counted and reported once per case, since the largest picture has 301 ×
        // 600 = 180600 pixels.
        int32_t mismatches = 0;
        for (int32_t y = 0; y < c.h; ++y)
            for (int32_t x = 0; x < c.w; ++x) {
                // Target coordinates turned into overlay coordinates: placed at (3, 1), target
                // pixel (3, 1) reads overlay pixel (0, 0). Placed at x = -2, target columns 17 and
                // 18 would need overlay columns 19 and 20, beyond its width of 19.
                const int32_t ox = x - c.at.X, oy = y - c.at.Y;
                int32_t expected = 0, a = 0;
                for (int32_t k = 0; k < bytes; ++k) a |= At(before, x, y, k) << (8 * k);
                // Outside the overlap the original pixel is the expected one.
                expected = a;
                if (ox >= 0 && oy >= 0 && ox < c.w && oy < c.h) {
                    int32_t b = 0;
                    for (int32_t k = 0; k < bytes; ++k) b |= At(overlay, ox, oy, k) << (8 * k);
                    // Blending with amount 255 corresponds to keeping 0 of the target.
                    expected = editor.BlendPixelValues(a, b, TBeKeep(0), TBeBlendMode::KeepLuminosity, bytes);
                }
                // The mask drops the sign bits that the right shift brings in when the fourth byte
                // is 128 or more.
                for (int32_t k = 0; k < bytes; ++k) mismatches += At(target, x, y, k) != ((expected >> (8 * k)) & 0xFF);
            }
        EXPECT_EQ(mismatches, 0) << c.w << " x " << c.h << " format " << c.format;
        // Makes sure the blend had an effect, since a whole-picture blend and a pixel blend that
        // both did nothing would agree with no mismatches.
        EXPECT_NE(PixelBytes(target), PixelBytes(before));
    }
}
}  // namespace
