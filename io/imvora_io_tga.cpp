// TImvoraIO's Targa loaders and savers.
#include <memory>

#include "codecs/codec_routines.h"
#include "imaging/ie_bitmap.h"
#include "imaging/ie_mask.h"
#include "io/format_registry.h"
#include "io/imvora_io.h"

// The mask is passed on to the decoder by reference, so whatever the decoder puts there is
// available to RunReader once the lambda returns.
void TImvoraIO::ReadTga(TStream& stream, const std::string& fileName) {
    RunReader(ioTGA, fileName, [&](TCodecProgress& progress, std::unique_ptr<TIEMask>& mask) {
        CodecRoutines().DecodeTgaStream(stream, fIEBitmap, *fParams, progress, TTgaReadFlags{}, mask);
    });
}

void TImvoraIO::LoadTgaFromFile(const std::string& fileName) {
    if (StartedOnWorker([=, this] { LoadTgaFromFile(fileName); })) return;
    LoadFileWith(fileName, [&](TStream& file) { ReadTga(file, fileName); });
}

void TImvoraIO::LoadTgaFromStream(TStream& stream) {
    // The caller's stream is only referenced by the job and must outlive it.
    if (StartedOnWorker([&stream, this] { LoadTgaFromStream(stream); })) return;
    LoadStreamWith(stream, [&](TStream& source) { ReadTga(source, std::string()); });
}

// The encoder takes transparency as a TIEMask, so an alpha channel is first copied into a
// temporary one. A picture without alpha leaves the pointer null, and null is what the encoder
// then receives.
void TImvoraIO::WriteTga(TStream& stream) {
    std::unique_ptr<TIEMask> mask;
    if (fIEBitmap->HasAlphaChannel()) {
        mask = std::make_unique<TIEMask>();
        fIEBitmap->GetAlphaChannel()->CopyToMask(mask.get());
    }
    TCodecProgress progress = MakeProgress(true);
    // The mask is only lent: it is destroyed when this method returns.
    CodecRoutines().EncodeTgaStream(stream, fIEBitmap, *fParams, progress, mask.get());
}

void TImvoraIO::SaveTgaToFile(const std::string& fileName) {
    // The job carries its own copy of the name.
    if (StartedOnWorker([=, this] { SaveTgaToFile(fileName); })) return;
    SaveFileWith(fileName, ioTGA, [&](TStream& file) { WriteTga(file); }, true);
}

void TImvoraIO::SaveTgaToStream(TStream& stream) {
    if (StartedOnWorker([&stream, this] { SaveTgaToStream(stream); })) return;
    SaveStreamWith(stream, ioTGA, [&](TStream& target) { WriteTga(target); }, true);
}
