// One-click commands on a 6000 x 4000 background as whole processes, paired and interleaved
// with libvips (RunPairedCommands), vips with one thread and with its default:
// - Negative against "vips invert";
// - Rotate 90° Right against "vips rot d90";
// - Quick Grayscale against "vips recomb" with the same weights (0.3, 0.6, 0.1 in every row);
// - the background selection merge against "vips ifthenelse --blend" of the same mask.
// Both sides read and write PPM (and a PGM mask) files.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "bench_support.h"
#include "imaging/ie_bitmap.h"
#include "paired_bench.h"

namespace {

constexpr int32_t kWidth = 6000;
constexpr int32_t kHeight = 4000;

struct TInputs {
    std::string photo, prior, mask, matrix;
    bool ok = false;
};

const TInputs& Inputs() {
    static const TInputs inputs = [] {
        TInputs in;
        in.photo = BenchFolder() + "/commands_photo.ppm";
        in.prior = BenchFolder() + "/commands_prior.ppm";
        in.mask = BenchFolder() + "/commands_mask.pgm";
        in.matrix = BenchFolder() + "/grey.mat";
        std::unique_ptr<TIEBitmap> photo = MakePhotoLikePicture(kWidth, kHeight);
        in.ok = WritePpm(*photo, in.photo);
        // The prior picture: the photo turned, cut back to the same size by vips.
        std::ofstream mask(in.mask, std::ios::binary);
        mask << "P5\n" << kWidth << " " << kHeight << "\n255\n";
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x) mask.put(static_cast<char>((x / 8 + y / 5) % 256));
        std::ofstream(in.matrix) << "3 3\n0.1 0.6 0.3\n0.1 0.6 0.3\n0.1 0.6 0.3\n";
        in.ok = in.ok && static_cast<bool>(mask) &&
                std::system(("vips rot '" + in.photo + "' '" + in.prior + "' d180 >/dev/null 2>&1").c_str()) == 0;
        return in;
    }();
    return inputs;
}

void Paired(benchmark::State& state, const std::string& ours, const std::string& peer) {
    if (!HaveProgram("vips --version")) {
        state.SkipWithError("vips is not installed (Debian package libvips-tools)");
        return;
    }
    if (!Inputs().ok) {
        state.SkipWithError("cannot write the input pictures");
        return;
    }
    const bool oneThread = state.range(0) == 1;
    RunPairedCommands(state, std::string(ZT_COMMANDS_DRIVER) + " " + ours,
                      std::string(oneThread ? "VIPS_CONCURRENCY=1 " : "") + "vips " + peer, "vips");
    state.SetLabel(oneThread ? "vips 1 thread" : "vips default threads");
}

std::string Out(const char* name) { return "'" + BenchFolder() + "/" + name + "'"; }
std::string Q(const std::string& path) { return "'" + path + "'"; }

void BM_Negative(benchmark::State& state) {
    Paired(state, "negative " + Q(Inputs().photo) + " " + Out("ours.ppm"),
           "invert " + Q(Inputs().photo) + " " + Out("peer.ppm"));
}
void BM_Rotate90(benchmark::State& state) {
    Paired(state, "rotate90 " + Q(Inputs().photo) + " " + Out("ours.ppm"),
           "rot " + Q(Inputs().photo) + " " + Out("peer.ppm") + " d90");
}
void BM_QuickGrayscale(benchmark::State& state) {
    Paired(state, "grayscale " + Q(Inputs().photo) + " " + Out("ours.ppm"),
           "recomb " + Q(Inputs().photo) + " " + Out("peer.v") + " " + Q(Inputs().matrix));
}
void BM_BackgroundSelectionMerge(benchmark::State& state) {
    Paired(state, "merge " + Q(Inputs().photo) + " " + Q(Inputs().prior) + " " + Q(Inputs().mask) + " " + Out("ours.ppm"),
           "ifthenelse " + Q(Inputs().mask) + " " + Q(Inputs().prior) + " " + Q(Inputs().photo) + " " +
               Out("peer.ppm") + " --blend");
}

BENCHMARK(BM_Negative)->Arg(1)->Arg(0)->Iterations(7)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_Rotate90)->Arg(1)->Arg(0)->Iterations(7)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_QuickGrayscale)->Arg(1)->Arg(0)->Iterations(7)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_BackgroundSelectionMerge)->Arg(1)->Arg(0)->Iterations(7)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace
