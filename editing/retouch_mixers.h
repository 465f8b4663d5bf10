// The per-pixel colour mixers of texture painting and of the retouch kinds of the paint
// brush: a fixed table of 17 procedures that change one pixel by a colour operand and an
// amount. The dab painter picks a slot by the paint mode and afterwards mixes the result
// with the untouched pixel by the brush mask level.
#pragma once

#include <array>
#include <cstdint>

#include "effects/blend_modes.h"

// R, G, B: the pixel, 0..255, changed in place. ColorR..ColorB: the colour operand (the
// texture pixel under the painted pixel, or a copy of the pixel itself). Amount: the
// strength. The last three: the current colour as saturation, hue (degrees) and lightness.
using TRetouchMixer = void (*)(int32_t& R, int32_t& G, int32_t& B, const int32_t& ColorR, const int32_t& ColorG,
                               const int32_t& ColorB, const double& Amount, const double& PaintSaturation,
                               const double& PaintHue, const double& PaintLightness);

inline constexpr int32_t kMixerSlots = 17;
extern const std::array<TRetouchMixer, kMixerSlots> Ops_BlendModes;

// What the mixers read besides their arguments: the blend modes of texture and gradient
// painting and the current gradient as 256 entries of blue, green, red bytes. Changed only
// between strokes.
extern TBlendMode TextureBlendMode;
extern TBlendMode GradientBlendMode;
extern std::array<uint8_t, 3 * 256> GradientRamp;

// The slot a paint mode paints through (1 texture, 3..14 the retouch kinds that mix), or -1
// for the modes that do not use the table (colour, anti red-eye, the kernel kinds).
int32_t MixerSlotForPaintMode(int32_t paintMode);

// The amount of texture painting: the mask level folded in, so that a weaker mask lays the
// texture on more faintly. maskLevel 0 paints fully, 255 not at all.
double TextureMixerAmount(int32_t maskLevel, int32_t textureIntensity);
