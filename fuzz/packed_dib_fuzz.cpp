// Feeds arbitrary bytes to the packed DIB decoder as a whole block, and split into a header
// block and a separate pixel buffer at a point the first byte chooses (the FourCC frames
// come that way). A block that decodes must give a picture of the header's size; one that
// is refused must leave the picture as it was. Decoded 24-bit and 1-bit pictures are
// written as packed DIBs again and must decode to the same pixels.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "fuzz/fuzz_support.h"
#include "imaging/dib_decode.h"
#include "imaging/ie_bitmap.h"
#include "imaging/packed_dib.h"

namespace {

void Check(std::span<const uint8_t> dib, std::span<const uint8_t> bits) {
    TIEBitmap bitmap(2, 2, ie8g);
    bitmap.Fill(7);
    const int32_t result = PackedDIBToIEBitmap(dib, &bitmap, bits);
    if (result == 0) {
        if (bitmap.Width() != 2 || bitmap.PixelFormat() != ie8g || bitmap.GetPixel8(1, 1) != 7) __builtin_trap();
        return;
    }
    int32_t width, height;
    std::memcpy(&width, dib.data() + 4, 4);
    std::memcpy(&height, dib.data() + 8, 4);
    if (bitmap.Width() != width || bitmap.Height() != (height < 0 ? -height : height)) __builtin_trap();
    if (static_cast<int64_t>(width) * bitmap.Height() > 1 << 20) return;
    const TPackedDIB again = _CopyBitmaptoDIBEx(bitmap, 0, 0, 0, 0, 96, 96);
    TIEBitmap back;
    if (PackedDIBToIEBitmap(again, &back) == 0) __builtin_trap();
    if (!SamePixels(back, bitmap)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const std::span<const uint8_t> all(data + 1, size - 1);
    Check(all, {});
    const size_t split = std::min<size_t>(all.size(), 40 + data[0] * 4);
    Check(all.first(split), all.subspan(split));
    return 0;
}
