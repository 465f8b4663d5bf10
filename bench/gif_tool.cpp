// Our side of the GIF comparisons as a whole process, the way the peer tools run:
//   gif_tool loadsave in.gif out.gif   load and save through TGIFImage
//   gif_tool decode in.gif             load only (stream structure and LZW decoding)
//   gif_tool reduce in.ppm out.gif     optimized palette of 256 colours, Floyd-Steinberg, save
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "io/gif/gif_image.h"
#include "platform/streams.h"
#include "platform/vcl_bitmap.h"

namespace {

// A binary PPM (P6, maxval 255) as a 24-bit bitmap.
bool ReadPpm(const std::string& path, TBitmap& bitmap) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return false;
    int width = 0, height = 0, maxval = 0;
    const bool ok = std::fscanf(f, "P6 %d %d %d", &width, &height, &maxval) == 3 && maxval == 255 && std::fgetc(f) != EOF;
    if (ok) {
        bitmap.SetPixelFormat(pf24bit);
        bitmap.SetSize(width, height);
        std::string row(static_cast<size_t>(width) * 3, '\0');
        for (int y = 0; y < height; ++y) {
            if (std::fread(row.data(), 1, row.size(), f) != row.size()) break;
            uint8_t* out = bitmap.ScanLine(y);
            for (int x = 0; x < width; ++x) {
                out[3 * x] = static_cast<uint8_t>(row[3 * x + 2]);
                out[3 * x + 1] = static_cast<uint8_t>(row[3 * x + 1]);
                out[3 * x + 2] = static_cast<uint8_t>(row[3 * x]);
            }
        }
    }
    std::fclose(f);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    const std::string mode = argv[1];
    try {
        TGIFImage image;
        if (mode == "decode") {
            image.LoadFromFile(argv[2]);
        } else if (mode == "loadsave" && argc == 4) {
            image.LoadFromFile(argv[2]);
            image.SaveToFile(argv[3]);
        } else if (mode == "reduce" && argc == 4) {
            TBitmap bitmap;
            if (!ReadPpm(argv[2], bitmap)) return 1;
            image.ReductionMethod = rmQuantize;
            image.DitherKind = dmFloydSteinberg;
            image.SetReductionDepth(8);
            image.Assign(bitmap);
            image.SaveToFile(argv[3]);
        } else {
            return 2;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
