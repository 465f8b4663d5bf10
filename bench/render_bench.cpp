// Drawing and blurring a 6000 x 4000 ie24RGB picture, each beside the reference it must not
// be slower than, measured in the same run:
// - RenderToCanvas scaled to 1500 x 1000 onto a Qt image (nearest pixel) against Qt's own
//   QPainter::drawImage of the same picture (as an RGB32 QImage, Qt's fastest source) to the
//   same size with smooth scaling off;
// - Blur with radius 5 and 20, single-threaded, against libvips' "vips gaussblur" with the
//   same sigma and VIPS_CONCURRENCY=1. vips runs as a program on a picture in its own ".v"
//   format; its time is the run of gaussblur minus the run of "vips copy" between the same
//   files, so that loading, saving and start-up are excluded.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>

#include <stdlib.h>

#include "imaging/blur.h"
#include "imaging/ie_bitmap.h"
#include "imaging/render.h"
#include "imaging/resample.h"

namespace {

constexpr int32_t kWidth = 6000;
constexpr int32_t kHeight = 4000;

// A picture with detail everywhere (so that no path can take shortcuts on flat areas).
void FillPicture(TIEBitmap& b) {
    uint32_t seed = 12345;
    for (int32_t y = 0; y < kHeight; ++y) {
        uint8_t* row = b.GetScanline(y);
        for (int32_t x = 0; x < kWidth; ++x) {
            seed = seed * 1664525u + 1013904223u;
            row[3 * x] = static_cast<uint8_t>((x + (seed >> 28)) & 255);
            row[3 * x + 1] = static_cast<uint8_t>((y * 3 + (seed >> 24)) & 255);
            row[3 * x + 2] = static_cast<uint8_t>(seed >> 16);
        }
    }
}

TIEBitmap& Picture() {
    static std::unique_ptr<TIEBitmap> picture = [] {
        auto b = std::make_unique<TIEBitmap>(kWidth, kHeight, ie24RGB);
        FillPicture(*b);
        return b;
    }();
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

// A folder of this run for the vips files (three of 72 MB), removed at exit.
struct TRunFolder {
    std::string path;
    TRunFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "zt-render-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data())) path = pattern;
    }
    ~TRunFolder() {
        std::error_code ignored;
        if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }
};

// The picture in vips' own ".v" format, made by "vips copy" from a PPM file.
std::string VipsPicture() {
    static TRunFolder run;
    static const std::string path = [] {
        const std::string folder = run.path;
        const std::string ppm = folder + "/picture.ppm", v = folder + "/picture.v";
        std::ofstream out(ppm, std::ios::binary);
        out << "P6\n" << kWidth << " " << kHeight << "\n255\n";
        TIEBitmap& b = Picture();
        std::string line(static_cast<size_t>(kWidth) * 3, '\0');
        for (int32_t y = 0; y < kHeight; ++y) {
            const uint8_t* s = b.GetScanline(y);
            for (int32_t x = 0; x < kWidth; ++x) {
                line[3 * x] = static_cast<char>(s[3 * x + 2]);
                line[3 * x + 1] = static_cast<char>(s[3 * x + 1]);
                line[3 * x + 2] = static_cast<char>(s[3 * x]);
            }
            out.write(line.data(), static_cast<std::streamsize>(line.size()));
        }
        out.close();
        std::system(("vips copy '" + ppm + "' '" + v + "'").c_str());
        return v;
    }();
    return path;
}

double SecondsOf(const std::string& command) {
    const auto start = std::chrono::steady_clock::now();
    const int status = std::system(command.c_str());
    const auto end = std::chrono::steady_clock::now();
    if (status != 0) return -1;
    return std::chrono::duration<double>(end - start).count();
}

void BM_VipsGaussblur(benchmark::State& state) {
    const std::string in = VipsPicture();
    const std::string out = std::filesystem::path(in).parent_path() / "out.v";
    const std::string env = "VIPS_CONCURRENCY=1 ";
    const std::string sigma = std::to_string(state.range(0));
    for (auto _ : state) {
        const double blur = SecondsOf(env + "vips gaussblur '" + in + "' '" + out + "' " + sigma);
        const double copy = SecondsOf(env + "vips copy '" + in + "' '" + out + "'");
        if (blur < 0 || copy < 0) {
            state.SkipWithError("vips (libvips-tools) is not installed");
            break;
        }
        state.SetIterationTime(std::max(blur - copy, 0.0));
    }
}
BENCHMARK(BM_VipsGaussblur)->Arg(5)->Arg(20)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
