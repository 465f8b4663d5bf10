/*
 * Computes new work-area rectangles from the old one, using only the arguments and changing
 * nothing outside. Sizes come from W and H, which rely on right and bottom being exclusive. The
 * square and ratio commands pick a size first and leave the position to Place; results may reach
 * outside the picture until ClipWorkArea cuts them.
 */
#include "editing/work_area.h"

#include <algorithm>

#include "platform/arith.h"

namespace {

int32_t W(const TRect& r) { return r.Right - r.Left; }
int32_t H(const TRect& r) { return r.Bottom - r.Top; }

// At the corner when the area spans neither the whole width nor the whole height, else
// centred in the picture.
TRect Place(const TRect& area, TPictureSize picture, int32_t w, int32_t h) {
    // Matching the picture in just one dimension is enough to centre: an 800 x 200 area in an 800
    // x 600 picture, squared to 200, lands at 300, 200.
    if (H(area) != picture.Height && W(area) != picture.Width) return {area.Left, area.Top, area.Left + w, area.Top + h};
    const int32_t left = (picture.Width - w) / 2, top = (picture.Height - h) / 2;
    return {left, top, left + w, top + h};
}

}  // namespace

std::optional<TRect> ClipWorkArea(const TRect& area, TPictureSize picture) {
    const TRect r{std::max(0, area.Left), std::max(0, area.Top), std::min(picture.Width, area.Right),
                  std::min(picture.Height, area.Bottom)};
    if (r.Right <= r.Left || r.Bottom <= r.Top) return std::nullopt;
    return r;
}

// An area larger than the picture gets a negative start: 131 wide in a picture of 100 gives left
// -15 and right 116.
TRect CenterWorkArea(const TRect& area, TPictureSize picture, bool horizontally, bool vertically) {
    TRect r = area;
    if (horizontally) {
        r.Left = (picture.Width - W(area)) / 2;
        r.Right = r.Left + W(area);
    }
    if (vertically) {
        r.Top = (picture.Height - H(area)) / 2;
        r.Bottom = r.Top + H(area);
    }
    return r;
}

TRect AlignWorkArea(const TRect& area, TPictureSize picture, TWorkAreaSide side) {
    TRect r = area;
    switch (side) {
        case TWorkAreaSide::Left:
            r = {0, area.Top, W(area), area.Bottom};
            break;
        case TWorkAreaSide::Right:
            r = {picture.Width - W(area), area.Top, picture.Width, area.Bottom};
            break;
        case TWorkAreaSide::Top:
            r = {area.Left, 0, area.Right, H(area)};
            break;
        case TWorkAreaSide::Bottom:
            r = {area.Left, picture.Height - H(area), area.Right, picture.Height};
            break;
    }
    return r;
}

TRect WorkAreaOfSize(const TRect& area, int32_t width, int32_t height) {
    const int32_t left = area.Left + (W(area) - width) / 2, top = area.Top + (H(area) - height) / 2;
    return {left, top, left + width, top + height};
}

TRect GrowWorkArea(const TRect& area, int32_t dx, int32_t dy) {
    return {area.Left - dx, area.Top - dy, area.Right + dx, area.Bottom + dy};
}

TRect SquareWorkArea(const TRect& area, TPictureSize picture) {
    const int32_t s = std::min(W(area), H(area));
    return Place(area, picture, s, s);
}

TRect WorkAreaOfRatio(const TRect& area, TPictureSize picture, float r) {
    // Written as a negation so that NaN is refused along with zero and negative ratios.
    if (!(r > 0)) return area;
    if (r < 1) r = 1 / r;
    int32_t w = W(area), h = H(area);
    if (h < w) {
        h = Round(static_cast<long double>(w) / r);
        // The overflow test uses the old corner, even if Place centres the result later. A 400 x
        // 200 area with top 100 in a picture 300 high, at r = 1.6, first gets height 250, ends at
        // 350, and so becomes 320 x 200.
        if (area.Top + h > picture.Height) {
            h = picture.Height - area.Top;
            w = Round(static_cast<long double>(h) * r);
        }
    } else {
        w = Round(static_cast<long double>(h) / r);
        if (area.Left + w > picture.Width) {
            w = picture.Width - area.Left;
            h = Round(static_cast<long double>(w) * r);
        }
    }
    return Place(area, picture, w, h);
}

// From 300 x 200, q = 2 gives 300 x 150 and q = 0.5 gives 100 x 200.
TRect WorkAreaOfProportion(const TRect& area, double q) {
    int32_t w = W(area), h = H(area);
    if (q > 1) h = Round(static_cast<long double>(w) / q);
    else w = Round(static_cast<long double>(q) * h);
    return {area.Left, area.Top, area.Left + w, area.Top + h};
}

// Subtracting the layer's position moves the area into layer pixels: for a 100 x 80 layer at 50,
// 20, the area 0, 0, 100, 60 keeps 0, 0, 50, 40.
std::optional<TRect> LayerCropRectangle(const TRect& workArea, TPoint layerPos, TPictureSize layerSize) {
    int32_t l = std::max(0, workArea.Left - layerPos.X), t = std::max(0, workArea.Top - layerPos.Y);
    int32_t r = workArea.Right - layerPos.X, b = workArea.Bottom - layerPos.Y;
    // A work area before the layer's left or top edge keeps nothing of it.
    if (r < 0) r = l;
    if (b < 0) b = t;
    r = std::min(r, layerSize.Width);
    b = std::min(b, layerSize.Height);
    // One beyond the layer's right or bottom edge keeps nothing either.
    if (l > layerSize.Width) l = r;
    if (t > layerSize.Height) t = b;
    if (l >= r || t >= b) return std::nullopt;
    return TRect{l, t, r, b};
}

bool WorkAreaIsWholePicture(const TRect& area, TPictureSize picture) {
    return area.Left <= 0 && area.Top <= 0 && area.Right >= picture.Width && area.Bottom >= picture.Height;
}
