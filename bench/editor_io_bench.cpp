// The editor's loader and saver against the plain input/output component on the same
// 6000 x 4000 JPEG: OpenPictureFile plus SavePictureByExtension(".jpg", quality 90) beside
// TImvoraIO's own load and save at quality 90. Each iteration runs both, in alternating
// order, and the "ratio" counter is the median of the per-pair ratios (editor / plain);
// the editor layer should stay within 1.2.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "bench_support.h"
#include "codecs/register_codecs.h"
#include "imaging/ie_bitmap.h"
#include "io/editor/picture_loader.h"
#include "io/editor/picture_saver.h"
#include "io/image_pack.h"
#include "io/imvora_io.h"
#include "platform/vcl_bitmap.h"

namespace {

constexpr int32_t kWidth = 6000;
constexpr int32_t kHeight = 4000;

const std::string& InputFile() {
    static const std::string file = [] {
        RegisterAllCodecs();
        StartUpImagePack();
        const std::string path = BenchFolder() + "/editor_in.jpg";
        TImvoraIO io;
        io.IEBitmap()->Assign(MakePhotoLikePicture(kWidth, kHeight).get());
        io.SaveToFile(path);
        return path;
    }();
    return file;
}

double Seconds(const std::function<void()>& run) {
    const auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_EditorVsPlainJpegLoadSave(benchmark::State& state) {
    const std::string input = InputFile();
    const std::string plainOut = BenchFolder() + "/plain_out.jpg";
    const std::string editorOut = BenchFolder() + "/editor_out.jpg";
    auto plain = [&] {
        TImvoraIO io;
        io.LoadFromFile(input);
        io.Params().JPEG_QUALITY = 90;
        io.SaveToFile(plainOut);
        if (io.Aborting()) state.SkipWithError("plain load or save failed");
    };
    auto editor = [&] {
        TBitmap bitmap;
        int32_t dpi = 0;
        OpenPictureFile(bitmap, 0, input, dpi, "");
        if (!SavePictureByExtension(bitmap, editorOut, 90, false, false, false, 24, true).Ok())
            state.SkipWithError("editor save failed");
    };
    std::vector<double> ratios;
    double plainTotal = 0;
    bool editorFirst = false;
    for (auto _ : state) {
        double p = 0, e = 0;
        if (editorFirst) {
            e = Seconds(editor);
            p = Seconds(plain);
        } else {
            p = Seconds(plain);
            e = Seconds(editor);
        }
        editorFirst = !editorFirst;
        state.SetIterationTime(e);
        plainTotal += p;
        ratios.push_back(e / p);
    }
    std::sort(ratios.begin(), ratios.end());
    if (!ratios.empty()) {
        state.counters["ratio"] = ratios[ratios.size() / 2];
        state.counters["plain_ms"] = plainTotal * 1000 / static_cast<double>(ratios.size());
    }
}
BENCHMARK(BM_EditorVsPlainJpegLoadSave)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(7);

}  // namespace
