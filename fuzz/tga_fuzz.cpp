// Feeds arbitrary bytes to the Targa reader (with and without alpha, parameters only), to
// the component's stream load and to the editor's Targa graphic. A picture that reads without complaint is written again
// as a 24-bit (or 1-bit) file and must read back with the same pixels.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "codecs/register_codecs.h"
#include "codecs/tga/tga.h"
#include "fuzz/fuzz_support.h"
#include "imaging/ie_bitmap.h"
#include "imaging/ie_mask.h"
#include "io/codec_progress.h"
#include "io/imvora_io.h"
#include "io/io_params.h"
#include "io/targa_image.h"
#include "platform/exception.h"
#include "io/mem_stream.h"
#include "platform/streams.h"

namespace {

bool Decode(const uint8_t* data, size_t size, TIEBitmap& bitmap, TIOParamsVals& params, TTgaReadFlags flags,
            std::unique_ptr<TIEMask>& mask) {
    TIEMemStream stream(data, static_cast<int64_t>(size));
    bool aborted = false;
    TCodecProgress progress;
    progress.AbortFlag = &aborted;
    DecodeTgaStream(stream, &bitmap, params, progress, flags, mask);
    if (mask && (mask->Width() != bitmap.Width() || mask->Height() != bitmap.Height())) __builtin_trap();
    return !aborted;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartUpCodecsOnce();
    // Pictures up to 16 million pixels may be declared by a few bytes; allocating them on
    // every run would leave no time for anything else.
    if (size >= 18 && static_cast<int64_t>(data[12] | (data[13] << 8)) * (data[14] | (data[15] << 8)) > (1 << 20))
        return 0;
    {
        TIEBitmap bitmap;
        TIOParamsVals params;
        std::unique_ptr<TIEMask> mask;
        if (Decode(data, size, bitmap, params, {}, mask) && !bitmap.IsEmpty() &&
            static_cast<int64_t>(bitmap.Width()) * bitmap.Height() <= (1 << 16)) {
            TMemoryStream out;
            bool aborted = false;
            TCodecProgress progress;
            progress.AbortFlag = &aborted;
            params.SAMPLESPERPIXEL = bitmap.PixelFormat() == ie1g ? 1 : 3;
            params.BITSPERSAMPLE = bitmap.PixelFormat() == ie1g ? 1 : 8;
            params.TGA_COMPRESSED = (size & 1) != 0;
            EncodeTgaStream(out, &bitmap, params, progress, mask.get());
            if (aborted) __builtin_trap();
            TIEBitmap back;
            TIOParamsVals backParams;
            std::unique_ptr<TIEMask> backMask;
            if (!Decode(out.Memory(), static_cast<size_t>(out.Size()), back, backParams, {}, backMask) ||
                !SamePixels(bitmap, back))
                __builtin_trap();
        }
    }
    {
        TIEBitmap bitmap;
        TIOParamsVals params;
        std::unique_ptr<TIEMask> mask;
        Decode(data, size, bitmap, params, {true, true}, mask);
        if (!bitmap.IsEmpty() || mask) __builtin_trap();
    }
    {
        TImvoraIO io;
        TIEMemStream stream(data, static_cast<int64_t>(size));
        io.LoadTgaFromStream(stream);
    }
    // The graphic refuses a bad file with EInvalidGraphic; one it reads saves and reads back
    // with the same pixels.
    try {
        TMemoryStream in;
        in.WriteBuffer(data, static_cast<int64_t>(size));
        in.SetPosition(0);
        TTarga targa;
        targa.LoadFromStream(in);
        if (static_cast<int64_t>(targa.Width()) * targa.Height() <= (1 << 16)) {
            TMemoryStream out;
            targa.SaveToStream(out);
            out.SetPosition(0);
            TTarga back;
            back.LoadFromStream(out);
            for (int32_t y = 0; y < targa.Bitmap().Height(); ++y)
                for (int32_t x = 0; x < targa.Bitmap().Width(); ++x)
                    if ((targa.PixelMode != 1 && std::memcmp(targa.Bitmap().ScanLine(y) + 4 * x,
                                                              back.Bitmap().ScanLine(y) + 4 * x, 3) != 0))
                        __builtin_trap();
        }
    } catch (const EInvalidGraphic&) {
    }
    return 0;
}
