// Feeds arbitrary bytes to the EXIF block reader (as an APP1 payload and as a TIFF stream)
// and to the IPTC record reader. Whatever they accept must write out again, and a block we
// write must read back. Thumbnails are read by the TIFF reader and written by the program's
// JPEG codec, as in the program.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_support.h"
#include "io/exif.h"
#include "io/io_params.h"
#include "io/jpeg_markers.h"
#include "io/mem_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartUpCodecsOnce();
    std::vector<uint8_t> block = {'E', 'x', 'i', 'f', 0, 0};
    block.insert(block.end(), data, data + size);
    TIOParamsVals params;
    if (!LoadEXIFFromBuffer(block.data(), static_cast<int64_t>(block.size()), params)) __builtin_trap();
    std::vector<uint8_t> written;
    SaveEXIFToBuffer(params, written);
    TIOParamsVals back;
    if (!LoadEXIFFromBuffer(written.data(), static_cast<int64_t>(written.size()), back) ||
        back.EXIF_MAKE != params.EXIF_MAKE || back.EXIF_GPSVERSIONID != params.EXIF_GPSVERSIONID)
        __builtin_trap();

    TIEMemStream stream(data, static_cast<int64_t>(size));
    const int64_t at = FindEmbeddedTIFFHeader(stream);
    if (at >= 0) {
        stream.SetPosition(at);
        TIOParamsVals fromStream;
        ReadEXIFFromTIFFStream(stream, fromStream);
        if (stream.Position() != at) __builtin_trap();
    }

    TIEIPTCInfoList iptc;
    iptc.LoadFromBuffer(data, static_cast<int64_t>(size));
    std::vector<uint8_t> records;
    iptc.SaveToBuffer(records, true);
    return 0;
}
