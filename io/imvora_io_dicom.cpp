// TImvoraIO's DICOM loaders. DICOM pictures carry no resolution of their own, so the loads
// leave the resolution fix-ups out.
#include "io/codec_routines.h"
#include "imaging/ie_bitmap.h"
#include "io/format_registry.h"
#include "io/imvora_io.h"

void TImvoraIO::ReadDicom(TStream& stream, const std::string& fileName) {
    RunReader(
        ioDICOM, fileName,
        [&](TCodecProgress& progress, std::unique_ptr<TIEMask>&) {
            CodecRoutines().DecodeDicomStream(stream, *fParams, fIEBitmap, false, progress);
        },
        false);
}

void TImvoraIO::LoadDicomFromFile(const std::string& fileName) {
    if (StartedOnWorker([=, this] { LoadDicomFromFile(fileName); })) return;
    LoadFileWith(fileName, [&](TStream& file) { ReadDicom(file, fileName); });
}

void TImvoraIO::LoadDicomFromStream(TStream& stream) {
    if (StartedOnWorker([&stream, this] { LoadDicomFromStream(stream); })) return;
    LoadStreamWith(stream, [&](TStream& source) { ReadDicom(source, std::string()); });
}
