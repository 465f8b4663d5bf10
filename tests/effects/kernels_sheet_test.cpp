// Two review sheets of the colourings and of the frames and effect kernels, written as
// "zt-colourings-sheet.png" and "zt-kernels-sheet.png" (see review_sheet.h). Tiles, rows
// first, 200 × 133 each, all on ImageMagick's plasma (seed 7, 600 × 400):
// colourings: plasma; colour filter in Multiply keeping luminosity by methods 0..4; photo
//   filters #85 and #80A; sepia classic; studio sepias 0..4; colorize kinds 0..7; four
//   tones; gradient map; red-eye tint; colour boost; self-blends 0..3; coloured print
// kernels: flat frame, raised frames lit from the right and from the left; Buttonize lit
//   from none, top right, top left, bottom right, bottom left; Splitlight; ripples
//   decreasing, increasing and random; fisheye; thresholds red, green and blue; flips;
//   mirrors (4); relief; tiles plain and coloured; colour and mono noise; mosaic; a canvas
//   enlarged at the centre; borders; a tiled pattern
#include <gtest/gtest.h>

#include <functional>

#include "effects/mypix.h"
#include "effects/photo_filters.h"
#include "platform/random.h"
#include "review_sheet.h"

namespace {

struct TSheet {
    TBitmap plasma;
    std::vector<std::unique_ptr<TBitmap>> tiles;
    TSheet() { LoadMagickPicture(plasma, "convert -seed 7 -size 600x400 plasma:"); }
    void Add(const std::function<void(TBitmap&)>& effect) {
        tiles.push_back(std::make_unique<TBitmap>());
        tiles.back()->Assign(plasma);
        effect(*tiles.back());
        ASSERT_FALSE(tiles.back()->Empty());
    }
};

TEST(ReviewSheets, Colourings) {
    TSheet sheet;
    ASSERT_FALSE(sheet.plasma.Empty());
    const Tmypix pix;
    sheet.Add([](TBitmap&) {});
    for (int32_t method = 0; method <= 4; ++method)
        sheet.Add([&](TBitmap& b) { pix.ApplyColorFilter(b, 0, 0, 600, 400, 0x2090F0, 70, 3, true, method); });
    std::string note, name, colourName;
    TColor used = 0;
    for (const int32_t index : {27, 13})
        sheet.Add([&](TBitmap& b) {
            pix.ApplyPhotoFilter(note, name, colourName, used, b, 0, 0, 600, 400, 80, false, 0, index);
        });
    sheet.Add([&](TBitmap& b) { pix.SepiaClassic(b, 0, 0, 600, 400); });
    for (int32_t kind = 0; kind <= 4; ++kind)
        sheet.Add([&](TBitmap& b) { pix.SepiaStudio(kind, 80, 0, 0, b, 0, 0, 600, 400); });
    for (int32_t kind = 0; kind <= 7; ++kind)
        sheet.Add([&](TBitmap& b) { pix.ColorizeByMode(static_cast<TColorizeKind>(kind), 100, b, 0, 0, 600, 400, 0xC06020); });
    sheet.Add([&](TBitmap& b) { pix.ColorizeFourTones(b, 0, 0, 600, 400, 0x3080D0); });
    std::array<TBGRTriple, 256> map{};
    for (int32_t i = 0; i < 256; ++i)
        map[i] = TBGRTriple{static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i / 2), static_cast<uint8_t>(i)};
    sheet.Add([&](TBitmap& b) { pix.ApplyGradientMap(b, TBlendMode::Normal, 0, 0, 0, 600, 400, map); });
    sheet.Add([&](TBitmap& b) { pix.TintSoftLight(0x404040, b, 150, 100, 450, 300); });
    sheet.Add([&](TBitmap& b) { pix.BoostColors(TBlendMode::Normal, b, 0.5, 0, 0, 600, 400, 80); });
    for (int32_t kind = 0; kind <= 3; ++kind)
        sheet.Add([&](TBitmap& b) { pix.EnhanceBySelfBlend(kind, 70, b, 0, 0, 600, 400); });
    sheet.Add([&](TBitmap& b) { pix.ColoredPrint(b, 0, 0, 600, 400, 40); });
    WriteReviewSheet(sheet.tiles, 6, 200, 133, "zt-colourings-sheet.png");
}

TEST(ReviewSheets, FramesAndKernels) {
    TSheet sheet;
    ASSERT_FALSE(sheet.plasma.Empty());
    Tmypix pix;
    pix.Reseed = [] { SetRandSeed(7); };
    TBitmap texture, tile;
    LoadMagickPicture(tile, "convert -seed 3 -size 40x40 plasma:grey50-grey90");
    texture.SetPixelFormat(pf24bit);
    texture.SetSize(600, 400);
    pix.TilePattern(texture, 0, 0, 600, 400, tile);
    sheet.Add([&](TBitmap& b) { pix.DrawFrame(b, 0x305070, 30, 25, texture, 0.4, TBlendMode::Multiply, false, 0); });
    sheet.Add([&](TBitmap& b) { pix.DrawFrame(b, 0x305070, 30, 25, texture, 0.4, TBlendMode::Multiply, true, 0); });
    sheet.Add([&](TBitmap& b) { pix.DrawFrame(b, 0x305070, 30, 25, texture, 0.4, TBlendMode::Multiply, true, 1); });
    for (int32_t light = 0; light <= 4; ++light)
        sheet.Add([&](TBitmap& b) { pix.Buttonize(b, 0, 0, 600, 400, 40, static_cast<TButtonLight>(light), 0x40C0FF); });
    sheet.Add([&](TBitmap& b) { pix.SplitLight(b, 0, 0, 600, 400, 3, 0.5); });
    sheet.Add([&](TBitmap& b) { pix.RippleSawtooth(b, 12, 0, 0, 600, 400, TRippleDirection::Decreasing); });
    sheet.Add([&](TBitmap& b) { pix.RippleSawtooth(b, 12, 0, 0, 600, 400, TRippleDirection::Increasing); });
    sheet.Add([&](TBitmap& b) { pix.RippleRandom(b, 0, 0, 600, 400, 12); });
    sheet.Add([&](TBitmap& b) { pix.FisheyeDistort(b, 0.55L); });
    sheet.Add([&](TBitmap& b) { pix.ThresholdRed(b, 100, 200, 0, 0, 600, 400); });
    sheet.Add([&](TBitmap& b) { pix.ThresholdGreen(b, 100, 200, 0, 0, 600, 400); });
    sheet.Add([&](TBitmap& b) { pix.ThresholdBlue(b, 100, 200, 0, 0, 600, 400); });
    sheet.Add([&](TBitmap& b) { pix.FlipHorizontal(b); });
    sheet.Add([&](TBitmap& b) { pix.FlipVertical(b); });
    sheet.Add([&](TBitmap& b) { pix.MirrorLeftToRight(b); });
    sheet.Add([&](TBitmap& b) { pix.MirrorRightToLeft(b); });
    sheet.Add([&](TBitmap& b) { pix.MirrorTopToBottom(b); });
    sheet.Add([&](TBitmap& b) { pix.MirrorBottomToTop(b); });
    sheet.Add([&](TBitmap& b) { pix.EmbossOffset(b, 3, 3, 0, 0, 600, 400); });
    sheet.Add([&](TBitmap& b) { pix.Tiles(b, 4, 8, false); });
    sheet.Add([&](TBitmap& b) { SetRandSeed(7); pix.Tiles(b, 4, 8, true); });
    sheet.Add([&](TBitmap& b) { SetRandSeed(7); pix.AddColorNoise(b, 0, 0, 600, 400, 80); });
    sheet.Add([&](TBitmap& b) { SetRandSeed(7); pix.AddMonoNoise(b, 0, 0, 600, 400, 80); });
    sheet.Add([&](TBitmap& b) { pix.Mosaic(b, 20, 0, 0, 600, 400); });
    sheet.Add([&](TBitmap& b) { pix.ResizeCanvasAnchored(b, 700, 460, 2); });
    sheet.Add([&](TBitmap& b) { pix.AddBorders(b, 40, 20, 40, 60, 0x204060); });
    sheet.Add([&](TBitmap& b) { pix.TilePattern(b, 100, 100, 500, 300, tile); });
    WriteReviewSheet(sheet.tiles, 6, 200, 133, "zt-kernels-sheet.png");
}

}  // namespace
