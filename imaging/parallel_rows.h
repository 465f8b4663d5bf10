// Heavy picture operations share their rows over the cores: the rows (or columns, or any
// other independent units of work) are cut into bands that oneTBB hands to its threads.
// Each unit of work is computed exactly as the one-thread loop computes it, so the result
// does not depend on the number of threads or on where the bands are cut.
//
// Progress keeps its meaning: only the calling thread reports (listeners may touch windows,
// which belong to that thread), from a count of units finished that only rises, so the
// percentages rise monotonically. An exception thrown by a band or by a progress listener
// (an abort) cancels the bands not yet started, stops the others at their next unit and
// reaches the caller.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include <tbb/blocked_range.h>
#include <tbb/global_control.h>
#include <tbb/parallel_for.h>

#include "imaging/ie_bitmap.h"
#include "platform/sanitizers.h"

namespace parallel_rows {

// Work below this many bytes per band is not worth handing to another thread, and work
// below kSharedBytes in all is done on the calling thread alone.
constexpr int64_t kBandBytes = 32 * 1024;
constexpr int64_t kSharedBytes = 128 * 1024;

// True when rows of the picture can be reached from several threads at once: rows in
// memory. Rows of a temporary file share one row buffer, rows of a VCL bitmap may be
// re-read on access; operations on those stay on the calling thread.
inline bool SharesRows(const TIEBitmap& bitmap) { return bitmap.Location() == ieInMemory; }

// False when only one thread is allowed (tbb::global_control): the work then runs as one
// band, exactly the loop of a program without threads.
inline bool ManyThreads() {
    return tbb::global_control::active_value(tbb::global_control::max_allowed_parallelism) > 1;
}

// The threads the work may be shared over.
inline int32_t ThreadCount() {
    return static_cast<int32_t>(tbb::global_control::active_value(tbb::global_control::max_allowed_parallelism));
}

// Thrown inside a band that stops because another band failed; caught where the band began.
struct TBandCancelled {};

// Counts finished units from every thread; the calling thread passes the count on to its
// report function after each of its own units.
template <class Report>
class TBandProgress {
public:
    explicit TBandProgress(Report& report) : fReport(report), fCaller(std::this_thread::get_id()) {}
    // Adds units finished; reports the total so far when called on the calling thread.
    void Done(int64_t units = 1) {
        const int64_t total = fDone.fetch_add(units, std::memory_order_relaxed) + units;
        if (std::this_thread::get_id() == fCaller) fReport(total);
    }
    // Ends a band (by TBandCancelled) once another band has failed: that failure is on its
    // way to the caller, and the rest of the work is of no use.
    void CheckCancelled() const {
        if (fFailed.load(std::memory_order_relaxed)) throw TBandCancelled();
    }
    void Fail() { fFailed.store(true, std::memory_order_relaxed); }

private:
    Report& fReport;
    std::thread::id fCaller;
    std::atomic<int64_t> fDone{0};
    std::atomic<bool> fFailed{false};
};

// Calls band(first, last) for bands that together cover [begin, end) once each: on the
// calling thread alone when parallel is false or the work is too small to share
// (bytesPerUnit is the work of one unit, roughly the bytes it touches), else on oneTBB's
// threads. An exception from a band is rethrown here.
template <class Band>
void ForEachBand(int64_t begin, int64_t end, int64_t bytesPerUnit, bool parallel, Band band) {
    if (end <= begin) return;
    const int64_t grain = bytesPerUnit > 0 ? std::max<int64_t>(1, kBandBytes / bytesPerUnit) : 1;
    if (!parallel || end - begin <= grain || (end - begin) * bytesPerUnit < kSharedBytes ||
        !ManyThreads()) {
        band(begin, end);
        return;
    }
#if defined(ZT_THREAD_SANITIZER)
    // ThreadSanitizer cannot see the hand-overs inside oneTBB's scheduler, which is not
    // built for it, and takes the scheduler's own bookkeeping for races. Under it the bands
    // go to plain threads, whose start and end it does see, so that what it reports is
    // about the bands themselves.
    const int64_t threads = std::min<int64_t>(
        tbb::global_control::active_value(tbb::global_control::max_allowed_parallelism), (end - begin + grain - 1) / grain);
    const int64_t size = (end - begin + threads - 1) / threads;
    std::vector<std::thread> others;
    std::exception_ptr failure;
    std::mutex failureLock;
    auto run = [&](int64_t first) {
        try {
            band(first, std::min(end, first + size));
        } catch (...) {
            const std::lock_guard<std::mutex> hold(failureLock);
            if (!failure) failure = std::current_exception();
        }
    };
    for (int64_t first = begin + size; first < end; first += size) others.emplace_back(run, first);
    run(begin);  // the calling thread takes the first band, as it does with oneTBB
    for (std::thread& t : others) t.join();
    if (failure) std::rethrow_exception(failure);
#else
    tbb::parallel_for(tbb::blocked_range<int64_t>(begin, end, grain),
                      [&](const tbb::blocked_range<int64_t>& r) { band(r.begin(), r.end()); });
#endif
}

// ForEachBand with progress and abort: band(first, last, progress) calls progress.Done(n)
// as units finish (report(total) then follows on the calling thread) and
// progress.CheckCancelled() between units. The first exception of any band stops the
// others and reaches the caller.
template <class Report, class Band>
void RunBands(int64_t begin, int64_t end, int64_t bytesPerUnit, bool parallel, Report report, Band band) {
    TBandProgress<Report> progress(report);
    ForEachBand(begin, end, bytesPerUnit, parallel, [&](int64_t first, int64_t last) {
        try {
            band(first, last, progress);
        } catch (const TBandCancelled&) {
        } catch (...) {
            progress.Fail();
            throw;
        }
    });
}

// RunBands one unit at a time: unit(i) for every i in [begin, end), each counted as done.
template <class Report, class Unit>
void ForEachUnit(int64_t begin, int64_t end, int64_t bytesPerUnit, bool parallel, Report report, Unit unit) {
    RunBands(begin, end, bytesPerUnit, parallel, report, [&](int64_t first, int64_t last, auto& progress) {
        for (int64_t i = first; i < last; ++i) {
            progress.CheckCancelled();
            unit(i);
            progress.Done();
        }
    });
}

// ForEachUnit with state of each band (work buffers): makeState() once per band, then
// unit(state, i) for the band's units.
template <class Report, class MakeState, class Unit>
void ForEachUnitWithState(int64_t begin, int64_t end, int64_t bytesPerUnit, bool parallel, Report report,
                          MakeState makeState, Unit unit) {
    RunBands(begin, end, bytesPerUnit, parallel, report, [&](int64_t first, int64_t last, auto& progress) {
        auto state = makeState();
        for (int64_t i = first; i < last; ++i) {
            progress.CheckCancelled();
            unit(state, i);
            progress.Done();
        }
    });
}

}  // namespace parallel_rows
