// A before/after sheet of the weight masks and the sharpening for a person to look at:
// each mask of an ImageMagick plasma as a grey picture beside the picture merged through
// it, and Unsharp Mask and Auto Sharpen, laid out by montage into
// adjustment_masks_sheet.png beside this test program.
#include <gtest/gtest.h>

#include <functional>

#include "effects/be_mask.h"
#include "effects_test_util.h"

namespace {
// Each weight goes in three times, once per channel, so 0 shows as black and 255 as white. The
// size comes from Width and Height while the samples come from the rows, so the two must agree.
TPnm GreyPpm(const TBEMask& mask) {
    TPnm pnm{mask.Width, mask.Height, 3, {}};
    for (const auto& row : mask.Mask)
        for (uint8_t v : row) pnm.samples.insert(pnm.samples.end(), {v, v, v});
    return pnm;
}

// The sheet itself is judged by eye. The checks cover only the mask widths, that Unsharp Mask
// changes the picture, and that the sheet is there at the end.
TEST(BeReviewSheet, RendersMasksMergesAndSharpening) {
    TTestFolder folder;
    const std::string plasma = folder / "plasma.ppm";
    // The fixed seed keeps the plasma the same from run to run, so two sheets can be compared.
    RunTool("convert", "imagemagick", "convert -seed 11 -size 480x320 plasma: -blur 0x1 -depth 8 " + plasma);
    TBitmap original;
    BitmapFromPnm(ReadPnmFile(plasma), original);
    const TRect whole{0, 0, original.Width(), original.Height()};
    // The processed copy every mask merges back: strongly inverted colours, so that what
    // the mask lets through is plain to see.
    TBitmap processed;
    // Inverting a copy leaves original as the input of the builders and the base of each merge.
    processed.Assign(original);
    Tbitmapeditor editor;
    editor.InvertColors(&processed, whole);
    struct TMaskStep {
        const char* label;
        // The builders take different arguments; each lambda fixes its own, so the loop below can
        // call them all alike.
        std::function<void(TBEMask&)> build;
    };
    const TMaskStep masks[] = {
        {"brightness", [&](TBEMask& m) { m.BuildLuminanceMask(&original, 0); }},
        {"contours", [&](TBEMask& m) { m.BuildContoursMask(&original, 0); }},
        {"colour: red, 0.5", [&](TBEMask& m) { m.BuildColorMask(&original, RGB(255, 0, 0), 0.5f, true, TBeMaskInvert::No); }},
        {"saturation", [&](TBEMask& m) { m.BuildSaturationMask(&original, TBeMaskInvert::No); }},
        {"shadows", [&](TBEMask& m) { m.BuildShadowsMask(&original, 8, TBeMaskInvert::No, TBeMaskReduced::Yes); }},
        {"midtones", [&](TBEMask& m) { m.BuildMidtonesMask(&original, 8, TBeMaskInvert::No, TBeMaskReduced::Yes); }},
        {"highlights", [&](TBEMask& m) { m.BuildHighlightsMask(&original, 8, TBeMaskInvert::No, TBeMaskReduced::Yes); }},
        {"dark tones", [&](TBEMask& m) { m.BuildDarkTonesMask(&original, 8, TBeMaskInvert::No, TBeMaskReduced::Yes); }},
        {"detail", [&](TBEMask& m) { m.BuildDetailMask(&original, 4, TBeMaskInvert::No, TBeMaskReduced::No); }},
        {"range 100..170", [&](TBEMask& m) { m.BuildRangeMask(&original, 100, 170, 6, TBeMaskInvert::No, TBeMaskReduced::No); }},
    };
    std::string tiles;
    int index = 0;
    // The running index gives each tile its own file, and the order of the calls is the order on
    // the sheet. The single quotes carry spaces, commas and brackets in a label through the shell.
    auto addTile = [&](const TPnm& pnm, const std::string& label) {
        const std::string tile = folder / ("tile" + std::to_string(index++) + ".ppm");
        WritePnmFile(pnm, tile);
        tiles += " -label '" + label + "' " + tile;
    };
    addTile(PpmFromBitmap(original), "original");
    addTile(PpmFromBitmap(processed), "processed copy (inverted)");
    for (const TMaskStep& step : masks) {
        TBEMask mask;
        step.build(mask);
        ASSERT_EQ(mask.Width, original.Width()) << step.label;
        TBitmap merged;
        // The merge writes into its destination, so each step starts again from the original.
        merged.Assign(original);
        // At strength 255 the mask alone decides: weight 0 leaves the original pixel and 255 gives
        // the inverted one.
        mask.MergeThroughMask(&merged, &processed, TStrength255(255), TBeBlendMode::Replace, TBeMergeSource::SamePosition);
        addTile(GreyPpm(mask), std::string(step.label) + " mask");
        addTile(PpmFromBitmap(merged), std::string(step.label) + " merged");
    }
    TBitmap sharpened;
    sharpened.Assign(original);
    editor.UnsharpMask(&sharpened, whole, {.Radius = 2, .Amount = 1.5f, .Threshold = 3});
    EXPECT_NE(PixelBytes(sharpened), PixelBytes(original));
    addTile(PpmFromBitmap(sharpened), "Unsharp Mask 2, 1.5, 3");
    // Without this second Assign, Auto Sharpen would work on the result of Unsharp Mask.
    sharpened.Assign(original);
    editor.AutoSharpen(&sharpened);
    addTile(PpmFromBitmap(sharpened), "Auto Sharpen");
    const std::string sheet = std::string(ZT_REVIEW_DIR) + "/adjustment_masks_sheet.png";
    // Two pictures, ten pairs and two sharpened copies make 24 tiles, six rows of four. The pairs
    // start at the third tile, so a mask and its merge stay side by side; an odd number of tiles
    // added before them would split pairs across rows.
    RunTool("montage", "imagemagick",
            "montage" + tiles + " -tile 4x -geometry 240x160+6+6 -pointsize 13 -background '#d0d0d0' " + sheet);
    EXPECT_TRUE(std::filesystem::exists(sheet));
}
}  // namespace
