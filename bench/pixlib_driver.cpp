// One pixel-library operation as a whole process, for the paired comparisons with libvips:
//   zt_pixlib_driver blur <radius> in.ppm out.ppm
//   zt_pixlib_driver resize <width> <height> in.ppm out.ppm
// The picture is read from and written to binary PPM, as the peer reads and writes it.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "effects/gauss_blur.h"
#include "effects/mypix.h"
#include "ppm_bitmap.h"

int main(int argc, char** argv) {
    const std::string op = argc > 1 ? argv[1] : "";
    const int params = op == "blur" ? 1 : op == "resize" ? 2 : 0;
    if (!params || argc != 4 + params) {
        std::fprintf(stderr, "usage: zt_pixlib_driver blur <radius> | resize <width> <height>  in.ppm out.ppm\n");
        return 2;
    }
    TBitmap bitmap;
    if (!ReadPpm(argv[argc - 2], bitmap)) {
        std::fprintf(stderr, "cannot read %s\n", argv[argc - 2]);
        return 1;
    }
    if (op == "blur") GaussianBlurBitmap(bitmap, std::atof(argv[2]));
    else Tmypix().ResizeBilinear24(bitmap, std::atoi(argv[2]), std::atoi(argv[3]));
    return WritePpm(bitmap, argv[argc - 1]) ? 0 : 1;
}
