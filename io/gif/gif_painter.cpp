/*
 * Plays a GIF image's frames onto a canvas, either on a painter thread that hands drawing and
 * events to the main thread, or straight through in the caller's thread. Run is the loop: it waits
 * out the last frame's delay, fires events, reads the frame's extensions and paints, directly or
 * through a work bitmap when clearing or disposal needs one. The image side creates painters,
 * keeps threaded ones in a list under fPainterLock, and lets Draw show them through a composite
 * bitmap. When it stops a painter, it waits for it and detaches it before that bitmap is dropped.
 */
#include "io/gif/gif_painter.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "io/gif/gif_renderer.h"
#include "platform/arith.h"
#include "platform/vcl_bitmap.h"
#include "platform/vcl_canvas.h"

namespace {

class TRealClock : public TGIFPainterClock {
public:
    // A steady clock, so that changes of the system time neither stretch nor cut a frame's delay.
    int64_t Now() override {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    bool Wait(TGIFPainter& painter, int32_t ms) override {
        if (painter.Threaded()) return painter.WaitEvent(ms);
        // In the caller's thread: short sleeps that keep the main thread's calls running.
        const int64_t until = Now() + std::max(ms, 1);
        while (!painter.Stopped()) {
            const int64_t left = until - Now();
            if (left <= 0) return false;
            // Slices of at most 100 ms let a stop be noticed soon: a wait of 250 ms sleeps about
            // 100, 100 and 50.
            std::this_thread::sleep_for(std::chrono::milliseconds(std::min<int64_t>(left, 100)));
            if (IsMainThread()) ProcessPendingCalls();
        }
        return true;
    }
};

TRealClock RealClock;
TGIFPainterClock* Clock = &RealClock;

// The same size moved to the origin, for use as bitmap coordinates: {10, 20, 110, 70} becomes {0,
// 0, 100, 50}.
TRect Sized(const TRect& r) { return {0, 0, r.Right - r.Left, r.Bottom - r.Top}; }

// A bitmap of the rectangle's size filled with colour, then given the canvas's content under
// the rectangle.
std::unique_ptr<TBitmap> CopyOfCanvas(TCanvas& canvas, const TRect& rect, TColor fill, bool copyContent) {
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->SetPixelFormat(pf24bit);
    bitmap->Canvas().Brush.Color = fill;
    bitmap->SetSize(rect.Right - rect.Left, rect.Bottom - rect.Top);
    bitmap->Canvas().FillRect(Sized(rect));
    if (copyContent) bitmap->Canvas().CopyRect(Sized(rect), canvas, rect);
    return bitmap;
}

}  // namespace

// Only the pointer is kept, so the caller must keep the clock alive until it has been replaced and
// no painter uses it.
void SetGIFPainterClock(TGIFPainterClock* clock) { Clock = clock != nullptr ? clock : &RealClock; }
TGIFPainterClock& GIFPainterClock() { return *Clock; }

// ---- the painter ----

TGIFPainter::TGIFPainter(TGIFImage& image, TCanvas& canvas, const TRect& rect, TGIFDrawOptions options,
                         TGIFPainter** reference)
    : fImage(&image), fCanvas(&canvas), fRect(rect), fDrawOptions(options), fAnimationSpeed(image.AnimationSpeed),
      fReference(reference) {
    // Published before the painter runs, so that the holder of the reference can already find it;
    // DetachFromImage takes it back.
    if (fReference != nullptr) *fReference = this;
    fHasEvent = (options & goAsync) && (options & goAnimate) && image.Images().Count() > 1 && fAnimationSpeed >= 0;
    // The image's own backdrop colour comes first, then the window colour when there is no global
    // colour map, else the header's background colour.
    if (image.BackdropColor != clNone)
        fBackgroundColor = ColorToRGB(image.BackdropColor);
    else if (image.GlobalColorMap().Count() == 0)
        fBackgroundColor = ColorToRGB(clWindow);
    else
        fBackgroundColor = image.Header().BackgroundColor();
    // Disposal 2 or goClearOnLoop needs the backdrop put back, disposal 3 the picture before the
    // frame. If no frame asks for either, fBuffer stays null and Run paints straight on the
    // canvas.
    bool restoreBackground = (options & goClearOnLoop) != 0, restorePrevious = false;
    for (int32_t i = 0; i < image.Images().Count(); ++i)
        if (auto* gce = image.Images().SubImage(i)->GraphicControlExtension()) {
            restoreBackground = restoreBackground || gce->Disposal() == 2;
            restorePrevious = restorePrevious || gce->Disposal() == 3;
        }
    // Transparent restores bring back what lay under the image, so the canvas must be copied
    // before the first frame is painted.
    if (restoreBackground && (options & goTransparent)) fBackup = CopyOfCanvas(canvas, rect, fBackgroundColor, true);
    if (restoreBackground || restorePrevious) {
        fBuffer = CopyOfCanvas(canvas, rect, fBackgroundColor, true);
        // Only sized and filled here: PaintFrameBuffered assigns the work bitmap to it before
        // drawing on it.
        fPrevious = CopyOfCanvas(canvas, rect, fBackgroundColor, false);
    }
}

// The thread uses the buffers and the event, so it must have ended before the members are
// destroyed.
TGIFPainter::~TGIFPainter() {
    StopPainter();
    WaitFor();
}

void TGIFPainter::StopPainter() {
    // The flag goes up before the signal, so that a woken Run already sees that it has to end.
    Terminate();
    if (fHasEvent) SignalEvent();
}

void TGIFPainter::SignalEvent() {
    std::lock_guard<std::mutex> guard(fEventLock);
    // The flag remembers a signal that comes while nobody waits; the next WaitEvent then returns
    // at once.
    fEventSet = true;
    fEventSignal.notify_all();
}

bool TGIFPainter::WaitEvent(int32_t ms) {
    std::unique_lock<std::mutex> lock(fEventLock);
    const auto set = [this] { return fEventSet; };
    bool got;
    if (ms < 0)
        got = (fEventSignal.wait(lock, set), true);
    else
        got = fEventSignal.wait_for(lock, std::chrono::milliseconds(ms), set);
    // Cleared under the same lock, so one signal ends one wait. After a timeout it was false
    // anyway.
    fEventSet = false;
    return got;
}

void TGIFPainter::DetachFromImage() {
    // The reference may by now hold another painter, which must not be cleared. A second call
    // finds fReference null and does no harm.
    if (fReference != nullptr && *fReference == this) *fReference = nullptr;
    fReference = nullptr;
    // A null image is also the sign by which ReapPainters knows that a finished painter may be
    // deleted.
    fImage = nullptr;
    fBuffer.reset();
    fPrevious.reset();
    fBackup.reset();
}

void TGIFPainter::RunSynchronized(const std::function<void()>& step) {
    // Steps of a stopped painter are dropped. Callers pass lambdas that refer to their own locals,
    // so a step must have run, or been dropped, by the time this returns.
    if (Terminated()) return;
    if (Threaded())
        Synchronize(step);
    else
        step();
}

void TGIFPainter::FireEvent(const TNotifyEvent& event) {
    if (event) RunSynchronized([&] { event(fImage); });
}

void TGIFPainter::PrefetchFrames() {
    if (Threaded() && fHasEvent) {
        // The next frame to build is found on the main thread, which owns the frames; the
        // render pool then has it built while this thread waits.
        bool pending = false;
        // Looks from the active frame onwards for a non-empty frame without a bitmap. If the
        // painter has been stopped, the step is dropped and pending stays false.
        RunSynchronized([this, &pending] {
            TGIFImageList& frames = fImage->Images();
            for (int32_t i = std::max(fActiveImage, 0); i < frames.Count() && !pending; ++i)
                pending = !frames.SubImage(i)->IsEmptyFrame() && !frames.SubImage(i)->HasBitmap();
        });
        if (pending && !Terminated()) GIFRenderer().RequestRender(*this);
        return;
    }
    // In the caller's thread the active frame is built here, before Run reads the clock, so that
    // the building time is taken off the wait.
    TGIFSubImage* frame = fImage->Images().SubImage(std::max(fActiveImage, 0));
    if (!frame->IsEmptyFrame() && !frame->HasBitmap()) frame->GetFrameBitmap();
}

void TGIFPainter::Run() {
    TGIFImageList& frames = fImage->Images();
    const bool threaded = Threaded();
    const bool animate = (fDrawOptions & goAnimate) != 0;
    const bool forever = (fDrawOptions & goLoopContinously) != 0;
    fActiveImage = 0;
    FireEvent(OnAnimationStart);
    fStarted = false;
    // Without a loop extension the frames are played once, and with goLoopContinously again from
    // frame 0.
    int32_t loops = 1, loopStart = 0;
    bool loopSeen = false;
    // A painter thread shows its first frame without a wait; in the caller's thread one delay unit
    // sends the first frame through the prefetch and wait below.
    int32_t delay = threaded ? 0 : 1;
    fPreviousDisposal = 1;
    int64_t lastTime = Clock->Now();
    int64_t lastDelay = 0;
    bool firstPass = true;
    try {
        do {
            if (!firstPass) {
                // Later passes begin at the frame that carried the loop extension, so frames
                // before it are shown once.
                fActiveImage = loopStart;
                if (fStarted) FireEvent(OnAnimationRestart);
            }
            firstPass = false;
            for (; fActiveImage < frames.Count() && !Terminated(); ++fActiveImage) {
                TGIFSubImage* frame = frames.SubImage(fActiveImage);
                // An empty frame ends the pass: the frames behind it are not reached.
                if (frame->IsEmptyFrame()) break;
                if (delay > 0) {
                    PrefetchFrames();
                    const int64_t now = Clock->Now();
                    int32_t wait;
                    if (fAnimationSpeed > 0) {
                        // The time since the last frame beyond the wait asked then (the work of
                        // painting) is taken off this frame's scaled delay.
                        const int64_t elapsed = now - lastTime - lastDelay;
                        // A delay of 10 units is 120 ms, at speed 200 scaled to 60. If painting
                        // took 15 ms since the last wait, 45 ms are left to wait.
                        const int32_t scaled = MulDiv(delay * DelayUnitMs, 100, fAnimationSpeed);
                        const int64_t left = static_cast<int64_t>(scaled) - elapsed;
                        wait = scaled < 0 || left > INT32_MAX || left < INT32_MIN ? 12000 : static_cast<int32_t>(left);
                        // A late frame has a negative rest and counts as no wait, so its lateness
                        // is not carried over to later frames.
                        lastDelay = std::max(wait, 0);
                    } else {
                        // At speed 0 a painter thread stays on its frame until SignalEvent wakes
                        // it; in the caller's thread the next frame follows after 12 seconds.
                        wait = threaded ? -1 : 12000;
                    }
                    lastTime = now;
                    if (threaded) {
                        if (wait > 0 || fAnimationSpeed == 0 || wait == -1) Clock->Wait(*this, fAnimationSpeed > 0 ? wait : -1);
                    } else if (wait > 0) {
                        Clock->Wait(*this, wait);
                    }
                }
                // The wait may have ended because of a stop, and the OnFramePaint handler may stop
                // the painter too, hence a check after each.
                if (Terminated()) break;
                FireEvent(OnFramePaint);
                if (Terminated()) break;
                // Frames without a graphic control extension are left in place.
                fDisposal = 1;
                for (int32_t i = 0; i < frame->Extensions().Count(); ++i) {
                    TGIFExtension* extension = frame->Extensions().Extension(i);
                    if (auto* loop = dynamic_cast<TGIFAppExtNSLoop*>(extension)) {
                        if (!loopSeen) {
                            loopSeen = true;
                            loops = loop->Loops;
                            // The value -1 is not counted down below and so never reaches 0: the
                            // loop runs until the painter is stopped. In the caller's thread a
                            // count of 0 stays 0 and ends after the first pass unless
                            // goLoopContinously is set.
                            if (threaded && (loops == 0 || forever)) loops = -1;
                            loopStart = fActiveImage;
                        }
                    } else if (auto* gce = dynamic_cast<TGIFGraphicControlExtension*>(extension)) {
                        fDisposal = gce->Disposal();
                    }
                }
                // The reserved methods 4 to 7 have no drawing target of their own: leave the frame.
                if (fDisposal > 3) fDisposal = 1;
                if (fBuffer)
                    RunSynchronized([this] { PaintFrameBuffered(); });
                else
                    RunSynchronized([this] { PaintFrameDirect(); });
                fPreviousDisposal = fDisposal;
                if (!animate || Terminated()) break;
                // This delay is waited before the next frame, not here. A missing or zero delay
                // becomes 10 units, a delay of 1 is raised to 3, and in the caller's thread 1000
                // is the ceiling.
                delay = DefaultFrameDelay;
                if (auto* gce = frame->GraphicControlExtension(); gce != nullptr && gce->Delay() > 0) {
                    delay = std::max<int32_t>(gce->Delay(), MinFrameDelay);
                    if (!threaded) delay = std::min(delay, MaxFrameDelay);
                }
            }
            // A loop count of 3, read during the first pass, falls to 2, 1 and 0, which makes
            // three passes.
            if (loops > 0) --loops;
        } while (animate && (fDrawOptions & goLoop) && (loops != 0 || forever) && !Terminated());
    } catch (...) {
        // Makes Stopped() true for whoever waits on this painter. The end event is not fired on
        // this path.
        Terminate();
        fActiveImage = -1;
        throw;
    }
    fActiveImage = -1;
    // The end event is the last word even of a stopped painter.
    if (OnAnimationEnd) {
        // Synchronize is called directly because RunSynchronized would drop the event of a stopped
        // painter.
        if (threaded)
            Synchronize([this] { OnAnimationEnd(fImage); });
        else
            OnAnimationEnd(fImage);
    }
}

void TGIFPainter::PaintFrameDirect() {
    fImage->Images().SubImage(fActiveImage)->DrawFrame(*fCanvas, fRect, fDrawOptions & goTile,
                                                       fDrawOptions & goTransparent);
    // Set only after the drawing: Draw waits for Painted() before it copies the composite bitmap.
    fStarted = true;
}

void TGIFPainter::PaintFrameBuffered() {
    TGIFSubImage* frame = fImage->Images().SubImage(fActiveImage);
    const bool clearFirst = (fDrawOptions & goClearOnLoop) && fActiveImage == 0;
    TCanvas* target = &fBuffer->Canvas();
    TRect targetRect = Sized(fRect);
    bool copy = true;
    // A frame with disposal 3 is kept out of fBuffer, so the next frame builds on the picture
    // before it. After disposal 0 or 1 it goes right onto the canvas; after 2 or 3 the canvas
    // still shows the last frame, so a copy of fBuffer is drawn on and replaces the whole area.
    if (fDisposal == 3) {
        if (fPreviousDisposal <= 1 || fPreviousDisposal > 3) {
            target = fCanvas;
            targetRect = fRect;
            copy = false;
        } else {
            fPrevious->Assign(*fBuffer);
            target = &fPrevious->Canvas();
        }
    }
    if (clearFirst) RestoreBackdrop();
    frame->DrawFrame(*target, targetRect, fDrawOptions & goTile, fDrawOptions & goTransparent);
    if (copy) fCanvas->CopyRect(fRect, *target, targetRect);
    // Wipes the frame from the work bitmap only, after the copy: the canvas shows it until the
    // next frame is copied over it.
    if (fDisposal == 2) RestoreBackdrop();
    fStarted = true;
}

void TGIFPainter::RestoreBackdrop() {
    TGIFSubImage* frame = fImage->Images().SubImage(fActiveImage);
    const TRect area = Sized(fRect);
    const bool tile = (fDrawOptions & goTile) != 0;
    std::vector<TRect> rects;
    if (tile && ((fDrawOptions & goTransparent) ||
                 (frame->Width() != fImage->Width() && frame->Height() != fImage->Height()))) {
        // At least 1, or an image of width or height 0 would keep the loops from ending. With
        // width 100, frame left 10 and an area 250 wide, the tiles start at x = 10, 110 and 210.
        const int32_t stepX = std::max(fImage->Width(), 1), stepY = std::max(fImage->Height(), 1);
        for (int32_t x = frame->Left(); x < area.Right; x += stepX)
            for (int32_t y = frame->Top(); y < area.Bottom; y += stepY)
                rects.push_back({x, y, x + frame->Width(), y + frame->Height()});
    } else {
        rects.push_back(frame->ScaleFrameRect(area));
    }
    TCanvas& canvas = fBuffer->Canvas();
    for (const TRect& r : rects) {
        if (fDrawOptions & goTransparent) {
            // The backup has the work bitmap's size and origin, so one rectangle serves as source
            // and target.
            if (fBackup) canvas.CopyRect(r, fBackup->Canvas(), r);
        } else {
            canvas.Brush.Color = fBackgroundColor;
            canvas.Brush.Style = bsSolid;
            canvas.FillRect(r);
        }
    }
}

// ---- the image's side ----

TGIFPainter* TGIFImage::StartPainter(TGIFPainter** reference, TCanvas& canvas, TGIFDrawOptions options,
                                     const TRect& rect) {
    if (Empty() || rect.Right <= rect.Left || rect.Bottom <= rect.Top) {
        if (reference != nullptr) *reference = nullptr;
        return nullptr;
    }
    // A single frame has nothing to animate and is painted at once without a thread.
    if (fImages.Count() == 1) options &= static_cast<TGIFDrawOptions>(~goAsync);
    auto painter = std::make_unique<TGIFPainter>(*this, canvas, rect, options, reference);
    painter->OnAnimationStart = OnAnimationStart;
    painter->OnFramePaint = OnFramePaint;
    painter->OnAnimationRestart = OnAnimationRestart;
    painter->OnAnimationEnd = OnAnimationEnd;
    if (painter->Threaded()) {
        TGIFPainter* raw = painter.get();
        // The list keeps the painter alive after its thread has ended; it is deleted later, once
        // it is both finished and detached.
        raw->OnTerminate = [this, raw](TThread*) {
            std::lock_guard<std::recursive_mutex> guard(fPainterLock);
            raw->DetachFromImage();
        };
        std::lock_guard<std::recursive_mutex> guard(fPainterLock);
        fPainters.push_back(std::move(painter));
        // The thread has not been started: the caller has to call ResumePainter, as Draw does.
        return raw;
    }
    try {
        painter->Run();
    } catch (...) {
        // The painter dies on leaving, so the caller's reference must be cleared on this path too.
        painter->DetachFromImage();
        throw;
    }
    painter->DetachFromImage();
    if (reference != nullptr) *reference = nullptr;
    return nullptr;
}

void TGIFImage::ReapPainters() {
    std::lock_guard<std::recursive_mutex> guard(fPainterLock);
    std::erase_if(fPainters, [](const std::unique_ptr<TGIFPainter>& p) { return p->Finished() && p->Image() == nullptr; });
}

int32_t TGIFImage::PainterCount() {
    ReapPainters();
    std::lock_guard<std::recursive_mutex> guard(fPainterLock);
    return static_cast<int32_t>(fPainters.size());
}

void TGIFImage::StopOwnPainter() {
    // The lock covers only the reading of the pointer: the terminate handler takes the same lock,
    // so it is not held during WaitFor.
    TGIFPainter* painter = nullptr;
    {
        std::lock_guard<std::recursive_mutex> guard(fPainterLock);
        painter = fPainter;
    }
    if (painter != nullptr) {
        painter->StopPainter();
        painter->WaitFor();
        ProcessPendingCalls();  // runs its detach
        painter->DetachFromImage();
        if (fPainter == painter) fPainter = nullptr;
    }
    ReapPainters();
    // The composite bitmap may be the painter's canvas and can go only after the painter has
    // ended.
    fBitmap.reset();
    fBitmapPalette = nullptr;
}

void TGIFImage::StopAllPainters() {
    std::vector<TGIFPainter*> painters;
    {
        std::lock_guard<std::recursive_mutex> guard(fPainterLock);
        for (auto it = fPainters.rbegin(); it != fPainters.rend(); ++it) painters.push_back(it->get());
    }
    // All are told to stop before the first is waited for, so that they wind down side by side
    // instead of one after the other.
    for (TGIFPainter* p : painters) p->StopPainter();
    for (TGIFPainter* p : painters) {
        p->WaitFor();
        p->DetachFromImage();
    }
    // Queued terminate handlers hold plain pointers to the painters and must run before the list
    // is cleared.
    ProcessPendingCalls();
    {
        std::lock_guard<std::recursive_mutex> guard(fPainterLock);
        fPainters.clear();
        fPainter = nullptr;
    }
    fBitmap.reset();
    fBitmapPalette = nullptr;
}

void TGIFImage::DrawComposite(TCanvas& canvas, const TRect& rect, bool tile) {
    if (!fBitmap) return;
    TCanvas& source = fBitmap->Canvas();
    const TRect whole = {0, 0, fBitmap->Width(), fBitmap->Height()};
    if (!tile) {
        canvas.CopyRect(rect, source, whole);
        return;
    }
    for (int32_t x = rect.Left; x < rect.Right; x += std::max(Width(), 1))
        for (int32_t y = rect.Top; y < rect.Bottom; y += std::max(Height(), 1))
            canvas.CopyRect({x, y, x + Width(), y + Height()}, source, whole);
}

void TGIFImage::Draw(TCanvas& canvas, const TRect& rect) {
    // Waiting on the main thread below can bring in another paint request for this image; the flag
    // turns it away.
    if (fDrawing || Empty()) return;
    fDrawing = true;
    struct TGuard {
        bool& flag;
        ~TGuard() { flag = false; }
    } guard{fDrawing};
    const bool tile = (PaintOptions & goTile) != 0;
    if (fImages.Count() == 1 || (PaintOptions & goAnimate) == 0) {
        fImages.SubImage(0)->DrawFrame(canvas, rect, tile, (PaintOptions & goTransparent) != 0);
        return;
    }
    const bool direct = (PaintOptions & goDirectDraw) != 0;
    if (!fBitmap || direct) {
        // A painter already at work on this canvas and rectangle goes on; restarting it would
        // throw the animation back to its first frame.
        if (fPainter != nullptr && fPainter->Canvas() == &canvas && fPainter->Rect() == rect) return;
        StopOwnPainter();
        TCanvas* target = &canvas;
        TRect targetRect = rect;
        if (!direct) {
            NewCompositeBitmap();
            targetRect = {0, 0, fBitmap->Width(), fBitmap->Height()};
            // The composite starts with what the canvas shows, so that transparent pixels let it
            // through.
            fBitmap->Canvas().CopyRect(targetRect, canvas, rect);
            target = &fBitmap->Canvas();
        }
        TGIFPainter* painter = StartPainter(&fPainter, *target, PaintOptions, targetRect);
        if (painter != nullptr) painter->ResumePainter();
        if (direct) return;
        // Waits until there is a first frame to copy. The comparison with fPainter stands first
        // because a replaced painter may no longer exist and must not be touched.
        if (painter != nullptr)
            WaitOnMainThread([&] { return fPainter != painter || painter->Stopped() || painter->Painted() || painter->Finished(); });
    }
    DrawComposite(canvas, rect, tile);
}
