#include "imaging/packed_dib.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/vcl_bitmap.h"

void CopyBitRun(uint8_t* dest, const uint8_t* source, int32_t destBitOffset, int32_t sourceBitOffset, int32_t bitCount,
                int32_t sourceByteCount) {
    if (bitCount < 1 || destBitOffset < 0 || sourceBitOffset < 0) return;
    const int64_t available = static_cast<int64_t>(sourceByteCount) * 8 - sourceBitOffset;
    if (available <= 0) return;
    int64_t left = bitCount < available ? bitCount : available;

    const uint8_t* s = source + (sourceBitOffset >> 3);
    uint8_t* d = dest + (destBitOffset >> 3);
    int sb = sourceBitOffset & 7;
    int db = destBitOffset & 7;
    auto copyOneBit = [&] {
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
        d += wholeBytes;
        s += wholeBytes;
        left -= wholeBytes * 8;
    }
    while (left > 0) copyOneBit();
}

void CopyTBitmapPixels(const TBitmap& source, TBitmap& dest) {
    if (&source == &dest) return;
    if (source.Empty()) {
        dest.SetSize(1, 1);
        dest.SetPixelFormat(source.PixelFormat());
        return;
    }
    if (source.Width() != dest.Width() || source.Height() != dest.Height() ||
        source.PixelFormat() != dest.PixelFormat()) {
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
    // Rows lie bottom-up in one block: the last row is the lowest address.
    const int32_t last = source.Height() - 1;
    std::memcpy(dest.ScanLine(last), source.ScanLine(last),
                static_cast<size_t>(dest.RowLength()) * static_cast<size_t>(source.Height()));
    dest.Changed();
}
