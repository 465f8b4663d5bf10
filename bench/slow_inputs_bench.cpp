// Files that each took more than ten seconds under the sanitizers on a loaded machine (a BMP
// of run-length rows declaring 108 x 65540, a GIF of a 65535 x 65535 screen with many
// one-pixel frames, its first frame and all of them composed, a fax TIFF declaring
// 40 x 10,492,471 pixels in 6.7 KB, and a selection picture), read as the editor reads them.
// Each must take well under a second here, or be refused by the size check at once.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "codecs/register_codecs.h"
#include "editing/document.h"
#include "editing/selection.h"
#include "io/image_pack.h"
#include "io/imvora_io.h"
#include "platform/streams.h"
#include "platform/vcl_bitmap.h"

namespace {

std::string Input(const char* name) { return std::string(ZT_TEST_DATA_DIR) + "/hardening/" + name; }

void StartOnce() {
    static const bool started = [] {
        RegisterAllCodecs();
        StartUpImagePack();
        return true;
    }();
    (void)started;
}

// index is the frame or page asked for; -1 composes every frame of a GIF.
void BM_LoadSlowInput(benchmark::State& state, const char* name, int32_t index) {
    StartOnce();
    const std::string file = Input(name);
    bool read = false;
    for (auto _ : state) {
        TImvoraIO io;
        io.Params().SetImageIndex(index);
        io.LoadFromFile(file);
        read = !io.Aborting();
        benchmark::DoNotOptimize(read);
    }
    state.SetLabel(read ? "read" : "refused");
}
BENCHMARK_CAPTURE(BM_LoadSlowInput, Bmp, "bmp-slow.bin", 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadSlowInput, Gif, "gif-slow.bin", 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadSlowInput, GifAllFrames, "gif-slow.bin", -1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadSlowInput, Tiff, "tiff-slow.bin", 0)->Unit(benchmark::kMillisecond);

void BM_LoadSlowSelectionPicture(benchmark::State& state) {
    StartOnce();
    BackgroundBitmap.SetPixelFormat(pf24bit);
    BackgroundBitmap.SetSize(640, 480);
    TMemoryStream bytes;
    bytes.LoadFromFile(Input("selection-picture-slow.bin"));
    for (auto _ : state) {
        bytes.SetPosition(0);
        TBitmap picture;
        LoadSelectionPicture(bytes, picture);
        benchmark::DoNotOptimize(picture.Width());
    }
}
BENCHMARK(BM_LoadSlowSelectionPicture)->Unit(benchmark::kMillisecond);

}  // namespace
