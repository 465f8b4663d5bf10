/*
 * Computes tool window positions and the strip width from plain numbers, keeping no state.
 */
#include "shell/services/window_placement.h"

#include <algorithm>

#include "platform/arith.h"

TPoint RestoredWindowPosition(int32_t left, int32_t top, int32_t width, int32_t height, int32_t containerWidth,
                              int32_t containerHeight) {
    left = std::max(left, -(width / 2));
    // Past the limit the window is centred on the right edge: width 300 in a container of 1000
    // moves from 950 to 850.
    if (left > containerWidth - 60) left = containerWidth - width / 2;
    if (top < 1) top = 1;
    if (top > containerHeight - 60) top = containerHeight - height / 2;
    return {left, top};
}

TPoint AnchoredWindowPosition(int32_t left, int32_t top, int32_t width, int32_t height, const TRect& strip) {
    return {std::min(strip.Right - width, std::max(strip.Left, left)),
            std::min(strip.Bottom - height, std::max(strip.Top, top))};
}

int32_t AnchorStripWidth(int32_t currentWidth, int32_t toolsWidth, bool toolsExists, bool anchored) {
    if (!toolsExists || !anchored) return 1;
    // Never narrower than now while anchored; a Tools width of 200 asks for 202.
    return std::max(currentWidth, Round(toolsWidth * 1.01L));
}
