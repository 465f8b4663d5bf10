// Merging a visible 6000 x 4000 layer into the background (the layer file read, the blend,
// the undo step started) against its floor: one read of the same layer file plus the
// composite of the same pixels, both in the same run, paired and interleaved. The counter
// "ratio" is the median of the per-pair ratios (merge / floor); the target is 1.5 at most.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <vector>

#include "editing/document.h"
#include "editing/image_layers.h"
#include "editing/layer_files.h"
#include "editing/undo_ring.h"
#include "effects/mypix.h"
#include "shell/services/app_paths.h"

namespace {

constexpr int32_t kWidth = 6000, kHeight = 4000;

void FillBackground() {
    BackgroundBitmap.SetPixelFormat(pf24bit);
    BackgroundBitmap.SetSize(kWidth, kHeight);
    for (int32_t y = 0; y < kHeight; ++y) std::memset(BackgroundBitmap.ScanLine(y), y & 0xFF, 3 * size_t(kWidth));
}

void BM_MergeLayerAgainstCompositeAndRead(benchmark::State& state) {
    int argc = 1;
    char name[] = "zt_layer_merge_bench";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "zt_layer_merge_bench";
    std::filesystem::create_directories(folder);
    WorkDir = folder.string() + "/";
    PictureLoaded = true;
    FillBackground();
    WorkAreaLeft = WorkAreaTop = 0;
    WorkAreaRight = kWidth;
    WorkAreaBottom = kHeight;
    TBitmap layer;
    layer.SetPixelFormat(pf32bit);
    layer.SetSize(kWidth, kHeight);
    for (int32_t y = 0; y < kHeight; ++y) {
        uint8_t* row = layer.ScanLine(y);
        for (int32_t x = 0; x < kWidth; ++x) {
            row[4 * x] = row[4 * x + 1] = row[4 * x + 2] = static_cast<uint8_t>(x);
            row[4 * x + 3] = static_cast<uint8_t>(x * 7);
        }
    }
    if (!AddImageLayer(layer, -1, "bench")) state.SkipWithError("no layer");
    std::vector<double> ratios;
    using Clock = std::chrono::steady_clock;
    const auto timed = [](auto&& run) {
        const auto t0 = Clock::now();
        run();
        return std::chrono::duration<double>(Clock::now() - t0).count();
    };
    bool mergeFirst = false;
    for (auto _ : state) {
        // The layer is read from its file in both: the cache is emptied first.
        const auto merge = [] {
            SetLayerCacheState(false, 1, 1);
            LayerVisible[1] = true;
            CurrentLayer = 1;
            MergeCurrentLayerWithBackground();
        };
        const auto floor = [] {
            TBitmap read, target;
            read.LoadFromFile(LayerFilePath(1));
            target.Assign(BackgroundBitmap);
            PixelLibrary().CompositeLayer32(target, read, 0, 0, 0, 0, TBlendMode::Normal, true);
            benchmark::DoNotOptimize(target.ScanLine(0));
        };
        double mergeTime = 0, floorTime = 0;
        if (mergeFirst) {
            mergeTime = timed(merge);
            floorTime = timed(floor);
        } else {
            floorTime = timed(floor);
            mergeTime = timed(merge);
        }
        mergeFirst = !mergeFirst;
        state.SetIterationTime(mergeTime);
        ratios.push_back(mergeTime / floorTime);
        state.PauseTiming();
        WaitForUndoSaves();
        FillBackground();
        state.ResumeTiming();
    }
    std::sort(ratios.begin(), ratios.end());
    state.counters["ratio"] = ratios.empty() ? 0 : ratios[ratios.size() / 2];
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_MergeLayerAgainstCompositeAndRead)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
