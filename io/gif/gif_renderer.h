// The render pool of the GIF animation painters: a few threads that have the bitmaps of
// upcoming frames built ahead of their paint, so that a threaded painter does not spend its
// frame delay building them. The building itself runs on the main thread (the frames belong
// to it); the pool's threads take the painters' requests in turn and wake each painter when
// its frame is ready.
#pragma once

#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <semaphore>
#include <vector>

#include "platform/messages.h"

class TGIFPainter;
class TRenderer;

// At most this many render threads at once.
inline constexpr int32_t MaxRenderThreads = 4;
// A painter waits this long for its frame; a render thread without work ends after the other.
inline constexpr int32_t RenderWaitMs = 5000;
inline constexpr int32_t RenderThreadIdleMs = 60000;

class TRenderThread : public TThread {
public:
    explicit TRenderThread(TRenderer& renderer) : fRenderer(renderer) {}
    ~TRenderThread() override;
    bool Idle() const { return fIdle; }

protected:
    void Execute() override;

private:
    friend class TRenderer;
    TRenderer& fRenderer;
    std::atomic<bool> fIdle{true};
};

class TRenderer {
public:
    TRenderer() = default;
    // Ends every thread and wakes every painter still waiting.
    ~TRenderer();
    TRenderer(const TRenderer&) = delete;
    TRenderer& operator=(const TRenderer&) = delete;

    // The painter's thread: queues the painter, starting a thread when none is free and the
    // pool is not full, and waits on the painter's event for its frame. True when the frame
    // came in time; false after RenderWaitMs, or when the painter was stopped meanwhile.
    bool RequestRender(TGIFPainter& painter);
    // Main thread: from the painter's current frame on, the first frame that is not empty
    // and has no bitmap gets it. False when there was none.
    static bool RenderNextFrame(TGIFPainter& painter);

    int32_t ThreadCount();
    // The waits, for tests: the painter's wait and the idle thread's.
    std::chrono::milliseconds PainterWait{RenderWaitMs};
    std::chrono::milliseconds IdleWait{RenderThreadIdleMs};

private:
    friend class TRenderThread;
    // A render thread: the next painter to serve, or none after an idle wait or at the end.
    enum class TTake { Painter, Idle, End };
    TTake Take(TRenderThread& thread, TGIFPainter*& painter);
    // The painter's frame is built: the thread is free again and the painter is woken; more
    // tells whether others wait.
    void Served(TRenderThread& thread, TGIFPainter& painter, bool& more);
    // A thread whose idle wait ran out leaves the pool, unless a request just came.
    bool Retire(TRenderThread& thread);

    // Taken in this order: the waiting list, then the thread list.
    std::mutex fWaitingLock;
    std::condition_variable fServedSignal;
    std::deque<TGIFPainter*> fWaiting;
    std::vector<TGIFPainter*> fServing;  // taken by a thread, frame not built yet
    std::vector<TGIFPainter*> fDone;     // frame built, painter not back yet
    std::mutex fThreadsLock;
    std::list<std::unique_ptr<TRenderThread>> fThreads;  // an idle thread moves to the front
    std::vector<std::unique_ptr<TRenderThread>> fRetired;  // ended on idleness, joined later
    std::counting_semaphore<INT32_MAX> fSemaphore{0};
    std::atomic<bool> fEnding{false};
};

// The pool of the painters, made on first use.
TRenderer& GIFRenderer();
// Ends the pool (the library's shut-down); the next GIFRenderer makes a new one.
void FreeGIFRenderer();
