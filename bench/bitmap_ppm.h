// A 24-bit VCL bitmap read from and written to a binary PPM (P6) file, for the drivers that
// run one operation as a whole process beside a peer program reading the same file.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/row_kernel.h"
#include "platform/vcl_bitmap.h"

// Red and blue of w 3-byte pixels swapped, in place. (Its own function, so that it is widened
// to the processor's vectors: the three bytes of a pixel do not fit the baseline's.)
ZT_WIDE_ROW_KERNEL static void SwapPpmRedBlue(uint8_t* row, int32_t w) {
    for (int32_t x = 0; x < w; ++x) {
        const uint8_t first = row[3 * x];
        row[3 * x] = row[3 * x + 2];
        row[3 * x + 2] = first;
    }
}

// w 3-byte pixels copied with red and blue swapped.
ZT_WIDE_ROW_KERNEL static void CopyPpmRedBlue(const uint8_t* __restrict from, uint8_t* __restrict to, int32_t w) {
    for (int32_t x = 0; x < w; ++x) {
        to[3 * x] = from[3 * x + 2];
        to[3 * x + 1] = from[3 * x + 1];
        to[3 * x + 2] = from[3 * x];
    }
}

// chunk(first, last) over rows [0, h) cut into chunks of about 256 KiB, which the cores take
// one after another while any are left (plain threads: the thread library's header clashes
// with Qt's keywords in some drivers). Fresh pages are cleared by the kernel at their first
// touch; touched from every core, a large picture's clearing no longer runs on one, and a
// core that the machine's other work holds up takes fewer chunks.
template <class Chunk>
void ForPpmRowChunks(int32_t h, int64_t rowBytes, Chunk chunk) {
    constexpr int64_t kChunkBytes = int64_t{256} << 10, kSharedBytes = int64_t{8} << 20;
    const int32_t rows = static_cast<int32_t>(std::clamp<int64_t>(kChunkBytes / std::max<int64_t>(rowBytes, 1), 1, std::max(h, 1)));
    const int32_t chunks = (h + rows - 1) / rows;
    const int32_t cores = static_cast<int32_t>(std::clamp(std::thread::hardware_concurrency(), 1u, 16u));
    const int32_t threads = rowBytes * h < kSharedBytes ? 1 : std::min(cores, chunks);
    std::atomic<int32_t> next{0};
    const auto work = [&] {
        for (int32_t i = next++; i < chunks; i = next++) chunk(i * rows, std::min(h, (i + 1) * rows));
    };
    std::vector<std::thread> helpers;
    for (int32_t i = 1; i < threads; ++i) helpers.emplace_back(work);
    work();
    for (std::thread& t : helpers) t.join();
}

// The header of a binary PPM (P6, channels 3) or PGM (P5, channels 1) of maxval 255: the
// picture's size and where its rows start. Comment lines ("# ...", as vips writes them) may
// stand between the header's numbers.
struct TPpmFileHeader {
    int32_t Width = 0, Height = 0, Channels = 0;
    off_t Start = 0;
};
inline bool ReadPpmFileHeader(const std::string& path, TPpmFileHeader& header) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int32_t values[3] = {0, 0, 0};
    in >> magic;
    for (int32_t& value : values) {
        while (in >> std::ws && in.peek() == '#') in.ignore(1 << 20, '\n');
        in >> value;
    }
    in.get();
    header.Width = values[0];
    header.Height = values[1];
    header.Channels = magic == "P6" ? 3 : magic == "P5" ? 1 : 0;
    header.Start = static_cast<off_t>(in.tellg());
    return in && header.Channels && values[2] == 255 && header.Width > 0 && header.Height > 0 && header.Start > 0;
}

// All of bytes from the file at `at`.
inline bool PreadAll(int fd, uint8_t* to, int64_t bytes, off_t at) {
    while (bytes > 0) {
        const ssize_t got = ::pread(fd, to, static_cast<size_t>(bytes), at);
        if (got <= 0) return false;
        to += got;
        at += got;
        bytes -= got;
    }
    return true;
}

// P6, or P5 into an 8-bit bitmap.
inline bool ReadPpm(const std::string& path, TBitmap& bitmap) {
    TPpmFileHeader header;
    if (!ReadPpmFileHeader(path, header)) return false;
    const int32_t w = header.Width, h = header.Height, channels = header.Channels;
    const off_t start = header.Start;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // Every row is read over, so the rows are not filled first (a fill would cost a write of
    // the whole picture, and the first touch of its pages, before the read).
    bitmap.SetSizeForWriting(0, 0);
    bitmap.SetPixelFormat(channels == 3 ? pf24bit : pf8bit);
    bitmap.SetSizeForWriting(w, h);
    // Each chunk of rows is read straight into the bitmap, and its colour rows turn from RGB to
    // BGR in place while they are still in the cache.
    const int64_t rowBytes = static_cast<int64_t>(w) * channels;
    const bool packed = bitmap.RowLength() == rowBytes;
    const auto readAll = [fd](uint8_t* to, int64_t bytes, off_t at) { return PreadAll(fd, to, bytes, at); };
    std::atomic<bool> ok{true};
    ForPpmRowChunks(h, rowBytes, [&](int32_t first, int32_t last) {
        if (!ok) return;
        const off_t at = start + static_cast<off_t>(rowBytes) * first;
        bool read = true;
        if (packed) read = readAll(bitmap.ScanLine(first), rowBytes * (last - first), at);
        else
            for (int32_t y = first; y < last && read; ++y)
                read = readAll(bitmap.ScanLine(y), rowBytes, at + static_cast<off_t>(rowBytes) * (y - first));
        if (!read) {
            ok = false;
            return;
        }
        if (channels == 3)
            for (int32_t y = first; y < last; ++y) SwapPpmRedBlue(bitmap.ScanLine(y), w);
    });
    ::close(fd);
    return ok;
}

// The rows are turned from BGR to RGB a block at a time and written in order by one thread,
// each block while it is still in the cache: the file system takes one write at a time
// whatever the number of writers, and writers taking turns at one file spin on its lock and
// cost more than they save.
inline bool WritePpm(const TBitmap& bitmap, const std::string& path) {
    const int32_t w = bitmap.Width(), h = bitmap.Height();
    const std::string header = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const auto writeAll = [fd](const uint8_t* from, int64_t bytes) {
        while (bytes > 0) {
            const ssize_t put = ::write(fd, from, static_cast<size_t>(bytes));
            if (put <= 0) return false;
            from += put;
            bytes -= put;
        }
        return true;
    };
    bool ok = writeAll(reinterpret_cast<const uint8_t*>(header.data()), static_cast<int64_t>(header.size()));
    constexpr int64_t kBlockBytes = int64_t{256} << 10;
    const int64_t rowBytes = static_cast<int64_t>(w) * 3;
    const int32_t rows = static_cast<int32_t>(std::clamp<int64_t>(kBlockBytes / std::max<int64_t>(rowBytes, 1), 1, std::max(h, 1)));
    std::vector<uint8_t> block(static_cast<size_t>(rowBytes * rows));
    for (int32_t first = 0; first < h && ok; first += rows) {
        const int32_t last = std::min(h, first + rows);
        for (int32_t y = first; y < last; ++y) CopyPpmRedBlue(bitmap.ScanLine(y), block.data() + rowBytes * (y - first), w);
        ok = writeAll(block.data(), rowBytes * (last - first));
    }
    return ::close(fd) == 0 && ok;
}
