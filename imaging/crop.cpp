/*
 * Cuts a picture down, or extends its canvas, to a rectangle with inclusive corners, finds the box
 * of non-zero alpha, and clears alpha along curved corners. Cropping builds the new picture and
 * its mask as separate bitmaps filled with background or zero alpha, copies the overlapping part
 * over, and then installs both. The component methods wrap this with the undo entry, the update
 * and the end-of-work call. Cropping to the alpha box feeds the measured box into the ordinary
 * crop, so both share one path.
 */
#include "imaging/crop.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "imaging/ie_bitmap.h"
#include "imaging/imvora_proc.h"
#include "imaging/rotate.h"
#include "imaging/work_rows.h"
#include "platform/arith.h"

// The box has inclusive edges: a mask whose non-zero columns run from 3 to 6 gives Left 3 and
// Right 6. Without a separate mask it is the whole picture. If the mask is zero throughout, Right
// stays at -1, below Left, which CropToAlphaBox takes as "nothing visible".
void GetAlphaBoundingBox(TIEBitmap& bitmap, TRect& rect) {
    const int32_t width = bitmap.Width(), height = bitmap.Height();
    rect = TRect{0, 0, width - 1, height - 1};
    if (!bitmap.HasAlphaChannel() || bitmap.IsAlpha()) return;
    TIEBitmap& alpha = *bitmap.GetAlphaChannel();
    const int32_t w = std::min(width, alpha.Width()), h = std::min(height, alpha.Height());
    // Starts inside out, so that the first row with a non-zero value sets all four edges.
    rect = TRect{width, height, -1, -1};
    TIEAccessScope readOnly(alpha, AccessRead);
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* row = alpha.GetScanline(y);
        int32_t first = 0;
        while (first < w && row[first] == 0) ++first;
        if (first == w) continue;
        // The scan from the right needs no bound, because row[first] is known to be non-zero and
        // stops it.
        int32_t last = w - 1;
        while (row[last] == 0) --last;
        rect.Left = std::min(rect.Left, first);
        rect.Right = std::max(rect.Right, last);
        rect.Top = std::min(rect.Top, y);
        // Rows are visited downwards, so the latest hit is the lowest.
        rect.Bottom = y;
    }
}

namespace {

// A picture of width x height in kind, every pixel of colour (alpha channels: value).
bool MakeFilled(TIEBitmap& result, int32_t width, int32_t height, TIEPixelKind kind, TIEBitmap& paletteOf,
                TColor colour, bool isAlpha, uint8_t alphaValue) {
    if (!result.Allocate(width, height, kind)) return false;
    paletteOf.CopyPaletteTo(&result);
    uint8_t pixel[8] = {};
    int32_t bytes = 0;
    if (isAlpha) {
        pixel[0] = alphaValue;
        bytes = 1;
    } else if (kind != ie1g) {
        // The palette passed here is the one copied into result, so the pixel bytes fit result's
        // own colours.
        bytes = ColorToPixelBytes(kind, colour, paletteOf.Palette(), paletteOf.PaletteLength(), pixel);
    }
    TIEAccessScope writeOnly(result, AccessWrite);
    const size_t rowLength = static_cast<size_t>(result.RowLength());
    std::vector<uint8_t> pattern(rowLength, 0);
    if (kind == ie1g && !isAlpha) {
        std::fill(pattern.begin(), pattern.end(), ColorToWhiteBit(colour) ? 0xFF : 0);
    } else {
        // One row is built and then copied to all rows. Bytes past the last pixel stay zero.
        for (int32_t x = 0; x < width; ++x) std::memcpy(pattern.data() + static_cast<int64_t>(x) * bytes, pixel, bytes);
    }
    for (int32_t y = 0; y < height; ++y) std::memcpy(result.GetScanline(y), pattern.data(), rowLength);
    return true;
}

}  // namespace

bool CropIEBitmap(TIEBitmap& bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, TColor background) {
    const TIEPixelKind kind = bitmap.PixelFormat();
    if (bitmap.IsEmpty() || kind == ieNoPixels) return false;
    // Taken in 64 bits since the inclusive size can exceed int32_t: x1 = 0 with x2 = INT32_MAX
    // gives 2^31, which the next test refuses.
    const int64_t w64 = static_cast<int64_t>(x2) - x1 + 1, h64 = static_cast<int64_t>(y2) - y1 + 1;
    if (w64 < 1 || h64 < 1 || w64 > INT32_MAX || h64 > INT32_MAX) return false;
    const int32_t w = static_cast<int32_t>(w64), h = static_cast<int32_t>(h64);
    const int32_t width = bitmap.Width(), height = bitmap.Height();

    // The part of the rectangle that lies on the picture; the rest is new canvas.
    const int32_t ix1 = std::max(x1, 0), iy1 = std::max(y1, 0);
    const int32_t ix2 = std::min(x2, width - 1), iy2 = std::min(y2, height - 1);
    const bool overlap = ix1 <= ix2 && iy1 <= iy2;

    TIEBitmap result;
    if (!MakeFilled(result, w, h, kind, bitmap, background, false, 0)) return false;
    // The target offset is the distance from the rectangle's corner to the overlap. For x1 = -5,
    // x2 = 14 on a picture 10 wide, w is 20 and source columns 0..9 land at 5..14.
    if (overlap) bitmap.CopyRectTo(&result, ix1, iy1, ix1 - x1, iy1 - y1, ix2 - ix1 + 1, iy2 - iy1 + 1);

    std::unique_ptr<TIEBitmap> alpha;
    if (bitmap.HasAlphaChannel() && !bitmap.IsAlpha()) {
        TIEBitmap& oldAlpha = *bitmap.GetAlphaChannel();
        alpha = std::make_unique<TIEBitmap>();
        // New canvas gets alpha 0, so it is transparent when the picture has a mask.
        if (!MakeFilled(*alpha, w, h, ie8g, oldAlpha, clBlack, true, 0)) return false;
        if (overlap) oldAlpha.CopyRectTo(alpha.get(), ix1, iy1, ix1 - x1, iy1 - y1, ix2 - ix1 + 1, iy2 - iy1 + 1);
        alpha->SyncFullFlag();
        // No failure return follows this point; until here bitmap still has its old pixels and
        // mask. oldAlpha must not be used from here on.
        bitmap.DetachAlphaChannel();
    }
    InstallPicture(bitmap, result);
    if (alpha) bitmap.ReplaceAlphaChannel(std::move(alpha));
    return true;
}

namespace {

// n points of the cubic Bezier curve p0..p3 at t = 1/n .. 1, rounded half to even.
std::vector<TPoint> BezierPoints(TPoint p0, TPoint p1, TPoint p2, TPoint p3, int32_t n) {
    std::vector<TPoint> points;
    if (n <= 0) return points;
    points.reserve(static_cast<size_t>(n));
    const double step = 1.0 / n;
    double t = 0;
    for (int32_t i = 0; i < n; ++i) {
        // Stepping before evaluating leaves p0 out and puts the last point at p3.
        t += step;
        const double t2 = t * t, t3 = t2 * t;
        // The expanded cubic weights (1-t)^3, 3t(1-t)^2 and 3t^2(1-t); with t^3 they add up to 1.
        const double a = 1 - 3 * t + 3 * t2 - t3, b = 3 * t - 6 * t2 + 3 * t3, c = 3 * t2 - 3 * t3;
        points.push_back({Round(p0.X * a + p1.X * b + p2.X * c + p3.X * t3), Round(p0.Y * a + p1.Y * b + p2.Y * c + p3.Y * t3)});
    }
    return points;
}

}  // namespace

// Only the two radii shape the corners; the last three arguments are ignored. Alpha is only ever
// set to 0 here, never raised.
void RoundAlphaCorners(TIEBitmap& bitmap, int32_t radiusX, int32_t radiusY, int32_t, int32_t, int32_t) {
    if (bitmap.IsEmpty() || bitmap.IsAlpha() || radiusX <= 0 || radiusY <= 0) return;
    const int32_t W = bitmap.Width(), H = bitmap.Height(), a = radiusX, b = radiusY;
    TIEBitmap& alpha = *bitmap.GetAlphaChannel();
    const int32_t n = a + b;
    // The clear region of a corner is the union of the boxes below each curve point: per row
    // the widest reach is enough, so each row is cleared once.
    std::vector<int32_t> topReach(static_cast<size_t>(H), -1), bottomReach(static_cast<size_t>(H), W);
    // With a = b = 2 the four points round to (0,1), (1,0), (2,0), (2,0), so row 0 reaches column
    // 2 and row 1 column 0.
    for (const TPoint& p : BezierPoints({0, b}, {0, 0}, {a, 0}, {a, 0}, n)) {
        const int32_t xEnd = std::min(p.X, W - 1);
        for (int32_t y = 0; y <= std::min(p.Y, H - 1); ++y)
            topReach[static_cast<size_t>(y)] = std::max(topReach[static_cast<size_t>(y)], xEnd);
    }
    // This curve is laid out from W and H, one past the last pixel, so a point with Y = H touches
    // no row and one with X = W clears no column.
    for (const TPoint& p : BezierPoints({W, H - b}, {W, H}, {W - a, H}, {W - a, H}, n)) {
        const int32_t xStart = std::max(p.X, 0);
        for (int32_t y = std::max(p.Y, 0); y < H; ++y)
            bottomReach[static_cast<size_t>(y)] = std::min(bottomReach[static_cast<size_t>(y)], xStart);
    }
    for (int32_t y = 0; y < H; ++y) {
        const int32_t top = topReach[static_cast<size_t>(y)], bottom = bottomReach[static_cast<size_t>(y)];
        // Both reaches still hold their starting values: no curve point touched this row.
        if (top < 0 && bottom >= W) continue;
        uint8_t* row = alpha.GetScanline(y);
        // Columns 0..top and their mirrors W - 1 - top .. W - 1.
        for (int32_t x = 0; x <= top; ++x) row[x] = row[W - 1 - x] = 0;
        // Columns bottom..W - 1 and their mirrors 0 .. W - 1 - bottom.
        for (int32_t x = bottom; x < W; ++x) row[x] = row[W - 1 - x] = 0;
    }
    alpha.SyncFullFlag();
}

// ---------------------------------------------------------------------------------------
// Cropping by the processing component

void TImvoraProc::Crop(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    if (!PrepareImage({})) return;
    TIEBitmap& image = *IEBitmap();
    // Cropping to the full picture returns before an undo entry is made. The sum is widened
    // because x2 + 1 would overflow at INT32_MAX.
    if (x1 == 0 && y1 == 0 && static_cast<int64_t>(x2) + 1 == image.Width() &&
        static_cast<int64_t>(y2) + 1 == image.Height())
        return;
    // A rectangle without pixels (right of its left edge, say) has nothing to keep.
    if (x2 < x1 || y2 < y1 || image.IsEmpty()) return;
    // Must come after the checks that leave the picture alone and before CropIEBitmap replaces its
    // pixels.
    if (AutoUndo()) SaveUndoCaptioned("Crop", usImage);
    if (!CropIEBitmap(image, x1, y1, x2, y2, GetBackground())) return;
    Update();
    DoFinishWork();
}

// Right and Bottom count as the last column and row kept, so {0, 0, 9, 9} keeps 10 x 10 pixels.
void TImvoraProc::CropRect(const TRect& rect) { Crop(rect.Left, rect.Top, rect.Right, rect.Bottom); }

void TImvoraProc::CropToAlphaBox() {
    if (!PrepareImage({})) return;
    TRect box;
    GetAlphaBoundingBox(*IEBitmap(), box);
    // Nothing is visible: there is no box to crop to, and the picture stays as it is.
    if (box.Right < box.Left || box.Bottom < box.Top) return;
    // Crop saves its undo entry only while this setting is on, so this crop adds none. The
    // caller's setting is put back on the normal path and when an exception passes through.
    const bool autoUndo = AutoUndo();
    SetAutoUndo(false);
    try {
        CropRect(box);
    } catch (...) {
        SetAutoUndo(autoUndo);
        throw;
    }
    SetAutoUndo(autoUndo);
}
