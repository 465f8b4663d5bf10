// The object stamp and the deformer, the two tools that paint the working picture from its
// copy at mouse-down while the button is held: the deformer pinches, bulges or swirls the
// picture around the pointer; the stamp prints objects whose size may fall print by print.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/geometry.h"

class TBitmap;
class TMaskArray;
class TMemoryStream;

enum class TDeformKind : uint8_t { Pinch = 0, Bulge = 1, WhirlpoolAnticlockwise = 2, WhirlpoolClockwise = 3 };

// What a deformation reads and writes: source is the picture as it was at mouse-down,
// target the working picture (both 24-bit, the same size); (CenterX, CenterY) the drag
// point; Selection, when not nil, the active selection's mask (only its cells are written).
struct TDeformTarget {
    const TBitmap& Source;
    TBitmap& Target;
    int32_t CenterX = 0, CenterY = 0;
    const TMaskArray* Selection = nullptr;
};
// One deformation of amount a within radius r around the centre; the third argument is not
// read (callers pass 0). Each written pixel is sampled bilinearly from the source.
void DeformAt(int32_t amount, int32_t radius, int32_t unused, TDeformKind kind, const TDeformTarget& on);
// The source point of pixel (x, y) for a deformation of amount a within radius r around
// (cx, cy), with theta the direction of the pixel before it (updated); false when the
// pixel stays as it is.
bool DeformSourcePoint(int32_t x, int32_t y, int32_t cx, int32_t cy, int32_t amount, int32_t radius,
                       TDeformKind kind, float& theta, float& sx, float& sy);
// The amount after one tick of the drag timer: it grows by r / 30 whether the pointer moves
// or not.
double NextDeformAmount(double amount, int32_t radius);

// The stamp's effect percent before a print: the "Decreasing" order (1) lowers it by
// round(graduality / 5) at every print; any other order keeps it.
int32_t NextStampPercent(int32_t percent, int32_t graduality, int32_t order);
// The size percent of a print: at least 10.
int32_t StampSizePercentOf(int32_t percent);
// Which of count repository objects a print uses for a random number in [0, 1): each is as
// likely as the others.
int32_t RepositoryObjectIndex(double random, int32_t count);
// After a print at (gx, gy) of a w x h object pair (both halves), every pixel of the print's
// box outside the work area, or outside an active selection (selection not nil), takes back
// the source's pixel.
void RestoreOutsideStampArea(const TBitmap& source, TBitmap& target, int32_t gx, int32_t gy, int32_t w, int32_t h,
                             const TMaskArray* selection);

// One print of the object stamp: the options the press copied from the Tools window and the
// percent that the "Decreasing" order lowers from print to print.
struct TStampPrint {
    int32_t Transparency = 0;  // the print's base transparency in percent (100 - opacity)
    int32_t Percent = 100;     // the effect percent S, lowered at each print in decreasing order
    int32_t Graduality = 0;    // 100 - the effect graduality
    int32_t Order = -1;        // 0 random amounts, 1 decreasing, -1 (none picked) fixed amounts
    bool VaryHue = false, VaryLum = false, VarySize = false;
};
// Uniform random integer 0..n - 1 from random (in [0, 1)); 0 for n below 1.
int32_t StampRandomBelow(int32_t n, double random);
// Varies the print's colour half in hue and lightness and resizes both halves as the chosen
// effects ask, drawing its numbers from random; lowers print.Percent first in decreasing
// order. Nothing when no effect is chosen.
void ApplyStampEffects(TBitmap& object, TStampPrint& print, const std::function<double()>& random);
// The object a print uses: with a repository of at least two objects a random one of them,
// else the current object; 24-bit. False when neither gives a picture.
bool StampObjectFor(TBitmap& object, const TBitmap& current,
                    const std::vector<std::unique_ptr<TMemoryStream>>* repository,
                    const std::function<double()>& random);
// One step of the object stamp at the drag point g: the print's object (StampObjectFor),
// its effects, then the print centred at g on target with the mask scaling the
// transparency. Every pixel of the unvaried print's box outside the work area, or outside an
// active selection (selection not nil), takes back the source's pixel. Returns the picture
// rectangle to refresh (g +- (max of the printed pair's half sizes + 1)), or one with
// Right < Left when there was nothing to print.
TRect StampAt(const TBitmap& source, TBitmap& target, const TBitmap& current,
              const std::vector<std::unique_ptr<TMemoryStream>>* repository, TStampPrint& print, TPoint g,
              const TMaskArray* selection, const std::function<double()>& random);
