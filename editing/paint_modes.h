// The paint modes the shape tools, the paint bucket and replace colour lay onto the picture:
// colour, texture, anti red-eye, the retouch kinds that change a pixel on its own (0-12), and
// the region effects that work on a whole area first (13 and 14 the current gradient, 15-20
// the 3 x 3 kernels). Window-free: the caller gathers the settings from the main window.
#pragma once

#include <array>
#include <cstdint>

#include "effects/blend_modes.h"
#include "effects/gradients.h"
#include "platform/colors.h"
#include "platform/geometry.h"

class TBitmap;

// The paint modes by number, as the paint-mode list shows them.
inline constexpr int32_t kPaintColor = 0;
inline constexpr int32_t kPaintTexture = 1;
inline constexpr int32_t kPaintAntiRedEye = 2;
inline constexpr int32_t kPaintGradientReplace = 12;
inline constexpr int32_t kPaintLocalGradient = 13;
inline constexpr int32_t kPaintGlobalGradient = 14;
inline constexpr int32_t kPaintLastKernel = 20;

// Everything a paint mode reads.
struct TPaintModeSettings {
    int32_t PaintMode = kPaintColor;
    // The position of the mode's intensity slider: the colour slider for mode 0, the texture
    // slider for mode 1, the retouch slider (-50..50 for kinds 3-11) for the others.
    int32_t SliderPosition = 100;
    TBlendMode ColorBlendMode = TBlendMode::Normal;
    TColor CurrentColor = 0;
    TColor EyeColor = 0;
    TBlendMode TextureBlendMode = TBlendMode::Normal;
    // The prepared 24-bit texture of mode 1, borrowed; may be null or empty.
    const TBitmap* Texture = nullptr;
    // The current gradient: its ramp (256 entries of blue, green, red) for gradient replace,
    // the stops and layout for the gradient modes, and the blend mode of both.
    TBlendMode GradientBlendMode = TBlendMode::Normal;
    std::array<uint8_t, 3 * 256> GradientRamp{};
    Tmultigradient Gradient;
    Tgradienttype GradientType = Tgradienttype::gtlinear;
    double GradientAngle = 0;  // radians
    TPoint GradientCenter{50, 50};
    TGradientInterpolation GradientInterpolation = TGradientInterpolation::Straight;
};

// Modes 13-20 work on an area before the per-pixel step; 0-12 change each pixel alone.
constexpr bool IsRegionEffectMode(int32_t paintMode) {
    return paintMode >= kPaintLocalGradient && paintMode <= kPaintLastKernel;
}

// The 3 x 3 kernel (rows from the top) and divisor of kernel kinds 15-20; false for other modes.
bool PaintModeKernel(int32_t paintMode, std::array<int32_t, 9>& kernel, int32_t& divisor);

// Draws the region effect of modes 13-20 into bitmap: the gradient laid out over place and
// drawn inside clip, or the mode's kernel over clip (rectangles right and bottom exclusive).
// Other modes change nothing.
void ApplyRegionEffect(TBitmap& bitmap, const TPaintModeSettings& paint, const TRect& place, const TRect& clip);

// How a retouch change is rounded where saturation and contrast add a difference to the
// channel: the paint bucket rounds the sum, replace colour and the shapes round the change.
enum class TChangeRounding : uint8_t { RoundSum = 0, RoundChange = 1 };

// The per-pixel amounts of one recolouring.
struct TRecolorAmounts {
    int32_t Transparency = 0;          // percent of the old pixel kept by colour and texture
    int32_t GradientTransparency = 0;  // the same for gradient replace
    double Strength = 0;               // the retouch kinds' strength (-0.5..0.5 for 3-11)
    TChangeRounding Rounding = TChangeRounding::RoundChange;
};

// Recolours the pixel at picture point (x, y) by modes 0-12, channels limited to 0..255. A
// texture mode without a texture, and every other mode, leaves the pixel unchanged.
void RecolorPixel(const TPaintModeSettings& paint, const TRecolorAmounts& amounts, int32_t x, int32_t y,
                  int32_t& R, int32_t& G, int32_t& B);
