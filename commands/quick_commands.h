// The one-click commands' engine without a window: which routine each quick command id
// runs with which parameters, the rectangle a command works on, and the merge that puts the
// prior pixels back outside the selection. The main window gathers the document's state
// into a TQuickContext and calls ApplyQuickCommandTo or ApplyGeometryCommandTo.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "platform/colors.h"
#include "platform/geometry.h"

class TBitmap;
class TbeProgressSink;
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
    AutoCrop,           // geometry: the target cut to its content inside the work area
    AutoSharpen,        // Tbitmapeditor.AutoSharpen on the whole target
    QuickFix,           // Tbitmapeditor.QuickFix on the rectangle with the progress notice
    SmartFlash,         // Tbitmapeditor.SmartFlash on the rectangle: shadow lift A, mask radius the size step
    ReduceHighlights,   // Tbitmapeditor.ReduceHighlights on the rectangle: amount A, mask radius the size step
    AutoDynamicRange,   // Tbitmapeditor.ExpandDynamicRange on the rectangle, every amount full, radius automatic
    AutoDecontrast,     // Tbitmapeditor.DecontrastNegativeOverlay by the amount the whole target calls for
    ToneInHueRange,     // ApplyToneShiftInHueRange with the row of kToneImprovements for the id
    Clarify,            // ApplyClarify on the rectangle with amount A
    TintTowardColor,    // Tmypix.TintSoftLight toward the current colour on the rectangle
    PixelNoise,         // Tmypix.RemovePixelNoise on the rectangle: A median passes, the noise pass when B is 1
    LuminanceNoise,     // Tmypix.RemoveJpegArtifacts on the rectangle
    ChromaNoise,        // Tmypix.RemoveChromaNoise on the rectangle
    RemoveRgbNoise,     // Tbitmapeditor.RemoveRgbNoise on the rectangle with amount A
    Watermark,          // the watermark options' mark on the whole target, through the context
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
    {48, TQuickRoutine::AutoCrop},
    {5, TQuickRoutine::AutoSharpen},
    {30, TQuickRoutine::QuickFix},
    {34, TQuickRoutine::QuickFix},  // Quick Enhance runs the same correction
    {23, TQuickRoutine::SmartFlash, 255},  // Strong
    {24, TQuickRoutine::SmartFlash, 150},  // Normal
    {25, TQuickRoutine::SmartFlash, 80},   // Faint
    {26, TQuickRoutine::ReduceHighlights, 255},
    {27, TQuickRoutine::ReduceHighlights, 150},
    {28, TQuickRoutine::ReduceHighlights, 80},
    {47, TQuickRoutine::AutoDynamicRange},
    {49, TQuickRoutine::AutoDecontrast},
    {35, TQuickRoutine::ToneInHueRange},  // Skin Tones
    {36, TQuickRoutine::ToneInHueRange},  // Green Tones
    {38, TQuickRoutine::ToneInHueRange},  // Sky Tones
    {29, TQuickRoutine::Clarify, 60},
    {12, TQuickRoutine::TintTowardColor},  // Remove Red Eye: the window asks for the colour first
    {11, TQuickRoutine::PixelNoise, 3, 1},  // Remove Pixel Noise
    {22, TQuickRoutine::LuminanceNoise},    // Remove Luminance Noise
    {46, TQuickRoutine::ChromaNoise},       // Remove Chroma Noise
    {10, TQuickRoutine::RemoveRgbNoise, 127},
    {33, TQuickRoutine::Watermark},  // Add Watermark: run by the watermark options' OK
};

// The tone improvements: channel offsets moved in where the hue lies near the centre.
struct TToneImprovement {
    int32_t Id;
    int32_t Blue, Green, Red;  // offsets
    double CentreHue;          // degrees
    float Selectivity;
    double LightnessTarget;  // no effect while the lightness weighting is off
};
inline constexpr TToneImprovement kToneImprovements[] = {
    {35, 0, 11, 0, 300, 0.24f, 1.0},
    {36, -16, 0, 0, 84, 0.18f, 0.7},
    {38, -2, 6, 0, 166, 0.15f, 0.8},
};

// Remove Red Eye: the window asks for the tint's colour before the command runs.
inline constexpr int32_t kRemoveRedEyeId = 12;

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
    int32_t AutoCropTolerance = 0;            // how far a border colour may vary, 0..255
    Tmypix* PixEngine = nullptr;
    TImvoraProc* EditorProc = nullptr;
    TbeProgressSink* Progress = nullptr;  // the notice Quick Fix tells its steps; none in tests
    // The watermark options' mark, which lives above the editor: draws onto the target after
    // replacing each of its first two lines by expandLine of it. Unset while the watermark
    // options are not open; then Add Watermark changes nothing.
    std::function<void(TBitmap& target, const std::function<std::string(const std::string&)>& expandLine)>
        DrawWatermark;
    std::string CurrentFileName;  // what the watermark's placeholders describe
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
// A copy of the target shifted by the improvement's offsets over r (right and bottom
// exclusive), blended back wherever the pixel's hue lies in the improvement's band.
void ApplyToneShiftInHueRange(TBitmap& target, const TRect& r, const TToneImprovement& tone, Tmypix& pix);

// The layer merge over r (target coordinates): where the selection mask's cell at the
// picture position is 0 the three colour bytes blend by the selection picture's byte there;
// inside the selection, and outside r, the result stays.
void MergeSelectionOnLayer(TBitmap& result, const TBitmap& prior, const TBitmap& selectionPicture,
                           const TMaskArray& mask, const TRect& r, int32_t offsetX, int32_t offsetY);

// Runs command id on the 24-bit target (the background, or a layer's colour) and, with a
// selection, merges the prior pixels back: on the background through BlendIntoSelection over
// the work area, on a layer by MergeSelectionOnLayer. Ids without an engine change nothing.
void ApplyQuickCommandTo(TBitmap& target, bool onLayer, int32_t id, const TQuickContext& context);
// The geometry commands; alpha (8-bit grey, may be nullptr) turns or is cut along when
// onLayer. The result is how far the target's origin moved on the picture: Auto Crop on a
// layer moves the layer by the content's left and top so that the content stays in place.
TPoint ApplyGeometryCommandTo(TBitmap& target, TBitmap* alpha, int32_t id, bool onLayer, const TQuickContext& context);
// Cuts target (and alpha, when given) to the content DetectCropBorders finds inside search
// (target coordinates, right and bottom exclusive). An empty search rectangle changes
// nothing. The content's left and top, (0, 0) when nothing was cut.
TPoint AutoCropTo(TBitmap& target, TBitmap* alpha, const TRect& search, int32_t tolerance, Tmypix& pix);
// Turns the target about its centre with the canvas enlarged; alpha (8-bit grey) likewise.
void RotateWithAlpha(TBitmap& target, TBitmap* alpha, double angle, Tmypix& pix);
