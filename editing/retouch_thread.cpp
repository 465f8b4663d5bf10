#include "editing/retouch_thread.h"

#include <chrono>
#include <exception>
#include <thread>

#include "editing/brush_masks.h"
#include "platform/debug_log.h"

Tretouchthread::Tretouchthread(TDabStroke stroke, const TStrokeSettings& settings, TBrushThreadHooks hooks)
    : fStroke(std::move(stroke)), fSettings(settings), fHooks(std::move(hooks)) {}

Tretouchthread::~Tretouchthread() {
    Terminate();
    WaitFor();
}

void Tretouchthread::Setup(int32_t X, int32_t Y) {
    fMouseDown = {X, Y};
    fPoints.clear();
    fPoints.reserve(100);
    fNextPoint = -1;
    fLastAngle = kNoLastAngle;
}

void Tretouchthread::SamplePointer(const TStrokePlanner& planner) {
    if (Terminated() || !fHooks.ReadPointer) return;
    const int32_t delay = SamplingDelay(fSettings, planner.DriftX(), planner.DriftY());
    if (fHooks.Pause)
        fHooks.Pause(delay);
    else if (delay > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    bool taken = false;
    TPoint point;
    // The pointer belongs to the main thread; a mouse-up that arrived meanwhile ends the
    // sampling there, so the main thread's wait for this thread never meets a pending read.
    Synchronize([&] {
        if (Terminated()) return;
        point = fHooks.ReadPointer();
        taken = true;
    });
    if (taken) fPoints.push_back(point);
}

void Tretouchthread::PaintSegment(const TStrokeSegment& segment) {
    if (fSettings.RotateBrushStrokes && fHooks.AngleBetweenPoints) {
        const float a = fHooks.AngleBetweenPoints(segment.Target.X, segment.Target.Y, segment.Prev.X, segment.Prev.Y);
        if (a != 0) RotateBrush(a, fLastAngle);
    }
    for (const TDabBox& dab : segment.Dabs) {
        if (fHooks.OnDab) fHooks.OnDab(dab);
        PaintDab(fStroke, dab);
    }
    if (!fHooks.ShowSegment) return;
    TSegmentShown shown{segment.PictureRect, segment.Target, fSettings.Radius,
                        fNextPoint >= static_cast<int32_t>(fPoints.size()) - 2};
    Synchronize([&] { fHooks.ShowSegment(shown); });
}

void Tretouchthread::Execute() {
    if (fStroke.TargetRows.empty() || !fStroke.Mask) return;
    try {
        TStrokePlanner planner(fSettings, fMouseDown);
        TStrokeSegment segment;
        for (;;) {
            // A click released before its first sample still leaves its dab.
            if (Terminated() && fPoints.empty()) fPoints.push_back(fMouseDown);
            // Every point sampled before mouse-up is painted before the thread ends.
            if (Terminated() && fNextPoint >= static_cast<int32_t>(fPoints.size()) - 1) break;
            SamplePointer(planner);
            if (fNextPoint + 1 >= static_cast<int32_t>(fPoints.size())) {
                if (!Terminated() && !fHooks.ReadPointer) break;  // nothing to sample from
                continue;
            }
            ++fNextPoint;
            if (planner.NextSegment(fPoints[static_cast<size_t>(fNextPoint)], segment)) PaintSegment(segment);
        }
    } catch (const std::exception& e) {
        // The stroke painted so far stays; the mouse-up must not wait for anything more.
        fLastError = e.what();
        WriteDebugLog(std::string("Brush stroke ended: ") + e.what());
    }
}
