#include "io/exif.h"

#include <cstring>

#include "io/io_params.h"
#include "platform/streams.h"

bool IsEXIFBlock(const uint8_t* data, int64_t size) {
    return data != nullptr && size >= 5 && std::memcmp(data, "Exif", 5) == 0;
}

TEXIFThumbnailCoder& EXIFThumbnailCoder() {
    static TEXIFThumbnailCoder coder;
    return coder;
}

// Being written: the block is not built or read yet.
void SaveEXIFToBuffer(const TIOParamsVals&, std::vector<uint8_t>& buffer) { buffer.clear(); }
bool LoadEXIFFromBuffer(const uint8_t*, int64_t, TIOParamsVals&) { return false; }
void CopyEXIFFields(const TIOParamsVals&, TIOParamsVals&) {}
int64_t FindEmbeddedTIFFHeader(TStream&) { return -1; }
bool ReadEXIFFromTIFFStream(TStream&, TIOParamsVals&) { return true; }
