// Loads and stores of plain values at any byte address (pixel rows are packed without
// regard to the alignment of their fields).
#pragma once

#include <cstdint>
#include <cstring>

template <class T>
T LoadAt(const uint8_t* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <class T>
void StoreAt(uint8_t* p, const T& v) {
    std::memcpy(p, &v, sizeof v);
}
