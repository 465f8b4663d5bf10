// A 6000 x 4000 24-bit BMP loaded and saved through TImvoraIO, against ImageMagick's
// "convert in.bmp out.bmp" as a whole process in the same run. The load-and-save figure is
// the one to compare with convert, which also reads and writes the file once.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "codecs/bmp.h"
#include "imaging/ie_bitmap.h"
#include "io/image_pack.h"
#include "io/imvora_io.h"
#include "platform/sysinfo.h"

namespace {

constexpr int32_t kWidth = 6000;
constexpr int32_t kHeight = 4000;

// The picture and the folder, made once for the whole run.
class TBenchFiles {
public:
    TBenchFiles() {
        RegisterBmpCodec();
        StartUpImagePack();
        std::string pattern = SystemTempFolder() + "zt-bmp-bench-XXXXXX";
        if (::mkdtemp(pattern.data())) fFolder = pattern;
        TImvoraIO io;
        TIEBitmap* b = io.IEBitmap();
        b->Allocate(kWidth, kHeight, ie24RGB);
        for (int32_t y = 0; y < kHeight; ++y) {
            uint8_t* row = b->GetScanline(y);
            for (int32_t i = 0; i < kWidth * 3; ++i) row[i] = static_cast<uint8_t>(i * 7 + y * 3 + (i >> 5));
        }
        io.SaveToFile(Input());
    }
    ~TBenchFiles() {
        std::error_code ignored;
        std::filesystem::remove_all(fFolder, ignored);
        ShutDownImagePack();
    }
    std::string Input() const { return fFolder + "/in.bmp"; }
    std::string Output() const { return fFolder + "/out.bmp"; }

private:
    std::string fFolder;
};

TBenchFiles& Files() {
    static TBenchFiles files;
    return files;
}

void BM_TImvoraIOLoad(benchmark::State& state) {
    const std::string input = Files().Input();
    for (auto _ : state) {
        TImvoraIO io;
        io.LoadFromFile(input);
        if (io.Aborting()) state.SkipWithError("load failed");
        benchmark::DoNotOptimize(io.IEBitmap()->GetScanline(0));
    }
    state.SetBytesProcessed(state.iterations() * std::filesystem::file_size(input));
}

void BM_TImvoraIOSave(benchmark::State& state) {
    TImvoraIO io;
    io.LoadFromFile(Files().Input());
    for (auto _ : state) {
        io.SaveToFile(Files().Output());
        if (io.Aborting()) state.SkipWithError("save failed");
    }
    state.SetBytesProcessed(state.iterations() * std::filesystem::file_size(Files().Output()));
}

void BM_TImvoraIOLoadAndSave(benchmark::State& state) {
    for (auto _ : state) {
        TImvoraIO io;
        io.LoadFromFile(Files().Input());
        io.SaveToFile(Files().Output());
        if (io.Aborting()) state.SkipWithError("load or save failed");
    }
}

// The whole convert process: start, read, write, exit.
void BM_ImageMagickConvert(benchmark::State& state) {
    const std::string command = "convert '" + Files().Input() + "' '" + Files().Output() + "'";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) state.SkipWithError("convert failed");
}

BENCHMARK(BM_TImvoraIOLoad)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TImvoraIOSave)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TImvoraIOLoadAndSave)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ImageMagickConvert)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
