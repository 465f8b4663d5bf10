// The arithmetic of the small notices and of the polygon being drawn: the notice's place
// over the main window, its self-closing clock, and whether a polygon's last point closes it.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/geometry.h"

// The notice's clock: it closes when the shown time reaches the duration.
struct TToastClock {
    int32_t Step = 500;      // the timer interval and the time added per tick (ms)
    int32_t Elapsed = 0;
    int32_t Duration = 600;
    // Step, interval and duration all become value.
    void SetDuration(int32_t value) { Step = Duration = value; }
    // One tick; true when the notice closes now.
    bool Tick() {
        Elapsed += Step;
        return Elapsed >= Duration;
    }
};

// The notice's left (or top) centred over the main window's: in integer division.
int32_t CentredOver(int32_t mainStart, int32_t mainExtent, int32_t extent);

// How close (in picture pixels) the last point must come to the first to close a polygon at
// this zoom: 3 / zoom rounded half to even, kept within 2..4.
int32_t PolygonCloseTolerance(double zoom);
bool IsPolygonClosed(const std::vector<TPoint>& points, double zoom);
