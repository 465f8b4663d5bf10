// TImvoraIO's camera-RAW loaders and its loaders of headerless raw pixel data. For raw
// pixels the caller sizes and types the target; the data only fills it, so no resolution is
// taken from it or adjusted.
#include "io/codec_routines.h"
#include "imaging/ie_bitmap.h"
#include "io/format_registry.h"
#include "io/ie_streams.h"
#include "io/imvora_io.h"

namespace {

// Open for reading, others may not write meanwhile.
constexpr uint16_t kOpenReadDenyWrite = 0x0020;

}  // namespace

void TImvoraIO::ReadCameraRaw(TStream& stream, const std::string& fileName) {
    RunReader(ioRAW, fileName, [&](TCodecProgress& progress, std::unique_ptr<TIEMask>&) {
        CodecRoutines().DecodeCameraRawStream(stream, fIEBitmap, *fParams, false, progress);
    });
}

void TImvoraIO::LoadRAWFromFile(const std::string& fileName) {
    if (StartedOnWorker([=, this] { LoadRAWFromFile(fileName); })) return;
    const int32_t fileType = FormatIdOfExtension("RAW");
    if (fileType != ioRAW) {
        // The editor hands camera RAW files to a plug-in that registered the extension.
        TIEWideFileStream file(fileName, kOpenReadDenyWrite);
        LoadFromStreamFormat(file, fileType);
        fParams->FILENAME = fileName;
        return;
    }
    LoadFileWith(fileName, [&](TStream& file) { ReadCameraRaw(file, fileName); });
}

void TImvoraIO::LoadRAWFromStream(TStream& stream) {
    if (StartedOnWorker([&stream, this] { LoadRAWFromStream(stream); })) return;
    const int32_t fileType = FormatIdOfExtension("RAW");
    if (fileType != ioRAW) {
        LoadFromStreamFormat(stream, fileType);
        return;
    }
    LoadStreamWith(stream, [&](TStream& source) { ReadCameraRaw(source, std::string()); });
}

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
