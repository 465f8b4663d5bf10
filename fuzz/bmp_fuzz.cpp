// Feeds arbitrary bytes to the BMP reader in every mode it has (file or bare DIB, palette
// pictures expanded or kept, transparency read or not, parameters only) and, through the
// input/output component, to content detection. A picture that reads without complaint is
// written again and must read back with the same pixels.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "codecs/bmp.h"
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

bool Decode(const uint8_t* data, size_t size, TIEBitmap& bitmap, TIOParamsVals& params, TBmpReadFlags flags,
            int64_t blockSize = 0) {
    TIEMemStream stream(data, static_cast<int64_t>(size));
    bool aborted = false;
    TCodecProgress progress;
    progress.AbortFlag = &aborted;
    std::unique_ptr<TIEMask> mask;
    DecodeBmpStream(stream, &bitmap, blockSize, params, progress, flags, mask);
    if (mask && (mask->Width() != bitmap.Width() || mask->Height() != bitmap.Height())) __builtin_trap();
    return !aborted;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartUpCodecsOnce();

    // Expanded to 24 bits with transparency; then written and read back.
    {
        TIEBitmap bitmap;
        TIOParamsVals params;
        if (Decode(data, size, bitmap, params, {}) && !bitmap.IsEmpty() &&
            static_cast<int64_t>(bitmap.Width()) * bitmap.Height() <= (1 << 16)) {
            TMemoryStream out;
            bool aborted = false;
            TCodecProgress progress;
            progress.AbortFlag = &aborted;
            // The 12-byte header holds sizes up to 65535 only.
            const bool small = bitmap.Width() <= 0xFFFF && bitmap.Height() <= 0xFFFF;
            params.BMP_VERSION = static_cast<uint8_t>(small ? size % 4 : 1);
            params.BMP_COMPRESSION = static_cast<uint8_t>((size >> 2) & 1);
            EncodeBmpStream(out, &bitmap, params, progress, false);
            if (aborted) __builtin_trap();
            TIEBitmap back;
            TIOParamsVals backParams;
            if (!Decode(out.Memory(), static_cast<size_t>(out.Size()), back, backParams, {})) __builtin_trap();
            // Palette depths may quantize; 24 and 32 bits and black-and-white must be exact.
            const int32_t bits = backParams.BITSPERSAMPLE * backParams.SAMPLESPERPIXEL;
            if ((bits >= 24 || back.PixelFormat() == ie1g) && bitmap.PixelFormat() == back.PixelFormat() &&
                !SamePixels(bitmap, back))
                __builtin_trap();
        }
    }
    // The same bytes inside a larger stream, with their size as the block size, read exactly
    // as they do alone.
    {
        std::vector<uint8_t> embedded(7, 0xA5);
        embedded.insert(embedded.end(), data, data + size);
        embedded.insert(embedded.end(), 9, 0x5A);
        TIEMemStream stream(embedded.data(), static_cast<int64_t>(embedded.size()));
        stream.SetPosition(7);
        TIEBitmap inside, alone;
        TIOParamsVals insideParams, aloneParams;
        bool aborted = false;
        TCodecProgress progress;
        progress.AbortFlag = &aborted;
        std::unique_ptr<TIEMask> mask;
        DecodeBmpStream(stream, &inside, static_cast<int64_t>(size), insideParams, progress, {}, mask);
        const bool aloneOk = Decode(data, size, alone, aloneParams, {}, static_cast<int64_t>(size));
        if (aloneOk != !aborted || (aloneOk && !SamePixels(inside, alone))) __builtin_trap();
    }
    // Palette pictures kept, transparency ignored.
    {
        TIEBitmap bitmap;
        TIOParamsVals params;
        params.ISNATIVEPIXELFORMAT = true;
        TBmpReadFlags flags;
        flags.IgnoreAlpha = true;
        Decode(data, size, bitmap, params, flags);
    }
    // The same bytes as a bare DIB, and the parameters only.
    {
        TIEBitmap bitmap;
        TIOParamsVals params;
        TBmpReadFlags flags;
        flags.NoFileHeader = true;
        Decode(data, size, bitmap, params, flags);
        TIEBitmap untouched;
        flags.NoFileHeader = false;
        flags.ParamsOnly = true;
        Decode(data, size, untouched, params, flags);
        if (!untouched.IsEmpty()) __builtin_trap();
    }
    // Detection and the component's stream load.
    {
        TImvoraIO io;
        io.LoadFromBuffer(data, static_cast<int64_t>(size), 0);
    }
    return 0;
}
