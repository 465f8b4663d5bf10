#include "codecs/bmp.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>

#include "io/codec_routines.h"
#include "codecs/work_picture.h"
#include "imaging/histogram.h"
#include "imaging/ie_bitmap.h"
#include "imaging/ie_mask.h"
#include "imaging/ie_utils.h"
#include "imaging/quantizer.h"
#include "io/codec_progress.h"
#include "io/io_params.h"
#include "io/io_startup.h"
#include "io/picture_size.h"
#include "platform/arith.h"
#include "platform/streams.h"
#include "platform/unaligned.h"

namespace {

constexpr int32_t kFileHeaderSize = 14;
constexpr int32_t kCoreHeaderSize = 12;
constexpr int32_t kInfoHeaderSize = 40;
constexpr int32_t kOs2InfoHeaderSize = 64;
// Headers from this size on (the V2 to V5 headers) hold the three colour masks themselves;
// a 40-byte header with bit fields is followed by them.
constexpr int32_t kHeaderWithMasks = 52;

enum : uint32_t { BI_RGB = 0, BI_RLE8 = 1, BI_RLE4 = 2, BI_BITFIELDS = 3 };



bool ReadExact(TStream& stream, void* buffer, int64_t count) { return stream.Read(buffer, count) == count; }

// Reports rows done before each row, when the percentage changed, and tells whether the
// abort flag asks to stop.
class TRowProgress {
public:
    TRowProgress(TCodecProgress& progress, int32_t rows) : fProgress(progress) {
        progress.PercentStep = rows > 0 ? 100.0 / rows : 0;
    }
    [[nodiscard]] bool Next(int32_t rowsDone) {
        if (fProgress.OnProgress) {
            const int32_t per = Trunc(static_cast<long double>(rowsDone) * fProgress.PercentStep);
            if (per != fLast) {
                fLast = per;
                fProgress.OnProgress(fProgress.Sender, per);
            }
        }
        return !fProgress.Aborting();
    }

private:
    TCodecProgress& fProgress;
    int32_t fLast = -1;
};

// One colour channel of a 16-bit pixel: the contiguous run of mask bits from its lowest set
// bit, scaled to 8 bits by keeping its top bits (a 5-bit red of 31 reads as 248). Masks
// with gaps, overlapping masks or masks in any order cannot shift out of range.
struct TBitField {
    uint32_t mask = 0;
    int32_t shift = 0;
    int32_t bits = 0;

    explicit TBitField(uint32_t fileMask) {
        if (fileMask == 0) return;
        shift = std::countr_zero(fileMask);
        bits = CountMaskBits(fileMask);
        mask = (bits >= 32 ? 0xFFFFFFFFu : ((1u << bits) - 1)) << shift;
    }
    uint8_t Extract(uint32_t pixel) const {
        if (bits == 0) return 0;
        const uint32_t v = (pixel & mask) >> shift;
        return static_cast<uint8_t>(bits >= 8 ? v >> (bits - 8) : v << (8 - bits));
    }
};

struct TBmpInfo {
    int64_t start = 0;
    uint32_t fileSize = 0;
    uint32_t pixelOffset = 0;
    uint32_t headerSize = 0;
    int32_t width = 0;
    int32_t height = 0;
    bool topDown = false;
    int32_t bits = 0;
    uint32_t compression = BI_RGB;
    uint32_t imageSize = 0;
    uint32_t masks[3] = {0, 0, 0};
};

// The pixel sizes the reader knows, and whether it can decode the compression with them.
bool IsSupported(int32_t bits, uint32_t compression) {
    switch (bits) {
    case 1: return compression == BI_RGB;
    case 4: return compression == BI_RGB || compression == BI_RLE4;
    case 8: return compression == BI_RGB || compression == BI_RLE8;
    case 16:
    case 24:
    case 32: return compression == BI_RGB || compression == BI_BITFIELDS;
    default: return false;
    }
}

int32_t DpiOfPixelsPerMetre(int32_t ppm, int32_t fallback) {
    const int32_t dpi = Round(static_cast<long double>(ppm) / 100 * 2.54L);
    return dpi == 0 ? fallback : dpi;
}

uint32_t PixelsPerMetreOfDpi(int32_t dpi) {
    return static_cast<uint32_t>(Round(static_cast<long double>(dpi) / 2.54L * 100));
}

// Where the stored row k of the file goes in the picture.
int32_t TargetRow(const TBmpInfo& info, int32_t k) { return info.topDown ? k : info.height - 1 - k; }

// ---- the uncompressed depths ----

// Reads every stored row into the target, row by row: 1 bit (with white-black tables turned
// into the picture's 1 = white), 4 and 8 bits (indices, or colours through the table), 16
// bits through the bit fields, 24 bits straight, 32 bits with the fourth byte into mask.
// False when the data ends before the last row.
bool ReadUncompressed(TStream& stream, TIEBitmap& bitmap, const TBmpInfo& info, const TIOParamsVals& params,
                      const std::array<TBGRTriple, 256>& lut, bool invert1Bit, TIEMask* mask, TCodecProgress& progress) {
    const int32_t width = info.width;
    const int64_t fileRowLen = CalcRowLength(width, info.bits, 32);
    const bool indexed = bitmap.PixelFormat() == ie8p;
    std::vector<uint8_t> row(static_cast<size_t>(fileRowLen));
    const TBitField red(info.compression == BI_BITFIELDS ? info.masks[0] : 0x7C00);
    const TBitField green(info.compression == BI_BITFIELDS ? info.masks[1] : 0x03E0);
    const TBitField blue(info.compression == BI_BITFIELDS ? info.masks[2] : 0x001F);
    bool allZero = true;
    (void)params;

    TRowProgress rows(progress, info.height);
    for (int32_t k = 0; k < info.height; ++k) {
        if (!rows.Next(k)) return true;
        const int32_t y = TargetRow(info, k);
        uint8_t* dest = bitmap.GetScanline(y);
        // The last row of a file may lack its padding.
        const int64_t want = k == info.height - 1 ? (static_cast<int64_t>(width) * info.bits + 7) / 8 : fileRowLen;
        const bool direct =
            ((info.bits == 1 && bitmap.PixelFormat() == ie1g) || info.bits == 24) && bitmap.GetRowLen() >= fileRowLen;
        uint8_t* target = direct ? dest : row.data();
        const int64_t got = stream.Read(target, fileRowLen);
        if (got < want) return false;

        switch (info.bits) {
        case 1:
            if (bitmap.PixelFormat() != ie1g) {
                // A table of two other colours: the bits are indices.
                for (int32_t x = 0; x < width; ++x) {
                    const uint8_t index = (row[static_cast<size_t>(x >> 3)] >> (7 - (x & 7))) & 1;
                    if (indexed)
                        dest[x] = index;
                    else
                        std::memcpy(dest + 3 * static_cast<int64_t>(x), &lut[index], 3);
                }
                break;
            }
            if (!direct) std::memcpy(dest, row.data(), static_cast<size_t>(std::min<int64_t>(bitmap.GetRowLen(), fileRowLen)));
            if (invert1Bit)
                for (int64_t i = 0, n = (width + 7) / 8; i < n; ++i) dest[i] = static_cast<uint8_t>(~dest[i]);
            break;
        case 4:
            for (int32_t x = 0; x < width; ++x) {
                const uint8_t b = row[static_cast<size_t>(x >> 1)];
                const uint8_t index = (x & 1) ? (b & 0x0F) : (b >> 4);
                if (indexed)
                    dest[x] = index;
                else
                    std::memcpy(dest + 3 * static_cast<int64_t>(x), &lut[index], 3);
            }
            break;
        case 8:
            if (indexed)
                std::memcpy(dest, row.data(), static_cast<size_t>(width));
            else
                for (int32_t x = 0; x < width; ++x) std::memcpy(dest + 3 * static_cast<int64_t>(x), &lut[row[x]], 3);
            break;
        case 16:
            for (int32_t x = 0; x < width; ++x) {
                const uint32_t px = GetLE16(&row[2 * static_cast<size_t>(x)]);
                uint8_t* d = dest + 3 * static_cast<int64_t>(x);
                d[0] = blue.Extract(px);
                d[1] = green.Extract(px);
                d[2] = red.Extract(px);
            }
            break;
        case 24:
            if (!direct) std::memcpy(dest, row.data(), static_cast<size_t>(3 * static_cast<int64_t>(width)));
            break;
        case 32: {
            uint8_t* alpha = mask != nullptr ? mask->GetScanline(y) : nullptr;
            const uint8_t* s = row.data();
            for (int32_t x = 0; x < width; ++x, s += 4) {
                uint8_t* d = dest + 3 * static_cast<int64_t>(x);
                d[0] = s[0];
                d[1] = s[1];
                d[2] = s[2];
                if (alpha != nullptr) {
                    alpha[x] = s[3];
                    allZero = allZero && s[3] == 0;
                }
            }
            break;
        }
        default: break;
        }
    }
    // A 32-bit picture whose fourth bytes are all 0 was written without transparency.
    if (mask != nullptr && allZero) mask->Fill(255);
    return true;
}

// ---- RLE ----

// Decodes RLE8 or RLE4 data into the target, row by row in stored order. Rows are first
// painted with fillIndex (the colour of table entry 0): pixels that delta moves and an early
// end skip keep it. Codes that would run past the picture are cut at its edge: a delta
// beyond the last row ends the picture, and pixels beyond a row's width are dropped (common
// encoders code the row's padding too, which must not overwrite its last pixel). False when
// the data ended before the last row.
bool DecodeRle(const uint8_t* data, int64_t size, TIEBitmap& bitmap, const TBmpInfo& info,
               const std::array<TBGRTriple, 256>& lut, TCodecProgress& progress) {
    const bool rle4 = info.compression == BI_RLE4;
    const bool indexed = bitmap.PixelFormat() == ie8p;
    const int32_t width = info.width;
    const int32_t height = info.height;
    TRowProgress rows(progress, height);

    int32_t k = -1;  // stored row being written
    uint8_t* dest = nullptr;
    int64_t x = 0;
    // Moves to stored row target, painting every row entered on the way.
    auto enterRow = [&](int32_t target) {
        while (k < target) {
            ++k;
            dest = bitmap.GetScanline(TargetRow(info, k));
            if (indexed)
                std::memset(dest, 0, static_cast<size_t>(width));
            else
                for (int32_t i = 0; i < width; ++i) std::memcpy(dest + 3 * static_cast<int64_t>(i), &lut[0], 3);
        }
    };
    auto put = [&](uint8_t index) {
        const int64_t at = x++;
        if (at >= width) return;
        if (indexed)
            dest[at] = index;
        else
            std::memcpy(dest + 3 * at, &lut[index], 3);
    };
    // Fills the rows not reached yet, so that no row keeps what the allocation left.
    auto finish = [&]() { enterRow(height - 1); };

    if (!rows.Next(0)) return true;
    enterRow(0);
    int64_t pos = 0;
    while (pos + 1 < size) {
        const uint8_t n = data[pos];
        const uint8_t c = data[pos + 1];
        pos += 2;
        if (n != 0) {
            if (rle4)
                for (int32_t i = 0; i < n; ++i) put((i & 1) ? (c & 0x0F) : (c >> 4));
            else
                for (int32_t i = 0; i < n; ++i) put(c);
            continue;
        }
        switch (c) {
        case 0:  // end of line
            if (k + 1 >= height) return finish(), true;
            if (!rows.Next(k + 1)) return true;
            enterRow(k + 1);
            x = 0;
            break;
        case 1:  // end of picture
            finish();
            return true;
        case 2: {  // delta
            if (pos + 1 >= size) return finish(), k >= height - 1;
            const uint8_t dx = data[pos];
            const uint8_t dy = data[pos + 1];
            pos += 2;
            if (dy > 0) {
                if (k + static_cast<int64_t>(dy) >= height) return finish(), true;
                if (!rows.Next(k + dy)) return true;
                enterRow(k + dy);
            }
            x += dx;
            break;
        }
        default: {  // absolute run of c pixels
            const int64_t bytes = rle4 ? (c + 1) / 2 : c;
            if (pos + bytes > size) return finish(), k >= height - 1;
            for (int32_t i = 0; i < c; ++i) {
                const uint8_t b = data[pos + (rle4 ? i / 2 : i)];
                put(rle4 ? ((i & 1) ? (b & 0x0F) : (b >> 4)) : b);
            }
            pos += bytes + (bytes & 1);
            break;
        }
        }
    }
    // The data is used up: a complete picture has codes and has at least begun its last row.
    const bool complete = pos > 0 && k >= height - 1;
    finish();
    return complete;
}

}  // namespace

void DecodeBmpStream(TStream& stream, TIEBitmap* bitmap, int64_t blockSize, TIOParamsVals& params,
                     TCodecProgress& progress, TBmpReadFlags flags, std::unique_ptr<TIEMask>& mask) {
    mask.reset();
    TBmpInfo info;
    info.start = stream.Position();
    const int64_t streamSize = stream.Size();
    const int64_t available = std::max<int64_t>(0, streamSize - info.start);

    // 1. The file header, or the one a bare DIB stands for.
    int64_t consumed = 0;
    if (!flags.NoFileHeader) {
        uint8_t header[kFileHeaderSize];
        if (!ReadExact(stream, header, kFileHeaderSize) || header[0] != 'B' || header[1] != 'M') {
            progress.Abort();
            return;
        }
        info.fileSize = GetLE32(header + 2);
        info.pixelOffset = GetLE32(header + 10);
        consumed = kFileHeaderSize;
    } else {
        // The bytes from here on, so that a DIB inside a larger stream reads as it would alone.
        info.fileSize = static_cast<uint32_t>(std::min<int64_t>(available, std::numeric_limits<uint32_t>::max()));
    }
    // The caller's block size holds as it is; the size the file header states is believed
    // only where it leaves room for the pixel data (writers get it wrong now and then).
    const bool callerBlock = blockSize > 0;
    if (!callerBlock && info.fileSize > 0) blockSize = info.fileSize;

    // 2. The information header.
    uint8_t sizeField[4];
    if (!ReadExact(stream, sizeField, 4)) {
        progress.Abort();
        return;
    }
    stream.Seek(-4, soCurrent);
    info.headerSize = GetLE32(sizeField);
    params.COLORMAP.clear();
    if (info.headerSize < kCoreHeaderSize || static_cast<int64_t>(info.headerSize) > available - consumed) {
        progress.Abort();
        return;
    }

    int32_t dpiX = DefaultDpiX;
    int32_t dpiY = DefaultDpiY;
    int64_t tableEntries = 0;
    int32_t entrySize = 4;
    if (info.headerSize == kCoreHeaderSize) {
        // 3. OS/2 1.x.
        uint8_t core[kCoreHeaderSize];
        if (!ReadExact(stream, core, kCoreHeaderSize)) {
            progress.Abort();
            return;
        }
        params.BMP_VERSION = 2;
        info.width = GetLE16(core + 4);
        info.height = GetLE16(core + 6);
        info.bits = GetLE16(core + 10);
        info.compression = BI_RGB;
        entrySize = 3;
        if (info.bits <= 8) tableEntries = int64_t{1} << info.bits;
    } else {
        // 4. Windows and OS/2 2.x: the first 64 bytes count, the rest is skipped.
        uint8_t record[kOs2InfoHeaderSize] = {};
        const int32_t take = static_cast<int32_t>(std::min<uint32_t>(info.headerSize, kOs2InfoHeaderSize));
        if (!ReadExact(stream, record, take)) {
            progress.Abort();
            return;
        }
        stream.Seek(info.start + consumed + info.headerSize, soBeginning);
        params.BMP_VERSION = info.headerSize == kInfoHeaderSize ? 1 : info.headerSize == kOs2InfoHeaderSize ? 3 : 0;
        info.width = static_cast<int32_t>(GetLE32(record + 4));
        info.height = static_cast<int32_t>(GetLE32(record + 8));
        if (info.width < 0 || info.height == std::numeric_limits<int32_t>::min()) {
            progress.Abort();
            return;
        }
        if (info.height < 0) {
            info.height = -info.height;
            info.topDown = true;
        }
        info.bits = GetLE16(record + 14);
        info.compression = GetLE32(record + 16);
        info.imageSize = GetLE32(record + 20);
        dpiX = DpiOfPixelsPerMetre(static_cast<int32_t>(GetLE32(record + 24)), DefaultDpiX);
        dpiY = DpiOfPixelsPerMetre(static_cast<int32_t>(GetLE32(record + 28)), DefaultDpiY);
        uint32_t colorsUsed = GetLE32(record + 32);
        if (colorsUsed > 256) colorsUsed = 0;
        if (colorsUsed == 0 && info.bits <= 8) colorsUsed = 1u << info.bits;
        tableEntries = colorsUsed;
        if (info.compression == BI_BITFIELDS) {
            if (info.headerSize >= kHeaderWithMasks) {
                for (int i = 0; i < 3; ++i) info.masks[i] = GetLE32(record + 40 + 4 * i);
            } else {
                uint8_t masks[12];
                if (!ReadExact(stream, masks, 12)) {
                    progress.Abort();
                    return;
                }
                for (int i = 0; i < 3; ++i) info.masks[i] = GetLE32(masks + 4 * i);
            }
        }
    }

    // The colour table; one that would reach into the pixel data is cut where the data begins.
    const int64_t tableStart = stream.Position();
    if (info.pixelOffset != 0 && info.start + info.pixelOffset < tableStart) {
        progress.Abort();  // pixel data inside the headers
        return;
    }
    if (tableEntries > 0) {
        if (info.pixelOffset != 0) {
            const int64_t room = info.start + info.pixelOffset - tableStart;
            tableEntries = std::clamp<int64_t>(room / entrySize, 0, tableEntries);
        }
        std::vector<uint8_t> table(static_cast<size_t>(tableEntries * entrySize));
        if (!ReadExact(stream, table.data(), static_cast<int64_t>(table.size()))) {
            progress.Abort();
            return;
        }
        params.COLORMAP.resize(static_cast<size_t>(tableEntries));
        for (int64_t i = 0; i < tableEntries; ++i) {
            const uint8_t* e = &table[static_cast<size_t>(i * entrySize)];
            params.COLORMAP[static_cast<size_t>(i)] = TBGRTriple{e[0], e[1], e[2]};
        }
    }

    // 5. What the parameters say about the file.
    params.BMP_COMPRESSION = (info.compression == BI_RLE8 || info.compression == BI_RLE4) ? 1 : 0;
    params.WIDTH = info.width;
    params.HEIGHT = info.height;
    params.ORIGINALWIDTH = info.width;
    params.ORIGINALHEIGHT = info.height;
    switch (info.bits) {
    case 1: params.BITSPERSAMPLE = 1, params.SAMPLESPERPIXEL = 1; break;
    case 4: params.BITSPERSAMPLE = 4, params.SAMPLESPERPIXEL = 1; break;
    case 8: params.BITSPERSAMPLE = 8, params.SAMPLESPERPIXEL = 1; break;
    case 16: params.BITSPERSAMPLE = 5, params.SAMPLESPERPIXEL = 3; break;
    case 24: params.BITSPERSAMPLE = 8, params.SAMPLESPERPIXEL = 3; break;
    case 32: params.BITSPERSAMPLE = 8, params.SAMPLESPERPIXEL = 4; break;
    default: break;
    }
    params.SetDpiX(dpiX);
    params.SetDpiY(dpiY);

    // A depth or compression that cannot be decoded is a bad file, not a picture to leave unfilled.
    if (!IsSupported(info.bits, info.compression)) {
        progress.Abort();
        return;
    }
    if (flags.ParamsOnly || bitmap == nullptr) return;
    if (info.width == 0 || info.height == 0) {
        progress.Abort();
        return;
    }

    // 6. The pixel data and how many of its bytes belong to the picture.
    if (info.pixelOffset != 0) stream.Seek(info.start + info.pixelOffset, soBeginning);
    const int64_t dataStart = stream.Position();
    int64_t dataEnd = streamSize;
    if (callerBlock || (blockSize > 0 && info.start + blockSize > dataStart))
        dataEnd = std::min(dataEnd, info.start + blockSize);
    const int64_t dataSize = std::max<int64_t>(0, dataEnd - dataStart);

    // An RLE picture can leave areas uncoded (delta moves, an early end), so its data says
    // little about its size; but a picture far larger than its data could ever paint is a
    // forged header, and allocating it would only waste memory and disk. Uncompressed rows
    // must all be there.
    const bool rle = info.compression == BI_RLE8 || info.compression == BI_RLE4;
    if (!IEPictureSizeAcceptable({info.width, info.height, 24, 1}, dataSize,
                                 rle ? kPixelsPerByteRunLength : kPixelsPerByteUncompressed)) {
        progress.Abort();
        return;
    }
    if (!rle) {
        const int64_t rowLen = CalcRowLength(info.width, info.bits, 32);
        const int64_t lastRow = (static_cast<int64_t>(info.width) * info.bits + 7) / 8;
        if (rowLen <= 0 || (dataSize - lastRow) / rowLen < info.height - 1 || dataSize < lastRow) {
            progress.Abort();
            return;
        }
    }

    // 7. The picture. A 1-bit picture is black and white (1 white) unless its table holds
    // other colours, which it then shows like any palette picture.
    const bool blackWhite = params.COLORMAP.size() >= 2 && params.COLORMAP[0] == ieBlackTriple &&
                            params.COLORMAP[1] == ieWhiteTriple;
    const bool whiteBlack = params.COLORMAP.size() >= 2 && params.COLORMAP[0] == ieWhiteTriple &&
                            params.COLORMAP[1] == ieBlackTriple;
    const bool twoColours = info.bits == 1 && !params.COLORMAP.empty() && !blackWhite && !whiteBlack;
    TIEPixelKind kind = ie24RGB;
    if (info.bits == 1 && !twoColours)
        kind = ie1g;
    else if (info.bits <= 8 && params.ISNATIVEPIXELFORMAT)
        kind = ie8p;
    if (!bitmap->Allocate(info.width, info.height, kind)) {
        progress.Abort();
        return;
    }
    // Indices beyond the colour table show black, in the palette and in expanded colours.
    std::array<TBGRTriple, 256> lut{};
    for (size_t i = 0; i < params.COLORMAP.size() && i < lut.size(); ++i) lut[i] = params.COLORMAP[i];
    if (kind == ie8p) {
        for (int32_t i = 0; i < 256; ++i) bitmap->SetPaletteColor(i, lut[static_cast<size_t>(i)]);
        bitmap->UpdateTBitmapPalette();  // a picture that lives in a VCL bitmap shows it too
    }

    TIEAccessScope access(*bitmap, AccessWrite);
    if (rle) {
        std::vector<uint8_t> data(static_cast<size_t>(dataSize));
        const int64_t got = stream.Read(data.data(), dataSize);
        if (!DecodeRle(data.data(), got, *bitmap, info, lut, progress)) progress.Abort();
        return;
    }

    // Black-and-white pictures hold 1 for white; a table of white then black says the file
    // has it the other way round.
    const bool invert = kind == ie1g && whiteBlack;
    if (info.bits == 32 && !flags.IgnoreAlpha) {
        mask = std::make_unique<TIEMask>();
        mask->AllocateBits(info.width, info.height, 8);
        mask->Fill(255);
    }
    if (!ReadUncompressed(stream, *bitmap, info, params, lut, invert, mask.get(), progress)) progress.Abort();
    if (mask) {
        mask->SyncFullFlag();
        if (mask->Full())
            mask.reset();
        else
            mask->SyncBoundingBox();
    }
}

// ---------------------------------------------------------------------------------------
// Writing

void EncodeRle8Row(const uint8_t* indices, int32_t count, std::vector<uint8_t>& out) {
    auto flush = [&](int32_t from, int32_t to) {
        while (from < to) {
            const int32_t n = std::min(255, to - from);
            if (n == 1) {
                out.insert(out.end(), {1, indices[from]});
            } else if (n == 2) {
                out.insert(out.end(), {1, indices[from], 1, indices[from + 1]});
            } else {
                out.push_back(0);
                out.push_back(static_cast<uint8_t>(n));
                out.insert(out.end(), indices + from, indices + from + n);
                if (n & 1) out.push_back(0);
            }
            from += n;
        }
    };
    int32_t pending = 0;
    int32_t i = 0;
    while (i < count) {
        if (i + 1 < count && indices[i] == indices[i + 1]) {
            flush(pending, i);
            int32_t run = 2;
            while (i + run < count && run < 255 && indices[i + run] == indices[i]) ++run;
            out.push_back(static_cast<uint8_t>(run));
            out.push_back(indices[i]);
            i += run;
            pending = i;
        } else {
            ++i;
            if (i - pending == 255) {
                flush(pending, i);
                pending = i;
            }
        }
    }
    flush(pending, count);
    out.push_back(0);
    out.push_back(0);
}

void EncodeRle4Row(const uint8_t* indices, int32_t count, std::vector<uint8_t>& out) {
    auto nibble = [&](int32_t i) { return static_cast<uint8_t>(indices[i] & 0x0F); };
    auto flush = [&](int32_t from, int32_t to) {
        while (from < to) {
            const int32_t n = std::min(255, to - from);
            if (n == 1) {
                out.insert(out.end(), {1, static_cast<uint8_t>(nibble(from) << 4)});
            } else if (n == 2) {
                out.insert(out.end(), {2, static_cast<uint8_t>((nibble(from) << 4) | nibble(from + 1))});
            } else {
                out.push_back(0);
                out.push_back(static_cast<uint8_t>(n));
                const int32_t bytes = (n + 1) / 2;
                for (int32_t b = 0; b < bytes; ++b) {
                    const int32_t p = from + 2 * b;
                    out.push_back(static_cast<uint8_t>((nibble(p) << 4) | (p + 1 < from + n ? nibble(p + 1) : 0)));
                }
                if (bytes & 1) out.push_back(0);
            }
            from += n;
        }
    };
    int32_t pending = 0;
    int32_t i = 0;
    while (i < count) {
        if (i + 1 < count && nibble(i) == nibble(i + 1)) {
            flush(pending, i);
            int32_t run = 2;
            while (i + run < count && run < 255 && nibble(i + run) == nibble(i)) ++run;
            out.push_back(static_cast<uint8_t>(run));
            out.push_back(static_cast<uint8_t>(nibble(i) * 17));
            i += run;
            pending = i;
        } else {
            ++i;
            if (i - pending == 255) {
                flush(pending, i);
                pending = i;
            }
        }
    }
    flush(pending, count);
    out.push_back(0);
    out.push_back(0);
}

namespace {

// True when every index of an ie8p picture is below limit.
bool IndicesBelow(TIEBitmap& bitmap, int32_t limit) {
    const int32_t width = bitmap.Width();
    for (int32_t y = 0; y < bitmap.Height(); ++y) {
        const uint8_t* row = bitmap.GetScanline(y);
        for (int32_t x = 0; x < width; ++x)
            if (row[x] >= limit) return false;
    }
    return true;
}

}  // namespace

void EncodeBmpStream(TStream& stream, TIEBitmap* bitmap, TIOParamsVals& params, TCodecProgress& progress,
                     bool writeAlpha) {
    bool localAbort = false;
    bool& abort = progress.AbortFlag != nullptr ? *progress.AbortFlag : localAbort;
    if (bitmap == nullptr || bitmap->IsEmpty() || params.BMP_VERSION > 3) {
        abort = true;
        return;
    }
    const int32_t width = bitmap->Width();
    const int32_t height = bitmap->Height();
    const bool core = params.BMP_VERSION == 2;

    // 1. The depth.
    int32_t bits;
    if (params.BITSPERSAMPLE == 1 || params.BITSPERSAMPLE == 4)
        bits = params.BITSPERSAMPLE;
    else if (params.SAMPLESPERPIXEL == 1)
        bits = 8;
    else
        bits = bitmap->HasAlphaChannel() ? 32 : 24;
    const bool rle = params.BMP_COMPRESSION == 1 && !core && (bits == 4 || bits == 8);
    const bool rleEnd = params.BMP_COMPRESSION == 1 && (bits == 4 || bits == 8);

    // Sizes the headers cannot hold are refused before anything is written.
    const int64_t rowLen = CalcRowLength(width, bits, 32);
    const int32_t tableEntries = bits <= 8 ? (1 << bits) : 0;
    const int32_t infoSize = core ? kCoreHeaderSize : params.BMP_VERSION == 3 ? kOs2InfoHeaderSize : kInfoHeaderSize;
    const int64_t headersSize = kFileHeaderSize + infoSize + static_cast<int64_t>(tableEntries) * (core ? 3 : 4);
    if ((core && (width > 0xFFFF || height > 0xFFFF)) ||
        rowLen * height + headersSize + 2 > std::numeric_limits<uint32_t>::max()) {
        abort = true;
        return;
    }

    // The pixels to write, and for 1, 4 and 8 bits the palette.
    std::vector<TBGRTriple> palette;
    std::unique_ptr<TWorkPicture> work;
    std::unique_ptr<TIEQuantizer> quantizer;
    bool indicesAsTheyAre = false;
    if (bits == 1) {
        if (bitmap->PixelFormat() == ie1g) {
            work = std::make_unique<TWorkPicture>(*bitmap, ie1g);
            palette = {ieBlackTriple, ieWhiteTriple};
        } else {
            TBGRTriple color0, color1;
            std::unique_ptr<TIEBitmap> twoColors = ExtractTwoColorBitmap(*bitmap, color0, color1);
            if (twoColors) {
                work = std::make_unique<TWorkPicture>(std::move(twoColors));
                palette = {color0, color1};
            } else {
                work = std::make_unique<TWorkPicture>(*bitmap, ie1g);
                palette = {ieBlackTriple, ieWhiteTriple};
            }
        }
    } else if (bits == 4 || bits == 8) {
        palette.assign(static_cast<size_t>(tableEntries), ieBlackTriple);
        if (bitmap->PixelFormat() == ie8p && (bits == 8 || IndicesBelow(*bitmap, 16))) {
            work = std::make_unique<TWorkPicture>(*bitmap, ie8p);
            for (int32_t i = 0; i < tableEntries; ++i) palette[static_cast<size_t>(i)] = bitmap->GetPaletteColor(i);
            indicesAsTheyAre = true;
        } else {
            work = std::make_unique<TWorkPicture>(*bitmap, ie24RGB);
            quantizer = std::make_unique<TIEQuantizer>(&**work, std::span<TBGRTriple>(palette), 255, tableEntries);
        }
    } else {
        work = std::make_unique<TWorkPicture>(*bitmap, ie24RGB);
    }
    // Only the palette depths leave their palette; a 24- or 32-bit file keeps the caller's map.
    if (!palette.empty()) params.COLORMAP = palette;

    // 2. Headers, patched at the end.
    const int64_t start = stream.Position();
    uint8_t fileHeader[kFileHeaderSize] = {'B', 'M'};
    SafeStreamWrite(stream, abort, fileHeader, kFileHeaderSize);
    uint8_t info[kOs2InfoHeaderSize] = {};
    PutLE32(info, static_cast<uint32_t>(infoSize));
    if (core) {
        PutLE16(info + 4, static_cast<uint32_t>(width));
        PutLE16(info + 6, static_cast<uint32_t>(height));
        PutLE16(info + 8, 1);
        PutLE16(info + 10, static_cast<uint32_t>(bits));
    } else {
        PutLE32(info + 4, static_cast<uint32_t>(width));
        PutLE32(info + 8, static_cast<uint32_t>(height));
        PutLE16(info + 12, 1);
        PutLE16(info + 14, static_cast<uint32_t>(bits));
        PutLE32(info + 16, rle ? (bits == 4 ? BI_RLE4 : BI_RLE8) : BI_RGB);
        PutLE32(info + 24, PixelsPerMetreOfDpi(params.DPIX()));
        PutLE32(info + 28, PixelsPerMetreOfDpi(params.DPIY()));
        PutLE32(info + 32, static_cast<uint32_t>(tableEntries));
        PutLE32(info + 36, bits == 32 ? 1u : bits == 24 ? 16777216u : static_cast<uint32_t>(tableEntries));
    }
    SafeStreamWrite(stream, abort, info, infoSize);
    if (!palette.empty()) {
        std::vector<uint8_t> table;
        for (const TBGRTriple& c : palette) {
            table.insert(table.end(), {c.rgbtBlue, c.rgbtGreen, c.rgbtRed});
            if (!core) table.push_back(0);
        }
        SafeStreamWrite(stream, abort, table.data(), static_cast<int64_t>(table.size()));
    }
    const int64_t pixelStart = stream.Position();

    // 3. The rows, bottom row first.
    TIEBitmap& pic = **work;
    TIEAccessScope access(pic, AccessRead);
    std::vector<uint8_t> row(static_cast<size_t>(rowLen));
    std::vector<uint8_t> indices(bits <= 8 && bits != 1 ? static_cast<size_t>(width) : 0);
    std::vector<uint8_t> coded;
    TIEBitmap* alpha = bits == 32 && writeAlpha ? bitmap->GetAlphaChannel() : nullptr;
    TRowProgress rows(progress, height);
    for (int32_t k = 0; k < height; ++k) {
        if (!rows.Next(k)) break;
        const int32_t y = height - 1 - k;
        const uint8_t* src = pic.GetScanline(y);
        switch (bits) {
        case 1:
            std::memcpy(row.data(), src, static_cast<size_t>((width + 7) / 8));
            break;
        case 4:
        case 8: {
            if (indicesAsTheyAre) {
                std::memcpy(indices.data(), src, static_cast<size_t>(width));
            } else {
                for (int32_t x = 0; x < width; ++x) {
                    TBGRTriple c;
                    std::memcpy(&c, src + 3 * static_cast<int64_t>(x), 3);
                    indices[static_cast<size_t>(x)] = static_cast<uint8_t>(std::max(0, quantizer->IndexOfColor(c)));
                }
            }
            if (rle) {
                coded.clear();
                if (bits == 8)
                    EncodeRle8Row(indices.data(), width, coded);
                else
                    EncodeRle4Row(indices.data(), width, coded);
                SafeStreamWrite(stream, abort, coded.data(), static_cast<int64_t>(coded.size()));
                continue;
            }
            if (bits == 8) {
                std::memcpy(row.data(), indices.data(), static_cast<size_t>(width));
            } else {
                for (int32_t x = 0; x < width; x += 2) {
                    const uint8_t high = static_cast<uint8_t>(indices[static_cast<size_t>(x)] << 4);
                    const uint8_t low = x + 1 < width ? (indices[static_cast<size_t>(x) + 1] & 0x0F) : 0;
                    row[static_cast<size_t>(x / 2)] = static_cast<uint8_t>(high | low);
                }
            }
            break;
        }
        case 24:
            std::memcpy(row.data(), src, static_cast<size_t>(3 * static_cast<int64_t>(width)));
            break;
        case 32: {
            const uint8_t* a = alpha != nullptr ? alpha->GetScanline(y) : nullptr;
            uint8_t* d = row.data();
            for (int32_t x = 0; x < width; ++x, d += 4, src += 3) {
                d[0] = src[0];
                d[1] = src[1];
                d[2] = src[2];
                d[3] = a != nullptr ? a[x] : 255;
            }
            break;
        }
        default: break;
        }
        SafeStreamWrite(stream, abort, row.data(), rowLen);
    }
    if (rleEnd && !abort) {
        const uint8_t end[2] = {0, 1};
        SafeStreamWrite(stream, abort, end, 2);
    }
    if (abort) return;

    // 4. The sizes, now that they are known.
    const int64_t end = stream.Position();
    PutLE32(fileHeader + 2, static_cast<uint32_t>(end - start));
    PutLE32(fileHeader + 10, static_cast<uint32_t>(pixelStart - start));
    stream.Seek(start, soBeginning);
    SafeStreamWrite(stream, abort, fileHeader, kFileHeaderSize);
    if (!core) {
        PutLE32(info + 20, static_cast<uint32_t>(end - pixelStart));
        SafeStreamWrite(stream, abort, info, infoSize);
    }
    stream.Seek(end, soBeginning);
}

void RegisterBmpCodec() {
    TCodecRoutines& routines = CodecRoutines();
    routines.DecodeBmpStream = DecodeBmpStream;
    routines.EncodeBmpStream = EncodeBmpStream;
}
