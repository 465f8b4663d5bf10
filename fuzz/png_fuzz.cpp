// Feeds arbitrary bytes to the PNG reader: the parameters alone, 24 bits and the native
// formats, and through the input/output component to detection and its loader. A picture
// that reads without complaint is written again (with its alpha as a mask and as a palette
// or gray file) and must read back at its size.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "fuzz/fuzz_support.h"
#include "imaging/ie_bitmap.h"
#include "imaging/ie_mask.h"
#include "io/codec_progress.h"
#include "io/image_pack.h"
#include "io/imvora_io.h"
#include "io/io_params.h"
#include "io/mem_stream.h"
#include "io/png_codec.h"
#include "platform/exception.h"
#include "platform/streams.h"

namespace {

// Pictures above this are only read for their parameters, so that an input runs in milliseconds.
constexpr int64_t kDecodedPixels = int64_t{1} << 20;

bool Decode(const uint8_t* data, size_t size, TIEBitmap* bitmap, TIOParamsVals& params, bool paramsOnly) {
    TIEMemStream stream(data, static_cast<int64_t>(size));
    bool aborted = false;
    TCodecProgress progress;
    progress.AbortFlag = &aborted;
    DecodePngStream(stream, bitmap, params, progress, paramsOnly);
    return !aborted;
}

void WriteAndReadBack(TIEBitmap& bitmap, int32_t samples, int32_t bits, bool interlaced) {
    TIOParamsVals params;
    params.SAMPLESPERPIXEL = samples;
    params.BITSPERSAMPLE = bits;
    params.PNG_INTERLACED = interlaced;
    std::unique_ptr<TIEMask> mask;
    if (bitmap.HasAlphaChannel()) {
        mask = std::make_unique<TIEMask>();
        bitmap.GetAlphaChannel()->CopyToMask(mask.get());
    }
    TMemoryStream out;
    bool aborted = false;
    TCodecProgress progress;
    progress.AbortFlag = &aborted;
    try {
        EncodePngStream(out, &bitmap, params, mask.get(), progress);
    } catch (const EInvalidGraphic&) {
        // A colour picture asked for as a 16-bit palette file.
        if (samples == 1 && bits == 16) return;
        __builtin_trap();
    }
    if (aborted) __builtin_trap();
    TIEBitmap back;
    TIOParamsVals backParams;
    if (!Decode(out.Memory(), static_cast<size_t>(out.Size()), &back, backParams, false)) __builtin_trap();
    if (back.Width() != bitmap.Width() || back.Height() != bitmap.Height()) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartUpOnce();

    TIOParamsVals header;
    if (!Decode(data, size, nullptr, header, true)) return 0;
    if (static_cast<int64_t>(header.WIDTH) * header.HEIGHT > kDecodedPixels) return 0;

    for (bool native : {false, true}) {
        TIEBitmap bitmap;
        TIOParamsVals params;
        params.ISNATIVEPIXELFORMAT = native;
        if (!Decode(data, size, &bitmap, params, false)) continue;
        if (bitmap.Width() != header.WIDTH || bitmap.Height() != header.HEIGHT) __builtin_trap();
        if (static_cast<int64_t>(bitmap.Width()) * bitmap.Height() <= (1 << 14)) {
            WriteAndReadBack(bitmap, native ? 1 : 3, native ? 16 : 8, (size & 1) != 0);
            WriteAndReadBack(bitmap, 1, (size & 2) != 0 ? 1 : 8, (size & 4) != 0);
        }
    }
    TImvoraIO io;
    io.LoadFromBuffer(data, static_cast<int64_t>(size), 0);
    return 0;
}
