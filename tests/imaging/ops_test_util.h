// Small pictures for the tests of the pixel operations: random content in any pixel format,
// per-pixel comparison (row padding ignored) and progress recording.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "imaging/ie_bitmap.h"
#include "imaging/rotate.h"

// A picture of the given size and format with random pixel bytes (for ie32f random levels
// between 0 and 1) and, for ie8p, a random palette.
inline std::unique_ptr<TIEBitmap> RandomPicture(int32_t width, int32_t height, TIEPixelKind kind, uint32_t seed = 1) {
    auto bitmap = std::make_unique<TIEBitmap>(width, height, kind);
    std::mt19937 rng(seed);
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = bitmap->GetScanline(y);
        if (kind == ie32f) {
            for (int32_t x = 0; x < width; ++x) {
                const float v = static_cast<float>(rng() % 256) / 255.0f;
                std::memcpy(row + 4 * x, &v, 4);
            }
        } else {
            for (int32_t i = 0; i < bitmap->RowLength(); ++i) row[i] = static_cast<uint8_t>(rng());
        }
    }
    if (kind == ie8p)
        for (int32_t i = 0; i < 256; ++i)
            bitmap->SetPaletteColor(i, TBGRTriple{static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()),
                                                  static_cast<uint8_t>(rng())});
    return bitmap;
}

// The bytes of pixel (x, y); for ie1g one byte, 1 for a set bit.
inline std::vector<uint8_t> PixelBytes(TIEBitmap& bitmap, int32_t x, int32_t y) {
    const uint8_t* row = bitmap.GetScanline(y);
    if (bitmap.PixelFormat() == ie1g) return {static_cast<uint8_t>(GetBitAt(row, x) ? 1 : 0)};
    const int32_t bpp = bitmap.BitCount() / 8;
    return std::vector<uint8_t>(row + static_cast<int64_t>(x) * bpp, row + static_cast<int64_t>(x + 1) * bpp);
}

// Same size, format and pixels (row padding ignored).
inline bool SamePixels(TIEBitmap& a, TIEBitmap& b) {
    if (a.Width() != b.Width() || a.Height() != b.Height() || a.PixelFormat() != b.PixelFormat()) return false;
    for (int32_t y = 0; y < a.Height(); ++y)
        for (int32_t x = 0; x < a.Width(); ++x)
            if (PixelBytes(a, x, y) != PixelBytes(b, x, y)) return false;
    return true;
}

// A copy of a picture in memory, with its alpha channel.
inline std::unique_ptr<TIEBitmap> CopyOf(TIEBitmap& bitmap) {
    auto copy = std::make_unique<TIEBitmap>();
    copy->Assign(&bitmap);
    return copy;
}

// Records every percentage reported.
struct TProgressLog {
    std::vector<int32_t> values;
    TIEProgressEvent Event() {
        return [this](TObject*, int32_t per) { values.push_back(per); };
    }
};
