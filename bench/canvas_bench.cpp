// The canvas's redraw of a large photo, in the main window itself (offscreen): at fit zoom
// against Qt's own smooth scaling of the same picture to the same size, as a Qt picture
// viewer draws it; at 400 % against a plain replication loop over the visible rectangle.
// Both sides run in this process, paired and interleaved.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <cstring>
#include <memory>

#include "bench_support.h"
#include "editing/document.h"
#include "imaging/ie_bitmap.h"
#include "paired_bench.h"
#include "shell/editor_state.h"
#include "shell/main_window.h"
#include "shell/canvas_view.h"
#include "shell/view_mapping.h"

namespace {

constexpr int32_t kPictureWidth = 6000, kPictureHeight = 4000;
constexpr int32_t kViewWidth = 1600, kViewHeight = 1000;

struct TCanvasRig {
    std::unique_ptr<QApplication> app;
    std::unique_ptr<TFormMain_Zarvo> window;
    QImage peerPicture;  // the same picture as a Qt viewer holds it

    TCanvasRig() {
        static int argc = 1;
        static char name[] = "zt_canvas_bench";
        static char* argv[] = {name, nullptr};
        qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QApplication>(argc, argv);
        std::unique_ptr<TIEBitmap> photo = MakePhotoLikePicture(kPictureWidth, kPictureHeight);
        BackgroundBitmap.SetPixelFormat(pf24bit);
        BackgroundBitmap.SetSize(kPictureWidth, kPictureHeight);
        peerPicture = QImage(kPictureWidth, kPictureHeight, QImage::Format_RGB32);
        for (int32_t y = 0; y < kPictureHeight; ++y) {
            const uint8_t* in = static_cast<const uint8_t*>(photo->GetScanline(y));
            std::memcpy(BackgroundBitmap.ScanLine(y), in, 3 * static_cast<size_t>(kPictureWidth));
            auto* out = reinterpret_cast<QRgb*>(peerPicture.scanLine(y));
            for (int32_t x = 0; x < kPictureWidth; ++x) out[x] = qRgb(in[3 * x + 2], in[3 * x + 1], in[3 * x]);
        }
        PictureWidth = WorkAreaRight = kPictureWidth;
        PictureHeight = WorkAreaBottom = kPictureHeight;
        CurrentTool = 0;
        PictureLoaded = true;
        ProjectCount = CurrentProject = 1;
        window = std::make_unique<TFormMain_Zarvo>();
        window->show();
        // The canvas area exactly the view's size: no bars at fit zoom, both at 400 %.
        window->findChild<QWidget*>("Panel_CanvasArea")->setFixedSize(kViewWidth, kViewHeight);
        QApplication::processEvents();
        window->CanvasView().UpdateZoomLimits();
        window->CanvasView().RedrawCanvas(false, false);  // composes once
    }
};

TCanvasRig& Rig() {
    static TCanvasRig rig;
    return rig;
}

void BM_RedrawAtFitZoomVsQtSmoothScale(benchmark::State& state) {
    TCanvasRig& rig = Rig();
    rig.window->CanvasView().FitZoom(true);
    rig.window->CanvasView().RedrawCanvas(false, true);
    const QSize target(VisibleRectWidth, VisibleRectHeight);
    QImage peerResult;
    RunPairedCalls(
        state, [&] { rig.window->CanvasView().RedrawCanvas(false, true); },
        [&] {
            peerResult = rig.peerPicture.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            benchmark::DoNotOptimize(peerResult.constBits());
        },
        "qt_scaled");
    state.counters["view_w"] = target.width();
    state.counters["view_h"] = target.height();
}
BENCHMARK(BM_RedrawAtFitZoomVsQtSmoothScale)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

void BM_RedrawAt400PercentVsReplicationLoop(benchmark::State& state) {
    TCanvasRig& rig = Rig();
    rig.window->CanvasView().ZoomCenteredOn(kPictureWidth / 2, kPictureHeight / 2, 4.0, 0);
    const int32_t w = ViewBuffer.Width(), h = ViewBuffer.Height();
    const int32_t left = ScrollX, top = ScrollY;
    TBitmap target;
    target.SetPixelFormat(pf24bit);
    target.SetSize(w, h);
    RunPairedCalls(
        state, [&] { rig.window->CanvasView().RedrawCanvas(false, true); },
        [&] {
            // Every view pixel from the picture pixel under it, nothing else.
            for (int32_t y = 0; y < h; ++y) {
                const uint8_t* in = BackgroundBitmap.ScanLine(top + y / 4);
                uint8_t* out = target.ScanLine(y);
                for (int32_t x = 0; x < w; ++x) std::memcpy(out + 3 * x, in + 3 * (left + x / 4), 3);
            }
            benchmark::DoNotOptimize(target.ScanLine(0));
        },
        "replication_loop");
}
BENCHMARK(BM_RedrawAt400PercentVsReplicationLoop)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(60);

}  // namespace
