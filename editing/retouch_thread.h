// The brush thread of the erase/restore-layer, paint, history and clone brushes: while the
// button is held it samples the pointer (on the main thread, paced by the sampling delay),
// paints the dabs of each segment into the target and hands the changed picture rectangle
// to the main thread to show. Only this thread writes the target during a stroke; the main
// thread copies from it only inside ShowSegment, while this thread waits.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "editing/brush_stroke.h"
#include "editing/dab_painter.h"
#include "platform/messages.h"

// What a painted segment asks the main thread to show: the picture pixels that changed
// (inclusive), the brush centre to circle, and whether the thread has caught up with the
// pointer (then the circle is drawn).
struct TSegmentShown {
    TRect PictureRect;
    TPoint Target;
    int32_t Radius = 0;
    bool CaughtUp = true;
};

struct TBrushThreadHooks {
    // Main thread: the pointer in picture coordinates (snapped to the grid when it is on).
    std::function<TPoint()> ReadPointer;
    // Brush thread: the pause before a sample; unset, the thread sleeps. Tests step a clock.
    std::function<void(int32_t ms)> Pause;
    // Main thread, while the brush thread waits: show a painted segment.
    std::function<void(const TSegmentShown& shown)> ShowSegment;
    // Brush thread: the direction of the step from point 2 to point 1 in radians, for
    // strokes that turn the brush; unset, the brush is not turned.
    std::function<float(int32_t x1, int32_t y1, int32_t x2, int32_t y2)> AngleBetweenPoints;
    // Brush thread: each dab just before it is painted (scripted strokes record them).
    std::function<void(const TDabBox& dab)> OnDab;
};

class Tretouchthread : public TThread {
public:
    Tretouchthread(TDabStroke stroke, const TStrokeSettings& settings, TBrushThreadHooks hooks);
    ~Tretouchthread() override;

    // Before Start: the mouse-down point in picture coordinates, where the stroke begins.
    void Setup(int32_t X, int32_t Y);

    // After WaitFor: the points sampled, and the error that ended the stroke early (empty
    // when it ended at mouse-up).
    const std::vector<TPoint>& Points() const { return fPoints; }
    const std::string& LastError() const { return fLastError; }

protected:
    void Execute() override;

private:
    // One pointer sample after the sampling delay; nothing once the stroke is terminated.
    void SamplePointer(const TStrokePlanner& planner);
    void PaintSegment(const TStrokeSegment& segment);

    TDabStroke fStroke;
    TStrokeSettings fSettings;
    TBrushThreadHooks fHooks;
    TPoint fMouseDown;
    std::vector<TPoint> fPoints;
    int32_t fNextPoint = -1;
    float fLastAngle = -1234.0f;
    std::string fLastError;
};
