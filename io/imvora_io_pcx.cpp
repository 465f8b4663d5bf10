// TImvoraIO's PCX and DCX loaders and savers. PCX stream savers and loaders can put a
// 12-byte "PCX2" header in front of each picture, so that several follow one another in
// one stream.
#include <cstring>

#include "io/codec_routines.h"
#include "imaging/ie_bitmap.h"
#include "io/format_registry.h"
#include "io/ie_streams.h"
#include "io/imvora_io.h"
#include "platform/streams.h"
#include "platform/unaligned.h"

namespace {

constexpr int32_t kPcxStreamHeaderSize = 12;
constexpr char kPcxStreamTag[5] = {'P', 'C', 'X', '2', '\0'};
// Pictures saved before the length field was added carry only these 4 bytes.
constexpr char kOldPcxStreamTag[4] = {'P', 'C', 'X', '\0'};
// Files are read while others may read them too but not write them.
constexpr uint16_t kOpenReadDenyWrite = 0x0020;


}  // namespace

void TImvoraIO::ReadPcx(TStream& stream, const std::string& fileName, int64_t length) {
    RunReader(ioPCX, fileName, [&](TCodecProgress& progress, std::unique_ptr<TIEMask>&) {
        CodecRoutines().DecodePcxStream(stream, fIEBitmap, *fParams, length, progress, false);
    });
}

void TImvoraIO::LoadPcxFromFile(const std::string& fileName) {
    if (StartedOnWorker([=, this] { LoadPcxFromFile(fileName); })) return;
    LoadFileWith(fileName, [&](TStream& file) { ReadPcx(file, fileName, file.Size()); });
}

void TImvoraIO::LoadPcxFromStream(TStream& stream) {
    if (StartedOnWorker([&stream, this] { LoadPcxFromStream(stream); })) return;
    LoadStreamWith(stream, [&](TStream& source) {
        if (!fStreamHeaders) {
            ReadPcx(source, std::string(), source.Size());
            return;
        }
        const int64_t start = source.Position();
        uint8_t header[kPcxStreamHeaderSize] = {};
        if (source.Read(header, kPcxStreamHeaderSize) != kPcxStreamHeaderSize || std::memcmp(header, "PCX", 3) != 0) {
            fAborting = true;
            return;
        }
        if (std::memcmp(header, kPcxStreamTag, sizeof kPcxStreamTag) == 0) {
            const int64_t length = LoadAt<uint32_t>(header + 8);
            ReadPcx(source, std::string(), length);
            source.SetPosition(start + kPcxStreamHeaderSize + length);
        } else {
            source.SetPosition(start + sizeof kOldPcxStreamTag);
            ReadPcx(source, std::string(), source.Size());
        }
    });
}

void TImvoraIO::WritePcx(TStream& stream) {
    TCodecProgress progress = MakeProgress(true);
    CodecRoutines().EncodePcxStream(stream, fIEBitmap, *fParams, progress);
}

void TImvoraIO::SavePcxToFile(const std::string& fileName) {
    if (StartedOnWorker([=, this] { SavePcxToFile(fileName); })) return;
    SaveFileWith(fileName, ioPCX, [&](TStream& file) { WritePcx(file); }, true);
}

void TImvoraIO::SavePcxToStream(TStream& stream) {
    if (StartedOnWorker([&stream, this] { SavePcxToStream(stream); })) return;
    SaveStreamWith(stream, ioPCX, [&](TStream& target) {
        const bool withHeader = fStreamHeaders;
        const int64_t start = target.Position();
        // The reserved header stays zero when the writer gives up.
        uint8_t header[kPcxStreamHeaderSize] = {};
        if (withHeader) target.WriteBuffer(header, kPcxStreamHeaderSize);
        WritePcx(target);
        if (!withHeader || fAborting) return;
        const int64_t end = target.Position();
        const uint32_t length = static_cast<uint32_t>(end - start - kPcxStreamHeaderSize);
        std::memcpy(header, kPcxStreamTag, sizeof kPcxStreamTag);
        for (int i = 0; i < 4; ++i) header[8 + i] = static_cast<uint8_t>(length >> (8 * i));
        target.SetPosition(start);
        target.WriteBuffer(header, kPcxStreamHeaderSize);
        target.SetPosition(end);
    }, true);
}

// ---- DCX ----

void TImvoraIO::ReadDcx(TStream& stream, const std::string& fileName) {
    RunReader(ioDCX, fileName, [&](TCodecProgress& progress, std::unique_ptr<TIEMask>&) {
        CodecRoutines().DecodeDcxStream(stream, fIEBitmap, *fParams, progress, false);
    });
}

void TImvoraIO::LoadDcxFromFile(const std::string& fileName) {
    if (StartedOnWorker([=, this] { LoadDcxFromFile(fileName); })) return;
    LoadFileWith(fileName, [&](TStream& file) { ReadDcx(file, fileName); });
}

void TImvoraIO::LoadDcxFromStream(TStream& stream) {
    if (StartedOnWorker([&stream, this] { LoadDcxFromStream(stream); })) return;
    LoadStreamWith(stream, [&](TStream& source) { ReadDcx(source, std::string()); });
}

void TImvoraIO::SaveDcxToFile(const std::string& fileName) {
    if (StartedOnWorker([=, this] { SaveDcxToFile(fileName); })) return;
    // The new file starts empty, so it holds the picture as its one page.
    SaveFileWith(fileName, ioDCX, [&](TStream& file) {
        TCodecProgress progress = MakeProgress(true);
        CodecRoutines().InsertDcxPage(file, fIEBitmap, *fParams, progress);
    });
}

void TImvoraIO::SaveDcxToStream(TStream& stream) {
    if (StartedOnWorker([&stream, this] { SaveDcxToStream(stream); })) return;
    // The stream's old content is replaced by a one-page DCX, only once that is complete.
    SaveStreamWith(stream, ioDCX, [&](TStream& target) {
        TMemoryStream page;
        TCodecProgress progress = MakeProgress(true);
        CodecRoutines().InsertDcxPage(page, fIEBitmap, *fParams, progress);
        if (fAborting) return;
        target.SetPosition(0);
        target.SetSize(0);
        target.WriteBuffer(page.Memory(), page.Size());
    });
}

int32_t CountDcxImages(const std::string& fileName) {
    TIEWideFileStream file(fileName, kOpenReadDenyWrite);
    // Another format's bytes read as a page table would give pages that are not there.
    if (!CodecRoutines().IsDcxStream(file)) return 0;
    return CodecRoutines().GetDcxPageCount(file);
}
