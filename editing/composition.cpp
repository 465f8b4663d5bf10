#include "editing/composition.h"

#include "editing/document.h"
#include "editing/layer_files.h"
#include "effects/mypix.h"

#include <algorithm>
#include <vector>

TBitmap& ComposedPicture() {
    if (LayerCount <= 0 && TextLayerCount <= 0) return BackgroundBitmap;
    return ComposedBitmap.Empty() ? BackgroundBitmap : ComposedBitmap;
}

void ComposeProjectPicture() {
    if (LayerCount <= 0 && TextLayerCount <= 0) {
        ComposedBitmap.SetSize(0, 0);
        return;
    }
    ComposeImageLayers(ComposedBitmap);
    ComposeTextLayers(ComposedBitmap, -1, -1);
}

void ComposeImageLayers(TBitmap& bitmap) {
    CopyBitmapInto(BackgroundBitmap, bitmap);
    if (bitmap.PixelFormat() != pf24bit) bitmap.SetPixelFormat(pf24bit);
    Tmypix& pix = PixelLibrary();
    TBitmap layer;
    for (int32_t i = 1; i <= LayerCount && i <= kLayerSlots; ++i) {
        GetLayerBitmapSize(i, LayerWidth[i], LayerHeight[i]);
        if (!LayerVisible[i]) continue;
        const bool cached = LayerCache[i].Valid != 0;
        TPixelRows rows;
        if (cached && LayerCacheHasBitmap(i) && LayerStreamRows(*LayerCache[i].Bitmap, rows)) {
            // Drawn straight from the cache's rows: a copy of a large layer into fresh memory
            // on every composition costs more than drawing it.
            pix.CompositeLayer32Over(bitmap, bitmap, rows, LayerTransparency[i], LayerX[i], LayerY[i],
                                     static_cast<TBlendMode>(LayerBlendMode[i]), true);
            continue;
        }
        LoadLayerBitmap(false, i, layer);
        if (layer.PixelFormat() != pf32bit) continue;  // layer files are written 32-bit
        if (!cached) {
            TBitmap thumbnail;
            int32_t w = 0, h = 0;
            ThumbnailSize(layer.Width(), layer.Height(), kThumbnailBoxWidth, kThumbnailBoxHeight, w, h);
            // Made from the layer in place: a copy of a large layer only to shrink it costs
            // more than the shrinking.
            if (w != layer.Width() || h != layer.Height())
                pix.ResizeBilinear32Into(layer, thumbnail, w, h);
            else
                CopyBitmapInto(layer, thumbnail);
            StoreLayerInCache(i, &layer, &thumbnail);
        }
        pix.CompositeLayer32(bitmap, layer, LayerTransparency[i], LayerX[i], LayerY[i], 0,
                             static_cast<TBlendMode>(LayerBlendMode[i]), true);
        // Only one layer picture is held at a time.
        layer.SetSize(0, 0);
    }
    bitmap.Changed();
}

void ComposeTextLayers(TBitmap& bitmap, int32_t first, int32_t last) {
    if (first == -1) first = 1;
    if (last == -1) last = TextLayerCount;
    Tmypix& pix = PixelLibrary();
    for (int32_t i = std::max(first, 1); i <= last && i <= kTextLayerSlots; ++i) {
        if (!TextLayerVisible[i]) continue;
        // The drawn size is what the layer map finds the text layer by.
        pix.RenderTextToBitmap(bitmap, TextLayerWidth[i], TextLayerHeight[i], TextAntialias, true, TextLayerText[i],
                               TextLayerFontName[i], TextLayerFontStyle[i], TextLayerColor[i], TextLayerX[i],
                               TextLayerY[i], TextLayerFontHeight[i], TextLayerFontWidth[i], TextLayerAngle[i],
                               TextLayerWaveAmplitude[i], TextLayerWavePeriod[i], TextLayerTransparency[i] / 100.0);
    }
}

void BuildLayerPreviewOverBackground(TBitmap& bitmap, const std::string& file) {
    TBitmap layer;
    layer.LoadFromFile(file);
    TBitmap result;
    CopyBitmapInto(BackgroundBitmap, result);
    if (layer.PixelFormat() == pf32bit && CurrentLayer >= 1 && CurrentLayer <= kLayerSlots)
        PixelLibrary().CompositeLayer32(result, layer, 0, LayerX[CurrentLayer], LayerY[CurrentLayer], 0,
                                        TBlendMode::Normal, false);
    bitmap.Assign(result);
}

std::string LayerLabelText(const std::string& name) {
    // Characters, not bytes: a name is UTF-8.
    std::vector<size_t> starts;
    for (size_t i = 0; i < name.size(); ++i)
        if ((static_cast<unsigned char>(name[i]) & 0xC0) != 0x80) starts.push_back(i);
    if (starts.size() <= 14) return name;
    return name.substr(0, starts[12]) + "..";
}
