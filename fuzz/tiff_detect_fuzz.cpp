// Feeds arbitrary bytes to the TIFF content tests and the page counter, with the TIFF at
// the stream's start and behind a few bytes: each must end, read nothing outside the data
// and leave the stream's position where it found it.
#include <cstddef>
#include <cstdint>

#include "codecs/tiff/tiff_pages.h"
#include "io/mem_stream.h"

namespace {

void Ask(const uint8_t* data, size_t size, int64_t at) {
    TIEMemStream stream(data, static_cast<int64_t>(size));
    stream.SetPosition(at);
    const int32_t pages = GetTiffPageCount(stream);
    if (stream.Position() != at || pages < 0) __builtin_trap();
    const bool tiff = IsTiffStream(stream);
    if (stream.Position() != at) __builtin_trap();
    IsRawTiffStream(stream);
    if (stream.Position() != at) __builtin_trap();
    (void)tiff;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Ask(data, size, 0);
    if (size > 3) Ask(data, size, data[0] % 8);
    return 0;
}
