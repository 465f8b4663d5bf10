#include "editing/shape_mask.h"

#include <algorithm>
#include <vector>

#include "editing/document.h"
#include "editing/layer_files.h"
#include "effects/mypix.h"
#include "platform/arith.h"
#include "platform/vcl_bitmap.h"

namespace {

bool HasTexture(const TPaintModeSettings& paint) {
    return paint.Texture != nullptr && !paint.Texture->Empty() && paint.Texture->PixelFormat() == pf24bit;
}

}  // namespace

TShapeApplyResult ApplyShapeMaskTo(TBitmap& picture, const TBitmap& mask, const TRect& box, bool onLayer,
                                   const TPaintModeSettings& paint, const TShapeLayer& layer) {
    if (paint.PaintMode == kPaintTexture && !HasTexture(paint)) return TShapeApplyResult::NoTexture;
    if (picture.PixelFormat() != pf24bit) picture.SetPixelFormat(pf24bit);
    const float p = static_cast<float>(paint.SliderPosition);
    float t = (100 - p) / 100;
    const float intensity = p / 100;
    if (onLayer) t = 0;

    // The box within the picture and the mask.
    const int32_t left = std::max(box.Left, 0), top = std::max(box.Top, 0);
    const int32_t right = std::min({box.Right, picture.Width() - 1, mask.Width() - 1});
    const int32_t bottom = std::min({box.Bottom, picture.Height() - 1, mask.Height() - 1});
    if (left > right || top > bottom) return TShapeApplyResult::Applied;
    const int32_t boxWidth = right - left + 1;
    const bool canSelect = SelectionActive && SelectionMask.Width() >= picture.Width() &&
                           SelectionMask.Height() >= picture.Height();

    // Coverage, 0 fully covered to 255 not covered, row by row over the box.
    std::vector<uint8_t> coverage(static_cast<size_t>(boxWidth) * (bottom - top + 1));
    for (int32_t y = top; y <= bottom; ++y) {
        const uint8_t* m = mask.ScanLine(y);
        const bool mask24 = mask.PixelFormat() == pf24bit;
        for (int32_t x = left; x <= right; ++x) {
            // Only the red byte counts; a grey mask of another layout is read through its first byte.
            const uint8_t v = mask24 ? m[3 * x + 2] : m[x];
            coverage[static_cast<size_t>(y - top) * boxWidth + (x - left)] = static_cast<uint8_t>(255 - v);
        }
    }

    if (layer.Bitmap != nullptr && !layer.Bitmap->Empty()) {
        TBitmap& l = *layer.Bitmap;
        PixelLibrary().CompositeLayer32(picture, l, 0, layer.Position.X, layer.Position.Y, 0, TBlendMode::Normal,
                                        false);
        if (onLayer && l.PixelFormat() == pf32bit)
            for (int32_t y = top; y <= bottom; ++y) {
                const int32_t ly = y - layer.Position.Y;
                if (ly < 0 || ly >= l.Height()) continue;
                uint8_t* row = l.ScanLine(ly);
                for (int32_t x = left; x <= right; ++x) {
                    const int32_t lx = x - layer.Position.X;
                    if (lx < 0 || lx >= l.Width()) continue;
                    if (canSelect && SelectionMask[x][y] == 0) continue;
                    const int32_t v = 255 - coverage[static_cast<size_t>(y - top) * boxWidth + (x - left)];
                    uint8_t& a = row[4 * lx + 3];
                    a = static_cast<uint8_t>(std::min<int32_t>(a, Round(255 - (1 - static_cast<long double>(t)) * v)));
                }
            }
    }

    TBitmap old;
    old.Assign(picture);
    const TRect clip{left, top, right + 1, bottom + 1};
    const bool region = IsRegionEffectMode(paint.PaintMode);
    if (region)
        ApplyRegionEffect(picture, paint,
                          paint.PaintMode == kPaintGlobalGradient
                              ? TRect{WorkAreaLeft, WorkAreaTop, WorkAreaRight, WorkAreaBottom}
                              : clip,
                          clip);

    for (int32_t y = top; y <= bottom; ++y) {
        uint8_t* row = picture.ScanLine(y);
        const uint8_t* oldRow = old.ScanLine(y);
        const uint8_t* cov = coverage.data() + static_cast<size_t>(y - top) * boxWidth;
        for (int32_t x = left; x <= right; ++x) {
            const uint8_t level = cov[x - left];
            const bool outside = x < WorkAreaLeft || x >= WorkAreaRight || y < WorkAreaTop || y >= WorkAreaBottom ||
                                 (canSelect && SelectionMask[x][y] == 0);
            uint8_t* px = row + 3 * x;
            const uint8_t* o = oldRow + 3 * x;
            if (outside) {
                std::copy_n(o, 3, px);
                continue;
            }
            if (!region && level == 255) continue;
            const float m = level / 255.0f;
            const float k = t + (1 - t) * m;
            const float e = (1 - m) * intensity;
            if (region) {
                const long double kk = k;
                for (int c = 0; c < 3; ++c) px[c] = static_cast<uint8_t>(Round((1 - kk) * px[c] + kk * o[c]));
                continue;
            }
            int32_t R = o[2], G = o[1], B = o[0];
            TRecolorAmounts amounts;
            amounts.Transparency = Round(static_cast<long double>(k) * 100);
            amounts.GradientTransparency = amounts.Transparency;
            amounts.Strength = e;
            amounts.Rounding = TChangeRounding::RoundChange;
            RecolorPixel(paint, amounts, x, y, R, G, B);
            px[0] = static_cast<uint8_t>(B);
            px[1] = static_cast<uint8_t>(G);
            px[2] = static_cast<uint8_t>(R);
        }
    }
    return TShapeApplyResult::Applied;
}

TShapeApplyResult ApplyShapeMask(const TBitmap& mask, const TRect& box, bool onLayer,
                                 const TPaintModeSettings& paint) {
    if (paint.PaintMode == kPaintTexture && !HasTexture(paint)) return TShapeApplyResult::NoTexture;
    TBitmap layerBitmap;
    TShapeLayer layer;
    const bool imageLayer = LayerCount > 0 && CurrentLayer > 0 && CurrentLayer <= kLayerSlots;
    if (imageLayer) {
        LoadLayerBitmap(false, CurrentLayer, layerBitmap);
        layer.Bitmap = &layerBitmap;
        layer.Position = {LayerX[CurrentLayer], LayerY[CurrentLayer]};
    }
    const TShapeApplyResult result = ApplyShapeMaskTo(BackgroundBitmap, mask, box, onLayer, paint, layer);
    if (imageLayer && onLayer) SaveLayerBitmap(CurrentLayer, layerBitmap);
    return result;
}
