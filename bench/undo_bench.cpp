// Starting an undo step on a large background: the edit waits only for the copy of the
// background into the writer's stream, so the start is timed against a plain memcpy of the
// same bytes, both in the same run, paired and interleaved (the sides take turns at going
// first). The counter "ratio" is the
// median of the per-pair ratios (start / memcpy).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <vector>

#include "editing/document.h"
#include "editing/undo_ring.h"
#include "shell/services/app_paths.h"

namespace {

void BM_UndoStepStartAgainstMemcpy(benchmark::State& state) {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "zt_undo_bench";
    std::filesystem::create_directories(folder);
    WorkDir = folder.string() + "/";
    BackgroundBitmap.SetPixelFormat(pf24bit);
    BackgroundBitmap.SetSize(6000, 4000);
    const size_t bytes = static_cast<size_t>(6000) * 3;
    for (int32_t y = 0; y < 4000; ++y) std::memset(BackgroundBitmap.ScanLine(y), y & 0xFF, bytes);
    std::vector<uint8_t> copy(bytes * 4000);
    std::vector<double> ratios;
    using Clock = std::chrono::steady_clock;
    bool startFirst = false;
    for (auto _ : state) {
        const auto timed = [](auto&& run) {
            const auto t0 = Clock::now();
            run();
            return std::chrono::duration<double>(Clock::now() - t0).count();
        };
        const auto plainCopy = [&] {
            for (int32_t y = 0; y < 4000; ++y)
                std::memcpy(copy.data() + y * bytes, BackgroundBitmap.ScanLine(y), bytes);
            benchmark::DoNotOptimize(copy.data());
        };
        double memcpyTime = 0, startTime = 0;
        // The two sides take turns at going first.
        if (startFirst) {
            startTime = timed([] { SaveUndoStep(0); });
            memcpyTime = timed(plainCopy);
        } else {
            memcpyTime = timed(plainCopy);
            startTime = timed([] { SaveUndoStep(0); });
        }
        startFirst = !startFirst;
        state.SetIterationTime(startTime);
        ratios.push_back(startTime / memcpyTime);
        state.PauseTiming();
        WaitForUndoSaves();
        state.ResumeTiming();
    }
    std::sort(ratios.begin(), ratios.end());
    state.counters["ratio"] = ratios.empty() ? 0 : ratios[ratios.size() / 2];
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_UndoStepStartAgainstMemcpy)->UseManualTime()->Iterations(9)->Unit(benchmark::kMillisecond);

}  // namespace
