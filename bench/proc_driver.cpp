// One operation of the processing component as a whole process, for the paired comparisons
// with libvips:
//   zt_proc_driver resample <width> <height> <filter number> in.ppm out.ppm
//   zt_proc_driver rotate <degrees> <quality: 1 bilinear, 2 bicubic> in.ppm out.ppm
//   zt_proc_driver blur <radius> in.ppm out.ppm
// The picture is read from and written to binary PPM, as the peer reads and writes it.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "imaging/ie_bitmap.h"
#include "imaging/imvora_proc.h"

namespace {
bool ReadPpm(const std::string& path, TIEBitmap& bitmap) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int32_t w = 0, h = 0, maxval = 0;
    in >> magic >> w >> h >> maxval;
    in.get();
    if (!in || magic != "P6" || maxval != 255 || w <= 0 || h <= 0) return false;
    if (!bitmap.Allocate(w, h, ie24RGB)) return false;
    std::vector<uint8_t> row(static_cast<size_t>(w) * 3);
    for (int32_t y = 0; y < h; ++y) {
        in.read(reinterpret_cast<char*>(row.data()), static_cast<std::streamsize>(row.size()));
        uint8_t* out = bitmap.GetScanline(y);
        for (int32_t x = 0; x < w; ++x) {
            out[3 * x] = row[3 * x + 2];
            out[3 * x + 1] = row[3 * x + 1];
            out[3 * x + 2] = row[3 * x];
        }
    }
    return static_cast<bool>(in);
}

bool WritePpm(TIEBitmap& bitmap, const std::string& path) {
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << bitmap.Width() << " " << bitmap.Height() << "\n255\n";
    std::vector<uint8_t> row(static_cast<size_t>(bitmap.Width()) * 3);
    for (int32_t y = 0; y < bitmap.Height(); ++y) {
        const uint8_t* in = bitmap.GetScanline(y);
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
    const int params = op == "blur" ? 1 : op == "rotate" ? 2 : op == "resample" ? 3 : 0;
    if (!params || argc != 4 + params) {
        std::fprintf(stderr,
                     "usage: zt_proc_driver resample <w> <h> <filter> | rotate <degrees> <quality> | blur <radius>"
                     "  in.ppm out.ppm\n");
        return 2;
    }
    TImvoraProc proc;
    TIEBitmap& picture = *proc.IEBitmap();
    if (!ReadPpm(argv[argc - 2], picture)) {
        std::fprintf(stderr, "cannot read %s\n", argv[argc - 2]);
        return 1;
    }
    if (op == "resample")
        proc.Resample(std::atoi(argv[2]), std::atoi(argv[3]), static_cast<TResampleFilter>(std::atoi(argv[4])));
    else if (op == "rotate")
        proc.Rotate(std::atof(argv[2]), true, static_cast<uint8_t>(std::atoi(argv[3])), clBlack);
    else
        proc.Blur(std::atof(argv[2]));
    return WritePpm(picture, argv[argc - 1]) ? 0 : 1;
}
