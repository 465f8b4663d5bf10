// The vector drawers on a 6000 x 4000 black mask, whole processes paired and interleaved
// with ImageMagick's "convert -draw" (its own rasteriser) drawing the same figures from an
// MVG script; both read and write the same PPM files:
// - 1000 DrawAALine lines of pen width 2 against MVG lines of stroke width 2 (target: at or
//   below the peer);
// - 100 filled DrawAAEllipse ellipses of pen width 3 against MVG ellipses (target: at or
//   below the peer);
// - one DrawSmoothLine, which copies the whole picture in and out by design, against one
//   MVG line (reported without a target).
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

#include "bench_support.h"
#include "paired_bench.h"
#include "vector_figures.h"

namespace {

// The black mask as a PPM file.
const std::string& MaskPpm() {
    static const std::string path = [] {
        const std::string p = BenchFolder() + "/mask.ppm";
        std::ofstream out(p, std::ios::binary);
        out << "P6\n" << kVectorWidth << " " << kVectorHeight << "\n255\n";
        const std::string row(static_cast<size_t>(kVectorWidth) * 3, '\0');
        for (int32_t y = 0; y < kVectorHeight; ++y) out << row;
        return out ? p : std::string();
    }();
    return path;
}

std::string WriteMvg(const std::string& name, const std::string& text) {
    const std::string path = BenchFolder() + "/" + name;
    std::ofstream(path) << text;
    return path;
}

void PairedDraw(benchmark::State& state, const std::string& op, const std::string& mvg) {
    if (!HaveProgram("convert -version")) {
        state.SkipWithError("convert is not installed (Debian package imagemagick)");
        return;
    }
    const std::string in = MaskPpm();
    if (in.empty()) {
        state.SkipWithError("cannot write the mask");
        return;
    }
    // The script goes on the command line: the usual ImageMagick policy refuses "@file".
    const std::string script = WriteMvg(op + ".mvg", mvg);
    RunPairedCommands(state, std::string(ZT_VECTOR_DRIVER) + " " + op + " '" + in + "' '" + BenchFolder() + "/ours.ppm'",
                      "convert '" + in + "' -draw \"$(cat '" + script + "')\" '" + BenchFolder() + "/peer.ppm'", "convert");
}

void BM_PairedAALines(benchmark::State& state) {
    std::string mvg = "stroke white stroke-width " + std::to_string(kVectorLinePen) + " fill none\n";
    for (const auto& l : VectorLines())
        mvg += "line " + std::to_string(l[0]) + "," + std::to_string(l[1]) + " " + std::to_string(l[2]) + "," +
               std::to_string(l[3]) + "\n";
    PairedDraw(state, "lines", mvg);
}
BENCHMARK(BM_PairedAALines)->Iterations(5)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_PairedAAEllipses(benchmark::State& state) {
    std::string mvg = "stroke white stroke-width " + std::to_string(kVectorEllipsePen) + " fill white\n";
    for (const auto& e : VectorEllipses()) {
        const double cx = (e[0] + e[2]) / 2.0, cy = (e[1] + e[3]) / 2.0, rx = (e[2] - e[0]) / 2.0, ry = (e[3] - e[1]) / 2.0;
        mvg += "ellipse " + std::to_string(cx) + "," + std::to_string(cy) + " " + std::to_string(rx) + "," +
               std::to_string(ry) + " 0,360\n";
    }
    PairedDraw(state, "ellipses", mvg);
}
BENCHMARK(BM_PairedAAEllipses)->Iterations(5)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_PairedSmoothLine(benchmark::State& state) {
    PairedDraw(state, "smoothline",
               "stroke white stroke-width 5 stroke-linecap round fill none\nline 100,200 " +
                   std::to_string(kVectorWidth - 300) + "," + std::to_string(kVectorHeight - 100) + "\n");
}
BENCHMARK(BM_PairedSmoothLine)->Iterations(5)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace
