// The arithmetic of a drag on the canvas that needs no window: the brush step, Shift's
// constraints, the auto-scroll margin, which tools snap to the grid or scroll, which drag
// ticks draw, and where a dragged text layer ends.
#pragma once

#include <cstdint>

#include "platform/geometry.h"

// The distance between dabs: size × position / maximum, rounded (halves to even), plus one;
// with large steps that number to the power 1.6, rounded. A slider without a range gives 1.
int32_t ComputeBrushStep(int32_t size, int32_t stepPosition, int32_t stepMaximum, bool largeSteps);

// Shift held with the left button while dragging: the shape tools draw squares and circles,
// the line tools only horizontal or vertical lines, and a new work area (workAreaDragMode 0)
// keeps the proportion of the current one (workArea, right and bottom exclusive). Other tools
// and modes keep the drag point.
void ApplyShiftConstraint(int32_t tool, int32_t workAreaDragMode, const TRect& workArea, TPoint press, TPoint& drag);

// How close to the view's edge (in view pixels) the pointer starts scrolling at this zoom:
// 8 to 12 pixels.
int32_t AutoScrollMargin(double zoomFactor);
// The tools whose drag scrolls the view at its edge.
bool ToolAutoScrolls(int32_t tool);
// The tools whose press and release points snap to the grid (not the colour pickers and
// fills, which must take the pixel under the pointer).
bool ToolSnapsToGrid(int32_t tool);

// Whether a drag tick draws: the object stamp waits until the pointer is more than the stamp
// distance away on some axis, select by painting (when it paints only while moving) until it
// has moved more than one brush step.
struct TDragTick {
    int32_t Tool = 0;
    int32_t StampDistance = 0;
    bool PaintOnlyWhenMoving = false;
    int32_t BrushStep = 0;
    TPoint Last;
    TPoint Drag;
};
bool DragTickDraws(const TDragTick& tick);

// A text layer moved from start by delta, within the -10000..10000 its position allows.
int32_t MovedTextLayerPosition(int32_t start, int32_t delta);

// ---- what a press and a release do, by tool ----
// The tools painted by the brush thread: erase/restore layer, paint, history and clone brush.
bool IsBrushThreadTool(int32_t tool);
// The tools whose gesture spans several presses: polygon lasso, Bezier selection and curve.
bool IsMultiClickTool(int32_t tool);
// Every press takes an undo step, but a multi-click tool only at its first click.
bool PressTakesUndoStep(int32_t tool, int32_t clickPointCount);
// Moving the selection from inside it, and the colour, wand and painting selections.
bool PressTakesSelectionUndo(int32_t tool, bool pressInsideSelection);
// Whether the tool works on the picture as seen, with the current image layer drawn over
// the background (not the view and selection tools, not a later click, and not a brush that
// paints the layer's own alpha).
bool PressBuildsWorkingPicture(int32_t tool, int32_t clickPointCount, bool imageLayerCurrent, bool layerAlphaEditing);
// 2 for the selection-shape tools (lasso, polygon lasso, 10 to 17), else 0.
uint8_t SelectionShapeModeOf(int32_t tool);
// The kernel kinds of the retouch brush.
bool RetouchConvolvesIn(int32_t paintMode);
// Whether the release moves the result into the layer: erase/restore layer and the tools
// from the pencil up, the Bezier curve only at its fourth point.
bool ReleaseWritesIntoLayer(int32_t tool, int32_t clickPointCount);
// Whether that result is the layer's own working copy (erase/restore layer, or a brush on the
// layer's alpha) rather than the working picture's colours.
bool ReleaseSavesLayerWorkBitmap(int32_t tool, bool layerAlphaEditing);
// Whether the release puts back the background kept at the press.
bool ReleaseRestoresBackground(int32_t tool, bool imageLayerCurrent, bool layerAlphaEditing, bool undoBackgroundTaken);
