// The picture the user sees and saves: the background with every visible image layer and
// every visible text layer drawn over it, bottom to top.
#pragma once

#include <cstdint>
#include <string>

#include "platform/vcl_bitmap.h"

// What the canvas draws, the histogram counts and a save writes. With no image layer and no
// text layer nothing is drawn over the background, so the background itself is the picture
// and no second full copy of it is held; otherwise it is ComposedBitmap (or the background
// while that has not been composed yet).
TBitmap& ComposedPicture();
// Composes the current project's picture: ComposedBitmap when layers lie over the background;
// without layers it gives back ComposedBitmap's memory, as ComposedPicture() is then the
// background.
void ComposeProjectPicture();
// bitmap becomes a 24-bit copy of the background with the visible image layers drawn over
// it in their blend modes and transparencies. Every layer's size is refreshed from its
// file, visible or not; the layers are loaded one at a time, and a visible layer the cache
// did not hold goes into it with its thumbnail.
void ComposeImageLayers(TBitmap& bitmap);
// Draws the visible text layers first..last onto bitmap (-1 as first means 1, -1 as last
// means TextLayerCount) and records the size each one took.
void ComposeTextLayers(TBitmap& bitmap, int32_t first, int32_t last);
// What the layer-moving tool shows while it drags: the layer picture of the file over a copy
// of the background at the current layer's place, in Normal mode, every pixel drawn whose
// transparency byte is not 255; bitmap becomes the result.
void BuildLayerPreviewOverBackground(TBitmap& bitmap, const std::string& file);
// The current-layer label's text: one longer than 14 characters shows its first 12 and "..".
std::string LayerLabelText(const std::string& name);
