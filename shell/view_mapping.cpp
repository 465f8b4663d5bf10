/*
 * Keeps the canvas's view state in globals and converts coordinates between view, picture and
 * layer from it, each axis on its own. The conversions go through ToImage and ToScreen, which
 * choose a formula by the axis's mode; the layer and Round forms build on their results.
 * ZoomFactor, modes, offsets and scroll position must describe the same layout, so code that
 * changes the zoom has to refresh the layout before converting. CopyZoomedRect paints through the
 * same conversions, so a painted view pixel shows exactly the picture pixel that
 * ScreenToImageXRound and ScreenToImageYRound give for it.
 */
#include "shell/view_mapping.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "editing/document.h"
#include "platform/arith.h"
#include "platform/vcl_bitmap.h"

// With both modes and offsets at 0, conversions made before the first layout depend on the zoom
// alone.
uint8_t ViewModeX = 0, ViewModeY = 0;
int32_t PictureOffsetX = 0, PictureOffsetY = 0;
TRect VisibleRect;
int32_t VisibleRectWidth = 0, VisibleRectHeight = 0;
int32_t VisiblePictureWidth = 0, VisiblePictureHeight = 0;
bool PictureCentered = true;
bool SmoothZoom = true;
// Starting value only; UpdateZoomLimits replaces it with one worked out from the picture's size.
float MaxZoom = 20.0f;
bool OverlayActive = false;
TColor GuideColor = RGB(127, 127, 155);
int32_t TextFrameWidth = 0, TextFrameHeight = 0;

namespace {

// Moves a picture coordinate to the middle of its pixel on the screen and back; slightly
// under a half so that a pixel's centre never lands exactly between two view pixels.
constexpr long double kHalfPixel = 0.499L;

// Takes the half pixel off so that rounding gives the picture pixel under v. At zoom 4 and offset
// 10, view pixels 10 to 13 give -0.499 to 0.251 and round to 0, while 14 gives 0.501 and rounds to
// 1; a full half would give 0.5 there, which rounds to the even 0. A mode other than 0 or 1 yields
// 0.
float ToImage(float v, uint8_t mode, int32_t offset, int32_t scroll) {
    const long double z = ZoomFactor;
    if (mode == 0) return static_cast<float>((static_cast<long double>(v) - offset) / z - kHalfPixel);
    if (mode == 1) return static_cast<float>(static_cast<long double>(v) / z + scroll - kHalfPixel);
    return 0.0f;
}

// Inverse of ToImage, aiming at the pixel's middle: at zoom 4 and offset 10, picture pixel 3
// covers view pixels 22 to 25 and maps to 23.996, rounded 24.
float ToScreen(float v, uint8_t mode, int32_t offset, int32_t scroll) {
    const long double z = ZoomFactor;
    if (mode == 0) return static_cast<float>((static_cast<long double>(v) + kHalfPixel) * z + offset);
    if (mode == 1) return static_cast<float>(z * (static_cast<long double>(v) + kHalfPixel - scroll));
    return 0.0f;
}

}  // namespace

float ScreenToImageX(float x) { return ToImage(x, ViewModeX, PictureOffsetX, ScrollX); }
float ScreenToImageY(float y) { return ToImage(y, ViewModeY, PictureOffsetY, ScrollY); }
float ImageToScreenX(float x) { return ToScreen(x, ViewModeX, PictureOffsetX, ScrollX); }
float ImageToScreenY(float y) { return ToScreen(y, ViewModeY, PictureOffsetY, ScrollY); }
int32_t ScreenToImageXRound(float x) { return Round(ScreenToImageX(x)); }
int32_t ScreenToImageYRound(float y) { return Round(ScreenToImageY(y)); }
int32_t ImageToScreenXRound(float x) { return Round(ImageToScreenX(x)); }
int32_t ImageToScreenYRound(float y) { return Round(ImageToScreenY(y)); }

float ScreenToLayerX(int32_t layerLeft, float x) {
    return static_cast<float>(static_cast<long double>(ScreenToImageX(x)) - layerLeft);
}
float ScreenToLayerY(int32_t layerTop, float y) {
    return static_cast<float>(static_cast<long double>(ScreenToImageY(y)) - layerTop);
}
int32_t ScreenToLayerXRound(int32_t layerLeft, float x) { return Round(ScreenToLayerX(layerLeft, x)); }
int32_t ScreenToLayerYRound(int32_t layerTop, float y) { return Round(ScreenToLayerY(layerTop, y)); }

float HalfPixelOnScreen() { return static_cast<float>(static_cast<long double>(ZoomFactor) * kHalfPixel); }
int32_t HalfPixelOnScreenRound() { return Round(HalfPixelOnScreen()); }
int32_t OffsetViewX(int32_t x) { return x + PictureOffsetX; }
int32_t OffsetViewY(int32_t y) { return y + PictureOffsetY; }

void CopyZoomedRect(const TRect& rect, TBitmap& destination, const TBitmap& source) {
    const int32_t left = std::max(rect.Left, 0), top = std::max(rect.Top, 0);
    const int32_t right = std::min(rect.Right, destination.Width() - 1);
    const int32_t bottom = std::min(rect.Bottom, destination.Height() - 1);
    const int32_t sw = source.Width(), sh = source.Height();
    // Leaves before any row is touched, so Changed is not called when nothing can be drawn.
    if (left > right || top > bottom || sw <= 0 || sh <= 0) return;
    // The mapping of one axis does not depend on the other: each column's picture column is
    // worked out once, and the columns inside the picture form one run because the mapping
    // grows with x.
    std::vector<int32_t> column;
    column.reserve(static_cast<size_t>(right - left + 1));
    int32_t first = -1;
    for (int32_t x = left; x <= right; ++x) {
        const int32_t sx = ScreenToImageXRound(static_cast<float>(x));
        if (sx < 0 || sx >= sw) {
            // Past the picture's right edge no later column can come back inside, so the run is
            // complete.
            if (first >= 0) break;
            continue;
        }
        if (first < 0) first = x;
        // Byte offset of the pixel within a 24-bit row, ready for the inner loop.
        column.push_back(3 * sx);
    }
    if (first < 0) return;
    const size_t runBytes = 3 * column.size();
    // No accepted row is negative, so -1 forces the first row to be read from the source.
    int32_t previousSy = -1;
    uint8_t* previousRow = nullptr;
    for (int32_t y = top; y <= bottom; ++y) {
        const int32_t sy = ScreenToImageYRound(static_cast<float>(y));
        if (sy < 0 || sy >= sh) continue;
        uint8_t* out = destination.ScanLine(y) + 3 * static_cast<size_t>(first);
        if (sy == previousSy) {
            // The same picture row again: the run is what the row above got.
            std::memcpy(out, previousRow, runBytes);
        } else {
            const uint8_t* in = source.ScanLine(sy);
            for (const int32_t offset : column) {
                out[0] = in[offset];
                out[1] = in[offset + 1];
                out[2] = in[offset + 2];
                out += 3;
            }
            // Back to the start of the run, because previousRow must point there for the next
            // memcpy.
            out -= runBytes;
        }
        previousSy = sy;
        previousRow = out;
    }
    destination.Changed();
}

float AngleBetweenPoints(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    constexpr long double kPi = std::numbers::pi_v<long double>;
    // Level steps and, further down, vertical ones are handled apart, which keeps a zero divisor
    // out of the arctangent.
    if (y1 == y2) {
        if (x2 < x1) return static_cast<float>(std::numbers::pi_v<float> / 2);
        if (x2 > x1) return static_cast<float>(3 * std::numbers::pi_v<float> / 2);
        return 0.0f;
    }
    if (x1 != x2) {
        // The angle away from the horizontal, taken off or added to the right or left direction. A
        // step from (0, 0) to (1, 1) goes right and down: a is π/4, and π/2 - a gives π/4, halfway
        // between down and right.
        const long double a = std::atan(static_cast<long double>(std::abs(y1 - y2)) / std::abs(x1 - x2));
        if (x2 < x1) return static_cast<float>(y1 > y2 ? kPi / 2 - a : kPi / 2 + a);
        return static_cast<float>(y1 > y2 ? 3 * kPi / 2 + a : 3 * kPi / 2 - a);
    }
    return y1 > y2 ? 0.0f : std::numbers::pi_v<float>;
}
