// Pixel-format conversion speed on a 6000 x 4000 photo-like picture, one thread:
// ie24RGB to ie8p with 256 colours (NeuQuant) and with 64 colours (box splitter), and
// ie24RGB to ie8g and back. Rates are in megapixels per second ("MP/s").
//
// For comparison the same 256-colour reduction is timed with ImageMagick
// ("convert in.ppm +dither -colors 256 out.ppm", MAGICK_THREAD_LIMIT=1) when the convert
// program is installed. Its reading and writing are left out: the picture is a PPM file in
// /dev/shm, and the time of "convert in.ppm out.ppm" is subtracted from each run.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>


#include "imaging/ie_bitmap.h"
#include "imaging/quantizer.h"

#include "bench_support.h"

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

// ---- ImageMagick ----

const std::string& PpmPath() {
    static const std::string path = [] {
        const std::string p = BenchFolder() + "/picture.ppm";
        return WritePpm(ColourPicture(), p) ? p : std::string();
    }();
    return path;
}

void BM_ImageMagickColors256(benchmark::State& state) {
    if (!HaveProgram("convert -version") || PpmPath().empty()) {
        state.SkipWithError("ImageMagick's convert is not installed");
        return;
    }
    const std::string in = PpmPath(), out = in + ".out.ppm";
    const std::string env = "MAGICK_THREAD_LIMIT=1 ";
    for (auto _ : state) {
        const double copy = RunSeconds(env + "convert " + in + " " + out);
        const double reduce = RunSeconds(env + "convert " + in + " +dither -colors 256 " + out);
        if (copy < 0 || reduce < 0) {
            state.SkipWithError("convert failed");
            return;
        }
        state.SetIterationTime(reduce > copy ? reduce - copy : 0);
    }
    Rate(state);
}
BENCHMARK(BM_ImageMagickColors256)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace
