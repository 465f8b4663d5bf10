// Feeds arbitrary bytes to the PCX reader (whole stream, a shorter block, parameters only)
// and to the component's PCX stream loader with and without stream headers. A picture that reads is
// written again (24 bits, plain and run-length coded) and must read back with the same pixels.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_support.h"
#include "codecs/pcx/pcx.h"
#include "imaging/ie_bitmap.h"
#include "io/codec_progress.h"
#include "io/imvora_io.h"
#include "io/io_params.h"
#include "io/mem_stream.h"
#include "platform/streams.h"

namespace {

// Wraps the bytes in a fresh stream, so each call starts at position 0. The result is just the
// abort flag left unset; an empty bitmap can still count as success, and exceptions pass through.
bool Decode(const uint8_t* data, size_t size, int64_t block, bool paramsOnly, TIEBitmap& bitmap,
            TIOParamsVals& params) {
    TIEMemStream stream(data, static_cast<int64_t>(size));
    bool aborted = false;
    TCodecProgress progress;
    progress.AbortFlag = &aborted;
    DecodePcxStream(stream, &bitmap, params, block, progress, paramsOnly);
    return !aborted;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartUpCodecsOnce();

    TIEBitmap bitmap;
    TIOParamsVals params;
    // The product is taken in 64 bits so that large sizes cannot overflow. 512 x 512 is exactly 1
    // << 18 and still makes the round trip.
    if (Decode(data, size, static_cast<int64_t>(size), false, bitmap, params) && !bitmap.IsEmpty() &&
        static_cast<int64_t>(bitmap.Width()) * bitmap.Height() <= (1 << 18)) {
        for (uint8_t compression : {uint8_t{0}, uint8_t{1}}) {
            TIEBitmap source;
            source.Assign(&bitmap);
            // Converting before writing makes source the reference, so whatever the conversion
            // changes is not counted as a codec mismatch.
            source.SetPixelFormat(ie24RGB);
            TIOParamsVals out;
            out.BITSPERSAMPLE = 8;
            out.SAMPLESPERPIXEL = 3;
            out.PCX_COMPRESSION = compression;
            TMemoryStream stream;
            bool aborted = false;
            TCodecProgress progress;
            progress.AbortFlag = &aborted;
            EncodePcxStream(stream, &source, out, progress);
            TIEBitmap back;
            TIOParamsVals backParams;
            if (aborted || !Decode(stream.Memory(), static_cast<size_t>(stream.Size()), stream.Size(), false, back,
                                   backParams) ||
                !SamePixels(source, back))
                __builtin_trap();
        }
    }
    {
        TIEBitmap part;
        TIOParamsVals partParams;
        // The stream still holds all the bytes and only the block is halved: 7 bytes give a block
        // of 3. The result is ignored, as a failure is acceptable here.
        Decode(data, size, static_cast<int64_t>(size / 2), false, part, partParams);
        TIEBitmap untouched;
        Decode(data, size, 0, true, untouched, partParams);
        // A parameters-only read must leave the bitmap empty.
        if (!untouched.IsEmpty()) __builtin_trap();
    }
    {
        TImvoraIO io;
        io.SetStreamHeaders(true);
        TIEMemStream stream(data, static_cast<int64_t>(size));
        io.LoadPcxFromStream(stream);
        io.SetStreamHeaders(false);
        // The first load may have moved the position, so rewind before reading the same bytes
        // without headers.
        stream.SetPosition(0);
        io.LoadPcxFromStream(stream);
    }
    return 0;
}
