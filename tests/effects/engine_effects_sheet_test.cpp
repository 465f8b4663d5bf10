// A sheet of the resampler, the lights, the watermark styles and the colour effects for a
// person to look at: an ImageMagick plasma enlarged with Lanczos3 and Mitchell, both lights,
// the four watermark styles, glow, negative variations and the noise removal, laid out by
// montage into engine_effects_sheet.png beside this test program.
#include <gtest/gtest.h>

#include <filesystem>

#include "effects/bitmap_editor.h"
#include "effects/mypix.h"
#include "effects/resample32.h"
#include "effects_test_util.h"
#include "test_application.h"

namespace {

// Each picture is drawn into a TBitmap, which addTile saves as a numbered PPM in the temporary
// folder while adding its label and path to one argument string. A single montage command at the
// end reads all those files, so it has to run while the TTestFolder is alive, and the sheet
// follows the order of the addTile calls. The code checks only the pixel format of the enlarged
// pictures, the outside tools' success and the presence of the sheet; the effects themselves are
// judged by eye.
TEST(EngineEffectsReviewSheet, RendersResamplingLightsWatermarksAndColourEffects) {
    TestApplication();  // the watermark's text needs it
    TTestFolder folder;
    const std::string plasma = folder / "plasma.ppm";
    RunTool("convert", "imagemagick", "convert -seed 5 -size 360x240 plasma: -blur 0x1 -depth 8 " + plasma);
    TBitmap original;
    BitmapFromPnm(ReadPnmFile(plasma), original);
    const TRect whole{0, 0, original.Width(), original.Height()};
    std::string tiles;
    int index = 0;
    // The file is written at once, so a bitmap can be changed or reused after the call. The label
    // sits between single quotes in a shell command and must not contain one itself.
    auto addTile = [&](const TBitmap& bitmap, const std::string& label) {
        const std::string tile = folder / ("tile" + std::to_string(index++) + ".ppm");
        WritePnmFile(PpmFromBitmap(bitmap), tile);
        tiles += " -label '" + label + "' " + tile;
    };
    addTile(original, "original");

    // A small crop with hard edges, enlarged four times.
    TBitmap small;
    CopyBitmapRect(small, original, TRect{150, 90, 239, 149});
    // Blocks of 5 × 5 pixels alternate between black and white: x = 30, y = 20 gives 6 + 4, even,
    // so 0; x = 35 gives 7 + 4, odd, so 255.
    for (int32_t y = 20; y < 40; ++y)
        for (int32_t x = 30; x < 60; ++x)
            for (int32_t c = 0; c < 3; ++c) small.ScanLine(y)[3 * x + c] = static_cast<uint8_t>((x / 5 + y / 5) % 2 ? 255 : 0);
    for (const int32_t row : {resample32::kLanczos3Row, resample32::kMitchellRow}) {
        TBitmap big;
        // The resampler replaces the bitmap it is given, so each filter starts from a new copy of
        // the crop.
        big.Assign(small);
        const auto& f = resample32::ResampleFilterTable[static_cast<size_t>(row)];
        resample32::ResampleBitmap32(big, small.Width() * 4, small.Height() * 4, f.Filter, f.Support);
        EXPECT_EQ(big.PixelFormat(), pf24bit);
        addTile(big, std::string(f.Name) + " x4");
    }

    Tmypix pix;
    TBitmap lit;
    lit.Assign(original);
    pix.RenderLighting(TLightMode::Ellipse, lit, 0, 0, 360, 240, 20, 180, 120, 140, 60, 2, 1, -30, RGB(255, 210, 120),
                       0.3, true);
    addTile(lit, "Elliptic Lightspot");
    // The first light was drawn into this bitmap, so it is refilled or the ray would fall on top
    // of it.
    lit.Assign(original);
    pix.RenderLighting(TLightMode::Ray, lit, 0, 0, 360, 240, 30, 180, 120, 2, 1, 6, 60, 30, RGB(120, 200, 255), 0.2,
                       true);
    addTile(lit, "Double Ray");

    TFont font;
    font.SetHeight(-40);
    font.Style = TFontStyles{fsBold};
    font.Color = RGB(200, 100, 0);
    const char* styleNames[] = {"font colour", "lighten", "shade", "invert"};
    for (int s = 0; s < 4; ++s) {
        TBitmap marked;
        marked.Assign(original);
        Tbitmapeditor editor;
        // The watermark component's shadow first, then the text.
        editor.DrawTextWatermark(&marked, TPoint{33, 93}, "Zarvo 6", font, TWatermarkStyle::FontColor, (20 + 300) / 4);
        // The loop number is cast to the style, so styleNames must keep the order of the
        // enumerators.
        editor.DrawTextWatermark(&marked, TPoint{30, 90}, "Zarvo 6", font, static_cast<TWatermarkStyle>(s), 20);
        addTile(marked, std::string("watermark: ") + styleNames[s]);
    }

    Tbitmapeditor editor;
    TBitmap effect;
    effect.Assign(original);
    editor.ColorGlowEffect(&effect, whole, RGB(255, 140, 0), 255, TBeBlendMode::HlsColor);
    addTile(effect, "Color Glow, orange");
    effect.Assign(original);
    editor.NegativeVariation(&effect, whole, RGB(0, 120, 255), 255, TBeBlendMode::Replace);
    addTile(effect, "Negative Variations, blue");
    const std::string noisy = folder / "noisy.ppm";
    RunTool("convert", "imagemagick", "convert " + plasma + " +noise Gaussian -attenuate 0.6 " + noisy);
    BitmapFromPnm(ReadPnmFile(noisy), effect);
    addTile(effect, "noisy");
    // This works on the noisy picture in place, which is why the noisy tile is saved before it.
    editor.RemoveRgbNoise(127, &effect, whole);
    addTile(effect, "Remove RGB Noise");

    const std::string sheet = std::string(ZT_REVIEW_DIR) + "/engine_effects_sheet.png";
    // Every entry in tiles begins with a space, so it can follow the command name directly.
    // Thirteen tiles in four columns make four rows.
    RunTool("montage", "imagemagick",
            "montage" + tiles + " -tile 4x -geometry 360x240+6+6 -pointsize 13 -background '#d0d0d0' " + sheet);
    EXPECT_TRUE(std::filesystem::exists(sheet));
}

}  // namespace
