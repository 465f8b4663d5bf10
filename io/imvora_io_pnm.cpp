// TImvoraIO's loaders and savers of portable bitmaps, greymaps and pixmaps and of wireless
// bitmaps.
#include "codecs/codec_routines.h"
#include "imaging/ie_bitmap.h"
#include "io/format_registry.h"
#include "io/imvora_io.h"

// DecodePxmStream takes no mask, so the reader's mask parameter stays unnamed and unused; pixels
// go straight into fIEBitmap.
void TImvoraIO::ReadPxm(TStream& stream, const std::string& fileName) {
    RunReader(ioPXM, fileName, [&](TCodecProgress& progress, std::unique_ptr<TIEMask>&) {
        CodecRoutines().DecodePxmStream(stream, fIEBitmap, *fParams, progress, false);
    });
}

void TImvoraIO::LoadPxmFromFile(const std::string& fileName) {
    // The method hands itself over as the job. When StartedOnWorker returns true this call ends at
    // once, and the loading is done by the job's own call. The lambda copies fileName, so the
    // caller's string need not outlive this call.
    if (StartedOnWorker([=, this] { LoadPxmFromFile(fileName); })) return;
    LoadFileWith(fileName, [&](TStream& file) { ReadPxm(file, fileName); });
}

void TImvoraIO::LoadPxmFromStream(TStream& stream) {
    // The stream is captured by reference, not copied: the caller must keep it alive until the job
    // has finished with it.
    if (StartedOnWorker([&stream, this] { LoadPxmFromStream(stream); })) return;
    // A stream has no file name, so ReadPxm gets an empty one.
    LoadStreamWith(stream, [&](TStream& source) { ReadPxm(source, std::string()); });
}

// Any conversion has to come before the encoding, because the encoder reads fIEBitmap as it then
// stands.
void TImvoraIO::WritePxm(TStream& stream) {
    // 16-bit colour is written as it is; the other formats the writer has no variant for
    // become 24-bit colour.
    if (fIEBitmap->PixelFormat() != ieRGB48) ConvertTargetForSave();
    TCodecProgress progress = MakeProgress(true);
    CodecRoutines().EncodePxmStream(stream, fIEBitmap, *fParams, progress);
}

void TImvoraIO::SavePxmToFile(const std::string& fileName) {
    // As in loading, the job owns a copy of the name.
    if (StartedOnWorker([=, this] { SavePxmToFile(fileName); })) return;
    SaveFileWith(fileName, ioPXM, [&](TStream& file) { WritePxm(file); });
}

void TImvoraIO::SavePxmToStream(TStream& stream) {
    // The target stream must likewise stay alive until the job has written to it.
    if (StartedOnWorker([&stream, this] { SavePxmToStream(stream); })) return;
    SaveStreamWith(stream, ioPXM, [&](TStream& target) { WritePxm(target); });
}

// Works as ReadPxm does, with the ioWBMP identifier and its own decoder.
void TImvoraIO::ReadWbmp(TStream& stream, const std::string& fileName) {
    RunReader(ioWBMP, fileName, [&](TCodecProgress& progress, std::unique_ptr<TIEMask>&) {
        CodecRoutines().DecodeWbmpStream(stream, fIEBitmap, *fParams, progress, false);
    });
}

void TImvoraIO::LoadWbmpFromFile(const std::string& fileName) {
    if (StartedOnWorker([=, this] { LoadWbmpFromFile(fileName); })) return;
    LoadFileWith(fileName, [&](TStream& file) { ReadWbmp(file, fileName); });
}

void TImvoraIO::LoadWbmpFromStream(TStream& stream) {
    // The same lifetime rule holds here: the job refers to the caller's stream.
    if (StartedOnWorker([&stream, this] { LoadWbmpFromStream(stream); })) return;
    LoadStreamWith(stream, [&](TStream& source) { ReadWbmp(source, std::string()); });
}

// Unlike WritePxm, this makes no conversion of its own and does not pass fParams to the encoder,
// so the picture is handed over just as fIEBitmap holds it.
void TImvoraIO::WriteWbmp(TStream& stream) {
    TCodecProgress progress = MakeProgress(true);
    CodecRoutines().EncodeWbmpStream(stream, fIEBitmap, progress);
}

void TImvoraIO::SaveWbmpToFile(const std::string& fileName) {
    if (StartedOnWorker([=, this] { SaveWbmpToFile(fileName); })) return;
    SaveFileWith(fileName, ioWBMP, [&](TStream& file) { WriteWbmp(file); }, true);
}

void TImvoraIO::SaveWbmpToStream(TStream& stream) {
    if (StartedOnWorker([&stream, this] { SaveWbmpToStream(stream); })) return;
    SaveStreamWith(stream, ioWBMP, [&](TStream& target) { WriteWbmp(target); }, true);
}
