#include "io/format_detect.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>

#include "io/codec_routines.h"
#include "io/format_registry.h"
#include "io/ie_streams.h"
#include "io/io_utils.h"
#include "platform/exception.h"
#include "platform/position_keeper.h"
#include "platform/streams.h"

namespace {

// Reads up to count bytes from the position and steps back; the number read.
int64_t Peek(TStream& stream, void* buffer, int64_t count) {
    TPositionKeeper keep(stream);
    return stream.Read(buffer, count);
}

// True when count bytes could be read from the position and begin with the signature.
bool PeekStartsWith(TStream& stream, int64_t count, const void* signature, size_t length) {
    uint8_t buffer[32] = {};
    const int64_t want = std::min<int64_t>(count, sizeof buffer);
    return Peek(stream, buffer, want) == want && std::memcmp(buffer, signature, length) == 0;
}

// The text of the first n bytes of a stream header, up to the first zero byte.
std::string HeaderText(const uint8_t* bytes, size_t n) {
    size_t len = 0;
    while (len < n && bytes[len] != 0) ++len;
    return std::string(reinterpret_cast<const char*>(bytes), len);
}

bool HasStreamHeader(TStream& stream, const char* tag) {
    uint8_t header[12] = {};
    return Peek(stream, header, 12) == 12 && HeaderText(header, 5) == tag;
}

bool IsVectorObjectsStream(TStream& stream) {
    uint8_t b[4] = {};
    return Peek(stream, b, 4) == 4 && b[0] == 'I' && b[1] == 'E' && b[2] == 'V' && b[3] >= '1' &&
           b[3] <= kNewestVectorObjectsVersion;
}

bool IsLayersStream(TStream& stream) {
    uint8_t b[25] = {};
    if (Peek(stream, b, 25) != 25) return false;
    static constexpr char kTag[13] = "IMVORALAYERS";  // with its terminating zero
    const int32_t count = static_cast<int32_t>(b[13] | (b[14] << 8) | (b[15] << 16) | (static_cast<uint32_t>(b[16]) << 24));
    return std::memcmp(b, kTag, 13) == 0 && count >= 1;
}

// A layers file behind a 32-bit offset of the vector objects that follow it; the offset
// counts from the file's start, like every offset inside a picture file.
bool IsLayersAndObjectsStream(TStream& stream, int64_t size) {
    TPositionKeeper keep(stream);
    uint8_t b[4] = {};
    if (stream.Read(b, 4) != 4) return false;
    const int64_t objects = keep.Position() + static_cast<int64_t>(b[0] | (b[1] << 8) | (b[2] << 16) |
                                                                   (static_cast<uint32_t>(b[3]) << 24));
    if (objects > size || !IsLayersStream(stream)) return false;
    stream.SetPosition(objects);
    return IsVectorObjectsStream(stream);
}

int32_t DetectAt(TStream& stream, int64_t size) {
    const TCodecRoutines& codecs = CodecRoutines();
    const int64_t p = stream.Position();
    auto back = [&] { stream.SetPosition(p); };
    uint8_t b[128] = {};

    // The tests in their order; the first match wins.
    if (size > 12 && HasStreamHeader(stream, "JFIF")) return ioJPEG;
    if (size > 13 && PeekStartsWith(stream, 13, "GIF", 3)) return ioGIF;
    if (size > 12 && HasStreamHeader(stream, "PCX2")) return ioPCX;
    if (size > 4 && Peek(stream, b, 4) == 4 && HeaderText(b, 4) == "PCX") return ioPCX;
    if (size > 14 && PeekStartsWith(stream, 14, "BM", 2)) return ioBMP;
    if (size > 128 && Peek(stream, b, 128) == 128 && b[0] == 0x0A && b[1] <= 5) return ioPCX;
    if (size > 12 && HasStreamHeader(stream, "TIFF")) return ioTIFF;
    const bool tiff = codecs.IsTiffStream(stream);
    back();
    if (tiff) {
        const bool raw = codecs.IsRawTiffStream(stream);
        back();
        if (!raw) return ioTIFF;
    }
    if (size > 8 && IsPngStream(stream)) return ioPNG;
    // A Photoshop document is told by its first bytes; it must be before the JPEG search, which
    // would find the thumbnail that its image resources often carry near the start.
    const bool psd = codecs.IsPsdStream(stream);
    back();
    if (psd) return ioPSD;
    struct TCodecTest {
        bool (*test)(TStream&);
        int32_t id;
    };
    const TCodecTest codecTests[] = {
        {codecs.IsDicomStream, ioDICOM}, {codecs.IsIcoStream, ioICO}, {codecs.IsCurStream, ioCUR},
        {codecs.IsTgaStream, ioTGA},     {codecs.IsPxmStream, ioPXM},
    };
    for (const TCodecTest& t : codecTests) {
        const bool hit = t.test(stream);
        back();
        if (hit) return t.id;
    }
    // A camera RAW file may begin as a JPEG with its EXIF header (the Kodak DC120 does) and go
    // on with sensor data where a JPEG has its next marker: the camera reader knows it by
    // that, whatever the file's name.
    static constexpr uint8_t kExifJpeg[4] = {0xFF, 0xD8, 0xFF, 0xE1};
    if (size > 12 && PeekStartsWith(stream, 12, kExifJpeg, 4)) {
        const bool raw = codecs.IsCameraRawStream(stream);
        back();
        if (raw) return ioRAW;
    }
    if (FindJpegStart(stream) >= 0) return ioJPEG;
    back();
    if (IsJP2Stream(stream)) return ioJP2;
    if (IsJ2KStream(stream)) return ioJ2K;
    if (IsAviStream(stream)) return ioAVI;
    const TCodecTest laterTests[] = {
        {codecs.IsDcxStream, ioDCX}, {codecs.IsWmfStream, ioWMF}, {codecs.IsEmfStream, ioEMF}};
    for (const TCodecTest& t : laterTests) {
        const bool hit = t.test(stream);
        back();
        if (hit) return t.id;
    }
    if (IsVectorObjectsStream(stream)) return ioIEV;
    if (IsLayersStream(stream)) return ioLYR;
    if (IsLayersAndObjectsStream(stream, size)) return ioALL;

    // The extra formats and the plug-ins, in registration order (the built-in entries'
    // placeholders never match).
    for (const auto& entry : FileFormatRegistry) {
        if (!entry->TryRoutine) continue;
        back();
        const bool hit = entry->TryRoutine(stream, entry->FileType);
        back();
        if (hit) return entry->FileType;
    }
    back();
    // Camera RAW last, whether or not the built-in RAW format is still registered.
    if (codecs.IsCameraRawStream(stream)) return ioRAW;
    return ioUnknown;
}

}  // namespace

int32_t DetectStreamFormat(TStream& stream) {
    try {
        TPositionKeeper keep(stream);
        return DetectAt(stream, stream.Size());
    } catch (const std::exception&) {
        // A stream that cannot be read holds no picture we know.
        return ioUnknown;
    }
}

int32_t DetectFileFormat(const std::string& fileName, bool checkExtension) {
    std::error_code ec;
    if (fileName.empty() || !std::filesystem::exists(fileName, ec)) return ioUnknown;
    int32_t detected = ioUnknown;
    try {
        TIEWideFileStream file(fileName, fmOpenRead | 0x20);
        detected = DetectStreamFormat(file);
    } catch (const Exception&) {
        // An unreadable file still gets its extension's say below.
        detected = ioUnknown;
    }
    const TIEFileFormatInfo* entry = FindFileFormatByExtension(GetFileExtension(fileName, true));
    // A TIFF-structured file with a camera RAW extension is a camera RAW file.
    if (entry != nullptr && entry->FileType == ioRAW && detected == ioTIFF) detected = ioRAW;
    // The program's extra formats and the plug-ins decide by extension.
    if (entry != nullptr && !entry->Internal) return entry->FileType;
    if (checkExtension && detected != ioUnknown) {
        if (entry == nullptr) return ioUnknown;
        if (detected == ioICO || detected == ioCUR) return entry->FileType;
        if (entry->FileType != detected) return ioUnknown;
    }
    return detected;
}

bool IsAviStream(TStream& stream) {
    uint8_t b[12] = {};
    return Peek(stream, b, 12) == 12 && std::memcmp(b, "RIFF", 4) == 0 && std::memcmp(b + 8, "AVI ", 4) == 0;
}

int64_t FindJpegStart(TStream& stream) {
    constexpr int kPositions = 150;
    uint8_t b[kPositions + 2] = {};
    const int64_t start = stream.Position();
    const int64_t got = Peek(stream, b, sizeof b);
    for (int64_t i = 0; i < kPositions && i + 2 < got; ++i)
        if (b[i] == 0xFF && b[i + 1] == 0xD8 && b[i + 2] == 0xFF) return start + i;
    return -1;
}

bool IsPngStream(TStream& stream) {
    static constexpr uint8_t kSignature[4] = {0x89, 0x50, 0x4E, 0x47};
    return PeekStartsWith(stream, 8, kSignature, 4);
}

bool IsJP2Stream(TStream& stream) {
    static constexpr uint8_t kBox[12] = {0, 0, 0, 12, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A};
    return PeekStartsWith(stream, 12, kBox, 12);
}

bool IsJ2KStream(TStream& stream) {
    static constexpr uint8_t kMarkers[4] = {0xFF, 0x4F, 0xFF, 0x51};
    return PeekStartsWith(stream, 4, kMarkers, 4);
}
