// The work-area fills, the Alpha Channel Editor's "Apply" and the crop and resize to the work
// area, each on the background as a whole process, for the paired comparisons with libvips:
//   zt_area_fill_driver texture in.ppm tex.ppm out.ppm
//   zt_area_fill_driver color in.ppm mask.pgm out.ppm
//   zt_area_fill_driver feather transparency.pgm out.pgm
//   zt_area_fill_driver crop in.ppm left top right bottom out.ppm
//   zt_area_fill_driver resize in.ppm width height out.ppm
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "bitmap_ppm.h"
#include "commands/alpha_render.h"
#include "commands/work_area_fill.h"
#include "editing/document.h"
#include "editing/selection.h"
#include "effects/mypix.h"
#include "imaging/imvora_proc.h"
#include "platform/vcl_bitmap.h"

int main(int argc, char** argv) {
    const std::string op = argc > 1 ? argv[1] : "";
    const auto fail = [] {
        std::fprintf(stderr, "usage: see the head of area_fill_driver.cpp\n");
        return 2;
    };
    if (op == "feather" && argc == 4) {
        // What vips reads and writes: the layer's transparency as a grey picture. It is read
        // straight into the transparency half of a split layer (three equal channels, as the
        // layer files keep it), the editor's "Apply" runs on that split, and its new
        // transparency half is written as grey. The colour half is no part of this result, so
        // it is neither read nor written.
        TPpmFileHeader header;
        if (!ReadPpmFileHeader(argv[2], header) || header.Channels != 1) return fail();
        const int32_t w = header.Width, h = header.Height;
        const int fd = ::open(argv[2], O_RDONLY | O_CLOEXEC);
        if (fd < 0) return 1;
        TBitmap split;
        split.SetPixelFormat(pf24bit);
        split.SetSizeForWriting(2 * w, h);
        std::atomic<bool> read{true};
        ForPpmRowChunks(h, static_cast<int64_t>(3) * w, [&](int32_t first, int32_t last) {
            std::vector<uint8_t> grey(static_cast<size_t>(w) * (last - first));
            if (!PreadAll(fd, grey.data(), static_cast<int64_t>(grey.size()), header.Start + static_cast<off_t>(w) * first)) {
                read = false;
                return;
            }
            for (int32_t y = first; y < last; ++y) {
                const uint8_t* s = grey.data() + static_cast<size_t>(w) * (y - first);
                uint8_t* d = split.ScanLine(y) + static_cast<ptrdiff_t>(3) * w;
                for (int32_t x = 0; x < w; ++x) d[3 * x] = d[3 * x + 1] = d[3 * x + 2] = s[x];
            }
        });
        ::close(fd);
        if (!read) return 1;
        ApplyAlphaToSplit(split, TAlphaControls{});
        std::ofstream out(argv[3], std::ios::binary);
        out << "P5\n" << w << " " << h << "\n255\n";
        constexpr int32_t kBlockRows = 256;
        std::vector<uint8_t> block(static_cast<size_t>(w) * std::min(h, kBlockRows));
        for (int32_t top = 0; top < h && out; top += kBlockRows) {
            const int32_t rows = std::min(kBlockRows, h - top);
            for (int32_t r = 0; r < rows; ++r) {
                const uint8_t* s = split.ScanLine(top + r) + static_cast<ptrdiff_t>(3) * w;
                uint8_t* d = block.data() + static_cast<size_t>(w) * r;
                for (int32_t x = 0; x < w; ++x) d[x] = s[3 * x];
            }
            out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(w) * rows);
        }
        return out ? 0 : 1;
    }
    if (argc < 4 || !ReadPpm(argv[2], BackgroundBitmap)) return fail();
    const int32_t w = BackgroundBitmap.Width(), h = BackgroundBitmap.Height();
    WorkAreaLeft = WorkAreaTop = 0;
    WorkAreaRight = w;
    WorkAreaBottom = h;
    if (op == "texture" && argc == 5) {
        TBitmap texture;
        if (!ReadPpm(argv[3], texture)) return 1;
        PixelLibrary().TilePattern(BackgroundBitmap, 0, 0, w, h, texture);
    } else if (op == "color" && argc == 5) {
        TBitmap mask, prior;
        if (!ReadPpm(argv[3], mask)) return 1;
        prior.Assign(BackgroundBitmap);
        TAreaFillSettings settings;
        settings.Color = 0x1E0AC8;
        FillArea(BackgroundBitmap, {0, 0, w, h}, TAreaFill::Color, settings);
        if (!BlendIntoSelection(prior, BackgroundBitmap, mask)) return 1;
    } else if (op == "crop" && argc == 8) {
        PixelLibrary().CropToRect(BackgroundBitmap, std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]),
                                  std::atoi(argv[6]));
    } else if (op == "resize" && argc == 6) {
        TImvoraProc proc;
        proc.SetAttachedBitmap(&BackgroundBitmap);
        proc.Resample(std::atoi(argv[3]), std::atoi(argv[4]), rfLanczos3);
        proc.SetAttachedBitmap(nullptr);
    } else {
        return fail();
    }
    return WritePpm(BackgroundBitmap, argv[argc - 1]) ? 0 : 1;
}
