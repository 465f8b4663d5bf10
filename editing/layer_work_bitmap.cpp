#include "editing/layer_work_bitmap.h"

#include <algorithm>
#include <future>
#include <memory>
#include <system_error>

#include "editing/composition.h"
#include "editing/document.h"
#include "editing/layer_cache_streams.h"
#include "editing/layer_files.h"
#include "editing/undo_ring.h"
#include "effects/mypix.h"
#include "imaging/parallel_rows.h"
#include "platform/streams.h"
#include "platform/vcl_bitmap.h"

namespace {

bool ImageLayerCurrent() { return LayerCount > 0 && CurrentLayer > 0 && CurrentLayer <= kLayerSlots; }

// The rows of the last stroke's layer, kept for the next one: fresh pages for a large layer
// cost the kernel more than the copy into them.
TBitmap SpareLayerRows;
// Rows made ahead for SpareLayerRows, on a thread of their own.
std::future<std::unique_ptr<TBitmap>> WarmedLayerRows;

// The rows made ahead take the place of smaller spare rows; waits for them when still made.
void AdoptWarmedLayerRows() {
    if (!WarmedLayerRows.valid()) return;
    try {
        std::unique_ptr<TBitmap> made = WarmedLayerRows.get();
        if (int64_t{made->RowLength()} * made->Height() > int64_t{SpareLayerRows.RowLength()} * SpareLayerRows.Height())
            SpareLayerRows.Swap(*made);
    } catch (const std::exception&) {
        // no memory for them: the release takes fresh rows as it would have
    }
}

}  // namespace

void LoadLayerWorkBitmap(TBitmap& work) {
    if (!ImageLayerCurrent()) return;
    LoadLayerBitmap(false, CurrentLayer, work);
    work.SetPixelFormat(pf32bit);
}

namespace {

// A visible layer stays in the cache as written: the redraw that follows draws it from there
// instead of reading the file just written.
void SaveCurrentLayer(TBitmap& layer) {
    if (LayerVisible[CurrentLayer]) {
        // The press handed the cache's stream to its undo step: a stream the undo writers
        // are done with takes its place, as fresh memory for a large layer costs more than
        // filling memory that is already there.
        std::unique_ptr<TMemoryStream>& cache = LayerCache[CurrentLayer].Bitmap;
        if (!cache) cache = TakeSpareUndoStream();
        SaveLayerBitmapCached(CurrentLayer, layer);
    } else
        SaveLayerBitmap(CurrentLayer, layer);
}

}  // namespace

void SaveLayerWorkBitmap(TBitmap& work) {
    if (!ImageLayerCurrent() || work.Empty()) return;
    // The cache must not hand out the layer as it was before.
    SetLayerCacheState(false, CurrentLayer, CurrentLayer);
    SaveCurrentLayer(work);
}

void WarmStrokeMemory(const TBitmap& layer) {
    TMemoryStream header;
    layer.SaveHeaderToStream(header);
    WarmSpareStreams(header.Size() + int64_t{layer.RowLength()} * layer.Height());
    AdoptWarmedLayerRows();
    const int32_t width = layer.Width(), height = layer.Height();
    if (int64_t{4} * width * height <= int64_t{SpareLayerRows.RowLength()} * SpareLayerRows.Height()) return;
    try {
        WarmedLayerRows = std::async(std::launch::async, [width, height] {
            auto rows = std::make_unique<TBitmap>();
            rows->SetPixelFormat(pf32bit);
            rows->SetSize(width, height);  // filled, and so touched, row by row
            return rows;
        });
    } catch (const std::system_error&) {
        // No thread for it: the release takes fresh rows, as it would have.
    }
}

void PaintBackgroundIntoLayer() {
    if (!ImageLayerCurrent()) return;
    AdoptWarmedLayerRows();
    TBitmap layer;
    if (UndoLayerStreamHolds(CurrentLayer)) {
        // The press's undo step holds the layer file's bytes: no need to read them again.
        UndoLayerStream->SetPosition(0);
        layer.LoadFromStreamReusing(*UndoLayerStream, SpareLayerRows);
    } else {
        LoadLayerBitmap(false, CurrentLayer, layer);
    }
    if (layer.PixelFormat() != pf32bit || BackgroundBitmap.PixelFormat() != pf24bit) return;
    const int32_t lx = LayerX[CurrentLayer], ly = LayerY[CurrentLayer];
    // The part of the layer that lies over the picture, in layer coordinates.
    const int32_t x0 = std::max(0, -lx), y0 = std::max(0, -ly);
    const int32_t x1 = std::min(layer.Width(), BackgroundBitmap.Width() - lx);
    const int32_t y1 = std::min(layer.Height(), BackgroundBitmap.Height() - ly);
    if (y1 > y0 && x1 > x0)
        parallel_rows::ForEachBand(y0, y1, 7 * static_cast<int64_t>(x1 - x0), true, [&](int64_t first, int64_t last) {
            for (int64_t y = first; y < last; ++y) {
                uint8_t* dst = layer.ScanLine(static_cast<int32_t>(y)) + 4 * x0;
                const uint8_t* src = BackgroundBitmap.ScanLine(static_cast<int32_t>(y + ly)) + 3 * (x0 + lx);
                for (int32_t x = x0; x < x1; ++x, dst += 4, src += 3)
                    if (dst[3] != 255) std::copy(src, src + 3, dst);
            }
        });
    SetLayerCacheState(false, CurrentLayer, CurrentLayer);
    SaveCurrentLayer(layer);
    SpareLayerRows.Swap(layer);
}

void BuildLayerWorkingPicture(TBitmap& picture) {
    ComposeImageLayers(picture);
    if (!ImageLayerCurrent()) return;
    TBitmap layer;
    LoadLayerBitmap(false, CurrentLayer, layer);
    if (layer.PixelFormat() == pf32bit)
        PixelLibrary().CompositeLayer32(picture, layer, 0, LayerX[CurrentLayer], LayerY[CurrentLayer], 0,
                                        TBlendMode::Normal, true);
}
