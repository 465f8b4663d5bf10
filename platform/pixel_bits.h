// Reading and writing one pixel value of a row of 1, 4, 8, 16, 24 or 32 bits per pixel
// (the most significant bits first within a byte, as in device-independent bitmaps).
#pragma once

#include <cstdint>
#include <cstring>

// The caller must keep x inside the row, as nothing is checked here. Depths below 32 leave the
// unused high bits of the result zero.
inline uint32_t ReadPixelBits(const uint8_t* row, int32_t x, int32_t bits) {
    switch (bits) {
    // Pixel 10 is in byte 1, shifted down by 7 - 2 = 5.
    case 1: return (row[x >> 3] >> (7 - (x & 7))) & 1u;
    // Even pixels sit in the high half of the byte, odd ones in the low half.
    case 4: return (x & 1) ? row[x >> 1] & 0x0Fu : row[x >> 1] >> 4;
    case 8: return row[x];
    case 16: return static_cast<uint32_t>(row[2 * x] | (row[2 * x + 1] << 8));
    case 24: return static_cast<uint32_t>(row[3 * x] | (row[3 * x + 1] << 8) | (row[3 * x + 2] << 16));
    default: {
        uint32_t v;
        // The copy works at an address that is not aligned to 4 bytes.
        std::memcpy(&v, row + 4 * x, 4);
        return v;
    }
    }
}

// Pixels that share the byte keep their bits, and bits of value above the depth are dropped,
// except at depth 1, where any nonzero value sets the pixel.
inline void WritePixelBits(uint8_t* row, int32_t x, int32_t bits, uint32_t value) {
    switch (bits) {
    case 1: {
        const uint8_t m = static_cast<uint8_t>(0x80u >> (x & 7));
        row[x >> 3] = static_cast<uint8_t>(value ? row[x >> 3] | m : row[x >> 3] & ~m);
        break;
    }
    case 4: {
        const int shift = (x & 1) ? 0 : 4;
        // The old half is cleared first, or its bits would mix with the new ones.
        row[x >> 1] = static_cast<uint8_t>((row[x >> 1] & ~(0x0F << shift)) | ((value & 0x0F) << shift));
        break;
    }
    case 8: row[x] = static_cast<uint8_t>(value); break;
    case 16:
        row[2 * x] = static_cast<uint8_t>(value);
        row[2 * x + 1] = static_cast<uint8_t>(value >> 8);
        break;
    case 24:
        row[3 * x] = static_cast<uint8_t>(value);
        row[3 * x + 1] = static_cast<uint8_t>(value >> 8);
        row[3 * x + 2] = static_cast<uint8_t>(value >> 16);
        break;
    default: std::memcpy(row + 4 * x, &value, 4); break;
    }
}
