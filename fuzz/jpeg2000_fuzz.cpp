// Feeds arbitrary bytes to the JPEG 2000 reader: parameters only, the whole picture, and the
// input/output component's loaders of both formats. A picture that reads without complaint
// is written again with 8-bit samples and must read back with the same pixels.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_support.h"
#include "imaging/ie_bitmap.h"
#include "io/codec_progress.h"
#include "io/image_pack.h"
#include "io/imvora_io.h"
#include "io/io_params.h"
#include "io/jpeg2000_codec.h"
#include "io/mem_stream.h"
#include "platform/streams.h"

namespace {

// Takes a stream rather than bytes, so it serves both the raw input and the encoder's output. It
// does not rewind, so the caller must position the stream first.
bool Decode(TStream& stream, TIEBitmap& bitmap, TIOParamsVals& params, bool paramsOnly) {
    bool aborted = false;
    TCodecProgress progress;
    progress.AbortFlag = &aborted;
    DecodeJpeg2000Stream(stream, &bitmap, params, progress, paramsOnly);
    return !aborted;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartUpOnce();
    const auto length = static_cast<int64_t>(size);

    {
        TIEMemStream stream(data, length);
        TIEBitmap untouched;
        TIOParamsVals params;
        // Sizes are checked only when the read succeeds, but the bitmap must stay empty even when
        // it fails.
        if (Decode(stream, untouched, params, true) && (params.WIDTH <= 0 || params.HEIGHT <= 0)) __builtin_trap();
        if (!untouched.IsEmpty()) __builtin_trap();
    }

    TIEMemStream stream(data, length);
    TIEBitmap bitmap;
    TIOParamsVals params;
    if (Decode(stream, bitmap, params, false)) {
        if (bitmap.Width() != params.WIDTH || bitmap.Height() != params.HEIGHT) __builtin_trap();
        // Up to 65536 pixels, such as 256 x 256, go through both output formats; larger pictures
        // are only decoded.
        if (static_cast<int64_t>(bitmap.Width()) * bitmap.Height() <= (1 << 16)) {
            for (TJpeg2000Format format : {TJpeg2000Format::JP2, TJpeg2000Format::CodeStream}) {
                TMemoryStream out;
                bool aborted = false;
                TCodecProgress progress;
                progress.AbortFlag = &aborted;
                // Starts from default parameters and carries over just the colour space, so
                // nothing else read from the input steers the encoder.
                TIOParamsVals written;
                written.J2000_COLORSPACE = params.J2000_COLORSPACE;
                // A 1-bit bitmap keeps one bit per sample; the other pixel formats are written
                // with eight.
                written.BITSPERSAMPLE = bitmap.PixelFormat() == ie1g ? 1 : 8;
                EncodeJpeg2000Stream(out, &bitmap, written, format, progress);
                if (aborted) __builtin_trap();
                // The encoder has just written to this same stream, so it must go back to the
                // start before Decode reads it.
                out.SetPosition(0);
                TIEBitmap back;
                TIOParamsVals backParams;
                if (!Decode(out, back, backParams, false) || !SamePixels(bitmap, back)) __builtin_trap();
            }
        }
    }

    // This runs even when the reads above were aborted. Each type gets a new component, so the
    // first load leaves no state for the second, and the outcome is not examined.
    for (int32_t type : {13, 14}) {
        TImvoraIO io;
        io.LoadFromBuffer(data, length, type);
    }
    return 0;
}
