// The one-click corrections and the filters on a 6000 x 4000 photo the way a person applies
// them in the main window itself (offscreen), each click timed until its events are done and
// the canvas has painted:
// - Quick Fix and Auto Contrast from the Auto menu: the undo step, the correction and the
//   redraw;
// - one filter of each group of the Filters menu, through the "Filters/Effects" dialog with
//   its stored settings: the menu item (the dialog's streams and its first preview), "Apply"
//   (the filter at full size) and "Ok" (the result into the picture as one undo step, and the
//   redraw), reported apart and summed.
// Every iteration starts from the same photo (Undo, then the undo writer's queue drained,
// outside the time). Each figure is reported against the 1 s a one-click edit may take; where
// a command-line program does the like work (vips, ImageMagick), the time of that whole
// process on the same picture runs paired with ours, for reference.
#include <benchmark/benchmark.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPushButton>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"
#include "commands/window/filter_dialog.h"
#include "editing/document.h"
#include "effects/mypix.h"
#include "imaging/ie_bitmap.h"
#include "paired_bench.h"
#include "shell/editor_state.h"
#include "shell/main_window.h"
#include "editing/window/editing_area.h"
#include "shell/canvas_view.h"
#include "shell/projects_area.h"
#include "shell/program_start.h"
#include "shell/services/app_paths.h"
#include "shell/services/utility_routines.h"

namespace {

constexpr int32_t kWidth = 6000, kHeight = 4000;

using Clock = std::chrono::steady_clock;

struct TWindowRig {
    std::unique_ptr<QApplication> app;
    std::unique_ptr<TFormMain_Zarvo> window;
    std::string photo;  // the same picture as a PPM file, for the peers
    bool photoWritten = false;

    TWindowRig() {
        static int argc = 1;
        static char name[] = "zt_one_click_bench";
        static char* argv[] = {name, nullptr};
        qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QApplication>(argc, argv);
        InitAppPaths();
        // The undo ring's files of a few hundred megabytes.
        std::atexit([] { DeleteFolderTree(WorkDir); });
        window = std::make_unique<TFormMain_Zarvo>();
        StartMainWindow(*window);
        // The texture filters need a texture chosen: a small checkerboard of greys.
        TBitmap texture;
        texture.SetPixelFormat(pf24bit);
        texture.SetSize(64, 64);
        for (int32_t y = 0; y < 64; ++y)
            for (int32_t x = 0; x < 64; ++x)
                std::memset(texture.ScanLine(y) + 3 * x, ((x / 8 + y / 8) % 2) ? 200 : 60, 3);
        texture.SaveToFile(ActualTextureFile);
        std::unique_ptr<TIEBitmap> source = MakePhotoLikePicture(kWidth, kHeight);
        photo = BenchFolder() + "/one_click_photo.ppm";
        photoWritten = WritePpm(*source, photo);
        TBitmap picture;
        picture.SetPixelFormat(pf24bit);
        picture.SetSize(kWidth, kHeight);
        for (int32_t y = 0; y < kHeight; ++y)
            std::memcpy(picture.ScanLine(y), source->GetScanline(y), 3 * static_cast<size_t>(kWidth));
        window->ProjectsArea().NewProjectFromBitmap(picture);
        window->show();
        window->resize(1600, 1000);
        window->CanvasView().FitZoom(false);
        QApplication::processEvents();
    }

    QAction* Item(const QString& menuTitle, const QString& caption) const {
        for (QMenu* menu : window->findChildren<QMenu*>())
            if (QString(menu->title()).remove('&') == menuTitle)
                for (QAction* a : menu->actions())
                    if (a->text() == caption && a->isEnabled()) return a;
        return nullptr;
    }

    // Back to the photo: the step undone and every pending undo file written.
    void Restore() {
        window->EditingArea().Undo2Click();
        QApplication::processEvents();
        window->WaitForUndoSaves();
    }
};

// Made on first use and let go by main() while Qt is still whole: a static rig would be
// destroyed after statics Qt made during the runs (its OpenGL context storage among them),
// and the window's destructor would then touch them.
std::unique_ptr<TWindowRig> TheRig;

TWindowRig& Rig() {
    if (!TheRig) TheRig = std::make_unique<TWindowRig>();
    return *TheRig;
}

// Runs the click and the events it leaves behind (the canvas's paint among them); seconds.
template <typename Click>
double TimeClick(Click&& click) {
    const auto start = Clock::now();
    click();
    QApplication::processEvents();
    QApplication::processEvents();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string Q(const std::string& path) { return "'" + path + "'"; }
std::string PeerOut() { return Q(BenchFolder() + "/one_click_peer.ppm"); }

// Our side, paired with the peer's whole process when there is one, else alone.
template <typename Ours>
void RunWithPeer(benchmark::State& state, Ours&& ours, const std::string& peer, const std::string& peerName) {
    if (!peer.empty() && Rig().photoWritten && HaveProgram(peerName == "vips" ? "vips --version" : "convert -version")) {
        RunPaired(state, ours, [&] { return RunSeconds(peer); }, peerName);
    } else {
        std::vector<double> seconds;
        for (auto _ : state) {
            const double s = ours();
            if (s < 0) {
                state.SkipWithError("the command did not run");
                return;
            }
            seconds.push_back(s);
            state.SetIterationTime(s);
        }
        state.counters["ours_ms"] = 1000 * MedianOf(seconds);
    }
    state.counters["budget_ms"] = 1000;
}

void OneClickCommand(benchmark::State& state, const char* menu, const char* caption, std::string peer,
                     const char* peerName) {
    TWindowRig& rig = Rig();
    QAction* item = rig.Item(menu, caption);
    if (!item) {
        state.SkipWithError("the menu item is missing or disabled");
        return;
    }
    rig.window->WaitForUndoSaves();
    RunWithPeer(
        state,
        [&] {
            const double seconds = TimeClick([&] { item->trigger(); });
            rig.Restore();
            return seconds;
        },
        peer, peerName);
}

void FilterThroughItsDialog(benchmark::State& state, const char* group, const char* caption, std::string peer,
                            const char* peerName) {
    TWindowRig& rig = Rig();
    QAction* item = rig.Item(group, caption);
    if (!item) {
        state.SkipWithError("the menu item is missing or disabled");
        return;
    }
    rig.window->WaitForUndoSaves();
    std::vector<double> opens, applies, oks;
    RunWithPeer(
        state,
        [&]() -> double {
            const double open = TimeClick([&] { item->trigger(); });
            TForm23* form = Form23.data();
            if (!form || !form->isVisible() || !form->StreamsReady()) return -1;
            const double apply = TimeClick([&] { form->btnApply->click(); });
            if (!form->BitBtn2->isEnabled()) return -1;
            const double ok = TimeClick([&] { form->BitBtn2->click(); });
            // The dialog is deleted once it has closed: only the guarded pointer may be asked.
            if (Form23 && Form23->isVisible()) return -1;
            opens.push_back(open);
            applies.push_back(apply);
            oks.push_back(ok);
            rig.Restore();
            return open + apply + ok;
        },
        peer, peerName);
    if (opens.empty()) return;
    state.counters["open_ms"] = 1000 * MedianOf(opens);
    state.counters["apply_ms"] = 1000 * MedianOf(applies);
    state.counters["ok_ms"] = 1000 * MedianOf(oks);
}

std::string Convert(const std::string& options) {
    return "convert " + Q(Rig().photo) + " " + options + " " + PeerOut();
}
std::string Vips(const std::string& operation, const std::string& arguments = "") {
    return "vips " + operation + " " + Q(Rig().photo) + " " + PeerOut() + (arguments.empty() ? "" : " " + arguments);
}

void BM_QuickFix(benchmark::State& state) { OneClickCommand(state, "Auto", "Quick Fix", "", ""); }
void BM_AutoContrast(benchmark::State& state) {
    OneClickCommand(state, "Auto", "Auto Contrast", Convert("-auto-level"), "convert");
}

void BM_GaussianBlur(benchmark::State& state) {
    FilterThroughItsDialog(state, "Sharpen , Blur", "Gaussian Blur..", Vips("gaussblur", "2"), "vips");
}
void BM_AddNoise(benchmark::State& state) {
    FilterThroughItsDialog(state, "Artistic", "Add Noise..", Convert("+noise Uniform"), "convert");
}
void BM_Sepia(benchmark::State& state) {
    FilterThroughItsDialog(state, "Color", "Sepia..", Convert("-sepia-tone 80%"), "convert");
}
void BM_ApplyGradient(benchmark::State& state) {
    FilterThroughItsDialog(state, "Color Gradient", "Apply Gradient..", "", "");
}
void BM_EmbossGray(benchmark::State& state) {
    FilterThroughItsDialog(state, "Embossing", "Emboss Gray..", Convert("-colorspace Gray -emboss 1"), "convert");
}
void BM_ImageEnhancement(benchmark::State& state) {
    FilterThroughItsDialog(state, "Filters", "Image Enhancement..", "", "");
}
void BM_Mirror(benchmark::State& state) { FilterThroughItsDialog(state, "Layout", "Mirror..", Vips("flip", "horizontal"), "vips"); }
void BM_Despeckle(benchmark::State& state) {
    FilterThroughItsDialog(state, "Morphological", "Despeckle..", Vips("rank", "3 3 4"), "vips");
}
void BM_PaperCanvas(benchmark::State& state) { FilterThroughItsDialog(state, "Texture", "Paper Canvas..", "", ""); }
void BM_ThresholdRed(benchmark::State& state) {
    FilterThroughItsDialog(state, "Threshold", "Threshold Red..", Convert("-channel R -threshold 50%"), "convert");
}

#define ONE_CLICK(name) BENCHMARK(name)->Iterations(5)->Unit(benchmark::kMillisecond)->UseManualTime()
ONE_CLICK(BM_QuickFix);
ONE_CLICK(BM_AutoContrast);
ONE_CLICK(BM_GaussianBlur);
ONE_CLICK(BM_AddNoise);
ONE_CLICK(BM_Sepia);
ONE_CLICK(BM_ApplyGradient);
ONE_CLICK(BM_EmbossGray);
ONE_CLICK(BM_ImageEnhancement);
ONE_CLICK(BM_Mirror);
ONE_CLICK(BM_Despeckle);
ONE_CLICK(BM_PaperCanvas);
ONE_CLICK(BM_ThresholdRed);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    TheRig.reset();
    return 0;
}
