// A batch run of "Resize" (50 %) and "SAVE TO FILE" (JPEG 90) over open pictures of 6000 x
// 4000, through the batch thread and its exchange files with the pauses at 0 ms, paired and
// interleaved with libvips ("vips resize 0.5 --kernel lanczos3" to JPEG 90, one process per
// file, default threads) and with ImageMagick ("convert -resize 50% -quality 90", as mogrify
// does it). The argument is the number of pictures (10 for the full run).
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "batch/batch_run.h"
#include "bench_support.h"
#include "codecs/register_codecs.h"
#include "io/image_pack.h"
#include "paired_bench.h"
#include "platform/vcl_bitmap.h"

namespace fs = std::filesystem;

namespace {

constexpr int32_t kWidth = 6000;
constexpr int32_t kHeight = 4000;

// The same picture as a BMP (the exchange file the editor writes) and as a PPM for the peers.
struct TInputs {
    std::string bmp, ppm;
    bool ok = false;
};

const TInputs& Inputs() {
    static const TInputs inputs = [] {
        RegisterAllCodecs();
        StartUpImagePack();
        SetBatchSleep([](int32_t) {});
        TInputs in;
        in.bmp = BenchFolder() + "/batch_photo.bmp";
        in.ppm = BenchFolder() + "/batch_photo.ppm";
        TBitmap b;
        b.SetPixelFormat(pf24bit);
        b.SetSize(kWidth, kHeight);
        std::ofstream ppm(in.ppm, std::ios::binary);
        ppm << "P6\n" << kWidth << " " << kHeight << "\n255\n";
        std::vector<char> row(static_cast<size_t>(kWidth) * 3);
        uint32_t seed = 12345;
        for (int32_t y = 0; y < kHeight; ++y) {
            uint8_t* p = b.ScanLine(y);
            for (int32_t x = 0; x < kWidth; ++x) {
                seed = seed * 1664525u + 1013904223u;
                const int noise = static_cast<int>(seed >> 28) - 8;
                const auto clamp = [](int v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
                const uint8_t r = clamp(x * 255 / kWidth + noise), g = clamp(y * 255 / kHeight + noise),
                              bl = clamp((x + y) % 256 + noise);
                p[3 * x] = bl, p[3 * x + 1] = g, p[3 * x + 2] = r;
                row[3 * x] = static_cast<char>(r), row[3 * x + 1] = static_cast<char>(g), row[3 * x + 2] = static_cast<char>(bl);
            }
            ppm.write(row.data(), static_cast<std::streamsize>(row.size()));
        }
        b.SaveToFile(in.bmp);
        in.ok = static_cast<bool>(ppm);
        return in;
    }();
    return inputs;
}

// One run over count exchange files, timed from the thread's start to its end; the exchange
// files are put back untimed first.
double TimeOurs(int count) {
    std::vector<std::string> files;
    for (int n = 1; n <= count; ++n) {
        const std::string folder = BenchFolder() + "/project" + std::to_string(n);
        fs::create_directories(folder);
        files.push_back(BatchExchangeFileName(folder, n));
        fs::copy_file(Inputs().bmp, files.back(), fs::copy_options::overwrite_existing);
    }
    TbatchProcessor thread;
    thread.InitBatch();
    thread.Files = files;
    thread.AddScript(thread.CreateScriptByName("Resize"));
    thread.Scripts.back()->Params[0] = {int32_t{1}, int32_t{1}, 50.0};
    thread.Scripts.back()->Params[1] = {int32_t{0}};
    thread.AddScript(thread.CreateScriptByName("SAVE TO FILE"));
    thread.Scripts.back()->Synchronized = true;
    TBatchScript* save = thread.Scripts.back().get();
    save->Params[2] = {int32_t{90}};
    thread.OnFileStart = [&](TbatchProcessor* t) {
        save->Params[0] = {BenchFolder() + "/ours" + std::to_string(t->Current.load()) + ".jpg"};
    };
    const auto start = std::chrono::steady_clock::now();
    thread.Start();
    if (!thread.WaitFor(-1) || !thread.Failures.empty()) return -1;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double TimePeerPerFile(int count, const std::string& command) {
    double total = 0;
    for (int n = 0; n < count; ++n) {
        std::string c = command;
        c.replace(c.find("%OUT%"), 5, BenchFolder() + "/peer" + std::to_string(n) + ".jpg");
        const double s = RunSeconds(c);
        if (s < 0) return -1;
        total += s;
    }
    return total;
}

void BM_BatchResizeSaveVsVips(benchmark::State& state) {
    if (!Inputs().ok || !HaveProgram("vips --version")) {
        state.SkipWithError("vips or the inputs are missing");
        return;
    }
    const int count = static_cast<int>(state.range(0));
    RunPaired(
        state, [&] { return TimeOurs(count); },
        [&] {
            return TimePeerPerFile(count, "vips resize " + Inputs().ppm + " '%OUT%[Q=90]' 0.5 --kernel lanczos3");
        },
        "vips");
}
BENCHMARK(BM_BatchResizeSaveVsVips)->Arg(10)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_BatchResizeSaveVsImageMagick(benchmark::State& state) {
    if (!Inputs().ok || !HaveProgram("convert -version")) {
        state.SkipWithError("ImageMagick or the inputs are missing");
        return;
    }
    const int count = static_cast<int>(state.range(0));
    RunPaired(
        state, [&] { return TimeOurs(count); },
        [&] { return TimePeerPerFile(count, "convert " + Inputs().ppm + " -resize 50% -quality 90 '%OUT%'"); },
        "magick");
}
BENCHMARK(BM_BatchResizeSaveVsImageMagick)->Arg(10)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
