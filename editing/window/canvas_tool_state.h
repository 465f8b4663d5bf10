// What a tool operation on the canvas shares between its press, its drag ticks, the engines
// it starts and its release: the press and drag points, the clicks of the multi-click tools,
// the settings copied from the Tools window at the press and the scratch pictures the
// operation owns until its release.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "editing/clone_source.h"  // the clone source point and anchor
#include "editing/tools.h"  // MouseDownX, MouseDownY
#include "editing/work_area_feedback.h"  // TResizeFrame
#include "platform/geometry.h"
#include "platform/vcl_bitmap.h"

// The mouse buttons and modifier keys held during an event.
enum TShiftFlag : uint8_t { ssShift = 1, ssAlt = 2, ssCtrl = 4, ssLeft = 8, ssRight = 16, ssMiddle = 32 };
using TShiftState = uint8_t;
enum class TMouseButton { mbLeft, mbRight, mbMiddle };

extern TShiftState CanvasShiftState;
// MouseDownX, MouseDownY: the press point, kept with the tool table.
extern int32_t DragX, DragY;
extern int32_t LastDragX, LastDragY;
extern int32_t MouseUpX, MouseUpY;
extern bool LayerAlphaEditing;
extern uint8_t SelectionShapeMode;
extern bool RetouchConvolves;
extern int32_t ClickPointCount;
extern TPoint BezierPoints[5];  // 1..4
extern std::vector<TPoint> PathPoints;
extern int32_t PathPointCount;
extern int32_t PenSize, PolygonSides, FillMode;
extern int32_t WorkAreaDragMode;
extern TPoint WorkAreaRatioCorner;
extern int32_t LayerHandleHit;

// Brush values copied at the press.
extern double BrushDensity;
extern bool DensityOn;
extern bool UsePattern;
extern int32_t BrushStep;
extern double BrushScratch;
extern double PaintColorHue, PaintColorLightness, PaintColorSaturation;
extern int32_t RetouchKernel[3][3];
extern int32_t KernelDivisor;
extern bool EraseLayerMode;
extern int32_t DeformKind;
extern int32_t StampDistance, StampGraduality, StampSizePercent, StampFxOrder;
extern bool StampVaryHue, StampVaryLum, StampVarySize, StampUseRepository;

// A layer's frame while it is moved or resized (TResizeFrame).
extern bool MovingTextLayer;
extern int32_t MovedLayerLeft, MovedLayerTop, MovedLayerWidth, MovedLayerHeight;
extern TResizeFrame ResizeFrameStart, ResizeFrame;

// The scratch pictures of one operation: made at the press, freed at its release.
extern TBitmap BrushSourceBitmap;  // 24-bit
extern TBitmap BrushAuxBitmap;     // 24-bit
extern TBitmap LayerWorkBitmap;    // 32-bit working copy of the current image layer
extern TBitmap StampObjectBitmap;

// The values the Tools window hands to a press (its sliders, buttons and boxes). The window
// keeps them current; a press copies what its tool needs.
struct TToolSettings {
    int32_t BrushSize = 20;
    int32_t StepPosition = 25, StepMaximum = 100;
    bool LargeSteps = false;
    int32_t Density = 100;
    bool PatternDown = false;
    std::string SidesText = "5";
    int32_t SidesPosition = 5;
    std::string PenSizeText = "1";
    int32_t PenSizePosition = 1;
    int32_t FilledIndex = -1;  // the checked item of the Filled menu, -1 none
    int32_t Amount = 100;  // the Tools window's amount slider starts full
    int32_t HistoryIntensity = 100;
    int32_t DeformIntensity = 50, DeformType = 0;
    int32_t CloneIntensity = 100;
    int32_t StampDistance = 0, StampOpacity = 0, StampGraduality = 0, StampFxOrder = -1;
    bool StampVaryHue = false, StampVaryLum = false, StampVarySize = false, StampUseRepository = false;
    int32_t EraseIntensity = 100;
    int32_t EraseRestoreIndex = 0;
    bool PaintOnlyWhenMoving = false;
    // The Layers window's alpha-editing button.
    bool EditAlphaDown = false;
};
extern TToolSettings ToolSettings;

struct TToolsSettings;
// The Tools window's values as a press reads them.
void CopyToolsWindowSettings(const TToolsSettings& from, TToolSettings& to);

// Clears everything above, as at program start.
void ResetCanvasToolState();
