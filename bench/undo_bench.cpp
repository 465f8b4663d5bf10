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

// Undo and Redo of a one-click command on a 6000 x 4000 background, pressed right after the
// command: the slot's writer may still be busy, the step comes back and the state it replaces
// goes to the slot. Printed against the 250 ms a person accepts from key to changed canvas
// (the redraw of the view adds to this); "undo_ratio" and "redo_ratio" are the medians of
// time / 250 ms.
void BM_UndoAndRedoOfABackgroundStep(benchmark::State& state) {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "zt_undo_redo_bench";
    std::filesystem::create_directories(folder);
    WorkDir = folder.string() + "/";
    ResetUndoRing();
    BackgroundBitmap.SetPixelFormat(pf24bit);
    BackgroundBitmap.SetSize(6000, 4000);
    const size_t bytes = static_cast<size_t>(6000) * 3;
    for (int32_t y = 0; y < 4000; ++y) std::memset(BackgroundBitmap.ScanLine(y), y & 0xFF, bytes);
    using Clock = std::chrono::steady_clock;
    std::vector<double> undos, redos;
    for (auto _ : state) {
        state.PauseTiming();
        SaveUndoStep(0);  // the command: its step, then the negative of the picture
        for (int32_t y = 0; y < 4000; ++y) {
            uint8_t* row = BackgroundBitmap.ScanLine(y);
            for (size_t x = 0; x < bytes; ++x) row[x] = static_cast<uint8_t>(255 - row[x]);
        }
        state.ResumeTiming();
        auto t0 = Clock::now();
        Undo2Click();
        const auto t1 = Clock::now();
        Redo2Click();
        const auto t2 = Clock::now();
        undos.push_back(std::chrono::duration<double>(t1 - t0).count());
        redos.push_back(std::chrono::duration<double>(t2 - t1).count());
        state.SetIterationTime(std::chrono::duration<double>(t2 - t0).count());
        state.PauseTiming();
        WaitForUndoSaves();
        state.ResumeTiming();
    }
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    state.counters["undo_ms"] = median(undos) * 1000;
    state.counters["redo_ms"] = median(redos) * 1000;
    state.counters["undo_ratio"] = median(undos) / 0.250;
    state.counters["redo_ratio"] = median(redos) / 0.250;
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_UndoAndRedoOfABackgroundStep)->UseManualTime()->Iterations(7)->Unit(benchmark::kMillisecond);

}  // namespace
