// The image-layer operations that need no window: creating, naming, deleting, exchanging,
// positioning, merging and resizing layers, and the hit test of the current layer's resize
// handles. They keep the layer tables, the layer files and cache, the undo slots' layer
// numbers and the current group in step; what the windows show of it goes through
// LayerHooks, and questions through the user-interface seam.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/vcl_bitmap.h"

// What the layer operations ask of the Layers window and the canvas. Unset members do
// nothing.
struct TLayerHooks {
    // A new layer's name goes to the end of the image list, checked and current.
    std::function<void(const std::string& name)> AppendLayerItem;
    std::function<void(int32_t item)> RemoveLayerItem;
    // The image list holds only the checked "Background" again; the text grid is empty.
    std::function<void()> ResetLayerLists;
    std::function<void(int32_t layer)> SelectImageLayer;
    // The visibility of every image and text layer changed.
    std::function<void()> SyncLayerChecks;
    // The text-layer tables changed (rows, current row, checks).
    std::function<void()> TextLayersChanged;
    // The resize preview ended: the Layers window is enabled again and "Apply" hidden.
    std::function<void()> LayerResizeEnded;
    std::function<void()> RedrawCanvas;  // with recomposition
};
extern TLayerHooks LayerHooks;

// The texts the layer operations show.
extern const char kTooManyImageLayersText[];
extern const char kDeleteLayerQuestion[];
extern const char kDeleteAllLayersQuestion[];

// Appends an image layer holding bitmap (32-bit, or the split form of twice the width),
// placed like layer positionSource (1..LayerCount), like the current text layer (-2) or at
// (0, 0) (-1). The 60th layer is refused with a message and nothing changes (false).
bool AddImageLayer(TBitmap& bitmap, int32_t positionSource, const std::string& name);
// Gives the layer its display name: the characters a file name cannot hold become "_", and a
// name another layer already has gets the smallest number that makes it unique. The layer
// also gets a work file of its own; its name never comes from the display name.
void MakeUniqueLayerName(int32_t layer, const std::string& name);

// "Delete": after the confirmation, the current layer goes; the layers above it move down,
// with their undo steps and group membership. False when nothing was deleted.
bool DeleteCurrentImageLayer();
// Removes layer i (1..LayerCount) without asking.
void DeleteImageLayer(int32_t i);
// "Delete All !": after the confirmation every image and text layer goes; their undo steps
// are no longer restored and the group is emptied.
bool DeleteAllLayers();

// Exchanges two image layers with their files, cache entries, undo steps and group
// membership; nothing unless both are 1..LayerCount and differ.
void SwapImageLayers(int32_t a, int32_t b);
void BringImageLayerToFront();
void SendImageLayerToBack();

// The "Position" commands, relative to the work area.
enum class TLayerPosition { Center, CenterHorizontally, CenterVertically, AlignLeft, AlignRight, AlignTop, AlignBottom };
// Records an undo step of the current layer, then places it.
void PositionCurrentLayer(TLayerPosition position);

// Every image and text layer shown or hidden.
void SetAllLayersVisible(bool visible);

// "Merge with Background": the current layer, when visible, is drawn into the background as
// the composition draws it (an undo step of the background first), inside the work area and
// the selection only; the layer is then hidden and the background made current.
bool MergeCurrentLayerWithBackground();
// "Merge All with Background": every visible layer in turn; the current layer is kept.
void MergeAllLayersWithBackground();

// 0 or the number 1-8 of the current layer's resize handle within the zoom's tolerance of
// picture point (x, y): middle left, middle right, top middle, bottom middle, then the
// corners top left, top right, bottom left, bottom right.
int32_t HitLayerHandle(int32_t x, int32_t y);
bool PointsNear(int32_t ax, int32_t ay, int32_t bx, int32_t by, int32_t tolerance);
// The handle tolerance in picture pixels at a zoom: round(4 / zoom) within 1..10.
int32_t LayerHandleTolerance(double zoom);

// The resizers a layer resize uses: resample (Lanczos3) or nearest neighbour, on a 32-bit
// picture whose fourth bytes are resized with the colours. ResizeLayerPicture unless replaced.
using TLayerResizer = std::function<void(TBitmap& bitmap, int32_t width, int32_t height, bool resample)>;
extern TLayerResizer LayerBitmapResizer;
// Lanczos3 through the 32-bit resampler, or the engine's nearest-neighbour resize.
void ResizeLayerPicture(TBitmap& bitmap, int32_t width, int32_t height, bool resample);
// Resizes layer i's picture; throws ENotAvailable while no resizer is set (the layer is then
// unchanged).
void ResizeLayerBitmap(int32_t layer, int32_t width, int32_t height, bool resample);
// Commits the previewed resize of the current layer: the unresized picture from
// "layertemp.bmp" becomes the undo step, then it is resized to the previewed size.
void ApplyLayerResize();
// The same only while a resize is being previewed.
void ApplyPendingResize();

// "Select Current Layer's Alpha channel": a selection undo step, then the selection holds
// every pixel of the current layer whose transparency byte is below 252 and nothing outside
// the layer; the selection picture is written. False without a current image layer.
bool SelectCurrentLayerTransparency();

// A 24-bit picture becomes the split form: width doubled, the right half 255 where useKey is
// set and the pixel is exactly key, else 0.
void AppendColorKeyMask(TBitmap& bitmap, bool useKey, uint32_t key);
