// A 6000 x 4000 photo-like JPEG (quality 86, 4:2:0, as the component writes by default)
// loaded and saved through TImvoraIO, against ImageMagick's "convert in.jpg out.jpg" as a
// whole process in the same run; and a preview load at 1/8 of the size.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>

#include "bench_support.h"
#include "file_bench.h"
#include "imaging/ie_bitmap.h"
#include "io/image_pack.h"
#include "io/imvora_io.h"

namespace {

constexpr int32_t kWidth = 6000;
constexpr int32_t kHeight = 4000;

void MakeInput(const std::string& path) {
    StartUpImagePack();
    TImvoraIO io;
    io.IEBitmap()->Assign(MakePhotoLikePicture(kWidth, kHeight).get());
    io.SaveToFile(path);
}

const auto gFiles = RegisterFileBenchmarks(".jpg", MakeInput);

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

}  // namespace
