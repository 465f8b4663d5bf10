// "Apply" of the Filters/Effects dialog on a 6000 x 4000 picture as a whole process (the
// pipeline at full size with its post-processing), paired and interleaved with its peer at
// the peer's default threads:
// - Gaussian Blur at S1 10 and 40 against "vips gaussblur" at sigma 0.866 S1 (the blur's
//   weights exp(-(i / r)² / 1.5) have that sigma);
// - Unsharp Mask (radius 1.55, amount 3.5) against "vips sharpen";
// - "Sharpen (3x3)" against "vips conv --precision integer" with the same kernel;
// - Gaussian Blur with "Average" 50 % against ImageMagick's blur blended half-way;
// - Despeckle (one 3 x 3 median pass) against "vips rank" 3 x 3 at index 4;
// - Erode (one 3 x 3 minimum pass) against "vips morph" with a 3 x 3 erosion mask;
// - Mosaic with blocks of 10 against "vips subsample" followed by "vips zoom".
// The fit-view preview of Gaussian Blur at S1 10 is timed on its own beside them.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "bench_support.h"
#include "imaging/ie_bitmap.h"
#include "paired_bench.h"

namespace {

struct TInputs {
    std::string photo, kernel, erodeMask;
    bool ok = false;
};

const TInputs& Inputs() {
    static const TInputs inputs = [] {
        TInputs in;
        in.photo = BenchFolder() + "/filters_photo.ppm";
        in.kernel = BenchFolder() + "/sharpen3x3.mat";
        std::unique_ptr<TIEBitmap> photo = MakePhotoLikePicture(6000, 4000);
        std::ofstream(in.kernel) << "3 3 4 0\n-1 -1 -1\n-1 12 -1\n-1 -1 -1\n";
        in.erodeMask = BenchFolder() + "/erode3x3.mat";
        std::ofstream(in.erodeMask) << "3 3\n255 255 255\n255 255 255\n255 255 255\n";
        in.ok = WritePpm(*photo, in.photo);
        return in;
    }();
    return inputs;
}

std::string Q(const std::string& path) { return "'" + path + "'"; }
std::string Out(const char* name) { return Q(BenchFolder() + "/" + name); }

void Paired(benchmark::State& state, const std::string& ours, const std::string& peer, const std::string& tool,
            const std::string& name) {
    if (!HaveProgram(tool + " --version")) {
        state.SkipWithError((tool + " is not installed").c_str());
        return;
    }
    if (!Inputs().ok) {
        state.SkipWithError("cannot write the input picture");
        return;
    }
    RunPairedCommands(state, std::string(ZT_FILTERS_DRIVER) + " " + ours, peer, name);
}

void BM_ApplyGaussianBlur(benchmark::State& state) {
    const int32_t s1 = static_cast<int32_t>(state.range(0));
    Paired(state, "gauss " + std::to_string(s1) + " " + Q(Inputs().photo) + " " + Out("ours.ppm"),
           "vips gaussblur " + Q(Inputs().photo) + " " + Out("peer.ppm") + " " + std::to_string(0.866 * s1), "vips",
           "vips");
}
BENCHMARK(BM_ApplyGaussianBlur)->Arg(10)->Arg(40)->Iterations(5)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_ApplyUnsharpMask(benchmark::State& state) {
    Paired(state, "unsharp " + Q(Inputs().photo) + " " + Out("ours.ppm"),
           "vips sharpen " + Q(Inputs().photo) + " " + Out("peer.v"), "vips", "vips");
}
BENCHMARK(BM_ApplyUnsharpMask)->Iterations(5)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_ApplySharpen3x3(benchmark::State& state) {
    Paired(state, "sharpen3x3 " + Q(Inputs().photo) + " " + Out("ours.ppm"),
           "vips conv --precision integer " + Q(Inputs().photo) + " " + Out("peer.ppm") + " " + Q(Inputs().kernel),
           "vips", "vips");
}
BENCHMARK(BM_ApplySharpen3x3)->Iterations(5)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_ApplyGaussianBlurAverage50(benchmark::State& state) {
    Paired(state, "gaussavg 10 " + Q(Inputs().photo) + " " + Out("ours.ppm"),
           "convert " + Q(Inputs().photo) + " \\( +clone -gaussian-blur 0x8.66 \\) -compose blend -define "
           "compose:args=50 -composite " + Out("peer.ppm"),
           "convert", "convert");
}
BENCHMARK(BM_ApplyGaussianBlurAverage50)->Iterations(3)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_ApplyDespeckle(benchmark::State& state) {
    Paired(state, "despeckle " + Q(Inputs().photo) + " " + Out("ours.ppm"),
           "vips rank " + Q(Inputs().photo) + " " + Out("peer.ppm") + " 3 3 4", "vips", "vips");
}
BENCHMARK(BM_ApplyDespeckle)->Iterations(5)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_ApplyErode(benchmark::State& state) {
    Paired(state, "erode " + Q(Inputs().photo) + " " + Out("ours.ppm"),
           "vips morph " + Q(Inputs().photo) + " " + Out("peer.ppm") + " " + Q(Inputs().erodeMask) + " erode", "vips",
           "vips");
}
BENCHMARK(BM_ApplyErode)->Iterations(5)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_ApplyMosaic(benchmark::State& state) {
    Paired(state, "mosaic 10 " + Q(Inputs().photo) + " " + Out("ours.ppm"),
           "vips subsample " + Q(Inputs().photo) + " " + Out("peer_small.v") + " 10 10 && vips zoom " +
               Out("peer_small.v") + " " + Out("peer.ppm") + " 10 10",
           "vips", "vips");
}
BENCHMARK(BM_ApplyMosaic)->Iterations(5)->Unit(benchmark::kMillisecond)->UseManualTime();

// The fit-view preview alone: no peer.
void BM_FitPreviewGaussianBlur(benchmark::State& state) {
    if (!Inputs().ok) {
        state.SkipWithError("cannot write the input picture");
        return;
    }
    const std::string command = std::string(ZT_FILTERS_DRIVER) + " fit 10 " + Q(Inputs().photo) + " " + Out("fit.ppm");
    for (auto _ : state) state.SetIterationTime(RunSeconds(command));
}
BENCHMARK(BM_FitPreviewGaussianBlur)->Iterations(5)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace
