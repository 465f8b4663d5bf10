// What the pixel library's filters share: the bytes of a colour pixel, bringing a picture
// to a colour format, its brightness, and rows spread over the cores for filters whose
// pixels depend only on a copy taken before they write.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "effects/pixel_access.h"
#include "imaging/parallel_rows.h"

// 4 for a 32-bit picture, else 3.
inline int32_t ColourPixelBytes(const TBitmap& bitmap) { return bitmap.PixelFormat() == pf32bit ? 4 : 3; }

// 24- and 32-bit pictures stay as they are; any other format becomes 24-bit.
inline void MakeColourFormat(TBitmap& bitmap) {
    if (bitmap.PixelFormat() != pf24bit && bitmap.PixelFormat() != pf32bit) ConvertPixelFormat(bitmap, pf24bit);
}

// (R + G + B) div 3 of a pixel stored blue, green, red.
inline int32_t PixelBrightness(const uint8_t* p) { return (p[0] + p[1] + p[2]) / 3; }

// row(y) for y in first..last − 1; each row computed alone, so the result does not depend on
// the threads.
template <class Row>
void ForEachFilterRow(int32_t first, int32_t last, int64_t rowBytes, Row row) {
    parallel_rows::ForEachBand(first, last, rowBytes, true, [&](int64_t a, int64_t b) {
        for (int64_t y = a; y < b; ++y) row(static_cast<int32_t>(y));
    });
}

// row(y, above, current, below, out) for y in first..last − 1, rewriting the bitmap in place
// as a filter that reads a copy taken before it writes would: above, current and below hold
// rows y − 1, y and y + 1 as they were before the call, out is row y; each pointer starts at
// byte `from` of its row and spans `bytes` bytes. Rows first − 1 and last are read and never
// written. The rows go to the threads in bands; within a band the rows still needed are held
// in a ring of three row buffers as it goes down, and the rows just outside each band (which
// other threads may rewrite meanwhile) are kept before any thread starts. No copy of the
// whole picture is made: on a large photo that copy, into fresh memory, costs more than
// most filters.
template <class Row>
void RewriteRowsFromUnchanged(TBitmap& bitmap, int32_t first, int32_t last, int64_t from, size_t bytes,
                              int64_t workPerRow, Row row) {
    if (last <= first || bytes == 0) return;
    constexpr int32_t kBandRows = 64;
    const int32_t bands = (last - first + kBandRows - 1) / kBandRows;
    std::vector<uint8_t> edges(2 * static_cast<size_t>(bands) * bytes);
    for (int32_t b = 0; b < bands; ++b) {
        const int32_t a = first + b * kBandRows, z = std::min(last, a + kBandRows);
        std::memcpy(edges.data() + 2 * static_cast<size_t>(b) * bytes, bitmap.ScanLine(a - 1) + from, bytes);
        std::memcpy(edges.data() + (2 * static_cast<size_t>(b) + 1) * bytes, bitmap.ScanLine(z) + from, bytes);
    }
    parallel_rows::ForEachBand(0, bands, workPerRow * kBandRows, true, [&](int64_t b0, int64_t b1) {
        // Row y of the band is held in ring[(y − a) % 3].
        std::vector<uint8_t> ring(3 * bytes);
        for (int64_t b = b0; b < b1; ++b) {
            const int32_t a = first + static_cast<int32_t>(b) * kBandRows, z = std::min(last, a + kBandRows);
            const uint8_t* const edgeAbove = edges.data() + 2 * static_cast<size_t>(b) * bytes;
            const uint8_t* const edgeBelow = edgeAbove + bytes;
            const auto held = [&](int32_t y) { return ring.data() + static_cast<size_t>((y - a) % 3) * bytes; };
            std::memcpy(held(a), bitmap.ScanLine(a) + from, bytes);
            for (int32_t y = a; y < z; ++y) {
                const uint8_t* below = edgeBelow;
                if (y + 1 < z) {
                    // Not rewritten yet: row y + 1 belongs to this band.
                    std::memcpy(held(y + 1), bitmap.ScanLine(y + 1) + from, bytes);
                    below = held(y + 1);
                }
                row(y, y == a ? edgeAbove : held(y - 1), static_cast<const uint8_t*>(held(y)), below,
                    bitmap.ScanLine(y) + from);
            }
        }
    });
}
