// The pixel library's routines with whatever sizes, offsets, rectangles, modes and
// transparencies a caller might hand them: none may read or write outside a bitmap.
#include <cstddef>
#include <cstdint>

#include "effects/gauss_blur.h"
#include "effects/mypix.h"
#include "platform/vcl_bitmap.h"

namespace {
// Turns the input into arguments from front to back. Once the bytes run out every read gives 0, so
// a short input still completes a whole run.
struct TReader {
    const uint8_t* data;
    size_t size;
    uint8_t Byte() { return size ? (--size, *data++) : 0; }
    int32_t Small() { return static_cast<int8_t>(Byte()); }  // -128..127
    // A first byte below 200 takes a second byte as a small number; 200 to 255 picks an extreme
    // without reading more. For example, 204 % 6 is 0 and gives INT32_MIN.
    int32_t Int() {
        const uint8_t kind = Byte();
        if (kind < 200) return Small();
        const int32_t extremes[] = {INT32_MIN, INT32_MAX, INT32_MIN + 1, INT32_MAX - 1, -1000000, 1000000};
        return extremes[kind % 6];
    }
};

// Sides run from 0 to 23, so empty bitmaps occur too. The format is set before the size and the
// rows are then filled from the input.
void Make(TBitmap& b, TReader& r, TPixelFormat format) {
    b.SetPixelFormat(format);
    b.SetSize(r.Byte() % 24, r.Byte() % 24);
    for (int32_t y = 0; y < b.Height(); ++y)
        for (int32_t i = 0; i < b.RowLength(); ++i) b.ScanLine(y)[i] = r.Byte();
}

TPixelFormat Format(uint8_t v) {
    constexpr TPixelFormat formats[] = {pf24bit, pf32bit, pf8bit, pf1bit, pf4bit, pf16bit};
    return formats[v % 6];
}
}  // namespace

// Results are not checked, so a fault shows only as a crash or through a sanitizer. The order of
// reads defines the input layout, and changing it gives saved inputs another meaning.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TReader r{data, size};
    const uint8_t op = r.Byte();
    TBitmap a, b;
    Make(a, r, Format(r.Byte()));
    Make(b, r, Format(r.Byte()));
    Tmypix pix;
    // Half of the byte values leave the tables unbuilt, so the routines run in both states.
    if (r.Byte() & 1) pix.BuildBlendTables();
    const TBlendMode mode = static_cast<TBlendMode>(r.Byte() % 30);
    const int32_t t = r.Small(), x = r.Int(), y = r.Int(), l = r.Int(), top = r.Int(), right = r.Int(), bottom = r.Int();
    switch (op % 20) {
    case 0: pix.CompositeLayer32(a, b, t, x, y, 0, mode, r.Byte() & 1); break;
    case 1: pix.CompositeMaskedPair(a, b, t, x, y, 0, mode, r.Byte() & 1); break;
    case 2: pix.MergeLayer32Into32(a, b, x, y, l, top, t, mode); break;
    case 3: pix.BlendBitmapAt(mode, b, a, x, y, t); break;
    // The opacity goes from -2.56 to 2.54, well outside 0 to 1 on both sides.
    case 4: pix.BlendRectOpacity(mode, b, a, x, y, l, top, right, bottom, t / 50.0); break;
    case 5: pix.CopyRectClipped(b, a, TRect{l, top, right, bottom}, TPoint{x, y}); break;
    case 6: pix.BlendFilteredResult(r.Small() % 30, b, a, l, top, right, bottom, t); break;
    case 7: pix.ApplyWithGradientFade(mode, b, a, t / 40.0, TRect{x, y, r.Int(), r.Int()}, l, top, right, bottom, r.Byte() % 12); break;
    case 8: pix.BlendByColorMask(mode, b, a, TRect{l, top, right, bottom}, x, y, 0, (r.Byte() % 101) / 100.0f, r.Int(), 1); break;
    case 9: pix.InvertRect(a, l, top, right, bottom); break;
    // The remainder keeps its sign, so x % 9 lies in -8..8 and y % 5 in -4..4.
    case 10: pix.Filter3x3Kernel(a, l, top, right, bottom, std::array<int32_t, 9>{t, x % 9, 1, 2, y % 5, 1, 0, -1, 3}, static_cast<uint16_t>(r.Byte()), r.Byte() % 3); break;
    case 11: pix.ResizeBilinear24(a, r.Small(), r.Small()); break;
    case 12: pix.ResizeBilinear32(a, r.Small(), r.Small()); break;
    case 13: pix.ResizeNearest24(a, r.Small(), r.Small()); break;
    // The remainders bring even the extreme coordinates into -63..63, which bounds the stretch.
    case 14: pix.StretchRectInto(r.Byte() & 1, b, a, TRect{l % 64, top % 64, right % 64, bottom % 64}, TRect{x % 64, y % 64, r.Small(), r.Small()}); break;
    case 15: pix.GaussianBlurRect(a, t / 4.0, l, top, right, bottom); break;
    case 16: pix.SetAlphaFromGray(a, b); break;
    case 17:
        pix.AppendAlphaAsRightHalf(a);
        // Works on the bitmap as the append left it, so the two calls must stay in this order.
        pix.SplitRightHalfToAlpha(a);
        break;
    case 18: pix.SplitAlphaToGray24(a, b); break;
    default: pix.MakeRectOpaque(a, l, top, right, bottom); break;
    }
    return 0;
}
