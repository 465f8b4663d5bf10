// The current image layer as a tool works on it: loaded into a 32-bit working copy for the
// tools that paint the layer itself, saved back from it, or given the colours of the
// working picture the tool painted over it.
#pragma once

#include <cstdint>

class TBitmap;

// Layers of at least this many bytes have the memory of their first stroke made ready ahead.
constexpr int64_t kWarmedLayerBytes = 8 << 20;
// The memory a stroke on a layer like this one copies it into, made on threads of their own
// with its pages touched: the rows the release loads the layer into and the spare streams of
// the cache and the file written behind. A new large layer's first release then costs what
// the later ones do instead of the kernel's clearing of a few hundred megabytes.
void WarmStrokeMemory(const TBitmap& layer);

// The current layer (CurrentLayer), unsplit and 32-bit, into work.
void LoadLayerWorkBitmap(TBitmap& work);
// work back into the current layer's file.
void SaveLayerWorkBitmap(TBitmap& work);
// Every layer pixel over the background whose transparency byte is not 255 takes the blue,
// green and red of the background pixel under it; the transparency bytes stay. The layer is
// saved. Pixels outside the background keep what they hold.
void PaintBackgroundIntoLayer();
// What a tool that writes into the current layer works over: the background with the visible
// image layers composed (text layers left out, so they never end up in the layer) and the
// current layer drawn fully over them, so the layer's own pixels show as they are.
void BuildLayerWorkingPicture(TBitmap& picture);
