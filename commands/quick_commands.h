// The one-click commands' engine without a window: which routine each quick command id
// runs with which parameters, the rectangle a command works on, and the merge that puts the
// prior pixels back outside the selection. The main window gathers the document's state
// into a TQuickContext and calls ApplyQuickCommandTo or ApplyGeometryCommandTo.
#pragma once

#include <cstdint>
#include <span>

#include "platform/colors.h"
#include "platform/geometry.h"

class TBitmap;
class TImvoraProc;
class TMaskArray;
class Tmypix;

enum class TQuickRoutine : uint8_t {
    ChannelGamma,       // Tmypix.ApplyChannelGamma on the rectangle: divisor A, factor B for every channel
    Negative,           // Tmypix.InvertRect on the rectangle
    GrayscaleWeighted,  // Tmypix.GrayscaleWeighted on the rectangle: red weight A, green weight B
    Equalize,           // the processor's HistAutoEqualize on a copy of the rectangle, drawn back
    AutoWhiteBalance,   // the processor's WhiteBalance_AutoWhite, likewise
    WhiteAtColor,       // the processor's WhiteBalance_WhiteAt with the current colour, likewise
    Rotate,             // geometry: a turn by the single-precision angle A about the centre
    AutoContrast,       // Tmypix.AutoLevelsLuminance on the rectangle, softening A, bounds of the whole picture
    AutoStretch,        // Tmypix.AutoLevelsPerChannel likewise
    AutoColors,         // AutoStretch, then the grey-world balance of the rectangle mixed in at B percent
    RemoveRgbNoise,     // Tbitmapeditor.RemoveRgbNoise on the rectangle with amount A
};

struct TQuickOperation {
    int32_t Id;
    TQuickRoutine Routine;
    double A = 0;
    double B = 0;
};

// The commands whose engines this program has. An id that is not here changes nothing.
inline constexpr TQuickOperation kQuickOperations[] = {
    {6, TQuickRoutine::ChannelGamma, 2.2, 2.4},   // Decrease Gamma by 10 percent
    {7, TQuickRoutine::ChannelGamma, 2.2, 2.6},   // Decrease Gamma by 20 percent
    {8, TQuickRoutine::ChannelGamma, 2.2, 1.8},   // Increase Gamma by 10 percent
    {9, TQuickRoutine::ChannelGamma, 2.2, 1.6},   // Increase Gamma by 20 percent
    {14, TQuickRoutine::Negative},
    {15, TQuickRoutine::GrayscaleWeighted, 0.3, 0.6},  // Quick Grayscale; blue takes the rest
    {16, TQuickRoutine::Rotate, 1.5707964f},           // Rotate 90° Left
    {17, TQuickRoutine::Rotate, -1.5707964f},          // Rotate 90° Right
    {18, TQuickRoutine::Rotate, 3.1415927f},           // Rotate 180°
    {1, TQuickRoutine::AutoContrast, 100},
    {2, TQuickRoutine::AutoColors, 100, 55},
    {20, TQuickRoutine::AutoStretch, 100},
    {31, TQuickRoutine::Equalize},
    {37, TQuickRoutine::AutoWhiteBalance},
    {44, TQuickRoutine::WhiteAtColor},  // Set as White Point
    {10, TQuickRoutine::RemoveRgbNoise, 127},
};

// The row of the id, nullptr when the program has no engine for it.
const TQuickOperation* FindQuickOperation(int32_t id);
// Ids 16, 17, 18 and 48 change the picture's geometry and go to ApplyGeometryCommandTo.
bool IsGeometryCommand(int32_t id);

// The document's state a command reads.
struct TQuickContext {
    TRect WorkArea;                           // picture coordinates, right and bottom exclusive
    const TMaskArray* SelectionMask = nullptr;  // set while a selection is active
    const TBitmap* SelectionPicture = nullptr;  // the selection picture (8-bit, m per pixel), likewise
    int32_t OffsetX = 0, OffsetY = 0;           // the layer's position; 0 on the background
    TColor CurrentColor = 0;
    Tmypix* PixEngine = nullptr;
    TImvoraProc* EditorProc = nullptr;
};

// The bounding box of the non-zero cells of mask inside area (right and bottom exclusive);
// an empty rectangle (Left >= Right or Top >= Bottom) when there is none.
TRect SelectionBoundsInArea(const TMaskArray& mask, const TRect& area);
// The rectangle a command works on, in the target's own coordinates: the work area, or the
// selection's box inside it, moved by the layer offset and clipped to width × height.
TRect QuickProcessingRect(const TRect& workArea, const TMaskArray* selection, int32_t offsetX, int32_t offsetY,
                          int32_t width, int32_t height);
// The mask radius of the flash and highlight corrections: min(7, max(1, (w + h) div 850)).
int32_t QuickSizeStep(int32_t width, int32_t height);

// One byte of the layer merge: ((255 − m) × result + m × prior) div 255.
inline uint8_t LayerMergeValue(int32_t m, int32_t result, int32_t prior) {
    return static_cast<uint8_t>(((255 - m) * result + m * prior) / 255);
}
// The layer merge over r (target coordinates): where the selection mask's cell at the
// picture position is 0 the three colour bytes blend by the selection picture's byte there;
// inside the selection, and outside r, the result stays.
void MergeSelectionOnLayer(TBitmap& result, const TBitmap& prior, const TBitmap& selectionPicture,
                           const TMaskArray& mask, const TRect& r, int32_t offsetX, int32_t offsetY);

// Runs command id on the 24-bit target (the background, or a layer's colour) and, with a
// selection, merges the prior pixels back: on the background through BlendIntoSelection over
// the work area, on a layer by MergeSelectionOnLayer. Ids without an engine change nothing.
void ApplyQuickCommandTo(TBitmap& target, bool onLayer, int32_t id, const TQuickContext& context);
// The geometry commands; alpha (8-bit grey, may be nullptr) turns along when onLayer.
void ApplyGeometryCommandTo(TBitmap& target, TBitmap* alpha, int32_t id, bool onLayer, const TQuickContext& context);
// Turns the target about its centre with the canvas enlarged; alpha (8-bit grey) likewise.
void RotateWithAlpha(TBitmap& target, TBitmap* alpha, double angle, Tmypix& pix);
