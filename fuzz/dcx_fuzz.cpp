// Feeds arbitrary bytes to the DCX detector, page count and reader (several page indexes),
// and inserts a small page into them: the result is either refused with the bytes unchanged
// or a DCX with one page more, whose new page reads back.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "codecs/pcx/pcx.h"
#include "imaging/ie_bitmap.h"
#include "io/codec_progress.h"
#include "io/io_params.h"
#include "io/mem_stream.h"
#include "platform/streams.h"

// The read half leaves behind isDcx and pages, and the insert half judges its result against them,
// so detection and counting must come first. A broken expectation traps, which the fuzzer reports
// as a crash, while a raised abort flag counts as an ordinary refusal. Each decode gets its own
// parameters and flag, so one outcome cannot colour the next.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartUpCodecsOnce();

    TIEMemStream input(data, static_cast<int64_t>(size));
    const bool isDcx = IsDcxStream(input);
    const int32_t pages = GetDcxPageCount(input);
    if (input.Position() != 0 || pages < 0 || pages > 1024) __builtin_trap();
    // With no pages this tries 0, 1, -1 and 3, so negative indexes and ones past the end reach the
    // reader too.
    for (int32_t index : {0, 1, pages - 1, pages + 3}) {
        TIEBitmap bitmap;
        TIOParamsVals params;
        params.SetImageIndex(index);
        bool aborted = false;
        TCodecProgress progress;
        progress.AbortFlag = &aborted;
        input.SetPosition(0);
        DecodeDcxStream(input, &bitmap, params, progress, false);
        // With a page count of 0 no index can pass, so any successful decode traps.
        if (!aborted && (params.DCX_IMAGEINDEX() < 0 || params.DCX_IMAGEINDEX() >= pages)) __builtin_trap();
    }

    TIEBitmap page(3, 2, ie24RGB);
    page.SetPixel24(1, 1, TBGRTriple{1, 2, 3});
    TMemoryStream stream;
    stream.WriteBuffer(data, static_cast<int64_t>(size));
    TIOParamsVals params;
    params.SetImageIndex(static_cast<int32_t>(size % 4));
    bool aborted = false;
    TCodecProgress progress;
    progress.AbortFlag = &aborted;
    InsertDcxPage(stream, &page, params, progress);
    if (aborted) {
        if (stream.Size() != static_cast<int64_t>(size) ||
            (size > 0 &&
             std::vector<uint8_t>(stream.Memory(), stream.Memory() + size) != std::vector<uint8_t>(data, data + size)))
            __builtin_trap();
        return 0;
    }
    stream.SetPosition(0);
    // Empty input is the only non-DCX that may be accepted.
    if (!isDcx && size > 0) __builtin_trap();
    if (GetDcxPageCount(stream) != pages + 1) __builtin_trap();
    // An index past the old end means the page was appended: size 7 asks for 3, and with two old
    // pages it is read back at 2.
    const int32_t at = params.DCX_IMAGEINDEX() <= pages ? params.DCX_IMAGEINDEX() : pages;
    TIEBitmap back;
    TIOParamsVals backParams;
    backParams.SetImageIndex(at);
    bool backAborted = false;
    TCodecProgress backProgress;
    backProgress.AbortFlag = &backAborted;
    DecodeDcxStream(stream, &back, backParams, backProgress, false);
    if (backAborted || !SamePixels(page, back)) __builtin_trap();
    return 0;
}
