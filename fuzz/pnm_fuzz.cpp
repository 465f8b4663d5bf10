// Feeds arbitrary bytes to the PBM/PGM/PPM detector and reader (24-bit and native 16-bit)
// and to the WBMP reader. A picture that reads without complaint is written again and must
// read back with the same pixels.
#include <cstddef>
#include <cstdint>

#include "codecs/pnm/pnm.h"
#include "codecs/pnm/wbmp.h"
#include "codecs/register_codecs.h"
#include "fuzz/fuzz_support.h"
#include "imaging/ie_bitmap.h"
#include "io/codec_progress.h"
#include "io/io_params.h"
#include "io/mem_stream.h"
#include "platform/streams.h"

namespace {

constexpr int64_t kRoundTripPixels = 1 << 16;

// Refuses empty bitmaps as well as large ones. A 256 x 256 picture is exactly at the limit and
// passes.
bool Small(TIEBitmap& b) { return !b.IsEmpty() && static_cast<int64_t>(b.Width()) * b.Height() <= kRoundTripPixels; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartUpCodecsOnce();
    for (bool native : {false, true}) {
        TIEMemStream stream(data, static_cast<int64_t>(size));
        const bool detected = IsPxmStream(stream);
        // Detection must not move the stream, because the decoder below reads on from the same
        // position.
        if (stream.Position() != 0) __builtin_trap();
        TIEBitmap bitmap;
        TIOParamsVals params;
        params.ISNATIVEPIXELFORMAT = native;
        bool aborted = false;
        TCodecProgress progress;
        progress.AbortFlag = &aborted;
        DecodePxmStream(stream, &bitmap, params, progress, false);
        // The check goes one way: whatever the reader accepts must have been detected, but a
        // detected file may still fail to read.
        if (!aborted && !detected) __builtin_trap();
        if (!aborted && Small(bitmap)) {
            TMemoryStream out;
            TCodecProgress writing;
            bool writeAborted = false;
            writing.AbortFlag = &writeAborted;
            // One-bit pictures are written as one sample of 1 bit, all others as three samples of
            // 8 bits.
            params.BITSPERSAMPLE = bitmap.PixelFormat() == ie1g ? 1 : 8;
            params.SAMPLESPERPIXEL = bitmap.PixelFormat() == ie1g ? 1 : 3;
            EncodePxmStream(out, &bitmap, params, writing);
            if (writeAborted) __builtin_trap();
            out.SetPosition(0);
            TIEBitmap back;
            TIOParamsVals backParams;
            // Reads back in the same mode as the first read, so that both bitmaps can be compared.
            backParams.ISNATIVEPIXELFORMAT = native;
            DecodePxmStream(out, &back, backParams, writing, false);
            // The flag was clear after writing, so if it is set here the read back failed.
            if (writeAborted || !SamePixels(bitmap, back)) __builtin_trap();
        }
    }
    {
        TIEMemStream stream(data, static_cast<int64_t>(size));
        TIEBitmap bitmap;
        TIOParamsVals params;
        bool aborted = false;
        TCodecProgress progress;
        progress.AbortFlag = &aborted;
        DecodeWbmpStream(stream, &bitmap, params, progress, false);
        // The side limits are the tighter ones: 255 x 255 is 65025 pixels, already below 65536.
        // Small still matters for refusing empty bitmaps.
        if (!aborted && Small(bitmap) && bitmap.Width() <= 255 && bitmap.Height() <= 255) {
            TMemoryStream out;
            EncodeWbmpStream(out, &bitmap, progress);
            out.SetPosition(0);
            TIEBitmap back;
            DecodeWbmpStream(out, &back, params, progress, false);
            // The flag was clear before the write and serves both calls, so it catches a failure
            // in either one.
            if (aborted || !SamePixels(bitmap, back)) __builtin_trap();
        }
    }
    return 0;
}
