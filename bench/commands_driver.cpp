// One one-click command on the background as a whole process, for the paired comparisons
// with libvips:
//   zt_commands_driver negative|rotate90|grayscale in.ppm out.ppm
//   zt_commands_driver merge result.ppm prior.ppm mask.pgm out.ppm
// Pictures are read from and written to binary PPM (the mask PGM), as the peer reads them.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "commands/quick_commands.h"
#include "editing/document.h"
#include "editing/selection.h"
#include "effects/mypix.h"
#include "platform/vcl_bitmap.h"

namespace {

bool ReadPnm(const std::string& path, TBitmap& bitmap) {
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

bool WritePpm(const TBitmap& bitmap, const std::string& path) {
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

}  // namespace

int main(int argc, char** argv) {
    const std::string op = argc > 1 ? argv[1] : "";
    const bool merge = op == "merge";
    if (argc != (merge ? 6 : 4)) {
        std::fprintf(stderr, "usage: zt_commands_driver negative|rotate90|grayscale in.ppm out.ppm\n"
                             "       zt_commands_driver merge result.ppm prior.ppm mask.pgm out.ppm\n");
        return 2;
    }
    if (!ReadPnm(argv[2], BackgroundBitmap)) {
        std::fprintf(stderr, "cannot read %s\n", argv[2]);
        return 1;
    }
    WorkAreaLeft = WorkAreaTop = 0;
    WorkAreaRight = BackgroundBitmap.Width();
    WorkAreaBottom = BackgroundBitmap.Height();
    if (merge) {
        TBitmap prior, mask;
        if (!ReadPnm(argv[3], prior) || !ReadPnm(argv[4], mask)) return 1;
        if (!BlendIntoSelection(prior, BackgroundBitmap, mask)) return 1;
    } else {
        TQuickContext context;
        context.WorkArea = {0, 0, WorkAreaRight, WorkAreaBottom};
        const int32_t id = op == "negative" ? 14 : op == "rotate90" ? 17 : op == "grayscale" ? 15 : -1;
        if (id < 0) return 2;
        if (IsGeometryCommand(id))
            ApplyGeometryCommandTo(BackgroundBitmap, nullptr, id, false, context);
        else
            ApplyQuickCommandTo(BackgroundBitmap, false, id, context);
    }
    return WritePpm(BackgroundBitmap, argv[argc - 1]) ? 0 : 1;
}
