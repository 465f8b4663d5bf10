// Tone tables, levels, curves and hue/saturation/lightness of the adjustment engine; the
// luminance path against a python3 transcription of the level shift.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <utility>

#include "be_oracle.h"
#include "effects/be_color_models.h"
#include "effects/bitmap_editor.h"
#include "effects_test_util.h"

namespace {
// Each result is cast to a byte, which wraps modulo 256, so f must stay within 0 to 255; the
// callers clamp where a sum could pass 255. The parameter is a plain function pointer, so lambdas
// that capture variables are not accepted.
TbeTable Table(int (*f)(int)) {
    TbeTable t;
    for (int i = 0; i < 256; ++i) t[i] = static_cast<uint8_t>(f(i));
    return t;
}

// The contrast table is built once here and handed to the transcription as numbers, so both sides
// start from the same table and a difference in the pictures comes from the level shift, not from
// the table builder. The amount 100 must therefore be the same in BuildContrastTable and
// AdjustContrast.
TEST(BeTone, LuminanceTableMatchesTheTranscription) {
    TTestFolder folder;
    const std::string in = folder / "plasma.ppm", out = folder / "expected.ppm";
    RunTool("convert", "imagemagick", "convert -seed 7 -size 64x48 plasma: -depth 8 " + in);
    TbeTable contrast;
    Tbitmapeditor::BuildContrastTable(contrast, 100);
    std::ostringstream arguments;
    arguments << "luminance " << in << " " << out;
    // The int conversion matters: a uint8_t sent to a stream is written as a character, not as
    // digits.
    for (uint8_t v : contrast) arguments << " " << int(v);
    BeOracle(arguments.str());
    TBitmap bitmap;
    BitmapFromPnm(ReadPnmFile(in), bitmap);
    Tbitmapeditor editor;
    editor.AdjustContrast(&bitmap, {0, 0, 64, 48}, 100, TbeToneTarget::Luminance);
    EXPECT_EQ(PpmFromBitmap(bitmap).samples, ReadPnmFile(out).samples);
}

TEST(BeTone, LuminanceModeSeesRed) {
    // Halving the level darkens pure red; a measure without red would take it for black.
    TBitmap bitmap;
    // Channel 2 is red; the bytes of a pixel run blue, green, red, so this fill is 255 red with
    // the other two at 0.
    FillBitmap(bitmap, pf24bit, 2, 2, [](int32_t, int32_t, int32_t c) { return c == 2 ? 255 : 0; });
    Tbitmapeditor editor;
    editor.ApplyTableToLuminance(Table([](int i) { return i / 2; }), &bitmap, {0, 0, 2, 2});
    EXPECT_EQ(At(bitmap, 0, 0, 2), 202);  // level 76 to 38: 255 - 255 / 183.1 × 38
    EXPECT_EQ(At(bitmap, 0, 0, 1), 0);
    // Only 24-bit pictures take the luminance path.
    TBitmap grey;
    // A grey of 200 would fall to 100 if the halving table were applied, so the unchanged 200
    // proves the call left the picture alone.
    FillBitmap(grey, pf8bit, 2, 2, [](int32_t, int32_t, int32_t) { return 200; });
    editor.ApplyTableToLuminance(Table([](int i) { return i / 2; }), &grey, {0, 0, 2, 2});
    EXPECT_EQ(At(grey, 1, 1, 0), 200);
}

TEST(BeTone, ChannelTablesBothModes) {
    TbeChannelTables tables;
    // The added amount differs by channel: 10 for blue, 20 for green, 30 for red and 40 for the
    // fourth byte. A table used on the wrong channel therefore gives a wrong number instead of
    // passing by chance.
    for (int k = 0; k < 4; ++k)
        for (int i = 0; i < 256; ++i) tables[k][i] = static_cast<uint8_t>(std::min(255, i + 10 * (k + 1)));
    const TbeTable master = Table([](int i) { return 255 - i; });
    TBitmap bitmap;
    FillBitmap(bitmap, pf32bit, 3, 3, [](int32_t, int32_t, int32_t c) { return 100 + c; });
    Tbitmapeditor editor;
    // Per channel, the byte goes through its own table first and the master second. Blue is 100,
    // then 110, then 255 - 110 = 145; the fourth byte takes the same road, 103 to 143 to 112. The
    // opposite order would give 165 for blue.
    editor.ApplyChannelTables(tables, master, &bitmap, {0, 0, 3, 3}, TbeChannelTableMode::PerChannel);
    for (int c = 0; c < 4; ++c) EXPECT_EQ(At(bitmap, 2, 2, c), 255 - (100 + c + 10 * (c + 1))) << c;
    // Mode 1: the colour bytes move to the master level of their luminance; the fourth byte
    // keeps its channel-table result.
    FillBitmap(bitmap, pf32bit, 3, 3, [](int32_t, int32_t, int32_t c) { return 100 + c; });
    // With the identity as master the level has nowhere to move, so what remains is the channel
    // tables alone: blue 100 + 10, red 102 + 30 and the fourth byte 103 + 40.
    const TbeTable identity = Table([](int i) { return i; });
    editor.ApplyChannelTables(tables, identity, &bitmap, {0, 0, 3, 3}, TbeChannelTableMode::Luminance);
    EXPECT_EQ(At(bitmap, 0, 0, 0), 110);
    EXPECT_EQ(At(bitmap, 0, 0, 2), 132);
    EXPECT_EQ(At(bitmap, 0, 0, 3), 143);
    // The picture is not refilled, so the channel tables act a second time on 110, 121 and 132 and
    // give 120, 141 and 162. Those are the values whose luminance the check below raises by 20.
    editor.ApplyChannelTables(tables, Table([](int i) { return std::min(255, i + 20); }), &bitmap, {0, 0, 3, 3},
                              TbeChannelTableMode::Luminance);
    int32_t level;
    BeLuminance(At(bitmap, 0, 0, 2), At(bitmap, 0, 0, 1), At(bitmap, 0, 0, 0), level);
    // The level is measured again from pixels already rounded to bytes, so it can miss the target
    // slightly; the tolerance of 2 allows for that.
    EXPECT_NEAR(level, BeLuminanceOf(162, 141, 120) + 20, 2);
    // An 8-bit pixel stands for a grey of three equal channels.
    TBitmap grey;
    FillBitmap(grey, pf8bit, 1, 1, [](int32_t, int32_t, int32_t) { return 50; });
    editor.ApplyChannelTables(tables, Table([](int i) { return std::min(255, i + 40); }), &grey, {0, 0, 1, 1},
                              TbeChannelTableMode::Luminance);
    EXPECT_EQ(At(grey, 0, 0, 0), 100);  // 50 + 10 through the blue table, then +40
}

// The luminance paths of 24-bit pictures, pixel by pixel against the level shift itself, for
// darkening, lightening and mixed tables over a picture of every channel value at many levels,
// tall enough to be split into bands, through a rectangle that leaves a margin untouched.
TEST(BeTone, LuminancePathsShiftEveryPixelAsTheLevelShiftDoes) {
    // The last table is not monotonic: it throws dark levels up to 255 and bright ones down to 0,
    // so neighbouring pixels may need large shifts in opposite directions. The contrast table
    // clamps at both ends, 64 and below to 0 and 192 and above to 255.
    const std::pair<const char*, int (*)(int)> cases[] = {
        {"darken", [](int i) { return i * 3 / 5; }},
        {"lighten", [](int i) { return std::min(255, i + 70); }},
        {"contrast", [](int i) { return std::clamp((i - 128) * 2 + 128, 0, 255); }},
        {"steps", [](int i) { return i < 40 ? 255 : (i > 200 ? 0 : i); }},
    };
    // Green is inverted while the others rise by 9 × k, which leaves blue unchanged at k = 0. The
    // level after the tables thus differs from the level before them, and reading the master table
    // at the wrong one shows up.
    TbeChannelTables tables;
    for (int k = 0; k < 4; ++k)
        for (int i = 0; i < 256; ++i) tables[k][i] = static_cast<uint8_t>(k == 1 ? 255 - i : std::min(255, i + 9 * k));
    // The colour is a pure function of the position, so the comparison below can recompute the
    // original of a pixel after the bitmap has been changed in place.
    const auto source = [](int32_t x, int32_t y, int32_t c) {
        return c == 0 ? x % 256 : c == 1 ? (y * 37 + x / 3) % 256 : (x * 11 + y * 5) % 256;
    };
    // The margin is 3 columns on the left, 10 on the right, 2 rows at the top and 9 at the bottom,
    // so a clipping mistake on any side touches pixels that must keep their source value.
    const TRect rect{3, 2, 290, 690};  // right and bottom inclusive
    for (const auto& [name, f] : cases) {
        const TbeTable table = Table(f);
        for (const bool channelTables : {false, true}) {
            // A fresh picture for each combination, since the adjustment works in place and a
            // second run would start from shifted colours.
            TBitmap bitmap;
            FillBitmap(bitmap, pf24bit, 301, 700, source);
            Tbitmapeditor editor;
            if (channelTables)
                editor.ApplyChannelTables(tables, table, &bitmap, rect, TbeChannelTableMode::Luminance);
            else
                editor.ApplyTableToLuminance(table, &bitmap, rect);
            // Mismatches are counted and checked once per combination; an expectation for each of
            // the 632,100 bytes would bury the result when a whole path is off.
            int32_t wrong = 0;
            for (int32_t y = 0; y < 700; ++y)
                for (int32_t x = 0; x < 301; ++x) {
                    int32_t v[3];
                    for (int32_t c = 0; c < 3; ++c) v[c] = source(x, y, c);
                    // Pixels outside the rectangle keep this starting value as their expectation,
                    // so the margin is compared too.
                    int32_t expected[3] = {v[0], v[1], v[2]};
                    // The channel tables come before the luminance. The pixel at (3, 2) has blue
                    // 3, green 75 and red 43; the tables turn them into 3, 180 and 61, and the
                    // level of that colour is what indexes the master table.
                    if (x >= rect.Left && x <= rect.Right && y >= rect.Top && y <= rect.Bottom) {
                        if (channelTables)
                            for (int32_t c = 0; c < 3; ++c) v[c] = tables[c][v[c]];
                        int32_t r, g, b;
                        // The arguments run red, green, blue while v is stored blue first, hence
                        // the reversed indices here and in the three assignments that follow. The
                        // shifted channels come back as 32-bit integers and are clamped to bytes
                        // before the comparison.
                        BeShiftLevel(v[2], v[1], v[0], BeLuminanceOf(v[2], v[1], v[0]),
                                     table[BeLuminanceOf(v[2], v[1], v[0])], r, g, b);
                        expected[0] = Tbitmapeditor::ClampByte(b);
                        expected[1] = Tbitmapeditor::ClampByte(g);
                        expected[2] = Tbitmapeditor::ClampByte(r);
                    }
                    for (int32_t c = 0; c < 3; ++c) wrong += At(bitmap, x, y, c) != expected[c];
                }
            EXPECT_EQ(wrong, 0) << name << (channelTables ? " through the channel tables" : "");
        }
    }
}

TEST(BeTone, CurvePointsAndToneCallbacks) {
    TBitmap bitmap;
    // The columns hold 20, 60, 100 and 140 in all three channels, so column 1 is the 60 in the
    // expectations.
    FillBitmap(bitmap, pf24bit, 4, 4, [](int32_t x, int32_t, int32_t) { return 40 * x + 20; });
    Tbitmapeditor editor;
    // The point lists start with red, then green. The empty list for blue leaves it as it was,
    // just as a single point does for green.
    editor.ApplyCurvePoints(&bitmap, {0, 0, 4, 4}, {{0, 255}, {255, 0}}, {{0, 0}}, {}, {},
                            TbeChannelTableMode::PerChannel);
    EXPECT_EQ(At(bitmap, 1, 0, 2), 255 - 60);  // red inverted
    EXPECT_EQ(At(bitmap, 1, 0, 1), 60);        // one point: the identity
    EXPECT_EQ(At(bitmap, 1, 0, 0), 60);
    // The third callback is the one for blue, and a null callback leaves its channel alone: green
    // stays 60. Column 3 holds the largest input, 140, so the sum of 240 still fits a byte.
    editor.ApplyToneCallbacks(&bitmap, {0, 0, 4, 4}, nullptr, nullptr, [](float v) { return v + 100; }, nullptr,
                              TbeChannelTableMode::PerChannel);
    EXPECT_EQ(At(bitmap, 1, 0, 0), 160);
    EXPECT_EQ(At(bitmap, 3, 0, 0), 240);
    EXPECT_EQ(At(bitmap, 1, 0, 1), 60);
}

TEST(BeTone, StretchLevels) {
    TBitmap bitmap;
    // Two neighbouring values on either side of the limit: with low and high both 100 the span is
    // zero, and 100 must still give 0 and 101 give 255.
    FillBitmap(bitmap, pf32bit, 2, 1, [](int32_t x, int32_t, int32_t) { return x == 0 ? 100 : 101; });
    Tbitmapeditor editor;
    editor.StretchLevels(&bitmap, {0, 0, 2, 1}, 100, 100);  // a hard threshold, fourth byte included
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(At(bitmap, 0, 0, c), 0);
        EXPECT_EQ(At(bitmap, 1, 0, c), 255);
    }
    FillBitmap(bitmap, pf32bit, 1, 1, [](int32_t, int32_t, int32_t) { return 60; });
    // Lows: blue 50, green 10, red 0; highs: blue 70, green 110, red 60.
    editor.StretchLevelsPerChannel(&bitmap, {0, 0, 1, 1}, 0x00000A32, 0x003C6E46);
    // The packed limits hold blue in the lowest byte and red in the third, so 0x0A32 reads as
    // green 10 and blue 50. Red sits exactly at its high limit of 60 and therefore reaches 255.
    EXPECT_EQ(At(bitmap, 0, 0, 0), 128);  // (60 - 50) × 255 / 20 = 127.5
    EXPECT_EQ(At(bitmap, 0, 0, 1), 128);  // 50 × 255 / 100 = 127.5
    EXPECT_EQ(At(bitmap, 0, 0, 2), 255);
    EXPECT_EQ(At(bitmap, 0, 0, 3), 60);   // the fourth byte is not a colour
}

TEST(BeTone, ZeroAmountsChangeNothing) {
    TBitmap bitmap;
    FillBitmap(bitmap, pf24bit, 5, 5, [](int32_t x, int32_t y, int32_t c) { return x * 40 + y * 7 + c; });
    const auto before = PixelBytes(bitmap);
    Tbitmapeditor editor;
    int reports = 0;
    // Counts each report whatever its value, the closing 0 included, so a count of zero means the
    // row pass was not reported at all.
    editor.OnProgress = [&](TObject*, int32_t) { ++reports; };
    editor.AdjustShadowsHighlights(&bitmap, {0, 0, 5, 5}, 0, 0, TbeToneTarget::AllChannels);
    editor.AdjustContrast(&bitmap, {0, 0, 5, 5}, 0, TbeToneTarget::Luminance);
    EXPECT_EQ(PixelBytes(bitmap), before);
    EXPECT_EQ(reports, 0);
    // One amount of zero does not cancel the call: the shadows still act, and the byte at x 3, y
    // 2, channel 1, which was 120 + 14 + 1 = 135, must equal the entry of the shadows table built
    // with the same amount.
    editor.AdjustShadowsHighlights(&bitmap, {0, 0, 5, 5}, 255, 0, TbeToneTarget::AllChannels);
    TbeTable shadows;
    Tbitmapeditor::BuildShadowsTable(shadows, 255);
    EXPECT_EQ(At(bitmap, 3, 2, 1), shadows[3 * 40 + 2 * 7 + 1]);
}

TEST(BeTone, HueShiftsOfMoreThanATurnStillNameAHue) {
    Tbitmapeditor editor;
    // Each call starts from a new pink pixel, so the shifts are compared from the same hue and do
    // not add up.
    auto shifted = [&](double hue) {
        TBitmap bitmap;
        // Hue 330: red 255, green 0, blue 128 (pink).
        FillBitmap(bitmap, pf24bit, 1, 1, [](int32_t, int32_t, int32_t c) { return c == 2 ? 255 : c == 0 ? 128 : 0; });
        editor.AdjustHueSaturationLightness(&bitmap, {0, 0, 1, 1}, hue, 0, 0);
        return PixelBytes(bitmap);
    };
    // From hue 330, the shifts 40, 400 and -320 lead to 370, 730 and 10, which all name hue 10.
    // The 730 needs two full turns taken off, so subtracting 360 once would not be enough.
    EXPECT_EQ(shifted(400), shifted(40));
    EXPECT_EQ(shifted(-320), shifted(40));
    const auto ten = shifted(40);  // hue 10: red, a little green
    EXPECT_EQ(ten[2], 255);
    EXPECT_GT(ten[1], 0);
    EXPECT_EQ(ten[0], 0);
}

TEST(BeTone, SaturationAndLightness) {
    TBitmap bitmap;
    FillBitmap(bitmap, pf32bit, 1, 1, [](int32_t, int32_t, int32_t c) { return c == 2 ? 200 : c == 3 ? 9 : 100; });
    Tbitmapeditor editor;
    editor.AdjustHueSaturationLightness(&bitmap, {0, 0, 1, 1}, 0, -1, 0);
    EXPECT_EQ(At(bitmap, 0, 0, 0), 200);  // saturation 0: grey at the value
    EXPECT_EQ(At(bitmap, 0, 0, 1), 200);
    EXPECT_EQ(At(bitmap, 0, 0, 3), 9);
    // Works on the grey left by the previous call; a lightness of 1 lifts the value from 200 to
    // the top of the range.
    editor.AdjustHueSaturationLightness(&bitmap, {0, 0, 1, 1}, 0, 0, 1);
    EXPECT_EQ(At(bitmap, 0, 0, 2), 255);
    // An 8-bit picture is grey: the lightness moves it and it stays one byte per pixel.
    TBitmap grey;
    FillBitmap(grey, pf8bit, 3, 1, [](int32_t x, int32_t, int32_t) { return x * 100; });
    // Greys of 0, 100 and 200 have no hue or saturation to change, so the 90 and the 1 have no
    // effect. The -0.2 takes off 51: black is held at 0 and 200 becomes 149.
    editor.AdjustHueSaturationLightness(&grey, {0, 0, 3, 1}, 90, 1, -0.2);
    EXPECT_EQ(At(grey, 0, 0, 0), 0);
    EXPECT_EQ(At(grey, 1, 0, 0), 49);  // Round((100/255 - 0.2) × 255) = 49
    EXPECT_EQ(At(grey, 2, 0, 0), 149);
}

TEST(BeTone, SixteenBitHueWorksOnTheDecodedColour) {
    TBitmap bitmap;
    bitmap.SetPixelFormat(pf16bit);
    bitmap.SetSize(2, 1);
    const uint32_t red = bitmap.PixelValueOf(clRed), green = bitmap.PixelValueOf(clLime);
    for (int x = 0; x < 2; ++x) {
        // The packed value is written low byte first, the order in which the expectations below
        // put it together again.
        bitmap.ScanLine(0)[2 * x] = static_cast<uint8_t>(red);
        bitmap.ScanLine(0)[2 * x + 1] = static_cast<uint8_t>(red >> 8);
    }
    Tbitmapeditor editor;
    // Right and bottom are inclusive, so an all-zero rectangle is the single pixel (0, 0). The
    // second pixel must stay red, which also shows that the two-byte step between pixels is right.
    editor.AdjustHueSaturationLightness(&bitmap, {0, 0, 0, 0}, 120, 0, 0);
    EXPECT_EQ(bitmap.ScanLine(0)[0] | bitmap.ScanLine(0)[1] << 8, static_cast<int>(green));
    EXPECT_EQ(bitmap.ScanLine(0)[2] | bitmap.ScanLine(0)[3] << 8, static_cast<int>(red));
}

TEST(BeTone, Levels) {
    TBitmap bitmap;
    // A quarter of the rows is 30 and the rest 240. The mean is (10 × 30 + 30 × 240) / 40 = 187.5,
    // reported as 187, while the low and high lie one step inside the extremes, at 31 and 239. All
    // pixels are grey, so the luminance figures equal those of the channels.
    FillBitmap(bitmap, pf24bit, 200, 40, [](int32_t, int32_t y, int32_t) { return y < 10 ? 30 : 240; });
    Tbitmapeditor editor;
    std::array<uint8_t, 4> lows{}, highs{}, means{};
    uint8_t lumLow = 0, lumHigh = 0, lumMean = 0;
    editor.GetLevels(false, &bitmap, {0, 0, 200, 40}, lows, highs, means, lumLow, lumHigh, lumMean);
    EXPECT_EQ(lows[0], 31);
    EXPECT_EQ(highs[2], 239);
    EXPECT_EQ(means[1], 187);
    EXPECT_EQ(lumLow, 31);
    EXPECT_EQ(lumHigh, 239);
    EXPECT_EQ(lumMean, 187);
    // Cleared so that results of the previous call cannot satisfy the next check.
    lumLow = lumHigh = lumMean = 0;
    editor.GetLuminanceLevels(&bitmap, {0, 0, 200, 40}, lumLow, lumHigh, lumMean);
    EXPECT_EQ(lumHigh, 239);
}
}  // namespace
