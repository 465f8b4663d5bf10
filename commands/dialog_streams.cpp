#include "commands/dialog_streams.h"

#include "commands/dialog_dispatch.h"
#include "editing/document.h"
#include "editing/layer_files.h"
#include "effects/mypix.h"
#include "imaging/imvora_proc.h"
#include "imaging/resample.h"
#include "io/editor/picture_loader.h"
#include "platform/streams.h"
#include "platform/vcl_bitmap.h"

int32_t PreviewMaxWidth = 0;
int32_t PreviewMaxHeight = 0;

namespace {

void ResampleTo(TBitmap& bitmap, int32_t width, int32_t height) {
    if (bitmap.Empty() || width <= 0 || height <= 0) return;
    if (bitmap.Width() == width && bitmap.Height() == height) return;
    TImvoraProc proc;
    proc.SetAttachedBitmap(&bitmap);
    proc.Resample(width, height, rfBilinear);
    proc.SetAttachedBitmap(nullptr);
}

void Store(TBitmap& bitmap, TMemoryStream* stream) {
    if (stream) StoreBitmapInStream(bitmap, *stream);
}

}  // namespace

void ResampleBitmapToFit(TBitmap& bitmap, int32_t boxWidth, int32_t boxHeight) {
    int32_t width = 0, height = 0;
    FitSizeInBox(bitmap.Width(), bitmap.Height(), boxWidth, boxHeight, width, height);
    ResampleTo(bitmap, width, height);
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
        colour.Assign(BackgroundBitmap);
    }
    streams.FullWidth = colour.Width();
    streams.FullHeight = colour.Height();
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
