// The field types of TIFF directory entries (TIFF 6.0 numbering) and the size of one value
// of each: shared by the EXIF block reader and writer and by the TIFF codecs.
#pragma once

#include <cstdint>

enum TTiffFieldType : uint16_t {
    ttByte = 1,
    ttAscii = 2,
    ttShort = 3,
    ttLong = 4,
    ttRational = 5,
    ttSByte = 6,
    ttUndefined = 7,
    ttSShort = 8,
    ttSLong = 9,
    ttSRational = 10,
    ttFloat = 11,
    ttDouble = 12,
};

// Bytes per value of a field type; 0 for a type outside 1..12, which has no size.
constexpr int32_t TiffTypeSize(uint16_t type) {
    constexpr int32_t kSizes[13] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};
    return type <= 12 ? kSizes[type] : 0;
}
