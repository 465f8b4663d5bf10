// Large streams shared between the undo writers and the layer cache: memory whose pages are
// already there, instead of fresh memory for every copy of a large layer.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class TBitmap;
class TMemoryStream;

// A stream an ended undo writer left, with its memory, for another large picture to go into;
// nullptr when none is kept. It no longer serves Undo from memory.
std::unique_ptr<TMemoryStream> TakeSpareUndoStream();

// A stream for a large picture: one an ended writer left, with its memory, else a new one.
std::unique_ptr<TMemoryStream> TakeLargeStream();

// Spare streams for pictures of `size` bytes, made on a thread of their own with their pages
// touched, while the person goes on: the first copies of a new large layer then go into
// memory that is already there, as the later ones do. They join the spares when a large
// stream is next taken (which waits for them), in room that no spare serving Undo needs.
void WarmSpareStreams(int64_t size);

// Writes `bytes` whole to `file` on a writer thread (the file is replaced only once the new
// one is complete); `busy` holds until then. done runs on the main thread with the bytes
// before they go back to the spare streams. False when no thread could start: the bytes
// then stay with the caller and busy is clear.
bool StartFileWriter(const std::string& file, std::atomic<bool>& busy, std::unique_ptr<TMemoryStream>& bytes,
                     std::function<void(bool complete, TMemoryStream& bytes)> done);
// Main thread: waits until busy clears; false on a timeout.
bool WaitForFileWriter(const std::atomic<bool>& busy);

// Writes image layer i's file as SaveLayerBitmap does and leaves the layer in the cache as
// written, with its thumbnail, so that the next composition draws it without reading the
// file back. The cache holds exactly the file's bytes. The file is written on a writer
// thread; LayerFilePath waits for it, so nothing reads or replaces the file before it is
// complete.
void SaveLayerBitmapCached(int32_t layer, TBitmap& bitmap);
