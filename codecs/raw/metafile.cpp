/*
 * Tells the two kinds of metafile by fixed header fields alone and enters both checks into the
 * codec table. ReadAt counts from where the stream stood at the call, so a metafile inside a
 * larger stream is judged the same way.
 */
#include "codecs/raw/metafile.h"

#include "io/codec_routines.h"
#include "platform/streams.h"
#include "platform/unaligned.h"

namespace {

constexpr uint32_t kPlaceableKey = 0x9AC6CDD7;
constexpr int32_t kPlaceableHeaderSize = 22;
constexpr uint32_t kEmfSignature = 0x464D4520;  // " EMF"


// Reads count bytes at start + offset; false when fewer are there.
bool ReadAt(TStream& stream, int64_t start, int64_t offset, uint8_t* buffer, int64_t count) {
    stream.SetPosition(start + offset);
    return stream.Read(buffer, count) == count;
}

}  // namespace

bool IsWmfStream(TStream& stream) {
    const int64_t start = stream.Position();
    uint8_t h[20] = {};
    bool result = ReadAt(stream, start, 0, h, 20);
    // A placeable header's 22 bytes come before the standard header, whose 18 bytes are then read
    // over the front of h; without the key, h already begins with the standard header.
    if (result && GetLE32(h) == kPlaceableKey) result = ReadAt(stream, start, kPlaceableHeaderSize, h, 18);
    // type 1 (in memory) with a header of 9 words and no parameters
    result = result && GetLE16(h) == 1 && GetLE16(h + 2) == 9 && GetLE16(h + 16) == 0;
    stream.SetPosition(start);
    return result;
}

bool IsEmfStream(TStream& stream) {
    const int64_t start = stream.Position();
    uint8_t h[100] = {};
    const bool result = ReadAt(stream, start, 0, h, 100) && GetLE32(h) == 1 && GetLE32(h + 40) == kEmfSignature;
    stream.SetPosition(start);
    return result;
}

void RegisterMetafileDetectors() {
    TCodecRoutines& routines = CodecRoutines();
    routines.IsWmfStream = IsWmfStream;
    routines.IsEmfStream = IsEmfStream;
}
