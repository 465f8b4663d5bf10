// A 6000 x 4000 photo-like RGB Photoshop document with PackBits planes, and one with three
// layers, loaded and saved through TImvoraIO against ImageMagick's "convert in.psd out.psd".
// The comparison runs both as whole processes (zt_convert beside this program, and
// convert), in pairs whose order alternates, and reports the median of the per-pair time
// ratios (ours / convert) with both medians in milliseconds. The in-process figures of the
// shared file benchmarks come with them.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

#include "codecs/psd/psd.h"
#include "codecs/register_codecs.h"
#include "file_bench.h"
#include "io/codec_progress.h"
#include "io/ie_layer.h"
#include "io/image_pack.h"
#include "io/imvora_io.h"
#include "io/io_params.h"
#include "paired_bench.h"
#include "platform/replacing_file.h"

namespace {

constexpr int32_t kWidth = 6000;
constexpr int32_t kHeight = 4000;

// The whole picture as the bottom layer, a half-size layer with transparency and a hidden
// quarter-size layer above it.
void MakeLayeredInput(const std::string& path) {
    RegisterAllCodecs();
    StartUpImagePack();
    std::unique_ptr<TIEBitmap> merged = MakePhotoLikePicture(kWidth, kHeight);
    TIELayerList layers;
    const int32_t sizes[3][2] = {{kWidth, kHeight}, {kWidth / 2, kHeight / 2}, {kWidth / 4, kHeight / 4}};
    for (int32_t i = 0; i < 3; ++i) {
        auto layer = std::make_unique<TIELayer>();
        layer->Bitmap()->Assign(MakePhotoLikePicture(sizes[i][0], sizes[i][1]).get());
        TIEBitmap& alpha = *layer->Bitmap()->GetAlphaChannel();
        for (int32_t y = 0; y < alpha.Height(); ++y)
            for (int32_t x = 0; x < alpha.Width(); ++x) alpha.GetScanline(y)[x] = static_cast<uint8_t>(x + y);
        layer->PosX = i * 500;
        layer->PosY = i * 300;
        layer->Name = "Layer " + std::to_string(i + 1);
        layer->Visible = i != 2;
        layers.push_back(std::move(layer));
    }
    TIOParamsVals params;
    bool aborted = false;
    TCodecProgress progress;
    progress.AbortFlag = &aborted;
    TReplacingFileStream file(path);
    EncodePsdStream(file, params, progress, layers, merged.get());
    if (!aborted) file.Commit();
}

void RegisterPaired(const std::string& name, const std::shared_ptr<TBenchFilePair>& files) {
    benchmark::RegisterBenchmark(name.c_str(), [files](benchmark::State& state) {
        const std::string self = std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
        const std::string ours = "'" + self + "/zt_convert' '" + files->Input() + "' '" + BenchFolder() + "/ours.psd'";
        const std::string peer = "convert '" + files->Input() + "' '" + BenchFolder() + "/peer.psd'";
        RunPairedCommands(state, ours, peer, "convert");
    })->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(7);
}

// The codecs come before the shared benchmarks make their input through TImvoraIO.
[[maybe_unused]] const bool gCodecs = (RegisterAllCodecs(), true);
const auto gPlain = RegisterFileBenchmarks(".psd", kWidth, kHeight);
const auto gLayered = RegisterFileBenchmarks("-layers.psd", MakeLayeredInput);
[[maybe_unused]] const bool gPaired = [] {
    RegisterPaired("BM_PairedPsdLoadAndSave_vs_convert", gPlain);
    RegisterPaired("BM_PairedLayeredPsdLoadAndSave_vs_convert", gLayered);
    return true;
}();

}  // namespace
