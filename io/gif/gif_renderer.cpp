#include "io/gif/gif_renderer.h"

#include <algorithm>
#include <thread>

#include "io/gif/gif_painter.h"
#include "platform/debug_log.h"

namespace {

std::mutex& RendererLock() {
    static std::mutex lock;
    return lock;
}

std::unique_ptr<TRenderer>& TheRenderer() {
    static std::unique_ptr<TRenderer> renderer;
    return renderer;
}

template <typename List>
bool Contains(const List& list, TGIFPainter* painter) {
    return std::find(list.begin(), list.end(), painter) != list.end();
}

}  // namespace

TRenderer& GIFRenderer() {
    std::lock_guard<std::mutex> guard(RendererLock());
    if (!TheRenderer()) TheRenderer() = std::make_unique<TRenderer>();
    return *TheRenderer();
}

void FreeGIFRenderer() {
    std::unique_ptr<TRenderer> ending;
    {
        std::lock_guard<std::mutex> guard(RendererLock());
        ending = std::move(TheRenderer());
    }
}

// ---- the pool ----

TRenderer::~TRenderer() {
    fEnding = true;
    std::list<std::unique_ptr<TRenderThread>> threads;
    std::vector<std::unique_ptr<TRenderThread>> retired;
    {
        std::lock_guard<std::mutex> waiting(fWaitingLock);
        std::lock_guard<std::mutex> list(fThreadsLock);
        for (auto& thread : fThreads) thread->Terminate();
        for (TGIFPainter* painter : fWaiting) painter->SignalEvent();
        threads.swap(fThreads);
        retired.swap(fRetired);
    }
    fSemaphore.release(static_cast<std::ptrdiff_t>(threads.size()));
    // Outside the locks: a thread that is building a frame finishes it first and needs them.
    threads.clear();
    retired.clear();
}

int32_t TRenderer::ThreadCount() {
    std::lock_guard<std::mutex> guard(fThreadsLock);
    return static_cast<int32_t>(fThreads.size());
}

bool TRenderer::RequestRender(TGIFPainter& painter) {
    {
        std::lock_guard<std::mutex> waiting(fWaitingLock);
        std::lock_guard<std::mutex> list(fThreadsLock);
        if (fEnding) return false;
        // Threads that ended on idleness are gone by now; they are joined here.
        std::erase_if(fRetired, [](const std::unique_ptr<TRenderThread>& t) { return t->Finished(); });
        if ((fThreads.empty() || !fThreads.front()->Idle()) && fThreads.size() < static_cast<size_t>(MaxRenderThreads)) {
            fThreads.push_back(std::make_unique<TRenderThread>(*this));
            fThreads.back()->Start();
        }
        fWaiting.push_back(&painter);
        fDone.erase(std::remove(fDone.begin(), fDone.end(), &painter), fDone.end());
    }
    fSemaphore.release();
    const bool woken = painter.WaitEvent(static_cast<int32_t>(PainterWait.count()));
    std::unique_lock<std::mutex> lock(fWaitingLock);
    fWaiting.erase(std::remove(fWaiting.begin(), fWaiting.end(), &painter), fWaiting.end());
    // A thread that took the painter is building its frame on the main thread: the painter
    // may not go before that is done.
    fServedSignal.wait(lock, [&] { return !Contains(fServing, &painter); });
    const bool served = Contains(fDone, &painter);
    fDone.erase(std::remove(fDone.begin(), fDone.end(), &painter), fDone.end());
    if (served && !woken) {
        // The frame came after the wait gave up: its signal must not cut the next frame's
        // delay short. A stop that came meanwhile keeps its wake-up.
        painter.WaitEvent(0);
        if (painter.Stopped()) painter.SignalEvent();
    }
    return served && woken;
}

bool TRenderer::RenderNextFrame(TGIFPainter& painter) {
    TGIFImage* image = painter.Image();
    if (image == nullptr) return false;
    TGIFImageList& frames = image->Images();
    for (int32_t i = std::max(painter.ActiveImage(), 0); i < frames.Count(); ++i) {
        TGIFSubImage* frame = frames.SubImage(i);
        if (!frame->IsEmptyFrame() && !frame->HasBitmap()) {
            frame->GetFrameBitmap();
            return true;
        }
    }
    return false;
}

TRenderer::TTake TRenderer::Take(TRenderThread& thread, TGIFPainter*& painter) {
    std::lock_guard<std::mutex> waiting(fWaitingLock);
    if (thread.Terminated()) return TTake::End;
    if (!fWaiting.empty()) {
        painter = fWaiting.front();
        fWaiting.pop_front();
        fServing.push_back(painter);
        thread.fIdle = false;
        return TTake::Painter;
    }
    // Idle: the thread goes to the front, where the next request finds it free.
    thread.fIdle = true;
    std::lock_guard<std::mutex> list(fThreadsLock);
    for (auto it = fThreads.begin(); it != fThreads.end(); ++it)
        if (it->get() == &thread) {
            fThreads.splice(fThreads.begin(), fThreads, it);
            break;
        }
    return TTake::Idle;
}

void TRenderer::Served(TRenderThread& thread, TGIFPainter& painter, bool& more) {
    std::lock_guard<std::mutex> waiting(fWaitingLock);
    fServing.erase(std::remove(fServing.begin(), fServing.end(), &painter), fServing.end());
    fDone.push_back(&painter);
    // Free before the painter wakes: its request for the next frame finds this thread and
    // starts no other.
    thread.fIdle = true;
    painter.SignalEvent();
    more = !fWaiting.empty();
    fServedSignal.notify_all();
}

bool TRenderer::Retire(TRenderThread& thread) {
    std::lock_guard<std::mutex> waiting(fWaitingLock);
    // A request that came just as the wait ran out is served first.
    if (!fWaiting.empty() || fEnding) return false;
    std::lock_guard<std::mutex> list(fThreadsLock);
    for (auto it = fThreads.begin(); it != fThreads.end(); ++it)
        if (it->get() == &thread) {
            fRetired.push_back(std::move(*it));
            fThreads.erase(it);
            return true;
        }
    return false;
}

// ---- a render thread ----

TRenderThread::~TRenderThread() {
    Terminate();
    // The pool destroys a thread on the main thread, or once it has finished.
    if (IsMainThread()) WaitFor();
}

void TRenderThread::Execute() {
    while (!Terminated()) {
        if (!fRenderer.fSemaphore.try_acquire_for(fRenderer.IdleWait)) {
            if (fRenderer.Retire(*this)) return;
            continue;
        }
        TGIFPainter* painter = nullptr;
        const TRenderer::TTake take = fRenderer.Take(*this, painter);
        if (take == TRenderer::TTake::End) return;
        if (take == TRenderer::TTake::Idle) continue;
        // The frames belong to the main thread: the bitmap is built there.
        Synchronize([painter] {
            try {
                TRenderer::RenderNextFrame(*painter);
            } catch (const std::exception& e) {
                // The paint builds the frame again and reports it.
                WriteDebugLog(std::string("GIF frame not built ahead: ") + e.what());
            }
        });
        bool more = false;
        fRenderer.Served(*this, *painter, more);
        if (more) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}
