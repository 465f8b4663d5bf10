// The animation painter under a controllable clock: event order, waits, loop counts,
// disposal, the threaded painter stopped from the main thread, and the render pool that
// builds a threaded painter's next frames ahead.
#include <atomic>
#include <chrono>
#include <thread>
#include <mutex>
#include <tuple>

#include "gif_test_util.h"
#include "io/gif/gif_painter.h"
#include "io/gif/gif_renderer.h"
#include "platform/vcl_canvas.h"

namespace {

// Time moves only by the painters' waits; a wait without limit blocks until the painter is
// stopped. Every wait is recorded.
class TFakeClock : public TGIFPainterClock {
public:
    TFakeClock() { SetGIFPainterClock(this); }
    ~TFakeClock() override { SetGIFPainterClock(nullptr); }
    int64_t Now() override { return fNow; }
    bool Wait(TGIFPainter& painter, int32_t ms) override {
        {
            std::lock_guard<std::mutex> guard(fLock);
            fWaits.push_back(ms);
        }
        if (ms < 0) return painter.WaitEvent(-1);
        fNow += ms;
        return false;
    }
    std::vector<int32_t> Waits() {
        std::lock_guard<std::mutex> guard(fLock);
        return fWaits;
    }

private:
    std::atomic<int64_t> fNow{1000};
    std::mutex fLock;
    std::vector<int32_t> fWaits;
};

// n frames of 4 x 4, each one colour, with delay and disposal; a loop extension on frame 0
// when loops >= 0.
void BuildAnimation(TGIFImage& image, const std::vector<TColor>& colours, int32_t delay, int32_t disposal, int32_t loops) {
    for (size_t i = 0; i < colours.size(); ++i) {
        auto frame = std::make_unique<TGIFSubImage>(&image);
        frame->SetWidth(4);
        frame->SetHeight(4);
        frame->AllocatePixels();
        frame->ColorMap().AddColor(colours[i]);
        if (i == 0 && loops >= 0) {
            auto loop = std::make_unique<TGIFAppExtNSLoop>(frame.get());
            loop->Loops = static_cast<uint16_t>(loops);
            frame->Extensions().Add(std::move(loop));
        }
        auto control = std::make_unique<TGIFGraphicControlExtension>(frame.get());
        control->SetDelay(static_cast<uint16_t>(delay));
        control->SetDisposal(disposal);
        frame->Extensions().Add(std::move(control));
        image.AddFrame(std::move(frame));
    }
}

// Records the events in order: S start, F frame paint, R restart, E end.
struct TEventLog {
    std::string events;
    void Attach(TGIFImage& image) {
        image.OnAnimationStart = [this](TObject*) { events += 'S'; };
        image.OnFramePaint = [this](TObject*) { events += 'F'; };
        image.OnAnimationRestart = [this](TObject*) { events += 'R'; };
        image.OnAnimationEnd = [this](TObject*) { events += 'E'; };
    }
};

TBitmap& Canvas24(TBitmap& b, int32_t w, int32_t h) {
    b.SetPixelFormat(pf24bit);
    b.SetSize(w, h);
    return b;
}

constexpr TGIFDrawOptions kInCaller = goTransparent | goAnimate | goLoop | goDirectDraw;

}  // namespace

TEST(GifPainter, OneFrameDrawsAtOnceWithoutPainter) {
    TFakeClock clock;
    TGIFImage image;
    BuildAnimation(image, {clRed}, 5, 1, 0);
    TEventLog log;
    log.Attach(image);
    TBitmap target;
    Canvas24(target, 8, 8);
    image.PaintOptions = 0xFFFF & ~goAutoDither;
    image.Draw(target.Canvas(), {0, 0, 8, 8});
    EXPECT_EQ(log.events, "");
    EXPECT_EQ(image.PainterCount(), 0);
    EXPECT_EQ(image.OwnPainter(), nullptr);
    EXPECT_EQ(target.Canvas().Pixels(3, 3) & 0xFFFFFF, clRed);
    EXPECT_TRUE(clock.Waits().empty());
}

TEST(GifPainter, InTheCallersThreadFramesFollowWithTheirDelaysAndLoops) {
    struct TCase {
        int32_t delay;
        int32_t speed;
        int32_t loops;  // -1: no loop extension
        std::string events;
        std::vector<int32_t> waits;
    };
    const std::vector<TCase> cases = {
        // The first frame waits one unit; a delay of 1 unit becomes 3 units (36 ms).
        {1, 100, -1, "SFFFE", {12, 36, 36}},
        {1, 200, -1, "SFFFE", {6, 18, 18}},
        {25, 100, -1, "SFFFE", {12, 300, 300}},
        {0, 100, -1, "SFFFE", {12, 120, 120}},   // no delay: 10 units
        {2000, 100, -1, "SFFFE", {12, 12000, 12000}},  // at most 1000 units here
        // A loop count of 0 plays one pass in the caller's thread; 2 plays two.
        {1, 100, 0, "SFFFE", {12, 36, 36}},
        {1, 100, 2, "SFFFRFFFE", {12, 36, 36, 36, 36, 36}},
    };
    for (const TCase& c : cases) {
        TFakeClock clock;
        TGIFImage image;
        BuildAnimation(image, {clRed, clLime, clBlue}, c.delay, 1, c.loops);
        image.AnimationSpeed = c.speed;
        TEventLog log;
        log.Attach(image);
        TBitmap target;
        Canvas24(target, 4, 4);
        EXPECT_EQ(image.StartPainter(nullptr, target.Canvas(), kInCaller, {0, 0, 4, 4}), nullptr);
        EXPECT_EQ(log.events, c.events) << c.delay << " " << c.speed << " " << c.loops;
        const auto waits = clock.Waits();
        EXPECT_EQ(std::vector<int32_t>(waits.begin(), waits.begin() + std::min(waits.size(), c.waits.size())), c.waits)
            << c.delay << " " << c.speed << " " << c.loops;
        EXPECT_EQ(target.Canvas().Pixels(1, 1) & 0xFFFFFF, clBlue);
    }
}

TEST(GifPainter, RestorePreviousPaintsOnTheCanvasOnlyAndTheNextFrameStartsFromBefore) {
    TFakeClock clock;
    TGIFImage image;
    // Frame 0: red screen (leave). Frame 1: a green square at (0, 0), restore previous.
    // Frame 2: a blue pixel at (3, 3), leave.
    BuildAnimation(image, {clRed}, 1, 1, -1);
    auto add = [&](TColor colour, int32_t left, int32_t size, int32_t disposal) {
        auto frame = std::make_unique<TGIFSubImage>(&image);
        frame->SetLeft(left);
        frame->SetTop(left);
        frame->SetWidth(size);
        frame->SetHeight(size);
        frame->AllocatePixels();
        frame->ColorMap().AddColor(colour);
        auto control = std::make_unique<TGIFGraphicControlExtension>(frame.get());
        control->SetDisposal(disposal);
        frame->Extensions().Add(std::move(control));
        image.AddFrame(std::move(frame));
    };
    add(clLime, 0, 2, 3);
    add(clBlue, 3, 1, 1);
    TBitmap target;
    Canvas24(target, 4, 4);
    std::vector<TColor> seenAtFramePaint;
    image.OnFramePaint = [&](TObject*) { seenAtFramePaint.push_back(target.Canvas().Pixels(0, 0) & 0xFFFFFF); };
    image.StartPainter(nullptr, target.Canvas(), kInCaller, {0, 0, 4, 4});
    // Before frame 2 the canvas shows frame 1's green; after it the green is gone again.
    ASSERT_EQ(seenAtFramePaint.size(), 3u);
    EXPECT_EQ(seenAtFramePaint[2], clLime);
    EXPECT_EQ(target.Canvas().Pixels(0, 0) & 0xFFFFFF, clRed);
    EXPECT_EQ(target.Canvas().Pixels(3, 3) & 0xFFFFFF, clBlue);
}

TEST(GifPainter, RestoreBackgroundAndReservedDisposalMethods) {
    for (int32_t disposal : {2, 4, 7}) {
        TFakeClock clock;
        TGIFImage image;
        image.BackdropColor = clYellow;
        BuildAnimation(image, {clRed, clLime}, 1, disposal, -1);
        TBitmap target;
        Canvas24(target, 4, 4);
        image.StartPainter(nullptr, target.Canvas(), kInCaller & ~goTransparent, {0, 0, 4, 4});
        // Method 2 shows the last frame and then gives its area back to the backdrop for the
        // next one; the reserved methods leave the frame as method 1 does.
        EXPECT_EQ(target.Canvas().Pixels(2, 2) & 0xFFFFFF, clLime) << disposal;
    }
}

TEST(GifPainter, TiledFramesGiveTheirAreaBackAtEveryTile) {
    // A 4 x 4 picture tiled four times over 8 x 8 on navy: a red screen, then a frame of
    // restore-background, then a blue pixel at (0, 0) that shows what frame 1 left behind.
    // A 2 x 2 frame (smaller in both directions) is restored at each of its tiles, either from
    // the canvas underneath (transparent drawing) or with the backdrop colour; a 4 x 2 frame
    // drawn opaque is restored only over its rectangle scaled to the canvas, rows 2 to 5.
    struct Case {
        TGIFDrawOptions options;
        int32_t width, height;
        std::vector<std::pair<TPoint, TColor>> expected;
    };
    const TGIFDrawOptions tiled = kInCaller | goTile;
    const Case cases[] = {
        {tiled, 2, 2, {{{1, 1}, clNavy}, {{6, 2}, clNavy}, {{2, 6}, clNavy}, {{5, 5}, clNavy}, {{3, 3}, clRed}}},
        {tiled & ~goTransparent, 2, 2,
         {{{1, 1}, clYellow}, {{6, 2}, clYellow}, {{2, 6}, clYellow}, {{5, 5}, clYellow}, {{3, 3}, clRed}}},
        {tiled & ~goTransparent, 4, 2,
         {{{0, 1}, clLime}, {{5, 2}, clYellow}, {{0, 3}, clYellow}, {{7, 5}, clYellow}, {{4, 6}, clLime}}},
    };
    for (const Case& c : cases) {
        TFakeClock clock;
        TGIFImage image;
        image.BackdropColor = clYellow;
        BuildAnimation(image, {clRed}, 1, 1, -1);
        for (const auto& [colour, left, top, width, height, disposal] :
             {std::tuple{clLime, 1, 1, c.width, c.height, 2}, std::tuple{clBlue, 0, 0, 1, 1, 1}}) {
            auto frame = std::make_unique<TGIFSubImage>(&image);
            frame->SetLeft(width == 4 ? 0 : left);
            frame->SetTop(top);
            frame->SetWidth(width);
            frame->SetHeight(height);
            frame->AllocatePixels();
            frame->ColorMap().AddColor(colour);
            auto control = std::make_unique<TGIFGraphicControlExtension>(frame.get());
            control->SetDelay(1);
            control->SetDisposal(disposal);
            frame->Extensions().Add(std::move(control));
            image.AddFrame(std::move(frame));
        }
        ASSERT_EQ(image.Width(), 4);
        TBitmap target;
        Canvas24(target, 8, 8);
        target.Canvas().Brush.Color = clNavy;
        target.Canvas().FillRect({0, 0, 8, 8});
        image.StartPainter(nullptr, target.Canvas(), c.options, {0, 0, 8, 8});
        const std::string name = std::to_string(c.width) + " x " + std::to_string(c.height) +
                                 ((c.options & goTransparent) ? ", transparent" : ", opaque");
        EXPECT_EQ(target.Canvas().Pixels(4, 4) & 0xFFFFFF, clBlue) << name;
        for (const auto& [at, colour] : c.expected)
            EXPECT_EQ(target.Canvas().Pixels(at.X, at.Y) & 0xFFFFFF, colour) << name << " at " << at.X << ", " << at.Y;
    }
}

TEST(GifPainter, ThreadedPainterWithLoopCountZeroRepeatsUntilStopped) {
    TFakeClock clock;
    TGIFImage image;
    BuildAnimation(image, {clRed, clLime}, 1, 1, 0);
    TEventLog log;
    log.Attach(image);
    TBitmap target;
    Canvas24(target, 4, 4);
    TGIFPainter* own = nullptr;
    TGIFPainter* painter = image.StartPainter(&own, target.Canvas(), goAsync | kInCaller, {0, 0, 4, 4});
    ASSERT_NE(painter, nullptr);
    EXPECT_EQ(own, painter);
    painter->ResumePainter();
    ASSERT_TRUE(WaitOnMainThread([&] { return std::count(log.events.begin(), log.events.end(), 'R') >= 3; }, 10000));
    image.StopAllPainters();
    EXPECT_EQ(log.events.substr(0, 6), "SFFRFF");
    EXPECT_EQ(log.events.back(), 'E');
    EXPECT_EQ(own, nullptr);
    EXPECT_EQ(image.PainterCount(), 0);
    // The threaded painter waits no unit on the first frame.
    EXPECT_EQ(clock.Waits().front(), 36);
}

TEST(GifPainter, ThreadedPainterAtSpeedZeroShowsTheFirstFrameThenWaitsUntilStopped) {
    TFakeClock clock;
    TGIFImage image;
    BuildAnimation(image, {clRed, clLime}, 1, 1, 0);
    image.AnimationSpeed = 0;
    TEventLog log;
    log.Attach(image);
    TBitmap target;
    Canvas24(target, 4, 4);
    TGIFPainter* own = nullptr;
    TGIFPainter* painter = image.StartPainter(&own, target.Canvas(), goAsync | kInCaller, {0, 0, 4, 4});
    ASSERT_NE(painter, nullptr);
    painter->ResumePainter();
    ASSERT_TRUE(WaitOnMainThread([&] { return clock.Waits().size() == 1; }, 10000));
    EXPECT_EQ(clock.Waits(), std::vector<int32_t>{-1});
    ProcessPendingCalls();
    EXPECT_EQ(log.events, "SF");
    EXPECT_EQ(target.Canvas().Pixels(0, 0) & 0xFFFFFF, clRed);
    image.StopAllPainters();
    EXPECT_EQ(log.events, "SFE");
}

TEST(GifPainter, DrawOfAnAnimationPlaysIntoTheCompositeAndShowsIt) {
    TFakeClock clock;
    TGIFImage image;
    BuildAnimation(image, {clRed, clLime}, 1, 1, 1);
    TBitmap target;
    Canvas24(target, 8, 8);
    image.PaintOptions = goAsync | goAnimate | goLoop;
    image.Draw(target.Canvas(), {0, 0, 8, 8});
    // A frame was painted before Draw returned (the first, or already the second: the
    // painter runs on), stretched to the rectangle.
    const TColor shown = target.Canvas().Pixels(7, 7) & 0xFFFFFF;
    EXPECT_TRUE(shown == clRed || shown == clLime) << std::hex << shown;
    image.StopAllPainters();
    EXPECT_EQ(image.PainterCount(), 0);
}

// ---- the render pool ----

namespace {

// A threaded painter that is never started: its requests are made by the test's own threads.
struct TIdlePainter {
    TGIFImage image;
    TBitmap target;
    TGIFPainter* own = nullptr;
    std::unique_ptr<TGIFPainter> painter;
    explicit TIdlePainter(int32_t frames) {
        BuildAnimation(image, std::vector<TColor>(static_cast<size_t>(frames), clRed), 5, 1, 1);
        Canvas24(target, 4, 4);
        painter = std::make_unique<TGIFPainter>(image, target.Canvas(), TRect{0, 0, 4, 4}, goAsync | kInCaller, &own);
    }
    std::vector<bool> Built() {
        std::vector<bool> built;
        for (int32_t i = 0; i < image.Images().Count(); ++i) built.push_back(image.Images().SubImage(i)->HasBitmap());
        return built;
    }
};

// RequestRender on a thread of its own; the main thread keeps running the frames' builds.
bool RequestOnAThread(TGIFPainter& painter) {
    std::atomic<bool> done{false}, result{false};
    std::thread asker([&] {
        result = GIFRenderer().RequestRender(painter);
        done = true;
    });
    EXPECT_TRUE(WaitOnMainThread([&] { return done.load(); }, 20000));
    asker.join();
    return result;
}

}  // namespace

TEST(GifRenderPool, EachRequestBuildsTheNextFrameWithoutABitmapOnTheMainThread) {
    FreeGIFRenderer();
    TIdlePainter idle(3);
    EXPECT_EQ(idle.Built(), (std::vector<bool>{false, false, false}));
    EXPECT_TRUE(RequestOnAThread(*idle.painter));
    EXPECT_EQ(idle.Built(), (std::vector<bool>{true, false, false}));
    EXPECT_TRUE(RequestOnAThread(*idle.painter));
    EXPECT_EQ(idle.Built(), (std::vector<bool>{true, true, false}));
    EXPECT_EQ(GIFRenderer().ThreadCount(), 1);
    // No frame left to build: a request changes nothing.
    EXPECT_TRUE(RequestOnAThread(*idle.painter));
    EXPECT_TRUE(RequestOnAThread(*idle.painter));
    EXPECT_FALSE(TRenderer::RenderNextFrame(*idle.painter));
    EXPECT_EQ(idle.Built(), (std::vector<bool>{true, true, true}));
    // A served request leaves no wake-up behind for the painter's next delay.
    EXPECT_FALSE(idle.painter->WaitEvent(0));
    FreeGIFRenderer();
}

TEST(GifRenderPool, BusyThreadsGrowThePoolUpToItsLimit) {
    FreeGIFRenderer();
    constexpr int32_t kPainters = MaxRenderThreads + 3;
    std::vector<std::unique_ptr<TIdlePainter>> painters;
    for (int32_t i = 0; i < kPainters; ++i) painters.push_back(std::make_unique<TIdlePainter>(2));
    std::atomic<int32_t> served{0};
    std::vector<std::thread> askers;
    // The main thread builds nothing yet, so every thread that took a painter stays busy and
    // each later request finds no free thread.
    for (auto& p : painters) {
        askers.emplace_back([&served, &p] { served += GIFRenderer().RequestRender(*p->painter) ? 1 : 0; });
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
    EXPECT_EQ(GIFRenderer().ThreadCount(), MaxRenderThreads);
    EXPECT_TRUE(WaitOnMainThread([&] { return served.load() == kPainters; }, 20000));
    for (std::thread& t : askers) t.join();
    for (auto& p : painters) EXPECT_EQ(p->Built(), (std::vector<bool>{true, false}));
    EXPECT_EQ(GIFRenderer().ThreadCount(), MaxRenderThreads);
    FreeGIFRenderer();
}

TEST(GifRenderPool, APainterThatWaitedTooLongGetsNoAndIdleThreadsLeave) {
    FreeGIFRenderer();
    TIdlePainter idle(2);
    GIFRenderer().PainterWait = std::chrono::milliseconds(50);
    GIFRenderer().IdleWait = std::chrono::milliseconds(100);
    std::atomic<bool> done{false}, result{true};
    std::thread asker([&] {
        result = GIFRenderer().RequestRender(*idle.painter);
        done = true;
    });
    // The main thread is late: the frame comes after the painter's wait ran out.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(WaitOnMainThread([&] { return done.load(); }, 20000));
    asker.join();
    EXPECT_FALSE(result);
    EXPECT_TRUE(idle.Built()[0]);
    // Its late signal does not end the next wait between frames early.
    EXPECT_FALSE(idle.painter->WaitEvent(0));
    EXPECT_TRUE(WaitOnMainThread([] { return GIFRenderer().ThreadCount() == 0; }, 20000));
    FreeGIFRenderer();
}

TEST(GifRenderPool, AThreadedAnimationPlaysWithItsFramesBuiltAhead) {
    FreeGIFRenderer();
    TFakeClock clock;
    TGIFImage image;
    BuildAnimation(image, {clRed, clLime, clBlue}, 1, 1, 1);
    TEventLog log;
    log.Attach(image);
    TBitmap target;
    Canvas24(target, 4, 4);
    TGIFPainter* own = nullptr;
    TGIFPainter* painter = image.StartPainter(&own, target.Canvas(), goAsync | kInCaller, {0, 0, 4, 4});
    ASSERT_NE(painter, nullptr);
    painter->ResumePainter();
    ASSERT_TRUE(WaitOnMainThread([&] { return !log.events.empty() && log.events.back() == 'E'; }, 20000));
    EXPECT_EQ(log.events, "SFFFE");
    EXPECT_EQ(target.Canvas().Pixels(0, 0) & 0xFFFFFF, clBlue);
    // Frames 1 and 2 were asked of the pool before their paint.
    EXPECT_EQ(GIFRenderer().ThreadCount(), 1);
    EXPECT_EQ(clock.Waits(), (std::vector<int32_t>{36, 36}));
    image.StopAllPainters();
    FreeGIFRenderer();
}
