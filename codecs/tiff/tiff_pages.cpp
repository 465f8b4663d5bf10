#include "codecs/tiff/tiff_pages.h"

#include <memory>

#include "codecs/tiff/tiff_directory.h"
#include "codecs/tiff/tiff_reader.h"
#include "codecs/tiff/tiff_tags.h"
#include "imaging/ie_mask.h"
#include "io/codec_progress.h"
#include "io/ie_streams.h"
#include "io/tiff_field_types.h"
#include "platform/position_keeper.h"
#include "platform/streams.h"

namespace {

// Detection reads small pieces all over the header and the first IFD: a buffer of this
// size keeps them to a few reads of the source.
constexpr int32_t kDetectBufferSize = 1024;

// The first IFD of a thumbnail-sized TIFF/EP file is below this in both directions.
constexpr uint32_t kMaxEpThumbnailSide = 200;

using namespace tiff_tags;

enum : uint16_t {
    photometricCfa = 32803,
    photometricLinearRaw = 34892,
};

constexpr uint8_t kNotTiffAfterMM = 0xBA;

// Reads the header of the TIFF at the reader's position 0 into the directory; headerByte8
// receives the byte after the header (0 when the stream ends there).
bool ReadHeader(TStream& reader, TTIFFDirectory& directory, uint32_t& firstOffset, uint8_t& headerByte8) {
    directory.Stream = &reader;
    directory.Base = 0;
    uint8_t header[9] = {};
    if (reader.Read(header, 9) < 8) return false;
    headerByte8 = header[8];
    return directory.ReadTiffHeader(firstOffset);
}

bool LoadFirstIfd(TTIFFDirectory& directory, uint32_t firstOffset) {
    int32_t pages = 0;
    return directory.LoadTiffDirectory(0, firstOffset, pages);
}

const TTIFFDirEntry* FindEntry(const TTIFFDirectory& directory, uint16_t tag) {
    const int32_t i = directory.FindTiffTag(tag);
    return i < 0 ? nullptr : &directory.Entries[static_cast<size_t>(i)];
}

}  // namespace

int32_t GetTiffPageCount(TStream& stream) {
    TPositionKeeper keep(stream);
    bool aborted = false;
    TCodecProgress progress;
    progress.AbortFlag = &aborted;
    std::unique_ptr<TIEMask> mask;
    int32_t pages = 0;
    DecodeTiffStream(nullptr, stream, pages, {.IgnoreAlpha = true, .RelativeOffsets = true}, mask, progress, nullptr);
    return pages;
}

bool IsTiffStream(TStream& stream) {
    TPositionKeeper keep(stream);
    TIEBufferedReadStream reader(stream, true, kDetectBufferSize);
    const int64_t size = reader.Size();
    if (size <= 8) return false;
    TTIFFDirectory directory;
    uint32_t first = 0;
    uint8_t byte8 = 0;
    if (!ReadHeader(reader, directory, first, byte8) || first >= size) return false;
    if (!directory.LittleEndian && byte8 == kNotTiffAfterMM) return false;
    if (!LoadFirstIfd(directory, first)) return false;
    return directory.FindTiffTag(tagImageWidth) >= 0 && directory.FindTiffTag(tagImageLength) >= 0;
}

bool IsRawTiffStream(TStream& stream) {
    TPositionKeeper keep(stream);
    TIEBufferedReadStream reader(stream, true, kDetectBufferSize);
    TTIFFDirectory directory;
    uint32_t first = 0;
    uint8_t byte8 = 0;
    if (!ReadHeader(reader, directory, first, byte8) || !LoadFirstIfd(directory, first)) return false;

    const TTIFFDirEntry* dng = FindEntry(directory, tagDngVersion);
    if (dng != nullptr && dng->DataType == ttByte && dng->DataNum == 4) return true;

    const TTIFFDirEntry* photometric = FindEntry(directory, tagPhotometric);
    if (photometric != nullptr && photometric->DataType == ttShort && photometric->DataNum == 1) {
        const int32_t value = directory.GetTiffEntryValue(*photometric);
        if (value == photometricCfa || value == photometricLinearRaw) return true;
    }

    if (FindEntry(directory, tagSubIfds) != nullptr && FindEntry(directory, tagTiffEpStandardId) != nullptr) {
        // A missing size counts as 0; sizes are unsigned in the file.
        const auto width = static_cast<uint32_t>(directory.GetTiffTagInteger(tagImageWidth, 0));
        const auto length = static_cast<uint32_t>(directory.GetTiffTagInteger(tagImageLength, 0));
        return width < kMaxEpThumbnailSide && length < kMaxEpThumbnailSide;
    }
    return false;
}
