// The worker threads of a TImvoraIO in asynchronous mode. An operation that must not block
// its caller hands a call of itself (same member, same arguments) to the component's thread
// list and returns; a worker thread runs that call and ends.
//
// The workers of one component share its target picture and parameters, so they run one
// after another, in the order the calls were handed over, never side by side: each worker
// waits for the one started before it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// One worker: the call it runs and, once it runs, the id of its thread.
class TIEIOThread {
public:
    explicit TIEIOThread(std::function<void()> call) : Call(std::move(call)) {}
    std::function<void()> Call;
    std::thread::id ThreadId;  // written once under the list's lock, when the thread starts
    uint64_t Turn = 0;         // its place in the order of the calls
};

// IOThreads and IOThreadsLock of a component. A worker is listed from its start until its
// call has returned; the list is empty again only when every worker has finished its call.
class TIEIOThreadList {
public:
    // onException runs on the worker when the call throws: the operation failed quietly.
    explicit TIEIOThreadList(std::function<void()> onException) : fOnException(std::move(onException)) {}
    // Waits for the workers.
    ~TIEIOThreadList();
    TIEIOThreadList(const TIEIOThreadList&) = delete;
    TIEIOThreadList& operator=(const TIEIOThreadList&) = delete;

    // Lists a new worker for call and starts its thread.
    void Start(std::function<void()> call);
    // True on the thread of one of the listed workers.
    bool IsInsideWorker() const;
    int32_t Count() const;
    // Returns when no worker is listed any more. underLock runs inside the lock each time the
    // count is read (WaitForWorkers sets Aborting there). On the main thread the calls that
    // workers send to it keep running meanwhile.
    void WaitForAll(const std::function<void()>& underLock = {});

private:
    void Execute(TIEIOThread& worker);

    std::function<void()> fOnException;
    mutable std::mutex fLock;
    std::condition_variable fChanged;
    std::vector<TIEIOThread*> fThreads;
    uint64_t fNextTurn = 0;  // given to the next worker started
    uint64_t fTurn = 0;      // the worker whose call may run now
};
