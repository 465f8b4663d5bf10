// A Delphi "set of" a small enumeration: one bit per value.
#pragma once

#include <cstdint>
#include <initializer_list>

// Value v is kept as bit v, so {0, 3} is stored as 1 + 8 = 9. Enumerators must lie from 0 to below
// the width of Bits (32 by default), as a larger shift is undefined.
template <typename E, typename Bits = uint32_t>
class TSmallSet {
public:
    constexpr TSmallSet() = default;
    constexpr TSmallSet(std::initializer_list<E> values) {
        for (E v : values) fBits |= static_cast<Bits>(Bits{1} << v);
    }
    constexpr bool Contains(E v) const { return (fBits >> v) & 1u; }
    constexpr bool Empty() const { return fBits == 0; }
    constexpr bool operator==(const TSmallSet&) const = default;
    constexpr TSmallSet operator+(const TSmallSet& other) const {
        TSmallSet r;
        r.fBits = static_cast<Bits>(fBits | other.fBits);
        return r;
    }

private:
    Bits fBits = 0;
};
