// Where the rows of a picture being read lie in memory, for readers that make its pages
// ready before the rows are written.
#pragma once

#include <algorithm>
#include <cstdint>

#include "imaging/ie_bitmap.h"

// The bytes holding the rows of a picture kept in memory in one block: from the lower
// address to one row past the higher; downward when row 0 lies highest. False for a
// picture in pieces, out of memory or without rows.
struct TRowSpan {
    uintptr_t low = 0, high = 0;
    bool downward = false;
};

inline bool RowSpanOf(TIEBitmap& bitmap, TRowSpan& span) {
    const int32_t h = bitmap.Height();
    if (bitmap.Location() != ieInMemory || bitmap.FragmentCount() != 0 || h <= 0) return false;
    const auto first = reinterpret_cast<uintptr_t>(bitmap.GetScanline(0));
    const auto last = reinterpret_cast<uintptr_t>(bitmap.GetScanline(h - 1));
    span.low = std::min(first, last);
    span.high = std::max(first, last) + static_cast<uintptr_t>(bitmap.RowLength());
    span.downward = first > last;
    return true;
}
