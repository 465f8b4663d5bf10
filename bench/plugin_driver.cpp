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
#include <exception>
#include <string>
#include <vector>

#include "commands/filter_host.h"
#include "imaging/parallel_rows.h"
#include "platform/vcl_bitmap.h"

namespace {

// The picture of a binary PPM (P6, maxval 255) mapped into memory, turned into the 32-bit
// working copy on every core (the copy's fresh pages are faulted in there, in parallel).
bool ReadPpm32(const char* path, TBitmap& working) {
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
        working.SetPixelFormat(pf32bit);
        working.SetSize(w, h);
        parallel_rows::ForEachBand(0, h, int64_t{w} * 7, true, [&](int64_t first, int64_t last) {
            for (int64_t y = first; y < last; ++y) {
                const uint8_t* from = bytes + at + static_cast<size_t>(y) * w * 3;
                uint8_t* to = working.ScanLine(static_cast<int32_t>(y));
                for (int32_t x = 0; x < w; ++x, from += 3, to += 4) {
                    to[0] = from[2], to[1] = from[1], to[2] = from[0];
                    to[3] = 255;
                }
            }
        });
    }
    ::munmap(map, size);
    return ok;
}

// The working copy's colours as a binary PPM, written in blocks of rows.
bool WritePpm32(const TBitmap& working, const char* path) {
    FILE* out = std::fopen(path, "wb");
    if (!out) return false;
    const int32_t w = working.Width(), h = working.Height();
    bool ok = std::fprintf(out, "P6\n%d %d\n255\n", w, h) > 0;
    constexpr int32_t kRows = 64;
    std::vector<uint8_t> block(static_cast<size_t>(w) * 3 * kRows);
    for (int32_t top = 0; ok && top < h; top += kRows) {
        const int32_t rows = std::min(kRows, h - top);
        for (int32_t r = 0; r < rows; ++r) {
            const uint8_t* from = working.ScanLine(top + r);
            uint8_t* to = block.data() + static_cast<size_t>(r) * w * 3;
            for (int32_t x = 0; x < w; ++x, from += 4, to += 3) to[0] = from[2], to[1] = from[1], to[2] = from[0];
        }
        ok = std::fwrite(block.data(), 1, static_cast<size_t>(rows) * w * 3, out) == static_cast<size_t>(rows) * w * 3;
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
    TBitmap working;
    if (!ReadPpm32(argv[3], working)) {
        std::fprintf(stderr, "cannot read %s\n", argv[3]);
        return 1;
    }
    TByteMap mask;
    if (mode == "masked") {
        mask.SetSize(working.Width(), working.Height());
        for (int32_t y = 0; y < mask.Height; ++y)
            for (int32_t x = 0; x < mask.Width; ++x) mask.ScanLine(y)[x] = static_cast<uint8_t>((x + y) % 256);
    }
    TPSPluginInfo info;
    info.FileName = argv[2];
    info.Name = "Invert";
    info.EntryPoint = mode == "whole" ? "InvertWholeMain" : "InvertMain";
    TPSFilterHost host;
    if (!host.LoadPlugin(info)) {
        std::fprintf(stderr, "cannot load %s\n", argv[2]);
        return 1;
    }
    host.Bitmap = &working;
    host.Unfiltered().Assign(working);
    host.Mask = mode == "masked" ? &mask : nullptr;
    try {
        if (!host.Execute()) return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    host.UnloadPlugin();
    return WritePpm32(working, argv[4]) ? 0 : 1;
}
