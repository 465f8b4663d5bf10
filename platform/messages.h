// Calls from worker threads to the main thread, in place of window messages: PostCall
// queues a call and returns at once (PostMessage), SendCall waits until the main thread has
// run it (SendMessage, TThread.Synchronize). Calls go to a target, the stand-in for a
// window handle: a window owns a TMessageTarget and hands its Handle() to the workers. A
// call whose target is gone before it runs is dropped.
//
// The main thread runs the calls from its event loop and from every wait of its own
// (WaitOnMainThread, TThread::WaitFor), so a worker blocked in SendCall never deadlocks
// against a main thread that waits for that worker, as long as the main thread waits
// through these routines rather than a bare join.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <thread>

// A target's handle; 0 is no target. Copyable to any thread.
using TMessageHandle = uint64_t;

// The application itself: a target that is never gone.
constexpr TMessageHandle ApplicationHandle = 1;

// Owned by a window (or any main-thread object that receives calls). Create and destroy it
// on the main thread; its destruction drops the calls still queued for it.
class TMessageTarget {
public:
    TMessageTarget();
    ~TMessageTarget();
    TMessageTarget(const TMessageTarget&) = delete;
    TMessageTarget& operator=(const TMessageTarget&) = delete;
    TMessageHandle Handle() const { return fHandle; }

private:
    TMessageHandle fHandle;
};

// Queues call for the target's thread (the main thread); from the main thread too. Does
// nothing when the target is already gone.
void PostCall(TMessageHandle target, std::function<void()> call);

// Runs call on the main thread and returns when it has run: true then, false when it was
// dropped because the target is gone. Called on the main thread it runs the call at once.
// An exception of the call is thrown again here.
bool SendCall(TMessageHandle target, std::function<void()> call);

// Main thread only: runs every call queued so far.
void ProcessPendingCalls();

// Main thread only: waits until done() holds, running queued calls and the Qt event loop
// (when there is an application object that is not being destroyed, and the program is not
// ending) meanwhile. timeoutMs < 0 waits without limit.
// True when done() held, false on timeout. When done() holds already, it returns at once and
// runs nothing: a wait that has nothing to wait for must not run other handlers in the middle
// of its caller.
bool WaitOnMainThread(const std::function<bool()>& done, int32_t timeoutMs = -1);

bool IsMainThread();

// True once the process is ending through exit() rather than through the program's own
// shut-down (a library that ends the program when the display goes away): the static
// destructors that wait for threads then run inside the event loop's call, and the waits
// neither run the event loop nor queued calls; calls from workers are dropped, so that the
// workers end. Watched from the first thread started on: static objects made before that
// (those that hold threads) see it in their destructors.
bool ProgramEnding();

// Where exceptions of posted calls end (nobody waits for them): the program sets its error
// log here; without a handler they go to the debug log.
void SetPostedCallErrorHandler(std::function<void(const std::exception& error)> handler);

// A worker thread in the VCL's shape: Execute runs on its own thread, Synchronize and
// Queue reach the main thread, Terminate asks Execute to end, WaitFor waits for it on the
// main thread without blocking the calls it sends.
class TThread {
public:
    TThread();
    // Asks the thread to end and waits for it. A derived class whose Execute uses its own
    // members calls Terminate and WaitFor in its destructor.
    virtual ~TThread();
    TThread(const TThread&) = delete;
    TThread& operator=(const TThread&) = delete;

    void Start();
    // Asks Execute to end (it polls Terminated()).
    void Terminate() { fTerminated = true; }
    bool Terminated() const { return fTerminated; }
    bool Started() const { return fStarted; }
    bool Finished() const { return fFinished; }
    // Main thread: waits until Execute has ended, running queued calls meanwhile; true when
    // it ended within timeoutMs (< 0: no limit). Then the thread is joined.
    bool WaitFor(int32_t timeoutMs = -1);
    // Runs on the main thread after Execute ended, unless the thread object is gone by then.
    std::function<void(TThread* sender)> OnTerminate;
    // What Execute threw, if anything; the error is also handed to the posted-call handler.
    std::exception_ptr FatalException() const { return fFatalException; }

protected:
    virtual void Execute() = 0;
    // Runs call on the main thread and waits for it.
    void Synchronize(std::function<void()> call) { SendCall(ApplicationHandle, std::move(call)); }
    // Queues call for the main thread.
    void Queue(std::function<void()> call) { PostCall(ApplicationHandle, std::move(call)); }

private:
    void Run();

    std::thread fThread;
    std::atomic<bool> fTerminated{false};
    std::atomic<bool> fStarted{false};
    std::atomic<bool> fFinished{false};
    std::exception_ptr fFatalException;
    // Lets a queued OnTerminate tell whether its thread object still exists.
    std::unique_ptr<TMessageTarget> fTarget;
};
