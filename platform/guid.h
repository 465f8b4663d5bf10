// A 16-byte globally unique identifier in the Windows layout (device and format ids of the
// acquisition interfaces are given this way).
#pragma once

#include <cstdint>

struct TGUID {
    uint32_t Data1 = 0;
    uint16_t Data2 = 0;
    uint16_t Data3 = 0;
    uint8_t Data4[8] = {};
};
