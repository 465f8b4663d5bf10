// Feeds arbitrary bytes to the DICOM reader: the element parser in all three transfer
// syntaxes and the native, RLE, lossless and baseline JPEG pixel data (the seeds hold each),
// with the frame index taken from the input, then count mode, the component's stream load
// and the lossless JPEG decoder on the bytes themselves.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "codecs/dicom/dicom.h"
#include "codecs/dicom/dicom_lossless.h"
#include "fuzz/fuzz_support.h"
#include "imaging/ie_bitmap.h"
#include "io/codec_progress.h"
#include "io/imvora_io.h"
#include "io/io_params.h"
#include "io/mem_stream.h"
#include "io/picture_size.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartUpCodecsWithSmallPicturesOnce();
    {
        TIEMemStream stream(data, static_cast<int64_t>(size));
        TIEBitmap bitmap;
        TIOParamsVals params;
        params.SetImageIndex(size > 0 ? data[size - 1] % 4 : 0);
        bool aborted = false;
        TCodecProgress progress;
        progress.AbortFlag = &aborted;
        DecodeDicomStream(stream, params, &bitmap, false, progress);
        if (!aborted && bitmap.IsEmpty()) __builtin_trap();  // success always brings a picture
        if (params.IMAGEINDEX() < 0) __builtin_trap();
    }
    {
        TIEMemStream stream(data, static_cast<int64_t>(size));
        const int32_t count = GetDicomImageCount(stream);
        if (stream.Position() != 0) __builtin_trap();
        (void)count;
    }
    {
        TImvoraIO io;
        TIEMemStream stream(data, static_cast<int64_t>(size));
        io.LoadDicomFromStream(stream);
    }
    {
        const TDicomFrameShape shape{size > 2 ? 1 + data[1] % 64 : 1, size > 3 ? 1 + data[2] % 64 : 1,
                                     size > 4 && (data[3] & 1) ? 3 : 1};
        const size_t count = static_cast<size_t>(shape.Rows) * shape.Columns * shape.Components;
        std::vector<uint16_t> samples16(count);
        std::vector<uint8_t> samples8(count);
        const bool wide = shape.Components == 1 && size > 5 && (data[4] & 1);
        (void)DecodeDicomLosslessJpeg(std::span(data, size), shape, wide ? samples16.data() : nullptr,
                                      wide ? nullptr : samples8.data());
    }
    return 0;
}
