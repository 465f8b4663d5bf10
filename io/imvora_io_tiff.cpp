// TImvoraIO's TIFF loaders and savers, the page count of a TIFF file and the insertion of a
// page into one. TIFF stream savers and loaders can put a 12-byte "TIFF" header in front of
// each picture, so that several follow one another in one stream.
#include <cstring>

#include "imaging/ie_bitmap.h"
#include "io/codec_routines.h"
#include "io/format_registry.h"
#include "io/ie_streams.h"
#include "io/imvora_io.h"
#include "io/io_params.h"
#include "platform/replacing_file.h"
#include "platform/streams.h"
#include "platform/unaligned.h"

namespace {

constexpr int32_t kTiffStreamHeaderSize = 12;
constexpr char kTiffStreamTag[5] = {'T', 'I', 'F', 'F', '\0'};
// Files are read while others may read them too but not write them.
constexpr uint16_t kOpenReadDenyWrite = 0x0020;
// The buffer TIFF files and streams are read through.
constexpr int32_t kTiffReadBuffer = 8192;

}  // namespace

int32_t TImvoraIO::ReadTiff(TStream& stream, const std::string& fileName) {
    int32_t pageCount = 0;
    RunReader(ioTIFF, fileName, [&](TCodecProgress& progress, std::unique_ptr<TIEMask>& mask) {
        // Offsets count from the TIFF's first byte, wherever it stands in the stream.
        TTiffReadFlags flags;
        flags.RelativeOffsets = true;
        CodecRoutines().DecodeTiffStream(fIEBitmap, stream, pageCount, flags, mask, progress, fParams.get());
    });
    return pageCount;
}

int32_t TImvoraIO::LoadTiffFromFile(const std::string& fileName) {
    if (StartedOnWorker([=, this] { LoadTiffFromFile(fileName); })) return -1;
    int32_t pages = 0;
    LoadFileWith(fileName, [&](TStream& file) {
        TIEBufferedReadStream buffered(file, false, kTiffReadBuffer);
        pages = ReadTiff(buffered, fileName);
    });
    return pages;
}

int32_t TImvoraIO::LoadTiffFromStream(TStream& stream) {
    if (StartedOnWorker([&stream, this] { LoadTiffFromStream(stream); })) return -1;
    int32_t pages = 0;
    LoadStreamWith(stream, [&](TStream& source) {
        if (!fStreamHeaders) {
            TIEBufferedReadStream buffered(source, false, kTiffReadBuffer);
            pages = ReadTiff(buffered, std::string());
            return;
        }
        const int64_t start = source.Position();
        uint8_t header[kTiffStreamHeaderSize] = {};
        if (source.Read(header, kTiffStreamHeaderSize) != kTiffStreamHeaderSize ||
            std::memcmp(header, kTiffStreamTag, sizeof kTiffStreamTag) != 0) {
            fAborting = true;
            return;
        }
        const int64_t length = LoadAt<uint32_t>(header + 8);
        {
            TIEBufferedReadStream buffered(source, false, kTiffReadBuffer);
            pages = ReadTiff(buffered, std::string());
        }
        source.SetPosition(start + kTiffStreamHeaderSize + length);
    });
    return pages;
}

void TImvoraIO::WriteTiff(TStream& stream) {
    TCodecProgress progress = MakeProgress(true);
    CodecRoutines().EncodeTiffStream(stream, TTiffWriteMode::NewFile, fIEBitmap, progress, *fParams);
}

void TImvoraIO::SaveTiffToFile(const std::string& fileName) {
    if (StartedOnWorker([=, this] { SaveTiffToFile(fileName); })) return;
    SaveFileWith(fileName, ioTIFF, [&](TStream& file) { WriteTiff(file); });
}

void TImvoraIO::SaveTiffToStream(TStream& stream) {
    if (StartedOnWorker([&stream, this] { SaveTiffToStream(stream); })) return;
    SaveStreamWith(stream, ioTIFF, [&](TStream& target) {
        if (!fStreamHeaders) {
            WriteTiff(target);
            return;
        }
        const int64_t start = target.Position();
        uint8_t header[kTiffStreamHeaderSize] = {};
        target.WriteBuffer(header, kTiffStreamHeaderSize);
        WriteTiff(target);
        // The header tells what follows it, also after a failed write.
        const int64_t end = target.Position();
        const auto length = static_cast<uint32_t>(end - start - kTiffStreamHeaderSize);
        std::memcpy(header, kTiffStreamTag, sizeof kTiffStreamTag);
        StoreAt<uint32_t>(header + 8, length);
        target.SetPosition(start);
        target.WriteBuffer(header, kTiffStreamHeaderSize);
        target.SetPosition(end);
    });
}

int32_t CountTiffImages(const std::string& fileName) {
    TIEWideFileStream file(fileName, kOpenReadDenyWrite);
    return CodecRoutines().GetTiffPageCount(file);
}

int32_t InsertTiffPageIntoFile(const std::string& fileName, TIEBitmap& bitmap, TIOParamsVals& params) {
    TReplacingFileStream target(fileName);
    {
        TIEWideFileStream source(fileName, kOpenReadDenyWrite);
        target.CopyFrom(source, 0);
    }
    target.SetPosition(0);
    bool aborting = false;
    TCodecProgress progress;
    progress.AbortFlag = &aborting;
    const int32_t pages = CodecRoutines().EncodeTiffStream(target, TTiffWriteMode::InsertPage, &bitmap, progress, params);
    if (aborting) return 0;
    target.Commit();
    return pages;
}
