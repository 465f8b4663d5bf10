// Feeds arbitrary bytes to the camera-RAW reader entry: the detector (which must leave the
// stream where it was), the CIFF preview reader, and the reader in parameters-only, full and
// half-size mode, the last byte choosing the other options (48-bit output, the embedded
// picture first, the two white balances, four colours). A successful full read always
// brings a picture.
#include <cstddef>
#include <cstdint>

#include "codecs/raw/camera_raw.h"
#include "fuzz/fuzz_support.h"
#include "imaging/ie_bitmap.h"
#include "io/codec_progress.h"
#include "io/io_params.h"
#include "io/mem_stream.h"
#include "io/picture_size.h"
#include "platform/exception.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartUpCodecsWithSmallPicturesOnce();
    TIEMemStream stream(data, static_cast<int64_t>(size));
    const int64_t position = static_cast<int64_t>(size / 2);
    stream.SetPosition(position);
    IsCameraRawStream(stream);
    if (stream.Position() != position) __builtin_trap();
    {
        TIOParamsVals params;
        stream.SetPosition(0);
        ReadRawEmbeddedPreview(stream, params);
    }
    const uint8_t options = size > 0 ? data[size - 1] : 0;
    for (int32_t mode = 0; mode < 3; ++mode) {
        TIOParamsVals params;
        params.RAW_HALFSIZE = mode == 2;
        params.ISNATIVEPIXELFORMAT = (options & 1) != 0;
        params.RAW_GETEXIFTHUMBNAIL = (options & 2) != 0;
        params.RAW_USEAUTOWB = (options & 4) != 0;
        params.RAW_USECAMERAWB = (options & 8) != 0;
        params.RAW_FOURCOLORRGB = (options & 16) != 0;
        params.RAW_AUTOADJUSTCOLORS = (options & 32) != 0;
        TIEBitmap bitmap;
        bool aborted = false;
        TCodecProgress progress;
        progress.AbortFlag = &aborted;
        stream.SetPosition(0);
        // The decoder's own failures (memory, tables, JPEG sizes) are a bad file like any
        // other: the abort flag, never an exception (which ends the fuzzer here).
        DecodeCameraRawStream(stream, &bitmap, params, mode == 0, progress);
        if (mode != 0 && !aborted && bitmap.IsEmpty()) __builtin_trap();
    }
    return 0;
}
