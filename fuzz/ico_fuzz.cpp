// Feeds arbitrary bytes to the icon and cursor readers (every image index up to a few, with
// and without transparency, parameters only), their detectors and image count, and through
// the input/output component's icon and cursor loaders. An image that reads is written again as
// a 24- and 32-bit icon, which must read back with the same pixels.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "fuzz/fuzz_support.h"
#include "codecs/ico/ico.h"
#include "imaging/ie_bitmap.h"
#include "imaging/ie_mask.h"
#include "io/codec_progress.h"
#include "io/imvora_io.h"
#include "io/io_params.h"
#include "io/mem_stream.h"
#include "platform/streams.h"

namespace {

bool Decode(const uint8_t* data, size_t size, bool cursor, int32_t index, TIcoReadFlags flags, TIEBitmap& bitmap,
            TIOParamsVals& params) {
    TIEMemStream stream(data, static_cast<int64_t>(size));
    params.SetImageIndex(index);
    bool aborted = false;
    TCodecProgress progress;
    progress.AbortFlag = &aborted;
    std::unique_ptr<TIEMask> mask;
    if (cursor)
        DecodeCurStream(stream, &bitmap, params, progress, flags, mask);
    else
        DecodeIcoStream(stream, &bitmap, params, progress, flags, mask);
    if (mask && (mask->Width() != bitmap.Width() || mask->Height() != bitmap.Height())) __builtin_trap();
    if (mask && flags.IgnoreAlpha) __builtin_trap();
    return !aborted;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartUpCodecsOnce();

    {
        TIEMemStream stream(data, static_cast<int64_t>(size));
        (void)IsIcoStream(stream);
        (void)IsCurStream(stream);
        (void)GetIcoImageCount(stream);
        if (stream.Position() != 0) __builtin_trap();
    }
    for (bool cursor : {false, true})
        for (int32_t index = 0; index < 3; ++index) {
            TIEBitmap bitmap;
            TIOParamsVals params;
            if (!Decode(data, size, cursor, index, {}, bitmap, params) || bitmap.IsEmpty() || bitmap.Width() > 256 ||
                bitmap.Height() > 256)
                continue;
            TIEBitmap ignored;
            TIOParamsVals ignoredParams;
            TIcoReadFlags flags;
            flags.IgnoreAlpha = true;
            Decode(data, size, cursor, index, flags, ignored, ignoredParams);
            flags.ParamsOnly = true;
            TIEBitmap untouched;
            Decode(data, size, cursor, index, flags, untouched, ignoredParams);
            if (!untouched.IsEmpty()) __builtin_trap();

            // Written at its own size as 24 and 32 bits, it reads back unchanged.
            bitmap.SetPixelFormat(ie24RGB);
            bitmap.RemoveAlphaChannel(false, 0);
            TMemoryStream out;
            bool aborted = false;
            TCodecProgress progress;
            progress.AbortFlag = &aborted;
            const TIOIcoSize sizes[2] = {{bitmap.Width(), bitmap.Height()}, {bitmap.Width(), bitmap.Height()}};
            const int32_t bits[2] = {24, 32};
            EncodeIcoStream(out, &bitmap, params, progress, sizes, bits);
            if (aborted) __builtin_trap();
            for (int32_t i = 0; i < 2; ++i) {
                TIEBitmap back;
                TIOParamsVals backParams;
                if (!Decode(out.Memory(), static_cast<size_t>(out.Size()), false, i, {}, back, backParams) ||
                    !SamePixels(bitmap, back))
                    __builtin_trap();
            }
        }
    {
        TImvoraIO io;
        TIEMemStream stream(data, static_cast<int64_t>(size));
        io.LoadIcoFromStream(stream);
        stream.SetPosition(0);
        io.LoadCurFromStream(stream);
    }
    return 0;
}
