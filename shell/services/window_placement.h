// Where the floating tool windows may stand: a restored position kept reachable within its
// container or screen, and the anchored clamp into the strip at the main window's right.
#pragma once

#include <cstdint>

#include "platform/geometry.h"

// A saved position brought back: at most half the window off the left edge, at least 60
// pixels reachable at the right and bottom, and the top never above 1.
TPoint RestoredWindowPosition(int32_t left, int32_t top, int32_t width, int32_t height, int32_t containerWidth,
                              int32_t containerHeight);
// A position kept inside the anchor strip (screen coordinates, right and bottom exclusive
// edges as the strip's client rectangle gives them); a window larger than the strip is
// pinned to its right or bottom edge.
TPoint AnchoredWindowPosition(int32_t left, int32_t top, int32_t width, int32_t height, const TRect& strip);
// The anchor strip's width: wide enough for the Tools window while anchored, else 1.
int32_t AnchorStripWidth(int32_t currentWidth, int32_t toolsWidth, bool toolsExists, bool anchored);
