// "zt_tiff_convert none|lzw|g4 in.tif out.tif": the first page of a TIFF decoded and written
// again with another compression by the program's TIFF coders; the whole-process side of
// the comparison with tiffcp in the TIFF coder benchmark.
#include <cstdio>
#include <cstring>
#include <exception>

#include "tiff_strip_files.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: zt_tiff_convert none|lzw|g4 in.tif out.tif\n");
        return 2;
    }
    const int compression = std::strcmp(argv[1], "lzw") == 0 ? 5 : std::strcmp(argv[1], "g4") == 0 ? 4 : 1;
    try {
        if (ConvertStripPage(argv[2], argv[3], compression)) return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
    }
    std::fprintf(stderr, "cannot convert %s\n", argv[2]);
    return 1;
}
