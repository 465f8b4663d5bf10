// The Save Picture dialog and the Resize dialog on a 6000 x 4000 picture as whole processes,
// paired and interleaved with libvips (RunPairedCommands) at its default threads:
// - the final save as progressive JPEG against "vips jpegsave --interlace" at the same quality;
// - "Rescale Project.." with Lanczos to half against "vips resize --kernel lanczos3";
// - "Change Canvas Size.." (centred, white margins) against "vips embed".
// Besides, the latency of one trial save (JPEG, with its preview read back), as the dialog
// runs it after an option change, in this process.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench_support.h"
#include "codecs/register_codecs.h"
#include "commands/picture_save_options.h"
#include "imaging/ie_bitmap.h"
#include "io/image_pack.h"
#include "paired_bench.h"
#include "platform/vcl_bitmap.h"

namespace {

constexpr int32_t kWidth = 6000;
constexpr int32_t kHeight = 4000;
constexpr int32_t kQuality = 85;

std::string Q(const std::string& path) { return "'" + path + "'"; }
std::string Driver() { return ZT_PICTURE_DIALOGS_DRIVER; }
std::string Out(const char* name) { return Q(BenchFolder() + "/" + name); }

const std::string& Photo() {
    static const std::string photo = [] {
        const std::string path = BenchFolder() + "/dialogs_photo.ppm";
        std::unique_ptr<TIEBitmap> picture = MakePhotoLikePicture(kWidth, kHeight);
        return WritePpm(*picture, path) ? path : std::string();
    }();
    return photo;
}

void Paired(benchmark::State& state, const std::string& ours, const std::string& peer) {
    if (!HaveProgram("vips --version")) {
        state.SkipWithError("vips is not installed (Debian package libvips-tools)");
        return;
    }
    if (Photo().empty()) {
        state.SkipWithError("cannot write the input picture");
        return;
    }
    RunPairedCommands(state, Driver() + " " + ours, "vips " + peer, "vips");
}

void BM_SavePictureProgressiveJpeg(benchmark::State& state) {
    Paired(state, "save " + Q(Photo()) + " " + Out("ours.jpg") + " " + std::to_string(kQuality),
           "jpegsave " + Q(Photo()) + " " + Out("peer.jpg") + " --interlace --Q " + std::to_string(kQuality));
}
void BM_RescaleLanczosToHalf(benchmark::State& state) {
    Paired(state, "rescale " + Q(Photo()) + " 3000 2000 " + Out("ours.ppm"),
           "resize " + Q(Photo()) + " " + Out("peer.ppm") + " 0.5 --kernel lanczos3");
}
void BM_ChangeCanvasSize(benchmark::State& state) {
    Paired(state, "canvas " + Q(Photo()) + " 6400 4400 " + Out("ours.ppm"),
           "embed " + Q(Photo()) + " " + Out("peer.ppm") + " 200 200 6400 4400 --extend background --background 255");
}

void BM_TrialSaveLatency(benchmark::State& state) {
    RegisterAllCodecs();
    StartUpImagePack();
    TBitmap picture;
    MakePhotoLikePicture(kWidth, kHeight)->CopyToTBitmap(&picture);
    TSaveOptions options;
    options.Format = sfJpg;
    options.JpegQuality = kQuality;
    for (auto _ : state) {
        const TTrialResult result = TrialSave(picture, options, BenchFolder() + "/", true, false);
        if (!result.Done) state.SkipWithError(("trial save failed: " + result.Error).c_str());
    }
}

BENCHMARK(BM_SavePictureProgressiveJpeg)->Iterations(5)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_RescaleLanczosToHalf)->Iterations(5)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_ChangeCanvasSize)->Iterations(5)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_TrialSaveLatency)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
