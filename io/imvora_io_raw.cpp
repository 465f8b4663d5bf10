// TImvoraIO's loaders of headerless raw pixel data. The caller sizes and types the target;
// the data only fills it, so no resolution is taken from it or adjusted.
#include "codecs/codec_routines.h"
#include "imaging/ie_bitmap.h"
#include "io/format_registry.h"
#include "io/imvora_io.h"

void TImvoraIO::ReadRawPixels(TStream& stream, const std::string& fileName) {
    TCodecProgress progress = MakeProgress(true);
    fIEBitmap->RemoveAlphaChannel(false, 0);
    CodecRoutines().DecodeRawPixelStream(stream, fIEBitmap, *fParams, progress);
    fParams->FILENAME = fileName;
    fParams->FILETYPE = ioBMPRAW;
    UpdateTarget();
}

void TImvoraIO::LoadRawPixelsFromFile(const std::string& fileName) {
    if (StartedOnWorker([=, this] { LoadRawPixelsFromFile(fileName); })) return;
    if (fileName.empty()) return;
    LoadFileWith(fileName, [&](TStream& file) { ReadRawPixels(file, fileName); });
}

void TImvoraIO::LoadRawPixelsFromStream(TStream& stream) {
    if (StartedOnWorker([&stream, this] { LoadRawPixelsFromStream(stream); })) return;
    LoadStreamWith(stream, [&](TStream& source) { ReadRawPixels(source, std::string()); });
}
