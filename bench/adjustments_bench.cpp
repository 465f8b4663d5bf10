// The curves control and the adjustment steps on a 6000 x 4000 picture as whole processes,
// paired and interleaved (RunPairedCommands) with the peers at their default threads:
// - the curves applied at luminosity 0 against "vips maplut" with the same composed tables;
// - the histogram of the curves control against "vips hist_find";
// - the Hue / Saturation step (HLS) against "convert -modulate".
// Every side reads the same PPM file and writes its result.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench_support.h"
#include "imaging/ie_bitmap.h"
#include "paired_bench.h"

namespace {

constexpr int32_t kWidth = 6000;
constexpr int32_t kHeight = 4000;

std::string Q(const std::string& path) { return "'" + path + "'"; }
std::string Driver() { return ZT_ADJUSTMENTS_DRIVER; }

struct TInputs {
    std::string photo, table;
    bool ok = false;
};

const TInputs& Inputs() {
    static const TInputs inputs = [] {
        TInputs in;
        in.photo = BenchFolder() + "/adjust_photo.ppm";
        in.table = BenchFolder() + "/adjust_table.ppm";
        std::unique_ptr<TIEBitmap> photo = MakePhotoLikePicture(kWidth, kHeight);
        in.ok = WritePpm(*photo, in.photo) && HaveProgram(Driver() + " table " + Q(in.table));
        return in;
    }();
    return inputs;
}

std::string Out(const char* name) { return Q(BenchFolder() + "/" + name); }

bool Ready(benchmark::State& state, const std::string& peerCheck, const char* package) {
    if (!HaveProgram(peerCheck)) {
        state.SkipWithError((std::string("the peer is not installed (Debian package ") + package + ")").c_str());
        return false;
    }
    if (!Inputs().ok) {
        state.SkipWithError("cannot write the input pictures");
        return false;
    }
    return true;
}

void BM_CurvesApplyToBitmap(benchmark::State& state) {
    if (!Ready(state, "vips --version", "libvips-tools")) return;
    RunPairedCommands(state, Driver() + " curves " + Q(Inputs().photo) + " " + Out("ours.ppm"),
                      "vips maplut " + Q(Inputs().photo) + " " + Out("peer.ppm") + " " + Q(Inputs().table), "vips");
}
void BM_CurvesBuildHistogram(benchmark::State& state) {
    if (!Ready(state, "vips --version", "libvips-tools")) return;
    RunPairedCommands(state, Driver() + " histogram " + Q(Inputs().photo) + " " + Out("ours.txt"),
                      "vips hist_find " + Q(Inputs().photo) + " " + Out("peer.v"), "vips");
}
void BM_HueSaturationHls(benchmark::State& state) {
    if (!Ready(state, "convert -version", "imagemagick")) return;
    RunPairedCommands(state, Driver() + " huesat " + Q(Inputs().photo) + " " + Out("ours.ppm"),
                      "convert " + Q(Inputs().photo) + " -modulate 110,120,150 " + Out("peer.ppm"), "convert");
}

BENCHMARK(BM_CurvesApplyToBitmap)->Iterations(5)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_CurvesBuildHistogram)->Iterations(5)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_HueSaturationHls)->Iterations(5)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace
