#include "codecs/raw/metafile.h"

#include "codecs/codec_routines.h"
#include "platform/streams.h"

namespace {

constexpr uint32_t kPlaceableKey = 0x9AC6CDD7;
constexpr int32_t kPlaceableHeaderSize = 22;
constexpr uint32_t kEmfSignature = 0x464D4520;  // " EMF"

uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Get32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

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
    if (result && Get32(h) == kPlaceableKey) result = ReadAt(stream, start, kPlaceableHeaderSize, h, 18);
    // type 1 (in memory) with a header of 9 words and no parameters
    result = result && Get16(h) == 1 && Get16(h + 2) == 9 && Get16(h + 16) == 0;
    stream.SetPosition(start);
    return result;
}

bool IsEmfStream(TStream& stream) {
    const int64_t start = stream.Position();
    uint8_t h[100] = {};
    const bool result = ReadAt(stream, start, 0, h, 100) && Get32(h) == 1 && Get32(h + 40) == kEmfSignature;
    stream.SetPosition(start);
    return result;
}

void RegisterMetafileDetectors() {
    TCodecRoutines& routines = CodecRoutines();
    routines.IsWmfStream = IsWmfStream;
    routines.IsEmfStream = IsEmfStream;
}
