/*
 * Answers questions about canvas tools from the arguments alone, with no state kept between calls,
 * so no order of calls is needed. During a drag the point can be constrained, the tick tested for
 * drawing and the scroll margin found; the press and release functions then decide about undo, the
 * working picture, the layer and the background. Those last ones depend on each other's tool sets,
 * so a change to one tool number usually has to be checked in several of them.
 */
#include "editing/canvas_gestures.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/arith.h"

namespace {

constexpr int32_t kToolWorkArea = 1;
constexpr int32_t kToolSelectByPainting = 9;
constexpr int32_t kToolObjectStamp = 33;
constexpr int32_t kTextLayerLimit = 10000;

bool IsSquareTool(int32_t tool) { return (tool >= 13 && tool <= 15) || (tool >= 23 && tool <= 25); }
bool IsStraightTool(int32_t tool) {
    return tool == 11 || tool == 12 || tool == 16 || tool == 21 || tool == 22 || tool == 26;
}

// + when the drag point lies right of (below) the press point, else -.
int64_t Toward(int64_t delta, int64_t amount) { return delta > 0 ? amount : -amount; }

// Limits before narrowing, because a proportional drag in a long, thin work area can land outside
// the 32-bit range.
int32_t Clamp32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

}  // namespace

int32_t ComputeBrushStep(int32_t size, int32_t stepPosition, int32_t stepMaximum, bool largeSteps) {
    if (stepMaximum == 0) return 1;
    // Size 50 at position 20 of 100 gives 10 + 1 = 11, and with large steps 11 to the power 1.6,
    // about 46.4, so 46. The added one keeps the step from reaching 0 at position 0.
    const int32_t step = Round(static_cast<long double>(size) * stepPosition / stepMaximum) + 1;
    return largeSteps ? Round(std::pow(static_cast<long double>(step), 1.6L)) : step;
}

void ApplyShiftConstraint(int32_t tool, int32_t workAreaDragMode, const TRect& workArea, TPoint press, TPoint& drag) {
    const int64_t dx = int64_t{drag.X} - press.X, dy = int64_t{drag.Y} - press.Y;
    const int64_t m = std::max(std::llabs(dx), std::llabs(dy));
    // On an exact diagonal both lengths equal m; this test then counts the horizontal one as
    // longer, while the line tools below test dy first and become vertical.
    const bool horizontalLonger = m == std::llabs(dx);
    if (tool == kToolWorkArea && workAreaDragMode == 0) {
        const long double w = int64_t{workArea.Right} - workArea.Left + 1;
        const long double h = int64_t{workArea.Bottom} - workArea.Top + 1;
        if (w <= 0 || h <= 0) return;  // no proportion to keep
        // The longer axis keeps the pointer's position and the other follows. With w 200 and h
        // 100, a drag of 80 right and 10 down becomes 80 right and 40 down.
        if (horizontalLonger)
            drag.Y = Clamp32(press.Y + Toward(dy, Round64(m * h / w)));
        else
            drag.X = Clamp32(press.X + Toward(dx, Round64(m * w / h)));
    } else if (IsSquareTool(tool)) {
        if (horizontalLonger)
            drag.Y = Clamp32(press.Y + Toward(dy, m));
        else
            drag.X = Clamp32(press.X + Toward(dx, m));
    } else if (IsStraightTool(tool)) {
        if (m == std::llabs(dy))
            drag.X = press.X;
        else
            drag.Y = press.Y;
    }
}

int32_t AutoScrollMargin(double zoomFactor) {
    // Written as a negation so that NaN takes this exit too, along with zero, before the division.
    if (!(zoomFactor > 0)) return 12;
    // Zoom 1 gives 20, cut to 12; zoom 2 gives 10; zoom 4 gives 5, raised to 8.
    return std::min(std::max(Round(20.0L / zoomFactor), 8), 12);
}

bool ToolAutoScrolls(int32_t tool) {
    return tool != 2 && tool != 4 && tool != kToolSelectByPainting && tool != 10 && tool != 20 &&
           tool != kToolObjectStamp;
}

bool ToolSnapsToGrid(int32_t tool) { return tool != 5 && tool != 6 && tool != 28 && tool != 29; }

bool DragTickDraws(const TDragTick& t) {
    const int64_t dx = int64_t{t.Drag.X} - t.Last.X, dy = int64_t{t.Drag.Y} - t.Last.Y;
    if (t.Tool == kToolObjectStamp)
        return !(t.StampDistance > 0 && std::llabs(dx) <= t.StampDistance && std::llabs(dy) <= t.StampDistance);
    // Compares squares to avoid a root. With a step of 5, a move of (3, 4) gives 25, which is not
    // more than 25, so it does not draw yet.
    if (t.Tool == kToolSelectByPainting && t.PaintOnlyWhenMoving)
        return dx * dx + dy * dy > int64_t{t.BrushStep} * t.BrushStep;
    return true;
}

int32_t MovedTextLayerPosition(int32_t start, int32_t delta) {
    // Summed in 64 bits: a 16-bit sum would wrap a long move to the other side.
    return static_cast<int32_t>(std::clamp<int64_t>(int64_t{start} + delta, -kTextLayerLimit, kTextLayerLimit));
}

bool IsBrushThreadTool(int32_t tool) { return tool == 3 || (tool >= 30 && tool <= 32); }

bool IsMultiClickTool(int32_t tool) { return tool == 8 || tool == 17 || tool == 27; }

bool PressTakesUndoStep(int32_t tool, int32_t clickPointCount) {
    return !IsMultiClickTool(tool) || clickPointCount == 0;
}

bool PressTakesSelectionUndo(int32_t tool, bool pressInsideSelection) {
    return (tool == 4 && pressInsideSelection) || tool == 5 || tool == 6 || tool == kToolSelectByPainting;
}

bool PressBuildsWorkingPicture(int32_t tool, int32_t clickPointCount, bool imageLayerCurrent, bool layerAlphaEditing) {
    if (tool <= 4 || tool == 18) return false;
    // A curve of four clicks is drawn at its last click, so the picture it works on is built
    // then: the earlier clicks' releases put the background back.
    if (tool == 17 || tool == 27) {
        // The count here is taken before the press adds its point: 3 means this press makes the
        // fourth, matching the 4 that ReleaseWritesIntoLayer expects for tool 27.
        if (clickPointCount != 3) return false;
    } else if (IsMultiClickTool(tool) && clickPointCount > 0) {
        return false;
    }
    return imageLayerCurrent && !(IsBrushThreadTool(tool) && layerAlphaEditing);
}

// The conditional binds last, so the whole chain of tests chooses between 2 and 0.
uint8_t SelectionShapeModeOf(int32_t tool) { return tool == 7 || tool == 8 || (tool >= 10 && tool <= 17) ? 2 : 0; }

bool RetouchConvolvesIn(int32_t paintMode) { return paintMode >= 15 && paintMode <= 20; }

bool ReleaseWritesIntoLayer(int32_t tool, int32_t clickPointCount) {
    // Must come before the range test, which would otherwise accept tool 27 at every release.
    if (tool == 27) return clickPointCount == 4;
    return tool == 3 || tool >= 20;
}

bool ReleaseSavesLayerWorkBitmap(int32_t tool, bool layerAlphaEditing) {
    return tool == 3 || (IsBrushThreadTool(tool) && layerAlphaEditing);
}

bool ReleaseRestoresBackground(int32_t tool, bool imageLayerCurrent, bool layerAlphaEditing, bool undoBackgroundTaken) {
    if (tool == 4 || tool == kToolSelectByPainting) return true;
    return imageLayerCurrent && !(IsBrushThreadTool(tool) && layerAlphaEditing) && undoBackgroundTaken;
}
