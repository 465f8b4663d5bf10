// A 24-bit picture buffer of the anti-aliased drawing component: rows of blue, green, red
// bytes padded to 32 bits, stored bottom-up and reached through a row table, with a canvas
// for the plain (non-smoothed) figures and copies onto other canvases.
#pragma once

#include <cstdint>

#include "platform/vcl_bitmap.h"
#include "platform/vcl_canvas.h"

// The row layout shared by the fast buffers.
class TFastRGB {
public:
    virtual ~TFastRGB() = default;

    // Pad bytes at the end of each stored row: width mod 4.
    int32_t Gap() const { return fGap; }
    // Bytes per stored row: ((width × 24 + 31) div 32) × 4.
    int32_t RowInc() const { return fRowInc; }
    // RowInc × height.
    int32_t Size() const { return fSize; }
    int32_t Width() const { return fWidth; }
    int32_t Height() const { return fHeight; }
    // Stored row i; row 0 is the bottom row of the picture, so picture row y is
    // Pixels(Height() − 1 − y). nullptr outside the rows.
    virtual uint8_t* Pixels(int32_t i) = 0;

    virtual void SetSize(int32_t width, int32_t height) = 0;
    // The whole buffer 1:1 onto the canvas with its top-left corner at (x, y).
    virtual void Draw(TCanvas& canvas, int32_t x, int32_t y) = 0;
    // The w × h part whose top-left corner is picture pixel (sx, sy) 1:1 to (x, y).
    virtual void DrawRect(TCanvas& canvas, int32_t x, int32_t y, int32_t w, int32_t h, int32_t sx, int32_t sy) = 0;

protected:
    int32_t fGap = 0;
    int32_t fRowInc = 0;
    int32_t fSize = 0;
    int32_t fWidth = 0;
    int32_t fHeight = 0;
};

class TFastBMP : public TFastRGB {
public:
    TFastBMP();

    uint8_t* Pixels(int32_t i) override;
    // The first stored row (the picture's bottom row); nullptr while empty.
    uint8_t* Bits() { return Pixels(0); }

    // Nothing when the size is unchanged; otherwise a new black buffer of that size
    // (negative sizes count as 0).
    void SetSize(int32_t width, int32_t height) override;
    void Draw(TCanvas& canvas, int32_t x, int32_t y) override;
    void DrawRect(TCanvas& canvas, int32_t x, int32_t y, int32_t w, int32_t h, int32_t sx, int32_t sy) override;
    // Takes the bitmap's size and its pixels as 24-bit colours.
    void LoadFromBitmap(TBitmap& bitmap);

    // The drawing surface on the buffer's own memory, for lines and polygons.
    TCanvas& Canvas() { return fBitmap.Canvas(); }

private:
    TBitmap fBitmap;
};
