/*
 * Pure calculations without shared state; the closing test takes its tolerance from the current
 * zoom.
 */
#include "shell/services/notices.h"

#include <algorithm>
#include <cstdlib>

#include "platform/arith.h"

int32_t CentredOver(int32_t mainStart, int32_t mainExtent, int32_t extent) {
    return mainStart + (mainExtent - extent) / 2;
}

int32_t PolygonCloseTolerance(double zoom) { return std::min(std::max(Round(3.0L / zoom), 2), 4); }

bool IsPolygonClosed(const std::vector<TPoint>& points, double zoom) {
    if (points.size() < 2) return false;
    const int32_t tolerance = PolygonCloseTolerance(zoom);
    const TPoint& first = points.front();
    const TPoint& last = points.back();
    // The limit itself is excluded: at zoom 1 a gap of 2 closes, 3 does not. 64-bit differences
    // cannot overflow.
    return std::abs(int64_t{first.X} - last.X) < tolerance && std::abs(int64_t{first.Y} - last.Y) < tolerance;
}
