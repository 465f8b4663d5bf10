// One operation of the processing component as a whole process, for the paired comparisons
// with libvips:
//   zt_proc_driver resample <width> <height> <filter number> in.ppm out.ppm
//   zt_proc_driver rotate <degrees> <quality: 1 bilinear, 2 bicubic> in.ppm out.ppm
//   zt_proc_driver blur <radius> in.ppm out.ppm
// The picture is read from and written to binary PPM, as the peer reads and writes it.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench_support.h"
#include "imaging/ie_bitmap.h"
#include "imaging/imvora_proc.h"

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
