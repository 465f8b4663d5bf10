// Small pixel and colour routines every unit of the image library uses (clamps, the packing
// of colours between TColor, TBGRTriple and 32-bit values, HSL and HSV, channel swaps), and
// the tone operations built on them: gray conversion, per-channel threshold, automatic
// histogram equalization and the negative.
#pragma once

#include <cstdint>
#include <functional>

#include "imaging/ie_types.h"
#include "platform/colors.h"
#include "platform/geometry.h"

class TIEBitmap;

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

// Trunc(x), plus 1 when x has a positive fraction; minus 1 when it has a negative one.
int32_t CeilToInt(double x);
int32_t FloorToInt(double x);
// a when b >= a else b; b when b > a else a.
constexpr double MinDouble(double a, double b) { return b >= a ? a : b; }
constexpr double MaxDouble(double a, double b) { return b > a ? b : a; }
constexpr void SwapIntegers(int32_t& a, int32_t& b) {
    const int32_t t = a;
    a = b;
    b = t;
}
constexpr void SwapByteValues(uint8_t& a, uint8_t& b) {
    const uint8_t t = a;
    a = b;
    b = t;
}
constexpr bool SameRGB(const TBGRTriple& a, const TBGRTriple& b) {
    return a.rgbtRed == b.rgbtRed && a.rgbtGreen == b.rgbtGreen && a.rgbtBlue == b.rgbtBlue;
}
// Swaps x1 and x2 when x2 < x1, and y1 and y2 when y2 < y1.
void OrderCorners(int32_t& x1, int32_t& y1, int32_t& x2, int32_t& y2);
constexpr void PointAdd(const TPoint& a, const TPoint& b, TPoint& r) { r = TPoint{a.X + b.X, a.Y + b.Y}; }
constexpr void PointSub(const TPoint& a, const TPoint& b, TPoint& r) { r = TPoint{a.X - b.X, a.Y - b.Y}; }
void MaxMinOf3(int32_t a, int32_t b, int32_t c, int32_t& max, int32_t& min);

// Every byte NOT-ed.
void InvertBytes(uint8_t* buffer, int32_t count);
// Every 16-bit word of every row NOT-ed (row length div 2 words, padding included): black and
// white swap places in an ie1g picture.
void InvertBitmapBits(TIEBitmap& bitmap);
// Copies n 3-byte pixels, exchanging bytes 0 and 2 of each.
void CopySwapRB(uint8_t* dest, const uint8_t* source, int32_t n);
// Exchanges bytes 0 and 2 of n 3-byte pixels in place.
void SwapRBInRow(uint8_t* p, int32_t n);
// Exchanges 16-bit words 0 and 2 of n 6-byte pixels in place.
void SwapRB48(uint8_t* p, int32_t n);
// Exchanges red and blue of n palette entries.
void SwapPaletteRB(TBGRTriple* palette, int32_t ignored, int32_t n);

// HSL as reals from 0 to 1 (hue in turns, below 1).
void RGBToHSL(const TBGRTriple& c, double& H, double& S, double& L);
void HSLToRGB(TBGRTriple& c, double H, double S, double L);
double HueToRGBComponent(double h, double m2, double m1);
// HSV as integers: hue 0..359 degrees, saturation and value 0..99.
void RGBToHSV(int32_t& H, int32_t& S, int32_t& V, const TBGRTriple& c);
void HSVToRGB(TBGRTriple& c, int32_t H, int32_t S, int32_t V);

// ---- tone operations on an area (x2 and y2 exclusive, limited to the picture) ----

// Called after each row of an area with the number of rows done (1 after the first).
using TRowDoneEvent = std::function<void(int32_t rowsDone)>;

// Every pixel takes its gray level in all three channels; only ie24RGB.
void ConvertToGrayArea(TIEBitmap& bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                       const TRowDoneEvent& rowDone);
// Per channel: at or below downLimit's channel it becomes downVal's; then above upLimit's it
// becomes upVal's. Only ie24RGB; the limits (0, 0, 0) and (255, 255, 255) change nothing.
void ThresholdArea(TIEBitmap& bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const TBGRTriple& downLimit,
                   const TBGRTriple& upLimit, const TBGRTriple& downVal, const TBGRTriple& upVal,
                   const TRowDoneEvent& rowDone);
// Histogram equalization of the picture's gray levels with a tie-break by the 3 x 3
// neighbourhood; only ie24RGB.
void HistAutoEqualizeArea(TIEBitmap& bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                          const TRowDoneEvent& rowDone);
// The negative in every pixel format (for ie8p the palette instead of the pixels).
void NegativeArea(TIEBitmap& bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const TRowDoneEvent& rowDone);
