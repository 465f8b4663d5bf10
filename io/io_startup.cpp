/*
 * Holds the input/output globals and carries them from start-up to shut-down. Start-up assigns
 * every variable defined here again although each has an initialiser, so a start after a shut-down
 * does not inherit values changed in between.
 */
#include "io/io_startup.h"

#include "io/codec_routines.h"
#include "imaging/file_buffer.h"
#include "imaging/quantizer.h"
#include "io/avi_file.h"
#include "io/format_registry.h"
#include "io/icc.h"
#include "io/io_plugins.h"
#include "io/jpeg_codec.h"
#include "io/url_download.h"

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

void StartUpImvoraIO() {
    // The hooks are copies of the table's entries at this moment; an entry registered later does
    // not reach them by itself.
    const TCodecRoutines& codecs = CodecRoutines();
    GifLzwDecompressHook = codecs.GifLzwDecompress;
    GifLzwCompressHook = codecs.GifLzwCompress;
    TiffLzwDecompressHook = codecs.TiffLzwDecompress;
    TiffLzwCompressHook = codecs.TiffLzwCompress;
    TempFolderOverride.clear();
    BuildFileFormatRegistry();
    AviFileInitialised = false;
    ScannerLogFileName.clear();
    LoadWininet();
    ConvertColorRowProc = ConvertColorRow;
    ApplyICCOnLoad = false;
    IOPluginList = std::make_unique<std::vector<TIEIOPlugin>>();
    QuantizerMethod = -1;
    NeuQuantSampling = -1;
    StreamPositionsRelative = false;
    UseCMYKProfile = true;
    FreeCMYKProfile();
    MaxMetafileSide = 8000;
    DefaultDpiX = 300;
    DefaultDpiY = 300;
}

void ShutDownImvoraIO() {
    FreeCMYKProfile();
    // Plug-in formats go while the registry and the list that records them still exist; the list
    // object itself is dropped last.
    FreeIOPlugins();
    FreeFileFormatRegistry();
    // The video library is set up on first use, so a session without AVI work has nothing to exit.
    if (AviFileInitialised) AVIFileExit();
    FreeWininet();
    // The scanner layer writes its log through its own file, closed when each session ends:
    // forgetting the name is all that is left.
    ScannerLogFileName.clear();
    IOPluginList.reset();
}
