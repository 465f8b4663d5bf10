// Row access through TIEBitmap::GetScanline against a plain loop over one memory block:
// every byte of a 6000 x 4000 ie24RGB picture is read and written once per iteration.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "imaging/ie_bitmap.h"

namespace {
constexpr int32_t kWidth = 6000;
constexpr int32_t kHeight = 4000;
constexpr int64_t kRowBytes = kWidth * 3;  // 18000, already a multiple of 4

// Each byte depends on its old value and wraps from 255 to 0, so every pass both reads and writes
// the row.
inline void TouchRow(uint8_t* row) {
    for (int64_t i = 0; i < kRowBytes; ++i) row[i] = static_cast<uint8_t>(row[i] + 1);
}

void BM_PlainBlock(benchmark::State& state) {
    std::vector<uint8_t> block(static_cast<size_t>(kRowBytes * kHeight), 0);
    for (auto _ : state) {
        uint8_t* base = block.data();
        // Rows are visited from the end of the block backwards: y = 0 starts at byte 18000 * 3999
        // = 71982000, and y = 3999 at byte 0.
        for (int32_t y = 0; y < kHeight; ++y) TouchRow(base + kRowBytes * (kHeight - 1 - y));
        // Makes the compiler treat the written bytes as observed, so it cannot drop or merge
        // passes.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kRowBytes * kHeight);
}

void RunBitmap(benchmark::State& state, TIEBitmap& b) {
    for (auto _ : state) {
        for (int32_t y = 0; y < kHeight; ++y) TouchRow(b.GetScanline(y));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kRowBytes * kHeight);
}

void BM_GetScanlineInMemory(benchmark::State& state) {
    TIEBitmap b(kWidth, kHeight, ie24RGB);
    // Checked so that a picture stored elsewhere is not reported under this benchmark's name.
    if (b.Location() != ieInMemory) {
        state.SkipWithError("picture did not land in memory");
        return;
    }
    b.Fill(0);
    RunBitmap(state, b);
}

void BM_GetScanlineInTempFile(benchmark::State& state) {
    const int64_t saved = DefaultFileThreshold;
    // The threshold is a global, lowered just for this one construction and restored before the
    // check below, so the early return cannot leave it at 0 for later pictures.
    DefaultFileThreshold = 0;
    TIEBitmap b(kWidth, kHeight, ie24RGB);
    DefaultFileThreshold = saved;
    if (b.Location() != ieInTempFile) {
        state.SkipWithError("picture did not land in a temporary file");
        return;
    }
    b.Fill(0);
    RunBitmap(state, b);
    // Comes after the timed loop, so unmapping is not part of the figure.
    b.UnmapAllRows();
}
}  // namespace

BENCHMARK(BM_PlainBlock)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetScanlineInMemory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetScanlineInTempFile)->Unit(benchmark::kMillisecond);
