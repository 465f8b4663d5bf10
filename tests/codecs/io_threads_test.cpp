// Asynchronous operations of TImvoraIO: worker threads, their order, waiting for them and
// their failures.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "imaging/ie_bitmap.h"
#include "io/acquire_source.h"
#include "io/codec_progress.h"
#include "io/imvora_io.h"
#include "platform/messages.h"
#include "tests/codecs/codec_test_util.h"

namespace {

// Equal channels make the shade readable from whichever channel a test looks at.
void FillGray(TIEBitmap& picture, uint8_t shade) {
    for (int32_t y = 0; y < picture.Height(); ++y)
        for (int32_t x = 0; x < picture.Width(); ++x) picture.SetPixel24(x, y, TBGRTriple{shade, shade, shade});
}

// A small picture saved as BMP into the folder, for the loads.
std::string SavedBmp(const TTestFolder& folder, const std::string& name, int32_t width, uint8_t shade) {
    TIEBitmap picture(width, 3, ie24RGB);
    FillGray(picture, shade);
    TImvoraIO io;
    // Asynchronous mode is not switched on here, so the file is complete when the path is
    // returned.
    io.SetAttachedIEBitmap(&picture);
    io.SaveBmpToFile(folder.File(name));
    return folder.File(name);
}

// A component in asynchronous mode on the caller's picture.
struct TAsyncIO {
    // The picture is declared before the component and so destroyed after it: the component's
    // destructor waits for workers that may still be writing into the picture.
    TIEBitmap picture;
    TImvoraIO io;
    TAsyncIO() {
        // Without an attached picture the next setting would have no effect, as
        // OwnPictureIgnoresAsynchronous shows.
        io.SetAttachedIEBitmap(&picture);
        io.SetAsynchronous(true);
    }
};

TEST(IOThreads, AsynchronousLoadFinishesOnAWorker) {
    TTestFolder folder;
    const std::string file = SavedBmp(folder, "a.bmp", 5, 77);
    TAsyncIO a;
    std::atomic<bool> finishedInsideWorker{false}, finished{false};
    std::thread::id finishThread;
    a.io.OnFinishWork = [&](TObject*) {
        finishThread = std::this_thread::get_id();
        finishedInsideWorker = a.io.IsInsideWorkerThread();
        finished = true;
    };
    a.io.LoadFromFile(file);
    // False lets the worker run to its end; after the return its plain results, such as
    // finishThread, can be read without a lock.
    a.io.WaitForWorkers(false);
    ASSERT_TRUE(finished);
    EXPECT_NE(finishThread, std::this_thread::get_id());
    EXPECT_TRUE(finishedInsideWorker);
    EXPECT_FALSE(a.io.IsInsideWorkerThread());
    EXPECT_FALSE(a.io.Aborting());
    EXPECT_EQ(a.picture.Width(), 5);
    EXPECT_EQ(a.picture.GetPixelAsRGB(1, 1).rgbtGreen, 77);
}

TEST(IOThreads, OwnPictureIgnoresAsynchronous) {
    TTestFolder folder;
    const std::string file = SavedBmp(folder, "a.bmp", 4, 10);
    TImvoraIO io;
    io.SetAsynchronous(true);
    // A default id belongs to no thread, so the comparison also fails when the handler has not run
    // at all. There is no WaitForWorkers here: the load must be over when the call returns.
    std::thread::id finishThread;
    io.OnFinishWork = [&](TObject*) { finishThread = std::this_thread::get_id(); };
    io.LoadFromFile(file);
    EXPECT_EQ(finishThread, std::this_thread::get_id());
    EXPECT_EQ(io.IEBitmap()->Width(), 4);
}

TEST(IOThreads, FunctionsAnswerMinusOneAndTheWorkerStillLoads) {
    TTestFolder folder;
    TIEBitmap frame(3, 2, ie24RGB);
    frame.Fill(200);
    {
        TImvoraIO saver;
        saver.SetAttachedIEBitmap(&frame);
        saver.SaveGifToFile(folder.File("a.gif"));
    }
    TAsyncIO a;
    // The call returns before the worker has a result to report, so -1 takes its place; the width
    // of 3 below shows that the load still took place.
    EXPECT_EQ(a.io.LoadGifFromFile(folder.File("a.gif")), -1);
    a.io.WaitForWorkers(false);
    EXPECT_EQ(a.picture.Width(), 3);
    EXPECT_EQ(a.io.Params().FILETYPE, 2);
}

// Several calls on one component share its target and parameters: they run one after
// another, in the order they were made.
TEST(IOThreads, WorkersOfOneComponentRunOneAfterAnotherInCallOrder) {
    TTestFolder folder;
    std::vector<std::string> files;
    // File i is 2 + i pixels wide, so the widths seen at the finish reveal the order of the loads.
    for (int i = 0; i < 6; ++i) files.push_back(SavedBmp(folder, "f" + std::to_string(i) + ".bmp", 2 + i, 0));
    TAsyncIO a;
    std::mutex lock;
    std::vector<int32_t> widths;
    std::atomic<int> running{0};
    std::atomic<bool> overlapped{false};
    a.io.OnProgress = [&](TObject*, int32_t) {
        // fetch_add returns the count before the addition: 0 for a handler that is alone, 1 when a
        // second worker enters before the first has left. The yield gives such a worker its
        // chance.
        if (running.fetch_add(1) != 0) overlapped = true;
        std::this_thread::yield();
        running.fetch_sub(1);
    };
    a.io.OnFinishWork = [&](TObject*) {
        std::lock_guard<std::mutex> guard(lock);
        // Read inside the handler, before the next load replaces the shared picture; a load that
        // started early would show up as a wrong width.
        widths.push_back(a.picture.Width());
    };
    for (const std::string& f : files) a.io.LoadBmpFromFile(f);
    a.io.WaitForWorkers(false);
    EXPECT_EQ(widths, (std::vector<int32_t>{2, 3, 4, 5, 6, 7}));
    EXPECT_FALSE(overlapped);
}

TEST(IOThreads, DestroyWaitsForRunningWorkers) {
    TTestFolder folder;
    const std::string file = SavedBmp(folder, "a.bmp", 64, 1);
    std::atomic<int> finished{0};
    {
        // Leaving this block destroys the component with loads still pending, so the destructor
        // has to wait. The counter lives outside it and can be checked afterwards.
        TAsyncIO a;
        a.io.OnFinishWork = [&](TObject*) {
            // The pause makes it likely that destruction begins while a handler is running.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            ++finished;
        };
        for (int i = 0; i < 3; ++i) a.io.LoadBmpFromFile(file);
    }
    EXPECT_EQ(finished.load(), 3);
}

TEST(IOThreads, AnExceptionOnTheWorkerSetsAborting) {
    TTestFolder folder;
    TAsyncIO a;
    a.picture.Allocate(2, 2, ie24RGB);
    // A folder that does not exist: creating the file throws on the worker.
    a.io.SaveBmpToFile(folder.File("missing/a.bmp"));
    a.io.WaitForWorkers(false);
    EXPECT_TRUE(a.io.Aborting());
}

TEST(IOThreads, WaitForWorkersCanAskThemToStop) {
    TAsyncIO a;
    std::atomic<bool> entered{false};
    // The worker waits in its progress handler until the main thread has asked it to stop.
    a.io.OnProgress = [&](TObject*, int32_t) {
        entered = true;
        while (!a.io.Aborting()) std::this_thread::yield();
    };
    a.picture.Allocate(2, 2, ie24RGB);
    TMemoryStream out;
    a.io.SaveBmpToStream(out);
    while (!entered) std::this_thread::yield();
    // The worker is known to be in its handler by now and leaves it only once Aborting is true, so
    // waiting with false here would not return.
    a.io.WaitForWorkers(true);
    EXPECT_TRUE(a.io.Aborting());
}

// A finish handler that must run something on the main thread does not block while the
// main thread waits for the worker.
TEST(IOThreads, HandlersReachTheMainThreadWhileItWaits) {
    TTestFolder folder;
    const std::string file = SavedBmp(folder, "a.bmp", 3, 9);
    TAsyncIO a;
    std::thread::id ranOn;
    a.io.OnFinishWork = [&](TObject*) { SendCall(ApplicationHandle, [&] { ranOn = std::this_thread::get_id(); }); };
    a.io.LoadFromFile(file);
    a.io.WaitForWorkers(false);
    EXPECT_EQ(ranOn, std::this_thread::get_id());
}

// The scanner layer stand-in: delivers one page of the given shade.
class TFakeSource : public TIEAcquireSource {
public:
    explicit TFakeSource(uint8_t shade) : fShade(shade) {}
    bool SelectSource(uint8_t api) override { return api == 0; }
    bool Acquire(uint8_t, TImvoraIO& io, TCodecProgress&) override {
        TIEBitmap page(6, 4, ie24RGB);
        FillGray(page, fShade);
        TIOParamsVals* params = nullptr;
        io.HandleAcquiredBitmap(&page, params);
        ++Calls;
        return true;
    }
    std::atomic<int> Calls{0};

private:
    uint8_t fShade;
};

struct TInstalledSource {
    explicit TInstalledSource(TIEAcquireSource* s) { SetAcquireSource(s); }
    ~TInstalledSource() { SetAcquireSource(nullptr); }
};

TEST(IOThreads, AsynchronousAcquireAnswersTrueAndAcquiresOnTheWorker) {
    TFakeSource source(50);
    // Declared between the source and the component: on leaving, the component goes first and
    // waits for its workers, then the source is uninstalled, then it is destroyed.
    TInstalledSource installed(&source);
    TAsyncIO a;
    a.picture.Allocate(1, 1, ie24RGB);
    EXPECT_TRUE(a.io.Acquire(0));
    a.io.WaitForWorkers(false);
    EXPECT_EQ(source.Calls.load(), 1);
    EXPECT_EQ(a.picture.Width(), 6);
}

}  // namespace
