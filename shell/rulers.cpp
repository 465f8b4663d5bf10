/*
 * Turns unit, resolution, zoom and scroll into the numbers the rulers are drawn from, and gives
 * the cursor's position text and colour. ComputeRulerScale settles the units per pixel first,
 * because spacing, dots per unit and origin build on them. No state is kept; the caller passes the
 * previous scale in.
 */
#include "shell/rulers.h"

#include <algorithm>

#include "io/io_utils.h"
#include "platform/arith.h"
#include "platform/vcl_bitmap.h"

double RulerUnitsPerPixel(TRulerUnit unit, int32_t dpi) {
    const double d = std::max(dpi, 1);
    switch (unit) {
    case TRulerUnit::Inch: return 1 / d;
    case TRulerUnit::Cm: return 2.54 / d;
    case TRulerUnit::Mm: return 25.4 / d;
    case TRulerUnit::Pixels:
    case TRulerUnit::None: break;
    }
    return 1;
}

namespace {

// The base spacing of the labels, in view pixels at 100 %.
double BaseSpacing(TRulerUnit unit) {
    switch (unit) {
    case TRulerUnit::Pixels:
    case TRulerUnit::Mm: return 50;
    case TRulerUnit::Inch:
    case TRulerUnit::Cm: return 20;
    case TRulerUnit::None: break;
    }
    return 0;
}

}  // namespace

TRulerScale ComputeRulerScale(const TRulerView& view, const TRulerScale& previous) {
    TRulerScale scale = previous;
    if (view.Unit != TRulerUnit::None) {
        scale.X.UnitsPerPixel = RulerUnitsPerPixel(view.Unit, view.Dpi.X);
        scale.Y.UnitsPerPixel = RulerUnitsPerPixel(view.Unit, view.Dpi.Y);
    }
    const double zoom = view.Zoom > 0 ? view.Zoom : 1;
    // One even label spacing serves both rulers.
    int32_t n = std::max(1, Round(BaseSpacing(view.Unit) / zoom * scale.X.UnitsPerPixel));
    // An even spacing puts the middle tick on a whole unit. Pixels at zoom 2 give 50 / 2 = 25,
    // raised to 26 with ticks every 13.
    if (n % 2 != 0) ++n;
    const auto axis = [&](TRulerAxis& a, int32_t scroll, int32_t offset) {
        a.DotsPerUnit = zoom / a.UnitsPerPixel;
        a.LabelSpacing = n;
        a.TickSpacing = std::max(1, Round(n / 2.0));
        // The offset counts view pixels, so the zoom divides it: offset 30 at zoom 2, unscrolled,
        // in pixels gives origin -15.
        a.Origin = scroll * a.UnitsPerPixel - a.UnitsPerPixel * (offset / zoom);
    };
    axis(scale.X, view.ScrollX, view.OffsetX);
    axis(scale.Y, view.ScrollY, view.OffsetY);
    return scale;
}

std::string CursorPositionLabel(const char* prefix, double value) {
    return prefix + IEFloatToStrDot(value).substr(0, 6);
}

TColor CursorPixelColor(const TBitmap& composed, int32_t x, int32_t y, TColor canvasColor) {
    if (x < 0 || y < 0 || x >= composed.Width() || y >= composed.Height()) return canvasColor;
    const int32_t bytes = TBitmap::BitsOf(composed.PixelFormat()) / 8;
    // Below three bytes a pixel holds no blue, green, red triple to read.
    if (bytes < 3) return canvasColor;
    const uint8_t* p = composed.ScanLine(y) + static_cast<ptrdiff_t>(bytes) * x;
    return RGB(p[2], p[1], p[0]);
}
