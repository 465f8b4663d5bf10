// A 6000 x 4000 photo-like JPEG (quality 86, 4:2:0, as the component writes by default)
// loaded and saved through TImvoraIO, against ImageMagick's "convert in.jpg out.jpg" as a
// whole process in the same run; a preview load at 1/8 of the size; and the lossless
// quarter turn of the file in place against jpegtran's ("jpegtran -rotate 90 -trim -copy all").
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "bench_support.h"
#include "file_bench.h"
#include "imaging/ie_bitmap.h"
#include "io/image_pack.h"
#include "io/imvora_io.h"
#include "io/jpeg_coefficients.h"
#include "io/jpeg_rewrite.h"
#include "platform/geometry.h"

namespace {

constexpr int32_t kWidth = 6000;
constexpr int32_t kHeight = 4000;

const auto gFiles = RegisterFileBenchmarks(".jpg", kWidth, kHeight);

void BM_TImvoraIOLoadEighth(benchmark::State& state) {
    const std::string input = gFiles->Input();
    for (auto _ : state) {
        TImvoraIO io;
        io.Params().JPEG_SCALE = 4;
        io.LoadFromFile(input);
        if (io.Aborting() || io.IEBitmap()->Width() != kWidth / 8) state.SkipWithError("load failed");
    }
}
BENCHMARK(BM_TImvoraIOLoadEighth)->Unit(benchmark::kMillisecond)->UseRealTime();

// Turns a copy of the input a quarter clockwise in place, each run turning the last result.
void BM_JpegLosslessRotate90(benchmark::State& state) {
    const std::string copy = BenchFolder() + "/turned.jpg";
    std::filesystem::copy_file(gFiles->Input(), copy, std::filesystem::copy_options::overwrite_existing);
    for (auto _ : state) {
        if (!JpegLosslessTransformFile(copy, jxRotate90, false, 2, TRect{}, false)) state.SkipWithError("failed");
    }
}
BENCHMARK(BM_JpegLosslessRotate90)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_JpegtranRotate90(benchmark::State& state) {
    const std::string command =
        "jpegtran -rotate 90 -trim -copy all -outfile '" + gFiles->Output() + "' '" + gFiles->Input() + "'";
    for (auto _ : state) {
        const double seconds = RunSeconds(command);
        if (seconds < 0) state.SkipWithError("jpegtran failed");
        state.SetIterationTime(seconds);
    }
}
BENCHMARK(BM_JpegtranRotate90)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace
