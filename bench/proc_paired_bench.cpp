// The heavy operations of the processing component against libvips as whole processes
// (read a PPM, operate, write a PPM), paired and interleaved: zt_proc_driver beside this
// program against "vips resize", "vips rotate" and "vips gaussblur" on a 6000 x 4000
// photo-like picture. Each benchmark runs twice, vips with one thread (VIPS_CONCURRENCY=1)
// and with its default threads; ours always uses every core. The counters give the median
// times of both sides and the median of the per-pair ratios (ours / vips, below 1 faster).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench_support.h"
#include "imaging/ie_bitmap.h"
#include "paired_bench.h"

namespace {

const std::string& InputPpm() {
    static const std::string path = [] {
        const std::string p = BenchFolder() + "/photo.ppm";
        std::unique_ptr<TIEBitmap> photo = MakePhotoLikePicture(6000, 4000);
        return WritePpm(*photo, p) ? p : std::string();
    }();
    return path;
}

// ours: the driver's operation and its arguments; vips: the vips operation with "IN" and
// "OUT" standing for the files. Argument 1 of the benchmark: vips with one thread.
void Paired(benchmark::State& state, const std::string& ours, const std::string& vips) {
    if (!HaveProgram("vips --version")) {
        state.SkipWithError("vips is not installed (Debian package libvips-tools)");
        return;
    }
    const std::string in = InputPpm();
    if (in.empty()) {
        state.SkipWithError("cannot write the input picture");
        return;
    }
    const bool oneThread = state.range(0) == 1;
    std::string peer = vips;
    peer.replace(peer.find("IN"), 2, "'" + in + "'");
    peer.replace(peer.find("OUT"), 3, "'" + BenchFolder() + "/peer.ppm'");
    RunPairedCommands(state, std::string(ZT_PROC_DRIVER) + " " + ours + " '" + in + "' '" + BenchFolder() + "/ours.ppm'",
                      (oneThread ? "VIPS_CONCURRENCY=1 vips " : "vips ") + peer, "vips");
    state.SetLabel(oneThread ? "vips 1 thread" : "vips default threads");
}

void BM_ResampleQuarterLanczos3(benchmark::State& state) {
    Paired(state, "resample 1500 1000 5", "resize IN OUT 0.25 --kernel lanczos3");
}
void BM_ResampleDoubleLanczos3(benchmark::State& state) {
    Paired(state, "resample 12000 8000 5", "resize IN OUT 2 --kernel lanczos3");
}
void BM_RotateBilinear(benchmark::State& state) {
    Paired(state, "rotate 10 1", "rotate IN OUT 10 --interpolate bilinear");
}
void BM_RotateBicubic(benchmark::State& state) {
    Paired(state, "rotate 10 2", "rotate IN OUT 10 --interpolate bicubic");
}
// Our kernel is exp(-(k / radius)^2 / 2): the radius is the standard deviation.
void BM_BlurRadius5(benchmark::State& state) { Paired(state, "blur 5", "gaussblur IN OUT 5"); }
void BM_BlurRadius20(benchmark::State& state) { Paired(state, "blur 20", "gaussblur IN OUT 20"); }

#define ZT_PAIRED(name) \
    BENCHMARK(name)->Arg(1)->Arg(0)->Iterations(7)->UseManualTime()->Unit(benchmark::kMillisecond)
ZT_PAIRED(BM_ResampleQuarterLanczos3);
ZT_PAIRED(BM_ResampleDoubleLanczos3);
ZT_PAIRED(BM_RotateBilinear);
ZT_PAIRED(BM_RotateBicubic);
ZT_PAIRED(BM_BlurRadius5);
ZT_PAIRED(BM_BlurRadius20);

}  // namespace
