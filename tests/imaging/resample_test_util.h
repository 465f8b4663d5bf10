// Pictures for the resampling tests: built from byte lists or random content, and read
// back as their pixel bytes (row padding left out).
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "imaging/ie_bitmap.h"

inline int64_t PixelRowBytes(int32_t width, TIEPixelKind kind) {
    return (static_cast<int64_t>(width) * BitsOfPixelKind(kind) + 7) / 8;
}

// A picture whose rows, top first, hold the given pixel bytes.
inline std::unique_ptr<TIEBitmap> MakePicture(int32_t width, int32_t height, TIEPixelKind kind,
                                              const std::vector<uint8_t>& bytes) {
    auto bitmap = std::make_unique<TIEBitmap>(width, height, kind);
    const int64_t rowBytes = PixelRowBytes(width, kind);
    for (int32_t y = 0; y < height; ++y) std::memcpy(bitmap->GetScanline(y), bytes.data() + rowBytes * y, rowBytes);
    return bitmap;
}

inline std::vector<uint8_t> RandomBytes(size_t count, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(count);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(random() & 0xFF);
    return bytes;
}

inline std::unique_ptr<TIEBitmap> RandomPicture(int32_t width, int32_t height, TIEPixelKind kind, uint32_t seed) {
    return MakePicture(width, height, kind, RandomBytes(PixelRowBytes(width, kind) * height, seed));
}

// The pixel bytes of every row, top first; the unused low bits of a 1-bit row's last byte are cleared.
inline std::vector<uint8_t> PixelBytes(TIEBitmap& bitmap) {
    const int32_t width = bitmap.Width(), height = bitmap.Height();
    const TIEPixelKind kind = bitmap.PixelFormat();
    const int64_t rowBytes = PixelRowBytes(width, kind);
    std::vector<uint8_t> bytes(static_cast<size_t>(rowBytes * height));
    for (int32_t y = 0; y < height; ++y) {
        std::memcpy(bytes.data() + rowBytes * y, bitmap.GetScanline(y), rowBytes);
        if (kind == ie1g && width % 8 != 0)
            bytes[rowBytes * (y + 1) - 1] &= static_cast<uint8_t>(0xFF00 >> (width % 8));
    }
    return bytes;
}
