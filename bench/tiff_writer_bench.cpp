// The TIFF writer against libtiff's tiffcp, both as whole processes over the same input: a
// 6000 x 4000 24-bit photo-like page stored uncompressed is loaded and saved again,
// uncompressed, in LZW with the horizontal predictor and in deflate, by TImvoraIO
// ("zt_tiff_write") and by "tiffcp -c none", "-c lzw:2" and "-c zip". Each iteration runs
// both programs once, in alternating order; the counters give the medians of each side and
// of the per-pair ratio ours / tiffcp.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <mutex>
#include <string>

#include "bench_support.h"
#include "paired_bench.h"
#include "tiff_bench_pages.h"

namespace {

std::string Tool() {
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "zt_tiff_write").string();
}

const std::string& Input() {
    static std::string input;
    static std::once_flag once;
    std::call_once(once, [] {
        const std::string file = BenchFolder() + "/write_source.tif";
        if (WriteStripPage(file, PhotoLikeRgbPage(6000, 4000), 1)) input = file;
    });
    return input;
}

void PairedWrite(benchmark::State& state, const char* ours, const char* peer) {
    if (!HaveProgram("command -v tiffcp")) {
        state.SkipWithError("tiffcp is missing: install the Debian package libtiff-tools");
        return;
    }
    const std::string& input = Input();
    if (input.empty()) {
        state.SkipWithError("could not make the input file");
        return;
    }
    const std::string dir = BenchFolder();
    RunPairedCommands(state, "'" + Tool() + "' " + ours + " '" + input + "' '" + dir + "/ours_written.tif'",
                      std::string("tiffcp -c ") + peer + " '" + input + "' '" + dir + "/peer_written.tif'", "tiffcp");
}

}  // namespace

BENCHMARK_CAPTURE(PairedWrite, None6000x4000, "none", "none")
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7);
BENCHMARK_CAPTURE(PairedWrite, LzwPredictor6000x4000, "lzw", "lzw:2")
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7);
BENCHMARK_CAPTURE(PairedWrite, Deflate6000x4000, "zip", "zip")
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7);
