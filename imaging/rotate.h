// Rotation of pictures; for now the bit helpers that 1-bit rows everywhere rely on.
#pragma once

#include <cstdint>

// Bit n of a 1-bit row, most significant bit first: the bit of value 128 >> (n mod 8) in
// byte n div 8.
inline bool GetBitAt(const uint8_t* row, int32_t n) { return (row[n >> 3] & (0x80 >> (n & 7))) != 0; }
// Sets that bit when value is true, else clears it.
inline void SetBitAt(uint8_t* row, int32_t n, bool value) {
    const uint8_t mask = static_cast<uint8_t>(0x80 >> (n & 7));
    if (value)
        row[n >> 3] |= mask;
    else
        row[n >> 3] &= static_cast<uint8_t>(~mask);
}
