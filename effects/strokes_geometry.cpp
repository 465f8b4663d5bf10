// Brush-mask strokes, turned ellipses and boxes, and the copy of a picture's outside bands.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "effects/mypix.h"
#include "platform/vcl_canvas.h"

namespace {

double Radians(double degrees) { return degrees * std::numbers::pi / 180.0; }

}  // namespace

// Gives the box around a width × height rectangle turned by angle degrees (positive is clockwise)
// and where the rectangle's own top-left corner lands in it, which RenderTextToBitmap takes as the
// text's drawing position. The formulas hold from −180 to 180. For 100 × 20 at 30 degrees the box
// is 97 × 67 with the corner at (10, 0); at −30 the corner is (0, 50).
TRotatedBounds Tmypix::CalcRotatedBounds(double angle, int32_t width, int32_t height) const {
    TRotatedBounds r;
    const double a = std::abs(angle);
    const double w = width, h = height;
    if (a <= 90) {
        const double g = Radians(a);
        r.NewWidth = Round(w * std::cos(g) + h * std::sin(g));
        r.NewHeight = Round(h * std::cos(g) + w * std::sin(g));
        if (angle > 0) {
            r.CornerX = Round(h * std::cos(Radians(90 - a)));
            r.CornerY = 0;
        } else {
            r.CornerX = 0;
            r.CornerY = -Round(w * std::sin(Radians(angle)));
        }
    } else {
        // Past a quarter turn the cosine of a would be negative, so the sides are taken from g = a
        // − 90 with sine and cosine swapped. 100 × 20 at 120 degrees gives 67 × 97 with the corner
        // at (67, 10).
        const double g = Radians(a - 90);
        r.NewWidth = Round(std::sin(g) * w + std::cos(g) * h);
        r.NewHeight = Round(h * std::sin(g) + w * std::cos(g));
        if (angle < 0) {
            r.CornerX = Round(r.NewWidth - h * std::cos(g));
            r.CornerY = r.NewHeight;
        } else {
            r.CornerX = r.NewWidth;
            r.CornerY = Round(h * std::sin(g));
        }
    }
    return r;
}

void Tmypix::CopyOutsideRect(TBitmap& destination, TBitmap& source, const TRect& rect) const {
    const int32_t w = std::min(source.Width(), destination.Width());
    const int32_t h = std::min(source.Height(), destination.Height());
    const auto copyBand = [&](int32_t l, int32_t t, int32_t r, int32_t b) {
        // Each band is cut to the pixels both pictures have, so a rectangle reaching past
        // the picture copies nothing from beyond it.
        l = std::max(l, 0), t = std::max(t, 0), r = std::min(r, w), b = std::min(b, h);
        if (l >= r || t >= b) return;
        const TRect band{l, t, r, b};
        destination.Canvas().CopyRect(band, source.Canvas(), band);
    };
    // The bands overlap in the picture's corners, which does no harm because source and target
    // positions are the same. A side that rect reaches or passes gives an empty band.
    copyBand(0, 0, source.Width(), rect.Top);
    copyBand(0, rect.Bottom, source.Width(), source.Height());
    copyBand(0, 0, rect.Left, source.Height());
    copyBand(rect.Right, 0, source.Width(), source.Height());
}
