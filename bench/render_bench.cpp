// Drawing and blurring a 6000 x 4000 ie24RGB picture, each beside the reference it must not
// be slower than, measured in the same run:
// - RenderToCanvas scaled to 1500 x 1000 onto a Qt image (nearest pixel) against Qt's own
//   QPainter::drawImage of the same picture (as an RGB32 QImage, Qt's fastest source) to the
//   same size with smooth scaling off;
// - Blur with radius 5 and 20 in this process (the comparison with "vips gaussblur" runs as
//   whole processes in paired_ops_bench.cpp).
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "bench_support.h"
#include "imaging/blur.h"
#include "imaging/ie_bitmap.h"
#include "imaging/render.h"
#include "imaging/resample.h"

namespace {

constexpr int32_t kWidth = 6000;
constexpr int32_t kHeight = 4000;

TIEBitmap& Picture() {
    static std::unique_ptr<TIEBitmap> picture = MakePhotoLikePicture(kWidth, kHeight);
    return *picture;
}
void BM_RenderToCanvas(benchmark::State& state) {
    TIEBitmap& source = Picture();
    QImage target(1500, 1000, QImage::Format_RGB32);
    for (auto _ : state) {
        QPainter painter(&target);
        source.RenderToCanvas(painter, 0, 0, 1500, 1000, rfNone, 1.0);
        painter.end();
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(BM_RenderToCanvas)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_QtDrawImage(benchmark::State& state) {
    TIEBitmap& source = Picture();
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    for (int32_t y = 0; y < kHeight; ++y) {
        const uint8_t* s = source.GetScanline(y);
        auto* d = reinterpret_cast<uint32_t*>(image.scanLine(y));
        for (int32_t x = 0; x < kWidth; ++x)
            d[x] = 0xFF000000u | (uint32_t{s[3 * x + 2]} << 16) | (uint32_t{s[3 * x + 1]} << 8) | s[3 * x];
    }
    QImage target(1500, 1000, QImage::Format_RGB32);
    for (auto _ : state) {
        QPainter painter(&target);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter.drawImage(QRect(0, 0, 1500, 1000), image);
        painter.end();
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(BM_QtDrawImage)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_Blur(benchmark::State& state) {
    TIEBitmap& source = Picture();
    TIEBitmap work(kWidth, kHeight, ie24RGB);
    for (auto _ : state) {
        state.PauseTiming();
        work.Assign(&source);
        state.ResumeTiming();
        GaussianBlurArea(work, nullptr, nullptr, static_cast<double>(state.range(0)));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Blur)->Arg(5)->Arg(20)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
