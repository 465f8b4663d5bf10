// Resampling speed: a 6000 x 4000 ie24RGB picture reduced to 1500 x 1000 and enlarged to
// 12000 x 8000 with Lanczos3, the triangle and fast linear, on one thread.
//
// For comparison the same Lanczos3 resizes are timed with libvips ("vips resize --kernel
// lanczos3", VIPS_CONCURRENCY=1) when the vips program is installed. Its load and save
// are left out: the input is a memory-mapped .v file in /dev/shm; from each resize the
// time of writing a picture of the output size ("vips black", program start included) and
// of reading the source once ("vips avg", less a program start) are subtracted.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "imaging/ie_bitmap.h"
#include "imaging/imvora_proc.h"
#include "imaging/resample.h"

namespace {

constexpr int32_t kSourceWidth = 6000;
constexpr int32_t kSourceHeight = 4000;

// Photo-like content: smooth gradients with some noise, so that no path can skip work.
const TIEBitmap& SourcePicture() {
    static std::unique_ptr<TIEBitmap> picture = [] {
        auto bitmap = std::make_unique<TIEBitmap>(kSourceWidth, kSourceHeight, ie24RGB);
        std::mt19937 random(42);
        for (int32_t y = 0; y < kSourceHeight; ++y) {
            uint8_t* row = bitmap->GetScanline(y);
            for (int32_t x = 0; x < kSourceWidth; ++x) {
                const uint32_t noise = random();
                row[x * 3] = static_cast<uint8_t>((x * 255 / kSourceWidth + (noise & 15)) & 0xFF);
                row[x * 3 + 1] = static_cast<uint8_t>((y * 255 / kSourceHeight + ((noise >> 4) & 15)) & 0xFF);
                row[x * 3 + 2] = static_cast<uint8_t>(((x + y) * 127 / kSourceWidth + ((noise >> 8) & 31)) & 0xFF);
            }
        }
        return bitmap;
    }();
    return *picture;
}

void BM_Resample(benchmark::State& state, int32_t width, int32_t height, TResampleFilter filter) {
    TIEBitmap& source = const_cast<TIEBitmap&>(SourcePicture());
    TIEBitmap image;
    TImvoraProc proc;
    proc.SetAttachedIEBitmap(&image);
    for (auto _ : state) {
        state.PauseTiming();
        image.Assign(&source);
        state.ResumeTiming();
        proc.Resample(width, height, filter);
        benchmark::DoNotOptimize(image.GetScanline(0));
    }
    if (image.Width() != width || image.Height() != height) state.SkipWithError("wrong result size");
}

BENCHMARK_CAPTURE(BM_Resample, Lanczos3_Reduce_1500x1000, 1500, 1000, rfLanczos3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Resample, Lanczos3_Enlarge_12000x8000, 12000, 8000, rfLanczos3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Resample, Triangle_Reduce_1500x1000, 1500, 1000, rfTriangle)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Resample, Triangle_Enlarge_12000x8000, 12000, 8000, rfTriangle)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Resample, FastLinear_Reduce_1500x1000, 1500, 1000, rfFastLinear)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Resample, FastLinear_Enlarge_12000x8000, 12000, 8000, rfFastLinear)->Unit(benchmark::kMillisecond);

// ---- libvips for comparison ----

bool HaveVips() { return std::system("vips --version >/dev/null 2>&1") == 0; }

double RunSeconds(const std::string& command) {
    const auto start = std::chrono::steady_clock::now();
    const int status = std::system(command.c_str());
    const auto end = std::chrono::steady_clock::now();
    if (status != 0) return -1;
    return std::chrono::duration<double>(end - start).count();
}

// A folder in memory-backed storage for the vips files, removed when the program ends
// (the path is kept in plain storage, which outlives every destructor that runs at exit).
char gVipsFolder[512];

const std::string& VipsFolder() {
    static const std::string folder = [] {
        const std::filesystem::path base = std::filesystem::exists("/dev/shm") ? "/dev/shm" : "/tmp";
        const std::string path = (base / ("zt-resample-bench-" + std::to_string(::getpid()))).string();
        std::filesystem::create_directories(path);
        std::snprintf(gVipsFolder, sizeof gVipsFolder, "%s", path.c_str());
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(gVipsFolder, ignored);
        });
        return path;
    }();
    return folder;
}

// The source picture as a vips file, written once.
const std::string& VipsSourceFile() {
    static const std::string path = [] {
        const std::string& folder = VipsFolder();
        const std::string raw = folder + "/source.raw";
        TIEBitmap& source = const_cast<TIEBitmap&>(SourcePicture());
        if (FILE* f = std::fopen(raw.c_str(), "wb")) {
            for (int32_t y = 0; y < kSourceHeight; ++y) {
                // vips wants red, green, blue; the picture holds blue, green, red.
                std::string row(static_cast<size_t>(kSourceWidth) * 3, '\0');
                const uint8_t* p = source.GetScanline(y);
                for (int32_t x = 0; x < kSourceWidth; ++x) {
                    row[x * 3] = static_cast<char>(p[x * 3 + 2]);
                    row[x * 3 + 1] = static_cast<char>(p[x * 3 + 1]);
                    row[x * 3 + 2] = static_cast<char>(p[x * 3]);
                }
                std::fwrite(row.data(), 1, row.size(), f);
            }
            std::fclose(f);
        }
        const std::string v = folder + "/source.v";
        std::system(("vips rawload " + raw + " " + v + " " + std::to_string(kSourceWidth) + " " +
                     std::to_string(kSourceHeight) + " 3 >/dev/null 2>&1")
                        .c_str());
        return v;
    }();
    return path;
}

void BM_VipsResizeLanczos3(benchmark::State& state, double scale, int32_t width, int32_t height) {
    if (!HaveVips()) {
        state.SkipWithError("vips is not installed (Debian package libvips-tools)");
        return;
    }
    const std::string& source = VipsSourceFile();
    const std::string out = VipsFolder() + "/out.v";
    const std::string env = "VIPS_CONCURRENCY=1 ";
    char scaleText[32];
    std::snprintf(scaleText, sizeof scaleText, "%.6f", scale);
    for (auto _ : state) {
        const double resize = RunSeconds(env + "vips resize " + source + " " + out + " " + scaleText + " --kernel lanczos3");
        // Start-up and save: writing a black picture of the output size.
        const double save = RunSeconds(env + "vips black " + out + " " + std::to_string(width) + " " +
                                       std::to_string(height) + " --bands 3");
        // Load: reading every source pixel once (the mean), less a start-up.
        const double read = RunSeconds(env + "vips avg " + source + " >/dev/null");
        const double startUp = RunSeconds(env + "vips black " + out + " 1 1");
        if (resize < 0 || save < 0 || read < 0 || startUp < 0) {
            state.SkipWithError("vips failed");
            break;
        }
        state.SetIterationTime(std::max(resize - save - (read - startUp), 1e-6));
    }
    std::remove(out.c_str());
}

BENCHMARK_CAPTURE(BM_VipsResizeLanczos3, Reduce_1500x1000, 0.25, 1500, 1000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_VipsResizeLanczos3, Enlarge_12000x8000, 2.0, 12000, 8000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
