// "zt_tiff_read in.tif": the first page of a TIFF file decoded by the program's TIFF reader
// into a picture in memory; the whole-process side of the comparison with tiffcp in the
// TIFF reader benchmark.
#include <cstdio>
#include <exception>
#include <memory>

#include "codecs/register_codecs.h"
#include "codecs/tiff/tiff_reader.h"
#include "imaging/ie_bitmap.h"
#include "imaging/ie_mask.h"
#include "io/codec_progress.h"
#include "io/image_pack.h"
#include "io/io_params.h"
#include "platform/streams.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: zt_tiff_read in.tif\n");
        return 2;
    }
    try {
        RegisterAllCodecs();
        StartUpImagePack();
        TFileStream stream(argv[1], fmOpenRead);
        TIEBitmap bitmap;
        TIOParamsVals params;
        std::unique_ptr<TIEMask> mask;
        bool aborted = false;
        TCodecProgress progress;
        progress.AbortFlag = &aborted;
        int32_t pages = 0;
        DecodeTiffStream(&bitmap, stream, pages, {.RelativeOffsets = true}, mask, progress, &params);
        ShutDownImagePack();
        if (!aborted && !bitmap.IsEmpty()) return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
    }
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 1;
}
