// Inserts a small page into arbitrary "existing files": the writer either refuses the file
// and leaves every byte as it was, or links its page in so that the file's reader finds it
// at the place asked for. It must end, and read and write nothing outside the stream.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "fuzz_support.h"
#include "imaging/ie_bitmap.h"
#include "io/codec_routines.h"
#include "io/io_params.h"
#include "platform/streams.h"

namespace {

// The compressions of the page, picked by the input's last byte.
constexpr uint8_t kCompressions[] = {0, 4, 5, 8, 9};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartUpCodecsOnce();
    if (size == 0) return 0;
    const uint8_t choice = data[size - 1];
    TMemoryStream stream;
    stream.WriteBuffer(data, static_cast<int64_t>(size));
    // The TIFF may stand behind a few bytes of something else.
    const int64_t start = choice & 3;
    if (start >= static_cast<int64_t>(size)) return 0;
    stream.SetPosition(start);

    TIEBitmap page(8, 4, ie24RGB);
    page.Fill(77);
    TIOParamsVals params;
    params.SetImageIndex(choice >> 5);
    params.TIFF_COMPRESSION = kCompressions[(choice >> 2) % sizeof kCompressions];
    bool aborting = false;
    TCodecProgress progress;
    progress.AbortFlag = &aborting;
    const int32_t pages = CodecRoutines().EncodeTiffStream(stream, TTiffWriteMode::InsertPage, &page, progress, params);
    if (aborting) {
        if (stream.Size() != static_cast<int64_t>(size) || std::memcmp(stream.Memory(), data, size) != 0)
            __builtin_trap();
        return 0;
    }
    if (pages < 1) __builtin_trap();

    // Where the reader's walk of the chain agrees with the writer's, the new page is found
    // at its place.
    const int32_t index = std::min(pages - 1, static_cast<int32_t>(choice >> 5));
    TIOParamsVals read;
    read.SetImageIndex(index);
    TIEBitmap decoded;
    std::unique_ptr<TIEMask> mask;
    int32_t count = 0;
    bool readAborting = false;
    TCodecProgress readProgress;
    readProgress.AbortFlag = &readAborting;
    TTiffReadFlags flags;
    flags.RelativeOffsets = true;
    stream.SetPosition(start);
    CodecRoutines().DecodeTiffStream(&decoded, stream, count, flags, mask, readProgress, &read);
    if (count == pages && (readAborting || decoded.Width() != 8 || decoded.Height() != 4 ||
                           !(decoded.GetPixelAsRGB(3, 2) == TBGRTriple{77, 77, 77})))
        __builtin_trap();
    return 0;
}
