#include "io/exif.h"

#include <cstring>

bool IsEXIFBlock(const uint8_t* data, int64_t size) {
    return data != nullptr && size >= 5 && std::memcmp(data, "Exif", 5) == 0;
}
