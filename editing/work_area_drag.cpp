#include "editing/work_area_drag.h"

#include <algorithm>

#include "platform/arith.h"

namespace {

TRect WholePicture(TPictureSize picture) { return {0, 0, picture.Width, picture.Height}; }

// The rectangle spanned by two points, inclusive on every side; none when it has no width or
// no height.
bool Span(TPoint a, TPoint b, TRect& r) {
    r = {std::min(a.X, b.X), std::min(a.Y, b.Y), std::max(a.X, b.X), std::max(a.Y, b.Y)};
    return r.Right != r.Left && r.Bottom != r.Top;
}

// Along the axis that overflows more, the overflowing side (low below 0, or high past edge)
// goes to the picture's edge; the other axis shrinks by ratio × overflow on the side of the
// moving corner.
void PullAxisBack(int32_t& low, int32_t& high, int32_t edge, int32_t overflow, long double ratio, int32_t& otherLow,
                  int32_t& otherHigh, int32_t cornerOther) {
    if (low < 0)
        low = 0;
    else
        high = edge;
    const int32_t shrink = Round(ratio * overflow);
    if (otherLow == cornerOther)
        otherLow -= shrink;
    else
        otherHigh += shrink;
}

// A proportional corner drag that left the picture comes back inside, keeping its proportion.
void PullBackInside(TRect& r, TPoint corner, TPictureSize picture) {
    const int32_t ox = r.Left < 0 ? r.Left : (picture.Width - r.Right < 0 ? picture.Width - r.Right : 0);
    const int32_t oy = r.Top < 0 ? r.Top : (picture.Height - r.Bottom < 0 ? picture.Height - r.Bottom : 0);
    if (ox == 0 && oy == 0) return;
    const long double w = r.Right - r.Left, h = r.Bottom - r.Top;
    if (ox < oy)
        PullAxisBack(r.Left, r.Right, picture.Width, ox, h / w, r.Top, r.Bottom, corner.Y);
    else
        PullAxisBack(r.Top, r.Bottom, picture.Height, oy, w / h, r.Left, r.Right, corner.X);
}

}  // namespace

TPoint WorkAreaDragAnchor(int32_t mode, const TRect& area, TPoint press) {
    switch (mode) {
        case 1: case 3: case 9: return {area.Right - 1, area.Bottom - 1};
        case 2: case 4: case 12: return {area.Left, area.Top};
        case 10: return {area.Left, area.Bottom - 1};
        case 11: return {area.Right - 1, area.Top};
        default: return press;
    }
}

TRect CompleteWorkAreaDrag(int32_t mode, const TRect& area, TPoint anchor, TPoint drag, TPoint ratioCorner,
                           TPictureSize picture) {
    TRect r = area;
    TRect span;
    switch (mode) {
        case kWorkAreaNew:
            if (!Span(anchor, drag, span)) return WholePicture(picture);
            r = {span.Left, span.Top, span.Right + 1, span.Bottom + 1};
            break;
        case 1: case 2:
            Span(anchor, drag, span);
            if (span.Top == span.Bottom) return WholePicture(picture);
            r.Top = span.Top;
            r.Bottom = span.Bottom + 1;
            break;
        case 3: case 4:
            Span(anchor, drag, span);
            if (span.Left == span.Right) return WholePicture(picture);
            r.Left = span.Left;
            r.Right = span.Right + 1;
            break;
        case 9: case 10: case 11: case 12:
            if (!Span(anchor, ratioCorner, span)) return WholePicture(picture);
            r = {span.Left, span.Top, span.Right + 1, span.Bottom + 1};
            PullBackInside(r, ratioCorner, picture);
            break;
        case kWorkAreaMove: {
            // 64-bit sums: a drag far outside the picture must not wrap before the clamp.
            const int64_t w = int64_t{area.Right} - area.Left, h = int64_t{area.Bottom} - area.Top;
            const auto place = [](int64_t start, int64_t delta, int64_t room) {
                return std::max<int64_t>(0, std::min<int64_t>(room, start + delta));
            };
            const int64_t left = place(area.Left, int64_t{drag.X} - anchor.X, picture.Width - w);
            const int64_t top = place(area.Top, int64_t{drag.Y} - anchor.Y, picture.Height - h);
            const auto to32 = [](int64_t v) {
                return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
            };
            r = {to32(left), to32(top), to32(left + w), to32(top + h)};
            break;
        }
        default:
            break;
    }
    r.Left = std::max(r.Left, 0);
    r.Top = std::max(r.Top, 0);
    r.Right = std::min(r.Right, picture.Width);
    r.Bottom = std::min(r.Bottom, picture.Height);
    // An area turned inside out by the clamps is as useless as an empty one.
    if (r.Right <= r.Left || r.Bottom <= r.Top) return WholePicture(picture);
    return r;
}
