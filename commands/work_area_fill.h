// The three fills of the work area ("Fill with Color", "Fill with Gradient", "Fill with
// Texture"): which rectangle of the background or of a layer they paint, and the painting
// itself on a 24-bit picture.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "editing/work_area.h"
#include "effects/gradients.h"
#include "effects/mypix.h"
#include "platform/colors.h"
#include "platform/geometry.h"

class TBitmap;

enum class TAreaFill { Color, Gradient, Texture };

// What the fills paint with: the current colour, gradient and texture.
struct TAreaFillSettings {
    TColor Color = 0;
    const Tmultigradient* Gradient = nullptr;
    TPoint GradientCenter{50, 50};
    double GradientAngle = 0;
    TBlendMode GradientBlendMode = TBlendMode::Normal;
    Tgradienttype GradientType = Tgradienttype::gtlinear;
    std::string TextureFile;
    bool TextureInverted = false;
    bool TextureColored = false;
};

// The work area in the pixels of a layer at layerPos of layerSize, cut to the layer; none
// when nothing of the layer is inside it (a work area beside the layer would otherwise give
// a rectangle turned inside out).
std::optional<TRect> LayerFillRectangle(const TRect& workArea, TPoint layerPos, TPictureSize layerSize);
// The work area on the background, cut to it; none when empty.
std::optional<TRect> BackgroundFillRectangle(const TRect& workArea, TPictureSize picture);

// Paints r of the picture (which becomes 24-bit): the colour over it, the gradient spanning
// it, or the texture tiled from the picture's origin (a texture that cannot be prepared
// tiles as black 100 x 100).
void FillArea(TBitmap& picture, const TRect& r, TAreaFill kind, const TAreaFillSettings& settings);

// The texture picture the texture fill tiles.
void PrepareFillTexture(TBitmap& texture, const TAreaFillSettings& settings);
