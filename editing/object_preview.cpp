/*
 * Cuts a 24-bit copy of an object into its two halves, fits the colour half to the frame, gives
 * the mask half the resulting size and stacks the two in one picture.
 */
#include "editing/object_preview.h"

#include <cstring>

#include "editing/document.h"
#include "effects/mypix.h"
#include "effects/pixel_access.h"

namespace {

// A picture control of a fixed size that keeps what it is given to show.
class TFixedSink : public TPictureSink {
public:
    TFixedSink(int32_t width, int32_t height) : fWidth(width), fHeight(height) {}
    int32_t ClientWidth() const override { return fWidth; }
    int32_t ClientHeight() const override { return fHeight; }
    void ShowBitmap(const TBitmap&) override {}

private:
    int32_t fWidth, fHeight;
};

// The columns [left, left + width) of a 24-bit picture.
void Columns(const TBitmap& picture, int32_t left, int32_t width, TBitmap& part) {
    // Rows are copied at 3 bytes a pixel, so picture must already be 24-bit and reach left + width
    // columns.
    part.SetPixelFormat(pf24bit);
    part.SetSize(width, picture.Height());
    for (int32_t y = 0; y < picture.Height(); ++y)
        std::memcpy(part.ScanLine(y), picture.ScanLine(y) + static_cast<ptrdiff_t>(left) * 3,
                    static_cast<size_t>(width) * 3);
}

void DrawAt(const TBitmap& picture, TBitmap& target, int32_t top) {
    for (int32_t y = 0; y < picture.Height() && top + y < target.Height(); ++y)
        std::memcpy(target.ScanLine(top + y), picture.ScanLine(y), static_cast<size_t>(picture.Width()) * 3);
}

}  // namespace

void CurrentObjectPreview(const TBitmap& object, int32_t frameWidth, int32_t frameHeight, TColor background,
                          TBitmap& result) {
    // Emptied first so that the early return leaves no old picture; result must therefore not be
    // object itself.
    result.SetSize(0, 0);
    result.SetPixelFormat(pf24bit);
    TBitmap whole;
    whole.Assign(object);
    ConvertPixelFormat(whole, pf24bit);
    // An odd last column is dropped: a width of 7 gives columns 0-2 and 3-5.
    const int32_t w = whole.Width() / 2;
    if (w < 1 || whole.Height() < 1) return;
    TBitmap colour, mask;
    Columns(whole, 0, w, colour);
    Columns(whole, w, w, mask);
    TFixedSink frame(frameWidth, frameHeight);
    PixelLibrary().FitBitmapToControl(frame, colour, 2);
    PixelLibrary().ResizeBilinear24(mask, colour.Width(), colour.Height());
    // Set before the size grows, because the gap rows are not drawn afterwards. A fitted half of
    // 50 x 30 gives 50 x 64: colour in rows 0-29, gap in 30-33, mask in 34-63.
    result.Canvas().Brush.Color = background;
    result.SetSize(colour.Width(), 2 * colour.Height() + 4);
    DrawAt(colour, result, 0);
    DrawAt(mask, result, colour.Height() + 4);
}
