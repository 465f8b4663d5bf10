// A busy, noisy picture for the filter tests: every channel a different hash of the
// position, so that neighbourhoods differ everywhere.
#pragma once

#include "effects_test_util.h"

inline void Noisy(TBitmap& b, int32_t w, int32_t h, TPixelFormat format = pf24bit) {
    FillBitmap(b, format, w, h, [](int32_t x, int32_t y, int32_t c) {
        const uint32_t v = static_cast<uint32_t>(x * 7919 + y * 104729 + c * 1299709) * 2654435761u;
        return static_cast<int32_t>(v >> 24);
    });
}
