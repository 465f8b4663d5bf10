#include "io/io_startup.h"

#include "io/codec_routines.h"
#include "imaging/file_buffer.h"
#include "imaging/quantizer.h"
#include "io/format_registry.h"
#include "io/icc.h"
#include "io/jpeg_codec.h"

int32_t DefaultDpiX = 300;
int32_t DefaultDpiY = 300;

TGifLzwDecompressProc GifLzwDecompressHook = nullptr;
TGifLzwCompressProc GifLzwCompressHook = nullptr;
TTiffLzwDecompressProc TiffLzwDecompressHook = nullptr;
TTiffLzwCompressProc TiffLzwCompressHook = nullptr;

bool StreamPositionsRelative = false;

void StartUpImvoraIO() {
    const TCodecRoutines& codecs = CodecRoutines();
    GifLzwDecompressHook = codecs.GifLzwDecompress;
    GifLzwCompressHook = codecs.GifLzwCompress;
    TiffLzwDecompressHook = codecs.TiffLzwDecompress;
    TiffLzwCompressHook = codecs.TiffLzwCompress;
    TempFolderOverride.clear();
    BuildFileFormatRegistry();
    QuantizerMethod = -1;
    NeuQuantSampling = -1;
    StreamPositionsRelative = false;
    DefaultDpiX = 300;
    DefaultDpiY = 300;
    ConvertColorRowProc = ConvertColorRow;
    ApplyICCOnLoad = false;
    UseCMYKProfile = true;
    InstallJpegThumbnailCoder();
    // Still to come with their own parts of the unit: the AVI, TWAIN-log, download, plug-in
    // and metafile switches.
}

void ShutDownImvoraIO() {
    FreeFileFormatRegistry();
    FreeCMYKProfile();
}
