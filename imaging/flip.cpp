/*
 * Mirrors pictures in place and permutes the three bytes of ie24RGB pixels. FlipIEBitmap turns
 * away pictures without pixels, then sends the picture and its separate alpha channel through the
 * same FlipPixels, so that the two stay in register. A horizontal flip hands each row to
 * MirrorRow, while a vertical one swaps whole rows from both ends towards the middle. Channel
 * reordering stands apart: it works out a byte map once and applies it to every pixel.
 */
#include "imaging/flip.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

#include "imaging/ie_bitmap.h"
#include "imaging/rotate.h"
#include "platform/arith.h"

namespace {

// Works in place. scratch is used by the 1-bit branch alone and comes from the caller so that one
// allocation serves all rows. Other depths need whole bytes per pixel, at most 8, the size of
// pixel.
void MirrorRow(uint8_t* row, int32_t width, int32_t bitCount, std::vector<uint8_t>& scratch) {
    if (bitCount == 1) {
        // Bit by bit, so that the padding bits of the last byte stay out of the picture
        // whatever the width.
        const int32_t bytes = (width + 7) / 8;
        scratch.assign(static_cast<size_t>(bytes), 0);
        for (int32_t x = 0; x < width; ++x)
            if (GetBitAt(row, x)) SetBitAt(scratch.data(), width - 1 - x, true);
        std::memcpy(row, scratch.data(), static_cast<size_t>(bytes));
        return;
    }
    const int32_t bpp = bitCount / 8;
    uint8_t* l = row;
    uint8_t* r = row + static_cast<int64_t>(width - 1) * bpp;
    uint8_t pixel[8];
    // With an odd width both pointers meet on the middle pixel, which stays: at width 5 the pairs
    // are 0 and 4, then 1 and 3.
    for (; l < r; l += bpp, r -= bpp) {
        std::memcpy(pixel, l, static_cast<size_t>(bpp));
        std::memcpy(l, r, static_cast<size_t>(bpp));
        std::memcpy(r, pixel, static_cast<size_t>(bpp));
    }
}

void FlipPixels(TIEBitmap& bitmap, TIEFlipDirection direction) {
    const int32_t width = bitmap.Width(), height = bitmap.Height(), bitCount = bitmap.BitCount();
    if (bitmap.IsEmpty() || bitCount == 0) return;
    if (direction == fdHorizontal) {
        std::vector<uint8_t> scratch;
        for (int32_t y = 0; y < height; ++y) MirrorRow(bitmap.GetScanline(y), width, bitCount, scratch);
        return;
    }
    // Rows are exchanged whole, padding included; both stay valid together even when the
    // picture keeps them in a file.
    const size_t bytes = static_cast<size_t>(bitmap.RowLength());
    std::vector<uint8_t> parked(bytes);
    // Half the height is enough, since each step settles two rows; the middle row of an odd height
    // stays put.
    for (int32_t y = 0; y < height / 2; ++y) {
        uint8_t* top = bitmap.PinScanline(y);
        uint8_t* bottom = bitmap.GetScanline(height - 1 - y);
        std::memcpy(parked.data(), top, bytes);
        std::memcpy(top, bottom, bytes);
        std::memcpy(bottom, parked.data(), bytes);
        bitmap.UnpinScanline(y);
    }
}

}  // namespace

void FlipIEBitmap(TIEBitmap& bitmap, TIEFlipDirection direction) {
    if (bitmap.IsEmpty() || bitmap.PixelFormat() == ieNoPixels) return;
    FlipPixels(bitmap, direction);
    if (bitmap.HasAlphaChannel() && !bitmap.IsAlpha()) FlipPixels(*bitmap.GetAlphaChannel(), direction);
}

void ReorderRGBChannels(TIEBitmap& bitmap, const std::string& order, TObject* sender,
                        const TIEProgressEvent& onProgress) {
    if (bitmap.PixelFormat() != ie24RGB || bitmap.IsEmpty() || order.size() < 3) return;
    // The whole order is checked before any pixel is touched, so a bad letter cannot leave the
    // picture partly converted.
    int32_t source[3];
    for (int k = 0; k < 3; ++k) {
        switch (std::toupper(static_cast<unsigned char>(order[static_cast<size_t>(k)]))) {
        case 'B': source[k] = 0; break;
        case 'G': source[k] = 1; break;
        case 'R': source[k] = 2; break;
        default: return;
        }
    }
    const int32_t width = bitmap.Width(), height = bitmap.Height();
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* p = bitmap.GetScanline(y);
        for (int32_t x = 0; x < width; ++x, p += 3) {
            // The old bytes are saved first because writing p[0] would spoil a later read. With
            // "RGB" the map is 2, 1, 0 and the bytes 10, 20, 30 become 30, 20, 10.
            const uint8_t v[3] = {p[0], p[1], p[2]};
            p[0] = v[source[0]];
            p[1] = v[source[1]];
            p[2] = v[source[2]];
        }
        if (onProgress) onProgress(sender, WorkProgress(Trunc(static_cast<double>(y) / height * 100)));
    }
}
