// A 24-bit VCL bitmap read from and written to a binary PPM (P6) file, for the drivers that
// run one operation as a whole process beside a peer program reading the same file.
#pragma once

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>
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
    bitmap.SetSize(w, h);
    std::vector<uint8_t> row(static_cast<size_t>(w) * channels);
    for (int32_t y = 0; y < h; ++y) {
        in.read(reinterpret_cast<char*>(row.data()), static_cast<std::streamsize>(row.size()));
        uint8_t* out = bitmap.ScanLine(y);
        if (channels == 1) {
            std::copy(row.begin(), row.end(), out);
            continue;
        }
        for (int32_t x = 0; x < w; ++x) {
            out[3 * x] = row[3 * x + 2];
            out[3 * x + 1] = row[3 * x + 1];
            out[3 * x + 2] = row[3 * x];
        }
    }
    return static_cast<bool>(in);
}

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
