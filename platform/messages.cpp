#include "platform/messages.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <unordered_set>

#include "platform/debug_log.h"

namespace {

// Static initialisation runs on the main thread, before main().
const std::thread::id kMainThread = std::this_thread::get_id();

struct TCompletion {
    enum TState { Waiting, Ran, Dropped };
    std::mutex lock;
    std::condition_variable changed;
    TState state = Waiting;
    std::exception_ptr error;

    void Finish(TState s, std::exception_ptr e = nullptr) {
        {
            std::lock_guard<std::mutex> guard(lock);
            state = s;
            error = std::move(e);
        }
        changed.notify_all();
    }
};

struct TPendingCall {
    TMessageHandle target = 0;
    std::function<void()> call;
    std::shared_ptr<TCompletion> completion;  // null for posted calls
};

struct TMessageQueue {
    std::mutex lock;
    std::condition_variable arrived;  // wakes a main thread waiting in WaitOnMainThread
    std::deque<TPendingCall> calls;
    std::unordered_set<TMessageHandle> live{ApplicationHandle};
    TMessageHandle nextHandle = ApplicationHandle + 1;
    bool wakePosted = false;
    uint64_t generation = 0;  // counts arrivals and thread ends, so waits see every change
    std::function<void(const std::exception&)> errorHandler;
};

// Never destroyed: threads held by static objects are waited for in their destructors,
// which may run after the destructors of this file's statics.
TMessageQueue& Messages() {
    static TMessageQueue& queue = *new TMessageQueue;
    return queue;
}

// Set once exit() runs: from then on nothing runs on the main thread's behalf.
std::atomic<bool> gProcessExiting{false};

// Runs before the destructors of every static object made before it was registered, so
// before those of the objects that hold the threads.
void MarkProcessExiting() {
    TMessageQueue& q = Messages();
    std::deque<TPendingCall> dropped;
    {
        std::lock_guard<std::mutex> guard(q.lock);
        gProcessExiting = true;
        dropped.swap(q.calls);
        ++q.generation;
    }
    q.arrived.notify_all();
    // The workers blocked in SendCall get false back and go on to their end.
    for (TPendingCall& p : dropped)
        if (p.completion) p.completion->Finish(TCompletion::Dropped);
}

void WatchForProcessExit() {
    static std::once_flag registered;
    std::call_once(registered, [] { std::atexit(MarkProcessExiting); });
}

void ReportPostedError(const std::exception& e) {
    std::function<void(const std::exception&)> handler;
    {
        std::lock_guard<std::mutex> guard(Messages().lock);
        handler = Messages().errorHandler;
    }
    if (handler)
        handler(e);
    else
        WriteDebugLog(std::string("Posted call failed: ") + e.what());
}

// Called with the lock held: makes the main thread look at the queue soon.
void WakeMainThread(TMessageQueue& q) {
    ++q.generation;
    q.arrived.notify_all();
    if (q.wakePosted) return;
    if (QCoreApplication* app = QCoreApplication::instance()) {
        q.wakePosted = true;
        QMetaObject::invokeMethod(app, [] { ProcessPendingCalls(); }, Qt::QueuedConnection);
    }
}

void RunCall(TPendingCall& pending) {
    if (!pending.completion) {
        try {
            pending.call();
        } catch (const std::exception& e) {
            ReportPostedError(e);
        }
        return;
    }
    try {
        pending.call();
        pending.completion->Finish(TCompletion::Ran);
    } catch (...) {
        pending.completion->Finish(TCompletion::Ran, std::current_exception());
    }
}

}  // namespace

bool ProgramEnding() { return gProcessExiting; }

bool IsMainThread() {
    if (QCoreApplication* app = QCoreApplication::instance()) return app->thread() == QThread::currentThread();
    return std::this_thread::get_id() == kMainThread;
}

TMessageTarget::TMessageTarget() {
    TMessageQueue& q = Messages();
    std::lock_guard<std::mutex> guard(q.lock);
    fHandle = q.nextHandle++;
    q.live.insert(fHandle);
}

TMessageTarget::~TMessageTarget() {
    TMessageQueue& q = Messages();
    std::vector<TPendingCall> dropped;
    {
        std::lock_guard<std::mutex> guard(q.lock);
        q.live.erase(fHandle);
        for (auto it = q.calls.begin(); it != q.calls.end();) {
            if (it->target == fHandle) {
                dropped.push_back(std::move(*it));
                it = q.calls.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (TPendingCall& p : dropped)
        if (p.completion) p.completion->Finish(TCompletion::Dropped);
}

void PostCall(TMessageHandle target, std::function<void()> call) {
    TMessageQueue& q = Messages();
    std::lock_guard<std::mutex> guard(q.lock);
    if (gProcessExiting || !q.live.count(target)) return;
    q.calls.push_back({target, std::move(call), nullptr});
    WakeMainThread(q);
}

bool SendCall(TMessageHandle target, std::function<void()> call) {
    TMessageQueue& q = Messages();
    if (IsMainThread()) {
        {
            std::lock_guard<std::mutex> guard(q.lock);
            if (!q.live.count(target)) return false;
        }
        call();
        return true;
    }
    auto completion = std::make_shared<TCompletion>();
    {
        std::lock_guard<std::mutex> guard(q.lock);
        if (gProcessExiting || !q.live.count(target)) return false;
        q.calls.push_back({target, std::move(call), completion});
        WakeMainThread(q);
    }
    std::unique_lock<std::mutex> wait(completion->lock);
    completion->changed.wait(wait, [&] { return completion->state != TCompletion::Waiting; });
    if (completion->error) std::rethrow_exception(completion->error);
    return completion->state == TCompletion::Ran;
}

void ProcessPendingCalls() {
    TMessageQueue& q = Messages();
    {
        std::lock_guard<std::mutex> guard(q.lock);
        q.wakePosted = false;
    }
    for (;;) {
        TPendingCall pending;
        {
            std::lock_guard<std::mutex> guard(q.lock);
            if (q.calls.empty()) return;
            pending = std::move(q.calls.front());
            q.calls.pop_front();
            // A target that went away after the call was queued drops it.
            if (!q.live.count(pending.target)) {
                if (pending.completion) pending.completion->Finish(TCompletion::Dropped);
                continue;
            }
        }
        RunCall(pending);
    }
}

bool WaitOnMainThread(const std::function<bool()>& done, int32_t timeoutMs) {
    if (done()) return true;
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    TMessageQueue& q = Messages();
    for (;;) {
        uint64_t seen;
        {
            std::lock_guard<std::mutex> guard(q.lock);
            seen = q.generation;
        }
        // Once the process is ending (exit() called from inside the event loop, as Xlib does
        // when the display goes away), the event loop and the queued calls belong to a program
        // that is being torn down: the wait only waits, and the workers' calls are dropped.
        if (!ProgramEnding()) {
            ProcessPendingCalls();
            if (QCoreApplication::instance() && !QCoreApplication::closingDown())
                QCoreApplication::processEvents(QEventLoop::AllEvents);
        }
        if (done()) return true;
        if (timeoutMs >= 0 && Clock::now() >= deadline) return false;
        // Sleep until a call arrives or a thread ends; a short limit keeps the event loop
        // and conditions that change without telling us moving.
        std::unique_lock<std::mutex> wait(q.lock);
        auto until = Clock::now() + std::chrono::milliseconds(10);
        if (timeoutMs >= 0 && deadline < until) until = deadline;
        q.arrived.wait_until(wait, until, [&] { return q.generation != seen; });
    }
}

void SetPostedCallErrorHandler(std::function<void(const std::exception& error)> handler) {
    std::lock_guard<std::mutex> guard(Messages().lock);
    Messages().errorHandler = std::move(handler);
}

TThread::TThread() : fTarget(std::make_unique<TMessageTarget>()) {}

TThread::~TThread() {
    Terminate();
    if (fThread.joinable()) {
        if (IsMainThread())
            WaitFor(-1);
        if (fThread.joinable()) fThread.join();
    }
}

void TThread::Start() {
    if (fStarted.exchange(true)) return;
    WatchForProcessExit();
    fThread = std::thread([this] { Run(); });
}

void TThread::Run() {
    try {
        Execute();
    } catch (const std::exception& e) {
        fFatalException = std::current_exception();
        ReportPostedError(e);
    }
    const TMessageHandle target = fTarget->Handle();
    if (OnTerminate) PostCall(target, [this] { if (OnTerminate) OnTerminate(this); });
    TMessageQueue& q = Messages();
    {
        std::lock_guard<std::mutex> guard(q.lock);
        fFinished = true;
        ++q.generation;
    }
    q.arrived.notify_all();
}

bool TThread::WaitFor(int32_t timeoutMs) {
    if (!fStarted) return true;
    if (!WaitOnMainThread([this] { return fFinished.load(); }, timeoutMs)) return false;
    if (fThread.joinable()) fThread.join();
    return true;
}
