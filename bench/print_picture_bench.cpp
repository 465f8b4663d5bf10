// "Print Picture" on a 6000 x 4000 picture as whole processes, paired and interleaved with
// the peers at their default threads:
// - printing into a PDF file at 100 % with "Correct Gamma" against ImageMagick's
//   "-gamma 0.818" written as PDF; Debian's ImageMagick policy forbids writing PDF, so the
//   peer writes an uncompressed TIFF and libtiff's tiff2pdf makes the PDF of it;
// - the dialog's preview (bilinear, a tenth of each side) against "vips resize 0.1 --kernel
//   linear".
// "Multiple Copies" at 5 % is timed on its own and reported with the process's peak memory.
#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <string>

#include "bench_support.h"
#include "imaging/ie_bitmap.h"
#include "paired_bench.h"

namespace {

struct TInputs {
    std::string photo;
    bool ok = false;
};

const TInputs& Inputs() {
    static const TInputs inputs = [] {
        TInputs in;
        in.photo = BenchFolder() + "/print_photo.ppm";
        std::unique_ptr<TIEBitmap> photo = MakePhotoLikePicture(6000, 4000);
        in.ok = WritePpm(*photo, in.photo);
        return in;
    }();
    return inputs;
}

std::string Q(const std::string& path) { return "'" + path + "'"; }
std::string OutPath(const char* name) { return BenchFolder() + "/" + name; }
std::string Ours(const char* op, const char* out) {
    return std::string(ZT_PRINT_PICTURE_DRIVER) + " " + op + " " + Q(Inputs().photo) + " " + Q(OutPath(out));
}

void BM_PrintPdfWithGammaVsConvert(benchmark::State& state) {
    if (!HaveProgram("convert -version") || !HaveProgram("command -v tiff2pdf") || !Inputs().ok) {
        state.SkipWithError("ImageMagick, tiff2pdf or the input picture is missing");
        return;
    }
    RunPairedCommands(state, Ours("pdf", "ours.pdf"),
                      "convert " + Q(Inputs().photo) + " -gamma 0.818 -compress none " + Q(OutPath("peer.tif")) +
                          " && tiff2pdf -o " + Q(OutPath("peer.pdf")) + " " + Q(OutPath("peer.tif")),
                      "convert_tiff2pdf");
}
BENCHMARK(BM_PrintPdfWithGammaVsConvert)->Iterations(3)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_PrintPreviewVsVipsLinear(benchmark::State& state) {
    if (!HaveProgram("vips --version") || !Inputs().ok) {
        state.SkipWithError("vips or the input picture is missing");
        return;
    }
    RunPairedCommands(state, Ours("preview", "ours.ppm"),
                      "vips resize " + Q(Inputs().photo) + " " + Q(OutPath("peer.ppm")) + " 0.1 --kernel linear", "vips");
}
BENCHMARK(BM_PrintPreviewVsVipsLinear)->Iterations(3)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_PrintMultipleCopiesAt5Percent(benchmark::State& state) {
    if (!Inputs().ok) {
        state.SkipWithError("cannot write the input picture");
        return;
    }
    long peakKiB = 0;
    for (auto _ : state) {
        const double s = RunSeconds(Ours("copies", "copies.pdf"));
        if (s < 0) {
            state.SkipWithError("the driver failed");
            return;
        }
        state.SetIterationTime(s);
        long kib = 0;
        std::ifstream(OutPath("copies.pdf.rss")) >> kib;
        peakKiB = std::max(peakKiB, kib);
    }
    state.counters["peak_MiB"] = static_cast<double>(peakKiB) / 1024;
}
BENCHMARK(BM_PrintMultipleCopiesAt5Percent)->Iterations(3)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace
