/*
 * Prepares the pictures a dialog previews and hands them over as BMP streams plus their sizes.
 * FillDialogStreams picks the source: an image layer is loaded and split into colour and grey
 * transparency, while the background is read in place. The full picture is stored before the
 * fitted one, as the layer's colour and grey are shrunk in place. The scaling is bilinear
 * throughout, and CopyToOpaqueWords separately turns a 24-bit picture into 32-bit rows.
 * PreviewMaxWidth and PreviewMaxHeight are shared state which each fill overwrites.
 */
#include "commands/dialog_streams.h"

#include <cstring>

#include "commands/dialog_dispatch.h"
#include "editing/document.h"
#include "editing/layer_files.h"
#include "effects/mypix.h"
#include "imaging/ie_bitmap.h"
#include "imaging/imvora_proc.h"
#include "imaging/parallel_rows.h"
#include "imaging/resample.h"
#include "io/editor/picture_loader.h"
#include "platform/streams.h"
#include "platform/vcl_bitmap.h"

int32_t PreviewMaxWidth = 0;
int32_t PreviewMaxHeight = 0;

namespace {

// Scales in place to exactly this size, without regard to proportions. An empty picture, a size of
// zero or less, or the size it already has leaves the bitmap untouched.
void ResampleTo(TBitmap& bitmap, int32_t width, int32_t height) {
    if (bitmap.Empty() || width <= 0 || height <= 0) return;
    if (bitmap.Width() == width && bitmap.Height() == height) return;
    TImvoraProc proc;
    proc.SetAttachedBitmap(&bitmap);
    proc.Resample(width, height, rfBilinear);
    proc.SetAttachedBitmap(nullptr);
}

void Store(const TBitmap& bitmap, TMemoryStream* stream) {
    // A null stream means the caller does not want that picture, so it is skipped without an
    // error.
    if (stream) StoreBitmapInStream(bitmap, *stream);
}

}  // namespace

void ResampleBitmapToFit(TBitmap& bitmap, int32_t boxWidth, int32_t boxHeight) {
    int32_t width = 0, height = 0;
    FitSizeInBox(bitmap.Width(), bitmap.Height(), boxWidth, boxHeight, width, height);
    ResampleTo(bitmap, width, height);
}

void FitBitmapCopy(const TBitmap& source, int32_t boxWidth, int32_t boxHeight, TBitmap& fitted) {
    int32_t width = 0, height = 0;
    FitSizeInBox(source.Width(), source.Height(), boxWidth, boxHeight, width, height);
    // With nothing to scale, fitted still becomes a plain copy, so the caller gets a picture in
    // every case, at its old size if the box gives no usable one.
    if (source.Empty() || width <= 0 || height <= 0 || (source.Width() == width && source.Height() == height)) {
        fitted.Assign(source);
        return;
    }
    TImvoraProc proc;
    // The resampler reads the attached picture and writes only the destination.
    proc.SetAttachedBitmap(const_cast<TBitmap*>(&source));
    TIEBitmap result;
    proc.ResampleTo(result, width, height, rfBilinear);
    proc.SetAttachedBitmap(nullptr);
    // The format is set before fitted is wrapped, and the assignment through the wrapper then puts
    // the scaled pixels into fitted itself.
    fitted.SetPixelFormat(source.PixelFormat());
    TIEBitmap into;
    into.EncapsulateTBitmap(&fitted, true);
    into.Assign(&result);
}

void FillDialogStreams(int32_t boxWidth, int32_t boxHeight, TDialogStreams& streams) {
    PreviewMaxWidth = boxWidth - kPreviewMargin;
    PreviewMaxHeight = boxHeight - kPreviewMargin;
    TBitmap colour;
    const bool onLayer = LayerCount != 0 && CurrentLayer != 0;
    TBitmap alpha;
    if (onLayer) {
        LoadLayerBitmap(false, CurrentLayer, colour);
        // The grey takes the layer's size first: the split fills the destination's own size.
        alpha.SetPixelFormat(pf24bit);
        alpha.SetSize(colour.Width(), colour.Height());
        PixelLibrary().SplitAlphaToGray24(colour, alpha);
    } else {
        // The background is only read: it goes into the streams as it is, and only the
        // fitted picture is made, instead of a full copy to shrink.
        streams.FullWidth = BackgroundBitmap.Width();
        streams.FullHeight = BackgroundBitmap.Height();
        Store(BackgroundBitmap, streams.Full);
        FitBitmapCopy(BackgroundBitmap, PreviewMaxWidth, PreviewMaxHeight, colour);
        streams.PreviewWidth = colour.Width();
        streams.PreviewHeight = colour.Height();
        Store(colour, streams.Preview);
        return;
    }
    streams.FullWidth = colour.Width();
    streams.FullHeight = colour.Height();
    // The full picture must be stored here, because the next call shrinks colour itself.
    Store(colour, streams.Full);
    ResampleBitmapToFit(colour, PreviewMaxWidth, PreviewMaxHeight);
    streams.PreviewWidth = colour.Width();
    streams.PreviewHeight = colour.Height();
    Store(colour, streams.Preview);
    if (!onLayer) return;
    Store(alpha, streams.FullAlpha);
    // Fitted to exactly the colour preview's size, so that the two always match.
    ResampleTo(alpha, streams.PreviewWidth, streams.PreviewHeight);
    Store(alpha, streams.PreviewAlpha);
}

// The bitmap must hold three bytes a pixel, and each target row needs room for 4 × width bytes.
// Each row is read and written on its own, so the bands may run in any order.
void CopyToOpaqueWords(const TBitmap& bitmap, uint8_t* bits, int64_t stride) {
    const int32_t w = bitmap.Width();
    parallel_rows::ForEachBand(0, bitmap.Height(), 7 * static_cast<int64_t>(w), true, [&](int64_t first, int64_t last) {
        for (int64_t y = first; y < last; ++y) {
            const uint8_t* from = bitmap.ScanLine(static_cast<int32_t>(y));
            auto* to = reinterpret_cast<uint32_t*>(bits + y * stride);
            int32_t x = 0;
            // Four bytes read at once where the row has a byte beyond the pixel.
            for (; x + 1 < w; ++x, from += 3) {
                uint32_t v;
                std::memcpy(&v, from, 4);
                // The fourth byte belongs to the next pixel and is covered by the opaque alpha. On
                // a little-endian machine the bytes 10 20 30 40 (hex) load as 0x40302010 and
                // become 0xFF302010.
                to[x] = v | 0xFF000000u;
            }
            // The last pixel is put together bytewise, as a four-byte read could run past the end
            // of the row. With w = 3, pixels 0 and 1 take the loop above and pixel 2 this one.
            for (; x < w; ++x, from += 3)
                to[x] = 0xFF000000u | static_cast<uint32_t>(from[2]) << 16 | static_cast<uint32_t>(from[1]) << 8 | from[0];
        }
    });
}
