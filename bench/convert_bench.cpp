// Pixel-format conversion speed on a 6000 x 4000 photo-like picture, one thread:
// ie24RGB to ie8p with 256 colours (NeuQuant) and with 64 colours (box splitter), and
// ie24RGB to ie8g and back. Rates are in megapixels per second ("MP/s").
// These are in-process figures. Beside them the same 256-colour reduction as whole
// processes that read and write one PPM file: zt_convert against ImageMagick's
// "convert in.ppm +dither -colors 256 out.ppm", paired and interleaved.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>


#include "imaging/ie_bitmap.h"
#include "imaging/quantizer.h"

#include "bench_support.h"
#include "paired_bench.h"

namespace {

constexpr int32_t kWidth = 6000;
constexpr int32_t kHeight = 4000;
constexpr double kMegapixels = kWidth * static_cast<double>(kHeight) / 1e6;

TIEBitmap& ColourPicture() {
    static const std::unique_ptr<TIEBitmap> picture = MakePhotoLikePicture(kWidth, kHeight);
    return *picture;
}

TIEBitmap& GrayPicture() {
    static std::unique_ptr<TIEBitmap> picture = [] {
        auto bitmap = std::make_unique<TIEBitmap>(kWidth, kHeight, ie8g);
        bitmap->CopyConvertFrom(&ColourPicture());
        return bitmap;
    }();
    return *picture;
}

void Rate(benchmark::State& state) {
    state.counters["MP/s"] =
        benchmark::Counter(kMegapixels * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void Convert(benchmark::State& state, TIEBitmap& source, TIEPixelKind target, int32_t colours) {
    TIEBitmap result(kWidth, kHeight, target);
    result.SetQuantizeColors(colours);
    for (auto _ : state) {
        result.CopyConvertFrom(&source);
        benchmark::DoNotOptimize(result.GetScanline(0));
    }
    Rate(state);
}

void BM_Rgb24To8pNeuQuant256(benchmark::State& state) {
    QuantizerMethod = -1;  // 256 colours take NeuQuant
    Convert(state, ColourPicture(), ie8p, 256);
}
BENCHMARK(BM_Rgb24To8pNeuQuant256)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_Rgb24To8pBoxSplitter64(benchmark::State& state) {
    QuantizerMethod = -1;  // 64 colours take the box splitter
    Convert(state, ColourPicture(), ie8p, 64);
}
BENCHMARK(BM_Rgb24To8pBoxSplitter64)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_Rgb24To8g(benchmark::State& state) { Convert(state, ColourPicture(), ie8g, 256); }
BENCHMARK(BM_Rgb24To8g)->Unit(benchmark::kMillisecond);

void BM_8gToRgb24(benchmark::State& state) { Convert(state, GrayPicture(), ie24RGB, 256); }
BENCHMARK(BM_8gToRgb24)->Unit(benchmark::kMillisecond);

// ---- ImageMagick: whole processes that read and write the same PPM file ----

const std::string& PpmPath() {
    static const std::string path = [] {
        const std::string p = BenchFolder() + "/picture.ppm";
        return WritePpm(ColourPicture(), p) ? p : std::string();
    }();
    return path;
}

// range(0) 1 gives convert one thread (MAGICK_THREAD_LIMIT=1), 0 its default.
void BM_PairedImageMagickColors256(benchmark::State& state) {
    if (!HaveProgram("convert -version") || PpmPath().empty()) {
        state.SkipWithError("ImageMagick's convert is not installed");
        return;
    }
    const std::string in = PpmPath(), folder = BenchFolder();
    const std::string env = state.range(0) == 1 ? "MAGICK_THREAD_LIMIT=1 " : "";
    RunPairedCommands(state, std::string("'") + ZT_CONVERT + "' '" + in + "' '" + folder + "/ours.ppm' colors 256",
                      env + "convert '" + in + "' +dither -colors 256 '" + folder + "/peer.ppm'", "convert");
    state.SetLabel(state.range(0) == 1 ? "convert 1 thread" : "convert default threads");
}
BENCHMARK(BM_PairedImageMagickColors256)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace
