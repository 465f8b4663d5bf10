// Feeds arbitrary bytes to the Photoshop reader: the merged picture in the file's own pixel
// format, the layers, and the parameters alone, and to the component's stream load. A
// merged picture that reads without complaint is written again and must read back with the
// same pixels.
#include <cstddef>
#include <cstdint>

#include "codecs/psd/psd.h"
#include "fuzz/fuzz_support.h"
#include "imaging/ie_bitmap.h"
#include "io/codec_progress.h"
#include "io/ie_layer.h"
#include "io/imvora_io.h"
#include "io/io_params.h"
#include "io/mem_stream.h"
#include "platform/streams.h"

namespace {

bool Decode(const uint8_t* data, size_t size, TIEBitmap* bitmap, TIOParamsVals& params, bool loadLayers,
            TIELayerList* layers) {
    TIEMemStream stream(data, static_cast<int64_t>(size));
    bool aborted = false;
    TCodecProgress progress;
    progress.AbortFlag = &aborted;
    DecodePsdStream(stream, bitmap, params, progress, loadLayers, layers);
    return !aborted;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartUpCodecsOnce();
    // Pictures of millions of pixels may be declared by a few bytes; allocating them on
    // every run would leave no time for anything else.
    if (size >= 26) {
        const auto u32 = [&](size_t at) {
            return uint32_t{data[at]} << 24 | uint32_t{data[at + 1]} << 16 | uint32_t{data[at + 2]} << 8 | data[at + 3];
        };
        if (uint64_t{u32(14)} * u32(18) > (1u << 20)) return 0;
    }
    {
        TIEBitmap bitmap;
        TIOParamsVals params;
        params.ISNATIVEPIXELFORMAT = true;
        if (Decode(data, size, &bitmap, params, false, nullptr) && !bitmap.IsEmpty() &&
            bitmap.PixelFormat() != ie8p) {
            bitmap.RemoveAlphaChannel(false, 0);
            TMemoryStream out;
            bool aborted = false;
            TCodecProgress progress;
            progress.AbortFlag = &aborted;
            TIELayerList none;
            TIOParamsVals writeParams;
            EncodePsdStream(out, writeParams, progress, none, &bitmap);
            if (aborted) __builtin_trap();
            TIEBitmap back;
            TIOParamsVals backParams;
            backParams.ISNATIVEPIXELFORMAT = true;
            if (!Decode(out.Memory(), static_cast<size_t>(out.Size()), &back, backParams, false, nullptr) ||
                !SamePixels(bitmap, back))
                __builtin_trap();
        }
    }
    {
        TIEBitmap bitmap;
        TIOParamsVals params;
        TIELayerList layers;
        Decode(data, size, &bitmap, params, true, &layers);
        for (const auto& layer : layers)
            if (layer->Bitmap()->IsEmpty()) __builtin_trap();
    }
    {
        TIOParamsVals params;
        Decode(data, size, nullptr, params, false, nullptr);
    }
    {
        TImvoraIO io;
        TIEMemStream stream(data, static_cast<int64_t>(size));
        io.LoadPsdFromStream(stream);
    }
    return 0;
}
