// TIEMask: a one-channel mask of 1 or 8 bits per pixel with the bounding box of its selected
// pixels and a flag saying every pixel is fully selected. It is the selection that limits a
// processing operation and carries the result back, the transparency the format readers
// fill, and the work buffer of the gray and 1-bit resamplers.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>

#include "imaging/dib_bitmap.h"
#include "platform/geometry.h"
#include "platform/object.h"

class TIEBitmap;

// FillPolygons splits its point list at points whose x is this marker.
constexpr int32_t kPolygonSeparator = 0xFFFFF;

class TIEMask : public TObject {
public:
    static constexpr int32_t MaxInt = std::numeric_limits<int32_t>::max();

    TIEMask() = default;
    ~TIEMask() override = default;
    TIEMask(const TIEMask&) = delete;
    TIEMask& operator=(const TIEMask&) = delete;

    // Zeroed storage of the size and depth (1 or 8; another depth throws Exception), an
    // empty box, Full false. A size that is not positive leaves no bits. Throws
    // EOutOfMemory when the storage cannot be had.
    void AllocateBits(int32_t width, int32_t height, int32_t bitsPerPixel);
    // Frees the bits; size, depth and row length become 0; the box is kept.
    void FreeBits();
    // New zeroed storage of the new size and the same depth keeping the overlapping top-left
    // pixels; a non-empty box is clipped to the new size.
    void Resize(int32_t newWidth, int32_t newHeight);

    // Nothing outside the mask. A non-zero value grows the box; 1-bit masks set the bit for
    // a non-zero value, 8-bit masks store the value (limited to 0..255).
    void SetPixel(int32_t x, int32_t y, int32_t value);
    // 0 outside; the byte of an 8-bit mask; for a 1-bit mask 0 or the bit's weight in its
    // byte (128 for the first pixel of a byte down to 1). Compare with 0.
    int32_t GetPixel(int32_t x, int32_t y) const;
    bool IsPointInside(int32_t x, int32_t y) const { return GetPixel(x, y) != 0; }
    // Row y (0 the top row); rows lie bottom-up. No range check.
    uint8_t* GetScanline(int32_t y) {
        return fBits.get() + static_cast<int64_t>(fRowLen) * (static_cast<int64_t>(fHeight) - y - 1);
    }
    const uint8_t* GetScanline(int32_t y) const { return const_cast<TIEMask*>(this)->GetScanline(y); }

    // Writes value over x1..x2 of row y, x1 and x2 first limited to the mask; a row outside
    // the mask writes nothing. 1-bit masks: value 1 sets the bits, any other clears them.
    // Returns the number of pixels written. The box is not touched.
    int32_t SetSpan(int32_t value, int32_t x1, int32_t y, int32_t x2);
    // Every byte (padding included) takes value; Full becomes value = 255. The box is not
    // touched.
    void Fill(uint8_t value);
    // Fill(0) and an empty box.
    void Clear();
    bool IsEmpty() const { return fX1 == MaxInt; }
    // The box from the selected pixels (empty when there are none).
    void SyncBoundingBox();
    // Full from the pixels (padding not looked at).
    void SyncFullFlag();

    // Fills a polygon (closed, even-odd rule, whole scanlines: the right and bottom edges
    // are exclusive) with value. Any coordinates are accepted: only rows and columns inside
    // the mask are written. A non-zero value grows the box by the vertices; when nothing is
    // written the box stays as it was.
    void FillPolygon(int32_t value, const TPoint* points, int32_t count);
    // Several polygons separated by points whose x is kPolygonSeparator, then SyncFullFlag.
    void FillPolygons(int32_t value, const TPoint* points, int32_t count);
    // Moves the box content by dx, dy. With clipContent what leaves the mask is dropped;
    // without it dx and dy are limited so that the box stays inside, and the caller gets the
    // limited values back.
    void Offset(int32_t& dx, int32_t& dy, bool clipContent);

    int32_t Width() const { return fWidth; }
    int32_t Height() const { return fHeight; }
    int32_t BitsPerPixel() const { return fBitsPerPixel; }
    int32_t RowLen() const { return fRowLen; }
    uint8_t* Bits() { return fBits.get(); }
    int32_t X1() const { return fX1; }
    int32_t Y1() const { return fY1; }
    int32_t X2() const { return fX2; }
    int32_t Y2() const { return fY2; }
    void SetX1(int32_t value) { fX1 = value; }
    void SetY1(int32_t value) { fY1 = value; }
    void SetX2(int32_t value) { fX2 = value; }
    void SetY2(int32_t value) { fY2 = value; }
    bool Full() const { return fFull; }
    void SetFull(bool value) { fFull = value; }
    // The header for drawing a 1-bit mask (width and height are filled in at drawing time).
    const TBitmapInfo2& DibHeader() const { return fDibHeader; }

private:
    struct TCFree {
        void operator()(uint8_t* p) const { std::free(p); }
    };
    using TBlock = std::unique_ptr<uint8_t, TCFree>;

    static TBlock AllocateBlock(int32_t width, int32_t height, int32_t bitsPerPixel, int32_t& rowLen);
    void EmptyBox() {
        fX1 = MaxInt;
        fY1 = MaxInt;
        fX2 = 0;
        fY2 = 0;
    }
    // Full after a write that leaves the written pixels selected or not.
    void NoteWrite(bool keepsSelected) { fFull = fFull && keepsSelected; }

    int32_t fWidth = 0;
    int32_t fHeight = 0;
    int32_t fBitsPerPixel = 0;
    int32_t fRowLen = 0;
    TBlock fBits;
    int32_t fX1 = MaxInt;
    int32_t fY1 = MaxInt;
    int32_t fX2 = 0;
    int32_t fY2 = 0;
    TBitmapInfo2 fDibHeader = [] {
        TBitmapInfo2 h;
        h.bmiHeader.biBitCount = 1;
        return h;
    }();
    bool fFull = false;
};

// Copies the selected pixels of the mask's box from source to dest: a 1-bit mask copies
// each selected pixel, an 8-bit mask blends ie24RGB and ie8g pixels by its value
// (d + floor((s - d) * m / 256)) and copies the pixels of other formats where it is not 0.
// Both pictures must have the same pixel format (or both 8 bits per pixel); otherwise
// nothing is copied. With sourceIsBoxCopy (destIsBoxCopy) the picture holds only the box,
// its pixel (0, 0) being box pixel (X1, Y1). The area is limited to both pictures. With
// copyAlpha the alpha channel follows through CopyAlphaThroughMask.
void CopyThroughMask(TIEMask& mask, TIEBitmap& dest, TIEBitmap& source, bool copyAlpha, bool sourceIsBoxCopy,
                     bool destIsBoxCopy);
// Over the same area, dest's alpha channel (created when missing) takes for a selected pixel
// the source alpha limited to the mask value (255 for a 1-bit mask), and 0 for a pixel that
// is not selected; a source without alpha counts as 255. Clears the alpha channel's Full.
void CopyAlphaThroughMask(TIEMask& mask, TIEBitmap& dest, TIEBitmap& source, bool sourceIsBoxCopy, bool destIsBoxCopy);
