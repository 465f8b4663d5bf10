#include "editing/shape_mask.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "editing/document.h"
#include "editing/layer_files.h"
#include "effects/mypix.h"
#include "imaging/parallel_rows.h"
#include "platform/arith.h"
#include "platform/vcl_bitmap.h"

namespace {

bool HasTexture(const TPaintModeSettings& paint) {
    return paint.Texture != nullptr && !paint.Texture->Empty() && paint.Texture->PixelFormat() == pf24bit;
}

// The layer's row at picture row y under the shape: each transparency byte becomes at most
// 255 less the mask (the paint on a layer is never weakened), where the selection allows;
// cover points at the mask's red bytes, step bytes apart.
void MakeLayerOpaque(TBitmap& layer, TPoint at, int32_t y, int32_t left, int32_t right, const uint8_t* cover,
                     ptrdiff_t step, bool canSelect) {
    const int32_t ly = y - at.Y;
    if (ly < 0 || ly >= layer.Height()) return;
    const int32_t x0 = std::max(left, at.X), x1 = std::min(right, at.X + layer.Width() - 1);
    uint8_t* row = layer.ScanLine(ly);
    for (int32_t x = x0; x <= x1; ++x) {
        const uint8_t v = cover[step * x];
        if (v == 0 || (canSelect && SelectionMask[x][y] == 0)) continue;
        uint8_t& a = row[4 * (x - at.X) + 3];
        a = std::min<uint8_t>(a, static_cast<uint8_t>(255 - v));
    }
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

    // Coverage, 0 fully covered to 255 not covered: 255 less the mask's red byte (a grey
    // mask of another layout is read through its first byte).
    const bool mask24 = mask.PixelFormat() == pf24bit;
    const auto coverageRow = [&](int32_t y) { return mask.ScanLine(y) + (mask24 ? 2 : 0); };
    const ptrdiff_t coverageStep = mask24 ? 3 : 1;

    // Everything a pixel's coverage decides, worked out once per level: the paint's
    // transparency and strength.
    std::array<float, 256> transparencyOf{};
    std::array<int32_t, 256> percentOf{};
    std::array<float, 256> strengthOf{};
    for (int32_t level = 0; level < 256; ++level) {
        const float m = level / 255.0f;
        const float k = t + (1 - t) * m;
        transparencyOf[static_cast<size_t>(level)] = k;
        percentOf[static_cast<size_t>(level)] = Round(static_cast<long double>(k) * 100);
        strengthOf[static_cast<size_t>(level)] = (1 - m) * intensity;
    }

    // With alpha editing the layer is made opaque under the shape, row by row with the paint.
    TBitmap* alphaLayer = nullptr;
    if (layer.Bitmap != nullptr && !layer.Bitmap->Empty()) {
        TBitmap& l = *layer.Bitmap;
        PixelLibrary().CompositeLayer32(picture, l, 0, layer.Position.X, layer.Position.Y, 0, TBlendMode::Normal,
                                        false);
        alphaLayer = onLayer && l.PixelFormat() == pf32bit ? &l : nullptr;
    }

    const bool region = IsRegionEffectMode(paint.PaintMode);
    // The old pixels of the box, row by row: only the region effects write before they blend.
    const size_t oldRowBytes = static_cast<size_t>(3 * boxWidth);
    std::vector<uint8_t> old;
    const TRect clip{left, top, right + 1, bottom + 1};
    if (region) {
        old.resize(oldRowBytes * (bottom - top + 1));
        for (int32_t y = top; y <= bottom; ++y)
            std::memcpy(old.data() + (y - top) * oldRowBytes, picture.ScanLine(y) + 3 * left, oldRowBytes);
        ApplyRegionEffect(picture, paint,
                          paint.PaintMode == kPaintGlobalGradient
                              ? TRect{WorkAreaLeft, WorkAreaTop, WorkAreaRight, WorkAreaBottom}
                              : clip,
                          clip);
    }
    // Pixels of one colour under one coverage come out alike, except in texture mode, which
    // depends on where the pixel is: the last result is kept for the next pixel. Each pixel
    // depends on nothing but its own old value, so bands of rows go to the cores.
    const bool memo = paint.PaintMode != kPaintTexture;
    parallel_rows::ForEachBand(top, bottom + 1, 3 * static_cast<int64_t>(boxWidth), true, [&](int64_t first, int64_t last) {
        uint64_t lastKey = ~uint64_t{0};
        uint8_t lastOut[3] = {0, 0, 0};
        TRecolorAmounts amounts;
        amounts.Rounding = TChangeRounding::RoundChange;
        for (int32_t y = static_cast<int32_t>(first); y < last; ++y) {
            if (alphaLayer != nullptr) MakeLayerOpaque(*alphaLayer, layer.Position, y, left, right, coverageRow(y),
                                                       coverageStep, canSelect);
            uint8_t* row = picture.ScanLine(y);
            const uint8_t* cov = coverageRow(y);
            const bool rowOutside = y < WorkAreaTop || y >= WorkAreaBottom;
            if (!region) {
                // Each pixel on its own, where the shape covers it and the work area and
                // the selection let it change; nothing else is touched.
                if (rowOutside) continue;
                const int32_t xEnd = std::min(right, WorkAreaRight - 1);
                for (int32_t x = std::max(left, WorkAreaLeft); x <= xEnd; ++x) {
                    const uint8_t v = cov[coverageStep * x];
                    if (v == 0 || (canSelect && SelectionMask[x][y] == 0)) continue;
                    const uint8_t level = static_cast<uint8_t>(255 - v);
                    uint8_t* px = row + 3 * x;
                    const uint64_t key =
                        uint64_t{level} | uint64_t{px[0]} << 8 | uint64_t{px[1]} << 16 | uint64_t{px[2]} << 24;
                    if (memo && key == lastKey) {
                        std::copy_n(lastOut, 3, px);
                        continue;
                    }
                    int32_t R = px[2], G = px[1], B = px[0];
                    amounts.Transparency = percentOf[level];
                    amounts.GradientTransparency = amounts.Transparency;
                    amounts.Strength = strengthOf[level];
                    RecolorPixel(paint, amounts, x, y, R, G, B);
                    px[0] = static_cast<uint8_t>(B);
                    px[1] = static_cast<uint8_t>(G);
                    px[2] = static_cast<uint8_t>(R);
                    if (memo) {
                        std::copy_n(px, 3, lastOut);
                        lastKey = key;
                    }
                }
                continue;
            }
            // The region effects: the effect mixed with the old pixel by coverage, and the old
            // pixel back wherever the work area or the selection keeps it.
            const uint8_t* oldRow = old.data() + (y - top) * oldRowBytes;
            for (int32_t x = left; x <= right; ++x) {
                const uint8_t level = static_cast<uint8_t>(255 - cov[coverageStep * x]);
                uint8_t* px = row + 3 * x;
                const uint8_t* o = oldRow + 3 * (x - left);
                if (rowOutside || x < WorkAreaLeft || x >= WorkAreaRight || (canSelect && SelectionMask[x][y] == 0)) {
                    std::copy_n(o, 3, px);
                    continue;
                }
                const uint64_t key = uint64_t{level} | uint64_t{px[0]} << 8 | uint64_t{px[1]} << 16 |
                                     uint64_t{px[2]} << 24 | uint64_t{o[0]} << 32 | uint64_t{o[1]} << 40 |
                                     uint64_t{o[2]} << 48;
                if (key != lastKey) {
                    const long double kk = transparencyOf[level];
                    for (int c = 0; c < 3; ++c) lastOut[c] = static_cast<uint8_t>(Round((1 - kk) * px[c] + kk * o[c]));
                    lastKey = key;
                }
                std::copy_n(lastOut, 3, px);
            }
        }
    });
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
