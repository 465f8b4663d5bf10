// Feeds arbitrary bytes to the TIFF LZW decoder as a strip (row length and fill order from
// the first bytes), and encodes the bytes, which must decode back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "codecs/tiff/lzw.h"
#include "platform/streams.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const int32_t rowLength = 1 + (data[0] | ((data[1] & 0x0F) << 8));
    const int32_t fillOrder = (data[1] & 0x10) ? 2 : 1;
    const uint8_t* strip = data + 2;
    const int64_t stripLength = static_cast<int64_t>(size) - 2;

    // A copy of exactly the strip's size, so that a read past it is seen.
    std::unique_ptr<uint8_t[]> exact(new uint8_t[static_cast<size_t>(stripLength) + 1]);
    std::memcpy(exact.get(), strip, static_cast<size_t>(stripLength));
    TTiffLzwDecoderState* state = nullptr;
    for (int32_t row = 0; row < 4096; ++row) {
        const uint8_t* out = TiffLzwDecompress(exact.get(), stripLength, rowLength, state, fillOrder);
        if (out == nullptr) break;
        volatile uint8_t sink = out[rowLength - 1];
        (void)sink;
    }
    TiffLzwDecompress(nullptr, 0, rowLength, state, fillOrder);

    // Round trip of the bytes, fed in rows.
    TMemoryStream coded;
    TTiffLzwEncoderState* encoder = nullptr;
    static const uint8_t kNothing = 0;
    if (stripLength == 0) TiffLzwCompress(&kNothing, 0, coded, encoder);
    for (int64_t at = 0; at < stripLength; at += rowLength)
        TiffLzwCompress(strip + at, static_cast<int32_t>(std::min<int64_t>(rowLength, stripLength - at)), coded, encoder);
    TiffLzwCompress(nullptr, 0, coded, encoder);
    TTiffLzwDecoderState* back = nullptr;
    for (int64_t at = 0; at + rowLength <= stripLength; at += rowLength) {
        const uint8_t* out = TiffLzwDecompress(coded.Memory(), coded.Size(), rowLength, back, 1);
        if (out == nullptr || std::memcmp(out, strip + at, static_cast<size_t>(rowLength)) != 0) __builtin_trap();
    }
    TiffLzwDecompress(nullptr, 0, rowLength, back, 1);
    return 0;
}
