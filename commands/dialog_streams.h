// The pictures a dialog works on: the background, or the colour and the transparency of the
// current image layer, each at full size and fitted to the dialog's preview box, in memory
// streams of BMP form.
#pragma once

#include <cstdint>

class TBitmap;
class TMemoryStream;

// The box the dialogs fit their new previews into: the preview area last prepared less 5
// pixels each way, whichever dialog prepared it.
extern int32_t PreviewMaxWidth;
extern int32_t PreviewMaxHeight;

struct TDialogStreams {
    int32_t FullWidth = 0, FullHeight = 0;
    int32_t PreviewWidth = 0, PreviewHeight = 0;
    TMemoryStream* Full = nullptr;
    TMemoryStream* Preview = nullptr;
    TMemoryStream* FullAlpha = nullptr;     // only written when the target is a layer
    TMemoryStream* PreviewAlpha = nullptr;  // likewise
};

// Resamples the bitmap bilinearly to the largest size with its proportions that fits the
// box (FitSizeInBox); a smaller picture grows to fit.
void ResampleBitmapToFit(TBitmap& bitmap, int32_t boxWidth, int32_t boxHeight);
// What ResampleBitmapToFit makes of a copy of source, in fitted, without copying source.
void FitBitmapCopy(const TBitmap& source, int32_t boxWidth, int32_t boxHeight, TBitmap& fitted);

// The 24-bit picture as opaque 32-bit words (0xFFRRGGBB, the form a pixmap keeps) into rows
// of stride bytes from bits; in bands on all cores, as a preview may hold a whole photo.
void CopyToOpaqueWords(const TBitmap& bitmap, uint8_t* bits, int64_t stride);

// Fills the streams for a preview area of boxWidth × boxHeight from the dialog target: the
// background when there are no image layers or the background is current, else the current
// layer. The transparency preview always has the colour preview's size. Throws when the
// layer cannot be read; the streams may then hold part of the pictures.
void FillDialogStreams(int32_t boxWidth, int32_t boxHeight, TDialogStreams& streams);
