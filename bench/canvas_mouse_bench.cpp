// The canvas mouse on a 6000 x 4000 photo in the main window itself (offscreen): the press of
// the paint brush on a layer of the picture's size (the undo snapshots and the working
// picture) beside a memcpy of the bytes the press copies, with the release's time beside it,
// and one auto-scroll tick at 400 % into a 1600 x 1000 view with its redraw, reported as
// median and 95th percentile against a 16 ms frame. Beside them, one mouse move at 100 % with
// the rulers, the cursor information and the brush circle against the same frame, and the
// palette taken from the whole picture beside its crop, blur and palette reduction called
// alone, and one step of the Layers window's opacity slider over three picture-sized layers at
// fit zoom (the recomposition and redraw; four drags of five steps, the first step of the
// first drag reported apart) against the same frame, with a plain composition loop over the
// same pixels beside it. Last, a scripted paint-brush stroke at 100 % into the
// same view: the time from a segment's last dab on the brush thread to the canvas having
// painted its rectangle, median and 95th percentile against the same frame.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEvent>
#include <QSlider>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "bench_support.h"
#include "editing/document.h"
#include "editing/retouch_thread.h"
#include "editing/image_layers.h"
#include "editing/undo_ring.h"
#include "editing/window/canvas_pointer.h"
#include "editing/window/layers_window.h"
#include "editing/window/tool_engines.h"
#include "effects/mypix.h"
#include "imaging/ie_bitmap.h"
#include "imaging/imvora_proc.h"
#include "imaging/quantizer.h"
#include "paired_bench.h"
#include "shell/canvas_image.h"
#include "shell/editor_state.h"
#include "shell/main_window.h"
#include "editing/window/tools_area.h"
#include "shell/projects_area.h"
#include "shell/palette_extraction.h"
#include "shell/program_start.h"
#include "shell/services/app_paths.h"
#include "shell/services/utility_routines.h"
#include "shell/view_mapping.h"
#include "editing/window/editing_area.h"
#include "shell/canvas_view.h"
#include "shell/floating_area.h"
#include "shell/rulers_area.h"

namespace {

constexpr int32_t kPictureWidth = 6000, kPictureHeight = 4000;
constexpr int32_t kViewWidth = 1600, kViewHeight = 1000;

struct TMouseRig {
    std::unique_ptr<QApplication> app;
    std::unique_ptr<TFormMain_Zarvo> window;
    TPoint pointer;

    TMouseRig() {
        static int argc = 1;
        static char name[] = "zt_canvas_mouse_bench";
        static char* argv[] = {name, nullptr};
        qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QApplication>(argc, argv);
        InitAppPaths();
        // The work folder holds a gigabyte or more of layer and undo files by the end.
        std::atexit([] { DeleteFolderTree(WorkDir); });
        window = std::make_unique<TFormMain_Zarvo>();
        StartMainWindow(*window);
        std::unique_ptr<TIEBitmap> photo = MakePhotoLikePicture(kPictureWidth, kPictureHeight);
        TBitmap picture;
        picture.SetPixelFormat(pf24bit);
        picture.SetSize(kPictureWidth, kPictureHeight);
        for (int32_t y = 0; y < kPictureHeight; ++y)
            std::memcpy(picture.ScanLine(y), photo->GetScanline(y), 3 * static_cast<size_t>(kPictureWidth));
        window->ProjectsArea().NewProjectFromBitmap(picture);
        window->show();
        window->findChild<QWidget*>("Panel_CanvasArea")->setFixedSize(kViewWidth, kViewHeight);
        QApplication::processEvents();
        window->ToolsArea().Timer1->SetStepped(true);
        SetPointerSource([this] { return pointer; });
    }
};

TMouseRig& Rig() {
    static TMouseRig rig;
    return rig;
}

// The median and 95th percentile of a list of milliseconds, beside the frame budget.
void ReportFrameTimes(benchmark::State& state, std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    if (ms.empty()) return;
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["p95_ms"] = ms[std::min(ms.size() - 1, ms.size() * 95 / 100)];
    state.counters["frame_budget_ms"] = 16;
}

void BM_PressOnALayerVsMemcpyOfItsCopies(benchmark::State& state) {
    TMouseRig& rig = Rig();
    if (LayerCount == 0) {
        TBitmap layer;
        layer.SetPixelFormat(pf32bit);
        layer.SetSize(kPictureWidth, kPictureHeight);
        AddImageLayer(layer, -1, "bench");
        rig.window->EditingArea().SelectImageLayer(1);
        rig.window->CanvasView().RedrawCanvas(false, false);
    }
    CurrentTool = 30;
    const size_t background = 3 * static_cast<size_t>(kPictureWidth) * kPictureHeight;
    // The press copies the background into its undo snapshot and the composed picture into
    // the working picture. The layer's snapshot is the layer cache's own stream, handed over
    // without a copy, and the layer is drawn from it: it is read, not copied.
    std::vector<uint8_t> from(2 * background, 1), to(from.size());
    std::vector<double> releases;
    RunPaired(
        state,
        [&] {
            WaitForUndoSaves();
            const auto start = std::chrono::steady_clock::now();
            rig.window->ToolsArea().Image1MouseDown(TMouseButton::mbLeft, ssLeft, 100, 100);
            const auto pressed = std::chrono::steady_clock::now();
            rig.window->ToolsArea().Image1MouseUp(TMouseButton::mbLeft, 0, 100, 100);
            releases.push_back(1000 * std::chrono::duration<double>(std::chrono::steady_clock::now() - pressed).count());
            ToolEngineCalls.clear();
            return std::chrono::duration<double>(pressed - start).count();
        },
        [&] {
            const auto start = std::chrono::steady_clock::now();
            std::memcpy(to.data(), from.data(), from.size());
            benchmark::DoNotOptimize(to.data());
            return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        },
        "memcpy");
    // The release beside it (the stroke into the layer, the undo step handed to its writer
    // and the redraw), for reference.
    state.counters["release_ms"] = MedianOf(releases);
}
BENCHMARK(BM_PressOnALayerVsMemcpyOfItsCopies)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_AutoScrollTickAt400Percent(benchmark::State& state) {
    TMouseRig& rig = Rig();
    CurrentTool = 24;
    rig.window->CanvasView().ZoomCenteredOn(kPictureWidth / 4, kPictureHeight / 4, 4.0, 0);
    rig.window->ToolsArea().Image1MouseDown(TMouseButton::mbLeft, ssLeft, 200, 200);
    const QPoint edge = rig.window->CanvasView().Image1->mapToGlobal(QPoint(ViewBuffer.Width() - 2, 300));
    rig.pointer = {edge.x(), edge.y()};
    std::vector<double> ms;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        rig.window->ToolsArea().Timer1->Step();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        ms.push_back(1000 * seconds);
    }
    rig.window->ToolsArea().Image1MouseUp(TMouseButton::mbLeft, 0, 200, 200);
    ReportFrameTimes(state, std::move(ms));
}
BENCHMARK(BM_AutoScrollTickAt400Percent)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(100);

void BM_MouseMoveWithRulersAt100Percent(benchmark::State& state) {
    TMouseRig& rig = Rig();
    CurrentTool = 30;  // the paint brush: its circle follows the pointer
    rig.window->CanvasView().ZoomCenteredOn(kPictureWidth / 2, kPictureHeight / 2, 1.0, 0);
    if (!rig.window->RulersArea().Rulers1->isChecked()) rig.window->RulersArea().Rulers1->trigger();
    QApplication::processEvents();
    std::vector<double> ms;
    int32_t step = 0;
    for (auto _ : state) {
        const int32_t x = 200 + (step % 400), y = 200 + (step % 300);
        ++step;
        const auto start = std::chrono::steady_clock::now();
        rig.window->ToolsArea().Image1MouseMove(0, x, y);
        QApplication::processEvents();  // the repaint of the rulers, labels and canvas
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        ms.push_back(1000 * seconds);
    }
    ReportFrameTimes(state, std::move(ms));
}
BENCHMARK(BM_MouseMoveWithRulersAt100Percent)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

void BM_PaletteExtractionVsItsCalls(benchmark::State& state) {
    Rig();
    const TRect whole{0, 0, BackgroundBitmap.Width(), BackgroundBitmap.Height()};
    constexpr int32_t kColours = 32;
    TImvoraProc proc;
    RunPaired(
        state,
        [&] {
            const auto start = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(ExtractPaletteFromWorkArea(BackgroundBitmap, whole, kColours, PixelLibrary(), proc));
            return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        },
        [&] {
            const auto start = std::chrono::steady_clock::now();
            TBitmap copy;
            copy.Assign(BackgroundBitmap);
            PixelLibrary().CropToRect(copy, whole.Left, whole.Top, whole.Right, whole.Bottom);
            proc.SetAttachedBitmap(&copy);
            proc.Blur(PaletteBlurRadius(copy.Width(), copy.Height()));
            proc.SetAttachedBitmap(nullptr);
            TIEBitmap picture;
            picture.CopyFromTBitmap(&copy);
            std::vector<TBGRTriple> palette(kColours);
            ComputeOptimalPalette(&picture, std::span<TBGRTriple>(palette), 0, kColours);
            benchmark::DoNotOptimize(palette.data());
            return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        },
        "calls_alone");
}
BENCHMARK(BM_PaletteExtractionVsItsCalls)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(6);

void BM_OpacityStepWithThreeLayers(benchmark::State& state) {
    TMouseRig& rig = Rig();
    while (LayerCount < 3) {
        TBitmap layer;
        layer.SetPixelFormat(pf32bit);
        layer.SetSize(kPictureWidth, kPictureHeight);
        for (int32_t y = 0; y < kPictureHeight; ++y) {
            uint8_t* row = layer.ScanLine(y);
            for (int32_t x = 0; x < kPictureWidth; ++x) {
                row[4 * x] = static_cast<uint8_t>(x + 60 * LayerCount);
                row[4 * x + 1] = static_cast<uint8_t>(y);
                row[4 * x + 2] = static_cast<uint8_t>(x ^ y);
                row[4 * x + 3] = 0;  // opaque: the change shows
            }
        }
        AddImageLayer(layer, -1, "bench");
    }
    rig.window->EditingArea().SelectImageLayer(3);  // the top layer: its change shows over the others
    rig.window->CanvasView().FitZoom(false);
    rig.window->FloatingArea().ShowLayerWindow1Click();
    // The picture as a person sees it before touching the slider: composed and painted.
    rig.window->CanvasView().RedrawCanvas(false, false);
    QApplication::processEvents();
    QSlider* opacity = Form22->Slider_LayerAmount;
    std::vector<double> ms;
    int32_t step = 0;
    double first = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        opacity->setValue(40 + (step % 2) * 20);
        QApplication::processEvents();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        ms.push_back(1000 * seconds);
        if (step == 0) first = ms.back();
        // Every few steps the slider is let go: the full composition follows, untimed, and
        // the next change starts from it as a new drag would.
        if (++step % 5 == 0) rig.window->CanvasView().FinishLiveRedraw();
    }
    ReportFrameTimes(state, std::move(ms));
    state.counters["first_step_ms"] = first;
    // The same recomposition as a plain loop: the background, then each layer over it.
    std::vector<double> plain;
    TBitmap composed, layer;
    layer.SetPixelFormat(pf32bit);
    layer.SetSize(kPictureWidth, kPictureHeight);
    for (int32_t i = 0; i < 3; ++i) {
        const auto start = std::chrono::steady_clock::now();
        composed.Assign(BackgroundBitmap);
        for (int32_t l = 0; l < 3; ++l) PixelLibrary().CompositeLayer32(composed, layer, 50, 0, 0, 0, TBlendMode::Normal, true);
        plain.push_back(1000 * std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["plain_composite_ms"] = MedianOf(plain);
}
BENCHMARK(BM_OpacityStepWithThreeLayers)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// Stamps the segments waiting for the canvas when the canvas has painted: the paint is run
// here first, so the time includes it.
class TPaintStamp : public QObject {
public:
    std::vector<std::chrono::steady_clock::time_point> Waiting;
    std::vector<double> Ms;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Paint || Waiting.empty()) return false;
        watched->event(event);
        const auto now = std::chrono::steady_clock::now();
        for (const auto& t : Waiting) Ms.push_back(std::chrono::duration<double, std::milli>(now - t).count());
        Waiting.clear();
        return true;
    }
};

void BM_StrokeSegmentToScreenAt100Percent(benchmark::State& state) {
    TMouseRig& rig = Rig();
    rig.window->EditingArea().SelectImageLayer(0);  // the background: the stroke paints the working picture
    CurrentTool = 30;
    CurrentPaintMode = 0;
    rig.window->CanvasView().ZoomCenteredOn(kPictureWidth / 2, kPictureHeight / 2, 1.0, 0);
    QApplication::processEvents();
    QWidget* canvas = rig.window->CanvasView().Image1;
    TPaintStamp stamp;
    canvas->installEventFilter(&stamp);
    using Clock = std::chrono::steady_clock;
    std::atomic<int64_t> lastDab{0};
    int32_t shown = 0;
    OnRetouchDab = [&lastDab] { lastDab.store(Clock::now().time_since_epoch().count(), std::memory_order_relaxed); };
    OnRetouchSegmentShown = [&](const TSegmentShown&) {
        // The brush thread waits while its segment is shown: the last stamp is that segment's.
        stamp.Waiting.push_back(Clock::time_point(Clock::duration(lastDab.load(std::memory_order_relaxed))));
        ++shown;
    };
    const auto pointTo = [&](int32_t x, int32_t y) {
        const QPoint p = canvas->mapToGlobal(QPoint(x, y));
        rig.pointer = {p.x(), p.y()};
    };
    // Runs the main thread's events until done() or a quarter second has passed.
    const auto runUntil = [](const auto& done) {
        const auto end = Clock::now() + std::chrono::milliseconds(250);
        while (!done() && Clock::now() < end) QApplication::processEvents(QEventLoop::AllEvents, 1);
    };
    std::vector<double> all;
    int32_t stroke = 0;
    for (auto _ : state) {
        WaitForUndoSaves();
        const int32_t y = 200 + 40 * (stroke++ % 15);
        pointTo(200, y);
        rig.window->ToolsArea().Image1MouseDown(TMouseButton::mbLeft, ssLeft, 200, y);
        stamp.Ms.clear();
        for (int32_t step = 1; step <= 60; ++step) {
            const int32_t before = shown;
            pointTo(200 + 20 * step, y + (step % 2) * 6);
            runUntil([&] { return shown > before; });
            runUntil([&] { return stamp.Waiting.empty(); });
        }
        rig.window->ToolsArea().Image1MouseUp(TMouseButton::mbLeft, 0, 200 + 20 * 60, y);
        runUntil([&] { return stamp.Waiting.empty(); });
        stamp.Waiting.clear();
        state.SetIterationTime(stamp.Ms.empty() ? 0 : MedianOf(stamp.Ms) / 1000);
        all.insert(all.end(), stamp.Ms.begin(), stamp.Ms.end());
    }
    OnRetouchDab = nullptr;
    OnRetouchSegmentShown = nullptr;
    canvas->removeEventFilter(&stamp);
    ToolEngineCalls.clear();
    state.counters["segments"] = static_cast<double>(all.size());
    ReportFrameTimes(state, std::move(all));
}
BENCHMARK(BM_StrokeSegmentToScreenAt100Percent)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
