// Two small image buffers beside TIEBitmap. TIEDibbitmap is the device-independent bitmap
// that video frames and packed DIBs are drawn into before they are copied into a TIEBitmap;
// here it is plain memory with the same bottom-up row layout and header. TIEWorkBitmap is a
// scratch buffer of rows that the resampler and the skew detection keep intermediate data in.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "imaging/ie_bitmap.h"
#include "imaging/ie_types.h"
#include "platform/object.h"

#pragma pack(push, 1)
// The 40-byte header of a device-independent bitmap, little-endian fields as stored.
struct TBitmapInfoHeader {
    uint32_t biSize = 40;
    int32_t biWidth = 0;
    int32_t biHeight = 0;  // positive: rows bottom-up
    uint16_t biPlanes = 1;
    uint16_t biBitCount = 0;
    uint32_t biCompression = 0;  // BI_RGB
    uint32_t biSizeImage = 0;
    int32_t biXPelsPerMeter = 0;
    int32_t biYPelsPerMeter = 0;
    uint32_t biClrUsed = 0;
    uint32_t biClrImportant = 0;
};

// A colour-table entry: blue, green, red, reserved.
struct TRGBQuad {
    uint8_t rgbBlue = 0;
    uint8_t rgbGreen = 0;
    uint8_t rgbRed = 0;
    uint8_t rgbReserved = 0;
};

// A header followed by the two entries of a 1-bit colour table, black and white.
struct TBitmapInfo2 {
    TBitmapInfoHeader bmiHeader;
    TRGBQuad bmiColors[2] = {{0, 0, 0, 0}, {255, 255, 255, 0}};
};
#pragma pack(pop)

static_assert(sizeof(TBitmapInfoHeader) == 40);
static_assert(sizeof(TBitmapInfo2) == 48);

// A 1-bit or 24-bit bottom-up bitmap in one block, zero-filled when allocated.
class TIEDibbitmap : public TIEBaseBitmap {
public:
    TIEDibbitmap() = default;
    ~TIEDibbitmap() override;
    TIEDibbitmap(const TIEDibbitmap&) = delete;
    TIEDibbitmap& operator=(const TIEDibbitmap&) = delete;

    // Row y (0 the top row) lies at Bits + RowLength * (Height - y - 1); no range check.
    uint8_t* GetScanline(int32_t row) override {
        return fBits + static_cast<int64_t>(fRowLength) * (static_cast<int64_t>(fHeight) - row - 1);
    }
    int32_t GetBitCount() override { return fBitCount; }
    int32_t GetHeight() override { return fHeight; }
    int32_t GetWidth() override { return fWidth; }
    // ie1g for 1 bit, ie24RGB for 24 bits, ieNoPixels otherwise.
    TIEPixelKind GetPixelFormat() override;
    int32_t GetRowLen() override { return fRowLength; }
    // No palette: always black, nothing stored, length 0.
    TBGRTriple GetPaletteColor(int32_t) override { return TBGRTriple{}; }
    void SetPaletteColor(int32_t, const TBGRTriple&) override {}
    int32_t GetPaletteLength() override { return 0; }
    // ie1g and ie24RGB only; false for every other format, leaving the bitmap as it was.
    bool Allocate(int32_t width, int32_t height, TIEPixelKind format) override;
    // A copy of another TIEDibbitmap (an empty source empties this one); other sources are
    // ignored.
    void Assign(TObject* source) override;
    void CopyPaletteTo(TIEBaseBitmap*) override {}

    // Frees the old pixels and makes zeroed ones of the size and bit count (1, 4, 8, 16, 24
    // or 32). A size that is not positive, another bit count or a block the header cannot
    // describe (4 GiB or more) fails with the old pixels kept; when memory cannot be had the
    // bitmap is left empty.
    [[nodiscard]] bool AllocateDIB(int32_t width, int32_t height, int32_t bitCount);
    void FreeDIB();

    int32_t Width() const { return fWidth; }
    int32_t Height() const { return fHeight; }
    int32_t BitCount() const { return fBitCount; }
    int32_t RowLength() const { return fRowLength; }
    uint8_t* Bits() { return fBits; }
    // The header (with the black and white colour table) describing the pixels.
    const TBitmapInfo2& BitmapInfo() const { return fBitmapInfo; }

private:
    int32_t fWidth = 0;
    int32_t fHeight = 0;
    int32_t fBitCount = 0;
    int32_t fRowLength = 0;
    uint8_t* fBits = nullptr;
    TBitmapInfo2 fBitmapInfo;
};

// Rows of a chosen bit count, bottom-up like a DIB. The block comes zero-filled from the
// C allocator (large blocks as fresh pages, so the zeroing costs nothing).
class TIEWorkBitmap : public TObject {
public:
    TIEWorkBitmap() = default;
    // Allocates when width and height are positive.
    TIEWorkBitmap(int32_t width, int32_t height, int32_t bitsPerPixel);
    ~TIEWorkBitmap() override { Free(); }
    TIEWorkBitmap(const TIEWorkBitmap&) = delete;
    TIEWorkBitmap& operator=(const TIEWorkBitmap&) = delete;

    // Nothing when the three values are unchanged and the block is there; otherwise a new
    // block. Bits() stays nullptr when the block cannot be had or the size is not positive;
    // callers must not use such a buffer.
    void Allocate(int32_t width, int32_t height, int32_t bitsPerPixel);
    // Releases the block and zeroes all five fields.
    void Free();

    uint8_t* GetRow(int32_t y) {
        return fBits + static_cast<int64_t>(fRowLength) * (static_cast<int64_t>(fHeight) - y - 1);
    }
    uint8_t* PixelAddress8(int32_t y, int32_t x) { return GetRow(y) + x; }
    uint8_t* PixelAddress32(int32_t y, int32_t x) { return GetRow(y) + static_cast<int64_t>(x) * 4; }

    int32_t Width() const { return fWidth; }
    int32_t Height() const { return fHeight; }
    int32_t BitsPerPixel() const { return fBitsPerPixel; }
    int32_t RowLength() const { return fRowLength; }
    uint8_t* Bits() { return fBits; }

private:
    int32_t fWidth = 0;
    int32_t fHeight = 0;
    int32_t fBitsPerPixel = 0;
    int32_t fRowLength = 0;
    uint8_t* fBits = nullptr;
};
