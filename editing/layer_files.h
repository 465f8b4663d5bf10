// Image layers live as 32-bit BMP files in the work folder, one per layer, behind a cache of
// memory copies and thumbnails (entry 0 the background, entries 1..60 the layers). In
// memory a layer is either that 32-bit form or the split form: a 24-bit picture of twice
// the width, colours left and the transparency as grey right.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "editing/document.h"

class TMemoryStream;
struct TPixelRows;

struct TLayerCacheEntry {
    uint8_t Valid = 0;
    std::unique_ptr<TMemoryStream> Bitmap;
    std::unique_ptr<TMemoryStream> Thumbnail;
    // Invalid, with both pictures freed.
    void Drop();
};
extern TLayerCacheEntry LayerCache[kLayerSlots + 1];

// The Layers window's preview box.
constexpr int32_t kThumbnailBoxWidth = 100;
constexpr int32_t kThumbnailBoxHeight = 80;

// The work file of image layer i: WorkDir + its file name + ".bmp".
// Waits for a write of the file still under way, so that what is read, replaced or removed
// under this path is the complete file.
std::string LayerFilePath(int32_t layer);
// Waits for every layer file still being written.
void WaitForLayerFiles();
// Gives layer i a file name of its own: apart from every other layer's (also when they
// differ only by case) and from the editor's work files.
void AssignLayerFileName(int32_t layer);
bool LayerFileExists(const std::string& fileName);

// Fills bitmap with image layer i, from the cache when it holds the layer, else from its
// file (a missing or unreadable file throws); a 32-bit result becomes the split form when
// split is set.
void LoadLayerBitmap(bool split, int32_t layer, TBitmap& bitmap);
// Writes the layer file. A bitmap that is not 32-bit is taken as the split form and is
// joined in place first, so the caller's bitmap is 32-bit and single-width afterwards.
void SaveLayerBitmap(int32_t layer, TBitmap& bitmap);
// Width and height from the layer file's header; unchanged when the file is missing or not
// a BMP.
void GetLayerBitmapSize(int32_t layer, int32_t& width, int32_t& height);

// Sets ComposedValid to valid (and, when invalidating with a picture loaded, clears
// ProjectSaved), then sets entries first..last (-1 as first means 0, -1 as last means
// LayerCount); invalidating frees both streams. first = -2, below -2 or above 60 changes
// only the flags.
void SetLayerCacheState(bool valid, int32_t first, int32_t last);
bool LayerCacheHasBitmap(int32_t layer);
void LoadLayerFromCache(int32_t layer, TBitmap& bitmap);
// The rows of a 32-bit picture kept in a stream in the BMP form the cache and the undo
// streams write (bottom-up rows right after the two headers); false for any other content.
bool LayerStreamRows(TMemoryStream& stream, TPixelRows& rows);
void StoreLayerInCache(int32_t layer, const TBitmap* bitmap, const TBitmap* thumbnail);
void StoreLayerThumbnailInCache(int32_t layer, const TBitmap& thumbnail);

// The thumbnail size of a width x height picture in a boxWidth x boxHeight box: a picture
// larger than the box is scaled by min(boxWidth / width, boxHeight / height), keeping its
// proportions; one that fits keeps its size.
void ThumbnailSize(int32_t width, int32_t height, int32_t boxWidth, int32_t boxHeight, int32_t& outWidth,
                   int32_t& outHeight);
// The preview of the background (layer 0) or an image layer.
void LoadLayerThumbnail(bool split, int32_t layer, TBitmap& bitmap, int32_t boxHeight, int32_t boxWidth);
// An 8-bit grey picture of the layer's size holding its transparency bytes.
void LoadLayerTransparencyAsGray(TBitmap& bitmap, int32_t layer);
void CopyBitmapInto(const TBitmap& source, TBitmap& target);

// What the clean-up of a project asks of the windows that show its layers.
struct TLayerWindowHooks {
    std::function<void()> ClearLayerControls;  // label, Layers window lists, Clone Source window
    std::function<bool()> WaitForOriginalSave;  // waits for "$initial.bmp" to be written
};
// Clears the layer controls and deletes the project's work files: the undo and
// selection-undo slot files, the layer files, then (after the picture-as-loaded writer is
// done) "$initial.bmp", "layertemp.bmp" and "maskobj.bmp".
void DeleteProjectWorkFiles(const TLayerWindowHooks& hooks);
