// Small pixel and colour routines every unit of the image library uses: clamps and the
// packing of colours between TColor, TBGRTriple and 32-bit values.
#pragma once

#include <cstdint>

#include "imaging/ie_types.h"
#include "platform/colors.h"

// low when low >= v, else v when v < high, else high (low wins when the bounds cross).
constexpr int32_t ClampInteger(int32_t v, int32_t low, int32_t high) {
    return low >= v ? low : (v < high ? v : high);
}
// 0 below 0, 255 above 255, else v.
constexpr uint8_t ClampToByte(int32_t v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

constexpr int32_t MinInteger(int32_t a, int32_t b) { return a < b ? a : b; }
constexpr int32_t MaxInteger(int32_t a, int32_t b) { return a > b ? a : b; }

// The packed TCMYKQuad: c | m << 8 | y << 16 | k << 24.
constexpr uint32_t CreateCMYK(uint8_t c, uint8_t m, uint8_t y, uint8_t k) {
    return c | (static_cast<uint32_t>(m) << 8) | (static_cast<uint32_t>(y) << 16) | (static_cast<uint32_t>(k) << 24);
}
constexpr TBGRTriple CreateRGB(uint8_t r, uint8_t g, uint8_t b) { return TBGRTriple{b, g, r}; }

// (R * GrayWeightRed + G * GrayWeightGreen + B * GrayWeightBlue) div 100, with the weights
// in force at the time of the call.
int32_t RGBToGrayLevel(const TBGRTriple& c);

// The TColor red | green << 8 | blue << 16.
constexpr TColor RGBToColor(const TBGRTriple& c) {
    return c.rgbtRed | (static_cast<TColor>(c.rgbtGreen) << 8) | (static_cast<TColor>(c.rgbtBlue) << 16);
}
// The colour (system colours resolved) as blue, green, red.
TBGRTriple ColorToTRGB(TColor c);
// blue | green << 8 | red << 16 | alpha << 24 of the colour with system colours resolved.
uint32_t ColorToBGRA(TColor c, uint8_t alpha);
