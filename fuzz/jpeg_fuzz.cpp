// Feeds arbitrary bytes to the JPEG reader in its modes (24 bits, native formats, YCbCr
// kept with plain CMYK, parameters only with metadata and ICC chunks, scaled), to the
// marker scans, and through the input/output component to detection and its loader. A
// picture that reads without complaint is written again and must read back at its size.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_support.h"
#include "imaging/ie_bitmap.h"
#include "io/codec_progress.h"
#include "io/image_pack.h"
#include "io/imvora_io.h"
#include "io/io_params.h"
#include "io/jpeg_codec.h"
#include "io/mem_stream.h"
#include "platform/streams.h"

namespace {

// Pictures above this are decoded at 1/8 only, so that an input runs in milliseconds.
constexpr int64_t kFullSizePixels = int64_t{1} << 22;

bool Decode(const uint8_t* data, size_t size, TIEBitmap& bitmap, TIOParamsVals& params, TJpegReadFlags flags,
            int32_t maxLines = -1) {
    TIEMemStream stream(data, static_cast<int64_t>(size));
    bool aborted = false;
    TCodecProgress progress;
    progress.AbortFlag = &aborted;
    const int32_t rows = DecodeJpegStream(stream, nullptr, &bitmap, params, progress, flags, maxLines);
    // Rows of the picture as decoded; a quarter turn by the EXIF orientation makes them its width.
    const int32_t longest = std::max(bitmap.Width(), bitmap.Height());
    if (!flags.ParamsOnly && !aborted && maxLines < 0 && rows != bitmap.Height() && rows != bitmap.Width())
        __builtin_trap();
    if (rows < 0 || rows > longest) __builtin_trap();
    return !aborted;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartUpOnce();

    // The size first, with everything the parameter read takes from the markers.
    TIEBitmap none;
    TIOParamsVals header;
    TJpegReadFlags metadata;
    metadata.ParamsOnly = true;
    metadata.ReadMetadata = true;
    metadata.ReadICC = true;
    metadata.ApplyICC = true;
    if (!Decode(data, size, none, header, metadata)) return 0;
    if (!none.IsEmpty()) __builtin_trap();
    const bool small = static_cast<int64_t>(header.WIDTH) * header.HEIGHT <= kFullSizePixels;

    // 24 bits, written again and read back.
    {
        TIEBitmap bitmap;
        TIOParamsVals params;
        params.JPEG_SCALE = small ? 1 : 4;
        params.JPEG_DCTMETHOD = static_cast<uint8_t>(size % 3);
        params.JPEG_ENABLEADJUSTORIENTATION = true;
        TJpegReadFlags flags;
        flags.ReadMetadata = true;
        if (Decode(data, size, bitmap, params, flags) && !bitmap.IsEmpty() &&
            static_cast<int64_t>(bitmap.Width()) * bitmap.Height() <= (1 << 16)) {
            TMemoryStream out;
            bool aborted = false;
            TCodecProgress progress;
            progress.AbortFlag = &aborted;
            params.JPEG_COLORSPACE = static_cast<uint8_t>(size % 5);
            params.JPEG_PROGRESSIVE = (size & 8) != 0;
            EncodeJpegStream(out, &bitmap, params, progress);
            if (aborted) __builtin_trap();
            TIEBitmap back;
            TIOParamsVals backParams;
            if (!Decode(out.Memory(), static_cast<size_t>(out.Size()), back, backParams, {})) __builtin_trap();
            if (back.Width() != bitmap.Width() || back.Height() != bitmap.Height()) __builtin_trap();
        }
    }
    // Native formats, YCbCr kept, plain CMYK, a few rows at a smaller scale.
    {
        TIEBitmap bitmap;
        TIOParamsVals params;
        params.JPEG_SCALE = small ? 2 : 4;
        TJpegReadFlags flags;
        flags.NativePixelFormat = true;
        flags.KeepYCbCr = true;
        flags.InvertCMYK = true;
        Decode(data, size, bitmap, params, flags, 5);
    }
    // The marker scans.
    {
        TIEMemStream stream(data, static_cast<int64_t>(size));
        if (GetJpegStreamLength(stream) > static_cast<int32_t>(size) || stream.Position() != 0) __builtin_trap();
    }
    // Detection and the component's loader.
    if (small) {
        TImvoraIO io;
        io.LoadFromBuffer(data, static_cast<int64_t>(size), 0);
    }
    return 0;
}
