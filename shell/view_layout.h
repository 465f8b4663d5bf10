// The canvas's layout as a pure function: the size of the canvas area, the thicknesses of
// the rulers and scroll bars, the picture's size and the zoom in; whether each axis
// scrolls, where the picture sits, which part of the view it covers and the scroll ranges
// out. Nothing here asks a widget for its size, so the result never depends on when the
// toolkit gets round to laying out its children.
#pragma once

#include <cstdint>

#include "platform/geometry.h"

struct TViewLayoutInput {
    // The canvas panel with the vertical frame panel beside it (their joint size).
    int32_t AreaWidth = 0, AreaHeight = 0;
    bool RulersVisible = false;
    int32_t RulerHeight = 0, RulerWidth = 0, HScrollBarHeight = 0, VScrollBarWidth = 0;
    int32_t PictureWidth = 0, PictureHeight = 0;
    double Zoom = 1.0;
    bool Centered = true;
    // The scroll bars' visibility before this pass (the first guess starts from them).
    bool HScrollShown = false, VScrollShown = false;
    int32_t ScrollX = 0, ScrollY = 0;
};

// One axis's scroll bar in the program's own terms: the position runs from Min to Max and
// Page picture pixels are in view.
struct TScrollAxis {
    int32_t Min = 0, Max = 0, Page = 0, SmallChange = 1, LargeChange = 1;
};

struct TViewLayout {
    uint8_t ViewModeX = 0, ViewModeY = 0;  // = the scroll bars' visibility
    int32_t PanelWidth = 0, PanelHeight = 0;  // the canvas panel
    int32_t Panel6Height = 0, Panel3Width = 0;
    int32_t ViewWidth = 0, ViewHeight = 0;  // the view buffer
    int32_t PictureOffsetX = 0, PictureOffsetY = 0;
    int32_t VisiblePictureWidth = 0, VisiblePictureHeight = 0;
    TRect VisibleRect;  // inclusive
    int32_t VisibleRectWidth = 0, VisibleRectHeight = 0;
    TScrollAxis HScroll, VScroll;  // meaningful on a scrolled axis
    int32_t ScrollX = 0, ScrollY = 0;  // clamped to the range; 0 on an axis that fits
};

TViewLayout ComputeViewLayout(const TViewLayoutInput& in);

// How an axis maps onto a Qt scroll bar, whose maximum is the last position of the view's
// leading edge (the page is not part of the range as it is in the original's bars): the
// bar reaches the position at which the page's far edge meets Max, as there.
struct TQtScrollRange {
    int32_t Minimum = 0, Maximum = 0, PageStep = 0, SingleStep = 1;
};
TQtScrollRange QtScrollRange(const TScrollAxis& axis);
