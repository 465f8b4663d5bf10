// The grey masks every brush-based tool paints through (0 full paint, 255 none): the brush
// mask built at mouse-down from a brush file or the built-in round brush, its turn along the
// stroke, the pattern that modulates it and the texture picture of texture painting.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "editing/editor_helpers.h"  // TBrushShapeArray
#include "imaging/resample.h"         // TResampleFilter

class TBitmap;

// The brush mask, 2r rows by 2r columns, indexed [row][column]; BrushMaskSource keeps the
// mask as built while strokes are turned (RotateBrushStrokes), BrushMeanLevel its mean for
// the select-by-painting tool.
extern TBrushShapeArray BrushMask;
extern TBrushShapeArray BrushMaskSource;
extern int64_t BrushMeanLevel;

// The pattern's levels indexed [x][y], and its size.
extern TBrushShapeArray PatternMask;
extern int32_t PatternWidth;
extern int32_t PatternHeight;

// The size of the texture picture after PrepareTextureBitmap.
extern int32_t TextureWidth;
extern int32_t TextureHeight;
// The texture's scale in percent.
extern int32_t TextureScale;

// Brush settings copied at mouse-down: the brush files and the current one (-1: the
// built-in round brush), the amount (the mask's floor: 0 paints fully, 1 not at all), the
// paint mode's intensity, and whether strokes turn the brush.
extern std::vector<std::string> BrushList;
extern int32_t CurrentBrushIndex;
// Refills BrushList with the picture files of folder, sorted; the first brush becomes current
// (-1, the round brush, for an empty folder); then BrushListChangedHook runs.
void LoadBrushFileList(const std::string& folder);
extern std::function<void()> BrushListChangedHook;
extern double BrushAmount;
extern double BrushIntensity;
extern bool RotateBrushStrokes;

// What a mask is built from.
struct TBrushMaskOptions {
    int32_t Tool = 0;
    int32_t PaintMode = 0;   // the side panel's paint mode
    double Amount = 0;       // BrushAmount
    double Intensity = 1;    // BrushIntensity
    std::string BrushFile;   // empty: the built-in round brush
};

// The 2r x 2r mask. A brush file that is missing, unreadable or empty gives the round brush.
// The paint brush in a texture or retouch mode jitters the round brush's distances with the
// calling thread's brush generator.
TBrushShapeArray BuildBrushMask(int32_t radius, const TBrushMaskOptions& options);

// BuildBrushMask into BrushMask from the current settings and tool (CurrentTool); also sets
// BrushMeanLevel for select by painting and BrushMaskSource when strokes turn the brush.
void PrepareBrushMask(int32_t radius, int32_t paintMode);

// The value LastAngle holds before the first turn of a stroke.
inline constexpr float kNoLastAngle = -1234.0f;

// Turns BrushMaskSource by angle radians into BrushMask, unless a turn was done (lastAngle
// is not kNoLastAngle) and the angle changed by less than 0.1 since; then lastAngle takes
// the angle. Returns whether the mask was turned.
bool RotateBrush(float angle, float& lastAngle);

// The pattern's levels from a picture file: the square root of each pixel's grey, so that
// mid tones block more paint than a straight copy would. A missing, unreadable or empty file
// gives a 20 x 20 black pattern, which leaves the mask as it is.
void LoadPatternMask(const std::string& fileName);

// The size of a texture of width x height at scale percent, halves to even and at least 1
// by 1 for a picture that has pixels.
void TextureScaledSize(int32_t width, int32_t height, int32_t scale, int32_t& newWidth, int32_t& newHeight);

// Resizes bitmap in place to width x height through the image processor with the filter;
// nothing when it has that size already.
void ResampleTo(TBitmap& bitmap, int32_t width, int32_t height, TResampleFilter filter);

// Loads the texture file into bitmap (24-bit; an empty one when the file is missing or
// unreadable), inverts it when asked, tints it with TextureColor when colored (the colour
// laid over it fully in the Colorize1 mode, so the texture's light and shade stay and its
// own hues go), scales it by TextureScale with Lanczos3 and sets TextureWidth and
// TextureHeight.
void PrepareTextureBitmap(TBitmap& bitmap, const std::string& fileName, bool inverted, bool colored);
