// The photographic filters: 65 filter colours with their names, glass colour names and
// usage notes, all indexed alike.
#pragma once

#include <array>
#include <cstdint>

#include "platform/colors.h"

inline constexpr int32_t kPhotoFilterCount = 65;

// The filter colour as red, green and blue.
struct TPhotoFilterColor {
    uint8_t r, g, b;
};

extern const std::array<TPhotoFilterColor, kPhotoFilterCount> PhotoFilterColors;
extern const std::array<const char*, kPhotoFilterCount> PhotoFilterNames;
extern const std::array<const char*, kPhotoFilterCount> PhotoFilterColorNames;
extern const std::array<const char*, kPhotoFilterCount> PhotoFilterNotes;
