// A filter plug-in run as a whole process, the way "PHP Plugins" runs one on the background:
// the picture of a binary PPM turned into a 32-bit working copy, the plug-in run over it by
// the host, the result written back as PPM.
//   zt_plugin_driver whole|bands|masked module.8bf in.ppm out.ppm
// "whole" inverts the three planes in one request, "bands" in requests of 256 rows, "masked"
// in bands weighted by a mask the way a layer's transparency weights it.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "commands/filter_host.h"
#include "imaging/parallel_rows.h"
#include "platform/big_block.h"
#include "platform/row_kernel.h"
#include "platform/vcl_bitmap.h"

namespace {

ZT_WIDE_ROW_KERNEL void RgbToBgra(const uint8_t* from, uint8_t* to, int32_t width) {
    for (int32_t x = 0; x < width; ++x) {
        to[4 * x] = from[3 * x + 2];
        to[4 * x + 1] = from[3 * x + 1];
        to[4 * x + 2] = from[3 * x];
        to[4 * x + 3] = 255;
    }
}

ZT_WIDE_ROW_KERNEL void BgraToRgb(const uint8_t* from, uint8_t* to, int32_t width) {
    for (int32_t x = 0; x < width; ++x) {
        to[3 * x] = from[4 * x + 2];
        to[3 * x + 1] = from[4 * x + 1];
        to[3 * x + 2] = from[4 * x];
    }
}

// Weights (x + y) mod 256 along a row.
ZT_WIDE_ROW_KERNEL void DiagonalWeights(uint8_t* row, int32_t width, uint8_t y) {
    for (int32_t x = 0; x < width; ++x) row[x] = static_cast<uint8_t>(x + y);
}

// The picture of a binary PPM (P6, maxval 255) mapped into memory, turned on every core into
// the 32-bit working copy and, in the same pass, the host's unfiltered copy (the caller
// fills both with the picture). Their fresh rows are not cleared first: every byte is
// written here, and each core faults in the pages of its own bands.
bool ReadPpm32(const char* path, TBitmap& working, TBitmap& unfiltered) {
    const int fd = ::open(path, O_RDONLY);
    if (fd < 0) return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_size < 16) {
        ::close(fd);
        return false;
    }
    const size_t size = static_cast<size_t>(st.st_size);
    void* map = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    if (map == MAP_FAILED) return false;
    const auto* bytes = static_cast<const uint8_t*>(map);
    // "P6", then width, height and maxval, each after white space or comment lines.
    size_t at = 2;
    int32_t header[3] = {0, 0, 0};
    bool ok = bytes[0] == 'P' && bytes[1] == '6';
    for (int32_t& value : header) {
        while (ok && at < size && (std::isspace(bytes[at]) || bytes[at] == '#'))
            if (bytes[at] == '#')
                while (at < size && bytes[at] != '\n') ++at;
            else
                ++at;
        while (ok && at < size && std::isdigit(bytes[at])) value = value * 10 + (bytes[at++] - '0');
    }
    ++at;  // the one white-space byte before the samples
    const int32_t w = header[0], h = header[1];
    ok = ok && w > 0 && h > 0 && header[2] == 255 && at + size_t(w) * size_t(h) * 3 <= size;
    if (ok) {
        for (TBitmap* b : {&working, &unfiltered}) {
            b->SetPixelFormat(pf32bit);
            b->SetSizeForWriting(w, h);
        }
        parallel_rows::ForEachBand(0, h, int64_t{w} * 11, true, [&](int64_t first, int64_t last) {
            for (int64_t y = first; y < last; ++y) {
                const uint8_t* from = bytes + at + static_cast<size_t>(y) * w * 3;
                uint8_t* to = working.ScanLine(static_cast<int32_t>(y));
                uint8_t* copy = unfiltered.ScanLine(static_cast<int32_t>(y));
                RgbToBgra(from, to, w);
                std::memcpy(copy, to, static_cast<size_t>(w) * 4);
            }
        });
    }
    ::munmap(map, size);
    return ok;
}

// The working copy's colours as a binary PPM. Where the file can be mapped, its rows are
// converted on every core straight into it, each core faulting in the pages of its own
// bands; elsewhere (a pipe, a device) blocks of rows are converted on every core into one
// reused block, each written as it is done.
bool WritePpm32(const TBitmap& working, const char* path) {
    const int32_t w = working.Width(), h = working.Height();
    char header[64];
    const int headerBytes = std::snprintf(header, sizeof header, "P6\n%d %d\n255\n", w, h);
    const size_t rowBytes = static_cast<size_t>(w) * 3;
    const size_t size = static_cast<size_t>(headerBytes) + rowBytes * static_cast<size_t>(h);
    // Rows top to top + rows - 1 into consecutive rows at to, on every core.
    auto convert = [&](int32_t top, int32_t rows, uint8_t* to) {
        parallel_rows::ForEachBand(0, rows, int64_t{w} * 7, true, [&](int64_t first, int64_t last) {
            for (int64_t r = first; r < last; ++r)
                BgraToRgb(working.ScanLine(top + static_cast<int32_t>(r)), to + static_cast<size_t>(r) * rowBytes, w);
        });
    };
    const int fd = ::open(path, O_RDWR | O_CREAT | O_TRUNC, 0666);
    if (fd < 0) return false;
    struct stat st {};
    void* map = MAP_FAILED;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::ftruncate(fd, static_cast<off_t>(size)) == 0)
        map = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (map != MAP_FAILED) {
        auto* bytes = static_cast<uint8_t*>(map);
        std::memcpy(bytes, header, static_cast<size_t>(headerBytes));
        convert(0, h, bytes + headerBytes);
        const bool unmapped = ::munmap(map, size) == 0;
        return ::close(fd) == 0 && unmapped;
    }
    FILE* out = ::fdopen(fd, "wb");
    if (!out) {
        ::close(fd);
        return false;
    }
    bool ok = std::fputs(header, out) >= 0 && std::fflush(out) == 0;
    constexpr int32_t kRows = 256;
    std::vector<uint8_t, TZeroedAllocator<uint8_t>> block(rowBytes * std::min(kRows, h));
    for (int32_t top = 0; ok && top < h; top += kRows) {
        const int32_t rows = std::min(kRows, h - top);
        convert(top, rows, block.data());
        const size_t bytes = static_cast<size_t>(rows) * rowBytes;
        ok = std::fwrite(block.data(), 1, bytes, out) == bytes;
    }
    return std::fclose(out) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc == 5 ? argv[1] : "";
    if (mode != "whole" && mode != "bands" && mode != "masked") {
        std::fprintf(stderr, "usage: zt_plugin_driver whole|bands|masked module.8bf in.ppm out.ppm\n");
        return 2;
    }
    // The host and the mask go before the result is written: the writer's pages can be
    // the ones they free.
    auto host = std::make_unique<TPSFilterHost>();
    TBitmap working;
    if (!ReadPpm32(argv[3], working, host->Unfiltered())) {
        std::fprintf(stderr, "cannot read %s\n", argv[3]);
        return 1;
    }
    auto mask = std::make_unique<TByteMap>();
    if (mode == "masked") {
        // Every weight from 0 to 255, along the diagonals.
        mask->SetSize(working.Width(), working.Height());
        parallel_rows::ForEachBand(0, mask->Height, mask->Width, true, [&](int64_t first, int64_t last) {
            for (int64_t y = first; y < last; ++y) {
                DiagonalWeights(mask->ScanLine(static_cast<int32_t>(y)), mask->Width, static_cast<uint8_t>(y));
            }
        });
    }
    TPSPluginInfo info;
    info.FileName = argv[2];
    info.Name = "Invert";
    info.EntryPoint = mode == "whole" ? "InvertWholeMain" : "InvertMain";
    if (!host->LoadPlugin(info)) {
        std::fprintf(stderr, "cannot load %s\n", argv[2]);
        return 1;
    }
    host->Bitmap = &working;
    host->Mask = mode == "masked" ? mask.get() : nullptr;
    try {
        if (!host->Execute()) return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    host.reset();
    mask.reset();
    return WritePpm32(working, argv[4]) ? 0 : 1;
}
