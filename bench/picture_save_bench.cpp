// Saving a 6000 x 4000 picture as JPEG the way "Save Picture to file.." does (the source's
// parameters and EXIF, a new file beside the target that gets the EXIF and then replaces
// the target) beside TImvoraIO saving the same picture alone. Each iteration runs both, in
// alternating order; the "ratio" counter is the median of the per-pair ratios and should
// stay within 1.15. The save dialog is not part of it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "bench_support.h"
#include "codecs/register_codecs.h"
#include "imaging/ie_bitmap.h"
#include "io/editor/save_picture.h"
#include "io/image_pack.h"
#include "io/imvora_io.h"
#include "platform/vcl_bitmap.h"

namespace {

constexpr int32_t kWidth = 6000;
constexpr int32_t kHeight = 4000;

double Seconds(const std::function<void()>& run) {
    const auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_SavePictureVsPlainJpegSave(benchmark::State& state) {
    RegisterAllCodecs();
    StartUpImagePack();
    // A source with EXIF, as a camera leaves it.
    const std::string source = BenchFolder() + "/save_source.jpg";
    TBitmap composed;
    {
        TImvoraIO io;
        io.IEBitmap()->Assign(MakePhotoLikePicture(kWidth, kHeight).get());
        io.Params().EXIF_HASEXIF = true;
        io.Params().EXIF_MAKE = "Bench";
        io.SaveToFile(source);
        io.IEBitmap()->CopyToTBitmap(&composed);
    }
    const std::string plainOut = BenchFolder() + "/plain_save.jpg";
    const std::string commandOut = BenchFolder() + "/command_save.jpg";
    auto plain = [&] {
        TImvoraIO io;
        io.IEBitmap()->CopyFromTBitmap(&composed);
        io.ReadParamsFromFile(source);
        io.SaveToFile(plainOut);
        if (io.Aborting()) state.SkipWithError("plain save failed");
    };
    auto command = [&] {
        TPictureSave save(composed, source, {kWidth, kHeight, 300, 300, 92});
        save.Write(commandOut);
    };
    std::vector<double> ratios;
    double plainTotal = 0;
    bool commandFirst = false;
    for (auto _ : state) {
        double p = 0, c = 0;
        if (commandFirst) {
            c = Seconds(command);
            p = Seconds(plain);
        } else {
            p = Seconds(plain);
            c = Seconds(command);
        }
        commandFirst = !commandFirst;
        state.SetIterationTime(c);
        plainTotal += p;
        ratios.push_back(c / p);
    }
    std::sort(ratios.begin(), ratios.end());
    if (!ratios.empty()) {
        state.counters["ratio"] = ratios[ratios.size() / 2];
        state.counters["plain_ms"] = plainTotal * 1000 / static_cast<double>(ratios.size());
    }
}
BENCHMARK(BM_SavePictureVsPlainJpegSave)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(7);

}  // namespace
