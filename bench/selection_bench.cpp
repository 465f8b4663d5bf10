// The selection commands on a 6000 x 4000 picture, each against its floor in the same run,
// paired and interleaved; "ratio" is the median of the per-pair ratios (ours / peer's).
// - The magic wand over a uniform picture (every pixel joins) against a plain breadth-first
//   fill over the same pixels with the same colour test: target 2 at most.
// - Feather of a full-picture selection, with its undo step and its files, against
//   GaussianBlurRect alone on the same mask as a 24-bit picture: target 1.3 at most.
// - The same feather against the one-channel blur it runs (GaussianBlurRect8 on the 8-bit
//   mask) alone: what the undo step, the file and the mask cost on top of the blur.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "editing/document.h"
#include "editing/selection.h"
#include "editing/selection_commands.h"
#include "effects/gauss_blur.h"
#include "effects/mypix.h"
#include "paired_bench.h"
#include "platform/vcl_bitmap.h"
#include "shell/services/app_paths.h"

namespace {

constexpr int32_t kWidth = 6000, kHeight = 4000;
constexpr double kFeatherRadius = 10;

// A uniform background as the working picture, the whole picture as work area, a private
// work folder and settings folder.
void UseUniformPicture() {
    static bool ready = false;
    if (ready) return;
    ready = true;
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "zt_selection_bench";
    std::filesystem::create_directories(folder / "config");
    setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
    WorkDir = folder.string() + "/";
    BackgroundBitmap.SetPixelFormat(pf24bit);
    BackgroundBitmap.SetSize(kWidth, kHeight);
    for (int32_t y = 0; y < kHeight; ++y) {
        uint8_t* row = BackgroundBitmap.ScanLine(y);
        for (int32_t x = 0; x < kWidth; ++x) row[3 * x] = 40, row[3 * x + 1] = 120, row[3 * x + 2] = 200;
    }
    PictureWidth = kWidth;
    PictureHeight = kHeight;
    WorkAreaLeft = WorkAreaTop = 0;
    WorkAreaRight = kWidth;
    WorkAreaBottom = kHeight;
    PictureLoaded = true;
}

// The floor of the wand: a queue of pixel indices, a visited byte per pixel, the four
// neighbours and each channel within the reach of the seed's.
size_t PlainFill(int32_t sx, int32_t sy, double reach, std::vector<uint8_t>& visited, std::vector<int32_t>& queue) {
    std::fill(visited.begin(), visited.end(), 0);
    queue.clear();
    const uint8_t* seed = BackgroundBitmap.ScanLine(sy) + 3 * sx;
    const double b0 = seed[0], g0 = seed[1], r0 = seed[2];
    const auto consider = [&](int32_t x, int32_t y) {
        if (x < 0 || y < 0 || x >= kWidth || y >= kHeight) return;
        const size_t i = static_cast<size_t>(y) * kWidth + x;
        if (visited[i]) return;
        const uint8_t* p = BackgroundBitmap.ScanLine(y) + 3 * x;
        if (std::fabs(p[2] - r0) <= reach && std::fabs(p[1] - g0) <= reach && std::fabs(p[0] - b0) <= reach) {
            visited[i] = 1;
            queue.push_back(static_cast<int32_t>(i));
        }
    };
    consider(sx, sy);
    for (size_t head = 0; head < queue.size(); ++head) {
        const int32_t x = queue[head] % kWidth, y = queue[head] / kWidth;
        consider(x + 1, y);
        consider(x - 1, y);
        consider(x, y + 1);
        consider(x, y - 1);
    }
    return queue.size();
}

void BM_MagicWandUniformAgainstPlainFill(benchmark::State& state) {
    UseUniformPicture();
    std::vector<uint8_t> visited(static_cast<size_t>(kWidth) * kHeight);
    std::vector<int32_t> queue;
    queue.reserve(visited.size());
    RunPairedCalls(
        state, [] { benchmark::DoNotOptimize(MagicWandSelect(kWidth / 2, kHeight / 2, 25, false, false)); },
        [&] { benchmark::DoNotOptimize(PlainFill(kWidth / 2, kHeight / 2, 150 * 0.25, visited, queue)); },
        "plain_fill");
}
BENCHMARK(BM_MagicWandUniformAgainstPlainFill)->UseManualTime()->Iterations(6)->Unit(benchmark::kMillisecond);

template <typename Run>
double Seconds(Run&& run) {
    const auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The feather of the full selection against a peer that blurs a copy of the same selection
// picture, 8-bit or widened to 24 bits. Each side starts from the full selection: the reset
// and the copy are not timed.
template <typename Blur>
void RunFeatherAgainst(benchmark::State& state, bool widened, Blur blur, const std::string& peerName) {
    UseUniformPicture();
    SelectAllWithinWorkArea(kSelectionReplace);
    TBitmap picture;
    LoadSelectionPicture(SelectionPictureFile(), picture);
    if (widened) Tmypix().Gray8To24(picture);
    TBitmap blurred;
    RunPaired(
        state,
        [&] {
            SelectAllWithinWorkArea(kSelectionReplace);
            return Seconds([] { benchmark::DoNotOptimize(ApplySelectionFeather(kFeatherRadius)); });
        },
        [&] {
            blurred.Assign(picture);
            return Seconds([&] { blur(blurred); });
        },
        peerName);
}

void BM_FeatherFullSelectionAgainstBlur(benchmark::State& state) {
    Tmypix pix;
    RunFeatherAgainst(
        state, true, [&](TBitmap& b) { pix.GaussianBlurRect(b, kFeatherRadius, 0, 0, kWidth, kHeight); }, "blur");
}
BENCHMARK(BM_FeatherFullSelectionAgainstBlur)->UseManualTime()->Iterations(4)->Unit(benchmark::kMillisecond);

void BM_FeatherFullSelectionAgainstGray8Blur(benchmark::State& state) {
    RunFeatherAgainst(
        state, false, [](TBitmap& b) { GaussianBlurRect8(b, kFeatherRadius, 0, 0, kWidth, kHeight); }, "blur8");
}
BENCHMARK(BM_FeatherFullSelectionAgainstGray8Blur)->UseManualTime()->Iterations(6)->Unit(benchmark::kMillisecond);

}  // namespace
