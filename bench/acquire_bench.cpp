// Scanning against scanimage, each pair of whole processes timed in turn: a Color scan of
// the SANE test backend's largest area (200 x 200 mm) at 300 dpi, ours through the
// component's Acquire (zt_acquire_scan) against "scanimage --format=pnm > /dev/null" with the
// same options. Both read a private SANE configuration that names only the test backend.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "bench/bench_support.h"
#include "bench/paired_bench.h"

namespace {

const std::string kAcquire = ZT_ACQUIRE;

std::string ConfigDir() {
    static const std::string dir = [] {
        const std::string d = BenchFolder() + "/sane";
        std::filesystem::create_directories(d);
        std::ofstream(d + "/dll.conf") << "test\n";
        std::ofstream(d + "/test.conf") << "test-picture \"Color pattern\"\n";
        return d;
    }();
    return dir;
}

void BM_ScanColor300DpiVsScanimage(benchmark::State& state) {
    if (!HaveProgram("scanimage --version")) {
        state.SkipWithError("scanimage is missing (Debian package sane-utils)");
        return;
    }
    const std::string env = "SANE_CONFIG_DIR=" + ConfigDir() + " ";
    RunPairedCommands(state, env + kAcquire + " test:0 300",
                      env + "scanimage -d test:0 --mode Color --resolution 300 -l 0 -t 0 -x 200 -y 200 "
                            "--format=pnm > /dev/null",
                      "scanimage");
}

}  // namespace

BENCHMARK(BM_ScanColor300DpiVsScanimage)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(6);
