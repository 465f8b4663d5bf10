/*
 * Holds the values that one canvas operation passes between its press, drag ticks and release, as
 * plain globals that other code reads and writes directly. CopyToolsWindowSettings flattens the
 * Tools window's sliders and boxes into a TToolSettings, from which a press takes its values.
 * ResetCanvasToolState ends whatever operation was under way: it zeroes the points, drops the
 * collected path, empties the scratch pictures and puts ToolSettings back to its defaults.
 */
#include "editing/window/canvas_tool_state.h"

#include <string>

#include "editing/tools_settings.h"

TShiftState CanvasShiftState = 0;
int32_t DragX = 0, DragY = 0;
int32_t LastDragX = 0, LastDragY = 0;
int32_t MouseUpX = 0, MouseUpY = 0;
bool LayerAlphaEditing = false;
uint8_t SelectionShapeMode = 0;
bool RetouchConvolves = false;
int32_t ClickPointCount = 0;
TPoint BezierPoints[5];
std::vector<TPoint> PathPoints;
int32_t PathPointCount = 0;
int32_t PenSize = 1, PolygonSides = 5, FillMode = 0;
int32_t WorkAreaDragMode = 0;
TPoint WorkAreaRatioCorner;
int32_t LayerHandleHit = 0;

double BrushDensity = 1;
bool DensityOn = false;
bool UsePattern = false;
int32_t BrushStep = 1;
double BrushScratch = 0;
double PaintColorHue = 0, PaintColorLightness = 0, PaintColorSaturation = 0;
int32_t RetouchKernel[3][3] = {};
int32_t KernelDivisor = 1;
bool EraseLayerMode = true;
int32_t DeformKind = 0;
int32_t StampDistance = 0, StampGraduality = 0, StampSizePercent = 100, StampFxOrder = -1;
bool StampVaryHue = false, StampVaryLum = false, StampVarySize = false, StampUseRepository = false;

bool MovingTextLayer = false;
int32_t MovedLayerLeft = 0, MovedLayerTop = 0, MovedLayerWidth = 0, MovedLayerHeight = 0;
TResizeFrame ResizeFrameStart, ResizeFrame;

TBitmap BrushSourceBitmap;
TBitmap BrushAuxBitmap;
TBitmap LayerWorkBitmap;
TBitmap StampObjectBitmap;

TToolSettings ToolSettings;

void ResetCanvasToolState() {
    CanvasShiftState = 0;
    MouseDownX = MouseDownY = DragX = DragY = LastDragX = LastDragY = MouseUpX = MouseUpY = 0;
    LayerAlphaEditing = false;
    SelectionShapeMode = 0;
    RetouchConvolves = false;
    ClickPointCount = 0;
    for (TPoint& p : BezierPoints) p = {};
    PathPoints.clear();
    PathPointCount = 0;
    WorkAreaDragMode = 0;
    WorkAreaRatioCorner = {};
    LayerHandleHit = 0;
    CloneAnchorPending = false;
    CloneSourceInPicture = false;
    MovingTextLayer = false;
    // Each picture trades its contents with a new empty bitmap, which goes out of scope at the end
    // of the turn and takes the old contents with it.
    for (TBitmap* b : {&BrushSourceBitmap, &BrushAuxBitmap, &LayerWorkBitmap, &StampObjectBitmap}) {
        TBitmap empty;
        b->Swap(empty);
    }
    // The empty braces bring back the member initialisers of the struct, not zeros: brush size 20,
    // step position 25, amount 100.
    ToolSettings = {};
}

// HistoryIntensity and EditAlphaDown are not written here, so the target keeps what it had.
// LargeSteps and PaintOnlyWhenMoving are read from globals and not from the window's settings.
void CopyToolsWindowSettings(const TToolsSettings& from, TToolSettings& to) {
    to.BrushSize = from.BrushSize.Position;
    to.StepPosition = from.BrushStep.Position;
    to.StepMaximum = from.BrushStep.Max;
    to.LargeSteps = LargeSteps;
    to.Density = from.BrushDensity.Position;
    to.Amount = from.BrushAmount.Position;
    to.PatternDown = from.UsePattern;
    to.SidesPosition = from.Sides;
    to.SidesText = std::to_string(from.Sides);
    to.PenSizePosition = from.PenSize;
    to.PenSizeText = std::to_string(from.PenSize);
    // The index counts only while filling is on: with Filled off and FillModeIndex 2 the result is
    // -1, the value for no checked item.
    to.FilledIndex = from.Filled ? from.FillModeIndex : -1;
    to.StampDistance = from.StampDistance.Position;
    to.StampOpacity = from.StampOpacity.Position;
    to.StampGraduality = from.EffectGraduality.Position;
    to.StampFxOrder = from.StampOrder;
    to.StampVaryHue = from.StampFxHue;
    to.StampVaryLum = from.StampFxLum;
    to.StampVarySize = from.StampFxSize;
    to.StampUseRepository = from.UseRepository;
    to.DeformIntensity = from.DeformIntensity.Position;
    to.DeformType = from.DeformType;
    to.EraseIntensity = from.EraseIntensity.Position;
    to.EraseRestoreIndex = from.EraseMode;
    to.CloneIntensity = from.CloneIntensity.Position;
    to.PaintOnlyWhenMoving = PaintOnlyWhenMoving;
}
