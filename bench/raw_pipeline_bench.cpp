// The camera RAW pipeline on a synthetic 6000 x 4000 Bayer file (24 megapixels, 12-bit
// sites in a Nucore "BR" container), decoded to 24 bits through TImvoraIO two ways in the
// same run: by the built-in format (id 20) and through the plug-in library camrawlib.so.
// The pairs alternate which side goes first; the benchmark reports the median of the
// per-pair ratios (plug-in / built-in) and both medians. No outside decoder runs: every
// camera RAW decoder is off limits, so the built-in path is the reference.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench_support.h"
#include "codecs/register_codecs.h"
#include "imaging/ie_bitmap.h"
#include "io/format_registry.h"
#include "io/image_pack.h"
#include "io/imvora_io.h"
#include "io/io_plugins.h"
#include "paired_bench.h"

namespace {

constexpr int32_t kWidth = 6000;
constexpr int32_t kHeight = 4000;

// A smooth scene with noise, sampled through a green-red / blue-green mosaic: 64-byte "BR"
// header (data offset, 0, width, height at byte 10, little-endian), then 16-bit sites.
const std::string& SensorFile() {
    static const std::string path = [] {
        const std::string p = BenchFolder() + "/sensor.raw";
        std::vector<uint8_t> file(64, 0);
        file[0] = 'B', file[1] = 'R';
        const uint32_t header[] = {64, 0, kWidth, kHeight};
        std::memcpy(file.data() + 10, header, sizeof header);
        file.resize(64 + size_t{2} * kWidth * kHeight);
        uint16_t* site = reinterpret_cast<uint16_t*>(file.data() + 64);
        uint32_t noise = 7;
        for (int32_t row = 0; row < kHeight; ++row)
            for (int32_t col = 0; col < kWidth; ++col) {
                noise = noise * 1103515245u + 12345u;
                const int32_t scene = (row * 3 + col * 2) % 3000 + ((row & 1) + (col & 1)) * 300;
                *site++ = static_cast<uint16_t>((scene + static_cast<int32_t>(noise >> 25)) & 0xFFF);
            }
        FILE* f = std::fopen(p.c_str(), "wb");
        const bool ok = f != nullptr && std::fwrite(file.data(), 1, file.size(), f) == file.size();
        if (f != nullptr) std::fclose(f);
        return ok ? p : std::string();
    }();
    return path;
}

// The program's start-up with the plug-in loaded beside the built-in format, which keeps
// its id (and the extensions, as the first entry to list them).
int32_t PluginId() {
    static const int32_t id = [] {
        RegisterAllCodecs();
        StartUpImagePack();
        return LoadIOPlugin(ZT_CAMRAWLIB_PATH);
    }();
    return id;
}

double SecondsToLoad(int32_t fileType) {
    TImvoraIO io;
    const auto start = std::chrono::steady_clock::now();
    io.LoadFromFileFormat(SensorFile(), fileType);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (io.Aborting() || io.IEBitmap()->PixelFormat() != ie24RGB || io.IEBitmap()->Width() < kWidth - 8) return -1;
    return seconds;
}

void BM_PairedRawPipeline24Mp_PluginVsBuiltIn(benchmark::State& state) {
    if (SensorFile().empty() || PluginId() == 0) {
        state.SkipWithError("the sensor file or camrawlib.so is missing");
        return;
    }
    RunPaired(state, [] { return SecondsToLoad(PluginId()); }, [] { return SecondsToLoad(ioRAW); }, "builtin");
}
BENCHMARK(BM_PairedRawPipeline24Mp_PluginVsBuiltIn)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(15);

}  // namespace
