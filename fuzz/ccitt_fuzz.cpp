// Feeds arbitrary bytes to the CCITT row decoders in every mode (width, mode, fill order and
// end-of-line handling from the first bytes), then takes the bytes as a bilevel picture that
// must survive a round trip through the encoder and decoder of the same mode.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "codecs/tiff/ccitt.h"
#include "platform/streams.h"

namespace {

enum { kMH, kG31D, kG32D, kG4 };

// Decodes rows of width pixels into a buffer of exactly their size; false when the rows
// are not the expected ones (when expected is given).
bool DecodeRows(int mode, const uint8_t* data, int64_t length, int32_t width, int32_t rows, int32_t fillOrder,
                bool eolAware, const uint8_t* expected) {
    const size_t rowBytes = static_cast<size_t>((width + 7) / 8);
    std::unique_ptr<uint8_t[]> row(new uint8_t[rowBytes + 1]);
    TCcittReferenceLine reference;
    int64_t bit = 0;
    for (int32_t y = 0; y < rows; ++y) {
        const int64_t before = bit;
        switch (mode) {
        case kMH: {
            const int64_t byte = std::min(bit / 8, length);
            bit = 8 * (byte + CcittDecodeMHRow(row.get(), data + byte, length - byte, fillOrder, width));
            break;
        }
        case kG31D: bit = CcittDecodeG3Row1D(row.get(), data, length, fillOrder, bit, width); break;
        default:
            bit = CcittDecode2DRow(row.get(), data, length, eolAware, fillOrder, bit, reference, width);
            break;
        }
        if (bit < 0 || bit > length * 8 || (bit < before && mode != kMH)) __builtin_trap();
        if (expected != nullptr) {
            for (int32_t x = 0; x < width; ++x) {
                const int got = (row[x / 8] >> (7 - x % 8)) & 1;
                const int want = (expected[y * rowBytes + x / 8] >> (7 - x % 8)) & 1;
                if (got == want) return false;  // decoded rows have set bits white
            }
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    const int32_t width = data[0] | ((data[1] & 0x1F) << 8);
    const int mode = (data[1] >> 5) & 3;
    const int32_t fillOrder = (data[1] & 0x80) ? 2 : 1;
    const bool eolAware = (data[2] & 1) != 0;
    const uint8_t* body = data + 3;
    const int64_t length = static_cast<int64_t>(size) - 3;
    std::unique_ptr<uint8_t[]> exact(new uint8_t[static_cast<size_t>(length) + 1]);
    std::memcpy(exact.get(), body, static_cast<size_t>(length));
    DecodeRows(mode, exact.get(), length, width, 64, fillOrder, eolAware, nullptr);

    // The body as a picture of rows of width pixels.
    if (width == 0) return 0;
    const int64_t rowBytes = (width + 7) / 8;
    const int32_t rows = static_cast<int32_t>(std::min<int64_t>(length / rowBytes, 64));
    if (rows == 0) return 0;
    std::vector<uint8_t> picture(body, body + rows * rowBytes);
    TMemoryStream coded;
    bool abort = false;
    int32_t pendingBits = 0;
    uint8_t pendingByte = 0;
    std::vector<uint8_t> reference;
    for (int32_t y = 0; y <= rows; ++y) {
        const uint8_t* row = y < rows ? picture.data() + y * rowBytes : nullptr;
        switch (mode) {
        case kMH:
            if (row) CcittEncodeMHRow(row, width, coded, fillOrder, abort);
            break;
        case kG31D: CcittEncodeG3Row1D(row, width, coded, fillOrder, abort, pendingBits, pendingByte); break;
        case kG32D: CcittEncodeG3Row2D(row, width, coded, fillOrder, abort, reference, pendingBits, pendingByte); break;
        default: CcittEncodeG4Row(row, width, coded, fillOrder, abort, reference, pendingBits, pendingByte); break;
        }
    }
    if (abort) __builtin_trap();
    if (!DecodeRows(mode, coded.Memory(), coded.Size(), width, rows, fillOrder, mode == kG32D, picture.data()))
        __builtin_trap();
    return 0;
}
