// The TIFF reader against libtiff's tiffcp, both as whole processes over the same file: our
// reader decodes the first page of a 6000 x 4000 24-bit picture into memory, tiffcp copies it
// uncompressed ("tiffcp -c none"). The page is stored uncompressed, in LZW with the
// horizontal predictor and in deflate. Each iteration runs both programs once, in
// alternating order; the counters give the medians of each side and of the per-pair ratio
// ours / tiffcp.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <mutex>
#include <string>

#include "bench_support.h"
#include "paired_bench.h"
#include "tiff_bench_pages.h"

namespace {

std::string Tool() {
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "zt_tiff_read").string();
}

struct TInputs {
    std::string none, lzw, deflate;
    bool ok = false;
};

const TInputs& Inputs() {
    static TInputs in;
    static std::once_flag once;
    std::call_once(once, [] {
        const std::string dir = BenchFolder();
        in.none = dir + "/read_none.tif";
        in.lzw = dir + "/read_lzw.tif";
        in.deflate = dir + "/read_deflate.tif";
        const TStripPage page = PhotoLikeRgbPage(6000, 4000);
        in.ok = WriteStripPage(in.none, page, 1) &&
                RunSeconds("tiffcp -c lzw:2 '" + in.none + "' '" + in.lzw + "'") >= 0 &&
                RunSeconds("tiffcp -c zip '" + in.none + "' '" + in.deflate + "'") >= 0;
    });
    return in;
}

void PairedRead(benchmark::State& state, std::string TInputs::*input) {
    if (!HaveProgram("command -v tiffcp")) {
        state.SkipWithError("tiffcp is missing: install the Debian package libtiff-tools");
        return;
    }
    const TInputs& in = Inputs();
    if (!in.ok) {
        state.SkipWithError("could not make the input files");
        return;
    }
    const std::string source = in.*input;
    const std::string ours = "'" + Tool() + "' '" + source + "'";
    const std::string peer = "tiffcp -c none '" + source + "' '" + BenchFolder() + "/peer_read.tif'";
    RunPairedCommands(state, ours, peer, "tiffcp");
}

}  // namespace

BENCHMARK_CAPTURE(PairedRead, None6000x4000, &TInputs::none)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7);
BENCHMARK_CAPTURE(PairedRead, LzwPredictor6000x4000, &TInputs::lzw)
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7);
BENCHMARK_CAPTURE(PairedRead, Deflate6000x4000, &TInputs::deflate)
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7);
