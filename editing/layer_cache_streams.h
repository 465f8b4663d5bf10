// Large streams shared between the undo writers and the layer cache: memory whose pages are
// already there, instead of fresh memory for every copy of a large layer.
#pragma once

#include <cstdint>
#include <memory>

class TBitmap;
class TMemoryStream;

// A stream an ended undo writer left, with its memory, for another large picture to go into;
// nullptr when none is kept. It no longer serves Undo from memory.
std::unique_ptr<TMemoryStream> TakeSpareUndoStream();

// Writes image layer i's file as SaveLayerBitmap does and leaves the layer in the cache as
// written, with its thumbnail, so that the next composition draws it without reading the
// file back. The cache holds exactly the file's bytes; a failed write leaves it empty.
void SaveLayerBitmapCached(int32_t layer, TBitmap& bitmap);
