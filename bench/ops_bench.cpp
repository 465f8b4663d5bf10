// Speed of the processing component's rotation and point operations on a 6000 x 4000
// ie24RGB picture, on one thread:
// - Rotate by 10 degrees anti-aliased with bilinear sampling, and by 90 degrees;
// - ConvertToGray, Negative and HistAutoEqualize, in place;
// - for scale, a plain copy of the picture's rows into a picture that already exists
//   (memory speed), and a copy into a new picture (TIEBitmap::Assign, allocation included).
//
// For comparison the same rotation is timed with libvips ("vips rotate", bilinear,
// VIPS_CONCURRENCY=1) when the vips program is installed. Its load and save are left out:
// the input is a memory-mapped .v file in /dev/shm, and the time of writing an image of the
// output size ("vips black", program start included) is subtracted from each rotation.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "imaging/ie_bitmap.h"
#include "imaging/imvora_proc.h"

#include "bench_support.h"

namespace {

constexpr int32_t kWidth = 6000;
constexpr int32_t kHeight = 4000;

TIEBitmap& SourcePicture() {
    static const std::unique_ptr<TIEBitmap> picture = MakePhotoLikePicture(kWidth, kHeight);
    return *picture;
}

// Row by row in storage order (the bottom row has the lowest address), the fastest way to
// copy the picture.
void CopyRows(TIEBitmap& from, TIEBitmap& to) {
    const size_t bytes = static_cast<size_t>(from.RowLength());
    for (int32_t y = from.Height() - 1; y >= 0; --y) std::memcpy(to.GetScanline(y), from.GetScanline(y), bytes);
}

// ---- scale: copies of the picture ----

void BM_PlainCopy(benchmark::State& state) {
    TIEBitmap& source = SourcePicture();
    TIEBitmap target(kWidth, kHeight, ie24RGB);
    CopyRows(source, target);  // the target's pages are touched before the timing
    for (auto _ : state) {
        CopyRows(source, target);
        benchmark::DoNotOptimize(target.GetScanline(0));
    }
    state.SetBytesProcessed(state.iterations() * int64_t{kWidth} * kHeight * 3);
}
BENCHMARK(BM_PlainCopy)->Unit(benchmark::kMillisecond);

void BM_CopyIntoNewPicture(benchmark::State& state) {
    TIEBitmap& source = SourcePicture();
    for (auto _ : state) {
        TIEBitmap target;
        target.Assign(&source);
        benchmark::DoNotOptimize(target.GetScanline(0));
    }
}
BENCHMARK(BM_CopyIntoNewPicture)->Unit(benchmark::kMillisecond);

// ---- the operations ----

void BM_Rotate(benchmark::State& state, double angle, bool antiAlias, uint8_t quality) {
    TIEBitmap& source = SourcePicture();
    TIEBitmap image;
    TImvoraProc proc;
    proc.SetAttachedIEBitmap(&image);
    for (auto _ : state) {
        state.PauseTiming();
        image.Assign(&source);
        state.ResumeTiming();
        proc.Rotate(angle, antiAlias, quality);
        benchmark::DoNotOptimize(image.GetScanline(0));
    }
}
BENCHMARK_CAPTURE(BM_Rotate, Bilinear_10, 10.0, true, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Rotate, Quarter_90, 90.0, false, 0)->Unit(benchmark::kMillisecond);

// In place on a copy of the picture that is refreshed, untimed, before every run.
template <class F>
void RunInPlace(benchmark::State& state, F operation) {
    TIEBitmap& source = SourcePicture();
    TIEBitmap image(kWidth, kHeight, ie24RGB);
    TImvoraProc proc;
    proc.SetAttachedIEBitmap(&image);
    for (auto _ : state) {
        state.PauseTiming();
        CopyRows(source, image);
        state.ResumeTiming();
        operation(proc);
        benchmark::DoNotOptimize(image.GetScanline(0));
    }
    state.SetBytesProcessed(state.iterations() * int64_t{kWidth} * kHeight * 3);
}

void BM_ConvertToGray(benchmark::State& state) {
    RunInPlace(state, [](TImvoraProc& proc) { proc.ConvertToGray(); });
}
BENCHMARK(BM_ConvertToGray)->Unit(benchmark::kMillisecond);

void BM_Negative(benchmark::State& state) {
    RunInPlace(state, [](TImvoraProc& proc) { proc.Negative(); });
}
BENCHMARK(BM_Negative)->Unit(benchmark::kMillisecond);

void BM_HistAutoEqualize(benchmark::State& state) {
    RunInPlace(state, [](TImvoraProc& proc) { proc.HistAutoEqualize(); });
}
BENCHMARK(BM_HistAutoEqualize)->Unit(benchmark::kMillisecond);

// ---- libvips for comparison ----

// One field of a vips file's header ("width", "height").
std::string VipsHeaderField(const std::string& file, const std::string& field) {
    std::string text;
    if (FILE* p = ::popen(("vipsheader -f " + field + " " + file).c_str(), "r")) {
        char buffer[64];
        while (std::fgets(buffer, sizeof buffer, p)) text += buffer;
        ::pclose(p);
    }
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

void BM_VipsRotate(benchmark::State& state, double angle) {
    const std::string source = VipsFile(SourcePicture(), "source");
    if (source.empty()) {
        state.SkipWithError("vips is not installed (Debian package libvips-tools)");
        return;
    }
    const std::string out = BenchFolder() + "/out.v";
    const std::string env = "VIPS_CONCURRENCY=1 ";
    const std::string rotate = env + "vips rotate " + source + " " + out + " " + std::to_string(angle);
    if (RunSeconds(rotate) < 0) {
        state.SkipWithError("vips failed");
        return;
    }
    const std::string black = env + "vips black " + out + " " + VipsHeaderField(out, "width") + " " +
                              VipsHeaderField(out, "height") + " --bands 3";
    for (auto _ : state) {
        const double turn = RunSeconds(rotate);
        const double save = RunSeconds(black);
        if (turn < 0 || save < 0) {
            state.SkipWithError("vips failed");
            break;
        }
        state.SetIterationTime(std::max(turn - save, 0.0));
    }
    std::remove(out.c_str());
}
BENCHMARK_CAPTURE(BM_VipsRotate, Bilinear_10, 10.0)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
