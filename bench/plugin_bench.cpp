// A filter plug-in run on a 6000 x 4000 photo as a whole process (read, filter through the
// host, write), paired and interleaved with "vips invert" at its default threads: the test
// plug-in inverting the three planes in one request. Requests of 256 rows and a run weighted
// by a mask (as on a layer) are reported beside it against the same peer.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench_support.h"
#include "imaging/ie_bitmap.h"
#include "paired_bench.h"

namespace {

const std::string& Photo() {
    static const std::string path = [] {
        const std::string p = BenchFolder() + "/plugin_photo.ppm";
        std::unique_ptr<TIEBitmap> photo = MakePhotoLikePicture(6000, 4000);
        return WritePpm(*photo, p) ? p : std::string();
    }();
    return path;
}

std::string Q(const std::string& path) { return "'" + path + "'"; }

void PluginAgainstVips(benchmark::State& state, const char* mode) {
    if (!HaveProgram("vips --version")) {
        state.SkipWithError("vips is not installed (Debian package libvips-tools)");
        return;
    }
    if (Photo().empty()) {
        state.SkipWithError("cannot write the input picture");
        return;
    }
    RunPairedCommands(state,
                      std::string(ZT_PLUGIN_DRIVER) + " " + mode + " " + Q(ZT_TEST_FILTER_PLUGIN) + " " + Q(Photo()) +
                          " " + Q(BenchFolder() + "/plugin_ours.ppm"),
                      "vips invert " + Q(Photo()) + " " + Q(BenchFolder() + "/plugin_peer.ppm"), "vips");
}

void BM_PluginInvertWhole(benchmark::State& state) { PluginAgainstVips(state, "whole"); }
BENCHMARK(BM_PluginInvertWhole)->Iterations(7)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_PluginInvertBands256(benchmark::State& state) { PluginAgainstVips(state, "bands"); }
BENCHMARK(BM_PluginInvertBands256)->Iterations(5)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_PluginInvertMasked(benchmark::State& state) { PluginAgainstVips(state, "masked"); }
BENCHMARK(BM_PluginInvertMasked)->Iterations(5)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace
