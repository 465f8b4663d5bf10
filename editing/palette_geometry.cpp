/*
 * Works out palette heights and drag positions from plain numbers, keeping no state between calls.
 */
#include "editing/palette_geometry.h"

#include "platform/arith.h"

int32_t PaletteFullClientHeight(int32_t designedClientHeight, int32_t screenWidth) {
    if (screenWidth <= kWidePaletteScreen) return designedClientHeight;
    return Round(0.965L * designedClientHeight);
}

int32_t ToggledClientHeight(int32_t current, int32_t full, int32_t rolled, TRollTest test) {
    // A height between the two, say 200 with full 400 and rolled 24, goes to 400 here but to 24
    // below.
    if (test == TRollTest::FromFullHeight) return current == full ? rolled : full;
    return current == rolled ? full : rolled;
}

TPoint CaptionDragTarget(TPoint windowPos, TPoint mouse, TPoint lastMouse) {
    return TPoint{windowPos.X + mouse.X - lastMouse.X, windowPos.Y + mouse.Y - lastMouse.Y};
}
