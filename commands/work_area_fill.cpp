/*
 * Cuts the work area to the target's own pixels and paints that part with a colour, a gradient or
 * a tiled texture. FillArea takes its rectangle as given, so an empty one has to be dropped
 * beforehand, which the nullopt result makes possible. The texture branch first goes through
 * PrepareFillTexture, which replaces an empty texture by a black tile.
 */
#include "commands/work_area_fill.h"

#include <algorithm>

#include "editing/brush_masks.h"
#include "editing/document.h"
#include "platform/vcl_bitmap.h"

std::optional<TRect> LayerFillRectangle(const TRect& workArea, TPoint layerPos, TPictureSize layerSize) {
    // Subtracting the position moves the area into layer pixels: an area from X 50 to 200 over a
    // 100 wide layer at 80 becomes -30 to 120, cut to 0 to 100.
    const TRect r{std::max(0, workArea.Left - layerPos.X), std::max(0, workArea.Top - layerPos.Y),
                  std::min(layerSize.Width, workArea.Right - layerPos.X),
                  std::min(layerSize.Height, workArea.Bottom - layerPos.Y)};
    if (r.Right <= r.Left || r.Bottom <= r.Top) return std::nullopt;
    return r;
}

std::optional<TRect> BackgroundFillRectangle(const TRect& workArea, TPictureSize picture) {
    return LayerFillRectangle(workArea, TPoint{0, 0}, picture);
}

void PrepareFillTexture(TBitmap& texture, const TAreaFillSettings& settings) {
    PrepareTextureBitmap(texture, settings.TextureFile, settings.TextureInverted, settings.TextureColored);
    if (texture.Width() <= 0 || texture.Height() <= 0) {
        // A fresh 24-bit bitmap is black.
        texture.SetPixelFormat(pf24bit);
        texture.SetSize(100, 100);
        // A row is 100 pixels of 3 bytes, so 300 must follow the width set above.
        for (int32_t y = 0; y < 100; ++y) std::fill_n(texture.ScanLine(y), 300, uint8_t{0});
    }
}

void FillArea(TBitmap& picture, const TRect& r, TAreaFill kind, const TAreaFillSettings& settings) {
    const Tmypix& pix = PixelLibrary();
    switch (kind) {
    case TAreaFill::Color:
        pix.ApplyColorFilter(picture, r.Left, r.Top, r.Right, r.Bottom, settings.Color, 100,
                             static_cast<int32_t>(TBlendMode::Normal), false, 0);
        break;
    case TAreaFill::Gradient:
        // Without a gradient the picture stays untouched.
        if (!settings.Gradient) return;
        pix.FillMultiGradient(picture, r, r, *settings.Gradient, settings.GradientCenter, settings.GradientAngle,
                              settings.GradientBlendMode, TGradientInterpolation::Straight, settings.GradientType);
        break;
    case TAreaFill::Texture: {
        TBitmap texture;
        PrepareFillTexture(texture, settings);
        pix.TilePattern(picture, r.Left, r.Top, r.Right, r.Bottom, texture);
        break;
    }
    }
}
