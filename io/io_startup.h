// The switches and hooks of the input/output unit that readers and writers consult, and
// the unit's start-up and shut-down.
#pragma once

#include <cstdint>
#include <string>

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

// No rendered metafile is larger than this on either side; 8000 from start-up on.
extern int32_t MaxMetafileSide;

// Whether the video library has been set up for AVI frames (done on the first OpenAVIFile).
extern bool AviFileInitialised;

// The scanner layer's log file; empty (no log) from start-up on.
extern std::string ScannerLogFileName;

// Sets the globals above and those of the colour conversion, quantizer, download and plug-in
// code in a fixed order: the LZW hooks from the codec table, TempFolderOverride cleared, the
// format registry, the AVI flag, the scanner log name, the download library (and the loaders
// of addresses, AVI frames and metafiles: TImvoraIO::InstallMediaLoaders), the colour row
// converter, the ICC switches, the plug-in list, the quantizer switches, stream positions,
// the CMYK switch and MaxMetafileSide. Run once by StartUpImagePack.
void StartUpImvoraIO();
// Frees in this order: the colour transforms, the plug-in libraries, the format registry, the
// video library, the download library, the scanner log, the plug-in list. Run by
// ShutDownImagePack.
void ShutDownImvoraIO();
