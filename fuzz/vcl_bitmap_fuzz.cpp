// Feeds arbitrary bytes to the BMP file form of the VCL bitmap stand-in. A file it accepts
// is written again and must read back to the same rows and colour table; a file it refuses
// must leave the bitmap as it was.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/exception.h"
#include "platform/streams.h"
#include "platform/vcl_bitmap.h"

namespace {
bool SameRows(const TBitmap& a, const TBitmap& b) {
    if (a.Width() != b.Width() || a.Height() != b.Height() || a.PixelFormat() != b.PixelFormat()) return false;
    for (int32_t y = 0; y < a.Height() && a.RowLength() > 0; ++y)
        if (std::memcmp(a.ScanLine(y), b.ScanLine(y), static_cast<size_t>(a.RowLength())) != 0) return false;
    for (int32_t i = 0; i < a.PaletteLength(); ++i)
        if (!(a.PaletteEntry(i) == b.PaletteEntry(i))) return false;
    return true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TMemoryStream in;
    in.WriteBuffer(data, static_cast<int64_t>(size));
    in.SetPosition(0);
    TBitmap bitmap;
    bitmap.SetPixelFormat(pf24bit);
    bitmap.SetSize(3, 2);
    bitmap.ScanLine(1)[4] = 77;
    try {
        bitmap.LoadFromStream(in);
    } catch (const EInvalidGraphic&) {
        if (bitmap.Width() != 3 || bitmap.ScanLine(1)[4] != 77) std::abort();
        return 0;
    }
    TMemoryStream out;
    bitmap.SaveToStream(out);
    out.SetPosition(0);
    TBitmap back;
    back.LoadFromStream(out);
    if (!SameRows(bitmap, back)) std::abort();
    return 0;
}
