// The history brush's source: the undo step it paints back from. The "History Undo:" slider
// names a slot of the undo ring (position p is slot p + 1); the nearest slot at or before it
// that belongs to the layer being edited is taken, and its picture becomes the source. With
// no such slot file the picture as it was opened is used.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/vcl_bitmap.h"

// The slot the history brush paints from, searched from start downward to 1 and then from
// the slot of the slider's maximum position (maximum + 1) downward until back at start; the
// first slot whose record belongs to layer is taken. slotLayer gives a slot's layer. When no
// slot matches, start itself. A start below 1 names the picture as opened and is kept.
int32_t FindHistorySlot(int32_t start, int32_t sliderMaximum, int32_t layer,
                        const std::function<int32_t(int32_t slot)>& slotLayer);

// Fills source (24-bit) with the picture of the undo slot, against BackgroundBitmap: below 1
// (or a slot without its file) the picture as opened ("$initial.bmp" of the work folder)
// drawn over the background at (0, 0); a background slot as stored, widened with the
// background where it is smaller; a layer slot as the stored layer drawn over the background
// at the current layer's place. Waits for the writer of the file first. False when no picture
// could be read; source is then a copy of the background, so the brush changes nothing.
bool LoadHistorySource(TBitmap& source, int32_t slot);
