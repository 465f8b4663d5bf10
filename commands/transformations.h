// The Transformations dialog without a window: the tree of transformations, the page of
// each, what each transformation does to a picture and to a layer's transparency, the drop
// shadow's geometry and the angle that levels a drawn line.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "platform/colors.h"
#include "platform/geometry.h"

class TBitmap;

inline constexpr int32_t kTransformCount = 10;
inline constexpr int32_t kRotateId = 6;
inline constexpr int32_t kAddBordersId = 5;
inline constexpr int32_t kDropShadowId = 9;

struct TTransformNode {
    const char* Text;
    int32_t Id;
};
// The tree's nodes in their order.
std::span<const TTransformNode> TransformTree();
// The name shown above the preview for an id ("" outside 0..9).
const char* TransformName(int32_t id);

struct TTransformSlider {
    bool Visible = false;
    const char* Caption = "";
    int32_t Min = -100, Max = 100;
};
struct TTransformPage {
    std::array<TTransformSlider, 4> Sliders;
    bool Linked = false;        // "Linked" (Add Borders)
    bool Straighten = false;    // the two straighten buttons (Rotate)
    bool Bumping = false;       // "Bumping" (3D Bevel)
    bool BackColor = false;     // "Back Color" (Drop Shadow, when no image layer is current)
};
TTransformPage TransformPage(int32_t id, bool onLayer);

struct TTransformSettings {
    std::array<int32_t, 4> S{};  // the four sliders
    int32_t Bumping = 10;        // the bevel's softness
    TColor BackColor = clWhite;  // the drop shadow's canvas on the background
};

// Transforms the 24-bit colour picture by the id at scale k (the working picture's width to
// the layer's or picture's width); W0 is the working picture's width before the step. For a
// layer mask is its transparency (grey, 255 transparent) of the same size and is
// transformed alike; nil for the background. Both may change size; the mask always keeps
// the colour's size.
void RenderTransformation(int32_t id, const TTransformSettings& settings, double k, TBitmap& colour, TBitmap* mask);

struct TDropShadowGeometry {
    int32_t Width = 0, Height = 0;  // the new canvas
    TRect Shadow;                   // right and bottom exclusive
    TPoint Picture;                 // where the picture goes
    int32_t Blur = 0;
};
// The canvas, the shadow's rectangle and the picture's place for a picture of W × H with
// the offsets s1, s2 (percent of the shorter side) and the smoothness s3.
TDropShadowGeometry DropShadowGeometry(int32_t W, int32_t H, int32_t s1, int32_t s2, int32_t s3);

// The angle in radians by which the picture turns so that the line drawn from start to end
// becomes horizontal (mode 0) or vertical (mode 1), within −π/2..π/2.
double StraightenAngle(int32_t endX, int32_t endY, int32_t startX, int32_t startY, int32_t mode);
// The Rotate slider's position (tenths of a degree, whole degrees) for that angle.
int32_t StraightenPosition(double angle);
