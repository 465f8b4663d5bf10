/*
 * Decodes runs of pixels from one bitmap row into TBgra values and encodes them back, so callers
 * can work on many formats with a single loop. ReadPixels unpacks by pixel format, looking indexed
 * pixels up through FromPalette, and WritePixels stores into 24-bit and 32-bit rows.
 * ConvertPixelFormat chains the two through a line buffer into a second bitmap and then assigns
 * that over the original. Neither run routine clips, so bounds such as those from ClipToBitmap
 * have to be applied first.
 */
#include "effects/pixel_access.h"

#include <algorithm>
#include <vector>

namespace {
TBgra FromPalette(const TBitmap& bitmap, int32_t index) {
    const TPaletteEntry e = bitmap.PaletteEntry(index);
    return {e.peBlue, e.peGreen, e.peRed, 0};
}
}  // namespace

void ReadPixels(const TBitmap& bitmap, int32_t y, int32_t x0, int32_t count, TBgra* out) {
    const uint8_t* row = bitmap.ScanLine(y);
    if (!row) return;
    switch (bitmap.PixelFormat()) {
    case pf1bit:
        for (int32_t i = 0; i < count; ++i) {
            const int32_t x = x0 + i;
            // The leftmost pixel sits in the highest bit: x = 10 reads byte 1 and shifts it right
            // by 7 - 2 = 5.
            out[i] = FromPalette(bitmap, (row[x >> 3] >> (7 - (x & 7))) & 1);
        }
        break;
    case pf4bit:
        for (int32_t i = 0; i < count; ++i) {
            const int32_t x = x0 + i;
            // Even columns take the high four bits and odd ones the low: x = 5 reads the low half
            // of byte 2.
            out[i] = FromPalette(bitmap, (x & 1) ? row[x >> 1] & 0x0F : row[x >> 1] >> 4);
        }
        break;
    case pf8bit:
        for (int32_t i = 0; i < count; ++i) out[i] = FromPalette(bitmap, row[x0 + i]);
        break;
    case pf15bit:
    case pf16bit: {
        const bool r565 = bitmap.PixelFormat() == pf16bit;
        for (int32_t i = 0; i < count; ++i) {
            const uint8_t* p = row + 2 * (x0 + i);
            const uint32_t v = p[0] | (p[1] << 8);
            const uint32_t b = v & 31, g = r565 ? (v >> 5) & 63 : (v >> 5) & 31, r = r565 ? v >> 11 : (v >> 10) & 31;
            // Channels are stretched so that full intensity stays full: a 5-bit 31 gives 255, and
            // 16 gives 16 * 255 / 31 = 131.
            out[i] = {static_cast<uint8_t>(b * 255 / 31), static_cast<uint8_t>(r565 ? g * 255 / 63 : g * 255 / 31),
                      static_cast<uint8_t>(r * 255 / 31), 0};
        }
        break;
    }
    case pf32bit:
        for (int32_t i = 0; i < count; ++i) {
            const uint8_t* p = row + 4 * (x0 + i);
            out[i] = {p[0], p[1], p[2], p[3]};
        }
        break;
    default:
        for (int32_t i = 0; i < count; ++i) {
            const uint8_t* p = row + 3 * (x0 + i);
            out[i] = {p[0], p[1], p[2], 0};
        }
        break;
    }
}

void WritePixels(TBitmap& bitmap, int32_t y, int32_t x0, int32_t count, const TBgra* in) {
    uint8_t* row = bitmap.ScanLine(y);
    if (!row) return;
    if (bitmap.PixelFormat() == pf32bit) {
        for (int32_t i = 0; i < count; ++i) {
            uint8_t* p = row + 4 * (x0 + i);
            p[0] = in[i].b;
            p[1] = in[i].g;
            p[2] = in[i].r;
            p[3] = in[i].a;
        }
    } else if (bitmap.PixelFormat() == pf24bit) {
        for (int32_t i = 0; i < count; ++i) {
            uint8_t* p = row + 3 * (x0 + i);
            p[0] = in[i].b;
            p[1] = in[i].g;
            p[2] = in[i].r;
        }
    }
}

void ConvertPixelFormat(TBitmap& bitmap, TPixelFormat format) {
    const TPixelFormat from = bitmap.PixelFormat();
    // WritePixels can encode only 24-bit and 32-bit rows, so any other target is left to the
    // bitmap's own SetPixelFormat.
    if (from == format || (format != pf24bit && format != pf32bit)) {
        if (from != format) bitmap.SetPixelFormat(format);
        return;
    }
    // pfDevice and pfCustom rows are 24-bit already.
    if (format == pf24bit && (from == pfDevice || from == pfCustom)) {
        TBitmap copy;
        // The bytes are saved before the format changes and put back row by row, so they come
        // through unaltered.
        copy.Assign(bitmap);
        bitmap.SetPixelFormat(pf24bit);
        for (int32_t y = 0; y < bitmap.Height(); ++y)
            std::copy_n(copy.ScanLine(y), static_cast<size_t>(bitmap.Width()) * 3, bitmap.ScanLine(y));
        return;
    }
    TBitmap result;
    result.SetPixelFormat(format);
    result.SetSize(bitmap.Width(), bitmap.Height());
    std::vector<TBgra> line(static_cast<size_t>(bitmap.Width()));
    for (int32_t y = 0; y < bitmap.Height(); ++y) {
        ReadPixels(bitmap, y, 0, bitmap.Width(), line.data());
        WritePixels(result, y, 0, bitmap.Width(), line.data());
    }
    bitmap.Assign(result);
}

void CopyPaletteOf(const TBitmap& source, TBitmap& dest) {
    if (source.PaletteLength() == 0) return;
    std::vector<TPaletteEntry> palette(static_cast<size_t>(source.PaletteLength()));
    for (int32_t i = 0; i < source.PaletteLength(); ++i) palette[static_cast<size_t>(i)] = source.PaletteEntry(i);
    dest.SetPaletteEntries(0, source.PaletteLength(), palette.data());
}

bool ClipToBitmap(const TBitmap& bitmap, int32_t left, int32_t top, int32_t right, int32_t bottom, TSpan2D& out) {
    out.x0 = std::max(left, 0);
    out.y0 = std::max(top, 0);
    out.x1 = std::min(right, bitmap.Width());
    out.y1 = std::min(bottom, bitmap.Height());
    // out is filled in even when the result is false and may then be inverted: a rectangle from 50
    // to 60 in a 40-wide bitmap gives x0 = 50, x1 = 40.
    return out.x0 < out.x1 && out.y0 < out.y1;
}
