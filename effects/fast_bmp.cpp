/*
 * Keeps a 24-bit bitmap and its cached size figures in step, and offers its rows counted from the
 * bottom while the bitmap counts from the top. Size changes go through SetSize, which
 * LoadFromBitmap calls before it copies rows. Draw hands the whole area to DrawRect.
 */
#include "effects/fast_bmp.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

TFastBMP::TFastBMP() { fBitmap.SetPixelFormat(pf24bit); }

uint8_t* TFastBMP::Pixels(int32_t i) {
    if (i < 0 || i >= fHeight) return nullptr;
    // With height 10, i = 0 gives ScanLine(9) and i = 9 gives ScanLine(0).
    return fBitmap.ScanLine(fHeight - 1 - i);
}

void TFastBMP::SetSize(int32_t width, int32_t height) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    if (width == fWidth && height == fHeight) return;
    fBitmap.SetSize(width, height);
    fWidth = width;
    fHeight = height;
    // Rounds up to whole 32-bit units: width 5 is 120 bits, 151 / 32 = 4, so 16 bytes, one of them
    // padding.
    fRowInc = static_cast<int32_t>(((static_cast<int64_t>(width) * 24 + 31) / 32) * 4);
    fGap = width % 4;
    fSize = static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(fRowInc) * height, INT32_MAX));
    for (int32_t y = 0; y < height; ++y) std::memset(fBitmap.ScanLine(y), 0, static_cast<size_t>(fRowInc));
}

void TFastBMP::Draw(TCanvas& canvas, int32_t x, int32_t y) { DrawRect(canvas, x, y, fWidth, fHeight, 0, 0); }

void TFastBMP::DrawRect(TCanvas& canvas, int32_t x, int32_t y, int32_t w, int32_t h, int32_t sx, int32_t sy) {
    if (w <= 0 || h <= 0 || fWidth == 0 || fHeight == 0) return;
    canvas.CopyRect(TRect{x, y, x + w, y + h}, fBitmap.Canvas(), TRect{sx, sy, sx + w, sy + h});
}

void TFastBMP::LoadFromBitmap(TBitmap& bitmap) {
    SetSize(bitmap.Width(), bitmap.Height());
    const TPixelFormat format = bitmap.PixelFormat();  // pfDevice rows are 24-bit
    for (int32_t y = 0; y < fHeight; ++y) {
        uint8_t* out = fBitmap.ScanLine(y);
        const uint8_t* in = bitmap.ScanLine(y);
        if (TBitmap::BitsOf(format) == 24) {
            std::memcpy(out, in, static_cast<size_t>(fWidth) * 3);
        } else if (TBitmap::BitsOf(format) == 32) {
            // Only the first three bytes of each 32-bit pixel are kept.
            for (int32_t x = 0; x < fWidth; ++x) std::memcpy(out + 3 * x, in + 4 * x, 3);
        } else {
            TCanvas& canvas = bitmap.Canvas();
            for (int32_t x = 0; x < fWidth; ++x) {
                const TColor c = canvas.Pixels(x, y);
                out[3 * x] = GetBValue(c);
                out[3 * x + 1] = GetGValue(c);
                out[3 * x + 2] = GetRValue(c);
            }
        }
    }
}
