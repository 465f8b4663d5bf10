// The geometry of the floating palettes, without a window: the client height a palette
// takes on a wide screen, the heights it rolls between, and where a caption-bar drag moves
// it.
#pragma once

#include <cstdint>

#include "platform/geometry.h"

// Screens wider than this give the palettes 96.5 % of their designed client height.
inline constexpr int32_t kWidePaletteScreen = 910;
// The rolled-up palette keeps its caption bar and this margin (the Gradients window 2).
inline constexpr int32_t kRolledPaletteMargin = 4;
inline constexpr int32_t kRolledGradientsMargin = 2;

// The unrolled client height: the designed one, or round(0.965 × it) (halves to even) on a
// screen wider than 910 pixels.
int32_t PaletteFullClientHeight(int32_t designedClientHeight, int32_t screenWidth);

// Which height the roll button compares with: most palettes roll up from exactly their full
// height (any other height counts as rolled); the Gradients window rolls down from exactly
// its rolled height.
enum class TRollTest { FromFullHeight, FromRolledHeight };
// The client height after a click of the roll button.
int32_t ToggledClientHeight(int32_t current, int32_t full, int32_t rolled, TRollTest test);

// A caption-bar drag step: the window moves by the mouse's move on the screen since the last
// step, so the grip point stays under the mouse.
TPoint CaptionDragTarget(TPoint windowPos, TPoint mouse, TPoint lastMouse);
