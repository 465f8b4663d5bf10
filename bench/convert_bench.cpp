// Pixel-format conversion speed on a 6000 x 4000 photo-like picture, one thread:
// ie24RGB to ie8p with 256 colours (NeuQuant) and with 64 colours (box splitter), and
// ie24RGB to ie8g and back. Rates are in megapixels per second ("MP/s").
//
// For comparison the same 256-colour reduction is timed with ImageMagick
// ("convert in.ppm +dither -colors 256 out.ppm", MAGICK_THREAD_LIMIT=1) when the convert
// program is installed. Its reading and writing are left out: the picture is a PPM file in
// /dev/shm, and the time of "convert in.ppm out.ppm" is subtracted from each run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>

#include <unistd.h>

#include "imaging/ie_bitmap.h"
#include "imaging/quantizer.h"

namespace {

constexpr int32_t kWidth = 6000;
constexpr int32_t kHeight = 4000;
constexpr double kMegapixels = kWidth * static_cast<double>(kHeight) / 1e6;

// Smooth gradients with noise: hundreds of thousands of colours, as in a photograph.
TIEBitmap& ColourPicture() {
    static std::unique_ptr<TIEBitmap> picture = [] {
        auto bitmap = std::make_unique<TIEBitmap>(kWidth, kHeight, ie24RGB);
        std::mt19937 random(42);
        for (int32_t y = 0; y < kHeight; ++y) {
            uint8_t* row = bitmap->GetScanline(y);
            for (int32_t x = 0; x < kWidth; ++x) {
                const uint32_t noise = random();
                row[x * 3] = static_cast<uint8_t>((x * 255 / kWidth + (noise & 15)) & 0xFF);
                row[x * 3 + 1] = static_cast<uint8_t>((y * 255 / kHeight + ((noise >> 4) & 15)) & 0xFF);
                row[x * 3 + 2] = static_cast<uint8_t>(((x + y) * 127 / kWidth + ((noise >> 8) & 31)) & 0xFF);
            }
        }
        return bitmap;
    }();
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

bool HaveConvert() { return std::system("convert -version > /dev/null 2>&1") == 0; }

const std::string& PpmPath() {
    static const std::string path = [] {
        const std::string p = "/dev/shm/zt_convert_bench_" + std::to_string(::getpid()) + ".ppm";
        TIEBitmap& picture = ColourPicture();
        if (FILE* f = std::fopen(p.c_str(), "wb")) {
            std::fprintf(f, "P6\n%d %d\n255\n", kWidth, kHeight);
            std::string row(static_cast<size_t>(kWidth) * 3, '\0');
            for (int32_t y = 0; y < kHeight; ++y) {
                const uint8_t* s = picture.GetScanline(y);
                for (int32_t x = 0; x < kWidth; ++x) {
                    row[3 * x] = static_cast<char>(s[3 * x + 2]);
                    row[3 * x + 1] = static_cast<char>(s[3 * x + 1]);
                    row[3 * x + 2] = static_cast<char>(s[3 * x]);
                }
                std::fwrite(row.data(), 1, row.size(), f);
            }
            std::fclose(f);
        }
        std::atexit([] {
            std::remove(PpmPath().c_str());
            std::remove((PpmPath() + ".out.ppm").c_str());
        });
        return p;
    }();
    return path;
}

double TimeCommand(const std::string& command) {
    const auto start = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0) return -1;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_ImageMagickColors256(benchmark::State& state) {
    if (!HaveConvert()) {
        state.SkipWithError("ImageMagick's convert is not installed");
        return;
    }
    const std::string in = PpmPath(), out = in + ".out.ppm";
    const std::string env = "MAGICK_THREAD_LIMIT=1 ";
    for (auto _ : state) {
        const double copy = TimeCommand(env + "convert " + in + " " + out);
        const double reduce = TimeCommand(env + "convert " + in + " +dither -colors 256 " + out);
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
