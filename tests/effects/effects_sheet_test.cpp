// A before/after sheet of the distortions, the gradients, the automatic levels and the tone
// modes, written as "zt-effects-sheet.png" into the temporary folder (or ZT_SHEET_DIR) for a
// person to look at. Tiles, rows first, 200 × 133 each:
//   row 1: plasma, wave, 2-D wave, whirlpool, rotated 20° enlarged, rotated interpolated −35°
//   row 2: skew 25°, skew −25°, spray 6, linear gradient 35°, circular gradient, dull fixture
//   row 3: Auto Contrast of the dull fixture, Auto Colors of it, then the tone modes 1..4
//   rows 4-5: tone modes 5..16 (17 is the hue rotation), mode 17 by 120°
#include <cstdlib>

#include "effects/mypix.h"
#include "effects_oracle.h"
#include "review_sheet.h"
#include "imaging/resample.h"

#include <cstring>
#include <tuple>

namespace {

TEST(EffectsSheet, RendersBeforeAndAfter) {
    const Tmypix pix;
    constexpr int32_t kTileW = 200, kTileH = 133, kColumns = 6;
    std::vector<std::unique_ptr<TBitmap>> tiles;
    TBitmap plasmaPicture, dullPicture;
    LoadMagickPicture(plasmaPicture, "convert -seed 7 -size 600x400 plasma:");
    // Low contrast with a brown cast.
    LoadMagickPicture(dullPicture, "convert -seed 7 -size 600x400 plasma: +level 30%,65% -fill '#a07040' -colorize 25%");
    auto plasma = [&](TBitmap& b) { b.Assign(plasmaPicture); };
    auto dull = [&](TBitmap& b) { b.Assign(dullPicture); };
    auto add = [&](const std::function<void(TBitmap&)>& make) {
        tiles.push_back(std::make_unique<TBitmap>());
        make(*tiles.back());
        ASSERT_FALSE(tiles.back()->Empty());
    };
    add(plasma);
    add([&](TBitmap& b) { plasma(b); pix.WaveDistort(b, 0, 0, 600, 400, 20, 60, 90, true); });
    add([&](TBitmap& b) { plasma(b); pix.WaveDistort2D(b, 0, 0, 600, 400, 12, 40, 30, true); });
    add([&](TBitmap& b) { plasma(b); pix.Whirlpool(b, true, 2.5); });
    add([&](TBitmap& b) { plasma(b); pix.Rotate(b, true, 0.349, 300, 200); });
    add([&](TBitmap& b) { plasma(b); pix.RotateInterpolated(b, true, -0.61, 300, 200, 0); });
    add([&](TBitmap& b) { plasma(b); pix.Skew(b, true, 0.436); });
    add([&](TBitmap& b) { plasma(b); pix.Skew(b, true, -0.436); });
    add([&](TBitmap& b) { plasma(b); pix.Spray(b, 0, 0, 600, 400, 6); });
    Tmultigradient g;
    for (const auto& [r, gr, bl, w, v] : std::vector<std::tuple<int, int, int, int, int>>{
             {250, 40, 20, 30, 100}, {250, 220, 40, 30, 80}, {30, 160, 250, 40, 100}, {20, 20, 90, 0, 60}}) {
        TBGRTriple c;
        c.rgbtRed = static_cast<uint8_t>(r), c.rgbtGreen = static_cast<uint8_t>(gr), c.rgbtBlue = static_cast<uint8_t>(bl);
        g.Colors.push_back(c);
        g.Widths.push_back(w);
        g.Amounts.push_back(v);
    }
    add([&](TBitmap& b) {
        plasma(b);
        pix.FillMultiGradient(b, {0, 0, 600, 400}, {0, 0, 600, 400}, g, {}, 0.61, TBlendMode::Normal,
                              TGradientInterpolation::Straight, Tgradienttype::gtlinear);
    });
    add([&](TBitmap& b) {
        plasma(b);
        pix.FillMultiGradient(b, {0, 0, 600, 400}, {0, 0, 600, 400}, g, {40, 60}, 0, TBlendMode::Normal,
                              TGradientInterpolation::Squared, Tgradienttype::gtcircular);
    });
    add(dull);
    add([&](TBitmap& b) { dull(b); pix.AutoLevelsLuminance(b, 0, 0, 600, 400, 100, false, nullptr); });
    add([&](TBitmap& b) { dull(b); pix.AutoLevelsPerChannel(b, 0, 0, 600, 400, 100, false, nullptr); });
    for (int32_t mode = 1; mode <= 17; ++mode)
        add([&](TBitmap& b) { plasma(b); pix.AdjustToneByMode(static_cast<uint8_t>(mode), b, 0, 0, 600, 400, mode == 17 ? 120 : 40); });

    // The statistics are taken before the tiles are fitted into the sheet.
    const TLevelStats before = pix.ComputeHistogramStats(*tiles[11], 0, 0, tiles[11]->Width(), tiles[11]->Height());
    const TLevelStats after = pix.ComputeHistogramStats(*tiles[13], 0, 0, tiles[13]->Width(), tiles[13]->Height());
    WriteReviewSheet(tiles, kColumns, kTileW, kTileH, "zt-effects-sheet.png");
    // The automatic levels spread the dull fixture's narrow range.
    EXPECT_GT(after.RedHi - after.RedLo, before.RedHi - before.RedLo);
}

}  // namespace
