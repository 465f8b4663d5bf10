// Feeds arbitrary bytes to the JPEG rewrites: the IPTC and EXIF injections and the lossless
// transformation, whose code, options and crop rectangle come from the first bytes. A
// transformation that reports success must have written a JPEG that reads back, and an
// injection that succeeded must have written at least the marker it placed.
#include <cstddef>
#include <cstdint>

#include "io/codec_progress.h"
#include "io/io_params.h"
#include "io/jpeg_codec.h"
#include "io/jpeg_rewrite.h"
#include "io/mem_stream.h"
#include "platform/geometry.h"
#include "platform/streams.h"

namespace {

bool ReadsBack(TMemoryStream& stream) {
    TIOParamsVals params;
    bool aborted = false;
    TCodecProgress progress;
    progress.AbortFlag = &aborted;
    stream.SetPosition(0);
    TJpegReadFlags flags;
    flags.ParamsOnly = true;
    DecodeJpegStream(stream, nullptr, nullptr, params, progress, flags);
    return !aborted;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    const uint8_t control = data[0];
    const TRect crop{data[1] % 64, data[2] % 64, data[1] % 64 + data[3] % 96, data[2] % 64 + data[3] / 2};
    const uint8_t* jpeg = data + 4;
    const auto length = static_cast<int64_t>(size - 4);

    TIOParamsVals params;
    params.EXIF_HASEXIF = true;
    params.EXIF_MAKE = "Fuzzcam";
    params.IPTC_INFO.AddItem(2, 5, 4, reinterpret_cast<const uint8_t*>("Pier"));
    {
        TIEMemStream input(jpeg, length);
        TMemoryStream output;
        TCodecProgress progress;
        if (InjectJpegIPTCStream(input, output, params.IPTC_INFO, progress) && output.Size() < 4) __builtin_trap();
    }
    {
        TIEMemStream input(jpeg, length);
        TMemoryStream output;
        TCodecProgress progress;
        if (InjectJpegEXIFStream(input, output, params, progress) && output.Size() < 4) __builtin_trap();
    }
    {
        TIEMemStream input(jpeg, length);
        TMemoryStream output;
        bool aborted = false;
        TCodecProgress progress;
        progress.AbortFlag = &aborted;
        TransformJpegStream(input, output, progress, control % 10, (control & 0x10) != 0, (control >> 5) % 3, crop,
                            (control & 0x80) != 0);
        if (!aborted && !ReadsBack(output)) __builtin_trap();
    }
    return 0;
}
