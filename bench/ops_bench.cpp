// Speed of the processing component's rotation and point operations on a 6000 x 4000
// ie24RGB picture, on one thread:
// - Rotate by 10 degrees anti-aliased with bilinear sampling, and by 90 degrees;
// - ConvertToGray, Negative and HistAutoEqualize, in place;
// - for scale, a plain copy of the picture's rows into a picture that already exists
//   (memory speed), and a copy into a new picture (TIEBitmap::Assign, allocation included).
// In-process figures; the comparison with "vips rotate" runs as whole processes in
// paired_ops_bench.cpp.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "imaging/ie_bitmap.h"
#include "imaging/imvora_proc.h"

#include "bench_support.h"

namespace {

constexpr int32_t kWidth = 6000;
constexpr int32_t kHeight = 4000;

TIEBitmap& SourcePicture() {
    static const std::unique_ptr<TIEBitmap> picture = MakePhotoLikePicture(kWidth, kHeight);
    return *picture;
}

// Row by row in storage order (the bottom row has the lowest address), the fastest way to
// copy the picture.
void CopyRows(TIEBitmap& from, TIEBitmap& to) {
    const size_t bytes = static_cast<size_t>(from.RowLength());
    for (int32_t y = from.Height() - 1; y >= 0; --y) std::memcpy(to.GetScanline(y), from.GetScanline(y), bytes);
}

// ---- scale: copies of the picture ----

void BM_PlainCopy(benchmark::State& state) {
    TIEBitmap& source = SourcePicture();
    TIEBitmap target(kWidth, kHeight, ie24RGB);
    CopyRows(source, target);  // the target's pages are touched before the timing
    for (auto _ : state) {
        CopyRows(source, target);
        benchmark::DoNotOptimize(target.GetScanline(0));
    }
    state.SetBytesProcessed(state.iterations() * int64_t{kWidth} * kHeight * 3);
}
BENCHMARK(BM_PlainCopy)->Unit(benchmark::kMillisecond);

void BM_CopyIntoNewPicture(benchmark::State& state) {
    TIEBitmap& source = SourcePicture();
    for (auto _ : state) {
        TIEBitmap target;
        target.Assign(&source);
        benchmark::DoNotOptimize(target.GetScanline(0));
    }
}
BENCHMARK(BM_CopyIntoNewPicture)->Unit(benchmark::kMillisecond);

// ---- the operations ----

void BM_Rotate(benchmark::State& state, double angle, bool antiAlias, uint8_t quality) {
    TIEBitmap& source = SourcePicture();
    TIEBitmap image;
    TImvoraProc proc;
    proc.SetAttachedIEBitmap(&image);
    for (auto _ : state) {
        state.PauseTiming();
        image.Assign(&source);
        state.ResumeTiming();
        proc.Rotate(angle, antiAlias, quality);
        benchmark::DoNotOptimize(image.GetScanline(0));
    }
}
BENCHMARK_CAPTURE(BM_Rotate, Bilinear_10, 10.0, true, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Rotate, Quarter_90, 90.0, false, 0)->Unit(benchmark::kMillisecond);

// In place on a copy of the picture that is refreshed, untimed, before every run.
template <class F>
void RunInPlace(benchmark::State& state, F operation) {
    TIEBitmap& source = SourcePicture();
    TIEBitmap image(kWidth, kHeight, ie24RGB);
    TImvoraProc proc;
    proc.SetAttachedIEBitmap(&image);
    for (auto _ : state) {
        state.PauseTiming();
        CopyRows(source, image);
        state.ResumeTiming();
        operation(proc);
        benchmark::DoNotOptimize(image.GetScanline(0));
    }
    state.SetBytesProcessed(state.iterations() * int64_t{kWidth} * kHeight * 3);
}

void BM_ConvertToGray(benchmark::State& state) {
    RunInPlace(state, [](TImvoraProc& proc) { proc.ConvertToGray(); });
}
BENCHMARK(BM_ConvertToGray)->Unit(benchmark::kMillisecond);

void BM_Negative(benchmark::State& state) {
    RunInPlace(state, [](TImvoraProc& proc) { proc.Negative(); });
}
BENCHMARK(BM_Negative)->Unit(benchmark::kMillisecond);

void BM_HistAutoEqualize(benchmark::State& state) {
    RunInPlace(state, [](TImvoraProc& proc) { proc.HistAutoEqualize(); });
}
BENCHMARK(BM_HistAutoEqualize)->Unit(benchmark::kMillisecond);

}  // namespace
