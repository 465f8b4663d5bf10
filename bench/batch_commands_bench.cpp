// Batch commands through ExecuteScript on a 6000 x 4000 picture as whole processes, paired and
// interleaved with libvips at its default threads:
// - "Resize" 50 % against "vips resize 0.5 --kernel lanczos3";
// - "Rotate 90 Right" against "vips rot d90".
// "Add Watermark" (two lines, autosize, shadow) is timed on its own beside them.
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
        in.photo = BenchFolder() + "/batch_commands_photo.ppm";
        std::unique_ptr<TIEBitmap> photo = MakePhotoLikePicture(6000, 4000);
        in.ok = WritePpm(*photo, in.photo);
        return in;
    }();
    return inputs;
}

std::string Q(const std::string& path) { return "'" + path + "'"; }
std::string Out(const char* name) { return Q(BenchFolder() + "/" + name); }
std::string Ours(const char* op) { return std::string(ZT_BATCH_COMMANDS_DRIVER) + " " + op + " " + Q(Inputs().photo) + " " + Out("ours.ppm"); }

void Paired(benchmark::State& state, const char* op, const std::string& peer) {
    if (!HaveProgram("vips --version")) {
        state.SkipWithError("vips is not installed");
        return;
    }
    if (!Inputs().ok) {
        state.SkipWithError("cannot write the input picture");
        return;
    }
    RunPairedCommands(state, Ours(op), peer, "vips");
}

void BM_BatchResize50VsVips(benchmark::State& state) {
    Paired(state, "resize", "vips resize " + Q(Inputs().photo) + " " + Out("peer.ppm") + " 0.5 --kernel lanczos3");
}
BENCHMARK(BM_BatchResize50VsVips)->Iterations(5)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_BatchRotate90RightVsVips(benchmark::State& state) {
    Paired(state, "rotate", "vips rot " + Q(Inputs().photo) + " " + Out("peer.ppm") + " d90");
}
BENCHMARK(BM_BatchRotate90RightVsVips)->Iterations(5)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_BatchAddWatermark(benchmark::State& state) {
    if (!Inputs().ok) {
        state.SkipWithError("cannot write the input picture");
        return;
    }
    for (auto _ : state) {
        const double s = RunSeconds(Ours("watermark"));
        if (s < 0) {
            state.SkipWithError("the driver failed");
            return;
        }
        state.SetIterationTime(s);
    }
}
BENCHMARK(BM_BatchAddWatermark)->Iterations(3)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace
