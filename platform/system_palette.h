// The two fixed palettes of the display that the program's colour reductions use.
#pragma once

#include "platform/vcl_bitmap.h"

// The 20 static colours of the system palette, in the order of the default palette: the
// first ten belong at entries 0 to 9 of a 256-entry palette, the last ten at 246 to 255.
inline constexpr TPaletteEntry kSystemPalette20[20] = {
    {0, 0, 0, 0},       {128, 0, 0, 0},     {0, 128, 0, 0},   {128, 128, 0, 0},   {0, 0, 128, 0},
    {128, 0, 128, 0},   {0, 128, 128, 0},   {192, 192, 192, 0}, {192, 220, 192, 0}, {166, 202, 240, 0},
    {255, 251, 240, 0}, {160, 160, 164, 0}, {128, 128, 128, 0}, {255, 0, 0, 0},     {0, 255, 0, 0},
    {255, 255, 0, 0},   {0, 0, 255, 0},     {255, 0, 255, 0},   {0, 255, 255, 0},   {255, 255, 255, 0},
};

// The halftone palette of a 256-colour display, our own fixed layout: entries 0 to 9 and 246
// to 255 are the static colours above; entries 10 to 225 the 6 x 6 x 6 colour cube with the
// levels 0, 51, 102, 153, 204 and 255 (entry 10 + 36r + 6g + b, red slowest); entries 226 to
// 245 twenty grays between the cube's, 8 + 12k for k = 0..19.
constexpr TPaletteEntry HalftonePaletteEntry(int index) {
    if (index < 10) return kSystemPalette20[index];
    if (index >= 246) return kSystemPalette20[index - 236];
    if (index >= 226) {
        const auto v = static_cast<uint8_t>(8 + 12 * (index - 226));
        return {v, v, v, 0};
    }
    const int k = index - 10;
    return {static_cast<uint8_t>(51 * (k / 36)), static_cast<uint8_t>(51 * (k / 6 % 6)), static_cast<uint8_t>(51 * (k % 6)), 0};
}
