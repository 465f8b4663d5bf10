// The unit's switches and hooks, apart from its start-up: every reader and writer consults
// them, while the start-up brings in every library the unit can use.
#include "io/io_startup.h"

int32_t DefaultDpiX = 300;
int32_t DefaultDpiY = 300;

TGifLzwDecompressProc GifLzwDecompressHook = nullptr;
TGifLzwCompressProc GifLzwCompressHook = nullptr;
TTiffLzwDecompressProc TiffLzwDecompressHook = nullptr;
TTiffLzwCompressProc TiffLzwCompressHook = nullptr;

bool StreamPositionsRelative = false;
int32_t MaxMetafileSide = 8000;
bool AviFileInitialised = false;
std::string ScannerLogFileName;
