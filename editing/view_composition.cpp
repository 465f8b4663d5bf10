#include "editing/view_composition.h"

#include <algorithm>
#include <cstring>

#include "editing/document.h"
#include "editing/layer_files.h"
#include "effects/mypix.h"
#include "effects/resize_rows.h"
#include "imaging/parallel_rows.h"
#include "platform/arith.h"

int64_t LivePreviewMinPixels = 4'000'000;

namespace {

// Nearest-neighbour reduction of 32-bit rows, the transparency byte included.
void ReduceNearest32(const TPixelRows& source, TBitmap& target, int32_t width, int32_t height) {
    target.SetPixelFormat(pf32bit);
    target.SetSize(width, height);
    const int32_t sw = source.Width, sh = source.Height;
    std::vector<int32_t> column(static_cast<size_t>(width));
    for (int32_t x = 0; x < width; ++x)
        column[static_cast<size_t>(x)] = std::min(sw - 1, static_cast<int32_t>(int64_t{x} * sw / width));
    parallel_rows::ForEachBand(0, height, 4 * int64_t{width}, true, [&](int64_t y0, int64_t y1) {
        for (int32_t y = static_cast<int32_t>(y0); y < y1; ++y) {
            const auto* from = reinterpret_cast<const uint32_t*>(
                source.Row(std::min(sh - 1, static_cast<int32_t>(int64_t{y} * sh / height))));
            auto* to = reinterpret_cast<uint32_t*>(target.ScanLine(y));
            for (int32_t x = 0; x < width; ++x) to[x] = from[column[static_cast<size_t>(x)]];
        }
    });
}

// The reduced picture of image layer i at the scales fx, fy: read from the layer cache's
// rows where it holds the layer, so that no copy of the full layer is made. False when the
// layer is not a 32-bit picture.
bool ReduceLayer(int32_t i, long double fx, long double fy, bool smooth, TBitmap& reduced) {
    TBitmap loaded;
    TPixelRows rows;
    if (!LayerCacheHasBitmap(i) || !LayerStreamRows(*LayerCache[i].Bitmap, rows)) {
        LoadLayerBitmap(false, i, loaded);
        if (loaded.PixelFormat() != pf32bit || loaded.Empty()) return false;
        rows = {loaded.ScanLine(0), loaded.RowLength(), loaded.Width(), loaded.Height()};
    }
    const int32_t w = std::max(1, Round(rows.Width * fx)), h = std::max(1, Round(rows.Height * fy));
    if (smooth && w >= 3 && h >= 3)
        ResizeBilinear32Rows(rows, reduced, w, h);
    else
        ReduceNearest32(rows, reduced, w, h);
    return true;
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

TViewComposition& LiveViewComposition() {
    static TViewComposition composition;
    return composition;
}

void TViewComposition::Prepare(const TRect& source, int32_t width, int32_t height, bool smooth) {
    if (!Reduce(source, width, height, smooth)) Clear();
}

bool TViewComposition::Reduce(const TRect& source, int32_t width, int32_t height, bool smooth) {
    const int32_t sw = source.Right - source.Left, sh = source.Bottom - source.Top;
    if (width < 1 || height < 1 || sw < 1 || sh < 1 || BackgroundBitmap.Empty()) return false;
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
        PixelLibrary().StretchRectInto(smooth, BackgroundBitmap, fBackground, source, {0, 0, width, height});
    }
    const long double fx = static_cast<long double>(width) / sw, fy = static_cast<long double>(height) / sh;
    while (fLayers.size() <= static_cast<size_t>(std::max(LayerCount, 0))) fLayers.push_back(std::make_unique<TReducedLayer>());
    for (int32_t i = 1; i <= LayerCount && i <= kLayerSlots; ++i) {
        if (!LayerVisible[i]) continue;
        TReducedLayer& reduced = *fLayers[static_cast<size_t>(i)];
        const TMemoryStream* stream = LayerCacheHasBitmap(i) ? LayerCache[i].Bitmap.get() : nullptr;
        if (reduced.Picture.Empty() || !stream || stream != reduced.Stream) {
            if (!ReduceLayer(i, fx, fy, smooth, reduced.Picture)) return false;
            // Only a layer the cache holds is known unchanged at the next step.
            reduced.Stream = LayerCacheHasBitmap(i) ? LayerCache[i].Bitmap.get() : nullptr;
        }
    }
    return true;
}

bool TViewComposition::Compose(const TRect& source, int32_t width, int32_t height, bool smooth, TBitmap& out) {
    if (!Reduce(source, width, height, smooth)) return false;
    const int32_t sw = source.Right - source.Left, sh = source.Bottom - source.Top;
    const long double fx = static_cast<long double>(width) / sw, fy = static_cast<long double>(height) / sh;
    CopyBitmapInto(fBackground, out);
    for (int32_t i = 1; i <= LayerCount && i <= kLayerSlots; ++i) {
        if (!LayerVisible[i]) continue;
        PixelLibrary().CompositeLayer32(out, fLayers[static_cast<size_t>(i)]->Picture, LayerTransparency[i],
                                        Round((LayerX[i] - source.Left) * fx), Round((LayerY[i] - source.Top) * fy), 0,
                                        static_cast<TBlendMode>(LayerBlendMode[i]), true);
    }
    out.Changed();
    return true;
}
