// Feeds arbitrary bytes to the TIFF directory walker and every value reader: the header at
// the stream's start and at an offset, each page of the chain, every tag of a page through
// every lookup, the structured and metadata tags and the maker-note copy.
#include <cstddef>
#include <cstdint>

#include "codecs/tiff/tiff_directory.h"
#include "io/io_params.h"
#include "io/mem_stream.h"
#include "io/tags_handler.h"

namespace {

void ReadEverything(const TTIFFDirectory& dir) {
    TTIFFVars vars;
    ReadTiffBitsPerSample(dir, vars);
    ReadTiffColorMap(dir, vars);
    ReadTiffTransferFunction(dir, vars);
    ReadTiffExtraSamples(dir, vars);
    if (vars.ColorMapCount() > 65536 || vars.ExtraSamplesCount > 10) __builtin_trap();
    TIOParamsVals params;
    ReadTiffIptc(dir, params);
    ReadTiffXmp(dir, params);
    ReadTiffIccProfile(dir, &params);
    for (const TTIFFDirEntry& e : dir.Entries) {
        const uint16_t tag = e.Tag;
        dir.GetTiffTagInteger(tag, 0);
        dir.GetTiffEntryValue(e);
        dir.GetTiffTagRational(tag);
        dir.GetTiffTagRationalAt(tag, static_cast<int32_t>(e.DataNum & 7));
        dir.GetTiffTagArrayValue(tag, static_cast<int32_t>(e.DataNum - 1u));
        dir.GetTiffEntryArrayValue(e, static_cast<int32_t>(e.DataPos & 0xFFFF));
        const std::vector<int32_t> values = dir.ReadTiffTagArray(tag);
        if (values.size() > static_cast<size_t>(dir.Stream->Size()) && e.DataNum != 1) __builtin_trap();
        dir.ReadTiffTagBytes(tag);
        DottedStringToBytes(BytesToDottedString(dir.GetTiffTagString(tag)));
        dir.GetTiffTagShortString(tag);
        dir.GetTiffTagWideString(tag);
        TIETagsHandler handler;
        ReadMakerNoteDirectory(dir, tag, handler);
    }
}

void Walk(const uint8_t* data, size_t size, int64_t base) {
    TIEMemStream stream(data, static_cast<int64_t>(size));
    TTIFFDirectory dir;
    dir.Stream = &stream;
    dir.Base = base;
    uint32_t first = 0;
    if (!dir.ReadTiffHeader(first)) return;
    int32_t pages = 0;
    if (dir.LoadTiffDirectory(-1, first, pages)) __builtin_trap();
    for (int32_t page = 0; page < pages && page < 8; ++page) {
        int32_t again = 0;
        if (!dir.LoadTiffDirectory(page, first, again) || again != pages) __builtin_trap();
        ReadEverything(dir);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Walk(data, size, 0);
    if (size > 3) Walk(data, size, data[0] % 4);
    return 0;
}
