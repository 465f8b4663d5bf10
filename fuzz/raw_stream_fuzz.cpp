// Feeds arbitrary bytes to the raw stream loader of TIEBitmap. A record it accepts must
// give a picture that saves and loads back at the same size; one it refuses must
// leave the picture as it was.
#include <cstddef>
#include <cstdint>
#include <span>

#include "imaging/ie_bitmap.h"
#include "platform/streams.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TIEBitmap bitmap(3, 3, ie8g);
    bitmap.Fill(9);
    if (!bitmap.LoadFromStream(std::span<const uint8_t>(data, size))) {
        if (bitmap.Width() != 3 || bitmap.PixelFormat() != ie8g || bitmap.GetPixel8(2, 2) != 9) __builtin_trap();
        return 0;
    }
    TMemoryStream out;
    bitmap.SaveToStream(out);
    TIEBitmap back;
    out.SetPosition(0);
    if (!back.LoadFromStream(out) || back.Width() != bitmap.Width() || back.Height() != bitmap.Height()) __builtin_trap();
    return 0;
}
