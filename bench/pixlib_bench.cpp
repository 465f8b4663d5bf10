// The pixel library on a 6000 x 4000 picture, each beside its peer in the same run:
// - CompositeLayer32 in mode Normal of a full-size 32-bit layer onto a 24-bit picture
//   against a plain per-pixel loop with the same integer formula over the same buffers
//   (target: within 1.5 x), the table modes against Normal (within 2 x), and a memcpy of
//   the same bytes as the bandwidth line. In-process figures.
// - GaussianBlurBitmap at radius 5 and 20 against "vips gaussblur" (sigma 0.866 r: the
//   kernels exp(-x² / (1.5 r²)) and exp(-x² / (2 sigma²)) correspond) and ResizeBilinear24 to
//   1500 x 1000 against "vips resize 0.25 --kernel linear". Whole processes that read and
//   write the same PPM file (zt_pixlib_driver for ours), paired and interleaved by
//   RunPairedCommands; vips with one thread (VIPS_CONCURRENCY=1) and with its default.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"
#include "paired_bench.h"
#include "effects/mypix.h"
#include "imaging/ie_bitmap.h"
#include "platform/vcl_bitmap.h"

namespace {

constexpr int32_t kWidth = 6000;
constexpr int32_t kHeight = 4000;
constexpr int32_t kTransparency = 30;

// The photo-like picture as a 24-bit TBitmap, and a layer of it with transparency bytes that
// vary over the picture (a tenth of them 255, never drawn).
struct TBuffers {
    TBitmap picture, layer;
    TBuffers() {
        std::unique_ptr<TIEBitmap> photo = MakePhotoLikePicture(kWidth, kHeight);
        picture.SetPixelFormat(pf24bit);
        picture.SetSize(kWidth, kHeight);
        layer.SetPixelFormat(pf32bit);
        layer.SetSize(kWidth, kHeight);
        for (int32_t y = 0; y < kHeight; ++y) {
            const uint8_t* s = photo->GetScanline(y);
            std::memcpy(picture.ScanLine(y), s, static_cast<size_t>(kWidth) * 3);
            const uint8_t* t = photo->GetScanline(kHeight - 1 - y);
            uint8_t* l = layer.ScanLine(y);
            for (int32_t x = 0; x < kWidth; ++x) {
                l[4 * x] = t[3 * x + 1];
                l[4 * x + 1] = t[3 * x + 2];
                l[4 * x + 2] = t[3 * x];
                l[4 * x + 3] = static_cast<uint8_t>((x + y) % 10 == 0 ? 255 : (x * 7 + y * 3) % 255);
            }
        }
    }
};

TBuffers& Buffers() {
    static TBuffers buffers;
    return buffers;
}

const Tmypix& Engine() {
    static const Tmypix pix = [] {
        Tmypix p;
        p.BuildBlendTables();
        return p;
    }();
    return pix;
}

void BM_CompositeLayer32(benchmark::State& state) {
    TBuffers& b = Buffers();
    const TBlendMode mode = static_cast<TBlendMode>(state.range(0));
    for (auto _ : state) {
        Engine().CompositeLayer32(b.picture, b.layer, kTransparency, 0, 0, 0, mode, true);
        benchmark::ClobberMemory();
    }
    state.SetLabel(kBlendModeNames[static_cast<size_t>(mode)]);
}
BENCHMARK(BM_CompositeLayer32)
    ->Arg(static_cast<int>(TBlendMode::Normal))
    ->Arg(static_cast<int>(TBlendMode::Multiply))
    ->Arg(static_cast<int>(TBlendMode::Screen))
    ->Arg(static_cast<int>(TBlendMode::SoftLight))
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

// The peer: the same pixel transparencies, the mix in integers rounded half up.
void BM_PlainLoopNormal(benchmark::State& state) {
    TBuffers& b = Buffers();
    int32_t q[256];
    for (int32_t t = 0; t < 256; ++t) q[t] = kTransparency + Round(t / 255.0 * (100 - kTransparency));
    for (auto _ : state) {
        for (int32_t y = 0; y < kHeight; ++y) {
            const uint8_t* l = b.layer.ScanLine(y);
            uint8_t* d = b.picture.ScanLine(y);
            for (int32_t x = 0; x < kWidth; ++x) {
                const uint8_t t = l[4 * x + 3];
                if (t == 255) continue;
                const int32_t k = q[t];
                for (int32_t c = 0; c < 3; ++c)
                    d[3 * x + c] = static_cast<uint8_t>((l[4 * x + c] * (100 - k) + d[3 * x + c] * k + 50) / 100);
            }
        }
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PlainLoopNormal)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Bandwidth: the layer's and the picture's bytes copied once.
void BM_MemcpyLine(benchmark::State& state) {
    TBuffers& b = Buffers();
    std::vector<uint8_t> target(static_cast<size_t>(kWidth) * kHeight * 7);
    for (auto _ : state) {
        uint8_t* out = target.data();
        for (int32_t y = 0; y < kHeight; ++y) {
            std::memcpy(out, b.layer.ScanLine(y), static_cast<size_t>(kWidth) * 4);
            std::memcpy(out + static_cast<size_t>(kWidth) * 4, b.picture.ScanLine(y), static_cast<size_t>(kWidth) * 3);
            out += static_cast<size_t>(kWidth) * 7;
        }
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MemcpyLine)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// ---- whole processes paired with libvips ----

const std::string& InputPpm() {
    static const std::string path = [] {
        const std::string p = BenchFolder() + "/photo.ppm";
        std::unique_ptr<TIEBitmap> photo = MakePhotoLikePicture(kWidth, kHeight);
        return WritePpm(*photo, p) ? p : std::string();
    }();
    return path;
}

// ours and peer are commands without their files; vips runs with one thread or its default.
void PairedRun(benchmark::State& state, const std::string& ours, const std::string& peer, bool oneVipsThread) {
    if (!HaveProgram("vips --version")) {
        state.SkipWithError("vips is not installed (Debian package libvips-tools)");
        return;
    }
    const std::string in = InputPpm();
    if (in.empty()) {
        state.SkipWithError("cannot write the input picture");
        return;
    }
    const std::string env = oneVipsThread ? "VIPS_CONCURRENCY=1 " : "";
    RunPairedCommands(state, ours + " '" + in + "' '" + BenchFolder() + "/ours.ppm'", env + "vips " + peer, "vips");
    state.SetLabel(oneVipsThread ? "vips 1 thread" : "vips default threads");
}

void BM_PairedGaussianBlur(benchmark::State& state) {
    const int32_t radius = static_cast<int32_t>(state.range(0));
    const std::string in = InputPpm(), out = BenchFolder() + "/peer.ppm";
    PairedRun(state, std::string(ZT_PIXLIB_DRIVER) + " blur " + std::to_string(radius),
              "gaussblur '" + in + "' '" + out + "' " + std::to_string(0.866 * radius), state.range(1) == 1);
}
BENCHMARK(BM_PairedGaussianBlur)
    ->Args({5, 1})
    ->Args({5, 0})
    ->Args({20, 1})
    ->Args({20, 0})
    ->Iterations(7)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

void BM_PairedResizeBilinear24(benchmark::State& state) {
    const std::string in = InputPpm(), out = BenchFolder() + "/peer.ppm";
    PairedRun(state, std::string(ZT_PIXLIB_DRIVER) + " resize 1500 1000",
              "resize '" + in + "' '" + out + "' 0.25 --kernel linear", state.range(0) == 1);
}
BENCHMARK(BM_PairedResizeBilinear24)->Arg(1)->Arg(0)->Iterations(7)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace
