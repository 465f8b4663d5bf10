// The work-area commands on a 6000 x 4000 background as whole processes, paired and
// interleaved with libvips (RunPairedCommands) at vips's default threads and with one:
// - Fill with Texture (a 100 x 100 texture tiled) against "vips replicate";
// - Fill with Color in a feathered selection against "vips ifthenelse --blend" of the mask;
// - the Alpha Channel Editor's "Apply" in mode 0 against "vips gaussblur", both from the same
//   grey transparency to a grey one (ours through a 12000 x 4000 split layer, as the program
//   holds it);
// - Crop to Work Area against "vips crop" and Resize to Work Area against
//   "vips resize --kernel lanczos3".
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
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
    std::string photo, texture, mask, solid, alpha;
    bool ok = false;
};

std::string Q(const std::string& path) { return "'" + path + "'"; }

bool Vips(const std::string& args) { return std::system(("vips " + args + " >/dev/null 2>&1").c_str()) == 0; }

const TInputs& Inputs() {
    static const TInputs inputs = [] {
        TInputs in;
        const std::string f = BenchFolder();
        in.photo = f + "/fill_photo.ppm";
        in.texture = f + "/fill_texture.ppm";
        in.mask = f + "/fill_mask.pgm";
        in.solid = f + "/fill_solid.ppm";
        in.alpha = f + "/fill_alpha.pgm";
        std::unique_ptr<TIEBitmap> photo = MakePhotoLikePicture(kWidth, kHeight);
        in.ok = WritePpm(*photo, in.photo);
        // A soft-edged round selection, and the same as a transparency.
        std::ofstream mask(in.mask, std::ios::binary), alpha(in.alpha, std::ios::binary);
        mask << "P5\n" << kWidth << " " << kHeight << "\n255\n";
        alpha << "P5\n" << kWidth << " " << kHeight << "\n255\n";
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x) {
                const double dx = x - kWidth / 2.0, dy = y - kHeight / 2.0;
                const double d = std::min(255.0, std::max(0.0, (std::sqrt(dx * dx + dy * dy) - 1500) / 2));
                mask.put(static_cast<char>(255 - static_cast<int>(d)));
                alpha.put(static_cast<char>(static_cast<int>(d)));
            }
        mask.close();
        alpha.close();
        std::ofstream solid(in.solid, std::ios::binary);
        solid << "P6\n" << kWidth << " " << kHeight << "\n255\n";
        const std::string pixel = {static_cast<char>(200), static_cast<char>(10), static_cast<char>(30)};
        for (int64_t i = 0; i < static_cast<int64_t>(kWidth) * kHeight; ++i) solid << pixel;
        solid.close();
        in.ok = in.ok && Vips("crop " + Q(in.photo) + " " + Q(in.texture) + " 0 0 100 100");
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
    RunPairedCommands(state, std::string(ZT_AREA_FILL_DRIVER) + " " + ours,
                      std::string(oneThread ? "VIPS_CONCURRENCY=1 " : "") + "vips " + peer, "vips");
    state.SetLabel(oneThread ? "vips 1 thread" : "vips default threads");
}

std::string Out(const char* name) { return Q(BenchFolder() + "/" + name); }

void BM_FillWithTexture(benchmark::State& state) {
    Paired(state, "texture " + Q(Inputs().photo) + " " + Q(Inputs().texture) + " " + Out("ours.ppm"),
           "replicate " + Q(Inputs().texture) + " " + Out("peer.ppm") + " 60 40");
}
void BM_FillWithColorInAFeatheredSelection(benchmark::State& state) {
    Paired(state, "color " + Q(Inputs().photo) + " " + Q(Inputs().mask) + " " + Out("ours.ppm"),
           "ifthenelse " + Q(Inputs().mask) + " " + Q(Inputs().solid) + " " + Q(Inputs().photo) + " " +
               Out("peer.ppm") + " --blend");
}
void BM_AlphaEditorApplyFeather(benchmark::State& state) {
    Paired(state, "feather " + Q(Inputs().alpha) + " " + Out("ours.pgm"),
           "gaussblur " + Q(Inputs().alpha) + " " + Out("peer.pgm") + " 1");
}
void BM_CropToWorkArea(benchmark::State& state) {
    Paired(state, "crop " + Q(Inputs().photo) + " 500 400 5500 3600 " + Out("ours.ppm"),
           "crop " + Q(Inputs().photo) + " " + Out("peer.ppm") + " 500 400 5000 3200");
}
void BM_ResizeToWorkArea(benchmark::State& state) {
    Paired(state, "resize " + Q(Inputs().photo) + " 3000 2000 " + Out("ours.ppm"),
           "resize " + Q(Inputs().photo) + " " + Out("peer.ppm") + " 0.5 --kernel lanczos3");
}

BENCHMARK(BM_FillWithTexture)->Arg(1)->Arg(0)->Iterations(5)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_FillWithColorInAFeatheredSelection)->Arg(1)->Arg(0)->Iterations(5)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_AlphaEditorApplyFeather)->Arg(1)->Arg(0)->Iterations(5)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_CropToWorkArea)->Arg(1)->Arg(0)->Iterations(5)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_ResizeToWorkArea)->Arg(1)->Arg(0)->Iterations(5)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace
