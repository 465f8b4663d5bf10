// Resampling speed: a 6000 x 4000 ie24RGB picture reduced to 1500 x 1000 and enlarged to
// 12000 x 8000 with Lanczos3, the triangle and fast linear, on one thread.
// In-process figures; the comparison with "vips resize" runs as whole processes in
// paired_ops_bench.cpp.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "imaging/ie_bitmap.h"
#include "imaging/imvora_proc.h"
#include "imaging/resample.h"

#include "bench_support.h"

namespace {

constexpr int32_t kSourceWidth = 6000;
constexpr int32_t kSourceHeight = 4000;

const TIEBitmap& SourcePicture() {
    static const std::unique_ptr<TIEBitmap> picture = MakePhotoLikePicture(kSourceWidth, kSourceHeight);
    return *picture;
}

void BM_Resample(benchmark::State& state, int32_t width, int32_t height, TResampleFilter filter) {
    TIEBitmap& source = const_cast<TIEBitmap&>(SourcePicture());
    TIEBitmap image;
    TImvoraProc proc;
    proc.SetAttachedIEBitmap(&image);
    for (auto _ : state) {
        state.PauseTiming();
        image.Assign(&source);
        state.ResumeTiming();
        proc.Resample(width, height, filter);
        benchmark::DoNotOptimize(image.GetScanline(0));
    }
    if (image.Width() != width || image.Height() != height) state.SkipWithError("wrong result size");
}

BENCHMARK_CAPTURE(BM_Resample, Lanczos3_Reduce_1500x1000, 1500, 1000, rfLanczos3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Resample, Lanczos3_Enlarge_12000x8000, 12000, 8000, rfLanczos3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Resample, Triangle_Reduce_1500x1000, 1500, 1000, rfTriangle)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Resample, Triangle_Enlarge_12000x8000, 12000, 8000, rfTriangle)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Resample, FastLinear_Reduce_1500x1000, 1500, 1000, rfFastLinear)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Resample, FastLinear_Enlarge_12000x8000, 12000, 8000, rfFastLinear)->Unit(benchmark::kMillisecond);

}  // namespace
