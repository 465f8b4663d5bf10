// The TIFF LZW and Group 4 coders against libtiff's tiffcp, both as whole processes doing
// the same conversion of one page: LZW decode (-c none from an LZW file) and encode (-c lzw
// from an uncompressed one) of a 6000 x 4000 24-bit picture, Group 4 decode and encode of a
// 5000 x 7000 fax page. Each iteration runs both programs once, in alternating order; the
// counters give the medians of each side and of the per-pair ratio ours / tiffcp.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "bench_support.h"
#include "paired_bench.h"
#include "imaging/ie_bitmap.h"
#include "tiff_bench_pages.h"

namespace {

std::string Tool() {
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "zt_tiff_convert").string();
}

// The inputs: uncompressed pages written by us, the coded ones made by tiffcp.
struct TInputs {
    std::string rgb, rgbLzw, fax, faxG4;
    bool ok = false;
};

const TInputs& Inputs() {
    static TInputs in;
    static std::once_flag once;
    std::call_once(once, [] {
        const std::string dir = BenchFolder();
        in.rgb = dir + "/rgb.tif";
        in.rgbLzw = dir + "/rgb_lzw.tif";
        in.fax = dir + "/fax.tif";
        in.faxG4 = dir + "/fax_g4.tif";
        const TStripPage rgb = PhotoLikeRgbPage(6000, 4000);
        // A fax-like page: text-sized runs, most rows close to the one above.
        TStripPage fax;
        fax.Width = 5000;
        fax.Height = 7000;
        fax.Samples = 1;
        fax.Bits = 1;
        fax.Photometric = 0;
        fax.Pixels.assign(static_cast<size_t>(fax.RowBytes()) * fax.Height, 0);
        std::mt19937 rng(1);
        for (int32_t y = 0; y < fax.Height; ++y) {
            uint8_t* row = fax.Pixels.data() + static_cast<size_t>(y) * fax.RowBytes();
            if (y % 40 >= 30) continue;  // white space between lines of text
            if (y % 40 != 0 && rng() % 4 != 0) {
                std::copy(row - fax.RowBytes(), row, row);
                continue;
            }
            int32_t x = 200;
            while (x < fax.Width - 200) {
                const int32_t white = 1 + static_cast<int32_t>(rng() % 30), black = 1 + static_cast<int32_t>(rng() % 6);
                x += white;
                for (int32_t i = x; i < std::min(x + black, fax.Width); ++i) row[i / 8] |= static_cast<uint8_t>(0x80 >> (i % 8));
                x += black;
            }
        }
        in.ok = WriteStripPage(in.rgb, rgb, 1) && WriteStripPage(in.fax, fax, 1) &&
                RunSeconds("tiffcp -c lzw '" + in.rgb + "' '" + in.rgbLzw + "'") >= 0 &&
                RunSeconds("tiffcp -c g4 '" + in.fax + "' '" + in.faxG4 + "'") >= 0;
    });
    return in;
}

void PairedConversion(benchmark::State& state, const std::string& mode, std::string TInputs::*input) {
    if (!HaveProgram("tiffcp -h") && !HaveProgram("command -v tiffcp")) {
        state.SkipWithError("tiffcp is missing: install the Debian package libtiff-tools");
        return;
    }
    const TInputs& in = Inputs();
    if (!in.ok) {
        state.SkipWithError("could not make the input files");
        return;
    }
    const std::string source = in.*input;
    const std::string ours = "'" + Tool() + "' " + mode + " '" + source + "' '" + BenchFolder() + "/ours.tif'";
    const std::string peer = "tiffcp -c " + mode + " '" + source + "' '" + BenchFolder() + "/peer.tif'";
    RunPairedCommands(state, ours, peer, "tiffcp");
}

}  // namespace

BENCHMARK_CAPTURE(PairedConversion, LzwDecode6000x4000, "none", &TInputs::rgbLzw)
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7);
BENCHMARK_CAPTURE(PairedConversion, LzwEncode6000x4000, "lzw", &TInputs::rgb)
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7);
BENCHMARK_CAPTURE(PairedConversion, G4Decode5000x7000, "none", &TInputs::faxG4)
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7);
BENCHMARK_CAPTURE(PairedConversion, G4Encode5000x7000, "g4", &TInputs::fax)
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7);
