// Calls from worker threads to the main thread, with real threads under a QCoreApplication.
#include "platform/messages.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/exception.h"
#include "tests/platform/platform_test_util.h"
#include "tests/scoped_value.h"

namespace {

class Messages : public ::testing::Test {
protected:
    void SetUp() override { TestApplication(); }
};

// A worker that reports each step through a blocking call and counts on the main thread.
class TCountingThread : public TThread {
public:
    explicit TCountingThread(int steps) : fSteps(steps) {}
    ~TCountingThread() override {
        Terminate();
        WaitFor();
    }
    std::vector<std::thread::id> ranOn;
    int lastSeen = 0;

protected:
    void Execute() override {
        for (int i = 1; i <= fSteps && !Terminated(); ++i)
            Synchronize([this, i] {
                ranOn.push_back(std::this_thread::get_id());
                lastSeen = i;
            });
    }

private:
    int fSteps;
};

}  // namespace

TEST_F(Messages, SynchronizeRunsOnTheMainThreadWhileItWaitsForTheWorker) {
    // The main thread waits for the worker, which itself waits for the main thread at every
    // step: a bare join here would deadlock.
    TCountingThread worker(50);
    worker.Start();
    ASSERT_TRUE(worker.WaitFor());
    EXPECT_EQ(worker.lastSeen, 50);
    ASSERT_EQ(worker.ranOn.size(), 50u);
    for (const auto& id : worker.ranOn) EXPECT_EQ(id, std::this_thread::get_id());
}

TEST_F(Messages, PostedCallsRunInOrderFromTheEventLoop) {
    TMessageTarget window;
    std::vector<int> seen;
    std::thread worker([&, handle = window.Handle()] {
        for (int i = 0; i < 100; ++i) PostCall(handle, [&seen, i] { seen.push_back(i); });
    });
    worker.join();
    EXPECT_TRUE(seen.empty());  // nothing runs on the worker or before the main thread looks
    // The event loop alone delivers them.
    for (int i = 0; i < 100 && seen.size() < 100; ++i) QCoreApplication::processEvents();
    ASSERT_EQ(seen.size(), 100u);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(seen[i], i);
}

TEST_F(Messages, AWaitWithNothingToWaitForRunsNothing) {
    TMessageTarget window;
    bool ran = false;
    PostCall(window.Handle(), [&] { ran = true; });
    EXPECT_TRUE(WaitOnMainThread([] { return true; }));
    EXPECT_FALSE(ran);  // no handler ran in the middle of the caller
    EXPECT_TRUE(WaitOnMainThread([&] { return ran; }, 5000));
}

TEST_F(Messages, CallsToATargetThatIsGoneAreDropped) {
    auto window = std::make_unique<TMessageTarget>();
    const TMessageHandle handle = window->Handle();
    bool ran = false;
    std::atomic<int> sendResult{-1};
    // A worker blocked in SendCall while the window closes gets false back, not a hang.
    std::thread blocked([&] { sendResult = SendCall(handle, [&] { ran = true; }) ? 1 : 0; });
    PostCall(handle, [&] { ran = true; });
    // Give the worker time to queue its call and wait (either order gives the same result,
    // but this one is the case that matters), then close the window.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    window.reset();
    while (sendResult == -1) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    blocked.join();
    ProcessPendingCalls();
    EXPECT_EQ(sendResult, 0);
    EXPECT_FALSE(ran);
    // Later calls to the old handle are dropped at once.
    PostCall(handle, [&] { ran = true; });
    std::thread late([&] { sendResult = SendCall(handle, [&] { ran = true; }) ? 1 : 0; });
    late.join();
    ProcessPendingCalls();
    EXPECT_EQ(sendResult, 0);
    EXPECT_FALSE(ran);
}

TEST_F(Messages, AnErrorOfASentCallIsThrownInTheWorker) {
    std::string caught;
    std::thread worker([&] {
        try {
            SendCall(ApplicationHandle, [] { throw EConvertError("not a number"); });
        } catch (const EConvertError& e) {
            caught = e.what();
        }
    });
    ASSERT_TRUE(WaitOnMainThread([&] { return !caught.empty(); }, 10000));
    worker.join();
    EXPECT_EQ(caught, "not a number");
}

TEST_F(Messages, PostedErrorsReachTheHandlerAndTheQueueGoesOn) {
    std::vector<std::string> errors;
    bool after = false;
    {
        SetPostedCallErrorHandler([&](const std::exception& e) { errors.push_back(e.what()); });
        const zt_test::TOnExit noHandler([] { SetPostedCallErrorHandler(nullptr); });
        PostCall(ApplicationHandle, [] { throw std::runtime_error("lost file"); });
        PostCall(ApplicationHandle, [&] { after = true; });
        ProcessPendingCalls();
    }
    EXPECT_EQ(errors, std::vector<std::string>{"lost file"});
    EXPECT_TRUE(after);
}

TEST_F(Messages, SendCallOnTheMainThreadRunsAtOnce) {
    bool ran = false;
    EXPECT_TRUE(SendCall(ApplicationHandle, [&] { ran = true; }));
    EXPECT_TRUE(ran);
}

TEST_F(Messages, WaitForEndsOnTimeoutAndOnTerminateFollowsTheEnd) {
    class TStubborn : public TThread {
    public:
        std::atomic<bool> release{false};
        ~TStubborn() override {
            release = true;
            WaitFor();
        }

    protected:
        void Execute() override {
            while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    };
    TStubborn worker;
    int terminated = 0;
    worker.OnTerminate = [&](TThread* sender) {
        EXPECT_EQ(sender, &worker);
        ++terminated;
    };
    worker.Start();
    EXPECT_FALSE(worker.WaitFor(20));
    EXPECT_FALSE(worker.Finished());
    worker.release = true;
    EXPECT_TRUE(worker.WaitFor());
    ProcessPendingCalls();
    EXPECT_EQ(terminated, 1);
}

namespace {

// A worker whose one report to the main thread must not run once the process is ending.
class TReportingThread : public TThread {
public:
    ~TReportingThread() override {
        Terminate();
        WaitFor();
    }

protected:
    void Execute() override {
        Synchronize([] { std::_Exit(3); });
    }
};

// What the display's end does to the editor: exit() called from inside the event loop while
// a static object still holds a worker that reports to the main thread (as the undo writers
// are held). The destructor's wait belongs to a program being torn down: running the event
// loop or the worker's call there is what crashed.
void ExitWhileAWorkerReports() {
    TestApplication();
    static std::unique_ptr<TReportingThread> held;
    held = std::make_unique<TReportingThread>();
    QMetaObject::invokeMethod(QCoreApplication::instance(), [] { std::_Exit(4); }, Qt::QueuedConnection);
    held->Start();
    std::exit(0);
}

}  // namespace

TEST(MessagesAtExit, AWaitInsideExitRunsNeitherTheEventLoopNorTheWorkersCalls) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(ExitWhileAWorkerReports(), ::testing::ExitedWithCode(0), "");
}
