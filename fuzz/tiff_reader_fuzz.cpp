// Feeds arbitrary files to the TIFF reader: the page count, a parameter read, and full
// decodes of the first pages (with and without alpha, native pixel formats, one tile, a
// sub-image, as an EXIF thumbnail) chosen by the last byte.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "codecs/tiff/tiff_reader.h"
#include "fuzz_support.h"
#include "imaging/ie_mask.h"
#include "io/codec_progress.h"
#include "io/io_params.h"
#include "io/mem_stream.h"

namespace {

void Read(const uint8_t* data, size_t size, TIOParamsVals* params, TTiffReadFlags flags, bool withBitmap) {
    TIEMemStream stream(data, static_cast<int64_t>(size));
    TIEBitmap bitmap;
    std::unique_ptr<TIEMask> mask;
    bool aborted = false;
    TCodecProgress progress;
    progress.AbortFlag = &aborted;
    progress.OnProgress = [](TObject*, int32_t percent) {
        if (percent < 0 || percent > 100) __builtin_trap();
    };
    int32_t pages = 0;
    DecodeTiffStream(withBitmap ? &bitmap : nullptr, stream, pages, flags, mask, progress, params);
    if (mask && !bitmap.IsEmpty() && !aborted && (mask->Width() != params->WIDTH || mask->Height() != params->HEIGHT) &&
        params->TIFF_GETTILE < 0 && !params->TIFF_ENABLEADJUSTORIENTATION)
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartUpCodecsOnce();
    const uint8_t choice = size > 0 ? data[size - 1] : 0;
    Read(data, size, nullptr, {.RelativeOffsets = true}, false);
    {
        TIOParamsVals params;
        Read(data, size, &params, {.IgnoreAlpha = true, .RelativeOffsets = true, .ParamsOnly = true}, true);
    }
    TIOParamsVals params;
    params.ISNATIVEPIXELFORMAT = (choice & 1) != 0;
    params.SetImageIndex((choice >> 1) & 1);
    if (choice & 4) params.TIFF_GETTILE = (choice >> 4) & 3;
    if (choice & 8) params.TIFF_SUBINDEX = 0;
    params.TIFF_ENABLEADJUSTORIENTATION = (choice & 64) != 0;
    Read(data, size, &params, {.ExifThumbnail = (choice & 128) != 0, .IgnoreAlpha = (choice & 32) != 0, .RelativeOffsets = true},
         true);
    return 0;
}
