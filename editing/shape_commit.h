// The end of a shape gesture: the lasso, polygon lasso and geometric selections become a
// shape handed to the selection, the drawing tools (pencil to Bezier curve) a shape through
// which the current paint mode is laid onto the working picture. The shape is drawn into a
// shape mask (24-bit, the working picture's size, white where the shape covers), optionally
// stroked with the brush, and only a box around the shape is processed.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "editing/paint_modes.h"
#include "editing/shape_mask.h"
#include "platform/geometry.h"

class TBitmap;

// The gesture as the mouse handling leaves it.
struct TShapeGesture {
    int32_t Tool = 0;
    TPoint Press;  // first corner, line start, polygon centre
    TPoint Drag;   // opposite corner, line end, polygon radius point
    // The free-hand path (the press point at index 0, the drag points at 1..PathPointCount),
    // the polygon lasso's corners, or the regular polygon's corners; emptied by the commit.
    std::vector<TPoint> PathPoints;
    int32_t PathPointCount = 0;
    std::array<TPoint, 4> BezierPoints{};
    int32_t PolygonSides = 3;
};

// The Tools window's drawing and brush options read by the commit.
struct TShapeOptions {
    int32_t PenWidth = 1;  // the pen size (0 for the lasso)
    bool UseBrush = false;
    bool Antialias = true;
    bool Filled = true;
    int32_t FillMode = 0;  // 1..4 the hatches, -1 or 0 solid
    int32_t BrushSize = 25;
    int32_t BrushAmount = 100;
    int32_t BrushStep = 25;
    int32_t BrushStepMaximum = 100;
    bool LargeSteps = false;
    std::string BrushFile;  // empty, or missing: the built-in stamp
    bool UsePattern = false;
    std::string PatternFile;
    double BrushDensity = 1;
    bool LayerAlphaEditing = false;
    int32_t SelectionMode = 0;  // the selection mode box: 0 replace, 1 add, 2 subtract
};

enum class TShapeOutcome : uint8_t { Nothing = 0, Selection = 1, Applied = 2 };

// What the commit did: the outcome, the processed box (inclusive) and, for a drawing tool,
// how the paint mode was applied.
struct TShapeCommitResult {
    TShapeOutcome Outcome = TShapeOutcome::Nothing;
    TRect Box;
    TShapeApplyResult Apply = TShapeApplyResult::Applied;
};

// The margin round the shape: round(brush size x 2.1) with the brush, else twice the pen.
int32_t ShapeMargin(const TShapeOptions& options);
// The box grown by margin + 2 on every side and clamped to the work area (document WorkArea*,
// right and bottom exclusive; the box is inclusive).
TRect GrowShapeBox(const TRect& box, int32_t margin);
// Which way the gesture goes: the polygon lasso, the Bezier selection and a lasso with more
// than one path point go to the selection; the other selection shapes too unless the drag
// point is the press point; the drawing tools are applied.
TShapeOutcome ShapeOutcomeOf(const TShapeGesture& gesture);

// The corners of the regular polygon round centre through the direction point: corner m at
// angle theta0 + m x 2 pi / sides (single precision), at centre + (round(r sin), round(r cos))
// with r the rounded distance and theta0 = arcsin(dy / distance), negated left of the centre.
// False, corners unchanged, for fewer than 3 sides or a zero radius.
bool RegularPolygonCorners(std::vector<TPoint>& corners, int32_t sides, TPoint centre, TPoint direction);

// Sizes mask to width x height, black, and sets its canvas: white brush (clear when not
// filled, else solid or the fill mode's hatch), and a white pen of the pen width, or a
// black one-pixel pen when the brush strokes the outline.
void PrepareShapeMask(TBitmap& mask, int32_t width, int32_t height, const TShapeOptions& options);
// Draws the tool's shape into the prepared mask, writes the brush stroke's path into
// gesture.PathPoints and sets box (inclusive) from the shape. The arrow head's size is taken
// from picture's pen.
void DrawShapeIntoMask(TShapeGesture& gesture, TRect& box, bool antialias, TBitmap& mask, TBitmap& picture);
// Paints the shape's outline into the mask with the brush (only with "Use Brush").
void StrokeShapeWithBrush(TShapeGesture& gesture, TBitmap& mask, const TShapeOptions& options);

// The whole commit on the document: BackgroundBitmap is first restored from
// UndoBackgroundStream (when it holds the picture before the gesture); then the shape goes to
// the selection (CombineShapeIntoSelection in options.SelectionMode) or the paint mode is
// applied through it (onto the current image layer's transparency with alpha editing).
TShapeCommitResult CommitShape(TShapeGesture& gesture, const TShapeOptions& options,
                               const TPaintModeSettings& paint);
