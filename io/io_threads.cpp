#include "io/io_threads.h"

#include <algorithm>
#include <exception>
#include <memory>

#include "platform/debug_log.h"
#include "platform/messages.h"

TIEIOThreadList::~TIEIOThreadList() { WaitForAll(); }

void TIEIOThreadList::Start(std::function<void()> call) {
    auto worker = std::make_unique<TIEIOThread>(std::move(call));
    {
        std::lock_guard<std::mutex> guard(fLock);
        worker->Turn = fNextTurn++;
        fThreads.push_back(worker.get());
    }
    // The thread owns its worker record and frees it when it ends; it no longer touches the
    // list once it has removed itself, so the list may go right after that.
    std::thread([this, owned = std::move(worker)] { Execute(*owned); }).detach();
}

void TIEIOThreadList::Execute(TIEIOThread& worker) {
    {
        std::unique_lock<std::mutex> lock(fLock);
        worker.ThreadId = std::this_thread::get_id();
        fChanged.wait(lock, [&] { return fTurn == worker.Turn; });
    }
    try {
        worker.Call();
    } catch (const std::exception& e) {
        // Nobody waits for the call's result: the failure shows as Aborting on the component.
        WriteDebugLog(std::string("Worker of the input/output component failed: ") + e.what());
        fOnException();
    }
    worker.Call = nullptr;  // what the call holds goes while the component still exists
    std::lock_guard<std::mutex> guard(fLock);
    ++fTurn;
    fThreads.erase(std::find(fThreads.begin(), fThreads.end(), &worker));
    fChanged.notify_all();
}

bool TIEIOThreadList::IsInsideWorker() const {
    const std::thread::id self = std::this_thread::get_id();
    std::lock_guard<std::mutex> guard(fLock);
    return std::any_of(fThreads.begin(), fThreads.end(), [&](const TIEIOThread* t) { return t->ThreadId == self; });
}

int32_t TIEIOThreadList::Count() const {
    std::lock_guard<std::mutex> guard(fLock);
    return static_cast<int32_t>(fThreads.size());
}

void TIEIOThreadList::WaitForAll(const std::function<void()>& underLock) {
    auto done = [&] {
        std::lock_guard<std::mutex> guard(fLock);
        if (underLock) underLock();
        return fThreads.empty();
    };
    if (IsMainThread()) {
        // Workers may send calls to the main thread (a finish handler that updates a window):
        // they must run while we wait, or neither side would go on.
        WaitOnMainThread(done);
        return;
    }
    std::unique_lock<std::mutex> lock(fLock);
    fChanged.wait(lock, [&] {
        if (underLock) underLock();
        return fThreads.empty();
    });
}
