// "Apply" of the Regulations dialog on a 6000 x 4000 picture as a whole process, paired and
// interleaved with its peer at the peer's default threads:
// - Curves (the master curve through (128, 160)) against "vips maplut" with the same table;
// - Hue / Saturation (saturation +50) against "convert -modulate 100,150,100".
// The fit-view preview of Curves is timed on its own beside them.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "bench_support.h"
#include "imaging/ie_bitmap.h"
#include "paired_bench.h"

namespace {

std::string Q(const std::string& path) { return "'" + path + "'"; }
std::string Out(const char* name) { return Q(BenchFolder() + "/" + name); }

struct TInputs {
    std::string photo, lut;
    bool ok = false;
};

const TInputs& Inputs() {
    static const TInputs inputs = [] {
        TInputs in;
        in.photo = BenchFolder() + "/regulations_photo.ppm";
        in.lut = BenchFolder() + "/regulations_lut.ppm";
        std::unique_ptr<TIEBitmap> photo = MakePhotoLikePicture(6000, 4000);
        in.ok = WritePpm(*photo, in.photo) &&
                std::system((std::string(ZT_REGULATIONS_DRIVER) + " lut " + Q(in.lut)).c_str()) == 0;
        return in;
    }();
    return inputs;
}

void Paired(benchmark::State& state, const char* peerProgram, const std::string& ours, const std::string& peer,
            const char* peerName) {
    if (!HaveProgram(peerProgram)) {
        state.SkipWithError((std::string(peerName) + " is not installed").c_str());
        return;
    }
    if (!Inputs().ok) {
        state.SkipWithError("cannot write the input pictures");
        return;
    }
    RunPairedCommands(state, std::string(ZT_REGULATIONS_DRIVER) + " " + ours, peer, peerName);
}

void BM_ApplyCurves(benchmark::State& state) {
    Paired(state, "vips --version", "curves " + Q(Inputs().photo) + " " + Out("ours.ppm"),
           "vips maplut " + Q(Inputs().photo) + " " + Out("peer.ppm") + " " + Q(Inputs().lut), "vips");
}
BENCHMARK(BM_ApplyCurves)->Iterations(5)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_ApplyHueSaturation(benchmark::State& state) {
    Paired(state, "convert -version", "huesat " + Q(Inputs().photo) + " " + Out("ours.ppm"),
           "convert " + Q(Inputs().photo) + " -modulate 100,150,100 " + Out("peer.ppm"), "convert");
}
BENCHMARK(BM_ApplyHueSaturation)->Iterations(5)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_FitPreviewCurves(benchmark::State& state) {
    if (!Inputs().ok) {
        state.SkipWithError("cannot write the input pictures");
        return;
    }
    const std::string command = std::string(ZT_REGULATIONS_DRIVER) + " fitcurves " + Q(Inputs().photo) + " " + Out("fit.ppm");
    for (auto _ : state) state.SetIterationTime(RunSeconds(command));
}
BENCHMARK(BM_FitPreviewCurves)->Iterations(5)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace
