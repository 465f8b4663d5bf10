// Binary PPM files read into and written from a 24-bit VCL bitmap, for the drivers that run
// one pixel-library operation as a whole process.
#pragma once

#include <fstream>
#include <string>
#include <vector>

#include "platform/vcl_bitmap.h"

// Rows pass one at a time through a buffer of width * 3 bytes, where the first and third byte of
// each pixel change places: PPM stores red first, the bitmap blue first. Reading checks the header
// before touching the bitmap, so a rejected header leaves it unchanged.
inline bool ReadPpm(const std::string& path, TBitmap& bitmap) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int32_t w = 0, h = 0, maxval = 0;
    in >> magic >> w >> h >> maxval;
    // Drops the one white-space byte after maxval; left in, it would shift every sample by one.
    in.get();
    if (!in || magic != "P6" || maxval != 255 || w <= 0 || h <= 0) return false;
    bitmap.SetPixelFormat(pf24bit);
    bitmap.SetSize(w, h);
    std::vector<uint8_t> row(static_cast<size_t>(w) * 3);
    for (int32_t y = 0; y < h; ++y) {
        in.read(reinterpret_cast<char*>(row.data()), static_cast<std::streamsize>(row.size()));
        uint8_t* out = bitmap.ScanLine(y);
        for (int32_t x = 0; x < w; ++x) {
            out[3 * x] = row[3 * x + 2];
            out[3 * x + 1] = row[3 * x + 1];
            out[3 * x + 2] = row[3 * x];
        }
    }
    // False if the samples end early, though the bitmap has already been resized by then.
    return static_cast<bool>(in);
}

// Expects a 24-bit bitmap, as pixel x is taken from bytes 3x to 3x + 2.
inline bool WritePpm(const TBitmap& bitmap, const std::string& path) {
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << bitmap.Width() << " " << bitmap.Height() << "\n255\n";
    std::vector<uint8_t> row(static_cast<size_t>(bitmap.Width()) * 3);
    for (int32_t y = 0; y < bitmap.Height(); ++y) {
        const uint8_t* in = bitmap.ScanLine(y);
        for (int32_t x = 0; x < bitmap.Width(); ++x) {
            row[3 * x] = in[3 * x + 2];
            row[3 * x + 1] = in[3 * x + 1];
            row[3 * x + 2] = in[3 * x];
        }
        out.write(reinterpret_cast<const char*>(row.data()), static_cast<std::streamsize>(row.size()));
    }
    return static_cast<bool>(out);
}
