/*
 * Checks how threads are classified as waiting, busy or gone, using real threads put into known
 * states: asleep, blocked on a pipe, queued on a mutex and spinning. Each probe publishes its
 * kernel id before its constructor returns, so the checks can ask about it at once. Before the
 * block ends, the mutex must be unlocked and a byte written to the pipe, since the probes'
 * destructors join their threads.
 */
#include "io/acquire/sane_device.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>

namespace {

using namespace std::chrono_literals;

// A thread doing what body does until released; its kernel id is known once it runs.
class TProbeThread {
public:
    explicit TProbeThread(std::function<void(TProbeThread&)> body)
        : fThread([this, body] {
              id = static_cast<int32_t>(gettid());
              started = true;
              body(*this);
          }) {
        while (!started) std::this_thread::yield();
    }
    ~TProbeThread() {
        release = true;
        // Join may have run already, and joining a second time would throw.
        if (fThread.joinable()) fThread.join();
    }
    void Join() {
        release = true;
        fThread.join();
    }
    // These are declared before fThread because members are built in that order and the new thread
    // writes to them at once.
    std::atomic<int32_t> id{0};
    std::atomic<bool> started{false}, release{false};

private:
    std::thread fThread;
};

// The state a thread settles in within a second (a blocked thread is seen as busy until it
// has reached its wait).
TThreadState SettledState(int32_t id, TThreadState expected) {
    TThreadState s = StateOfThread(id);
    for (auto end = std::chrono::steady_clock::now() + 1s; s != expected && std::chrono::steady_clock::now() < end;
         s = StateOfThread(id))
        std::this_thread::sleep_for(1ms);
    return s;
}

}  // namespace

TEST(SaneReaderThreads, WaitsAndLocksAreToldApart) {
    std::mutex lock;
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    {
        TProbeThread asleep([](TProbeThread& t) {
            while (!t.release) std::this_thread::sleep_for(5ms);
        });
        // This probe ignores release; only the byte written to the pipe at the end lets it finish.
        TProbeThread reading([&](TProbeThread&) {
            char c;
            (void)!read(fds[0], &c, 1);
        });
        // Taken before the next probe starts, so that thread is certain to queue on the mutex.
        std::unique_lock held(lock);
        TProbeThread locked([&](TProbeThread&) { std::lock_guard wait(lock); });
        TProbeThread spinning([](TProbeThread& t) {
            while (!t.release) {
            }
        });

        EXPECT_EQ(SettledState(asleep.id, TThreadState::Waiting), TThreadState::Waiting);
        EXPECT_EQ(SettledState(reading.id, TThreadState::Waiting), TThreadState::Waiting);
        // A thread queued on a lock may be inside the allocator or the loader: not settled.
        std::this_thread::sleep_for(20ms);
        EXPECT_EQ(StateOfThread(locked.id), TThreadState::Busy);
        EXPECT_EQ(StateOfThread(spinning.id), TThreadState::Busy);

        const std::vector<int32_t> ids = ProcessThreads();
        for (const int32_t id : {int32_t(gettid()), asleep.id.load(), spinning.id.load()})
            EXPECT_NE(std::find(ids.begin(), ids.end(), id), ids.end()) << id;

        EXPECT_TRUE(WaitThreadsSettled({asleep.id, reading.id}, 1000ms));
        const auto start = std::chrono::steady_clock::now();
        // The spinning thread never settles, so the wait has to use up its whole 50 ms before it
        // gives up.
        EXPECT_FALSE(WaitThreadsSettled({asleep.id, spinning.id}, 50ms));
        EXPECT_GE(std::chrono::steady_clock::now() - start, 50ms);

        const int32_t ended = spinning.id;
        spinning.Join();
        EXPECT_EQ(SettledState(ended, TThreadState::Gone), TThreadState::Gone);
        // A thread that has ended counts as settled.
        EXPECT_TRUE(WaitThreadsSettled({ended, asleep.id}, 1000ms));
        held.unlock();
        (void)!write(fds[1], "x", 1);
    }
    close(fds[0]);
    close(fds[1]);
}
