// A 24-bit VCL bitmap read from and written to a binary PPM (P6) file, for the drivers that
// run one operation as a whole process beside a peer program reading the same file.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "platform/vcl_bitmap.h"

// P6, or P5 into an 8-bit bitmap; comment lines may stand between the header's numbers.
// The rows are read by several threads at once, each into its own band of the bitmap: the
// first touch of a large bitmap's fresh pages (which the kernel clears) is then shared over
// the cores, as the program's own operations share theirs, instead of holding up one thread.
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
    const off_t dataStart = static_cast<off_t>(in.tellg());
    in.close();
    bitmap.SetPixelFormat(channels == 3 ? pf24bit : pf8bit);
    // Every row is read over below: the rows are not filled first.
    bitmap.SetSizeForWriting(w, h);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const size_t rowBytes = static_cast<size_t>(w) * static_cast<size_t>(channels);
    std::vector<uint8_t*> rows(static_cast<size_t>(h));
    for (int32_t y = 0; y < h; ++y) rows[static_cast<size_t>(y)] = bitmap.ScanLine(y);
    std::atomic<bool> ok{true};
    // Each row straight into the bitmap; a colour row turns from RGB to BGR in place.
    const auto readRows = [&](int32_t first, int32_t last) {
        for (int32_t y = first; y < last && ok; ++y) {
            uint8_t* row = rows[static_cast<size_t>(y)];
            size_t done = 0;
            while (done < rowBytes) {
                const ssize_t n = ::pread(fd, row + done, rowBytes - done,
                                          dataStart + static_cast<off_t>(rowBytes) * y + static_cast<off_t>(done));
                if (n <= 0) {
                    ok = false;
                    return;
                }
                done += static_cast<size_t>(n);
            }
            if (channels == 3)
                for (int32_t x = 0; x < w; ++x) std::swap(row[3 * x], row[3 * x + 2]);
        }
    };
    const int32_t threads = static_cast<int32_t>(std::clamp(std::thread::hardware_concurrency(), 1u, 16u));
    const int32_t band = (h + threads - 1) / threads;
    std::vector<std::thread> others;
    for (int32_t first = band; first < h; first += band) others.emplace_back(readRows, first, std::min(h, first + band));
    readRows(0, std::min(h, band));
    for (std::thread& t : others) t.join();
    ::close(fd);
    return ok;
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
