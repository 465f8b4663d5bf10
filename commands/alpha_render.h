// The Alpha Channel Editor's engine: a layer's new transparency made from its old one
// (feathered, a gradient laid over it, or inverted), from a geometric shape or from a shape
// picture, and the preview of the layer over a checkerboard.
#pragma once

#include <cstdint>

#include "editing/work_area.h"

class TBitmap;

enum class TAlphaMode : int32_t { Feather = 0, GeometricShape = 1, ShapeFromFile = 2, TransparenceGradient = 3, Invert = 4 };
enum class TAlphaShape : int32_t { Elliptic = 0, Rectangular = 1 };

// The editor's controls as the user left them.
struct TAlphaControls {
    TAlphaMode Mode = TAlphaMode::Feather;
    int32_t Feather = 0;           // 0..100
    int32_t Width = 50, Height = 50;  // half-sizes of the shape (full sizes of a shape picture)
    int32_t X = 0, Y = 0;          // the shape's centre
    int32_t Angle = 0;             // degrees, -180..180
    TAlphaShape Shape = TAlphaShape::Elliptic;
    bool Invert = false, Adapt = false, TextureLike = false;
    // Mode 2: the shape picture as loaded; nil when there is none.
    const TBitmap* ShapePicture = nullptr;
};

// The preview box of the editor.
constexpr TPictureSize kAlphaPreviewBox{239, 270};

// The scale and working size of a colour half of w x h: 1 and the same size when applying
// or when it fits the box; else the box's width (wider than high) or height, the other side
// rounded and at least 1.
struct TAlphaScale {
    double Scale = 1;
    int32_t Width = 0, Height = 0;
};
TAlphaScale AlphaWorkingSize(TPictureSize colour, TPictureSize box, bool apply);

// colour (the layer's colour half, 24-bit) becomes the split form (colour left, the new
// transparency as grey right) at the working size; fullLayer is the layer's split form as it
// was. preview, when given, gets the colours composed over a checkerboard by the new
// transparency.
void RenderAlpha(TBitmap& colour, const TBitmap& fullLayer, const TAlphaControls& controls, bool apply,
                 TPictureSize box, TBitmap* preview);

// "Apply" on the layer's split form as it was (its left half is the colour half): the split
// becomes what RenderAlpha makes of that colour half at full size.
void ApplyAlphaToSplit(TBitmap& split, const TAlphaControls& controls);
