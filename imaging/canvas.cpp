/*
 * Paints a rectangle of a bitmap in one colour and changes the canvas size of the component's
 * picture. FillArea clips the area and writes the pixels; Fill reaches it through ProcessArea,
 * which hands over the working bitmap and the bounds. ImageResize works on the component's own
 * bitmap and saves the undo state before its first change to the pixels.
 */
#include "imaging/canvas.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "imaging/ie_bitmap.h"
#include "imaging/proc_area.h"
#include "imaging/rotate.h"
#include "platform/arith.h"

void FillArea(TIEBitmap& bitmap, int32_t x1, int32_t y1, TObject* sender, const TIEProgressEvent& onProgress,
              const TBGRTriple& colour, int32_t x2, int32_t y2) {
    const TIEPixelKind kind = bitmap.PixelFormat();
    if (bitmap.IsEmpty() || (kind != ie24RGB && kind != ie1g)) return;
    // An area that starts left of or above the picture is filled from its edge.
    x1 = std::max(x1, 0);
    y1 = std::max(y1, 0);
    x2 = std::min(x2, bitmap.Width());
    y2 = std::min(y2, bitmap.Height());
    // Past this point the area has at least one row and column, so the progress divisor below is
    // at least 0.5, even for a single row.
    if (x1 >= x2 || y1 >= y2) return;
    const int32_t lastRow = y2 - 1;
    if (kind == ie24RGB) {
        const double per = 100.0 / (lastRow - y1 + 0.5);
        for (int32_t y = y1; y < y2; ++y) {
            TBGRTriple* row = reinterpret_cast<TBGRTriple*>(bitmap.GetScanline(y));
            std::fill(row + x1, row + x2, colour);
            if (onProgress) onProgress(sender, WorkProgress(Trunc((y - y1 + 1) * per)));
        }
    } else {
        const bool white = colour.rgbtRed != 0;
        for (int32_t y = y1; y < y2; ++y) {
            uint8_t* row = bitmap.GetScanline(y);
            int32_t x = x1;
            // Single bits up to a byte boundary, then whole bytes, then the remaining bits: for
            // columns 3 to 20 (x2 = 21), 3..7 go singly, 8..15 as one byte, 16..20 singly.
            for (; x < x2 && (x & 7) != 0; ++x) SetBitAt(row, x, white);
            if (x + 8 <= x2) {
                std::memset(row + (x >> 3), white ? 0xFF : 0, static_cast<size_t>((x2 - x) >> 3));
                x += ((x2 - x) >> 3) << 3;
            }
            for (; x < x2; ++x) SetBitAt(row, x, white);
        }
    }
    bitmap.SetFull(false);
}

// ---------------------------------------------------------------------------------------
// Canvas operations of the processing component

void TImvoraProc::ImageResize(int32_t newWidth, int32_t newHeight, uint8_t horizAlign, uint8_t vertAlign,
                              int32_t fillAlpha) {
    if (!PrepareImage({})) return;
    TIEBitmap& image = *IEBitmap();
    // A negative size is no size: it would reach the buffer as a huge one.
    if (newWidth <= 0 || newHeight <= 0) return;
    // Leaving before the undo save keeps a call that changes nothing from adding an undo step.
    if (newWidth == image.Width() && newHeight == image.Height()) return;
    if (AutoUndo())
        SaveUndoCaptioned("ImageResize " + std::to_string(newWidth) + "," + std::to_string(newHeight), usImage);
    // A picture of one pixel takes the background colour, so its old colour is not carried into
    // the new canvas.
    if (image.Width() < 2 && image.Height() < 2) image.Fill(static_cast<double>(GetBackground()));
    // Called for its effect: the channel must exist before Resize for the added area to take
    // fillAlpha.
    if (fillAlpha < 255) image.GetAlphaChannel();
    image.Resize(newWidth, newHeight, static_cast<double>(GetBackground()), std::clamp(fillAlpha, 0, 255), horizAlign,
                 vertAlign);
    Update();
    DoFinishWork();
}

void TImvoraProc::Fill(const TBGRTriple& colour) {
    // The lambda holds colour by reference, so it must run before Fill returns.
    ProcessArea(*this, {}, "Fill", [this, &colour](TIEBitmap& work, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
        FillArea(work, x1, y1, this, OnProgress, colour, x2, y2);
    });
}
