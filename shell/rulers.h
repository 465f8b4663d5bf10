// The rulers' arithmetic and the cursor information, without a window: the scale, label and
// tick spacing and origin of each ruler from the unit, the resolution, the zoom and the
// scroll; the position label texts; the colour under the cursor.
#pragma once

#include <cstdint>
#include <string>

#include "platform/colors.h"

class TBitmap;

// The unit item checked in the rulers' pop-up menu; None when no item is checked.
enum class TRulerUnit { None, Pixels, Inch, Cm, Mm };

// A picture's resolution in dots per inch, per axis.
struct TRulerDpi {
    int32_t X = 0;
    int32_t Y = 0;
};

// What the rulers are drawn from.
struct TRulerView {
    TRulerUnit Unit = TRulerUnit::Pixels;
    TRulerDpi Dpi;
    double Zoom = 1;
    // The picture coordinate at the view's edge while scrolled, and the picture's offset in
    // the view while it fits.
    int32_t ScrollX = 0, ScrollY = 0;
    int32_t OffsetX = 0, OffsetY = 0;
};

// One ruler: view pixels per unit, label and tick spacing in units, and the unit value at
// the view's first pixel (0 lies at the picture's left or top edge).
struct TRulerAxis {
    double UnitsPerPixel = 1;
    double DotsPerUnit = 1;
    int32_t LabelSpacing = 2;
    int32_t TickSpacing = 1;
    double Origin = 0;
};

struct TRulerScale {
    TRulerAxis X, Y;
};

// Ruler units per picture pixel for a unit at a resolution: 1, 1 / dpi, 2.54 / dpi or
// 25.4 / dpi. A resolution below 1 counts as 1.
double RulerUnitsPerPixel(TRulerUnit unit, int32_t dpi);

// Both rulers. With no unit checked the units per pixel stay at previous's values and the
// spacing falls to its least.
TRulerScale ComputeRulerScale(const TRulerView& view, const TRulerScale& previous);

// " X: " (or the given prefix) and the first six characters of the general float text of
// the value, as "1234.5" for 1234.5678.
std::string CursorPositionLabel(const char* prefix, double value);

// The composed pixel at (x, y) inside the picture, outside the canvas colour.
TColor CursorPixelColor(const TBitmap& composed, int32_t x, int32_t y, TColor canvasColor);
