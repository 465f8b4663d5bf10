#include "editing/view_composition.h"

#include <algorithm>
#include <cstring>

#include "editing/document.h"
#include "editing/layer_files.h"
#include "effects/mypix.h"
#include "platform/arith.h"

int64_t LivePreviewMinPixels = 4'000'000;

namespace {

// Nearest-neighbour reduction of a 32-bit picture, the transparency byte included.
void ReduceNearest32(const TBitmap& source, TBitmap& target, int32_t width, int32_t height) {
    target.SetPixelFormat(pf32bit);
    target.SetSize(width, height);
    const int32_t sw = source.Width(), sh = source.Height();
    std::vector<int32_t> column(static_cast<size_t>(width));
    for (int32_t x = 0; x < width; ++x)
        column[static_cast<size_t>(x)] = std::min(sw - 1, static_cast<int32_t>(int64_t{x} * sw / width));
    for (int32_t y = 0; y < height; ++y) {
        const auto* from = reinterpret_cast<const uint32_t*>(
            source.ScanLine(std::min(sh - 1, static_cast<int32_t>(int64_t{y} * sh / height))));
        auto* to = reinterpret_cast<uint32_t*>(target.ScanLine(y));
        for (int32_t x = 0; x < width; ++x) to[x] = from[column[static_cast<size_t>(x)]];
    }
}

}  // namespace

bool TViewComposition::Fits(double zoom) {
    if (!PictureLoaded || zoom <= 0 || zoom >= 1.0) return false;
    if (int64_t{BackgroundBitmap.Width()} * BackgroundBitmap.Height() < LivePreviewMinPixels) return false;
    for (int32_t t = 1; t <= TextLayerCount && t <= kTextLayerSlots; ++t)
        if (TextLayerVisible[t]) return false;
    return true;
}

void TViewComposition::Clear() {
    fBackground.SetSize(0, 0);
    fLayers.clear();
}

bool TViewComposition::Compose(const TRect& source, int32_t width, int32_t height, bool smooth, TBitmap& out) {
    const int32_t sw = source.Right - source.Left, sh = source.Bottom - source.Top;
    if (width < 1 || height < 1 || sw < 1 || sh < 1 || BackgroundBitmap.Empty()) return false;
    Tmypix& pix = PixelLibrary();
    if (fBackground.Empty() || !(source == fSource) || width != fWidth || height != fHeight || smooth != fSmooth ||
        fPictureWidth != BackgroundBitmap.Width() || fPictureHeight != BackgroundBitmap.Height()) {
        Clear();
        fSource = source;
        fWidth = width;
        fHeight = height;
        fSmooth = smooth;
        fPictureWidth = BackgroundBitmap.Width();
        fPictureHeight = BackgroundBitmap.Height();
        fBackground.SetPixelFormat(pf24bit);
        fBackground.SetSize(width, height);
        // The background reduced exactly as the view reduces the full composition.
        pix.StretchRectInto(smooth, BackgroundBitmap, fBackground, source, {0, 0, width, height});
    }
    const long double fx = static_cast<long double>(width) / sw, fy = static_cast<long double>(height) / sh;
    while (fLayers.size() <= static_cast<size_t>(std::max(LayerCount, 0))) fLayers.push_back(std::make_unique<TReducedLayer>());
    CopyBitmapInto(fBackground, out);
    for (int32_t i = 1; i <= LayerCount && i <= kLayerSlots; ++i) {
        if (!LayerVisible[i]) continue;
        TReducedLayer& reduced = *fLayers[static_cast<size_t>(i)];
        const TMemoryStream* stream = LayerCacheHasBitmap(i) ? LayerCache[i].Bitmap.get() : nullptr;
        if (reduced.Picture.Empty() || !stream || stream != reduced.Stream) {
            TBitmap layer;
            LoadLayerBitmap(false, i, layer);
            if (layer.PixelFormat() != pf32bit || layer.Empty()) return false;
            const int32_t w = std::max(1, Round(layer.Width() * fx)), h = std::max(1, Round(layer.Height() * fy));
            if (smooth) {
                pix.ResizeBilinear32(layer, w, h);
                reduced.Picture.Assign(layer);
            } else {
                ReduceNearest32(layer, reduced.Picture, w, h);
            }
            reduced.Width = layer.Width();
            reduced.Height = layer.Height();
            // Only a layer the cache holds is known unchanged at the next step.
            reduced.Stream = LayerCacheHasBitmap(i) ? LayerCache[i].Bitmap.get() : nullptr;
        }
        pix.CompositeLayer32(out, reduced.Picture, LayerTransparency[i], Round((LayerX[i] - source.Left) * fx),
                             Round((LayerY[i] - source.Top) * fy), 0, static_cast<TBlendMode>(LayerBlendMode[i]),
                             true);
    }
    out.Changed();
    return true;
}
