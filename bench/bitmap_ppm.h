// A 24-bit VCL bitmap read from and written to a binary PPM (P6) file, for the drivers that
// run one operation as a whole process beside a peer program reading the same file.
#pragma once

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/vcl_bitmap.h"

// P6, or P5 into an 8-bit bitmap; comment lines may stand between the header's numbers.
inline bool ReadPpm(const std::string& path, TBitmap& bitmap) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int32_t header[3] = {0, 0, 0};
    in >> magic;
    for (int32_t& value : header) {
        // Comment lines ("# ...", as vips writes them) may stand between the numbers.
        while (in >> std::ws && in.peek() == '#') in.ignore(1 << 20, '\n');
        in >> value;
    }
    in.get();
    const int32_t w = header[0], h = header[1], maxval = header[2];
    const int32_t channels = magic == "P6" ? 3 : magic == "P5" ? 1 : 0;
    if (!in || !channels || maxval != 255 || w <= 0 || h <= 0) return false;
    bitmap.SetPixelFormat(channels == 3 ? pf24bit : pf8bit);
    // Every row is read over below: the rows are not filled first.
    bitmap.SetSizeForWriting(w, h);
    // Each row is read straight into the bitmap; a colour row turns from RGB to BGR in place.
    const auto rowBytes = static_cast<std::streamsize>(w) * channels;
    for (int32_t y = 0; y < h && in; ++y) {
        uint8_t* row = bitmap.ScanLine(y);
        in.read(reinterpret_cast<char*>(row), rowBytes);
        if (channels == 3)
            for (int32_t x = 0; x < w; ++x) std::swap(row[3 * x], row[3 * x + 2]);
    }
    return static_cast<bool>(in);
}

inline bool WritePpm(const TBitmap& bitmap, const std::string& path) {
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << bitmap.Width() << " " << bitmap.Height() << "\n255\n";
    // Blocks of rows are turned from BGR to RGB, then written in one go.
    const int32_t w = bitmap.Width(), h = bitmap.Height();
    const size_t rowBytes = static_cast<size_t>(w) * 3;
    constexpr int32_t kBlockRows = 128;
    std::vector<uint8_t> block(rowBytes * static_cast<size_t>(std::min(h, kBlockRows)));
    for (int32_t top = 0; top < h && out; top += kBlockRows) {
        const int32_t rows = std::min(kBlockRows, h - top);
        for (int32_t r = 0; r < rows; ++r) {
            const uint8_t* in = bitmap.ScanLine(top + r);
            uint8_t* row = block.data() + rowBytes * static_cast<size_t>(r);
            for (int32_t x = 0; x < w; ++x) {
                row[3 * x] = in[3 * x + 2];
                row[3 * x + 1] = in[3 * x + 1];
                row[3 * x + 2] = in[3 * x];
            }
        }
        out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(rowBytes * rows));
    }
    return static_cast<bool>(out);
}
