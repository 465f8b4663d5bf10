// The arithmetic of a brush stroke between two sampled pointer positions: how many dabs a
// segment gets, whether a small movement paints at all, where each dab goes and how it is
// cut at the work area's and the layer's edges, which part of the picture changed, and how
// long the brush thread waits before it samples the pointer again. No thread, no window:
// the brush thread feeds it points, tests feed it scripted ones.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "editing/dab_painter.h"  // TDabBox
#include "platform/geometry.h"

// The settings a stroke takes at mouse-down.
struct TStrokeSettings {
    int32_t Radius = 1;             // brush size in picture pixels
    int32_t BrushStep = 1;          // distance between dabs in picture pixels
    bool LargeSteps = false;
    bool PaintOnlyWhenMoving = true;
    int32_t PaintStyle = 0;
    bool RotateBrushStrokes = false;
    bool PrecisePaintControl = false;
    double ZoomFactor = 1;
    TRect WorkArea;                 // right and bottom exclusive
    int32_t LayerLeft = 0, LayerTop = 0;  // where the target's pixel (0, 0) lies
    int32_t TargetWidth = 0, TargetHeight = 0;
};

// Dabs of a segment of length dist: dist / step rounded (halves to even), at least 1; 1
// with large steps.
int32_t SegmentStepsFor(double dist, int32_t brushStep, bool largeSteps);
// How far, as a share of the brush step, the pointer must move before a stroke that paints
// only when moving paints again: style 0 0.35 + 0.2 r / 180, style 1 0.45 + 0.2 r / 180;
// 0.6 with large steps.
double SpacingFactor(int32_t paintStyle, int32_t radius, bool largeSteps);
// Whether the segment from prev to target is painted. When painting only while moving, the
// pointer must have moved more than step × factor and, without large steps, must not have
// jerked: on each axis the change of the step against the previous segment's is at most dist.
bool SegmentIsPainted(bool paintOnlyWhenMoving, const TStrokeSettings& settings, TPoint prevPrev, TPoint prev,
                      TPoint target, double dist);
// Centre of dab k (1..steps) of the segment: straight segments step both axes, diagonal ones
// step the major axis and take the other from the slope.
TPoint DabCentre(int32_t k, int32_t steps, TPoint prev, TPoint target);
// The dab box around centre, cut at the work area and the target; the mask offsets tell how
// much was cut at the left and top. The box may come out empty.
TDabBox ClipDabBox(TPoint centre, const TStrokeSettings& settings);
// The picture pixels the segment from prev to target can change (inclusive), cut to the
// target's extent.
TRect SegmentPictureRect(TPoint prev, TPoint target, const TStrokeSettings& settings);
// The pause in milliseconds before the next pointer sample, from the last segment's step
// (|target - prev| on each axis): 0 with large steps, 12 when strokes turn the brush,
// else 5 to 30 by brush size, direction and zoom.
int32_t SamplingDelay(const TStrokeSettings& settings, int32_t adx, int32_t ady);

// One painted segment: its dabs in painting order (the segment's end first), the changed
// picture rectangle and the direction of movement for the brush's turn.
struct TStrokeSegment {
    TPoint Prev, Target;
    int32_t SegmentSteps = 0;
    std::vector<TDabBox> Dabs;
    TRect PictureRect;
};

// The stroke's state from point to point: the first point always paints (the mouse-down
// dab), later ones by SegmentIsPainted; a point that is not painted leaves the segment's
// start where it was.
class TStrokePlanner {
public:
    TStrokePlanner(const TStrokeSettings& settings, TPoint mouseDown);
    // Takes the next sampled point; true with the segment filled when it is painted.
    bool NextSegment(TPoint point, TStrokeSegment& segment);
    // How far the last point lies from the segment's start on each axis, for the sampling
    // delay: 0 after a painted segment, the unpainted movement otherwise.
    int32_t DriftX() const;
    int32_t DriftY() const;
    TPoint Prev() const { return fPrev; }
    TPoint Target() const { return fTarget; }
    const TStrokeSettings& Settings() const { return fSettings; }

private:
    TStrokeSettings fSettings;
    TPoint fPrev, fPrevPrev, fTarget;
    bool fFirst = true;
};
