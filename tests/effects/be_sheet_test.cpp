// A before/after sheet of the adjustment engine for a person to look at: an ImageMagick
// plasma (a photo-like picture) through curves, levels, contrast, shadows and highlights,
// hue/saturation and the 5×5 convolution presets, laid out by ImageMagick's montage into
// adjustment_engine_sheet.png beside this test program.
#include <gtest/gtest.h>

#include <functional>

#include "effects/bitmap_editor.h"
#include "effects_test_util.h"

namespace {
TEST(BeReviewSheet, RendersEachOperationBesideTheOriginal) {
    TTestFolder folder;
    const std::string plasma = folder / "plasma.ppm";
    // The fixed seed gives the same plasma on repeated runs with the same ImageMagick, so sheets
    // can be compared, and a depth of 8 bits keeps the samples to one byte.
    RunTool("convert", "imagemagick", "convert -seed 7 -size 600x400 plasma: -depth 8 " + plasma);
    TBitmap original;
    BitmapFromPnm(ReadPnmFile(plasma), original);
    const TRect whole{0, 0, 600, 400};
    struct TStep {
        const char* label;
        std::function<void(Tbitmapeditor&, TBitmap&)> apply;
    };
    // The order of the entries is the order of the tiles on the sheet, and the first must stay the
    // untouched picture because the loop below exempts index 0 from the check for a change. The
    // lambdas refer to the rectangle above and so must not outlive this test.
    const TStep steps[] = {
        {"original", [](Tbitmapeditor&, TBitmap&) {}},
        {"curves: S-curve, red lifted",
         [&](Tbitmapeditor& e, TBitmap& b) {
             // Points are pairs of input and output: 128 goes up to 160 in the first list, while
             // the last list lowers 64 to 40 and raises 192 to 215, which makes the S. The two
             // empty lists leave their channels without a curve.
             e.ApplyCurvePoints(&b, whole, {{0, 0}, {128, 160}, {255, 255}}, {}, {}, {{0, 0}, {64, 40}, {192, 215}, {255, 255}},
                                TbeChannelTableMode::PerChannel);
         }},
        {"curves on luminance",
         [&](Tbitmapeditor& e, TBitmap& b) {
             e.ApplyCurvePoints(&b, whole, {}, {}, {}, {{0, 0}, {64, 40}, {192, 215}, {255, 255}},
                                TbeChannelTableMode::Luminance);
         }},
        {"levels: measured limits",
         [&](Tbitmapeditor& e, TBitmap& b) {
             std::array<uint8_t, 4> lows{}, highs{}, means{};
             uint8_t lumLow, lumHigh, lumMean;
             e.GetLevels(false, &b, whole, lows, highs, means, lumLow, lumHigh, lumMean);
             // The three channel limits are packed into one number with the first in the lowest
             // byte: lows of 10, 20 and 30 give 10 + 20 * 256 + 30 * 65536 = 1971210. The fourth
             // entry of the arrays is not used.
             e.StretchLevelsPerChannel(&b, whole, lows[0] | lows[1] << 8 | lows[2] << 16,
                                       highs[0] | highs[1] << 8 | highs[2] << 16);
         }},
        {"levels 60..200", [&](Tbitmapeditor& e, TBitmap& b) { e.StretchLevels(&b, whole, 60, 200); }},
        {"contrast +100", [&](Tbitmapeditor& e, TBitmap& b) { e.AdjustContrast(&b, whole, 100, TbeToneTarget::AllChannels); }},
        {"shadows 200, highlights 120",
         [&](Tbitmapeditor& e, TBitmap& b) { e.AdjustShadowsHighlights(&b, whole, 200, 120, TbeToneTarget::Luminance); }},
        {"hue +90, saturation +50%", [&](Tbitmapeditor& e, TBitmap& b) { e.AdjustHueSaturationLightness(&b, whole, 90, 0.5, 0); }},
        {"preset 2: soft blur", [&](Tbitmapeditor& e, TBitmap& b) { e.ApplyPresetConvolution(&b, whole, 2); }},
        {"preset 3: 5x5 blur", [&](Tbitmapeditor& e, TBitmap& b) { e.ApplyPresetConvolution(&b, whole, 3); }},
        {"preset 7: sharpen", [&](Tbitmapeditor& e, TBitmap& b) { e.ApplyPresetConvolution(&b, whole, 7); }},
        {"preset 13: 5x5 contours", [&](Tbitmapeditor& e, TBitmap& b) { e.ApplyPresetConvolution(&b, whole, 13); }},
    };
    std::string tiles;
    int index = 0;
    for (const TStep& step : steps) {
        // A fresh copy and a fresh editor for each step keep the effects from adding up from tile
        // to tile.
        TBitmap bitmap;
        bitmap.Assign(original);
        Tbitmapeditor editor;
        step.apply(editor, bitmap);
        if (index > 0) {
            EXPECT_NE(PixelBytes(bitmap), PixelBytes(original)) << step.label;
        }
        const std::string tile = folder / ("tile" + std::to_string(index++) + ".ppm");
        WritePnmFile(PpmFromBitmap(bitmap), tile);
        // The quotes keep a label with spaces together in the shell, so a label must not contain a
        // single quote itself.
        tiles += " -label '" + std::string(step.label) + "' " + tile;
    }
    const std::string sheet = std::string(ZT_REVIEW_DIR) + "/adjustment_engine_sheet.png";
    // Four tiles to a row put the twelve steps into three rows.
    RunTool("montage", "imagemagick",
            "montage" + tiles + " -tile 4x -geometry 300x200+6+6 -pointsize 14 -background '#d0d0d0' " + sheet);
    EXPECT_TRUE(std::filesystem::exists(sheet));
}
}  // namespace
