// The adjustment engine's frame (clipping, rows, progress, failures), its blend primitives,
// filter weights, general table builders and CopyBitmapRect.
#include <gtest/gtest.h>

#include <stdexcept>
#include <type_traits>
#include <vector>

#include "effects/bitmap_editor.h"
#include "effects/blend_modes.h"
#include "effects_test_util.h"

namespace {
// The engine's blend numbering and the pixel library's are different types, and a keep
// weight is not a plain number: a mix-up does not compile.
using TBlendChannel = decltype(&Tbitmapeditor::BlendChannelValue);
// The accepted call comes first as a control: without it the three refusals below would also hold
// if the signature had changed and nothing matched any more.
static_assert(std::is_invocable_v<TBlendChannel, int32_t, int32_t, TBeKeep, TBeBlendMode>);
static_assert(!std::is_invocable_v<TBlendChannel, int32_t, int32_t, TBeKeep, TBlendMode>);
// A bare integer must not turn into a keep weight by itself; callers have to write TBeKeep(...),
// which prevents a weight and a channel value from being swapped silently.
static_assert(!std::is_invocable_v<TBlendChannel, int32_t, int32_t, int32_t, TBeBlendMode>);
static_assert(!std::is_invocable_v<TBlendChannel, int32_t, int32_t, TBeKeep, int32_t>);

// Attach stores a lambda that captures this, so the log must stay alive and at the same address as
// long as the editor may report. Attaching replaces whatever handler the editor had before.
struct TProgressLog {
    std::vector<int32_t> reports;
    void Attach(Tbitmapeditor& editor) {
        editor.OnProgress = [this](TObject*, int32_t percent) { reports.push_back(percent); };
    }
};

// No byte is its own inverse, since 255 - i = i has no whole solution, so a pixel the engine
// touched once always shows. Touching it twice restores it, which is why rectangles applied to one
// picture must not overlap.
TbeTable Inverted() {
    TbeTable t;
    for (int i = 0; i < 256; ++i) t[i] = static_cast<uint8_t>(255 - i);
    return t;
}

// The percentage is the row's distance from the clipped top, times 100, divided by the clipped
// bottom minus top. For 120 rows the bottom clips to 119, so rows 50 and 100 give 5000 / 119 = 42
// and 10000 / 119 = 84. In the second case counting starts at row 100, not at the top of the
// picture: row 150 gives 5000 / 99 = 50.
TEST(BeFrame, ProgressOnFirstAndEveryFiftiethRowThenZero) {
    struct {
        int32_t height;
        TRect rect;
        std::vector<int32_t> expected;
    } cases[] = {
        {120, {0, 0, 2, 120}, {0, 42, 84, 0}},
        {300, {0, 100, 2, 199}, {0, 50, 0}},
        {10, {0, 20, 2, 30}, {0}},   // entirely outside: no rows, still the closing 0
        {1, {0, 0, 2, 1}, {0, 0}},   // one row: max(bottom - top, 1) keeps the division sound
    };
    for (const auto& c : cases) {
        TBitmap bitmap;
        FillBitmap(bitmap, pf24bit, 2, c.height, [](int32_t, int32_t, int32_t) { return 7; });
        Tbitmapeditor editor;
        TProgressLog log;
        log.Attach(editor);
        editor.ApplyTable(Inverted(), &bitmap, c.rect);
        EXPECT_EQ(log.reports, c.expected) << c.height;
    }
}

TEST(BeFrame, WholePictureRectangleAndInclusiveClipping) {
    TBitmap bitmap;
    FillBitmap(bitmap, pf24bit, 5, 4, [](int32_t, int32_t, int32_t) { return 10; });
    Tbitmapeditor editor;
    // Right 5 and bottom 4 lie one past the last pixel; since both are inclusive, clipping brings
    // them back to 4 and 3 and the whole picture is covered.
    editor.ApplyTable(Inverted(), &bitmap, {0, 0, 5, 4});
    for (uint8_t v : PixelBytes(bitmap)) EXPECT_EQ(v, 245);
    // (1, 1)-(2, 2) inclusive is four pixels; a rectangle reaching outside is clipped.
    FillBitmap(bitmap, pf24bit, 5, 4, [](int32_t, int32_t, int32_t) { return 10; });
    editor.ApplyTable(Inverted(), &bitmap, {1, 1, 2, 2});
    // Clipped to the picture, this leaves the single pixel (4, 0), apart from the four inverted
    // just before.
    editor.ApplyTable(Inverted(), &bitmap, {4, -9, 40, 0});
    int changed = 0;
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 5; ++x) {
            const bool inside = (x >= 1 && x <= 2 && y >= 1 && y <= 2) || (x == 4 && y == 0);
            EXPECT_EQ(At(bitmap, x, y, 1), inside ? 245 : 10) << x << "," << y;
            // Adds up the pixels named by the condition, 4 + 1, which guards the expectation
            // itself against a wrong formula.
            changed += inside;
        }
    EXPECT_EQ(changed, 5);
}

TEST(BeFrame, UnsupportedOrMissingBitmapsAreLeftAloneWithoutProgress) {
    Tbitmapeditor editor;
    TProgressLog log;
    log.Attach(editor);
    // A null bitmap is a permitted argument and simply does nothing.
    editor.ApplyTable(Inverted(), nullptr, {0, 0, 1, 1});
    TBitmap mono;
    mono.SetPixelFormat(pf1bit);
    mono.SetSize(8, 8);
    const std::vector<uint8_t> before = PixelBytes(mono);
    editor.ApplyTable(Inverted(), &mono, {0, 0, 8, 8});
    EXPECT_EQ(PixelBytes(mono), before);
    // Not even the closing 0 is sent here, unlike for a rectangle that lies outside a supported
    // picture, where that single report still arrives.
    EXPECT_TRUE(log.reports.empty());
}

TEST(BeFrame, FailureInsideRowsReachesTheCallerAfterTheClosingReport) {
    TBitmap bitmap;
    FillBitmap(bitmap, pf24bit, 300, 400, [](int32_t, int32_t, int32_t) { return 1; });
    Tbitmapeditor editor;
    TProgressLog log;
    log.Attach(editor);
    EXPECT_THROW(editor.ForEachRectRow(&bitmap, {0, 0, 300, 400}, false,
                                       [](int32_t y, uint8_t*, int32_t, int32_t, int32_t, int32_t) {
                                           // Row 120 falls between the reports of rows 100 and
                                           // 150, so the log must stop at 25 and then close.
                                           if (y == 120) throw std::runtime_error("row failed");
                                       }),
                 std::runtime_error);
    // Fatal on purpose: back() on an empty vector is undefined, so the check must end the test
    // before the next line runs.
    ASSERT_FALSE(log.reports.empty());
    EXPECT_EQ(log.reports.back(), 0);
    // The bottom clips to 399, so row 50 gives 5000 / 399 = 12 and row 100 gives 25. The closing 0
    // comes even though the pass failed, so a progress display is reset before the caller sees the
    // exception.
    EXPECT_EQ(log.reports, (std::vector<int32_t>{0, 12, 25, 0}));
}

// The keep weight mixes A back in after the mode has run: (keep × A + (255 - keep) × blended) div
// 255. Divisions drop the remainder, so the average of 3 and 4 is 3, and screening 100 with 200
// gives 255 - (155 × 55) div 255 = 255 - 33 = 222. Soft light with A at 255 gives 255 whatever B
// is.
TEST(BeBlend, ChannelModes) {
    struct {
        int32_t a, b, keep;
        TBeBlendMode mode;
        int32_t expected;
    } cases[] = {
        {100, 200, 0, TBeBlendMode::Replace, 200},
        {100, 200, 255, TBeBlendMode::Multiply, 100},  // keep 255 is A exactly
        {100, 200, 51, TBeBlendMode::Replace, 180},    // (100·51 + 204·200) div 255
        {255, 255, 0, TBeBlendMode::Multiply, 255},
        {0, 0, 0, TBeBlendMode::Screen, 0},
        {100, 200, 0, TBeBlendMode::Screen, 222},
        {255, 37, 0, TBeBlendMode::SoftLight, 255},
        {100, 200, 0, TBeBlendMode::SoftLight, 134},   // (40000 - 15686 + 10000) div 255
        {3, 4, 0, TBeBlendMode::Average, 3},
        {100, 200, 0, TBeBlendMode::SoftLightMix, 190},
        {100, 200, 0, TBeBlendMode::Difference, 100},
        {90, 30, 0, TBeBlendMode::Darken, 30},
        {90, 30, 0, TBeBlendMode::Lighten, 90},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Tbitmapeditor::BlendChannelValue(c.a, c.b, TBeKeep(static_cast<uint8_t>(c.keep)), c.mode), c.expected)
            << static_cast<int>(c.mode) << " " << c.a << " " << c.b;
}

TEST(BeBlend, PixelModesKeepTheBytesBeyondCount) {
    Tbitmapeditor editor;
    const int32_t a = static_cast<int32_t>(0x7F102030u), b = 0x00405060;
    // The count says how many bytes are blended, starting from the lowest: with 3 the top byte
    // 0x7F of A survives, with 1 just 0x30 becomes 0x60.
    EXPECT_EQ(static_cast<uint32_t>(editor.BlendPixelValues(a, b, TBeKeep(0), TBeBlendMode::Replace, 3)), 0x7F405060u);
    EXPECT_EQ(static_cast<uint32_t>(editor.BlendPixelValues(a, b, TBeKeep(0), TBeBlendMode::Replace, 1)), 0x7F102060u);
    // Inverted luminance soft light: s can reach 256, the bytes still stay bytes.
    const int32_t grey = 0x00808080;
    // B is black, so its inverse is the strongest light and each grey byte rises from 128 to 192,
    // which is 0xC0. The top byte stays 0: a byte that overflowed would carry into its neighbour.
    EXPECT_EQ(editor.BlendPixelValues(grey, 0, TBeKeep(0), TBeBlendMode::InverseLuminance, 3), 0x00C0C0C0);
    // Colour models return three colour bytes and keep A's fourth.
    const int32_t hls = editor.BlendPixelValues(static_cast<int32_t>(0x55808080u), 0x00FF0000, TBeKeep(0),
                                                TBeBlendMode::HlsColor, 3);
    // Converted to unsigned before the shift so that a fourth byte of 128 or more would not be
    // sign-extended.
    EXPECT_EQ(static_cast<uint32_t>(hls) >> 24, 0x55u);
    EXPECT_GT((hls >> 16) & 0xFF, (hls >> 8) & 0xFF);  // red dominates
}

TEST(BeBlend, ColourFilterWeightsBelongToEachEngine) {
    Tbitmapeditor tinted, other;
    EXPECT_EQ(other.FilterWeights(), kDefaultFilterWeights);
    // s = 33 + 56 + 11 = 100 with the default weights; byte 200: m = 78, (22200 + 12090) div 255.
    EXPECT_EQ(other.BlendPixelValues(0x00646464, 0x00C8C8C8, TBeKeep(0), TBeBlendMode::ColorFilter, 3), 0x00868686);
    tinted.SetFilterWeightsFromColor(clRed);  // x = 0: the weights 0.36, 0.52, 0.12
    EXPECT_FLOAT_EQ(tinted.FilterWeights()[0], 0.36f);
    EXPECT_FLOAT_EQ(tinted.FilterWeights()[1], 0.52f);
    // Setting the weights on one engine must not reach another, so the second still has its
    // defaults after the first was tinted.
    EXPECT_EQ(other.FilterWeights(), kDefaultFilterWeights);
    tinted.SetFilterWeightsFromColor(RGB(100, 0, 100));  // x = 0.5
    // Halfway between the default third weight 0.11 and the 0.12 found at x = 0, that is 0.115.
    EXPECT_FLOAT_EQ(tinted.FilterWeights()[2], 0.5f * 0.11f + 0.5f * 0.12f);
}

TEST(BeBlend, KeepLuminosityKeepsTheLevel) {
    // The same pixel on both sides keeps its colour; with lum(B) + 1 it darkened by 1/lum.
    for (int32_t p : {0x00C86432, 0x00FFFFFF, 0x00204080}) EXPECT_EQ(TransferLuminance(p, p), p);
    EXPECT_EQ(TransferLuminance(0x00FFFFFF, 0), 0);  // black B: no division by zero
    // RGB puts red in the lowest byte, so RGB(0x11, 0x22, 0x33) is 0x00332211: the outer two
    // colour bytes change places and green stays.
    EXPECT_EQ(Tbitmapeditor::SwapRedBlue(0x00112233), static_cast<int32_t>(RGB(0x11, 0x22, 0x33)));
}

TEST(BeTables, GeneralBuilders) {
    TbeTable t;
    Tbitmapeditor::BuildIdentityTable(t);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(t[i], i);
    // Equal gammas cancel to an exponent of 1, so the table must come out as the exact identity
    // with no rounding drift at any entry.
    Tbitmapeditor::BuildGammaTable(t, 1.8f, 1.8f);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(t[i], i);
    Tbitmapeditor::BuildGammaTable(t, 1.0f, 2.0f);
    EXPECT_EQ(t[128], 64);  // (128/255)² × 255 = 64.25
    // Equal limits leave no span to divide by; the table becomes a step, with 100 itself still on
    // the dark side.
    Tbitmapeditor::BuildStretchTable(t, 100, 100);
    EXPECT_EQ(t[99], 0);
    EXPECT_EQ(t[100], 0);
    EXPECT_EQ(t[101], 255);
    Tbitmapeditor::BuildStretchTable(t, 20, 220);  // clamped below Low and above High
    EXPECT_EQ(t[0], 0);
    EXPECT_EQ(t[120], 128);  // 100 × 255 / 200 = 127.5, halves to even
    EXPECT_EQ(t[255], 255);
    TbeTable65536 saturation;
    Tbitmapeditor::BuildSaturationTable(saturation, 255);
    // The index is v × 256 + l, and the entry is v + ((v - l) × amount) div 255 held within a
    // byte. At full amount 200 against 100 gives 300, cut to 255, while 100 against 200 lands
    // exactly on 0.
    EXPECT_EQ(saturation[200 * 256 + 100], 255);
    EXPECT_EQ(saturation[100 * 256 + 200], 0);
    Tbitmapeditor::BuildSaturationTable(saturation, 128);
    EXPECT_EQ(saturation[100 * 256 + 150], 75);  // 100 + (-50 × 128) div 255 = 100 - 25
}

TEST(BeCopyBitmapRect, CopiesFromTheClippedCorner) {
    TBitmap source, dest;
    FillBitmap(source, pf24bit, 10, 8, [](int32_t x, int32_t y, int32_t c) { return x * 20 + y + c; });
    // Right and bottom are inclusive and the negative corner clips to (0, 0), so columns 0 to 4
    // and rows 0 to 5 remain: 5 by 6 pixels. The destination starts at the clipped corner, with no
    // empty border for the part outside.
    CopyBitmapRect(dest, source, {-3, -2, 4, 5});
    ASSERT_EQ(dest.Width(), 5);
    ASSERT_EQ(dest.Height(), 6);
    EXPECT_EQ(dest.PixelFormat(), pf24bit);
    for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 0; x < 5; ++x) EXPECT_EQ(At(dest, x, y, 1), x * 20 + y + 1);
    // Clips to columns 6 to 9 and rows 3 to 7. The destination already holds the earlier copy and
    // must take the new size.
    CopyBitmapRect(dest, source, {6, 3, 20, 20});
    ASSERT_EQ(dest.Width(), 4);
    EXPECT_EQ(At(dest, 0, 0, 0), 6 * 20 + 3);
    // Source and destination are the same object, so the pixels must be read before the bitmap
    // takes its new size. Pixel (1, 1) of the result is the old pixel (3, 2), whose blue was 62.
    CopyBitmapRect(source, source, {2, 1, 3, 2});
    ASSERT_EQ(source.Width(), 2);
    EXPECT_EQ(At(source, 1, 1, 0), 3 * 20 + 2);
    TBitmap mono, monoCopy;
    mono.SetPixelFormat(pf1bit);
    mono.SetSize(16, 2);
    // The leftmost pixel is the highest bit of the byte. The copy starts at x = 2, so the bit 0x20
    // has to move to 0x80; copying whole bytes would leave it in place.
    mono.ScanLine(0)[0] = 0b00100000;  // pixel 2
    CopyBitmapRect(monoCopy, mono, {2, 0, 9, 1});
    EXPECT_EQ(monoCopy.ScanLine(0)[0] & 0x80, 0x80);
}
// A part of a picture tall enough to be copied on every core, into a picture of another
// size and format, then again into the copy's own size.
TEST(BeCopyBitmapRect, LargeCopiesReplaceWhatTheDestinationHeld) {
    TBitmap source, dest;
    // The x × y term makes the step from one row to the next depend on the column, so a copy
    // shifted by a row or a column does not match by accident.
    auto value = [](int32_t x, int32_t y, int32_t c) { return (x * 7 + y * 13 + c * 101 + x * y) % 256; };
    FillBitmap(source, pf24bit, 301, 700, value);
    FillBitmap(dest, pf32bit, 500, 300, [](int32_t, int32_t, int32_t) { return 99; });
    // Both rectangles are 295 by 686 but start at different corners. The first copy has to replace
    // a 500 by 300 picture of four-byte pixels filled with 99; the second meets a destination that
    // already has the right size and format, and must still overwrite every pixel.
    for (const TRect& rect : {TRect{3, 5, 297, 690}, TRect{4, 2, 298, 687}}) {
        CopyBitmapRect(dest, source, rect);
        ASSERT_EQ(dest.PixelFormat(), pf24bit);
        ASSERT_EQ(dest.Width(), 295);
        ASSERT_EQ(dest.Height(), rect.Bottom - rect.Top + 1);
        int32_t mismatches = 0;
        for (int32_t y = 0; y < dest.Height(); ++y) {
            for (int32_t x = 0; x < 295; ++x)
                for (int32_t c = 0; c < 3; ++c) mismatches += At(dest, x, y, c) != value(x + rect.Left, y + rect.Top, c);
            // A row of 295 three-byte pixels takes 885 bytes and is padded to 888, so index 885 is
            // the first byte after the pixels. Anything but 0 there means the copy ran past the
            // row's last pixel or left old contents behind.
            mismatches += dest.ScanLine(y)[295 * 3] != 0;  // the row's padding byte stays clear
        }
        EXPECT_EQ(mismatches, 0) << rect.Left;
    }
}
}  // namespace
