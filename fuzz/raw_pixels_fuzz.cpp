// Feeds arbitrary bytes to the raw pixel reader, whose picture size, pixel format and
// BMPRAW_* layout come from the first bytes of the input, and to the metafile detectors,
// which must keep the stream position.
#include <cstddef>
#include <cstdint>

#include "codecs/raw/metafile.h"
#include "codecs/raw/raw_pixels.h"
#include "codecs/register_codecs.h"
#include "fuzz/fuzz_support.h"
#include "imaging/ie_bitmap.h"
#include "io/codec_progress.h"
#include "io/imvora_io.h"
#include "io/io_params.h"
#include "io/mem_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartUpCodecsOnce();
    {
        TIEMemStream stream(data, static_cast<int64_t>(size));
        const bool wmf = IsWmfStream(stream);
        const bool emf = IsEmfStream(stream);
        if (stream.Position() != 0 || (wmf && emf)) __builtin_trap();
    }
    if (size < 8) return 0;
    constexpr TIEPixelKind kKinds[] = {ie1g, ie8p, ie8g, ie16gray, ie24RGB, ie32f, ieCMYK, ieRGB48, ieCIELab, ie32bgrx};
    const int32_t width = 1 + data[0] % 64, height = 1 + data[1] % 64;
    TImvoraIO io;
    io.IEBitmap()->Allocate(width, height, kKinds[data[2] % 10]);
    TIOParamsVals& params = io.Params();
    params.BMPRAW_PLANES = data[3] % 3;
    params.BMPRAW_CHANNELORDER = data[4] % 2;
    params.BMPRAW_ROWALIGN = static_cast<int8_t>(data[5]);
    params.BMPRAW_HEADERSIZE = static_cast<int8_t>(data[6]);
    TIEMemStream stream(data + 8, static_cast<int64_t>(size - 8));
    io.LoadRawPixelsFromStream(stream);
    if (io.IEBitmap()->Width() != width || io.IEBitmap()->Height() != height) __builtin_trap();
    return 0;
}
