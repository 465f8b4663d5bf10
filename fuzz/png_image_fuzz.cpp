// Feeds arbitrary bytes to the editor's PNG picture, with palettes expanded and kept. A file
// it refuses raises EInvalidGraphic; one it reads goes to a bitmap, back into a picture, is
// saved and must read back with the same rows.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "io/png_image.h"
#include "platform/exception.h"
#include "platform/streams.h"
#include "platform/vcl_bitmap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (bool expand : {true, false}) {
        TMemoryStream in;
        in.WriteBuffer(data, static_cast<int64_t>(size));
        in.SetPosition(0);
        TPngImage image;
        image.ExpandToRGB = expand;
        try {
            image.LoadFromStream(in);
        } catch (const EInvalidGraphic&) {
            continue;
        }
        if (static_cast<int64_t>(image.RowBytes) * image.Height != static_cast<int64_t>(image.Pixels.size()))
            __builtin_trap();
        if (static_cast<int64_t>(image.Width) * image.Height > (1 << 16) || image.Channels == 2) continue;
        TBitmap bitmap;
        image.CopyToBitmap(bitmap, 0, 0);
        TPngImage copy;
        copy.AssignBitmap(bitmap);
        TMemoryStream out;
        copy.SaveToStream(out);
        out.SetPosition(0);
        TPngImage back;
        back.ExpandToRGB = false;  // grey and palette copies stay as they were written
        back.LoadFromStream(out);
        if (back.Pixels.size() != copy.Pixels.size()) __builtin_trap();
        // Alpha comes back inverted (the transparency byte), the colours as they were.
        for (size_t i = 0; i < back.Pixels.size(); ++i) {
            const bool alpha = copy.Channels == 4 && i % 4 == 3;
            if (back.Pixels[i] != (alpha ? 255 - copy.Pixels[i] : copy.Pixels[i])) __builtin_trap();
        }
    }
    return 0;
}
