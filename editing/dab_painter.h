// One dab of the erase/restore-layer, paint, history and clone brushes: the brush mask
// stamped once into the target picture, weighted per pixel by the mask level (0 full
// paint .. 255 none). The brush thread places the dabs; this file only changes pixels, so
// it runs on any thread and reads nothing but what the stroke and the dab hand it.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "editing/editor_helpers.h"  // TBrushShapeArray
#include "editing/tools.h"           // the brushes' tool numbers
#include "effects/blend_modes.h"
#include "platform/colors.h"
#include "platform/geometry.h"

class TBitmap;
class TMaskArray;

// New transparency byte by old transparency byte (row) and mask level (column): the soft
// response of restoring a layer's opacity.
using TRestoreTable = std::array<std::array<uint8_t, 256>, 256>;
// level 0 restores fully (0, opaque), level 255 keeps the byte.
void FillRestoreTable(TRestoreTable& table);


// The 3 x 3 kernel (row by row from the row above) and its divisor of a kernel retouch kind.
struct TRetouchKernel {
    std::array<int32_t, 9> Weights{};
    int32_t Divisor = 1;
};
// Paint modes 15 "Sharpen", 16 "Blur", 17 to 20 "Emboss Up", "Down", "Left", "Right"; false
// for every other mode.
bool RetouchKernelFor(int32_t paintMode, TRetouchKernel& kernel);

// Everything a stroke fixes at mouse-down. Pointers are borrowed and must outlive the
// stroke; unset ones mean the feature is off.
struct TDabStroke {
    int32_t Tool = kToolPaintBrush;
    int32_t PaintMode = 0;
    bool EraseLayerMode = true;     // tool 3: erase (toward transparent) or restore
    bool LayerAlphaEditing = false;  // the brush also restores the layer's opacity
    double BrushIntensity = 1;       // colour mode: slider / 100; texture and retouch: slider value
    int32_t Radius = 1;

    // The target's rows (3 bytes blue, green, red, or 4 with the transparency byte, 0
    // opaque .. 255 transparent) and where its pixel (0, 0) lies in the picture.
    std::vector<uint8_t*> TargetRows;
    int32_t TargetWidth = 0;
    int32_t TargetHeight = 0;
    int32_t BytesPerPixel = 3;
    int32_t LayerLeft = 0;
    int32_t LayerTop = 0;

    const TBrushShapeArray* Mask = nullptr;  // [row][column], 2r x 2r
    bool UsePattern = false;
    const TBrushShapeArray* PatternMask = nullptr;  // [x][y]
    int32_t PatternWidth = 0;
    int32_t PatternHeight = 0;
    bool DensityOn = false;
    double BrushDensity = 1;
    bool SelectionActive = false;
    const TMaskArray* SelectionMask = nullptr;  // [x][y], 0 outside
    const TRestoreTable* RestoreTable = nullptr;

    TRect WorkArea;  // right and bottom exclusive

    TColor CurrentColor = 0;
    TBlendMode ColorBlendMode = TBlendMode::Normal;
    TColor EyeColor = 0;
    double PaintColorHue = 0;
    double PaintColorSaturation = 0;
    double PaintColorLightness = 0;

    // History picture (31), clone source (32) or kernel output (kernel kinds); 24-bit.
    TBitmap* BrushSourceBitmap = nullptr;
    // Texture (mode 1, TextureWidth x TextureHeight, tiled from the picture's origin), or
    // the target as it was at mouse-down (kernel kinds).
    const TBitmap* BrushAuxBitmap = nullptr;
    int32_t TextureWidth = 0;
    int32_t TextureHeight = 0;

    TBlendMode CloneBlendMode = TBlendMode::Normal;
    int32_t CloneSourceX = 0, CloneSourceY = 0;
    int32_t CloneAnchorX = 0, CloneAnchorY = 0;
};

// Where one dab goes: its centre, the clipped box (inclusive, picture coordinates) and where
// the box's corner reads the mask.
struct TDabBox {
    int32_t DabX = 0, DabY = 0;
    int32_t DabLeft = 0, DabTop = 0, DabRight = -1, DabBottom = -1;
    int32_t DabMaskOffsetX = 0, DabMaskOffsetY = 0;
};

// Paints one dab into the stroke's target. An empty box paints nothing; pixels whose mask
// cell, selection cell or target pixel does not exist are left alone.
void PaintDab(const TDabStroke& stroke, const TDabBox& dab);

// The quick view of a layer stroke: every view pixel of rect (inclusive) whose picture point
// lies on the layer shows the layer over the background, mixed by the layer pixel's
// transparency byte and the layer's transparency percent; no blend modes. pictureX and
// pictureY hold the picture column of each view column rect.Left..Right and the picture row
// of each view row rect.Top..Bottom. view and background 24-bit, layer 32-bit placed at
// (layerLeft, layerTop).
void PreviewLayerStroke(const TRect& rect, std::span<const int32_t> pictureX, std::span<const int32_t> pictureY,
                        TBitmap& view, const TBitmap& background, const TBitmap& layer, int32_t layerLeft,
                        int32_t layerTop, int32_t layerTransparencyPercent);
