// The DCX container: a magic number, a table of up to 1024 page offsets (stream positions)
// closed by 0, then the pages as PCX pictures.
#include <algorithm>
#include <cstring>
#include <vector>

#include "io/codec_routines.h"
#include "codecs/pcx/pcx.h"
#include "imaging/ie_utils.h"
#include "io/codec_progress.h"
#include "io/io_params.h"
#include "platform/exception.h"
#include "platform/streams.h"
#include "platform/unaligned.h"

namespace {

// Little-endian or not, the value is compared with the first four bytes as LoadAt gives them, and
// InsertDcxPage stores it through the matching StoreAt.
constexpr uint32_t kDcxMagic = 0x3ADE68B1;
// Upper bound for the entries ReadPageTable takes. A table with this many entries is complete
// without a closing 0, because the loop stops on the count.
constexpr int32_t kMaxPages = 1024;


// Reads the magic and the page table from the stream's position. False when the stream ends
// inside them or the magic is wrong (checkMagic).
bool ReadPageTable(TStream& stream, std::vector<uint32_t>& offsets, bool checkMagic) {
    uint8_t b[4];
    if (stream.Read(b, 4) != 4 || (checkMagic && LoadAt<uint32_t>(b) != kDcxMagic)) return false;
    // Cleared only after the magic has passed, then filled entry by entry, so a stream that ends
    // inside the table returns false but leaves the entries read so far in offsets.
    offsets.clear();
    while (static_cast<int32_t>(offsets.size()) < kMaxPages) {
        if (stream.Read(b, 4) != 4) return false;
        const uint32_t offset = LoadAt<uint32_t>(b);
        if (offset == 0) break;
        offsets.push_back(offset);
    }
    return true;
}

// The size of each page: up to the next larger offset of any page, or to the stream's end.
std::vector<int64_t> PageSizes(const std::vector<uint32_t>& offsets, int64_t streamSize) {
    // Pages need not lie in table order, so each offset is compared with all the others. Offsets
    // 100, 300, 200 in a stream of 500 bytes give sizes 100, 200, 100. Only strictly larger
    // offsets count, so two equal entries get the same size instead of 0.
    std::vector<int64_t> sizes;
    for (uint32_t offset : offsets) {
        int64_t next = streamSize;
        for (uint32_t other : offsets)
            if (other > offset) next = std::min<int64_t>(next, other);
        sizes.push_back(next - offset);
    }
    return sizes;
}

}  // namespace

bool IsDcxStream(TStream& stream) {
    const int64_t start = stream.Position();
    const int64_t size = stream.Size();
    std::vector<uint32_t> offsets;
    bool ok = ReadPageTable(stream, offsets, true);
    // An offset equal to the stream size is refused too, as no byte of a page could follow it. An
    // empty table passes here; DecodeDcxStream tests for that itself.
    for (uint32_t offset : offsets) ok = ok && offset < size;
    stream.SetPosition(start);
    return ok;
}

int32_t GetDcxPageCount(TStream& stream) {
    const int64_t start = stream.Position();
    std::vector<uint32_t> offsets;
    // The result is ignored on purpose of counting: a table cut short still yields the entries
    // that were read, and a wrong magic is not noticed.
    ReadPageTable(stream, offsets, false);
    stream.SetPosition(start);
    return static_cast<int32_t>(offsets.size());
}

void DecodeDcxStream(TStream& stream, TIEBitmap* bitmap, TIOParamsVals& params, TCodecProgress& progress,
                     bool paramsOnly) {
    std::vector<uint32_t> offsets;
    // IsDcxStream puts the position back, which lets ReadPageTable start again at the magic.
    if (!IsDcxStream(stream) || !ReadPageTable(stream, offsets, true) || offsets.empty()) {
        progress.Abort();
        return;
    }
    // The table is known to hold a page here, so the upper limit is at least 0, as std::clamp
    // requires.
    const int32_t index = std::clamp(params.DCX_IMAGEINDEX(), 0, static_cast<int32_t>(offsets.size()) - 1);
    params.SetImageIndex(index);
    // The exact page size matters to DecodePcxStream: it looks for the 256-colour palette at the
    // end of the block it is given.
    const int64_t size = PageSizes(offsets, stream.Size())[static_cast<size_t>(index)];
    stream.SetPosition(offsets[static_cast<size_t>(index)]);
    DecodePcxStream(stream, bitmap, params, size, progress, paramsOnly);
}

void InsertDcxPage(TStream& stream, TIEBitmap* bitmap, TIOParamsVals& params, TCodecProgress& progress) {
    bool localAbort = false;
    bool& abort = progress.AbortFlag != nullptr ? *progress.AbortFlag : localAbort;
    // Offsets are positions in the stream, so the container is the whole stream.
    stream.SetPosition(0);
    const int64_t oldSize = stream.Size();
    std::vector<uint32_t> offsets;
    // An empty stream skips both checks and goes on with no offsets, which makes the new picture
    // the only page.
    if (oldSize > 0 && (!IsDcxStream(stream) || !ReadPageTable(stream, offsets, true))) {
        abort = true;
        return;
    }
    const int32_t pages = static_cast<int32_t>(offsets.size());
    if (pages + 1 > kMaxPages) {
        abort = true;
        return;
    }
    const std::vector<int64_t> sizes = PageSizes(offsets, oldSize);
    int32_t at = params.DCX_IMAGEINDEX();
    // A negative index appends as well.
    if (at < 0 || at > pages) at = pages;

    // The new container is built apart; the stream is written only once it is complete.
    TMemoryStream built;
    // One word for the magic, one for each old page, one for the new page and a closing 0. With 2
    // old pages that is 5 words, 20 bytes.
    std::vector<uint8_t> table(4 * static_cast<size_t>(pages + 3), 0);
    StoreAt<uint32_t>(table.data(), kDcxMagic);
    // Written now only to take up its space, so that the positions recorded below are final. The
    // filled table overwrites it at the end.
    built.WriteBuffer(table.data(), static_cast<int64_t>(table.size()));
    std::vector<uint32_t> newOffsets;
    std::vector<uint8_t> page;
    // Runs one step past the old pages so that a picture can be appended: with 2 pages and at = 2,
    // the third pass writes just the new one.
    for (int32_t p = 0; p <= pages; ++p) {
        if (p == at) {
            newOffsets.push_back(static_cast<uint32_t>(built.Position()));
            EncodePcxStream(built, bitmap, params, progress);
            if (abort) return;
        }
        if (p < pages) {
            newOffsets.push_back(static_cast<uint32_t>(built.Position()));
            // Old pages are copied byte for byte, never decoded, so they lose nothing.
            page.resize(static_cast<size_t>(sizes[static_cast<size_t>(p)]));
            stream.SetPosition(offsets[static_cast<size_t>(p)]);
            if (stream.Read(page.data(), static_cast<int64_t>(page.size())) != static_cast<int64_t>(page.size())) {
                abort = true;
                return;
            }
            built.WriteBuffer(page.data(), static_cast<int64_t>(page.size()));
        }
    }
    // Every recorded offset is at most the final size, so this single test shows that none of the
    // 32-bit casts above cut anything off.
    if (built.Size() > static_cast<int64_t>(UINT32_MAX)) {
        abort = true;
        return;
    }
    for (size_t i = 0; i < newOffsets.size(); ++i) StoreAt<uint32_t>(&table[4 + 4 * i], newOffsets[i]);
    built.SetPosition(0);
    built.WriteBuffer(table.data(), static_cast<int64_t>(table.size()));

    try {
        stream.SetPosition(0);
        stream.SetSize(0);
    } catch (const EInOutError&) {
        abort = true;
        return;
    }
    SafeStreamWrite(stream, abort, built.Memory(), built.Size());
}

void RegisterPcxCodec() {
    TCodecRoutines& routines = CodecRoutines();
    routines.DecodePcxStream = DecodePcxStream;
    routines.EncodePcxStream = EncodePcxStream;
    routines.DecodeDcxStream = DecodeDcxStream;
    routines.InsertDcxPage = InsertDcxPage;
    routines.GetDcxPageCount = GetDcxPageCount;
    routines.IsDcxStream = IsDcxStream;
}
