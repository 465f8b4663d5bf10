// The brush stroke between sampled points: dab counts, the paint-only-when-moving test, dab
// placement by the major axis, clipping with mask offsets, the changed rectangle and the
// sampling delay; then the brush thread driven by a scripted pointer and a stepped clock.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <cstdio>
#include <filesystem>
#include <numbers>
#include <cmath>
#include <stdexcept>
#include <vector>

#include "editing/brush_masks.h"
#include "editing/brush_stroke.h"
#include "editing/document.h"
#include "editing/retouch_thread.h"
#include "platform/messages.h"
#include "platform/vcl_bitmap.h"
#include "tests/effects/effects_test_util.h"

namespace {

TStrokeSettings Settings(int32_t radius, int32_t step) {
    TStrokeSettings s;
    s.Radius = radius;
    s.BrushStep = step;
    s.WorkArea = {0, 0, 100, 100};
    s.TargetWidth = 100;
    s.TargetHeight = 100;
    return s;
}

TEST(BrushStroke, SegmentStepsAndSpacingFactor) {
    EXPECT_EQ(SegmentStepsFor(10, 4, false), 2);   // 2.5 to even
    EXPECT_EQ(SegmentStepsFor(14, 4, false), 4);   // 3.5 to even
    EXPECT_EQ(SegmentStepsFor(0.3, 4, false), 1);  // at least one
    EXPECT_EQ(SegmentStepsFor(400, 4, true), 1);   // large steps: one dab a point
    EXPECT_EQ(SegmentStepsFor(7, 0, false), 7);    // a step of 0 counts as 1, no division by zero
    EXPECT_DOUBLE_EQ(SpacingFactor(0, 90, false), 0.45);
    EXPECT_DOUBLE_EQ(SpacingFactor(1, 90, false), 0.55);
    EXPECT_DOUBLE_EQ(SpacingFactor(1, 90, true), 0.6);
}

TEST(BrushStroke, PaintOnlyWhenMovingNeedsDistanceAndSteadiness) {
    TStrokeSettings s = Settings(90, 10);  // style 0: factor 0.45, so more than 4.5 pixels
    struct {
        const char* what;
        bool onlyWhenMoving, large;
        TPoint prevPrev, prev, target;
        bool painted;
    } const cases[] = {
        {"option off paints a resting pointer", false, false, {0, 0}, {0, 0}, {0, 0}, true},
        {"4 pixels is too close", true, false, {0, 0}, {0, 0}, {4, 0}, false},
        {"5 pixels, steady", true, false, {0, 0}, {0, 0}, {5, 0}, true},
        {"a jerk larger than the step", true, false, {0, 0}, {30, 0}, {35, 0}, false},
        {"steady continuation", true, false, {0, 0}, {6, 0}, {12, 0}, true},
        {"large steps skip the steadiness test", true, true, {0, 0}, {30, 0}, {37, 0}, true},
    };
    for (const auto& c : cases) {
        s.LargeSteps = c.large;
        const double dx = c.target.X - c.prev.X, dy = c.target.Y - c.prev.Y;
        EXPECT_EQ(SegmentIsPainted(c.onlyWhenMoving, s, c.prevPrev, c.prev, c.target, std::sqrt(dx * dx + dy * dy)),
                  c.painted)
            << c.what;
    }
}

TEST(BrushStroke, DabsFollowTheMajorAxisAndTheSlope) {
    struct {
        const char* what;
        TPoint prev, target;
        int32_t steps;
        std::vector<TPoint> centres;  // k = steps down to 1
    } const cases[] = {
        {"horizontal", {5, 5}, {11, 5}, 3, {{11, 5}, {9, 5}, {7, 5}}},
        {"vertical, 2.5 to even", {0, 0}, {0, -5}, 2, {{0, -5}, {0, -2}}},
        {"major x", {0, 0}, {10, 3}, 3, {{10, 3}, {7, 2}, {3, 1}}},
        // y: 10, 7.5 -> 8, 5, 2.5 -> 2; x from the slope: 3, 2.4 -> 2, 1.5 -> 2, 0.6 -> 1
        {"major y, halves to even", {0, 0}, {3, 10}, 4, {{3, 10}, {2, 8}, {2, 5}, {1, 2}}},
    };
    for (const auto& c : cases) {
        std::vector<TPoint> got;
        for (int32_t k = c.steps; k >= 1; --k) got.push_back(DabCentre(k, c.steps, c.prev, c.target));
        EXPECT_EQ(got, c.centres) << c.what;
    }
}

TEST(BrushStroke, DabBoxIsCutAtWorkAreaAndLayerWithMaskOffsets) {
    TStrokeSettings s = Settings(3, 1);
    s.WorkArea = {2, 1, 20, 12};
    s.LayerLeft = 0;
    s.LayerTop = 4;
    s.TargetWidth = 15;
    s.TargetHeight = 30;
    struct {
        const char* what;
        TPoint centre;
        TDabBox box;
    } const cases[] = {
        {"inside", {8, 8}, {8, 8, 5, 5, 10, 10, 0, 0}},
        {"left by the work area, top by the layer", {3, 5}, {3, 5, 2, 4, 5, 7, 2, 2}},
        {"right by the target, bottom by the work area", {14, 11}, {14, 11, 11, 8, 14, 11, 0, 0}},
        {"wholly outside: empty", {30, 8}, {30, 8, 27, 5, 14, 10, 0, 0}},
    };
    for (const auto& c : cases) {
        const TDabBox d = ClipDabBox(c.centre, s);
        const TDabBox& e = c.box;
        EXPECT_EQ((std::vector<int32_t>{d.DabLeft, d.DabTop, d.DabRight, d.DabBottom, d.DabMaskOffsetX, d.DabMaskOffsetY}),
                  (std::vector<int32_t>{e.DabLeft, e.DabTop, e.DabRight, e.DabBottom, e.DabMaskOffsetX, e.DabMaskOffsetY}))
            << c.what;
    }
}

TEST(BrushStroke, SegmentRectangleCoversBothEndsCutToTheTarget) {
    TStrokeSettings s = Settings(4, 1);
    s.LayerLeft = 10;
    s.LayerTop = 0;
    s.TargetWidth = 20;
    s.TargetHeight = 50;
    EXPECT_EQ(SegmentPictureRect({20, 30}, {15, 10}, s), (TRect{11, 6, 24, 34}));
    EXPECT_EQ(SegmentPictureRect({12, 2}, {28, 48}, s), (TRect{10, 0, 29, 49}));
}

// Values from a transcription of the delay formula in python3 (v in single precision).
TEST(BrushStroke, SamplingDelayTable) {
    struct {
        int32_t radius, step;
        double zoom;
        int32_t adx, ady;
        bool precise;
        int32_t delay;
    } const cases[] = {
        {10, 3, 1, 0, 0, false, 12}, {10, 3, 1, 0, 0, true, 9},       {180, 20, 1, 5, 5, true, 8},
        {50, 7, 2, 3, 4, true, 16},  {50, 7, 0.25, 3, 4, true, 5},    {100, 70, 1, 10, 0, true, 5},
        {170, 1, 3, 7, 0, false, 30}, {170, 7, 1, 7, 0, false, 15},   {30, 14, 1.5, 2, 9, true, 17},
    };
    for (const auto& c : cases) {
        TStrokeSettings s = Settings(c.radius, c.step);
        s.ZoomFactor = c.zoom;
        s.PrecisePaintControl = c.precise;
        EXPECT_EQ(SamplingDelay(s, c.adx, c.ady), c.delay) << c.radius << " " << c.step << " " << c.zoom;
    }
    TStrokeSettings s = Settings(10, 3);
    s.RotateBrushStrokes = true;
    EXPECT_EQ(SamplingDelay(s, 0, 0), 12);
    s.LargeSteps = true;
    EXPECT_EQ(SamplingDelay(s, 0, 0), 0);
}

TEST(BrushStroke, PlannerPaintsTheFirstPointAndHoldsTheStartUntilThePointerMovesFarEnough) {
    TStrokeSettings s = Settings(10, 10);  // factor 0.35 + 0.2 * 10 / 180: more than ~3.6 pixels
    TStrokePlanner planner(s, {50, 50});
    TStrokeSegment seg;
    ASSERT_TRUE(planner.NextSegment({50, 50}, seg));  // the click itself
    EXPECT_EQ(seg.Dabs.size(), 1u);
    EXPECT_EQ((TPoint{seg.Dabs[0].DabX, seg.Dabs[0].DabY}), (TPoint{50, 50}));
    EXPECT_FALSE(planner.NextSegment({52, 50}, seg));  // too close: the start stays at 50
    EXPECT_EQ(planner.DriftX(), 2);
    ASSERT_TRUE(planner.NextSegment({54, 50}, seg));
    EXPECT_EQ(seg.Prev, (TPoint{50, 50}));
    EXPECT_EQ(planner.DriftX(), 0);
    ASSERT_TRUE(planner.NextSegment({79, 50}, seg));  // 25 pixels: 2.5 -> 2 dabs
    ASSERT_EQ(seg.Dabs.size(), 2u);
    EXPECT_EQ(seg.Dabs[0].DabX, 79);
    EXPECT_EQ(seg.Dabs[1].DabX, 66);  // 12.5 to even, from 54
}

// ---- the brush thread ----

class BrushThread : public ::testing::Test {
protected:
    void SetUp() override {
        fTarget.SetPixelFormat(pf24bit);
        fTarget.SetSize(40, 30);
        fSource.SetPixelFormat(pf24bit);
        fSource.SetSize(40, 30);
        for (int32_t y = 0; y < 30; ++y) {
            std::fill_n(fTarget.ScanLine(y), 40 * 3, 0);
            std::fill_n(fSource.ScanLine(y), 40 * 3, 200);
        }
        fMask.assign(8, std::vector<int32_t>(8, 0));
    }

    TDabStroke Stroke() {
        TDabStroke s;
        s.Tool = kToolHistoryBrush;
        s.Radius = 4;
        s.TargetWidth = 40;
        s.TargetHeight = 30;
        for (int32_t y = 0; y < 30; ++y) s.TargetRows.push_back(fTarget.ScanLine(y));
        s.Mask = &fMask;
        s.BrushSourceBitmap = &fSource;
        s.WorkArea = {0, 0, 40, 30};
        return s;
    }
    TStrokeSettings Settings() {
        TStrokeSettings s = ::Settings(4, 3);
        s.WorkArea = {0, 0, 40, 30};
        s.TargetWidth = 40;
        s.TargetHeight = 30;
        return s;
    }

    // Runs a stroke over the scripted points; the mouse-up comes right after the last one.
    struct TRun {
        std::vector<TPoint> dabs;
        std::vector<int32_t> pauses;
        std::vector<TRect> shown;
        int64_t shownBytes = 0;
        std::string error;
    };
    TRun Stroke(const std::vector<TPoint>& script, TPoint mouseDown, TBrushThreadHooks extra = {}) {
        TRun run;
        size_t next = 0;
        TBrushThreadHooks hooks = std::move(extra);
        Tretouchthread* self = nullptr;
        hooks.ReadPointer = [&] {
            const TPoint p = script[next++];
            if (next == script.size()) self->Terminate();  // the button comes up
            return p;
        };
        hooks.Pause = [&](int32_t ms) { run.pauses.push_back(ms); };
        hooks.ShowSegment = [&](const TSegmentShown& shown) {
            // as the view does: read the changed pixels while the brush thread waits
            run.shown.push_back(shown.PictureRect);
            for (int32_t y = shown.PictureRect.Top; y <= shown.PictureRect.Bottom; ++y)
                for (int32_t x = shown.PictureRect.Left; x <= shown.PictureRect.Right; ++x)
                    run.shownBytes += fTarget.ScanLine(y)[3 * x];
        };
        if (!hooks.OnDab) hooks.OnDab = [&](const TDabBox& d) { run.dabs.push_back({d.DabX, d.DabY}); };
        Tretouchthread thread(Stroke(), Settings(), hooks);
        self = &thread;
        thread.Setup(mouseDown.X, mouseDown.Y);
        thread.Start();
        EXPECT_TRUE(thread.WaitFor(10000));
        EXPECT_EQ(thread.Points().size(), script.size());
        run.error = thread.LastError();
        return run;
    }

    TBitmap fTarget, fSource;
    TBrushShapeArray fMask;
};

TEST_F(BrushThread, ScriptedStrokeGivesTheSameDabsEveryRunAndPaintsEverySampledPoint) {
    const std::vector<TPoint> script = {{5, 5}, {6, 5}, {12, 5}, {12, 14}, {24, 17}, {25, 17}, {33, 22}};
    const TRun first = Stroke(script, {5, 5});
    // the click; 6 too close; 12 (7 px: 2 dabs); 12,14 (9 px: 3 dabs); 24,17 (12.4 px: 4 dabs
    // by x, y from the slope); 25 too close; 33,22 (10.3 px from 24,17: 3 dabs)
    const std::vector<TPoint> expected = {{5, 5},   {12, 5},  {9, 5},   {12, 14}, {12, 11}, {12, 8}, {24, 17},
                                          {21, 16}, {18, 16}, {15, 15}, {33, 22}, {30, 20}, {27, 19}};
    EXPECT_EQ(first.dabs, expected);
    EXPECT_EQ(first.shown.size(), 5u);
    EXPECT_EQ(first.shown[1], (TRect{1, 1, 16, 9}));
    EXPECT_EQ(first.pauses.size(), script.size());
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Stroke(script, {5, 5}).dabs, expected);
    // the last point, sampled just before the mouse-up, was painted: its dab shows the source
    EXPECT_EQ(fTarget.ScanLine(22)[3 * 33], 200);
}

// ImageMagick's compare -metric AE counts the pixels that differ between two crops.
int64_t DifferingPixels(const std::string& a, const std::string& b, const std::string& crop) {
    const std::string command = "compare -metric AE '" + a + "[" + crop + "]' '" + b + "[" + crop + "]' null: 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return -1;
    char text[64] = {};
    const size_t n = fread(text, 1, sizeof text - 1, pipe);
    pclose(pipe);
    return n > 0 ? std::atoll(text) : -1;
}

TEST_F(BrushThread, StrokeChangesNothingOutsideTheSelection) {
    TMaskArray selection(40, 30);
    selection.Fill(0);
    for (int32_t x = 0; x < 20; ++x)
        for (int32_t y = 0; y < 30; ++y) selection[x][y] = 1;
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("zt_stroke_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string before = (folder / "before.ppm").string(), after = (folder / "after.ppm").string();
    WritePnmFile(PpmFromBitmap(fTarget), before);

    TDabStroke stroke = Stroke();
    stroke.Tool = kToolPaintBrush;
    stroke.PaintMode = 0;
    stroke.CurrentColor = RGB(10, 220, 30);
    stroke.SelectionActive = true;
    stroke.SelectionMask = &selection;
    const std::vector<TPoint> script = {{5, 15}, {14, 15}, {23, 16}, {33, 18}, {36, 10}};
    size_t next = 0;
    TBrushThreadHooks hooks;
    Tretouchthread* self = nullptr;
    hooks.ReadPointer = [&] {
        if (next + 1 == script.size()) self->Terminate();
        return script[next++];
    };
    hooks.Pause = [](int32_t) {};
    Tretouchthread thread(stroke, Settings(), hooks);
    self = &thread;
    thread.Setup(5, 15);
    thread.Start();
    ASSERT_TRUE(thread.WaitFor(10000));
    WritePnmFile(PpmFromBitmap(fTarget), after);

    RunTool("compare", "imagemagick", "true");
    EXPECT_EQ(DifferingPixels(before, after, "20x30+20+0"), 0);  // outside the selection
    EXPECT_GT(DifferingPixels(before, after, "20x30+0+0"), 50);  // the stroke inside it
    std::filesystem::remove_all(folder);
}

TEST_F(BrushThread, PausesFollowTheSamplingDelay) {
    const TRun run = Stroke({{5, 5}, {6, 5}, {20, 5}}, {5, 5});
    const TStrokeSettings s = Settings();
    // before the first sample the pointer has not moved and after the painted click the
    // drift is 0; after the unpainted point at 6 it is (1, 0)
    EXPECT_EQ(run.pauses, (std::vector<int32_t>{12, 12, 16}));
    EXPECT_EQ(run.pauses[2], SamplingDelay(s, 1, 0));
}

TEST_F(BrushThread, ErrorEndsTheStrokeAtOnce) {
    TBrushThreadHooks hooks;
    int dabs = 0;
    hooks.OnDab = [&](const TDabBox&) {
        ++dabs;
        throw std::runtime_error("out of memory");
    };
    const std::vector<TPoint> script = {{5, 5}, {20, 5}, {30, 5}};
    size_t next = 0;
    Tretouchthread* self = nullptr;
    hooks.ReadPointer = [&] {
        if (next + 1 == script.size()) self->Terminate();
        return script[std::min(next++, script.size() - 1)];
    };
    hooks.Pause = [](int32_t) {};
    Tretouchthread thread(Stroke(), Settings(), hooks);
    self = &thread;
    thread.Setup(5, 5);
    thread.Start();
    ASSERT_TRUE(thread.WaitFor(10000));
    EXPECT_EQ(dabs, 1);
    EXPECT_EQ(thread.Points().size(), 1u);  // no further sample after the error
    EXPECT_EQ(thread.LastError(), "out of memory");
}

// The mouse-up waits for the thread while the thread's pointer read is on its way to the
// main thread: the wait serves the read, which then takes nothing, and the thread ends.
TEST_F(BrushThread, MouseUpDuringAPendingSampleDoesNotDeadlock) {
    TBrushThreadHooks hooks;
    Tretouchthread* self = nullptr;
    int reads = 0;
    hooks.ReadPointer = [&] {
        ++reads;
        return TPoint{20, 20};
    };
    hooks.Pause = [&](int32_t) {
        while (!self->Terminated()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    std::vector<TPoint> dabs;
    hooks.OnDab = [&](const TDabBox& d) { dabs.push_back({d.DabX, d.DabY}); };
    Tretouchthread thread(Stroke(), Settings(), hooks);
    self = &thread;
    thread.Setup(9, 7);
    thread.Start();
    thread.Terminate();
    ASSERT_TRUE(thread.WaitFor(10000));
    EXPECT_EQ(reads, 0);
    EXPECT_EQ(dabs, (std::vector<TPoint>{{9, 7}}));  // the click's own dab
}

// With strokes that turn the brush, each segment turns the mask by its direction (a
// direction of exactly 0 leaves it), and the sampling pauses 12 ms.
TEST_F(BrushThread, TurningStrokesTurnTheMaskByTheSegmentsDirection) {
    BrushMaskSource.assign(8, std::vector<int32_t>(8, 255));
    for (auto& row : BrushMaskSource) std::fill(row.begin(), row.begin() + 4, 0);  // left half paints
    BrushMask = BrushMaskSource;
    TDabStroke stroke = Stroke();
    stroke.Mask = &BrushMask;
    TStrokeSettings settings = Settings();
    settings.RotateBrushStrokes = true;
    const std::vector<TPoint> script = {{10, 10}, {25, 10}};
    size_t next = 0;
    std::vector<int32_t> pauses;
    TBrushThreadHooks hooks;
    Tretouchthread* self = nullptr;
    hooks.ReadPointer = [&] {
        if (next + 1 == script.size()) self->Terminate();
        return script[next++];
    };
    hooks.Pause = [&](int32_t ms) { pauses.push_back(ms); };
    hooks.AngleBetweenPoints = [](int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
        return x1 == x2 && y1 == y2 ? 0.0f : static_cast<float>(std::numbers::pi);
    };
    std::vector<int64_t> leftHalf;  // the mask's left half as each dab saw it
    hooks.OnDab = [&](const TDabBox&) {
        int64_t sum = 0;
        for (int r = 2; r < 6; ++r)
            for (int c = 1; c < 3; ++c) sum += BrushMask[static_cast<size_t>(r)][static_cast<size_t>(c)];
        leftHalf.push_back(sum);
    };
    Tretouchthread thread(stroke, settings, hooks);
    self = &thread;
    thread.Setup(10, 10);
    thread.Start();
    ASSERT_TRUE(thread.WaitFor(10000));
    ASSERT_GE(leftHalf.size(), 2u);
    EXPECT_EQ(leftHalf.front(), 0);               // the click: not turned
    EXPECT_GT(leftHalf.back(), 8 * 200);          // turned half round: the left half is now white
    EXPECT_EQ(pauses, (std::vector<int32_t>{12, 12}));
}

TEST_F(BrushThread, MouseUpBeforeAnySampleStillPaintsTheClick) {
    TBrushThreadHooks hooks;
    std::vector<TPoint> dabs;
    hooks.ReadPointer = [] { return TPoint{1, 1}; };
    hooks.OnDab = [&](const TDabBox& d) { dabs.push_back({d.DabX, d.DabY}); };
    Tretouchthread thread(Stroke(), Settings(), hooks);
    thread.Setup(9, 7);
    thread.Terminate();
    thread.Start();
    ASSERT_TRUE(thread.WaitFor(10000));
    EXPECT_EQ(dabs, (std::vector<TPoint>{{9, 7}}));
}

}  // namespace
