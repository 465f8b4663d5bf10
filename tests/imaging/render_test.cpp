/*
 * Checks how a TIEBitmap is drawn onto another bitmap, a TBitmap or a QPainter, by drawing small
 * pictures and comparing pixels with worked values or with a second, simpler path. Pictures mostly
 * come from Solid and Ramp, while Draw and Rendered shorten the long RenderToTIEBitmap call and
 * leave its result to be read back. The canvas tests paint on a QImage prefilled by Canvas and
 * read it through At, so untouched pixels can be told from drawn ones. Each test builds its own
 * pictures; the global DebugLogFileName is set by the last test, which must clear it again.
 */
#include "imaging/render.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QFile>
#include <QPdfWriter>

#include <cstring>
#include <fstream>
#include <string>
#include <stdexcept>
#include <vector>

#include "imaging/color_ops.h"
#include "imaging/ie_bitmap.h"
#include "imaging/resample.h"
#include "platform/debug_log.h"
#include "platform/exception.h"
#include "platform/geometry.h"
#include "platform/vcl_bitmap.h"
#include "temp_folder.h"

namespace {

// Takes red, green, blue in reading order although TBGRTriple is initialised blue first: BGR(10,
// 20, 30) becomes {30, 20, 10}. Changing the order inside the braces would swap channels in nearly
// every expectation below.
constexpr TBGRTriple BGR(uint8_t r, uint8_t g, uint8_t b) { return TBGRTriple{b, g, r}; }

std::unique_ptr<TIEBitmap> Solid(int32_t w, int32_t h, TBGRTriple c, TIEPixelKind kind = ie24RGB) {
    auto b = std::make_unique<TIEBitmap>(w, h, kind);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) b->SetPixel24(x, y, c);
    return b;
}

// A picture whose pixel (x, y) is (10x + y, 3y, 200 - x).
std::unique_ptr<TIEBitmap> Ramp(int32_t w, int32_t h) {
    // The casts wrap at 256, so wide ramps repeat reds: at x = 30, y = 0 the red is 300 - 256 =
    // 44. Tests therefore compare with GetPixel24 of the source instead of working out the formula
    // again.
    auto b = std::make_unique<TIEBitmap>(w, h, ie24RGB);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) b->SetPixel24(x, y, BGR(uint8_t(10 * x + y), uint8_t(3 * y), uint8_t(200 - x)));
    return b;
}

// Destination rectangle first, then source rectangle. The fixed arguments mean no kept maps, no
// update rectangle, no reuse of rows and no filter; tests that need one of these call
// RenderToTIEBitmap themselves.
void Draw(TIEBitmap& source, TIEBitmap& dest, int32_t dx, int32_t dy, int32_t dw, int32_t dh, int32_t sx, int32_t sy,
          int32_t sw, int32_t sh, int32_t transparency = 255, TRenderOperation op = roNormal, bool useAlpha = false) {
    source.RenderToTIEBitmap(&dest, nullptr, nullptr, dx, dy, dw, dh, sx, sy, sw, sh, useAlpha, false, transparency,
                             rfNone, true, op);
}

// Runs one operation on a single pixel, s as the source and d as what already lies in the
// destination. Transparency stays at 255 so that the operation's own value comes back, not a mix
// of it with d.
TBGRTriple Rendered(TRenderOperation op, TBGRTriple s, TBGRTriple d) {
    auto src = Solid(1, 1, s);
    auto dst = Solid(1, 1, d);
    Draw(*src, *dst, 0, 0, 1, 1, 0, 0, 1, 1, 255, op);
    return dst->GetPixel24(0, 0);
}

}  // namespace

TEST(RenderOperations, EveryChannelOperationGivesItsValue) {
    // (S, D) pairs per column; expected values from the formulas of each operation.
    const std::pair<int, int> pairs[6] = {{200, 100}, {60, 90}, {0, 0}, {255, 255}, {0, 255}, {255, 0}};
    // The row index is the numeric value of the operation and the column is the index into pairs,
    // so reordering either list breaks the match. Row 4, for example, is (S * D) >> 8: 200 * 100 =
    // 20000 gives 78, 60 * 90 = 5400 gives 21, and 255 * 255 = 65025 gives 254, not 255.
    const int expected[31][6] = {
        {200, 60, 0, 255, 0, 255},    {255, 150, 0, 255, 255, 255}, {100, 30, 0, 0, 255, 255},
        {0, 1, 0, 1, 255, 0},         {78, 21, 0, 254, 0, 0},       {236, 126, 0, 255, 255, 255},
        {64, 24, 0, 255, 0, 0},       {172, 102, 0, 0, 255, 255},   {200, 90, 0, 255, 255, 255},
        {100, 60, 0, 255, 0, 0},      {150, 75, 0, 255, 127, 127},  {222, 130, 1, 255, 255, 255},
        {210, 150, 0, 0, 255, 255},   {144, 108, 0, 2, 255, 255},   {156, 42, 0, 255, 255, 0},
        {189, 42, 0, 255, 0, 255},    {133, 59, 0, 255, 255, 0},    {134, 59, 0, 254, 254, 0},
        {255, 118, 0, 255, 255, 255}, {57, 0, 0, 255, 0, 0},        {255, 93, 0, 255, 255, 255},
        {115, 0, 0, 255, 0, 0},       {185, 59, 0, 255, 128, 255},  {156, 46, 0, 255, 255, 128},
        {181, 41, 0, 255, 255, 255},  {255, 21, 0, 255, 255, 255},  {135, 0, 0, 255, 0, 0},
        {225, 0, 0, 255, 0, 0},       {44, 0, 0, 254, 0, 0},        {157, 52, 0, 255, 128, 128},
        {244, 0, 0, 255, 0, 254},
    };
    for (int op = 0; op <= 30; ++op)
        for (int i = 0; i < 6; ++i) {
            const auto [S, D] = pairs[i];
            // Each channel separately: red carries the pair, green and blue other values.
            const TBGRTriple got = Rendered(static_cast<TRenderOperation>(op), BGR(uint8_t(S), 0, 0), BGR(uint8_t(D), 0, 0));
            EXPECT_EQ(got.rgbtRed, expected[op][i]) << "operation " << op << " S " << S << " D " << D;
        }
}

// The single-channel operations take one channel from the source and keep the other two of the
// destination. All three colours differ in every channel, so a mix-up of red and blue would show.
TEST(RenderOperations, ChannelAndHslOperations) {
    const TBGRTriple s = BGR(10, 20, 30), d = BGR(100, 110, 120);
    EXPECT_EQ(Rendered(roRedChannel, s, d), BGR(10, 110, 120));
    EXPECT_EQ(Rendered(roGreenChannel, s, d), BGR(100, 20, 120));
    EXPECT_EQ(Rendered(roBlueChannel, s, d), BGR(100, 110, 30));
    // Pure red over middle gray: hue and saturation of red with the gray's lightness.
    const TBGRTriple red = BGR(255, 0, 0), gray = BGR(128, 128, 128);
    // The lightness 128 / 255 lies just above one half, so full saturation reaches 255 in red but
    // leaves 1 in green and blue instead of 0.
    EXPECT_EQ(Rendered(roColor, red, gray), BGR(255, 1, 1));
    EXPECT_EQ(Rendered(roHue, red, gray), gray);  // the gray's saturation stays 0
    // Gray has no hue of its own; it counts as hue 0, which is red, so raising its saturation
    // gives the same red as roColor above.
    EXPECT_EQ(Rendered(roSaturation, red, gray), BGR(255, 1, 1));
    // Hue and lightness of a dark gray, the saturation of red.
    EXPECT_EQ(Rendered(roLuminosity, BGR(64, 64, 64), red), BGR(128, 0, 0));
    // Beyond the list: the destination stays.
    EXPECT_EQ(Rendered(static_cast<TRenderOperation>(38), s, d), d);
    EXPECT_EQ(Rendered(static_cast<TRenderOperation>(200), s, d), d);
}

// Green is the channel that tells rounding down from rounding toward zero: 128 * (0 - 201) =
// -25728, and / 256 = -100.5. The shift gives -101 and so 100, while an integer division would
// give -100 and so 101.
TEST(RenderBlend, TransparencyUsesAnArithmeticShift) {
    auto src = Solid(1, 1, BGR(200, 0, 255));
    auto dst = Solid(1, 1, BGR(0, 201, 10));
    Draw(*src, *dst, 0, 0, 1, 1, 0, 0, 1, 1, 128);
    // D + (128 * (S - D)) asr 8: 0 + 100 = 100; 201 + floor(-100.5) = 100; 10 + 122 = 132.
    EXPECT_EQ(dst->GetPixel24(0, 0), BGR(100, 100, 132));
    // Transparency 0 leaves the destination as it is.
    Draw(*src, *dst, 0, 0, 1, 1, 0, 0, 1, 1, 0);
    EXPECT_EQ(dst->GetPixel24(0, 0), BGR(100, 100, 132));
}

// The effective strength of a pixel is min(alpha, transparency), not their product, and the blend
// then runs as (strength * (S - D)) >> 8.
TEST(RenderBlend, AlphaChannelAndTransparencyTakeTheSmaller) {
    auto src = Solid(3, 1, BGR(255, 255, 255));
    src->SetAlphaPixel(0, 0, 0);
    src->SetAlphaPixel(1, 0, 128);
    src->SetAlphaPixel(2, 0, 255);
    auto dst = Solid(3, 1, BGR(0, 0, 0));
    Draw(*src, *dst, 0, 0, 3, 1, 0, 0, 3, 1, 255, roNormal, true);
    EXPECT_EQ(dst->GetPixel24(0, 0), BGR(0, 0, 0));
    // 128 * 255 = 32640, shifted right by 8 is 127. The opaque pixel beside it gets 65025 >> 8 =
    // 254, so blending through the alpha channel does not quite reach the source colour.
    EXPECT_EQ(dst->GetPixel24(1, 0), BGR(127, 127, 127));
    EXPECT_EQ(dst->GetPixel24(2, 0), BGR(254, 254, 254));
    auto again = Solid(3, 1, BGR(0, 0, 0));
    Draw(*src, *again, 0, 0, 3, 1, 0, 0, 3, 1, 64, roNormal, true);
    // Both alphas, 128 and 255, are capped at 64: 64 * 255 = 16320, shifted right by 8 is 63.
    // Multiplying alpha by transparency would make the two pixels differ.
    EXPECT_EQ(again->GetPixel24(1, 0).rgbtRed, 63);
    EXPECT_EQ(again->GetPixel24(2, 0).rgbtRed, 63);
    // Without useAlpha the channel is ignored.
    auto plain = Solid(3, 1, BGR(0, 0, 0));
    // With full transparency value and no alpha the source arrives exactly, 255 and not the 254 of
    // the blended case, even where its alpha is 0.
    Draw(*src, *plain, 0, 0, 3, 1, 0, 0, 3, 1);
    EXPECT_EQ(plain->GetPixel24(0, 0), BGR(255, 255, 255));
}

// Black is blended by subtracting a rounded-down amount instead of adding a negative one, so it
// ends one higher than the 24-bit formula would: 201 - (25728 >> 8) = 101. White gives 201 + 27 =
// 228.
TEST(RenderBlend, OneBitPicturesBlendTowardWhiteAndBlack) {
    TIEBitmap bits(2, 1, ie1g);
    // The highest bit of the byte is the leftmost pixel, so 0x80 sets x = 0 to white and leaves x
    // = 1 black.
    bits.GetScanline(0)[0] = 0x80;  // white, black
    auto dst = Solid(2, 1, BGR(201, 201, 201));
    Draw(bits, *dst, 0, 0, 2, 1, 0, 0, 2, 1, 128);
    EXPECT_EQ(dst->GetPixel24(0, 0).rgbtRed, 201 + ((54 * 128) >> 8));
    EXPECT_EQ(dst->GetPixel24(1, 0).rgbtRed, 201 - ((201 * 128) >> 8));  // 101, not 100
}

TEST(RenderFormats, EveryPixelFormatShowsWhatItsPixelsMean) {
    for (TIEPixelKind kind : {ie1g, ie8p, ie8g, ie16gray, ie32f, ieCMYK, ieRGB48, ieCIELab, ie32bgrx, ie24RGB}) {
        TIEBitmap src(7, 3, kind);
        for (int32_t y = 0; y < 3; ++y) {
            uint8_t* row = src.GetScanline(y);
            // Fills the raw row bytes, whatever the format makes of them; the cast wraps at 256.
            // Byte 2 of row 1, for instance, is 58 + 71 + 3 = 132.
            for (int32_t i = 0; i < src.RowLength(); ++i) row[i] = static_cast<uint8_t>(i * 29 + y * 71 + 3);
        }
        // Row 1 gets values from 0 to 1 in steps of a sixth, while rows 0 and 2 keep the numbers
        // their raw bytes happen to spell, so values outside the normal range are drawn as well.
        if (kind == ie32f)
            for (int32_t x = 0; x < 7; ++x) src.SetPixel32f(x, 1, x / 6.0f);
        // Entries differ in both red and blue, so a wrong index or swapped channels cannot go
        // unnoticed.
        if (kind == ie8p)
            for (int i = 0; i < 256; ++i) src.SetPaletteColor(i, BGR(uint8_t(i), uint8_t(i / 3), uint8_t(255 - i)));
        TIEBitmap dst(7, 3, ie24RGB);
        Draw(src, dst, 0, 0, 7, 3, 0, 0, 7, 3);
        // The yardstick is the source's own GetPixelAsRGB, not constants: the row renderers and
        // the per-pixel conversion must agree, and a change to one needs the same change in the
        // other.
        for (int32_t y = 0; y < 3; ++y)
            for (int32_t x = 0; x < 7; ++x)
                ASSERT_EQ(dst.GetPixel24(x, y), src.GetPixelAsRGB(x, y)) << int(kind) << " " << x << "," << y;
    }
}

TEST(RenderFormats, ValueWindowSpreadsTheChosenLevels) {
    TIEBitmap gray(5, 1, ie8g);
    const uint8_t levels[5] = {0, 100, 150, 200, 255};
    std::memcpy(gray.GetScanline(0), levels, 5);
    // Levels up to 100 show black, levels from 200 show white, and those between are spread over 0
    // to 255 and truncated: (150 - 100) * 255 / 100 = 127.5 gives 127.
    gray.SetDisplayBlack(100);
    gray.SetDisplayWhite(200);
    TIEBitmap dst(5, 1, ie24RGB);
    Draw(gray, dst, 0, 0, 5, 1, 0, 0, 5, 1);
    const uint8_t shown[5] = {0, 0, 127, 255, 255};
    for (int x = 0; x < 5; ++x) EXPECT_EQ(dst.GetPixel24(x, 0).rgbtGreen, shown[x]) << x;

    TIEBitmap deep(3, 1, ie16gray);
    deep.SetPixel16(0, 0, 1000), deep.SetPixel16(1, 0, 1500), deep.SetPixel16(2, 0, 65535);
    deep.SetDisplayBlack(1000.7);  // the limit is 1000, the divisor 999.3
    deep.SetDisplayWhite(2000);
    Draw(deep, dst, 0, 0, 3, 1, 0, 0, 3, 1);
    EXPECT_EQ(dst.GetPixel24(0, 0).rgbtRed, 0);
    EXPECT_EQ(dst.GetPixel24(1, 0).rgbtRed, 127);  // 500 / 999.3 * 255 = 127.6
    EXPECT_EQ(dst.GetPixel24(2, 0).rgbtRed, 255);

    TIEBitmap floats(3, 1, ie32f);
    // The outer values lie beyond both limits and must be clamped; the middle one is (0.75 - 0.5)
    // / 0.5 * 255 = 127.5, truncated to 127.
    floats.SetPixel32f(0, 0, -5.0f), floats.SetPixel32f(1, 0, 0.75f), floats.SetPixel32f(2, 0, 9.0f);
    floats.SetDisplayBlack(0.5);
    floats.SetDisplayWhite(1.0);
    Draw(floats, dst, 0, 0, 3, 1, 0, 0, 3, 1);
    EXPECT_EQ(dst.GetPixel24(0, 0).rgbtRed, 0);
    EXPECT_EQ(dst.GetPixel24(1, 0).rgbtRed, 127);
    EXPECT_EQ(dst.GetPixel24(2, 0).rgbtRed, 255);
}

TEST(RenderFormats, ChannelOffsetsAndContrast) {
    auto src = Solid(1, 1, BGR(100, 150, 200));
    src->SetUseChannelOffsets(1);
    src->SetChannelOffset(0, 10);   // red
    src->SetChannelOffset(1, -20);  // green
    src->SetChannelOffset(2, 100);  // blue
    src->SetDisplayContrast(10);    // factor 2
    auto dst = Solid(1, 1, BGR(0, 0, 0));
    Draw(*src, *dst, 0, 0, 1, 1, 0, 0, 1, 1);
    // 2 * (v + o - 128) + 128 limited: red 92, green 132, blue 472 -> 255.
    EXPECT_EQ(dst->GetPixel24(0, 0), BGR(92, 132, 255));

    // 48-bit: a channel pushed below zero shows black, not the wrap-around of a negative number.
    TIEBitmap deep(1, 1, ieRGB48);
    // Contrast turns about 128, so the middle channel stays at 128. With factor 2 the black
    // channel goes to 2 * (0 - 128) + 128 = -128 and the full one to 382, which checks the clamp
    // at both ends.
    deep.SetPixel48(0, 0, TRGB48Triple{0, 32768, 65535});
    deep.SetDisplayContrast(10);
    Draw(deep, *dst, 0, 0, 1, 1, 0, 0, 1, 1);
    EXPECT_EQ(dst->GetPixel24(0, 0), BGR(0, 128, 255));
}

TEST(RenderGeometry, ClippingScalingAndUpdateRectangle) {
    auto src = Ramp(20, 4);
    {
        // A negative DstX at 1:1 draws from source column 10 at destination column 0.
        TIEBitmap dst(5, 4, ie24RGB);
        dst.Fill(0);
        // The source is 20 columns wide and starts 10 columns left of the destination, so of its
        // columns 10 to 19 the first five fit into the five destination columns.
        Draw(*src, dst, -10, 0, 20, 4, 0, 0, 20, 4);
        for (int x = 0; x < 5; ++x) EXPECT_EQ(dst.GetPixel24(x, 1), src->GetPixel24(10 + x, 1)) << x;
    }
    {
        // Twice the size: every source pixel covers two by two destination pixels.
        TIEBitmap dst(8, 4, ie24RGB);
        // Reads the 4 by 2 source part that starts at (3, 1): destination (5, 3) comes from source
        // (3 + 5 / 2, 1 + 3 / 2) = (5, 2).
        Draw(*src, dst, 0, 0, 8, 4, 3, 1, 4, 2);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 8; ++x) EXPECT_EQ(dst.GetPixel24(x, y), src->GetPixel24(3 + x / 2, 1 + y / 2)) << x << y;
    }
    {
        // Past the right and bottom edges: cut, nothing outside is touched.
        TIEBitmap dst(6, 3, ie24RGB);
        dst.Fill(0);
        Draw(*src, dst, 4, 2, 20, 4, 0, 0, 20, 4);
        EXPECT_EQ(dst.GetPixel24(4, 2), src->GetPixel24(0, 0));
        EXPECT_EQ(dst.GetPixel24(5, 2), src->GetPixel24(1, 0));
        EXPECT_EQ(dst.GetPixel24(3, 2), TBGRTriple{});
        EXPECT_EQ(dst.GetPixel24(4, 1), TBGRTriple{});
        // A destination beyond the picture draws nothing.
        Draw(*src, dst, 6, 0, 2, 2, 0, 0, 2, 2);
        Draw(*src, dst, 0, 3, 2, 2, 0, 0, 2, 2);
        EXPECT_EQ(dst.GetPixel24(0, 0), TBGRTriple{});
    }
    {
        TIEBitmap dst(10, 4, ie24RGB);
        dst.Fill(0);
        // The right and bottom edges belong to the rectangle here: {2, 1, 3, 2} lets columns 2 to
        // 3 and rows 1 to 2 through, four pixels in all.
        const TRect update{2, 1, 3, 2};
        src->RenderToTIEBitmap(&dst, nullptr, &update, 0, 0, 10, 4, 0, 0, 10, 4, false, false, 255, rfNone, true, roNormal);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 10; ++x) {
                const bool inside = x >= 2 && x <= 3 && y >= 1 && y <= 2;
                EXPECT_EQ(dst.GetPixel24(x, y), inside ? src->GetPixel24(x, y) : TBGRTriple{}) << x << "," << y;
            }
    }
}

TEST(RenderGeometry, ReusedRowsStayInsideTheDrawnRange) {
    auto src = Ramp(4, 2);
    TIEBitmap dst(8, 4, ie24RGB);
    // Red differs from row to row (0, 50, 100, 150), so a reuse that copied the whole row instead
    // of columns 2 to 5 would carry the wrong red into the margins.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) dst.SetPixel24(x, y, BGR(uint8_t(y * 50), 7, 7));
    // Four rows from two source rows: rows 1 and 3 are copies of rows 0 and 2.
    src->RenderToTIEBitmap(&dst, nullptr, nullptr, 2, 0, 4, 4, 0, 0, 4, 2, false, true, 255, rfNone, true, roNormal);
    for (int y = 0; y < 4; ++y) {
        for (int x = 2; x < 6; ++x) EXPECT_EQ(dst.GetPixel24(x, y), src->GetPixel24(x - 2, y / 2));
        // The columns beside the drawn range keep their own row's colours.
        EXPECT_EQ(dst.GetPixel24(0, y), BGR(uint8_t(y * 50), 7, 7)) << y;
        EXPECT_EQ(dst.GetPixel24(7, y), BGR(uint8_t(y * 50), 7, 7)) << y;
    }
}

TEST(RenderGeometry, RowsBlendedWithTheDestinationAreNotCopiedFromTheRowAbove) {
    // Each source row covers two destination rows of different colours: with a
    // transparency, an alpha channel or a combining operation every row must show its own
    // background, even when the caller asks for rows to be reused.
    TIEBitmap bits(1, 2, ie1g);
    bits.GetScanline(0)[0] = 0x80;
    struct Case { TIEBitmap* source; int32_t transparency; TRenderOperation op; };
    auto colour = Solid(1, 2, BGR(200, 100, 50));
    // One case for each way a row can depend on its background: partial transparency on a 24-bit
    // source, a combining operation at full strength, and partial transparency on a one-bit
    // source.
    for (const Case c : {Case{colour.get(), 128, roNormal}, Case{colour.get(), 255, roAdd}, Case{&bits, 128, roNormal}}) {
        TIEBitmap dst(1, 4, ie24RGB);
        for (int y = 0; y < 4; ++y) dst.SetPixel24(0, y, BGR(uint8_t(y * 40), uint8_t(y * 40), uint8_t(y * 40)));
        TIEBitmap expected(1, 4, ie24RGB);
        expected.Assign(&dst);
        // Works out the expected column by drawing each row alone into a 1 by 1 picture holding
        // that row's background. With a single row there is none above to copy from, so this
        // result cannot suffer from reuse.
        for (int y = 0; y < 4; ++y) {
            TIEBitmap row(1, 1, ie24RGB);
            row.SetPixel24(0, 0, dst.GetPixel24(0, y));
            c.source->RenderToTIEBitmap(&row, nullptr, nullptr, 0, 0, 1, 1, 0, y / 2, 1, 1, false, false,
                                        c.transparency, rfNone, true, c.op);
            expected.SetPixel24(0, y, row.GetPixel24(0, 0));
        }
        // The same draw in one call with row reuse asked for; four destination rows share two
        // source rows, so rows 1 and 3 are the ones a wrong copy would spoil.
        c.source->RenderToTIEBitmap(&dst, nullptr, nullptr, 0, 0, 1, 4, 0, 0, 1, 2, false, true, c.transparency, rfNone,
                                    true, c.op);
        for (int y = 0; y < 4; ++y)
            EXPECT_EQ(dst.GetPixel24(0, y), expected.GetPixel24(0, y)) << int(c.op) << " " << c.transparency << " " << y;
    }
}

TEST(RenderGeometry, KeptMapsAreHandedBackAndReused) {
    auto src = Ramp(6, 6);
    TIEBitmap dst(3, 3, ie24RGB);
    TIERenderMaps maps;
    // The false after the filter keeps the maps instead of dropping them. Six source columns on
    // three destination columns give steps of two, so XMap is 0, 2, 4 and YMap likewise.
    src->RenderToTIEBitmap(&dst, &maps, nullptr, 0, 0, 3, 3, 0, 0, 6, 6, false, false, 255, rfNone, false, roNormal);
    ASSERT_EQ(maps.XMap.size(), 3u);
    EXPECT_EQ(maps.XMap[1], 2);
    EXPECT_EQ(maps.YMap[2], 4);
    ASSERT_EQ(maps.RowTable.size(), 3u);
    // A map of the caller's choosing is used as it is.
    maps.XMap = {5, 5, 5};
    src->RenderToTIEBitmap(&dst, &maps, nullptr, 0, 0, 3, 3, 0, 0, 6, 6, false, false, 255, rfNone, false, roNormal);
    // XMap sends every column to source column 5, while row 1 still goes through the kept YMap to
    // source row 2.
    EXPECT_EQ(dst.GetPixel24(0, 1), src->GetPixel24(5, 2));
    // One that points outside the source is not used.
    maps.XMap = {-3, 99, 0};
    // One bad entry is enough to discard the whole map: column 1 reads source column 2 again, as
    // in a freshly made map.
    src->RenderToTIEBitmap(&dst, &maps, nullptr, 0, 0, 3, 3, 0, 0, 6, 6, false, false, 255, rfNone, false, roNormal);
    EXPECT_EQ(dst.GetPixel24(0, 1), src->GetPixel24(0, 2));
    EXPECT_EQ(dst.GetPixel24(1, 1), src->GetPixel24(2, 2));
    // A row table of another picture is replaced.
    maps.XMap.clear();
    // Both maps must be emptied because the next draw has another scale, 3 to 3, and maps that
    // stay inside the source would be used as they are. RowTable is left filled from dst on
    // purpose, so drawing into other proves it is made anew.
    maps.YMap.clear();
    TIEBitmap other(3, 3, ie24RGB);
    src->RenderToTIEBitmap(&other, &maps, nullptr, 0, 0, 3, 3, 0, 0, 3, 3, false, false, 255, rfNone, false, roNormal);
    EXPECT_EQ(other.GetPixel24(2, 2), src->GetPixel24(2, 2));
}

TEST(RenderTargets, ThirtyTwoBitDestinationsKeepTheirFourthByteAndOthersAreLeftAlone) {
    auto src = Solid(2, 1, BGR(1, 2, 3));
    TIEBitmap wide(2, 1, ie32bgrx);
    // The top byte is preset to 0x7F; the draw replaces the lower three bytes and must leave this
    // one alone. Red lands in bits 16 to 23, as 0x7F010203 shows.
    wide.SetPixel32(0, 0, 0x7F000000u);
    Draw(*src, wide, 0, 0, 2, 1, 0, 0, 2, 1);
    EXPECT_EQ(wide.GetPixel32(0, 0), 0x7F010203u);

    // An 8-bit gray picture is not a destination the renderer draws to: the call returns without
    // an error and the fill value 9 stays.
    TIEBitmap gray(2, 1, ie8g);
    gray.Fill(9);
    Draw(*src, gray, 0, 0, 2, 1, 0, 0, 2, 1);
    EXPECT_EQ(gray.GetPixel8(0, 0), 9);
    EXPECT_EQ(gray.GetPixel8(1, 0), 9);

    TBitmap vcl;
    vcl.SetPixelFormat(pf24bit);
    vcl.SetSize(2, 1);
    src->DrawToTBitmap(&vcl, 0, 0, 2, 1, 0, 0, 2, 1, 255, rfNone, roNormal);
    EXPECT_EQ(vcl.ScanLine(0)[3], 3);  // blue of the second pixel
    EXPECT_EQ(vcl.ScanLine(0)[5], 1);  // red
}

TEST(RenderTargets, FileBackedPicturesRenderRowByRow) {
    // Declared before the bitmaps and therefore destroyed after them, so the folder outlives the
    // pictures that use temporary files.
    TPrivateTempFolder folder;
    TIEBitmap src;
    // The threshold has to be set before Allocate, which decides where the pixels go; with 0 even
    // this 9 by 7 picture goes to a file, as the Location check confirms.
    src.SetFileThreshold(0);
    ASSERT_TRUE(src.Allocate(9, 7, ie24RGB));
    ASSERT_EQ(src.Location(), ieInTempFile);
    for (int32_t y = 0; y < 7; ++y)
        for (int32_t x = 0; x < 9; ++x) src.SetPixel24(x, y, BGR(uint8_t(x * 20), uint8_t(y * 30), 5));
    // A single alpha value below 255 is enough to send the whole picture through the blend, so
    // opaque pixels lose a little too: (255 * 160) >> 8 = 159.
    src.SetAlphaPixel(2, 2, 100);
    TIEBitmap dst;
    dst.SetFileThreshold(0);
    ASSERT_TRUE(dst.Allocate(9, 7, ie24RGB));
    dst.Fill(0);
    src.RenderToTIEBitmap(&dst, nullptr, nullptr, 0, 0, 9, 7, 0, 0, 9, 7, true, true, 255, rfNone, true, roNormal);
    // The alpha member runs for every pixel: an opaque one is D + (255 * (S - D)) asr 8.
    EXPECT_EQ(dst.GetPixel24(8, 6), BGR(159, 179, 4));
    EXPECT_EQ(dst.GetPixel24(2, 2).rgbtRed, (100 * 40) >> 8);
}

TEST(RenderTargets, AFailureWhileDrawingReachesTheCaller) {
    // Overrides the virtual row renderer to throw in the middle of a draw, standing in for a read
    // that fails. The exception must pass through RenderToTIEBitmap unchanged in type.
    struct TFailing : TIEBitmap {
        using TIEBitmap::TIEBitmap;
        void RenderRows24(const TIERenderRowsArgs&) override { throw EReadError("Stream read error"); }
    };
    TFailing src(2, 2, ie24RGB);
    TIEBitmap dst(2, 2, ie24RGB);
    EXPECT_THROW(Draw(src, dst, 0, 0, 2, 2, 0, 0, 2, 2, 255, roAdd), EReadError);
}

TEST(RenderFilter, FilteredDrawsResampleTheRectangleFirst) {
    auto src = Ramp(6, 5);
    TIEBitmap dst(12, 10, ie24RGB);
    src->RenderToTIEBitmap(&dst, nullptr, nullptr, 0, 0, 12, 10, 0, 0, 6, 5, false, false, 255, rfTriangle, true,
                           roNormal);
    TIEBitmap expected(12, 10, ie24RGB);
    // Resampling the whole source directly is a fair comparison because the draw covers the
    // complete 6 by 5 source and the complete 12 by 10 destination.
    _ResampleEx(*src, expected, rfTriangle, nullptr, nullptr);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 12; ++x) ASSERT_EQ(dst.GetPixel24(x, y), expected.GetPixel24(x, y)) << x << "," << y;
}

TEST(RenderStretch, AlphaValueFillsOrCapsTheDestinationAlpha) {
    auto src = Ramp(4, 4);
    TIEBitmap dst(8, 8, ie24RGB);
    dst.Fill(0);
    // The source has no alpha of its own here, so the value 77 fills the drawn square from (2, 2)
    // to (5, 5), and pixels outside it keep 255.
    src->StretchRectTo(&dst, 2, 2, 4, 4, 0, 0, 4, 4, rfNone, 77);
    EXPECT_EQ(dst.GetPixel24(3, 4), src->GetPixel24(1, 2));
    EXPECT_EQ(dst.GetAlphaPixel(3, 3), 77);
    EXPECT_EQ(dst.GetAlphaPixel(0, 0), 255);
    EXPECT_FALSE(dst.GetAlphaChannel()->Full());

    src->SetAlphaPixel(0, 0, 10);
    src->SetAlphaPixel(1, 0, 200);
    TIEBitmap doubled(8, 8, ie24RGB);
    // Now the source alpha counts and 150 is an upper limit: destination (1, 1) comes from source
    // (0, 0) and keeps min(10, 150) = 10, while (2, 0) comes from source (1, 0) and gets min(200,
    // 150) = 150.
    src->StretchRectTo(&doubled, 0, 0, 8, 8, 0, 0, 4, 4, rfNone, 150);
    EXPECT_EQ(doubled.GetAlphaPixel(1, 1), 10);
    EXPECT_EQ(doubled.GetAlphaPixel(2, 0), 150);
    EXPECT_EQ(doubled.GetPixel24(7, 7), src->GetPixel24(3, 3));

    // A gray source is drawn as the gray it shows.
    TIEBitmap gray(2, 2, ie8g);
    gray.Fill(90);
    TIEBitmap target(2, 2, ie24RGB);
    gray.StretchRectTo(&target, 0, 0, 2, 2, 0, 0, 2, 2, rfNone, 255);
    EXPECT_EQ(target.GetPixel24(1, 1), BGR(90, 90, 90));
}

namespace {

// The fill colour (1, 2, 3) marks pixels nobody drew. The ramps drawn on it have blues of 200 - x
// with x below 40, so a drawn pixel cannot be mistaken for background.
QImage Canvas(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(QColor(1, 2, 3));
    return image;
}

TBGRTriple At(const QImage& image, int x, int y) {
    const QRgb c = image.pixel(x, y);
    return BGR(uint8_t(qRed(c)), uint8_t(qGreen(c)), uint8_t(qBlue(c)));
}

}  // namespace

TEST(RenderCanvas, NearestDrawMatchesTheRowRenderers) {
    auto src = Ramp(30, 20);
    QImage image = Canvas(50, 40);
    {
        // The painter lives in its own block so that it has finished with the image before the
        // pixels are read; the other canvas tests do the same.
        QPainter p(&image);
        src->RenderToCanvas(p, 5, 3, 13, 27, rfNone, 1.0);
    }
    TIEBitmap expected(13, 27, ie24RGB);
    // The same 30 by 20 source squeezed to 13 columns and stretched to 27 rows through
    // RenderToTIEBitmap; both paths must choose the same source pixel at every position.
    Draw(*src, expected, 0, 0, 13, 27, 0, 0, 30, 20);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 50; ++x) {
            const bool inside = x >= 5 && x < 18 && y >= 3 && y < 30;
            ASSERT_EQ(At(image, x, y), inside ? expected.GetPixel24(x - 5, y - 3) : BGR(1, 2, 3)) << x << "," << y;
        }
}

TEST(RenderCanvas, EveryKindOfTargetGetsTheSamePixels) {
    // Straight into a 32-bit image, through strips into other formats, under a clip, and
    // moved by the painter's translation.
    auto src = Ramp(30, 20);
    QImage reference = Canvas(40, 30);
    {
        QPainter p(&reference);
        src->RenderToCanvas(p, 3, 2, 31, 23, rfNone, 1.0);
    }
    for (QImage::Format format : {QImage::Format_RGB888, QImage::Format_ARGB32_Premultiplied, QImage::Format_RGB32}) {
        for (int variant = 0; variant < 3; ++variant) {
            QImage image = Canvas(40, 30).convertToFormat(format);
            {
                QPainter p(&image);
                if (variant == 1) p.setClipRect(QRect(0, 0, 20, 30));
                if (variant == 2) p.translate(-5, 4);
                // Variant 2 draws at (8, -2) under a translation of (-5, 4), which lands at (3,
                // 2), the place the other variants use, so one reference image serves all three.
                src->RenderToCanvas(p, variant == 2 ? 8 : 3, variant == 2 ? -2 : 2, 31, 23, rfNone, 1.0);
            }
            for (int y = 0; y < 30; ++y)
                for (int x = 0; x < 40; ++x) {
                    const bool clipped = variant == 1 && x >= 20;
                    ASSERT_EQ(At(image, x, y), clipped ? BGR(1, 2, 3) : At(reference, x, y))
                        << int(format) << " variant " << variant << " at " << x << "," << y;
                }
        }
    }
}

TEST(RenderCanvas, OnlyTheVisiblePartIsDrawnAndGammaAppliesToColourPictures) {
    auto src = Ramp(8, 8);
    QImage image = Canvas(6, 6);
    {
        // Gamma 0 is passed here and the colours must come out unchanged, which the exact
        // comparison with the source checks.
        QPainter p(&image);
        // Far larger than the device and starting outside it.
        src->RenderToCanvas(p, -100, -100, 4000, 4000, rfNone, 0);
    }
    // Device pixel (0, 0) is target pixel (100, 100): source (100 * 8 / 4000) = 0.
    EXPECT_EQ(At(image, 0, 0), src->GetPixel24(0, 0));
    // A zoom whose full size would not fit in memory: only the visible part is worked on.
    {
        QPainter p(&image);
        // At this size even 10^9 * 8, target position times source width, exceeds 32 bits, so the
        // mapping has to be worked out in a wider type to arrive at column 4.
        src->RenderToCanvas(p, -1000000000, -1000000000, 2000000000, 2000000000, rfNone, 1.0);
    }
    // Device pixel (0, 0) is target pixel 10^9 of 2 * 10^9: source column 4.
    EXPECT_EQ(At(image, 0, 0), src->GetPixel24(4, 4));

    auto gray = Solid(2, 2, BGR(64, 64, 64));
    QImage withGamma = Canvas(2, 2);
    {
        QPainter p(&withGamma);
        // Gamma 2 takes the square root of the relative level: 255 * sqrt(64 / 255) = 127.7, which
        // rounds to 128.
        gray->RenderToCanvas(p, 0, 0, 2, 2, rfNone, 2.0);
    }
    EXPECT_EQ(At(withGamma, 1, 1), BGR(128, 128, 128));

    // A picture without pixels and a target of zero width are both quiet no-ops: no exception, and
    // the background stays.
    TIEBitmap empty;
    QImage untouched = Canvas(2, 2);
    {
        QPainter p(&untouched);
        empty.DrawToCanvas(p, 0, 0);
        gray->RenderToCanvas(p, 0, 0, 0, 5, rfNone, 1);
    }
    EXPECT_EQ(At(untouched, 0, 0), BGR(1, 2, 3));
}

TEST(RenderCanvas, FilteredDrawGoesThroughStrips) {
    EXPECT_EQ(CanvasStripHeight(1000, 800, int64_t{1} << 40, 32), 800);
    // Each strip row is charged four times its 3000 bytes of 24-bit pixels, so a budget of 120000
    // bytes allows 10 rows. The huge budget above is bounded by the picture's own 800 rows.
    EXPECT_EQ(CanvasStripHeight(1000, 800, 4 * 3000 * 10, 32), 10);
    EXPECT_EQ(CanvasStripHeight(100000, 800, int64_t{1} << 40, 32), 139);  // 40 MiB / 300000
    // Even a budget of 0 gives one row; a height of 0 would keep a loop over the strips from
    // advancing.
    EXPECT_EQ(CanvasStripHeight(1000, 800, 0, 32), 1);

    auto src = Ramp(5, 4);
    // A 10-pixel row has 30 bytes, and 432 / (4 * 30) = 3.6 is rounded down to 3, so the 8 rows
    // are drawn as strips of 3, 3 and 2. The comparison with an unsplit resample below would show
    // a seam between them.
    src->SetFileThreshold(4 * 3 * 12 * 3);  // strips of 3 rows of the 10 x 8 result
    QImage image = Canvas(12, 10);
    {
        QPainter p(&image);
        src->RenderToCanvas(p, 1, 1, 10, 8, rfTriangle, 1.0);
    }
    TIEBitmap expected(10, 8, ie24RGB);
    _ResampleEx(*src, expected, rfTriangle, nullptr, nullptr);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 10; ++x) ASSERT_EQ(At(image, x + 1, y + 1), expected.GetPixel24(x, y)) << x << "," << y;
    EXPECT_EQ(At(image, 0, 0), BGR(1, 2, 3));
}

TEST(RenderCanvas, PackedDibDrawsStretchedToTheNearestPixel) {
    auto src = Ramp(2, 2);
    const TPackedDIB dib = _CopyBitmaptoDIBEx(*src, 0, 0, 0, 0, 96, 96);
    QImage image = Canvas(4, 4);
    {
        QPainter p(&image);
        // Smoothing is switched on to prove that the draw ignores it: with interpolation the
        // enlarged pixels would blend into each other instead of forming clear two by two blocks.
        p.setRenderHint(QPainter::SmoothPixmapTransform, true);
        // The source rectangle comes first here and the destination second, the reverse of
        // RenderToTIEBitmap.
        _DIBDrawTo(p, dib, 0, 0, 2, 2, 0, 0, 4, 4);
        EXPECT_TRUE(p.testRenderHint(QPainter::SmoothPixmapTransform));  // the caller's state is restored
    }
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(At(image, x, y), src->GetPixel24(x / 2, y / 2)) << x << "," << y;
}

TEST(RenderCanvas, DrawsOntoAPrinterLikeDevice) {
    // A PDF writer stands for a printer: not an image, so the strips go through QPainter.
    TPrivateTempFolder folder;
    const QString path = QString::fromStdString(folder.Path() + "page.pdf");
    auto src = Ramp(40, 30);
    {
        QPdfWriter pdf(path);
        // Declared after the writer, so the painter is destroyed first and ends the page before
        // the writer goes; the file is complete once the block closes.
        QPainter p(&pdf);
        src->RenderToCanvas(p, 100, 100, 400, 300, rfNone, 1.0);
        src->RenderToCanvas(p, 100, 500, 400, 300, rfTriangle, 1.0);
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_TRUE(bytes.startsWith("%PDF"));
    // At least one image per draw. The count is a lower bound because a draw may be split into
    // several strips, each written as an image of its own.
    EXPECT_GE(bytes.count("/Subtype /Image"), 2);
}

TEST(RenderCanvas, StepsGoToTheDebugLogWhenOneIsNamed) {
    TPrivateTempFolder folder;
    const std::string path = folder.Path() + "debug.log";
    auto src = Ramp(4, 3);
    src->SetFileThreshold(4 * 3 * 8 * 2);  // strips of 2 rows of the 6 x 3 result
    QImage image = Canvas(8, 8);
    // This is global state: while the name is set, drawing appends its steps to the file. It is
    // cleared below so that the third draw, and later tests, write nothing.
    DebugLogFileName = path;
    {
        QPainter p(&image);
        src->RenderToCanvas(p, 0, 0, 6, 3, rfTriangle, 2.0);
        src->RenderToCanvas(p, 0, 0, 6, 3, rfNone, 1.0);
    }
    DebugLogFileName.clear();
    {
        QPainter p(&image);
        src->RenderToCanvas(p, 0, 0, 6, 3, rfNone, 1.0);  // no lines now
    }

    std::ifstream log(path);
    std::vector<std::string> messages;
    for (std::string line; std::getline(log, line);) {
        // Whatever stands before the separator varies from line to line and is cut off; the + 3
        // skips the separator's own three characters.
        const size_t at = line.find(" : ");
        ASSERT_NE(at, std::string::npos) << line;
        messages.push_back(line.substr(at + 3));
    }
    // The lines logged for one strip. A row of 6 pixels takes 18 bytes, padded to 20, so two rows
    // need 40 bytes on top of a fixed 44, which makes 84.
    const std::vector<std::string> dib = {"PrintPict: calling _CopyBitmaptoDIBEx", "_CopyBitmaptoDIBEx: begin",
                                          "_CopyBitmaptoDIBEx: allocate 84 bytes", "_CopyBitmaptoDIBEx: ie24RGB",
                                          "PrintPict: calling _DIBDrawTo", "PrintPict: calling GlobalFree"};
    std::vector<std::string> expected = {"TIEBitmap.RenderToCanvas: begin", "TIEBitmap.RenderToCanvas: stripHeight=2",
                                         "TIEBitmap.RenderToCanvas: allocating 6x3", "TIEBitmap.RenderToCanvas: _ResampleEx",
                                         "TIEBitmap.RenderToCanvas: gamma", "TIEBitmap.RenderToCanvas: PrintPict y=0"};
    expected.insert(expected.end(), dib.begin(), dib.end());
    expected.push_back("TIEBitmap.RenderToCanvas: PrintPict y=2");
    expected.insert(expected.end(), dib.begin(), dib.end());
    // The strip's block has six lines and the allocation is its third, hence size() - 4. One row
    // needs 44 + 20 = 64 bytes. This has to happen before more lines are appended, as the index
    // counts from the end.
    expected[expected.size() - 4] = "_CopyBitmaptoDIBEx: allocate 64 bytes";  // the last strip has one row
    // The unfiltered draw into a 32-bit image logs no strips and no DIB steps. Nothing follows its
    // end line, which also proves that the draw made after the name was cleared left no trace.
    for (const char* m : {"TIEBitmap.RenderToCanvas: end", "TIEBitmap.RenderToCanvas: begin",
                          "TIEBitmap.RenderToCanvas: filter=none, gamma=1, gamma=0", "TIEBitmap.RenderToCanvas: end"})
        expected.push_back(m);
    EXPECT_EQ(messages, expected);
}
