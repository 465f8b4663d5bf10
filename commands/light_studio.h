// The Light studio without a window: the sliders' ranges for a picture, the light of each
// effect drawn over a rectangle of a working picture, and the nova.
#pragma once

#include <array>
#include <cstdint>

#include "platform/colors.h"
#include "platform/geometry.h"

class TBitmap;

enum class TLightEffect : int32_t { DoubleRay = 0, Spot = 1, Nova = 2 };

struct TLightRange {
    int32_t Min = 0, Max = 0;
};
// The ranges of "X spot", "Y spot" and the effect's two size sliders (Slider4, Slider5) for a
// layer or picture of w × h.
struct TLightRanges {
    TLightRange X, Y, S4, S5;
};
TLightRanges LightRanges(TLightEffect effect, int32_t w, int32_t h);

struct TLightSettings {
    TLightEffect Effect = TLightEffect::DoubleRay;
    int32_t X = 0, Y = 0;     // the centre in pixels of the layer or picture
    int32_t Angle = 45;
    int32_t S4 = 10, S5 = 5;  // ray width and opening, minor and major axis, radius and spikes
    int32_t Neutral = 50;     // "Color"
    int32_t Luminosity = 0;
    int32_t Global = 0;       // "Global light"
    TColor Color = clWhite;
};

// Draws the light on the 24-bit working picture over rect, the settings scaled by scale (the
// working picture's width to the layer's or picture's), then the global light.
void RenderLight(TBitmap& picture, const TRect& rect, double scale, const TLightSettings& settings);

// The nova over the rectangle (right and bottom exclusive) of a 24-bit bitmap: a glow of the
// colour around (cx, cy) and spikes white rays, their strengths drawn from Random on every
// call. The last three arguments are not read.
void RenderNova(TBitmap& bitmap, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t red, int32_t green,
                int32_t blue, int32_t cx, int32_t cy, int32_t radius, int32_t spikes, int32_t = 0, int32_t = 0,
                int32_t = 0);
