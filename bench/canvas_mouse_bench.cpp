// The canvas mouse on a 6000 x 4000 photo in the main window itself (offscreen): the press of
// the paint brush on a layer of the picture's size (the undo snapshots and the working
// picture) beside a memcpy of the bytes the press copies, and one auto-scroll tick at 400 %
// into a 1600 x 1000 view with its redraw, reported as median and 95th percentile against a
// 16 ms frame.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include "bench_support.h"
#include "editing/document.h"
#include "editing/image_layers.h"
#include "editing/undo_ring.h"
#include "editing/window/canvas_pointer.h"
#include "editing/window/tool_engines.h"
#include "imaging/ie_bitmap.h"
#include "paired_bench.h"
#include "shell/canvas_image.h"
#include "shell/editor_state.h"
#include "shell/main_window.h"
#include "shell/program_start.h"
#include "shell/services/app_paths.h"
#include "shell/view_mapping.h"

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
        window = std::make_unique<TFormMain_Zarvo>();
        StartMainWindow(*window);
        std::unique_ptr<TIEBitmap> photo = MakePhotoLikePicture(kPictureWidth, kPictureHeight);
        TBitmap picture;
        picture.SetPixelFormat(pf24bit);
        picture.SetSize(kPictureWidth, kPictureHeight);
        for (int32_t y = 0; y < kPictureHeight; ++y)
            std::memcpy(picture.ScanLine(y), photo->GetScanline(y), 3 * static_cast<size_t>(kPictureWidth));
        window->NewProjectFromBitmap(picture);
        window->show();
        window->findChild<QWidget*>("Panel_CanvasArea")->setFixedSize(kViewWidth, kViewHeight);
        QApplication::processEvents();
        window->Timer1->SetStepped(true);
        SetPointerSource([this] { return pointer; });
    }
};

TMouseRig& Rig() {
    static TMouseRig rig;
    return rig;
}

void BM_PressOnALayerVsMemcpyOfItsCopies(benchmark::State& state) {
    TMouseRig& rig = Rig();
    if (LayerCount == 0) {
        TBitmap layer;
        layer.SetPixelFormat(pf32bit);
        layer.SetSize(kPictureWidth, kPictureHeight);
        AddImageLayer(layer, -1, "bench");
        rig.window->SelectImageLayer(1);
        rig.window->RedrawCanvas(false, false);
    }
    CurrentTool = 30;
    const size_t background = 3 * static_cast<size_t>(kPictureWidth) * kPictureHeight;
    const size_t layerBytes = 4 * static_cast<size_t>(kPictureWidth) * kPictureHeight;
    // The press copies the background and the layer into the undo snapshots and the composed
    // picture into the working picture.
    std::vector<uint8_t> from(2 * background + layerBytes, 1), to(from.size());
    RunPaired(
        state,
        [&] {
            WaitForUndoSaves();
            const auto start = std::chrono::steady_clock::now();
            rig.window->Image1MouseDown(TMouseButton::mbLeft, ssLeft, 100, 100);
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            rig.window->Image1MouseUp(TMouseButton::mbLeft, 0, 100, 100);
            ToolEngineCalls.clear();
            return seconds;
        },
        [&] {
            const auto start = std::chrono::steady_clock::now();
            std::memcpy(to.data(), from.data(), from.size());
            benchmark::DoNotOptimize(to.data());
            return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        },
        "memcpy");
}
BENCHMARK(BM_PressOnALayerVsMemcpyOfItsCopies)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_AutoScrollTickAt400Percent(benchmark::State& state) {
    TMouseRig& rig = Rig();
    CurrentTool = 24;
    rig.window->ZoomCenteredOn(kPictureWidth / 4, kPictureHeight / 4, 4.0, 0);
    rig.window->Image1MouseDown(TMouseButton::mbLeft, ssLeft, 200, 200);
    const QPoint edge = rig.window->Image1->mapToGlobal(QPoint(ViewBuffer.Width() - 2, 300));
    rig.pointer = {edge.x(), edge.y()};
    std::vector<double> ms;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        rig.window->Timer1->Step();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        ms.push_back(1000 * seconds);
    }
    rig.window->Image1MouseUp(TMouseButton::mbLeft, 0, 200, 200);
    std::sort(ms.begin(), ms.end());
    if (!ms.empty()) {
        state.counters["median_ms"] = ms[ms.size() / 2];
        state.counters["p95_ms"] = ms[std::min(ms.size() - 1, ms.size() * 95 / 100)];
        state.counters["frame_budget_ms"] = 16;
    }
}
BENCHMARK(BM_AutoScrollTickAt400Percent)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(100);

}  // namespace
