// Points and rectangles in pixel coordinates, as the Windows API lays them out.
#pragma once

#include <cstdint>

struct TPoint {
    int32_t X = 0;
    int32_t Y = 0;
    bool operator==(const TPoint&) const = default;
};

// Left, Top, Right, Bottom as the Windows RECT lays them out; whether Right and Bottom are
// inside is told by each routine that takes one.
struct TRect {
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Right = 0;
    int32_t Bottom = 0;
    bool operator==(const TRect&) const = default;
};
