// The BMP file form of TBitmap.
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "platform/exception.h"
#include "platform/replacing_file.h"
#include "platform/sanitizers.h"
#include "platform/streams.h"
#include "platform/unaligned.h"
#include "platform/vcl_bitmap.h"

namespace {

constexpr int64_t kFileHeaderSize = 14;
constexpr int64_t kInfoHeaderSize = 40;
constexpr uint32_t kBiRgb = 0;
constexpr uint32_t kBiBitfields = 3;

[[noreturn]] void Invalid() { throw EInvalidGraphic("Bitmap image is not valid"); }

void Put16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Get32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

// Reads exactly count bytes; a short stream is a bad picture, not a stream error.
void ReadOrInvalid(TStream& stream, void* buffer, int64_t count) {
    if (count > 0 && stream.Read(buffer, count) != count) Invalid();
}

int64_t RowBytes(int64_t width, int32_t bits) { return ((width * bits + 31) / 32) * 4; }

constexpr int64_t kRowBatchBytes = 1 << 20;
// Below this many bytes of rows a load from memory is one thread's work.
constexpr size_t kParallelRowBytes = size_t{8} << 20;
#if defined(ZT_THREAD_SANITIZER)
// The scheduler's hand-overs are invisible to ThreadSanitizer; one thread is enough there.
constexpr bool kParallelLoad = false;
#else
constexpr bool kParallelLoad = true;
#endif

}  // namespace

void TBitmap::SaveToStream(TStream& stream) const {
    SaveHeaderToStream(stream);
    // The rows go bottom-up, gathered into writes of about a megabyte: a write per row of a
    // large picture costs several times the bytes' own time.
    if (fRowLength <= 0 || fHeight <= 0) return;
    const int32_t rowsPerWrite = static_cast<int32_t>(std::clamp<int64_t>(kRowBatchBytes / fRowLength, 1, fHeight));
    // The padding to each row's 4-byte end is written as zeros (the batch starts zeroed and
    // only the pixels' bytes are copied), whatever the picture's memory holds there.
    const size_t used = static_cast<size_t>(
        std::min<int64_t>(fRowLength, (int64_t{fWidth} * BitsOf(fPixelFormat) + 7) / 8));
    std::vector<uint8_t> batch(static_cast<size_t>(rowsPerWrite) * static_cast<size_t>(fRowLength));
    for (int32_t y = fHeight - 1; y >= 0;) {
        size_t filled = 0;
        for (int32_t n = 0; n < rowsPerWrite && y >= 0; ++n, --y, filled += static_cast<size_t>(fRowLength))
            std::memcpy(batch.data() + filled, ScanLine(y), used);
        stream.WriteBuffer(batch.data(), static_cast<int64_t>(filled));
    }
}

void TBitmap::SaveHeaderToStream(TStream& stream) const {
    // pfDevice and pfCustom pictures are held as 24-bit rows.
    const int32_t bits = BitsOf(fPixelFormat);
    const bool masks = fPixelFormat == pf16bit;  // 5-6-5 needs its bit fields; 5-5-5 is the default
    const int64_t colours = PaletteLength();
    const int64_t offBits = kFileHeaderSize + kInfoHeaderSize + (masks ? 12 : 0) + colours * 4;
    const int64_t imageSize = static_cast<int64_t>(fRowLength) * fHeight;
    std::vector<uint8_t> head(static_cast<size_t>(offBits), 0);
    uint8_t* p = head.data();
    p[0] = 'B';
    p[1] = 'M';
    Put32(p + 2, static_cast<uint32_t>(offBits + imageSize));
    Put32(p + 10, static_cast<uint32_t>(offBits));
    p += kFileHeaderSize;
    Put32(p, kInfoHeaderSize);
    Put32(p + 4, static_cast<uint32_t>(fWidth));
    Put32(p + 8, static_cast<uint32_t>(fHeight));
    Put16(p + 12, 1);
    Put16(p + 14, static_cast<uint16_t>(bits));
    Put32(p + 16, masks ? kBiBitfields : kBiRgb);
    Put32(p + 20, static_cast<uint32_t>(imageSize));
    Put32(p + 32, static_cast<uint32_t>(colours));
    p += kInfoHeaderSize;
    if (masks) {
        Put32(p, 0xF800);
        Put32(p + 4, 0x07E0);
        Put32(p + 8, 0x001F);
        p += 12;
    }
    for (const TPaletteEntry& e : fPalette) {
        p[0] = e.peBlue;
        p[1] = e.peGreen;
        p[2] = e.peRed;
        p += 4;
    }
    stream.WriteBuffer(head.data(), static_cast<int64_t>(head.size()));
}

void TBitmap::LoadFromStream(TStream& stream) { LoadFromStreamWith(stream, nullptr); }

void TBitmap::LoadFromStreamReusing(TStream& stream, TBitmap& spare) {
    LoadFromStreamWith(stream, &spare == this ? nullptr : &spare);
}

void TBitmap::LoadFromStreamWith(TStream& stream, TBitmap* spare) {
    const int64_t start = stream.Position();
    const int64_t available = stream.Size() - start;
    uint8_t fileHeader[kFileHeaderSize];
    ReadOrInvalid(stream, fileHeader, kFileHeaderSize);
    if (fileHeader[0] != 'B' || fileHeader[1] != 'M') Invalid();
    const uint32_t offBits = Get32(fileHeader + 10);

    uint8_t info[124] = {};
    ReadOrInvalid(stream, info, 4);
    const uint32_t infoSize = Get32(info);
    int64_t width, height;
    int32_t bits;
    uint32_t compression = kBiRgb, clrUsed = 0;
    int64_t entryBytes = 4;
    if (infoSize == 12) {
        // The OS/2 core header: 16-bit sizes, three-byte colour table entries.
        ReadOrInvalid(stream, info + 4, 8);
        width = Get16(info + 4);
        height = Get16(info + 6);
        if (Get16(info + 8) != 1) Invalid();
        bits = Get16(info + 10);
        entryBytes = 3;
    } else if (infoSize >= 40 && infoSize <= 124) {
        ReadOrInvalid(stream, info + 4, infoSize - 4);
        width = static_cast<int32_t>(Get32(info + 4));
        height = static_cast<int32_t>(Get32(info + 8));
        if (Get16(info + 12) != 1) Invalid();
        bits = Get16(info + 14);
        compression = Get32(info + 16);
        clrUsed = Get32(info + 32);
    } else {
        Invalid();
    }
    const bool topDown = height < 0;
    if (topDown) height = -height;
    if (width < 0 || height > INT32_MAX) Invalid();
    // A picture without pixels is an empty bitmap, whatever its other side says.
    if (width == 0 || height == 0) width = height = 0;

    // Bit fields follow a 40-byte header; the larger headers hold them inside.
    uint32_t fields[3] = {0, 0, 0};
    int64_t headerEnd = kFileHeaderSize + infoSize;
    if (compression == kBiBitfields) {
        if (infoSize == 40) {
            uint8_t m[12];
            ReadOrInvalid(stream, m, 12);
            headerEnd += 12;
            for (int i = 0; i < 3; ++i) fields[i] = Get32(m + 4 * i);
        } else {
            for (int i = 0; i < 3; ++i) fields[i] = Get32(info + 40 + 4 * i);
        }
    } else if (compression != kBiRgb) {
        Invalid();  // run-length and embedded JPEG or PNG data are not a VCL bitmap's own form
    }

    TPixelFormat format;
    switch (bits) {
    case 1: format = pf1bit; break;
    case 4: format = pf4bit; break;
    case 8: format = pf8bit; break;
    case 16: format = pf15bit; break;
    case 24: format = pf24bit; break;
    case 32: format = pf32bit; break;
    default: Invalid();
    }
    if (compression == kBiBitfields) {
        if (bits == 16 && fields[0] == 0xF800 && fields[1] == 0x07E0 && fields[2] == 0x001F)
            format = pf16bit;
        else if (bits == 16 && fields[0] == 0x7C00 && fields[1] == 0x03E0 && fields[2] == 0x001F)
            format = pf15bit;
        else if (!(bits == 32 && fields[0] == 0xFF0000 && fields[1] == 0xFF00 && fields[2] == 0xFF))
            Invalid();
    }

    // The colour table: as many entries as the header says (all of them when it says 0),
    // never more than the format indexes.
    int64_t colours = 0;
    if (bits <= 8) {
        colours = clrUsed == 0 ? (int64_t{1} << bits) : clrUsed;
        if (colours > (int64_t{1} << bits)) Invalid();
    }
    std::vector<uint8_t> table(static_cast<size_t>(colours * entryBytes));
    ReadOrInvalid(stream, table.data(), static_cast<int64_t>(table.size()));
    headerEnd += static_cast<int64_t>(table.size());

    // The rows start at the offset the file header gives (0 in some writers' files means
    // right after the colour table); every row must be there before anything is allocated.
    const int64_t dataStart = offBits == 0 ? headerEnd : static_cast<int64_t>(offBits);
    if (dataStart < headerEnd) Invalid();
    const int64_t rowLength = RowBytes(width, bits);
    if (rowLength > INT32_MAX) Invalid();
    if (height > 0 && rowLength > 0 && (available - dataStart) / height < rowLength) Invalid();
    if (dataStart > available) Invalid();

    TBitmap loaded;
    loaded.SetPixelFormat(format);
    for (int64_t i = 0; i < colours; ++i) {
        const uint8_t* e = table.data() + i * entryBytes;
        const TPaletteEntry entry{e[2], e[1], e[0], 0};
        loaded.SetPaletteEntries(static_cast<int32_t>(i), 1, &entry);
    }
    const auto bytes = static_cast<size_t>(rowLength * height);
    if (spare != nullptr && spare->fBits.capacity() >= bytes && bytes > 0) {
        // Every byte is read below, so what the spare held does not matter.
        loaded.fBits = std::move(spare->fBits);
        spare->fBits = {};
        spare->fWidth = spare->fHeight = spare->fRowLength = 0;
        spare->Changed();
        loaded.fBits.resize(bytes);
        loaded.fWidth = static_cast<int32_t>(width);
        loaded.fHeight = static_cast<int32_t>(height);
        loaded.fRowLength = static_cast<int32_t>(rowLength);
    } else {
        // The rows are filled from the file, so no brush colour is spent on them.
        loaded.Rebuild(static_cast<int32_t>(width), static_cast<int32_t>(height), format, false);
    }
    stream.SetPosition(start + dataStart);
    auto* memory = dynamic_cast<TMemoryStream*>(&stream);
    if (memory != nullptr && kParallelLoad && bytes >= kParallelRowBytes) {
        // Every row is known to be there (checked above): a large picture held in memory is
        // copied by bands on all cores.
        const uint8_t* from = memory->Memory() + start + dataStart;
        const auto copyRow = [&](int64_t i) {
            const int32_t y = static_cast<int32_t>(topDown ? i : height - 1 - i);
            std::memcpy(loaded.ScanLine(y), from + i * rowLength, static_cast<size_t>(rowLength));
        };
        tbb::parallel_for(tbb::blocked_range<int64_t>(0, height), [&](const tbb::blocked_range<int64_t>& r) {
            for (int64_t i = r.begin(); i < r.end(); ++i) copyRow(i);
        });
        stream.SetPosition(start + dataStart + rowLength * height);
    } else {
        for (int64_t i = 0; i < height; ++i) {
            const int32_t y = static_cast<int32_t>(topDown ? i : height - 1 - i);
            ReadOrInvalid(stream, loaded.ScanLine(y), rowLength);
        }
    }

    fWidth = loaded.fWidth;
    fHeight = loaded.fHeight;
    fPixelFormat = loaded.fPixelFormat;
    fRowLength = loaded.fRowLength;
    fBits = std::move(loaded.fBits);
    fPalette = std::move(loaded.fPalette);
    Changed();
}

void TBitmap::SaveToFile(const std::string& fileName) const {
    TReplacingFileStream file(fileName);
    SaveToStream(file);
    file.Commit();
}

void TBitmap::LoadFromFile(const std::string& fileName) {
    struct stat st {};
    if (::stat(fileName.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
        throw EInOutError("Cannot open file \"" + fileName + "\". Not a regular file");
    TFileStream file(fileName, fmOpenRead);
    LoadFromStream(file);
}
