// The Clarify correction, and its sizes, which follow the picture's size: the radius of its
// midtones mask and the radius of the unsharp mask that raises the local contrast.
#pragma once

#include <algorithm>
#include <cstdint>

#include "platform/geometry.h"

class TBitmap;

// max(2, min(6, (width + height) div 400)).
inline int32_t ClarifyMaskRadius(int32_t width, int32_t height) {
    return std::max(2, std::min(6, static_cast<int32_t>((static_cast<int64_t>(width) + height) / 400)));
}
// min(mask radius / 2.3, 2).
inline double ClarifyBlurRadius(int32_t width, int32_t height) {
    return std::min(ClarifyMaskRadius(width, height) / 2.3, 2.0);
}

// The "Clarify" correction: contrast, a slight desaturation and an unsharp mask, taken in
// through a mask of the midtones of the rectangle (right and bottom included). Nothing for a
// missing, empty or unsupported bitmap.
void ApplyClarify(TBitmap* Bitmap, const TRect& Rect, int32_t Amount);
