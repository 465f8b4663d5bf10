/*
 * Reads one image of an icon or cursor file and writes icons of up to 16 images. Both readers
 * share one routine: it loads the directory, picks the entry asked for, and hands the data to the
 * PNG reader or decodes the bitmap header, colour table, colour rows and transparency rows itself.
 * Transparency leaves as a separate 8-bit mask, where 0 is transparent. The writer first reserves
 * the directory, then writes each image at its own size and depth, and at last goes back to fill
 * in the directory. Registration puts these routines into the codec table.
 */
#include "codecs/ico/ico.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "codecs/bmp.h"
#include "imaging/ie_bitmap.h"
#include "imaging/ie_mask.h"
#include "imaging/ie_utils.h"
#include "imaging/imvora_proc.h"
#include "imaging/quantizer.h"
#include "io/codec_progress.h"
#include "io/icon_layout.h"
#include "io/io_params.h"
#include "io/io_startup.h"
#include "io/picture_size.h"
#include "io/png_codec.h"
#include "platform/arith.h"
#include "platform/streams.h"
#include "platform/unaligned.h"

namespace {

constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
constexpr int32_t kMaxIconSide = 256;
// Icon sizes larger than this in the bitmap header are believed only when the directory agrees.
constexpr int32_t kTrustedHeaderSide = 2048;

bool ReadExact(TStream& stream, void* buffer, int64_t count) { return stream.Read(buffer, count) == count; }

// The smallest n with 2^n at least count (0 for a count of 0 or 1).
int32_t BitsForColors(int32_t count) {
    // Rounds up: 16 colours give 4 bits, 17 give 5, and 255 give 8.
    int32_t bits = 0;
    while (bits < 31 && (int64_t{1} << bits) < count) ++bits;
    return bits;
}

// Planes and BitCount are kept as stored, because a cursor uses these two fields for its hotspot.
TIconDirEntry ParseEntry(const uint8_t* e) {
    TIconDirEntry entry;
    entry.Width = e[0];
    entry.Height = e[1];
    entry.ColorCount = e[2];
    entry.Reserved = e[3];
    entry.Planes = LoadAt<uint16_t>(e + 4);
    entry.BitCount = LoadAt<uint16_t>(e + 6);
    entry.BytesInRes = LoadAt<uint32_t>(e + 8);
    entry.ImageOffset = LoadAt<uint32_t>(e + 12);
    return entry;
}

// The file header and the whole directory, read from the stream's position.
struct TIconDirectory {
    uint16_t type = 0;
    std::vector<TIconDirEntry> entries;
};

// Leaves the stream after the directory. The type is stored but not compared with anything here.
// The count is a 16-bit number, which bounds the buffer at 65535 entries. On a short read entries
// stays empty, even though type may already be set.
bool ReadDirectory(TStream& stream, TIconDirectory& dir) {
    uint8_t header[kIconHeaderSize];
    if (!ReadExact(stream, header, kIconHeaderSize)) return false;
    dir.type = LoadAt<uint16_t>(header + 2);
    const uint16_t count = LoadAt<uint16_t>(header + 4);
    std::vector<uint8_t> raw(static_cast<size_t>(count) * kIconDirEntrySize);
    if (!ReadExact(stream, raw.data(), static_cast<int64_t>(raw.size()))) return false;
    dir.entries.resize(count);
    for (size_t i = 0; i < count; ++i) dir.entries[i] = ParseEntry(&raw[i * kIconDirEntrySize]);
    return true;
}

// Tests the header and each directory entry without looking at the image data. The position is put
// back whatever the result, so another format can be tried on the same stream.
bool IsIconOfType(TStream& stream, uint16_t type) {
    const int64_t start = stream.Position();
    bool ok = false;
    // The header takes 6 bytes and one entry 16, so an icon needs more than 22 bytes to hold any
    // image data.
    if (stream.Size() - start > 22) {
        uint8_t header[kIconHeaderSize];
        if (ReadExact(stream, header, kIconHeaderSize) && LoadAt<uint16_t>(header) == 0 &&
            LoadAt<uint16_t>(header + 2) == type && LoadAt<uint16_t>(header + 4) != 0) {
            ok = true;
            const uint16_t count = LoadAt<uint16_t>(header + 4);
            for (uint32_t i = 0; i < count && ok; ++i) {
                uint8_t e[kIconDirEntrySize];
                const int64_t entryEnd = kIconHeaderSize + static_cast<int64_t>(i + 1) * kIconDirEntrySize;
                // The reserved byte must be 0, the image must have a size, and its data may not
                // begin before the end of its own entry: offset 22 at the earliest for the first
                // entry, 38 for the second.
                ok = ReadExact(stream, e, kIconDirEntrySize) && e[3] == 0 && LoadAt<uint32_t>(e + 8) != 0 &&
                     LoadAt<uint32_t>(e + 12) >= entryEnd;
            }
        }
    }
    stream.SetPosition(start);
    return ok;
}

// One image of the file as the readers decode it.
struct TIconImage {
    int32_t width = 0;
    int32_t height = 0;
    int32_t bits = 0;
    std::array<TBGRTriple, 256> lut{};  // entries beyond the file's table are black
    // Painted where the transparency rows mark a pixel of a palette image; 24-bit and 32-bit
    // pixels keep their own colours.
    TBGRTriple background = ieWhiteTriple;
    // A 1-bit image whose table is white then black: its bits are the opposite of ie1g's.
    bool invert = false;
};

// 1-bit images read as black and white (ie1g) when their table is black and white in
// either order; other colours read like any palette image.
bool IsBlackWhite(const TIconImage& img, bool& invert) {
    // Looks at the first two table entries alone, so the caller must have checked that the image
    // is 1-bit. invert is set on each call, to false when the table is not white then black.
    invert = img.lut[0] == ieWhiteTriple && img.lut[1] == ieBlackTriple;
    return invert || (img.lut[0] == ieBlackTriple && img.lut[1] == ieWhiteTriple);
}

// Decodes the colour rows and the transparency rows that follow at the stream's position
// into bitmap (allocated by the caller as ie1g for black and white, else ie24RGB) and mask (nullptr
// when the caller ignores transparency). False when the colour rows are incomplete.
bool DecodeIconPixels(TStream& stream, TIEBitmap& bitmap, const TIconImage& img, TIEMask* mask,
                      TCodecProgress& progress) {
    // The caller sets the mask to 255 beforehand; for palette images only the transparent pixels
    // are written here.
    const int32_t w = img.width, h = img.height;
    // Rows are padded to 32 bits: 20 pixels at 4 bits are 80 bits, stored as 12 bytes, and their
    // transparency row takes 4 bytes.
    const int64_t xorRow = CalcRowLength(w, img.bits, 32);
    const int64_t andRow = CalcRowLength(w, 1, 32);
    const int64_t remaining = stream.Size() - stream.Position();
    // Dividing the bytes left by the row length avoids multiplying two sizes taken from the file;
    // the test for a positive row length must come first to keep the division valid.
    if (xorRow <= 0 || remaining / xorRow < h) return false;
    std::vector<uint8_t> xorData(static_cast<size_t>(xorRow * h));
    if (!ReadExact(stream, xorData.data(), static_cast<int64_t>(xorData.size()))) return false;
    // The transparency rows; a 24-bit image keeps none, and a file that ends before them
    // leaves every pixel opaque.
    std::vector<uint8_t> andData;
    const bool andPresent = stream.Size() - stream.Position() >= andRow * h;
    if (img.bits != 24 && andPresent) {
        andData.resize(static_cast<size_t>(andRow * h));
        if (!ReadExact(stream, andData.data(), static_cast<int64_t>(andData.size()))) andData.clear();
    }
    // k counts rows as they are stored, bottom row first, and not as displayed. The leftmost pixel
    // is the highest bit: x = 10 reads byte 1, bit 5. Without transparency rows each pixel counts
    // as opaque.
    auto transparent = [&](int32_t k, int32_t x) {
        return !andData.empty() && ((andData[static_cast<size_t>(k * andRow + (x >> 3))] >> (7 - (x & 7))) & 1) != 0;
    };
    const bool whiteBackground = img.background == ieWhiteTriple;
    const bool blackWhite = bitmap.PixelFormat() == ie1g;
    bool allAlphaZero = true;
    TIEAccessScope access(bitmap, AccessWrite);
    for (int32_t k = 0; k < h; ++k) {
        // An abort is not reported as a failure here: the caller keeps the rows decoded so far,
        // and the abort flag already tells the rest.
        if (progress.Aborting()) return true;
        const int32_t y = h - 1 - k;
        const uint8_t* src = &xorData[static_cast<size_t>(k * xorRow)];
        uint8_t* dest = bitmap.GetScanline(y);
        uint8_t* alpha = mask != nullptr ? mask->GetScanline(y) : nullptr;
        switch (img.bits) {
        case 1:
            if (blackWhite) {
                const int32_t bytes = (w + 7) / 8;
                for (int32_t i = 0; i < bytes; ++i) dest[i] = img.invert ? static_cast<uint8_t>(~src[i]) : src[i];
                // A transparent pixel shows its colour inverted on a white background (as
                // the screen shows it there) and as it is on any other.
                for (int32_t x = 0; x < w; ++x) {
                    if (!transparent(k, x)) continue;
                    if (alpha != nullptr) alpha[x] = 0;
                    const uint8_t bit = static_cast<uint8_t>(0x80 >> (x & 7));
                    // The inequality acts as an exclusive or. On a white background a set bit is
                    // cleared and a clear bit is set; on another background the bit stays. dest
                    // already holds the bits after any inversion, so this step has to follow the
                    // copy.
                    const bool on = ((dest[x >> 3] & bit) != 0) != whiteBackground;
                    dest[x >> 3] = static_cast<uint8_t>(on ? dest[x >> 3] | bit : dest[x >> 3] & ~bit);
                }
                break;
            }
            // A 1-bit image in other colours has an ie24RGB bitmap and takes the palette path
            // below.
            [[fallthrough]];
        case 4:
        case 8:
            for (int32_t x = 0; x < w; ++x) {
                // Two 4-bit pixels share a byte, the left one in the high half: 0x3A gives index
                // 3, then 10. An index past the file's table still falls inside lut and finds
                // black there.
                const uint8_t index = img.bits == 8   ? src[x]
                                      : img.bits == 1 ? (src[x >> 3] >> (7 - (x & 7))) & 1
                                      : (x & 1)       ? (src[x >> 1] & 0x0F)
                                                      : (src[x >> 1] >> 4);
                const bool clear = transparent(k, x);
                if (clear && alpha != nullptr) alpha[x] = 0;
                std::memcpy(dest + 3 * static_cast<int64_t>(x), clear ? &img.background : &img.lut[index], 3);
            }
            break;
        case 24:
            // The pixels are already in the bitmap's byte order. The mask keeps its 255, since no
            // transparency rows were loaded for this depth.
            std::memcpy(dest, src, static_cast<size_t>(3 * static_cast<int64_t>(w)));
            break;
        case 32:
            for (int32_t x = 0; x < w; ++x) {
                const uint8_t* s = src + 4 * static_cast<int64_t>(x);
                std::memcpy(dest + 3 * static_cast<int64_t>(x), s, 3);
                if (alpha != nullptr) alpha[x] = s[3];
                // Whether the fourth byte really carries alpha is known only after the last row,
                // so the values are stored now and replaced below if they all turn out to be zero.
                allAlphaZero = allAlphaZero && s[3] == 0;
            }
            break;
        default: break;
        }
    }
    // A 32-bit image without alpha values keeps its transparency in the AND rows, or has none.
    if (img.bits == 32 && allAlphaZero && mask != nullptr)
        for (int32_t k = 0; k < h; ++k) {
            // Replaces the zero alpha of the whole image. If the transparency rows are missing as
            // well, the mask becomes 255 everywhere rather than hiding the picture.
            uint8_t* alpha = mask->GetScanline(h - 1 - k);
            for (int32_t x = 0; x < w; ++x) alpha[x] = transparent(k, x) ? 0 : 255;
        }
    return true;
}

// A PNG-compressed image: the PNG reader leaves its transparency in the alpha channel,
// which travels on as the mask.
void DecodePngImage(TStream& stream, TIEBitmap* bitmap, TIOParamsVals& params, TCodecProgress& progress,
                    TIcoReadFlags flags, std::unique_ptr<TIEMask>& mask) {
    DecodePngStream(stream, bitmap, params, progress, flags.ParamsOnly);
    if (flags.ParamsOnly || bitmap == nullptr || progress.Aborting()) return;
    // Leaves the bitmap in one of the two formats that the bitmap branch also produces.
    if (bitmap->PixelFormat() != ie24RGB && bitmap->PixelFormat() != ie1g) bitmap->ConvertToPixelFormat(ie24RGB);
    if (bitmap->HasAlphaChannel()) {
        if (!flags.IgnoreAlpha) {
            TIEBitmap* alpha = bitmap->GetAlphaChannel();
            mask = std::make_unique<TIEMask>();
            mask->AllocateBits(bitmap->Width(), bitmap->Height(), 8);
            for (int32_t y = 0; y < bitmap->Height(); ++y)
                std::memcpy(mask->GetScanline(y), alpha->GetScanline(y), static_cast<size_t>(bitmap->Width()));
        }
        // Removed even when the caller ignores alpha, so transparency never leaves this routine
        // inside the bitmap.
        bitmap->RemoveAlphaChannel(false, 0);
    }
}

// A stored 3780 gives 96.01, rounded to 96. Zero, and values that turn negative when read as
// signed, give the fallback.
int32_t DpiOfPixelsPerMetre(uint32_t ppm, int32_t fallback) {
    const int32_t dpi = Round(static_cast<long double>(static_cast<int32_t>(ppm)) / 100 * 2.54L);
    return dpi < 1 ? fallback : dpi;
}

// The reverse of the conversion above: 96 dpi gives 3779.53, rounded to 3780, which reads back as
// 96.
uint32_t PixelsPerMetreOfDpi(int32_t dpi) {
    return static_cast<uint32_t>(Round(static_cast<long double>(dpi) / 2.54L * 100));
}

// Fills params step by step, so a failure can leave some of them already set. Failures set the
// abort flag and return; nothing is raised here. The cursor flag chooses the index, hotspot,
// background and depth rules.
void DecodeIconOrCursor(TStream& stream, TIEBitmap* bitmap, TIOParamsVals& params, TCodecProgress& progress,
                        TIcoReadFlags flags, std::unique_ptr<TIEMask>& mask, bool cursor) {
    // Done before the first possible return, so no mask from an earlier read survives a failure.
    mask.reset();
    const int64_t start = stream.Position();
    uint8_t magic[2];
    if (!ReadExact(stream, magic, 2)) {
        progress.Abort();
        return;
    }
    stream.SetPosition(start);
    // A bitmap file presented as an icon is read as a bitmap. The two cannot be confused, because
    // an icon starts with two zero bytes.
    if (!cursor && magic[0] == 'B' && magic[1] == 'M') {
        TBmpReadFlags bmpFlags;
        bmpFlags.ParamsOnly = flags.ParamsOnly;
        bmpFlags.IgnoreAlpha = flags.IgnoreAlpha;
        DecodeBmpStream(stream, bitmap, stream.Size() - start, params, progress, bmpFlags, mask);
        return;
    }
    TIconDirectory dir;
    if (!ReadDirectory(stream, dir)) {
        progress.Abort();
        return;
    }
    const int32_t count = static_cast<int32_t>(dir.entries.size());
    const int32_t index = cursor ? params.CUR_IMAGEINDEX() : params.ICO_IMAGEINDEX();
    // An image the file does not have is a failed read, not an empty success.
    if (index < 0 || index >= count) {
        progress.Abort();
        return;
    }
    if (!cursor) {
        // Cleared first, so a file with fewer images does not keep sizes from an earlier read. The
        // params have room for the first 16 images; the image to decode may lie beyond them.
        for (TIOIcoSize& s : params.ICO_SIZES) s = {};
        std::fill(std::begin(params.ICO_BITCOUNT), std::end(params.ICO_BITCOUNT), 0);
        for (int32_t i = 0; i < count && i < 16; ++i) {
            const TIconDirEntry& e = dir.entries[static_cast<size_t>(i)];
            if (e.Width == 0 || e.Height == 0) continue;
            params.ICO_SIZES[i] = {e.Width, e.Height};
            // Without a stored depth the colour count decides: 16 colours give 4 bits. With
            // neither, 24 is reported.
            params.ICO_BITCOUNT[i] = e.BitCount != 0     ? e.BitCount
                                     : e.ColorCount != 0 ? BitsForColors(e.ColorCount)
                                                         : 24;
        }
    }
    const TIconDirEntry& entry = dir.entries[static_cast<size_t>(index)];
    if (cursor) {
        // In a cursor's directory these two fields hold the hotspot, x then y.
        params.CUR_XHOTSPOT = entry.Planes;
        params.CUR_YHOTSPOT = entry.BitCount;
    }

    // The image itself: a PNG, or a bitmap information header with its rows.
    const int64_t imageStart = start + entry.ImageOffset;
    // Offsets count from the start of the icon, which need not be the start of the stream. The 8
    // bytes are what the signature test needs.
    if (imageStart + 8 > stream.Size()) {
        progress.Abort();
        return;
    }
    stream.SetPosition(imageStart);
    uint8_t sig[8];
    if (ReadExact(stream, sig, 8) && std::memcmp(sig, kPngSignature, 8) == 0) {
        stream.SetPosition(imageStart);
        DecodePngImage(stream, bitmap, params, progress, flags, mask);
        if (cursor) params.SAMPLESPERPIXEL = 1;
        return;
    }
    // The signature test moved the stream, so it goes back to the image's first byte.
    stream.SetPosition(imageStart);
    uint8_t info[kDibInfoHeaderSize];
    if (!ReadExact(stream, info, kDibInfoHeaderSize)) {
        progress.Abort();
        return;
    }
    const uint32_t headerSize = LoadAt<uint32_t>(info);
    const int32_t headerWidth = static_cast<int32_t>(LoadAt<uint32_t>(info + 4));
    // In icon files this height covers the colour rows and the transparency rows together, hence
    // the halving further down.
    const int32_t headerHeight = static_cast<int32_t>(LoadAt<uint32_t>(info + 8));
    const int32_t headerBits = LoadAt<uint16_t>(info + 14);
    const uint32_t colorsUsed = LoadAt<uint32_t>(info + 32);
    // A header longer than the basic one is accepted; its extra fields are skipped, because the
    // colour table is located by headerSize. The size is checked against the stream before it is
    // used as an offset.
    if (headerSize < kDibInfoHeaderSize || headerSize > stream.Size() - imageStart || headerWidth < 0 ||
        headerHeight < 0) {
        progress.Abort();
        return;
    }
    params.SetDpiX(DpiOfPixelsPerMetre(LoadAt<uint32_t>(info + 24), DefaultDpiX));
    params.SetDpiY(DpiOfPixelsPerMetre(LoadAt<uint32_t>(info + 28), DefaultDpiY));

    TIconImage img;
    int32_t tableEntries = 0;
    // The count is a single byte and cannot hold 256, so for a cursor 255 is taken as a full 8-bit
    // table.
    const int32_t entryColors = cursor && entry.ColorCount == 255 ? 256 : entry.ColorCount;
    if (cursor) {
        // A cursor never takes its depth from the entry's BitCount, since that field is the
        // hotspot's y.
        img.bits = headerBits != 0 ? headerBits : BitsForColors(entryColors);
        img.background = params.CUR_BACKGROUND;
    } else {
        // The image's own header comes first, then the directory's depth, then its colour count.
        img.bits = headerBits != 0       ? headerBits
                   : entry.BitCount != 0 ? entry.BitCount
                                         : BitsForColors(entry.ColorCount);
        img.background = params.ICO_BACKGROUND;
    }
    // No source gave a depth, so neither the table nor the rows could be measured.
    if (img.bits == 0) {
        progress.Abort();
        return;
    }
    if (img.bits <= 8) {
        // Entries actually stored in the file: a 4-bit icon that declares 10 colours has 10, and
        // one that declares 0 or more than 16 has 16. Reading the full length for a short table
        // would take the first colour rows as colours.
        const int32_t full = 1 << img.bits;
        if (cursor)
            tableEntries = entryColors != 0 ? std::min(entryColors, full) : full;
        else
            tableEntries =
                colorsUsed > 0 && colorsUsed < static_cast<uint32_t>(full) ? static_cast<int32_t>(colorsUsed) : full;
    }
    params.BITSPERSAMPLE = img.bits <= 8 ? img.bits : 8;
    params.SAMPLESPERPIXEL = cursor || img.bits <= 8 ? 1 : img.bits == 32 ? 4 : 3;

    // A directory side of 0 stands for 256, which does not fit in a byte, so the bitmap header
    // supplies the real size.
    img.width = entry.Width != 0 ? entry.Width : headerWidth;
    img.height = entry.Height != 0 ? entry.Height : headerHeight / 2;
    // When the two widths differ, the header wins if both its sides are below the limit: an entry
    // of 32 x 32 with a header of 48 x 96 is read as 48 x 48.
    if (entry.Width != 0 && headerWidth != 0 && entry.Width != headerWidth && headerWidth < kTrustedHeaderSide &&
        headerHeight < kTrustedHeaderSide) {
        img.width = headerWidth;
        img.height = headerHeight / 2;
    }

    // The colour table, padded with black to the depth's full length.
    stream.SetPosition(imageStart + headerSize);
    params.COLORMAP.clear();
    if (tableEntries > 0) {
        // Table entries take four bytes: blue, green, red and one that is dropped.
        std::vector<uint8_t> table(static_cast<size_t>(tableEntries) * 4);
        if (!ReadExact(stream, table.data(), static_cast<int64_t>(table.size()))) {
            progress.Abort();
            return;
        }
        for (int32_t i = 0; i < tableEntries; ++i)
            img.lut[static_cast<size_t>(i)] = TBGRTriple{table[4 * static_cast<size_t>(i)],
                                                         table[4 * static_cast<size_t>(i) + 1],
                                                         table[4 * static_cast<size_t>(i) + 2]};
        // The reported map has the full length for the depth: 10 stored colours at 4 bits give 16
        // entries, the last six black.
        params.COLORMAP.assign(img.lut.begin(), img.lut.begin() + (1 << img.bits));
    }
    params.WIDTH = params.ORIGINALWIDTH = img.width;
    params.HEIGHT = params.ORIGINALHEIGHT = img.height;
    // By now the parameters are complete, so reading them alone works even for a depth that the
    // check below would refuse to decode.
    if (flags.ParamsOnly || bitmap == nullptr) return;

    const bool decodable = img.bits == 1 || img.bits == 4 || img.bits == 8 || img.bits == 24 || img.bits == 32;
    // The colour rows must all be there before anything is allocated.
    const int64_t remaining = stream.Size() - stream.Position();
    const int64_t xorRow = decodable ? CalcRowLength(img.width, img.bits, 32) : 0;
    // The order of these tests matters. The row length is checked before it divides, the size is
    // judged before memory is taken, and Allocate comes last because it changes the bitmap.
    // IsBlackWhite also sets img.invert here, which the pixel decoder relies on.
    if (!decodable || img.width <= 0 || img.height <= 0 || xorRow <= 0 || remaining / xorRow < img.height ||
        !IEPictureSizeAcceptable({img.width, img.height, img.bits == 1 ? 1 : 24, 1}, remaining,
                                 kPixelsPerByteUncompressed) ||
        !bitmap->Allocate(img.width, img.height, img.bits == 1 && IsBlackWhite(img, img.invert) ? ie1g : ie24RGB)) {
        progress.Abort();
        return;
    }
    if (!flags.IgnoreAlpha) {
        mask = std::make_unique<TIEMask>();
        mask->AllocateBits(img.width, img.height, 8);
        // Starts fully opaque, as the palette branches write only transparent pixels and the
        // 24-bit branch writes none.
        mask->Fill(255);
        mask->SetFull(false);
    }
    if (!DecodeIconPixels(stream, *bitmap, img, mask.get(), progress)) {
        mask.reset();
        progress.Abort();
        return;
    }
    if (mask) {
        // The decoder wrote straight into the mask's rows, so its full flag and bounding box are
        // brought up to date before Full is asked.
        mask->SyncFullFlag();
        mask->SyncBoundingBox();
        // An icon without transparent pixels is returned without a mask; a cursor keeps its mask
        // even then.
        if (mask->Full() && !cursor) mask.reset();
    }
}

// ---- writing ----

// The depth an entry is written at.
int32_t EntryDepth(int32_t bitCount, const TIOParamsVals& params) {
    switch (bitCount) {
    case 1:
    case 4:
    case 8:
    case 32: return bitCount;
    case 0:
        // With 0 the depth follows the params: one sample of 1 or 4 bits keeps its depth, three
        // samples of 8 bits give 24, four give 32. Other combinations, such as one sample of 2
        // bits, are written at 8.
        if (params.SAMPLESPERPIXEL == 1 && (params.BITSPERSAMPLE == 1 || params.BITSPERSAMPLE == 4))
            return params.BITSPERSAMPLE;
        if (params.BITSPERSAMPLE == 8 && params.SAMPLESPERPIXEL == 3) return 24;
        if (params.BITSPERSAMPLE == 8 && params.SAMPLESPERPIXEL == 4) return 32;
        return 8;
    // Takes 24 itself and depths the writer has no branch for, such as 16.
    default: return 24;
    }
}

// The picture at one entry's size: a copy resampled (nearest pixel for black and white), in
// the pixel format the depth writes from.
std::unique_ptr<TIEBitmap> EntryPicture(TIEBitmap& source, int32_t width, int32_t height, int32_t depth) {
    // Resampling and conversion happen on the copy, so the caller's bitmap can serve the next
    // entry at full quality.
    auto work = std::make_unique<TIEBitmap>();
    work->Assign(&source);
    if (work->Width() != width || work->Height() != height) {
        TImvoraProc proc;
        proc.UseIEBitmap(work.get());
        proc.Resample(width, height, source.PixelFormat() == ie1g ? rfNone : rfFastLinear);
    }
    work->SetPixelFormat(depth == 1 ? ie1g : ie24RGB);
    return work;
}

}  // namespace

bool IsIcoStream(TStream& stream) { return IsIconOfType(stream, kIconTypeIcon); }
bool IsCurStream(TStream& stream) { return IsIconOfType(stream, kIconTypeCursor); }

// Takes the count from the header without checking the type, so the answer means something only
// for a stream known to be an icon or cursor. A stream too short for the header gives 0, and the
// position is restored.
int32_t GetIcoImageCount(TStream& stream) {
    const int64_t start = stream.Position();
    uint8_t header[kIconHeaderSize];
    const int32_t count = ReadExact(stream, header, kIconHeaderSize) ? LoadAt<uint16_t>(header + 4) : 0;
    stream.SetPosition(start);
    return count;
}

void DecodeIcoStream(TStream& stream, TIEBitmap* bitmap, TIOParamsVals& params, TCodecProgress& progress,
                     TIcoReadFlags flags, std::unique_ptr<TIEMask>& mask) {
    DecodeIconOrCursor(stream, bitmap, params, progress, flags, mask, false);
}

void DecodeCurStream(TStream& stream, TIEBitmap* bitmap, TIOParamsVals& params, TCodecProgress& progress,
                     TIcoReadFlags flags, std::unique_ptr<TIEMask>& mask) {
    DecodeIconOrCursor(stream, bitmap, params, progress, flags, mask, true);
}

void EncodeIcoStream(TStream& stream, TIEBitmap* bitmap, TIOParamsVals& params, TCodecProgress& progress,
                     std::span<const TIOIcoSize> sizes, std::span<const int32_t> bitCounts) {
    // Gives the code below a flag to test and pass on even when the caller supplied none.
    bool localAbort = false;
    bool& abort = progress.AbortFlag != nullptr ? *progress.AbortFlag : localAbort;
    // Sizes after the sixteenth are ignored.
    const size_t n = std::min<size_t>(sizes.size(), 16);
    // A directory byte holds sides up to 256 (as 0); an icon without images reads nowhere.
    bool fits = n > 0 && bitmap != nullptr && !bitmap->IsEmpty();
    for (size_t i = 0; i < n && fits; ++i)
        fits = sizes[i].Width >= 1 && sizes[i].Width <= kMaxIconSide && sizes[i].Height >= 1 &&
               sizes[i].Height <= kMaxIconSide;
    if (!fits) {
        abort = true;
        return;
    }
    const int64_t start = stream.Position();
    std::vector<uint8_t> bytes;
    AppendIconHeader(bytes, kIconTypeIcon, static_cast<uint16_t>(n));
    // Reserves the directory as zeros, because image sizes and offsets are known only after the
    // images are written.
    bytes.resize(bytes.size() + n * kIconDirEntrySize, 0);
    SafeStreamWrite(stream, abort, bytes.data(), static_cast<int64_t>(bytes.size()));
    params.COLORMAP.clear();
    // A picture in another format counts as black and white, so entries with a bit count of 0 come
    // out at 1 bit. This must precede the EntryDepth calls, which read these fields.
    if (bitmap->PixelFormat() != ie24RGB) params.BITSPERSAMPLE = params.SAMPLESPERPIXEL = 1;
    const double factor = 100.0 / static_cast<double>(n);

    std::vector<TIconDirEntry> entries(n);
    for (size_t i = 0; i < n; ++i) {
        if (progress.OnProgress) progress.OnProgress(progress.Sender, Trunc(static_cast<long double>(i) * factor));
        // Catches a stop asked for by the progress handler as well as a failed write of the
        // previous image. The reserved directory then stays zero.
        if (abort) return;
        const int32_t w = sizes[i].Width, h = sizes[i].Height;
        // Entries beyond the end of bitCounts are treated as 0 and take their depth from params.
        const int32_t depth = EntryDepth(i < bitCounts.size() ? bitCounts[i] : 0, params);
        std::unique_ptr<TIEBitmap> work = EntryPicture(*bitmap, w, h, depth);
        TIEBitmap* alpha = work->HasAlphaChannel() ? work->GetAlphaChannel() : nullptr;
        const int64_t imageStart = stream.Position();

        const int64_t xorRow = CalcRowLength(w, depth, 32);
        const int64_t andRow = CalcRowLength(w, 1, 32);
        std::vector<uint8_t> image;
        TDibInfoHeader info;
        info.Width = w;
        // Counts the colour rows and the transparency rows, as the reader expects.
        info.Height = 2 * h;
        info.BitCount = static_cast<uint16_t>(depth);
        // For 32 x 32 at 4 bits this is 32 x 16 + 32 x 4 = 640 bytes.
        info.SizeImage = depth >= 24 ? 0 : static_cast<uint32_t>(h * xorRow + h * andRow);
        info.XPelsPerMeter = PixelsPerMetreOfDpi(params.DPIX());
        info.YPelsPerMeter = PixelsPerMetreOfDpi(params.DPIY());
        AppendDibInfoHeader(image, info);

        // The palette: black/white for 1 bit; black for transparent pixels, then the
        // quantizer's 15 or 255 colours for 4 and 8 bits.
        std::unique_ptr<TIEQuantizer> quantizer;
        if (depth == 1) {
            AppendDibColor(image, 0, 0, 0);
            AppendDibColor(image, 255, 255, 255);
        } else if (depth == 4 || depth == 8) {
            const int32_t entriesOfDepth = 1 << depth;
            // Replaces the map for each 4-bit or 8-bit image. The quantizer gets one slot less
            // than the depth allows, so the last map entry stays black.
            params.COLORMAP.assign(static_cast<size_t>(entriesOfDepth), ieBlackTriple);
            quantizer = std::make_unique<TIEQuantizer>(
                work.get(), std::span<TBGRTriple>(params.COLORMAP.data(), static_cast<size_t>(entriesOfDepth - 1)), 0,
                entriesOfDepth - 1);
            AppendDibColor(image, 0, 0, 0);
            for (int32_t k = 0; k + 1 < entriesOfDepth; ++k) {
                // The file's table is shifted by one against the map: map colour 3 becomes file
                // entry 4.
                const TBGRTriple& c = params.COLORMAP[static_cast<size_t>(k)];
                AppendDibColor(image, c.rgbtRed, c.rgbtGreen, c.rgbtBlue);
            }
        }

        // Colour rows, bottom row first.
        std::vector<uint8_t> row(static_cast<size_t>(xorRow));
        TIEAccessScope access(*work, AccessRead);
        for (int32_t k = 0; k < h; ++k) {
            const int32_t y = h - 1 - k;
            const uint8_t* src = work->GetScanline(y);
            const uint8_t* a = alpha != nullptr ? alpha->GetScanline(y) : nullptr;
            // The 4-bit branch joins its halves with OR, and the padding at the row's end must be
            // zero, so nothing may remain from the previous row.
            std::fill(row.begin(), row.end(), 0);
            switch (depth) {
            case 1: std::memcpy(row.data(), src, static_cast<size_t>((w + 7) / 8)); break;
            case 4:
            case 8:
                for (int32_t x = 0; x < w; ++x) {
                    uint8_t index = 0;
                    // Any alpha below 255 selects the reserved entry 0, the same limit that sets
                    // the bit in the transparency rows.
                    if (a == nullptr || a[x] == 255) {
                        TBGRTriple c;
                        std::memcpy(&c, src + 3 * static_cast<int64_t>(x), 3);
                        // The added 1 steps over the reserved entry, and max turns a negative
                        // result into the first palette colour.
                        index = static_cast<uint8_t>(std::max(0, quantizer->IndexOfColor(c)) + 1);
                    }
                    // At 4 bits the even pixel goes into the high half: indexes 3 and 10 make
                    // 0x3A.
                    if (depth == 8)
                        row[static_cast<size_t>(x)] = index;
                    else
                        row[static_cast<size_t>(x >> 1)] |= static_cast<uint8_t>((x & 1) ? index : index << 4);
                }
                break;
            case 24: std::memcpy(row.data(), src, static_cast<size_t>(3 * static_cast<int64_t>(w))); break;
            case 32:
                for (int32_t x = 0; x < w; ++x) {
                    std::memcpy(&row[4 * static_cast<size_t>(x)], src + 3 * static_cast<int64_t>(x), 3);
                    // Partial alpha is kept in full here, and a picture without an alpha channel
                    // is written as opaque.
                    row[4 * static_cast<size_t>(x) + 3] = a != nullptr ? a[x] : 255;
                }
                break;
            default: break;
            }
            image.insert(image.end(), row.begin(), row.end());
        }
        // Transparency rows: set where the alpha is below 255 (a 24-bit image has none).
        std::vector<uint8_t> andBits(static_cast<size_t>(andRow));
        for (int32_t k = 0; k < h; ++k) {
            // The rows are written at each depth, since the doubled height promises them; they
            // stay zero for 24 bits or without alpha.
            std::fill(andBits.begin(), andBits.end(), 0);
            if (alpha != nullptr && depth != 24) {
                const uint8_t* a = alpha->GetScanline(h - 1 - k);
                for (int32_t x = 0; x < w; ++x)
                    if (a[x] < 255) andBits[static_cast<size_t>(x >> 3)] |= static_cast<uint8_t>(0x80 >> (x & 7));
            }
            image.insert(image.end(), andBits.begin(), andBits.end());
        }
        SafeStreamWrite(stream, abort, image.data(), static_cast<int64_t>(image.size()));

        TIconDirEntry& e = entries[i];
        // A side of 256 becomes 0, which sends the reader to the bitmap header for the size.
        e.Width = static_cast<uint8_t>(w & 0xFF);
        e.Height = static_cast<uint8_t>(h & 0xFF);
        // Gives 2, 16 or 255 for the palette depths; 256 would wrap to 0 in a byte.
        e.ColorCount = depth <= 8 ? static_cast<uint8_t>(std::min(1 << depth, 255)) : 0;
        e.Planes = depth <= 8 ? 0 : 1;
        e.BitCount = depth <= 8 ? 0 : static_cast<uint16_t>(depth);
        e.BytesInRes = static_cast<uint32_t>(image.size());
        // Relative to the icon's start, so the icon may be written in the middle of a stream.
        e.ImageOffset = static_cast<uint32_t>(imageStart - start);
    }
    if (abort) return;

    const int64_t end = stream.Position();
    std::vector<uint8_t> directory;
    for (const TIconDirEntry& e : entries) AppendIconDirEntry(directory, e);
    // Overwrites the reserved zeros just after the header; the entries must take exactly the space
    // set aside, or they would run into the first image.
    stream.SetPosition(start + kIconHeaderSize);
    SafeStreamWrite(stream, abort, directory.data(), static_cast<int64_t>(directory.size()));
    // Leaves the stream after the icon, so whatever is written next does not land on the images.
    stream.SetPosition(end);
}

// Until this has run, callers that go through the codec table do not reach these routines.
void RegisterIcoCodec() {
    TCodecRoutines& routines = CodecRoutines();
    routines.DecodeIcoStream = DecodeIcoStream;
    routines.DecodeCurStream = DecodeCurStream;
    routines.EncodeIcoStream = EncodeIcoStream;
    routines.GetIcoImageCount = GetIcoImageCount;
    routines.IsIcoStream = IsIcoStream;
    routines.IsCurStream = IsCurStream;
}
