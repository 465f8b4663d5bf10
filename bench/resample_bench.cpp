// Resampling speed: a 6000 x 4000 ie24RGB picture reduced to 1500 x 1000 and enlarged to
// 12000 x 8000 with Lanczos3, the triangle and fast linear, on one thread.
//
// For comparison the same Lanczos3 resizes are timed with libvips ("vips resize --kernel
// lanczos3", VIPS_CONCURRENCY=1) when the vips program is installed. Its load and save
// are left out: the input is a memory-mapped .v file in /dev/shm; from each resize the
// time of writing a picture of the output size ("vips black", program start included) and
// of reading the source once ("vips avg", less a program start) are subtracted.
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

// ---- libvips for comparison ----

void BM_VipsResizeLanczos3(benchmark::State& state, double scale, int32_t width, int32_t height) {
    const std::string source = VipsFile(const_cast<TIEBitmap&>(SourcePicture()), "source");
    if (source.empty()) {
        state.SkipWithError("vips is not installed (Debian package libvips-tools)");
        return;
    }
    const std::string out = BenchFolder() + "/out.v";
    const std::string env = "VIPS_CONCURRENCY=1 ";
    char scaleText[32];
    std::snprintf(scaleText, sizeof scaleText, "%.6f", scale);
    for (auto _ : state) {
        const double resize = RunSeconds(env + "vips resize " + source + " " + out + " " + scaleText + " --kernel lanczos3");
        // Start-up and save: writing a black picture of the output size.
        const double save = RunSeconds(env + "vips black " + out + " " + std::to_string(width) + " " +
                                       std::to_string(height) + " --bands 3");
        // Load: reading every source pixel once (the mean), less a start-up.
        const double read = RunSeconds(env + "vips avg " + source + " >/dev/null");
        const double startUp = RunSeconds(env + "vips black " + out + " 1 1");
        if (resize < 0 || save < 0 || read < 0 || startUp < 0) {
            state.SkipWithError("vips failed");
            break;
        }
        state.SetIterationTime(std::max(resize - save - (read - startUp), 1e-6));
    }
    std::remove(out.c_str());
}

BENCHMARK_CAPTURE(BM_VipsResizeLanczos3, Reduce_1500x1000, 0.25, 1500, 1000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_VipsResizeLanczos3, Enlarge_12000x8000, 2.0, 12000, 8000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
