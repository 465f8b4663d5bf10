// TImvoraIO's icon and cursor loaders and the icon savers.
#include <algorithm>

#include "io/codec_routines.h"
#include "imaging/ie_bitmap.h"
#include "io/format_registry.h"
#include "io/ie_streams.h"
#include "io/imvora_io.h"

namespace {

// Files are read while others may read them too but not write them.
constexpr uint16_t kOpenReadDenyWrite = 0x0020;
// Bounds the scan in WriteIco: with no entry to end the list sooner, this many elements of
// ICO_SIZES are read and as many of ICO_BITCOUNT are passed on, so both arrays must hold at least
// that many.
constexpr size_t kMaxIconSizes = 16;

}  // namespace

// Serves both formats: fileType picks the decoder and is also what RunReader is given. Any value
// other than ioCUR goes to the icon decoder. The mask belongs to RunReader, and the decoder fills
// it through the reference.
void TImvoraIO::ReadIcon(TStream& stream, const std::string& fileName, int32_t fileType) {
    RunReader(fileType, fileName, [&](TCodecProgress& progress, std::unique_ptr<TIEMask>& mask) {
        const TCodecRoutines& codecs = CodecRoutines();
        if (fileType == ioCUR)
            codecs.DecodeCurStream(stream, fIEBitmap, *fParams, progress, {}, mask);
        else
            codecs.DecodeIcoStream(stream, fIEBitmap, *fParams, progress, {}, mask);
    });
}

void TImvoraIO::LoadIcoFromFile(const std::string& fileName) {
    if (StartedOnWorker([=, this] { LoadIcoFromFile(fileName); })) return;
    LoadFileWith(fileName, [&](TStream& file) { ReadIcon(file, fileName, ioICO); });
}

void TImvoraIO::LoadIcoFromStream(TStream& stream) {
    // The worker's call holds the stream by reference, so the caller must keep it alive until that
    // load has ended. The file variants copy the name instead.
    if (StartedOnWorker([&stream, this] { LoadIcoFromStream(stream); })) return;
    LoadStreamWith(stream, [&](TStream& source) { ReadIcon(source, std::string(), ioICO); });
}

void TImvoraIO::LoadCurFromFile(const std::string& fileName) {
    if (StartedOnWorker([=, this] { LoadCurFromFile(fileName); })) return;
    LoadFileWith(fileName, [&](TStream& file) { ReadIcon(file, fileName, ioCUR); });
}

void TImvoraIO::LoadCurFromStream(TStream& stream) {
    if (StartedOnWorker([&stream, this] { LoadCurFromStream(stream); })) return;
    LoadStreamWith(stream, [&](TStream& source) { ReadIcon(source, std::string(), ioCUR); });
}

void TImvoraIO::WriteIco(TStream& stream) {
    // The sizes up to the first one without a width.
    const auto* sizes = fParams->ICO_SIZES;
    // Widths of 64, 32, 0 give a count of 2, and entries after the 0 are ignored even if they are
    // set. A first width of 0 gives empty lists, and with no such entry the count is 16.
    const size_t count = static_cast<size_t>(
        std::find_if(sizes, sizes + kMaxIconSizes, [](const TIOIcoSize& s) { return s.Width <= 0; }) - sizes);
    TCodecProgress progress = MakeProgress(true);
    // Sizes and bit counts are paired by index, so both spans take the same count.
    CodecRoutines().EncodeIcoStream(stream, fIEBitmap, *fParams, progress, std::span(sizes, count),
                                    std::span<const int32_t>(fParams->ICO_BITCOUNT, count));
}

void TImvoraIO::SaveIcoToFile(const std::string& fileName) {
    if (StartedOnWorker([=, this] { SaveIcoToFile(fileName); })) return;
    SaveFileWith(fileName, ioICO, [&](TStream& file) { WriteIco(file); }, true);
}

void TImvoraIO::SaveIcoToStream(TStream& stream) {
    if (StartedOnWorker([&stream, this] { SaveIcoToStream(stream); })) return;
    SaveStreamWith(stream, ioICO, [&](TStream& target) { WriteIco(target); }, true);
}

// Answers 0 for a file that is neither icon nor cursor. Nothing is caught here, so an exception
// from opening or reading the file reaches the caller.
int32_t CountIcoImages(const std::string& fileName) {
    TIEWideFileStream file(fileName, kOpenReadDenyWrite);
    // The count field of another format's header is no image count.
    if (!CodecRoutines().IsIcoStream(file) && !CodecRoutines().IsCurStream(file)) return 0;
    return CodecRoutines().GetIcoImageCount(file);
}
