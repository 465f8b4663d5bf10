// The style switches of a font (a set in the VCL's terms).
#pragma once

#include <cstdint>
#include <initializer_list>

enum TFontStyle : uint8_t { fsBold, fsItalic, fsUnderline, fsStrikeOut };

class TFontStyles {
public:
    constexpr TFontStyles() = default;
    constexpr TFontStyles(std::initializer_list<TFontStyle> styles) {
        for (TFontStyle s : styles) fBits |= static_cast<uint8_t>(1u << s);
    }
    constexpr bool Contains(TFontStyle s) const { return (fBits >> s) & 1u; }
    constexpr bool Empty() const { return fBits == 0; }
    constexpr bool operator==(const TFontStyles&) const = default;

private:
    uint8_t fBits = 0;
};
