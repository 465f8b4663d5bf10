// "Apply" of the Transformations dialog on a 6000 x 4000 picture as a whole process, paired
// and interleaved with its peer at the peer's default threads:
// - Rotate 12.5 degrees (interpolated, canvas enlarged) against "vips rotate";
// - Flip Horizontal against "vips flip horizontal";
// - Add Borders of 100 pixels on every side against "vips embed" with a white extension.
// The fit-view preview of Rotate 12.5 degrees is timed on its own beside them.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench_support.h"
#include "imaging/ie_bitmap.h"
#include "paired_bench.h"

namespace {

struct TInputs {
    std::string photo;
    bool ok = false;
};

const TInputs& Inputs() {
    static const TInputs inputs = [] {
        TInputs in;
        in.photo = BenchFolder() + "/transforms_photo.ppm";
        std::unique_ptr<TIEBitmap> photo = MakePhotoLikePicture(6000, 4000);
        in.ok = WritePpm(*photo, in.photo);
        return in;
    }();
    return inputs;
}

std::string Q(const std::string& path) { return "'" + path + "'"; }
std::string Out(const char* name) { return Q(BenchFolder() + "/" + name); }

void Paired(benchmark::State& state, const std::string& ours, const std::string& peer) {
    if (!HaveProgram("vips --version")) {
        state.SkipWithError("vips is not installed");
        return;
    }
    if (!Inputs().ok) {
        state.SkipWithError("cannot write the input picture");
        return;
    }
    RunPairedCommands(state, std::string(ZT_TRANSFORMS_DRIVER) + " " + ours, peer, "vips");
}

void BM_ApplyRotate12_5(benchmark::State& state) {
    Paired(state, "rotate 125 " + Q(Inputs().photo) + " " + Out("ours.ppm"),
           "vips rotate " + Q(Inputs().photo) + " " + Out("peer.ppm") + " 12.5");
}
BENCHMARK(BM_ApplyRotate12_5)->Iterations(5)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_ApplyFlipHorizontal(benchmark::State& state) {
    Paired(state, "flop " + Q(Inputs().photo) + " " + Out("ours.ppm"),
           "vips flip " + Q(Inputs().photo) + " " + Out("peer.ppm") + " horizontal");
}
BENCHMARK(BM_ApplyFlipHorizontal)->Iterations(5)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_ApplyAddBorders(benchmark::State& state) {
    Paired(state, "borders 100 " + Q(Inputs().photo) + " " + Out("ours.ppm"),
           "vips embed " + Q(Inputs().photo) + " " + Out("peer.ppm") + " 100 100 6200 4200 --extend white");
}
BENCHMARK(BM_ApplyAddBorders)->Iterations(5)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_FitPreviewRotate12_5(benchmark::State& state) {
    if (!Inputs().ok) {
        state.SkipWithError("cannot write the input picture");
        return;
    }
    const std::string command = std::string(ZT_TRANSFORMS_DRIVER) + " fitrotate 125 " + Q(Inputs().photo) + " " + Out("fit.ppm");
    for (auto _ : state) state.SetIterationTime(RunSeconds(command));
}
BENCHMARK(BM_FitPreviewRotate12_5)->Iterations(5)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace
