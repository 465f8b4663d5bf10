/*
 * Moves pixels between picture rows, VCL bitmaps and self-contained DIB blocks, working directly
 * on the bytes. Export clips the rectangle, computes the block's layout, fills header and colour
 * table, then copies the rows last to first; 1-bit rows go through the bit copier, since a
 * rectangle may start in the middle of a byte. Import decodes into a temporary bitmap and hands it
 * over on success. The gamma pass edits a finished block in place and derives its limits from the
 * block's real size as well as from its header. No state is kept between calls.
 */
#include "imaging/packed_dib.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "imaging/color_ops.h"
#include "imaging/dib_bitmap.h"
#include "imaging/dib_decode.h"
#include "imaging/ie_bitmap.h"
#include "imaging/ie_utils.h"
#include "platform/arith.h"
#include "platform/debug_log.h"
#include "platform/vcl_bitmap.h"

// Three phases: single bits until the destination reaches a byte boundary, whole bytes, then the
// remaining bits. With destination offset 0, source offset 3 and 10 bits, the first byte is s[0]
// << 3 | s[1] >> 5, and the last two bits come from s[1].
void CopyBitRun(uint8_t* dest, const uint8_t* source, int32_t destBitOffset, int32_t sourceBitOffset, int32_t bitCount,
                int32_t sourceByteCount) {
    if (bitCount < 1 || destBitOffset < 0 || sourceBitOffset < 0) return;
    // Counted in 64 bits because a byte count times 8 can exceed the 32-bit range.
    const int64_t available = static_cast<int64_t>(sourceByteCount) * 8 - sourceBitOffset;
    if (available <= 0) return;
    int64_t left = bitCount < available ? bitCount : available;

    const uint8_t* s = source + (sourceBitOffset >> 3);
    uint8_t* d = dest + (destBitOffset >> 3);
    int sb = sourceBitOffset & 7;
    int db = destBitOffset & 7;
    auto copyOneBit = [&] {
        // Bit 0 is the leftmost pixel, so db 2 gives mask 0x20. Setting or clearing through the
        // mask leaves the neighbouring bits alone.
        const uint8_t mask = static_cast<uint8_t>(0x80 >> db);
        if (*s & (0x80 >> sb))
            *d |= mask;
        else
            *d &= static_cast<uint8_t>(~mask);
        if (++sb == 8) sb = 0, ++s;
        if (++db == 8) db = 0, ++d;
        --left;
    };

    // Bit by bit up to the first whole destination byte, then whole bytes, then the tail.
    while (left > 0 && db != 0) copyOneBit();
    const int64_t wholeBytes = left >> 3;
    if (wholeBytes > 0) {
        if (sb == 0) {
            std::memmove(d, s, static_cast<size_t>(wholeBytes));
        } else {
            // Every destination byte takes 8 - sb bits of one source byte and sb of the next;
            // both lie inside the run, so no byte beyond the limit is read.
            for (int64_t i = 0; i < wholeBytes; ++i)
                d[i] = static_cast<uint8_t>((s[i] << sb) | (s[i + 1] >> (8 - sb)));
        }
        // The bit offset sb stays as it was: whole bytes move both sides by the same number of
        // bits, and the tail loop goes on from there.
        d += wholeBytes;
        s += wholeBytes;
        left -= wholeBytes * 8;
    }
    while (left > 0) copyOneBit();
}

// Copying a bitmap onto itself returns at once, before any resizing could destroy its pixels.
void CopyTBitmapPixels(const TBitmap& source, TBitmap& dest) {
    if (&source == &dest) return;
    if (source.Empty()) {
        dest.SetSize(1, 1);
        dest.SetPixelFormat(source.PixelFormat());
        return;
    }
    if (source.Width() != dest.Width() || source.Height() != dest.Height() ||
        source.PixelFormat() != dest.PixelFormat()) {
        // At 1 x 1 the format change has a single pixel to deal with instead of the old picture;
        // the real size is set once the format is right. Size and format must both match before
        // the block copy below, which relies on equal row lengths.
        dest.SetSize(1, 1);
        dest.SetPixelFormat(source.PixelFormat());
        dest.SetSize(source.Width(), source.Height());
    }
    // The colour table belongs to the pixels of the indexed formats: without it the copy
    // would show other colours.
    const int32_t entries = std::min(source.PaletteLength(), dest.PaletteLength());
    if (entries > 0) {
        std::vector<TPaletteEntry> table(static_cast<size_t>(entries));
        for (int32_t i = 0; i < entries; ++i) table[static_cast<size_t>(i)] = source.PaletteEntry(i);
        dest.SetPaletteEntries(0, entries, table.data());
    }
    // Rows lie top-down in one block: row 0 is the lowest address.
    std::memcpy(dest.ScanLine(0), source.ScanLine(0),
                static_cast<size_t>(dest.RowLength()) * static_cast<size_t>(source.Height()));
    dest.Changed();
}

// The caller owns the result. A source without pixels still gives a bitmap, of 1 x 1.
std::unique_ptr<TBitmap> CloneTBitmap(const TBitmap& source) {
    auto copy = std::make_unique<TBitmap>();
    CopyTBitmapPixels(source, *copy);
    return copy;
}

namespace {

// Header fields are stored at byte offsets in the machine's own byte order; memcpy makes their
// alignment irrelevant.
void PutU16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }
void PutU32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

}  // namespace

TPackedDIB _CopyBitmaptoDIBEx(TIEBitmap& bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t dpiX,
                              int32_t dpiY) {
    WriteDebugLog("_CopyBitmaptoDIBEx: begin");
    const int32_t width = bitmap.Width(), height = bitmap.Height();
    if (bitmap.IsEmpty()) return {};
    // Zero must be replaced before the clipping below, which would otherwise treat it as an empty
    // rectangle.
    if (x2 == 0) x2 = width;
    if (y2 == 0) y2 = height;
    // Only pixels of the picture are copied: a rectangle reaching outside is cut to it.
    x1 = std::max(x1, 0), y1 = std::max(y1, 0);
    x2 = std::min(x2, width), y2 = std::min(y2, height);
    if (x2 <= x1 || y2 <= y1) return {};

    const TIEPixelKind kind = bitmap.PixelFormat();
    if (kind != ie1g && kind != ie8g && kind != ie8p && kind != ie24RGB) {
        WriteDebugLog("_CopyBitmaptoDIBEx: not supported pixel format, converting to 24bit and recurse");
        TIEBitmap wide;
        wide.Assign(&bitmap);
        wide.ConvertToPixelFormat(ie24RGB);
        if (wide.IsEmpty() || wide.PixelFormat() != ie24RGB) return {};
        // Recurses once at most, as the copy is now ie24RGB. The clipped x2 and y2 are at least 1
        // here, so they cannot be mistaken for the zero that means the full size.
        return _CopyBitmaptoDIBEx(wide, x1, y1, x2, y2, dpiX, dpiY);
    }

    const int32_t bits = kind == ie1g ? 1 : (kind == ie24RGB ? 24 : 8);
    const int32_t w = x2 - x1, h = y2 - y1;
    // Rounds up to whole 32-bit units: 10 pixels of 24 bits are 240 bits, (240 + 31) / 32 = 8
    // units, so 32 bytes with 2 of padding.
    const int64_t rowLength = (static_cast<int64_t>(w) * bits + 31) / 32 * 4;
    const int64_t tableEntries = bits == 1 ? 2 : (bits == 8 ? 256 : 0);
    // The rows start at 48 for 1 bit, 1064 for 8 bits and 40 for 24 bits.
    const int64_t pixelsAt = 40 + tableEntries * 4;
    const int64_t size = pixelsAt + rowLength * h + 4;
    WriteDebugLog("_CopyBitmaptoDIBEx: allocate " + std::to_string(size) + " bytes");
    TPackedDIB dib;
    try {
        // The zero fill matters later: row padding, the unused palette entries and the 4 extra
        // bytes at the end are not written again.
        dib.assign(static_cast<size_t>(size), 0);
    } catch (const std::bad_alloc&) {
        return {};
    } catch (const std::length_error&) {
        return {};
    }

    WriteDebugLog(bits == 1 ? "_CopyBitmaptoDIBEx: ie1g"
                            : (bits == 8 ? "_CopyBitmaptoDIBEx: ie8g or ie8p" : "_CopyBitmaptoDIBEx: ie24RGB"));
    uint8_t* p = dib.data();
    PutU32(p + 0, 40);
    PutU32(p + 4, static_cast<uint32_t>(w));
    PutU32(p + 8, static_cast<uint32_t>(h));
    PutU16(p + 12, 1);
    PutU16(p + 14, static_cast<uint16_t>(bits));
    PutU32(p + 16, 0);  // BI_RGB
    PutU32(p + 20, 0);
    // 96 dpi becomes 3779 pixels per metre, as the fraction of 3779.5 is cut off.
    PutU32(p + 24, static_cast<uint32_t>(Trunc(dpiX * 39.3700787)));
    PutU32(p + 28, static_cast<uint32_t>(Trunc(dpiY * 39.3700787)));
    PutU32(p + 32, 0);
    PutU32(p + 36, 0);
    uint8_t* table = p + 40;
    if (bits == 1) {
        std::memset(table + 4, 0xFF, 4);  // entry 0 black, entry 1 white
    } else if (kind == ie8g) {
        for (int i = 0; i < 256; ++i) table[4 * i] = table[4 * i + 1] = table[4 * i + 2] = static_cast<uint8_t>(i);
    } else if (kind == ie8p) {
        const int32_t n = std::min(bitmap.PaletteLength(), 256);
        for (int32_t i = 0; i < n; ++i) {
            const TBGRTriple c = bitmap.GetPaletteColor(i);
            table[4 * i] = c.rgbtBlue, table[4 * i + 1] = c.rgbtGreen, table[4 * i + 2] = c.rgbtRed;
        }
    }

    // Each stored row takes just the rectangle's bytes of its picture row: reading a whole
    // DIB row from byte x1 on would run past the end of the picture's row.
    TIEAccessScope access(bitmap, AccessRead);
    const int32_t sourceRowLength = bitmap.RowLength();
    for (int32_t i = 0; i < h; ++i) {
        // Stored row 0 is the lowest picture row: with y1 = 2 and y2 = 5 the rows are read in the
        // order 4, 3, 2.
        const uint8_t* src = bitmap.GetScanline(y2 - 1 - i);
        uint8_t* dst = p + pixelsAt + rowLength * i;
        switch (bits) {
        case 1: CopyBitRun(dst, src, 0, x1, w, sourceRowLength); break;
        case 8: std::memcpy(dst, src + x1, static_cast<size_t>(w)); break;
        default: std::memcpy(dst, src + static_cast<int64_t>(x1) * 3, static_cast<size_t>(w) * 3); break;
        }
    }
    return dib;
}

// Decoding into a temporary keeps dest intact when the block is refused.
int32_t PackedDIBToDibbitmap(std::span<const uint8_t> dib, TIEDibbitmap& dest, std::span<const uint8_t> bits) {
    TIEDibbitmap decoded;
    const int32_t result = DecodePackedDIB(dib, decoded, bits);
    if (result != 0) dest.Assign(&decoded);
    return result;
}

void GammaCorrectPackedDIB(TPackedDIB& dib, double gamma) {
    // Written as !(gamma > 0) so that a NaN is turned away too.
    if (dib.size() < 40 || !(gamma > 0)) return;
    TBitmapInfoHeader h;
    std::memcpy(&h, dib.data(), sizeof h);
    // A positive width also keeps rowLength above zero for the division below.
    if (h.biBitCount != 24 || h.biCompression != 0 || h.biWidth <= 0 || h.biSize < 40 || h.biSize > dib.size()) return;
    uint8_t table[256];
    // One table serves all three channels. With gamma 2, byte 64 becomes Round(127.75) = 128,
    // while 0 and 255 keep their values.
    for (int i = 0; i < 256; ++i) table[i] = ClampToByte(Round(PowerReal(i / 255.0, 1.0 / gamma) * 255));
    const int64_t rowLength = (static_cast<int64_t>(h.biWidth) * 24 + 31) / 32 * 4;
    // The pixels follow the header and the optional colour table of biClrUsed entries.
    const int64_t pixelsAt = h.biSize + static_cast<int64_t>(h.biClrUsed) * 4;
    if (pixelsAt > static_cast<int64_t>(dib.size())) return;
    // Only rows that are really in the block: the header's sizes are not trusted.
    const int64_t stored = h.biHeight < 0 ? -static_cast<int64_t>(h.biHeight) : h.biHeight;
    // A negative height marks top-down rows and counts by its size. The division drops a partial
    // last row: 100 bytes left with 32-byte rows give 3 rows, even if the header says 5.
    const int64_t rows = std::min(stored, (static_cast<int64_t>(dib.size()) - pixelsAt) / rowLength);
    const int64_t bytes = rows * rowLength;
    uint8_t* p = dib.data() + pixelsAt;
    // Padding bytes pass through the table as well; they carry no pixels.
    for (int64_t i = 0; i < bytes; ++i) p[i] = table[p[i]];
}
