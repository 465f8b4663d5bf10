// A 6000 x 4000 photo-like 24-bit picture as a run-length coded Targa file and as a binary
// PPM, loaded and saved through TImvoraIO against ImageMagick's "convert in out". The
// comparison runs both as whole processes (zt_convert beside this program, and convert),
// in pairs whose order alternates, and reports the median of the per-pair time ratios
// (ours / convert) with both medians in milliseconds. The in-process figures of the
// shared file benchmarks come with it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "codecs/register_codecs.h"
#include "file_bench.h"
#include "paired_bench.h"
#include "io/image_pack.h"
#include "io/imvora_io.h"

namespace {

constexpr int32_t kWidth = 6000;
constexpr int32_t kHeight = 4000;

void MakeInput(const std::string& path) {
    RegisterAllCodecs();
    StartUpImagePack();
    TImvoraIO io;
    io.IEBitmap()->Assign(MakePhotoLikePicture(kWidth, kHeight).get());
    io.SaveToFile(path);
}

void RegisterPaired(const std::string& name, const std::shared_ptr<TBenchFilePair>& files, const std::string& ext) {
    benchmark::RegisterBenchmark(name.c_str(), [files, ext](benchmark::State& state) {
        const std::string self = std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
        const std::string ours = "'" + self + "/zt_convert' '" + files->Input() + "' '" + BenchFolder() + "/ours" + ext + "'";
        const std::string peer = "convert '" + files->Input() + "' '" + BenchFolder() + "/peer" + ext + "'";
        RunPairedCommands(state, ours, peer, "convert");
    })->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(7);
}

const auto gTga = RegisterFileBenchmarks(".tga", MakeInput);
const auto gPpm = RegisterFileBenchmarks(".ppm", MakeInput);
[[maybe_unused]] const bool gPaired = [] {
    RegisterPaired("BM_PairedTgaLoadAndSave_vs_convert", gTga, ".tga");
    RegisterPaired("BM_PairedPpmLoadAndSave_vs_convert", gPpm, ".ppm");
    return true;
}();

}  // namespace
