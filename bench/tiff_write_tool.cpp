// "zt_tiff_write none|lzw|zip in.tif out.tif": a TIFF page loaded by TImvoraIO and saved
// again through TImvoraIO with another compression (LZW with the horizontal predictor,
// deflate at the library's default level); the whole-process side of the comparison with
// tiffcp in the TIFF writer benchmark.
#include <cstdio>
#include <cstring>
#include <exception>

#include "codecs/register_codecs.h"
#include "io/image_pack.h"
#include "io/imvora_io.h"
#include "io/io_params.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: zt_tiff_write none|lzw|zip in.tif out.tif\n");
        return 2;
    }
    const uint8_t compression = std::strcmp(argv[1], "lzw") == 0 ? 5 : std::strcmp(argv[1], "zip") == 0 ? 9 : 0;
    try {
        RegisterAllCodecs();
        StartUpImagePack();
        bool ok = false;
        {
            TImvoraIO io;
            io.LoadTiffFromFile(argv[2]);
            if (!io.Aborting()) {
                io.Params().TIFF_COMPRESSION = compression;
                io.Params().TIFF_ZIPCOMPRESSION = 1;
                io.SaveTiffToFile(argv[3]);
                ok = !io.Aborting();
            }
        }
        ShutDownImagePack();
        if (ok) return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
    }
    std::fprintf(stderr, "cannot convert %s\n", argv[2]);
    return 1;
}
