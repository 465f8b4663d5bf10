// "zt_tiff_convert none|lzw|g4 in.tif out.tif": the first page of a TIFF decoded and written
// again with another compression by the program's TIFF coders; the whole-process side of
// the comparison with tiffcp in the TIFF coder benchmark.
#include <cstdio>
#include <cstring>

#include "tiff_strip_files.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: zt_tiff_convert none|lzw|g4 in.tif out.tif\n");
        return 2;
    }
    const int compression = std::strcmp(argv[1], "lzw") == 0 ? 5 : std::strcmp(argv[1], "g4") == 0 ? 4 : 1;
    TStripPage page;
    if (!ReadStripPage(argv[2], page)) {
        std::fprintf(stderr, "cannot read %s\n", argv[2]);
        return 1;
    }
    if (!WriteStripPage(argv[3], page, compression)) {
        std::fprintf(stderr, "cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}
