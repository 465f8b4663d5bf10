// One layer of a layered document as the Photoshop reader hands it back and the writer
// takes it: a picture (with its transparency as an alpha channel), where it stands on the
// canvas, how it is shown, and whether it is the mask of the layer before it. The program
// has no image view to hold layers, so a layer is this plain object and the list that
// carries layers (TIELayerList) owns them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "imaging/ie_bitmap.h"
#include "imaging/resample.h"

class TIELayer {
public:
    // A layer with a new, empty picture of its own.
    TIELayer() : fOwnedBitmap(std::make_unique<TIEBitmap>()), fBitmap(fOwnedBitmap.get()) {}
    // A layer that shows the caller's picture without owning it.
    explicit TIELayer(TIEBitmap* borrowed) : fBitmap(borrowed) {}
    TIELayer(const TIELayer&) = delete;
    TIELayer& operator=(const TIELayer&) = delete;

    TIEBitmap* Bitmap() const { return fBitmap; }
    bool OwnsBitmap() const { return fOwnedBitmap != nullptr; }

    int32_t PosX = 0;
    int32_t PosY = 0;
    int32_t Transparency = 255;  // 0 invisible to 255 opaque
    bool Visible = true;
    std::string Name;
    // A mask follows the layer it belongs to and holds an 8-bit gray picture.
    bool IsMask = false;
    bool Clip = false;
    // The size the layer is shown at; 0 means the picture's own.
    int32_t Width = 0;
    int32_t Height = 0;
    TResampleFilter ResampleFilter = rfNone;
    bool UseResampleFilter = false;

    int32_t DisplayWidth() const { return Width > 0 ? Width : fBitmap->Width(); }
    int32_t DisplayHeight() const { return Height > 0 ? Height : fBitmap->Height(); }

private:
    std::unique_ptr<TIEBitmap> fOwnedBitmap;
    TIEBitmap* fBitmap;
};
