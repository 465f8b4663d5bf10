// The animation painter of the GIF image class: shows the frames of an animated image in turn
// with their delays, loop counts and disposal methods, on its own thread (drawing steps and
// events run on the main thread through the platform's message layer) or at once in the
// caller's thread. Time and waits come from a clock that tests can replace.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

#include "io/gif/gif_image.h"
#include "platform/messages.h"

class TBitmap;
class TCanvas;

// Milliseconds per delay unit, and the delays of frames in units.
inline constexpr int32_t DelayUnitMs = 12;
inline constexpr int32_t DefaultFrameDelay = 10;
inline constexpr int32_t MinFrameDelay = 3;
inline constexpr int32_t MaxFrameDelay = 1000;  // painters in the caller's thread

// The painters' time: Now in milliseconds, and the waits between frames.
class TGIFPainterClock {
public:
    virtual ~TGIFPainterClock() = default;
    virtual int64_t Now() = 0;
    // Waits ms milliseconds (< 0: until woken) or until the painter is stopped; true when it
    // was woken (stopped) before the time was up.
    virtual bool Wait(TGIFPainter& painter, int32_t ms) = 0;
};
// nullptr restores the real clock.
void SetGIFPainterClock(TGIFPainterClock* clock);
TGIFPainterClock& GIFPainterClock();

class TGIFPainter : public TThread {
public:
    TGIFPainter(TGIFImage& image, TCanvas& canvas, const TRect& rect, TGIFDrawOptions options, TGIFPainter** reference);
    ~TGIFPainter() override;

    // The animation itself, on the painter's thread or the caller's.
    void Run();
    void ResumePainter() { Start(); }
    void StopPainter();
    bool Threaded() const { return (fDrawOptions & goAsync) != 0; }
    bool Stopped() const { return Terminated(); }
    bool Painted() const { return fStarted; }
    int32_t ActiveImage() const { return fActiveImage; }
    TCanvas* Canvas() const { return fCanvas; }
    const TRect& Rect() const { return fRect; }
    TGIFImage* Image() const { return fImage; }
    // The wake-up event (auto-reset): true when it was set within ms (< 0: no limit).
    bool WaitEvent(int32_t ms);
    // Sets the wake-up event: ends a wait between frames or for the render pool.
    void SignalEvent();
    void DetachFromImage();

    TNotifyEvent OnAnimationStart, OnFramePaint, OnAnimationRestart, OnAnimationEnd;

protected:
    void Execute() override { Run(); }

private:
    void RunSynchronized(const std::function<void()>& step);
    void FireEvent(const TNotifyEvent& event);
    void PaintFrameDirect();
    void PaintFrameBuffered();
    void RestoreBackdrop();
    void PrefetchFrames();

    TGIFImage* fImage;
    TCanvas* fCanvas;
    TRect fRect;
    TGIFDrawOptions fDrawOptions;
    int32_t fAnimationSpeed;
    int32_t fActiveImage = -1;
    int32_t fDisposal = 1;
    int32_t fPreviousDisposal = 1;
    std::unique_ptr<TBitmap> fBuffer;    // the work bitmap
    std::unique_ptr<TBitmap> fPrevious;  // the previous-frame buffer
    std::unique_ptr<TBitmap> fBackup;    // the canvas under the rectangle, for transparent restores
    TColor fBackgroundColor = clBlack;
    bool fStarted = false;
    TGIFPainter** fReference;
    bool fHasEvent = false;
    std::mutex fEventLock;
    std::condition_variable fEventSignal;
    bool fEventSet = false;
};
