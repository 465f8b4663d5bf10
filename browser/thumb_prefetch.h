// The pictures of the thumbs a loader will make next, read on the machine's other cores while
// the loader makes the current one. Each read works on a private copy of the thumb, taken on
// the main thread as the loader's own copy-in takes it; the loader takes the result when it
// reaches that thumb and the thumb is still what was copied, and reads the file itself
// otherwise. The loader stays the only one that touches the browser's lists and the cache,
// and the thumbnails come back to the browser in the loader's order, one by one, as before.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "browser/thumb.h"

// A thumb the loader expects to make soon: its serial in the browser's lists and a copy of
// it made on the main thread.
struct TThumbAhead {
    uint64_t Serial = 0;
    std::unique_ptr<TThumbEx> Copy;
};

class TThumbPrefetch {
public:
    // window: how many reads may be under way or waiting at once; workers: how many threads
    // read (at least one).
    TThumbPrefetch(size_t window, size_t workers);
    // Drops the reads not started, waits for the others and ends the reading threads.
    ~TThumbPrefetch();
    TThumbPrefetch(const TThumbPrefetch&) = delete;
    TThumbPrefetch& operator=(const TThumbPrefetch&) = delete;

    // How many more reads Start accepts now.
    size_t Room() const;
    // Whether a read of the thumb of this serial was started and not taken yet.
    bool Has(uint64_t serial) const { return fSlots.count(serial) != 0; }
    // Starts reading each thumb's file on the cores (those already started are left alone).
    void Start(std::vector<TThumbAhead> thumbs);
    // The loader reaches the thumb of this serial, copied in as work: when its read was
    // started, waits for it and, if work is still the thumb that was read and the read
    // succeeded, gives work the result (the state LoadFromFile would have left) and answers
    // true. A read not yet begun is dropped. False: the loader reads the file itself.
    bool Take(uint64_t serial, TThumbEx& work);
    // Drops the reads not started, waits for the others and ends the reading threads (the
    // loader is stopping). Reads started later are never begun: Take then answers false.
    void Finish();

    // Whether LoadFromFile would make the same of a and of b: the thumbs hold the same file,
    // picture, sizes, marks and states.
    static bool SameForLoad(const TThumbEx& a, const TThumbEx& b);

private:
    enum : int { kWaiting, kReading, kRead, kDropped };
    // One read. The loader fills Input before queueing it, the thread that takes it from the
    // queue owns Input and Result while State is kReading, and the loader reads Result only
    // after it saw kRead; State and Failed change under fLock, which orders all of this.
    struct TSlot {
        TThumbEx Input, Result;
        bool Failed = false;
        int State = kWaiting;
    };
    void Work();
    static bool Read(TSlot& slot);
    void DropWaiting();

    size_t fWindow;
    size_t fWorkers;
    std::map<uint64_t, std::shared_ptr<TSlot>> fSlots;  // the loader's alone
    mutable std::mutex fLock;
    std::condition_variable fQueued;  // a read queued, or the threads are to end
    std::condition_variable fDone;    // a read finished
    std::deque<std::shared_ptr<TSlot>> fQueue;
    bool fEnding = false;
    std::vector<std::thread> fThreads;
};
