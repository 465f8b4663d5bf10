/*
 * Allocates, copies and releases the pixel blocks of two bitmap buffers. Both obtain the row
 * length from CalcRowLength, take one zero-filled block from calloc and return it with free, so
 * each object owns its block alone. TIEDibbitmap also keeps a DIB header in step with each new
 * block and reports failure through its result. TIEWorkBitmap has no header and returns nothing
 * from Allocate, so its callers test Bits().
 */
#include "imaging/dib_bitmap.h"

#include <cstring>
#include <limits>

namespace {
// Row length and block size for a bitmap, or false when they do not fit the 32-bit fields
// (row length, and the header's image size) that describe it.
bool BlockSizeFor(int32_t width, int32_t height, int32_t bitCount, int32_t& rowLength, int64_t& size) {
    const int64_t row = CalcRowLength(width, bitCount, 32);
    if (row <= 0 || row > std::numeric_limits<int32_t>::max()) return false;
    size = row * height;
    // The image size must fit biSizeImage: 32768 x 32768 at 32 bits has rows of 131072 bytes and
    // needs 2^32, one too many, while a height of 32767 still fits.
    if (size / height != row || size > std::numeric_limits<uint32_t>::max()) return false;
    rowLength = static_cast<int32_t>(row);
    return true;
}
}  // namespace

// ---------------------------------------------------------------------------------------
// TIEDibbitmap

TIEDibbitmap::~TIEDibbitmap() { FreeDIB(); }

TIEPixelKind TIEDibbitmap::GetPixelFormat() {
    switch (fBitCount) {
    case 1: return ie1g;
    case 24: return ie24RGB;
    default: return ieNoPixels;
    }
}

bool TIEDibbitmap::AllocateDIB(int32_t width, int32_t height, int32_t bitCount) {
    if (width <= 0 || height <= 0) return false;
    switch (bitCount) {
    case 1: case 4: case 8: case 16: case 24: case 32: break;
    default: return false;
    }
    int32_t rowLength = 0;
    int64_t size = 0;
    if (!BlockSizeFor(width, height, bitCount, rowLength, size)) return false;
    // Freed only after every argument check has passed, and before the new block is requested, so
    // the two never take up memory together.
    FreeDIB();
    auto* bits = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(size), 1));
    if (!bits) return false;
    fBits = bits;
    fWidth = width;
    fHeight = height;
    fBitCount = bitCount;
    fRowLength = rowLength;
    TBitmapInfoHeader& h = fBitmapInfo.bmiHeader;
    h.biBitCount = static_cast<uint16_t>(bitCount);
    h.biWidth = width;
    h.biHeight = height;
    h.biSizeImage = static_cast<uint32_t>(size);
    return true;
}

void TIEDibbitmap::FreeDIB() {
    std::free(fBits);
    fBits = nullptr;
    fWidth = 0;
    fHeight = 0;
    fBitCount = 0;
    fRowLength = 0;
}

bool TIEDibbitmap::Allocate(int32_t width, int32_t height, TIEPixelKind format) {
    switch (format) {
    case ie1g: return AllocateDIB(width, height, 1);
    case ie24RGB: return AllocateDIB(width, height, 24);
    default: return false;
    }
}

void TIEDibbitmap::Assign(TObject* source) {
    auto* src = dynamic_cast<TIEDibbitmap*>(source);
    // The cast gives null for a null source or another type. Copying from itself must stop here,
    // since AllocateDIB would free the pixels about to be read.
    if (!src || src == this) return;
    // An empty source would fail the allocation and leave nothing sensible to copy: the copy
    // of an empty bitmap is empty.
    if (!src->fBits || !AllocateDIB(src->fWidth, src->fHeight, src->fBitCount)) {
        FreeDIB();
        return;
    }
    // Equal width and bit count give equal row lengths, so one copy covers all rows with their
    // padding.
    std::memcpy(fBits, src->fBits, static_cast<size_t>(static_cast<int64_t>(fRowLength) * fHeight));
}

// ---------------------------------------------------------------------------------------
// TIEWorkBitmap

TIEWorkBitmap::TIEWorkBitmap(int32_t width, int32_t height, int32_t bitsPerPixel) {
    if (width > 0 && height > 0) Allocate(width, height, bitsPerPixel);
}

void TIEWorkBitmap::Allocate(int32_t width, int32_t height, int32_t bitsPerPixel) {
    // A block that is kept is not cleared again: it still holds the rows of its previous use.
    if (fBits && width == fWidth && height == fHeight && bitsPerPixel == fBitsPerPixel) return;
    Free();
    // Stored before the checks, so a buffer without a block can still report a size; the test of
    // fBits above lets a repeated call try again.
    fWidth = width;
    fHeight = height;
    fBitsPerPixel = bitsPerPixel;
    if (width <= 0 || height <= 0 || bitsPerPixel <= 0) return;
    const int64_t row = CalcRowLength(width, bitsPerPixel, 32);
    if (row <= 0 || row > std::numeric_limits<int32_t>::max()) return;
    fRowLength = static_cast<int32_t>(row);
    const int64_t size = row * height;  // below 2^31 * 2^31: no overflow in 64 bits
    fBits = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(size), 1));
}

void TIEWorkBitmap::Free() {
    std::free(fBits);
    fBits = nullptr;
    fWidth = 0;
    fHeight = 0;
    fBitsPerPixel = 0;
    fRowLength = 0;
}
