// Row access to bitmaps as device-independent bitmaps of a chosen format: the reader works
// on the bitmap's own rows, the writer on a bottom-up copy that goes back into the bitmap
// when the writer is released.
#pragma once

#include <cstdint>
#include <vector>

#include "imaging/dib_bitmap.h"
#include "platform/vcl_bitmap.h"

// Bytes of a row of width pixels at bits per pixel, padded to alignment bits.
constexpr int32_t AlignedRowBytes(int32_t width, int32_t bits, int32_t alignment) {
    return static_cast<int32_t>(((static_cast<int64_t>(width) * bits + alignment - 1) & ~static_cast<int64_t>(alignment - 1)) >> 3);
}

// The header of bitmap as a DIB of format (1, 4, 8 or 24 bits, else "Unsupported
// PixelFormat"); a bitmap without picture raises "Bitmap image is not valid".
void FillBitmapInfoHeader(const TBitmap& bitmap, TBitmapInfoHeader& header, TPixelFormat format);

class TDIB {
public:
    TDIB(TBitmap& bitmap, TPixelFormat format) : fBitmap(bitmap), fPixelFormat(format) {}
    virtual ~TDIB() = default;
    virtual uint8_t* GetRow(int32_t row) = 0;

protected:
    TBitmap& fBitmap;
    TPixelFormat fPixelFormat;
};

// Switches the bitmap to the format (24 bits keeps the colours) and gives its own rows.
class TDIBReader : public TDIB {
public:
    TDIBReader(TBitmap& bitmap, TPixelFormat format);
    uint8_t* GetRow(int32_t row) override { return fBitmap.ScanLine(row); }
};

class TDIBWriter : public TDIB {
public:
    TDIBWriter(TBitmap& bitmap, TPixelFormat format) : TDIB(bitmap, format) {}
    ~TDIBWriter() override;
    TDIBWriter(const TDIBWriter&) = delete;
    TDIBWriter& operator=(const TDIBWriter&) = delete;
    // Row 0 is the top row; the copy is built on first use.
    uint8_t* GetRow(int32_t row) override;
    const TBitmapInfoHeader& Header() const { return fHeader; }
    const std::vector<uint8_t>& Bits() const { return fBits; }

private:
    void BuildDIB();
    void WriteBackDIB();

    TBitmapInfoHeader fHeader;
    std::vector<TPaletteEntry> fColors;
    std::vector<uint8_t> fBits;
    bool fBuilt = false;
};
