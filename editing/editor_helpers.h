// Small routines the main window, the painting tools and the brush thread share: the colour
// mixer of the colour brushes, the turned brush shape, snapping to the grid, the current
// object's file and the two operations on double-width object bitmaps (colours left, mask
// right), the built-in soft round brush and the bounds of a mask. None needs a window.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class TBitmap;
class TMaskArray;

// A square brush shape indexed [x][y], 2r by 2r for a brush of radius r; the low byte of
// each entry is a grey level (0 black, paint; 255 white, none).
using TBrushShapeArray = std::vector<std::vector<int32_t>>;
extern TBrushShapeArray BrushShapeBuffer;
extern TBrushShapeArray RotatedBrushShape;

// The mask's bounds from ComputeMaskBounds: minima and maxima inclusive, right and bottom
// one past the maxima.
extern int32_t MaskBoundsMinX, MaskBoundsMinY, MaskBoundsMaxX, MaskBoundsMaxY;
extern int32_t MaskBoundsRight, MaskBoundsBottom;

// Told the object bitmap whenever a new current object is stored; may be empty.
extern std::function<void(TBitmap& object)> ObjectArrivedHook;

// Recolours one pixel towards the tint by its luminance: black stays black, white stays
// white, the mid tones take the tint.
void ColorizeByLuminance(int32_t tintRed, int32_t tintGreen, int32_t tintBlue, int32_t& red, int32_t& green,
                         int32_t& blue);

// Fills dest (2r by 2r, indexed [x][y] like source) with source turned by angle radians
// about its centre, sampled bilinearly; cells whose source lies on or beyond the border are
// white, and only the low byte of a source entry counts.
void RotateShapeBilinear(const TBrushShapeArray& source, TBrushShapeArray& dest, int32_t r, float angle);
// RotateShapeBilinear from BrushShapeBuffer into RotatedBrushShape.
void RotateBrushBuffer(int32_t r, float angle);

// Moves the point to the nearest grid point (halves to even); a step of 0 gives 0.
void SnapToGridStep(int32_t& x, int32_t& y, int32_t stepX, int32_t stepY);

// The current object: WorkDir + "oggetto.bmp". Saving tells ObjectArrivedHook; loading
// into nil does nothing, and a missing file gives an empty 24-bit bitmap.
std::string ObjectBitmapFileName();
void SaveObjectBitmap(TBitmap& bitmap);
void LoadObjectBitmap(TBitmap* bitmap);

// Turns both halves of an object bitmap by angle degrees (clockwise as seen on screen); the
// corners the turn adds are background in the colour half and unselected in the mask half.
void RotateObjectHalves(TBitmap& object, int32_t angle);

// The resize methods of ApplyEffectToObjectHalves.
enum class TObjectResize : int32_t { Bilinear = 0, Triangle = 1, Hermite = 2, Lanczos3 = 3, BSpline = 4, Mitchell = 5 };
// Resizes both halves to newWidth by newHeight; any other method, or a size below 1, leaves
// the halves at their size. The last argument has no effect (callers pass 1).
void ApplyEffectToObjectHalves(TBitmap& object, int32_t newWidth, int32_t newHeight, int32_t method, int32_t unused);

// The built-in soft round brush: 162 by 162, 24-bit, mid grey at the centre turning white
// towards the edge with a grain (from the process-wide generator) that grows with the distance.
void MakeRadialBrushShape(TBitmap& bitmap);

// Sets the six bounds from the set cells of mask within the work area (withinWorkArea) or
// the whole picture. A mask without a set cell leaves the minima above the maxima.
void ComputeMaskBounds(const TMaskArray& mask, bool withinWorkArea);
