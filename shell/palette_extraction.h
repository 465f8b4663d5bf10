// The palette taken from the picture: the work area is cut out of the composed picture,
// blurred and reduced to its representative colours, darkest first. Needs no window.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/colors.h"
#include "platform/geometry.h"

class TBitmap;
class TImvoraProc;
class Tmypix;

// What a work area too small to analyse gives, whatever the palette's size.
inline constexpr std::array<TColor, 12> kFallbackPalette = {
    RGB(255, 255, 255), RGB(0, 0, 0),     RGB(128, 128, 128), RGB(255, 0, 0),   RGB(0, 128, 0),   RGB(0, 0, 255),
    RGB(255, 255, 0),   RGB(255, 0, 255), RGB(0, 255, 255),   RGB(0, 0, 128),   RGB(128, 0, 0),   RGB(0, 128, 128)};

// The lightness of the HLS model over byte values: (max + min) / 2 of the three channels.
double ColorLightness(TColor c);

// Darkest first, by an exchange sort that never swaps equal lightnesses.
void SortColorsByLightness(std::vector<TColor>& colours);

// The blur before the analysis: Min(8, (width + height) div 20 + 1).
int32_t PaletteBlurRadius(int32_t width, int32_t height);

// The work area (right and bottom exclusive) must be more than this many pixels wide and
// high to be analysed.
inline constexpr int32_t kPaletteMinSide = 24;

// count colours of the work area of composed, sorted darkest first. The fallback colours
// when the work area is too small; nothing when the work area and the picture do not meet
// (the palette then stays as it is).
std::vector<TColor> ExtractPaletteFromWorkArea(const TBitmap& composed, const TRect& workArea, int32_t count,
                                               Tmypix& pixEngine, TImvoraProc& proc);
