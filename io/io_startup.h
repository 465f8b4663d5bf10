// The switches and hooks of the input/output unit that readers and writers consult, and
// the unit's start-up and shut-down.
#pragma once

#include <cstdint>

#include "io/lzw_hooks.h"

// The image library's default resolution, 300 dots per inch in both directions once the
// library has started; loads put it in place of a missing resolution.
extern int32_t DefaultDpiX;
extern int32_t DefaultDpiY;

// The LZW coders of the format codecs, copied into every parameter record on reset. Empty
// while the codecs have not registered them: LZW data can then be neither read nor written.
extern TGifLzwDecompressProc GifLzwDecompressHook;
extern TGifLzwCompressProc GifLzwCompressHook;
extern TTiffLzwDecompressProc TiffLzwDecompressHook;
extern TTiffLzwCompressProc TiffLzwCompressHook;

// Whether the loaders open their buffered streams with positions relative to where the
// stream stood; false from start-up on, and nothing changes it.
extern bool StreamPositionsRelative;

// Sets the globals above (the LZW hooks from the codec table), clears TempFolderOverride and
// builds the format registry. Run by StartUpImagePack.
void StartUpImvoraIO();
// Frees the format registry. Run by ShutDownImagePack.
void ShutDownImvoraIO();
