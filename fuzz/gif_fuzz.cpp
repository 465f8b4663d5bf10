// Feeds arbitrary bytes to the GIF reader (first frame, a later frame, palette kept,
// parameters only), to the component's animation composition and to the frame counter. A
// frame that reads without complaint is written again and must read back with the same
// pixels.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <unistd.h>

#include "fuzz/fuzz_support.h"
#include "codecs/gif.h"
#include "codecs/register_codecs.h"
#include "imaging/ie_bitmap.h"
#include "imaging/ie_mask.h"
#include "io/codec_progress.h"
#include "io/image_pack.h"
#include "io/imvora_io.h"
#include "io/io_params.h"
#include "io/mem_stream.h"
#include "platform/streams.h"

namespace {

// Each call wraps the same bytes in a fresh stream, so reads do not depend on one another. The
// outcome comes back through `aborted`, which the progress object points to; a mask or
// parameters-only result that breaks the rules traps here, whatever the caller does with the
// return value.
bool Decode(const uint8_t* data, size_t size, TIEBitmap& bitmap, TIOParamsVals& params, int32_t index, bool native,
            bool paramsOnly) {
    TIEMemStream stream(data, static_cast<int64_t>(size));
    bool aborted = false;
    TCodecProgress progress;
    progress.AbortFlag = &aborted;
    params.SetImageIndex(index);
    params.ISNATIVEPIXELFORMAT = native;
    std::unique_ptr<TIEMask> mask;
    int32_t frames = 0;
    TGifReadFlags flags;
    flags.ParamsOnly = paramsOnly;
    DecodeGifStream(stream, &bitmap, frames, params, progress, flags, mask);
    // The mask is optional, but one that is handed back must match the bitmap's size exactly.
    if (mask && (mask->Width() != bitmap.Width() || mask->Height() != bitmap.Height())) __builtin_trap();
    if (paramsOnly && !bitmap.IsEmpty()) __builtin_trap();
    return !aborted;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartUpCodecsOnce();

    {
        TIEBitmap bitmap;
        TIOParamsVals params;
        // The limit is 65536 pixels, so 256 x 256 is still written again and 257 x 256 is not.
        // Widening before the multiplication keeps the product from overflowing 32 bits.
        if (Decode(data, size, bitmap, params, 0, true, false) && !bitmap.IsEmpty() &&
            static_cast<int64_t>(bitmap.Width()) * bitmap.Height() <= (1 << 16)) {
            TMemoryStream out;
            bool aborted = false;
            TCodecProgress progress;
            progress.AbortFlag = &aborted;
            // The input's length picks the variant, so a given input always takes the same path: 7
            // bytes write interlaced, 8 bytes do not.
            params.GIF_INTERLACED = (size & 1) != 0;
            params.BITSPERSAMPLE = 8;
            // This comes before the encoding, so the later comparison is against the bitmap
            // exactly as it was handed to the encoder.
            bitmap.RemoveAlphaChannel(false, 0);
            EncodeGifStream(out, &bitmap, params, progress);
            if (aborted) __builtin_trap();
            TIEBitmap back;
            TIOParamsVals backParams;
            // The first read kept the native pixel format and this one does not; SamePixels
            // compares RGB values, so the two formats may differ.
            if (!Decode(out.Memory(), static_cast<size_t>(out.Size()), back, backParams, 0, false, false))
                __builtin_trap();
            if (!SamePixels(bitmap, back)) __builtin_trap();
        }
    }
    {
        TIEBitmap bitmap;
        TIOParamsVals params;
        Decode(data, size, bitmap, params, 1, false, false);
        TIEBitmap none;
        TIOParamsVals onlyParams;
        Decode(data, size, none, onlyParams, static_cast<int32_t>(size % 3), false, true);
    }
    {
        TImvoraIO io;
        io.Params().SetImageIndex(size % 2 ? -1 : 2);
        TIEMemStream stream(data, static_cast<int64_t>(size));
        io.LoadGifFromStream(stream);
    }
    {
        // The process id in the name keeps fuzzers running side by side from overwriting each
        // other's file; within a process, each run truncates and reuses it.
        static const std::string file = "/tmp/gif_fuzz_" + std::to_string(::getpid()) + ".gif";
        if (FILE* f = std::fopen(file.c_str(), "wb")) {
            std::fwrite(data, 1, size, f);
            std::fclose(f);
            CountGifImages(file);
        }
    }
    return 0;
}
