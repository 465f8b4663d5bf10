// Where the mouse pointer is while a tool drags on the canvas, and the 10 ms timer that
// follows it. Both are seams: the program reads the real pointer and runs a real timer; a
// test hands in a scripted pointer path and steps the timer tick by tick.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "platform/geometry.h"

class QTimer;
class QWidget;

// The pointer's position in screen pixels.
using TPointerSource = std::function<TPoint()>;

// Replaces the pointer source; an empty source brings back the real pointer (QCursor::pos).
void SetPointerSource(TPointerSource source);
// The pointer's screen position from the current source, kept inside the confinement while
// one is set.
TPoint GetCursorPos();
// Confines the pointer to a screen rectangle (right and bottom exclusive); nullopt lifts the
// confinement. The system cursor is never moved: the sampled point is clamped instead, so a
// pointer outside the rectangle counts as being on its nearest edge.
void ClipCursor(const std::optional<TRect>& screenRect);
std::optional<TRect> CursorClipRect();
// GetCursorPos converted to the widget's client pixels.
TPoint PointerInClient(const QWidget& widget);

// A timer of a fixed interval whose ticks a test can take over: in stepped mode Start and
// Stop only mark it running, and Step runs one tick while it runs.
class TDragTimer {
public:
    explicit TDragTimer(int32_t intervalMs = 10);
    ~TDragTimer();
    TDragTimer(const TDragTimer&) = delete;
    TDragTimer& operator=(const TDragTimer&) = delete;

    void Start();
    void Stop();
    bool Enabled() const { return fEnabled; }
    void SetEnabled(bool on) { on ? Start() : Stop(); }
    int32_t Interval() const { return fIntervalMs; }
    // Ticks come only from Step from now on (true), or from the clock again (false).
    void SetStepped(bool stepped);
    bool Stepped() const { return fStepped; }
    // One tick, when the timer runs and is not inside a tick; returns whether it ran.
    bool Step();

    std::function<void()> OnTimer;

private:
    bool Tick();

    std::unique_ptr<QTimer> fTimer;
    int32_t fIntervalMs;
    bool fEnabled = false;
    bool fStepped = false;
    bool fInTick = false;
};
