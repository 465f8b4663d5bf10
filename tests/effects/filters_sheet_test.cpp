// A before/after sheet of the neighbourhood filters, noise removals, relief and texture
// effects, strokes, soften, erosion and the vignette, written as "zt-filters-sheet.png" into
// the temporary folder (or ZT_SHEET_DIR) for a person to look at. Tiles, rows first:
//   row 1: plasma, noisy plasma, median, minimum, maximum, soft blur 100
//   row 2: Sharpen (base 40, amount 60), Trace, Remove Noise kinds 0 and 3, pixel noise, chroma noise
//   row 3: luminance noise (JPEG artefacts), Glass, Plasma (glass on a blur), Pixel Shifting
//          (Difference), Bumping, 3D Bevel
//   row 4: Make Seamless 40 % tiled 2 × 2, checkerboard, Apply Texture (Overlay), Paper Canvas,
//          brush-mask stroke, Soft 100
//   row 5: Erosion 60, Dissolvence vignette over white
#include <cstdlib>
#include <cstring>

#include "effects/mypix.h"
#include "effects_oracle.h"
#include "imaging/resample.h"

namespace {

// The sheet is built from lambdas that each fill one bitmap, mostly with a copy of the plasma or
// its noisy twin, and apply an effect to it. The bitmaps stay in a vector in the order of the add
// calls, which fixes both their place in the grid and the indices used by the check at the end.
// They are then shrunk, copied into one large bitmap and converted to PNG. Load makes the source
// pictures with ImageMagick, through a folder that is deleted as soon as the pixels are in the
// bitmap.
void Load(TBitmap& bitmap, const std::string& command) {
    TTestFolder folder;
    // The / of TTestFolder binds tighter than +, so the path is complete before it is joined to
    // the command. The depth of 8 matters because ReadPnmFile returns an empty picture unless the
    // maximum value is 255.
    RunTool("convert", "imagemagick", command + " -depth 8 ppm:" + folder / "p.ppm");
    BitmapFromPnm(ReadPnmFile(folder / "p.ppm"), bitmap);
}

TEST(FiltersSheet, RendersBeforeAndAfter) {
    const Tmypix pix;
    // W and H must match the 600x400 in the commands below, since they are passed to the effects
    // as the rectangle's right and bottom.
    constexpr int32_t kTileW = 200, kTileH = 133, kColumns = 6, W = 600, H = 400;
    std::vector<std::unique_ptr<TBitmap>> tiles;
    TBitmap plasmaPicture, noisyPicture, texture;
    Load(plasmaPicture, "convert -seed 7 -size 600x400 plasma: -blur 0x2");
    // The same first seed gives the same plasma as above, so the two pictures differ only by the
    // noise.
    Load(noisyPicture, "convert -seed 7 -size 600x400 plasma: -blur 0x2 -seed 3 -attenuate 2 +noise Gaussian");
    Load(texture, "convert -seed 5 -size 48x48 plasma:grey50-grey80 -colorspace gray -colorspace sRGB");
    auto plasma = [&](TBitmap& b) { b.Assign(plasmaPicture); };
    auto noisy = [&](TBitmap& b) { b.Assign(noisyPicture); };
    // The lambda is run before add returns, so callers may capture loop variables and locals by
    // reference.
    auto add = [&](const std::function<void(TBitmap&)>& make) {
        tiles.push_back(std::make_unique<TBitmap>());
        make(*tiles.back());
        ASSERT_FALSE(tiles.back()->Empty());
    };
    add(plasma);
    add(noisy);
    // Mode 0 is the median and lands at index 2, right after the noisy picture at index 1; the
    // check at the end relies on both places.
    for (int32_t mode = 0; mode <= 2; ++mode) add([&](TBitmap& b) { noisy(b); pix.RankFilter3x3(mode, 100, b, 0, 0, W, H); });
    add([&](TBitmap& b) { noisy(b); pix.SoftBlur(b, 100, 0, 0, W, H); });
    add([&](TBitmap& b) { plasma(b); pix.SharpenAdaptive(b, 0, 0, W, H, 40, 60); });
    add([&](TBitmap& b) { plasma(b); pix.TraceEdges(b, 0, 0, W, H, 80, 3, 2); });
    add([&](TBitmap& b) { noisy(b); pix.RemoveNoise(b, 0, 0, W, H, 0); });
    add([&](TBitmap& b) { noisy(b); pix.RemoveNoise(b, 0, 0, W, H, 3); });
    add([&](TBitmap& b) { noisy(b); pix.RemovePixelNoise(b, 0, 0, W, H, 3, true); });
    add([&](TBitmap& b) { noisy(b); pix.RemoveChromaNoise(b, 0, 0, W, H); });
    add([&](TBitmap& b) { noisy(b); pix.RemoveJpegArtifacts(b, 0, 0, W, H); });
    add([&](TBitmap& b) { plasma(b); pix.GlassDisplace(b, 0, 0, W, H, 10, 70); });
    add([&](TBitmap& b) { plasma(b); pix.GaussianBlurRect(b, 6, 0, 0, W, H); pix.GlassDisplace(b, 0, 0, W, H, 12, 60); });
    add([&](TBitmap& b) { plasma(b); pix.BlendWithShiftedCopy(static_cast<int32_t>(TBlendMode::Difference), 6, 4, b, 0, 0, W, H, 0); });
    add([&](TBitmap& b) { plasma(b); pix.BlendWithShiftedCopy(100, 3, 3, b, 0, 0, W, H, 2); });
    add([&](TBitmap& b) {
        plasma(b);
        TBitmap relief;
        pix.BuildBevelReliefMap(relief, b, 6, 6, 50);
        pix.AddReliefShading(b, relief, TReliefDirection::Lighten, 40);
    });
    // Four copies side by side bring opposite edges together, so a visible seam would show in the
    // middle of the tile. For tx = 1, ty = 0 the copy goes to 600, 0, 1200, 400.
    add([&](TBitmap& b) {
        TBitmap one;
        plasma(one);
        pix.MakeSeamless(one, 40);
        b.SetPixelFormat(pf24bit);
        b.SetSize(one.Width() * 2, one.Height() * 2);
        for (int32_t ty = 0; ty < 2; ++ty)
            for (int32_t tx = 0; tx < 2; ++tx) pix.CopyRectClipped(one, b, {tx * one.Width(), ty * one.Height(), (tx + 1) * one.Width(), (ty + 1) * one.Height()}, {0, 0});
    });
    add([&](TBitmap& b) { plasma(b); pix.DrawCheckerboard(b, 50, 50, 550, 350, -1); });
    add([&](TBitmap& b) { plasma(b); pix.BlendTiledTexture(static_cast<int32_t>(TBlendMode::Overlay), b, texture, 80, 0, 0, W, H); });
    add([&](TBitmap& b) {
        plasma(b);
        // PaperCanvas gets its own copy, so the texture stays as loaded for the brush stroke
        // below.
        TBitmap paper;
        paper.Assign(texture);
        pix.PaperCanvas(b, paper, 60, 0, 0, W, H, 2, 2);
    });
    add([&](TBitmap& b) {
        FillBitmap(b, pf24bit, W, H, [](int32_t, int32_t, int32_t) { return 0; });
        TBitmap brush;
        // The mask is 0 at its centre (15, 15) and rises by 17 per pixel of distance: (18, 19) is
        // 5 away and gives 85. It reaches 255 at distance 15, and the corners, about 21 away, are
        // held there by the min.
        FillBitmap(brush, pf24bit, 31, 31, [](int32_t x, int32_t y, int32_t) {
            return std::min(255, static_cast<int32_t>(std::hypot(x - 15, y - 15) * 17));
        });
        std::vector<TPoint> path(25);
        pix.RotatedEllipsePoints(path, 24, 300, 200, 220, 120, 20);
        pix.StrokePathWithBrushMask(path, 6, 1, brush, true, texture, b);
    });
    add([&](TBitmap& b) { noisy(b); pix.Soften(b, 0, 0, W, H, 100); });
    add([&](TBitmap& b) { plasma(b); pix.ErosionEffect(2, b, 0, 0, W, H, 60); });
    add([&](TBitmap& b) {
        FillBitmap(b, pf24bit, W, H, [](int32_t, int32_t, int32_t) { return 255; });
        pix.BlendVignette(plasmaPicture, b, 0, 0, 0, 0, W, H, 0, 100, TBlendMode::Normal);
    });

    // Rounds up so that a partly filled last row still gets its space: 26 tiles give 31 / 6 = 5
    // rows.
    const int32_t rows = (static_cast<int32_t>(tiles.size()) + kColumns - 1) / kColumns;
    TBitmap sheet;
    sheet.SetPixelFormat(pf24bit);
    sheet.SetSize(kColumns * kTileW, rows * kTileH);
    for (size_t i = 0; i < tiles.size(); ++i) {
        TBitmap& t = *tiles[i];
        // This shrinks the stored tile itself, so everything after the loop sees the small
        // version. The 4 pixels taken off each side length leave a 2 pixel margin around a
        // full-size tile.
        pix.FitIntoBox(t, kTileW - 4, kTileH - 4, false, clWhite, rfTriangle);
        // Tile 13 falls in column 1 of row 2, counted from 0, so it starts at x = 202, y = 268.
        const int32_t x0 = static_cast<int32_t>(i % kColumns) * kTileW + 2, y0 = static_cast<int32_t>(i / kColumns) * kTileH + 2;
        pix.CopyRectClipped(t, sheet, {x0, y0, x0 + t.Width(), y0 + t.Height()}, {0, 0});
    }
    const char* dir = std::getenv("ZT_SHEET_DIR");
    // An unset and an empty variable both lead to the temporary folder. The PNG goes there and not
    // into the work folder, which is deleted with its PPM when the test ends.
    const std::string folder = dir && *dir ? std::string(dir) + "/" : SystemTempFolder();
    TTestFolder work;
    WritePnmFile(PpmFromBitmap(sheet), work / "sheet.ppm");
    RunTool("convert", "imagemagick", "convert " + work / "sheet.ppm" + " '" + folder + "zt-filters-sheet.png'");
    // The median calms the noise: fewer distinct neighbours differ strongly.
    const auto roughness = [](const TBitmap& b) {
        // Adds up the green steps between horizontal neighbours, so a row of 10, 50, 20 counts 40
        // + 30 = 70. The bytes are promoted to int before the subtraction, so a falling step does
        // not wrap.
        int64_t sum = 0;
        for (int32_t y = 0; y < b.Height(); ++y)
            for (int32_t x = 1; x < b.Width(); ++x) sum += std::abs(At(b, x, y, 1) - At(b, x - 1, y, 1));
        return sum;
    };
    // These are plain sums, not means, so the comparison needs tiles of equal size; both come from
    // the same noisy picture and went through the same fitting.
    EXPECT_LT(roughness(*tiles[2]), roughness(*tiles[1]));
}

}  // namespace
