// The raw record of a whole TIEBitmap: layer files and undo copies of image views keep
// pictures in it. All integers are little-endian; the layout after the 12-byte tag:
//   version (int32, 0), palette length n (int32), n entries (blue, green, red),
//   width, height (int32), pixel format (byte), Full (byte), QuantizeColors (int32),
//   DisplayBlack, DisplayWhite (double), four channel offsets (int32), UseChannelOffsets
//   (byte), DisplayContrast (int32), row alignment in bits (int32),
//   height rows of CalcRowLength(width, bits, alignment) bytes, row 0 first,
//   alpha flag (byte); when 1: the alpha rows (8 bits, 32-bit aligned) and the alpha Full.
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "imaging/ie_bitmap.h"
#include "platform/exception.h"
#include "platform/streams.h"

namespace {

constexpr char kTag[12] = {'T', 'I', 'E', 'B', 'I', 'T', 'M', 'A', 'P', 'R', 'A', 'W'};
constexpr int32_t kVersion = 0;
// The fixed part after the palette: width .. row alignment.
constexpr int64_t kFixedAfterPalette = 4 + 4 + 1 + 1 + 4 + 8 + 8 + 16 + 1 + 4 + 4;
// Row alignments a record may ask for: whole bytes up to 128 bytes.
constexpr int32_t kMaxRowAlignment = 1024;

class TRecordWriter {
public:
    explicit TRecordWriter(TStream& stream) : fStream(&stream) {}
    explicit TRecordWriter(uint8_t* buffer) : fBuffer(buffer) {}
    void Put(const void* data, int64_t n) {
        if (n <= 0) return;
        if (fStream)
            fStream->WriteBuffer(data, n);
        else
            std::memcpy(fBuffer + fWritten, data, static_cast<size_t>(n));
        fWritten += n;
    }
    template <class T>
    void Value(T v) {
        Put(&v, sizeof v);  // the program runs on little-endian machines only
    }
    void Zeros(int64_t n) {
        static constexpr uint8_t zeros[64] = {};
        while (n > 0) {
            const int64_t k = std::min<int64_t>(n, sizeof zeros);
            Put(zeros, k);
            n -= k;
        }
    }
    int64_t Written() const { return fWritten; }

private:
    TStream* fStream = nullptr;
    uint8_t* fBuffer = nullptr;
    int64_t fWritten = 0;
};

class TRecordReader {
public:
    explicit TRecordReader(TStream& stream) : fStream(&stream) {}
    explicit TRecordReader(std::span<const uint8_t> buffer) : fBuffer(buffer) {}
    int64_t Remaining() {
        if (fStream) return std::max<int64_t>(fStream->Size() - fStream->Position(), 0);
        return static_cast<int64_t>(fBuffer.size()) - fPosition;
    }
    // False when fewer than n bytes are there.
    bool Get(void* data, int64_t n) {
        if (n <= 0) return true;
        if (fStream) return fStream->Read(data, n) == n;
        if (Remaining() < n) return false;
        std::memcpy(data, fBuffer.data() + fPosition, static_cast<size_t>(n));
        fPosition += n;
        return true;
    }
    template <class T>
    bool Value(T& v) {
        return Get(&v, sizeof v);
    }

private:
    TStream* fStream = nullptr;
    std::span<const uint8_t> fBuffer;
    int64_t fPosition = 0;
};

int64_t AlphaRowLength(int32_t width) { return CalcRowLength(width, 8, 32); }

// The kinds a picture living in a VCL bitmap can take (16-bit gray arrives as 8-bit gray).
bool VclCanHold(TIEPixelKind kind) {
    switch (kind) {
    case ie1g: case ie8p: case ie8g: case ie16gray: case ie24RGB: case ie32bgrx: return true;
    default: return false;
    }
}

// Writes count rows of rowLength bytes of picture (rows of its own length, padded or cut).
void WriteRows(TRecordWriter& out, TIEBitmap& picture, int32_t count, int64_t rowLength) {
    TIEAccessScope access(picture, AccessRead);
    const int64_t own = picture.RowLength();
    for (int32_t y = 0; y < count; ++y) {
        const int64_t n = std::min(own, rowLength);
        out.Put(picture.GetScanline(y), n);
        out.Zeros(rowLength - n);
    }
}

bool ReadRows(TRecordReader& in, TIEBitmap& picture, int32_t count, int64_t rowLength) {
    TIEAccessScope access(picture, AccessWrite);
    const int64_t own = picture.RowLength();
    std::vector<uint8_t> spare;
    for (int32_t y = 0; y < count; ++y) {
        uint8_t* row = picture.GetScanline(y);
        if (rowLength <= own) {
            if (!in.Get(row, rowLength)) return false;
            std::memset(row + rowLength, 0, static_cast<size_t>(own - rowLength));
        } else {
            spare.resize(static_cast<size_t>(rowLength));
            if (!in.Get(spare.data(), rowLength)) return false;
            std::memcpy(row, spare.data(), static_cast<size_t>(own));
        }
    }
    return true;
}

}  // namespace

int64_t TIEBitmap::RawStreamSize() {
    const int32_t w = Width(), h = Height();
    int64_t size = sizeof kTag + 4 + 4 + 3 * static_cast<int64_t>(PaletteLength()) + kFixedAfterPalette;
    size += CalcRowLength(w, BitCount(), fRowAlignment) * h + 1;
    if (!fIsAlpha && fAlphaChannel) size += AlphaRowLength(w) * h + 1;
    return size;
}

namespace {

int64_t SaveRecord(TIEBitmap& picture, TRecordWriter& out, TStream* stream) {
    const int32_t w = picture.Width(), h = picture.Height();
    const int32_t n = picture.PaletteLength();
    const int32_t alignment = picture.RowAlignment();
    const int64_t rowLength = CalcRowLength(w, picture.BitCount(), alignment);
    TIEBitmap* alpha = !picture.IsAlpha() && picture.HasAlphaChannel() ? picture.GetAlphaChannel() : nullptr;

    // Room for everything in one step, so that a growing memory or file stream is not
    // enlarged row by row; where the stream refuses, the writes below still decide.
    if (stream) {
        const int64_t total = picture.RawStreamSize();
        const int64_t end = stream->Position() + total;
        if (end > stream->Size() && static_cast<uint64_t>(total) < TIEBitmap::GetPhysicalMemory(true)) {
            try {
                stream->SetSize(end);
            } catch (const Exception&) {
            } catch (const std::bad_alloc&) {
            }
        }
    }

    out.Put(kTag, sizeof kTag);
    out.Value<int32_t>(kVersion);
    out.Value<int32_t>(n);
    for (int32_t i = 0; i < n; ++i) out.Value(picture.GetPaletteColor(i));
    out.Value<int32_t>(w);
    out.Value<int32_t>(h);
    out.Value<uint8_t>(picture.PixelFormat());
    out.Value<uint8_t>(picture.Full() ? 1 : 0);
    out.Value<int32_t>(picture.QuantizeColors());
    out.Value<double>(picture.DisplayBlack());
    out.Value<double>(picture.DisplayWhite());
    for (int i = 0; i < 4; ++i) out.Value<int32_t>(picture.ChannelOffset(i));
    out.Value<uint8_t>(picture.UseChannelOffsets());
    out.Value<int32_t>(picture.DisplayContrast());
    out.Value<int32_t>(alignment);
    WriteRows(out, picture, h, rowLength);
    out.Value<uint8_t>(alpha ? 1 : 0);
    if (alpha) {
        WriteRows(out, *alpha, std::min(h, alpha->Height()), AlphaRowLength(w));
        out.Zeros(AlphaRowLength(w) * std::max(0, h - alpha->Height()));
        out.Value<uint8_t>(alpha->Full() ? 1 : 0);
    }
    return out.Written();
}

}  // namespace

int64_t TIEBitmap::SaveToStream(TStream& stream) {
    TRecordWriter out(stream);
    return SaveRecord(*this, out, &stream);
}

int64_t TIEBitmap::SaveToStream(uint8_t* buffer) {
    if (!buffer) return 0;
    TRecordWriter out(buffer);
    return SaveRecord(*this, out, nullptr);
}

namespace {

// count rows of rowLength bytes and the one byte after them fit in remaining bytes.
bool FitsIn(int64_t rowLength, int32_t count, int64_t remaining) {
    if (remaining < 1) return false;
    if (rowLength <= 0 || count <= 0) return true;
    return count <= (remaining - 1) / rowLength;
}

// Reads and checks a record into loaded (a fresh picture set up like the receiver); false
// at the first field or size that does not hold.
bool LoadRecord(TRecordReader& in, TIEBitmap& loaded, bool intoVclBitmap) {
    char tag[sizeof kTag];
    if (!in.Get(tag, sizeof tag) || std::memcmp(tag, kTag, sizeof tag) != 0) return false;
    int32_t version = 0, n = 0;
    if (!in.Value(version) || version != kVersion) return false;
    if (!in.Value(n) || n < 0 || n > 256) return false;
    std::vector<TBGRTriple> palette(static_cast<size_t>(n));
    if (!in.Get(palette.data(), 3 * static_cast<int64_t>(n))) return false;

    int32_t width = 0, height = 0, quantizeColors = 0, contrast = 0, alignment = 0;
    uint8_t kind = 0, full = 0, useOffsets = 0;
    double black = 0, white = 0;
    int32_t offsets[4] = {};
    if (!in.Value(width) || !in.Value(height) || !in.Value(kind) || !in.Value(full) || !in.Value(quantizeColors) ||
        !in.Value(black) || !in.Value(white) || !in.Get(offsets, sizeof offsets) || !in.Value(useOffsets) ||
        !in.Value(contrast) || !in.Value(alignment))
        return false;
    if (width < 0 || height < 0 || kind >= IEPixelKindCount || full > 1) return false;
    if (alignment <= 0 || alignment % 8 != 0 || alignment > kMaxRowAlignment) return false;
    const bool empty = width == 0 || height == 0;
    if (!empty && kind == ieNoPixels) return false;
    if (!empty && intoVclBitmap && !VclCanHold(static_cast<TIEPixelKind>(kind))) return false;

    // The rows and the alpha flag must all be there before anything is allocated.
    const int64_t rowLength = CalcRowLength(width, BitsOfPixelKind(static_cast<TIEPixelKind>(kind)), alignment);
    if (!FitsIn(rowLength, height, in.Remaining())) return false;

    loaded.SetBitAlignment(alignment);
    if (!empty && !loaded.Allocate(width, height, static_cast<TIEPixelKind>(kind))) return false;
    for (int32_t i = 0; i < std::min(n, loaded.PaletteLength()); ++i) loaded.SetPaletteColor(i, palette[i]);
    if (!empty && !ReadRows(in, loaded, height, rowLength)) return false;

    uint8_t alphaFlag = 0;
    if (!in.Value(alphaFlag) || alphaFlag > 1) return false;
    if (alphaFlag == 1) {
        const int64_t alphaRow = AlphaRowLength(width);
        if (!FitsIn(alphaRow, height, in.Remaining())) return false;
        uint8_t alphaFull = 0;
        if (!empty) {
            TIEBitmap* alpha = loaded.GetAlphaChannel();
            if (!alpha || alpha->Width() != width || !ReadRows(in, *alpha, height, alphaRow)) return false;
            if (!in.Value(alphaFull) || alphaFull > 1) return false;
            alpha->SetFull(alphaFull == 1);
        } else if (!in.Value(alphaFull) || alphaFull > 1) {
            return false;
        }
    }

    loaded.SetFull(full == 1);
    loaded.SetQuantizeColors(quantizeColors);
    loaded.SetDisplayBlack(black);
    loaded.SetDisplayWhite(white);
    for (int i = 0; i < 4; ++i) loaded.SetChannelOffset(i, offsets[i]);
    loaded.SetUseChannelOffsets(useOffsets);
    loaded.SetDisplayContrast(contrast);
    return true;
}

bool LoadInto(TIEBitmap& picture, TRecordReader& in) {
    const bool intoVcl = picture.Location() == ieTBitmap;
    TIEBitmap loaded;
    loaded.SetFileThreshold(picture.FileThreshold());
    loaded.SetAllocator(picture.Allocator());
    loaded.SetDitherMode(picture.DitherMode());
    loaded.SetIsAlpha(picture.IsAlpha());
    if (!intoVcl) loaded.SetLocation(picture.Location());
    try {
        if (!LoadRecord(in, loaded, intoVcl)) return false;
    } catch (const EInOutError&) {
        return false;  // a stream that fails under the read
    } catch (const std::bad_alloc&) {
        return false;
    }

    if (intoVcl) {
        if (loaded.IsEmpty()) {
            picture.FreeImage(true);
        } else {
            picture.Assign(&loaded);
            if (!loaded.HasAlphaChannel()) picture.RemoveAlphaChannel(false, 0);
        }
    } else {
        loaded.MoveStorageTo(picture);
    }
    picture.SetQuantizeColors(loaded.QuantizeColors());
    picture.SetDisplayBlack(loaded.DisplayBlack());
    picture.SetDisplayWhite(loaded.DisplayWhite());
    for (int i = 0; i < 4; ++i) picture.SetChannelOffset(i, loaded.ChannelOffset(i));
    picture.SetUseChannelOffsets(loaded.UseChannelOffsets());
    picture.SetDisplayContrast(loaded.DisplayContrast());
    return true;
}

}  // namespace

bool TIEBitmap::LoadFromStream(TStream& stream) {
    TRecordReader in(stream);
    return LoadInto(*this, in);
}

bool TIEBitmap::LoadFromStream(std::span<const uint8_t> buffer) {
    TRecordReader in(buffer);
    return LoadInto(*this, in);
}
