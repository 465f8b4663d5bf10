// The camera-RAW decoder's lossless JPEG loader on a 6000 x 4000 12-bit sensor picture
// (24 megapixels), compressed by dcmtk's "dcmcjpeg +e1" (scripts/ljpeg_fixture.py of the
// codec tests), against dcmtk's "dcmdjpeg" decoding the same stream in its DICOM file. Both
// run as whole processes (zt_raw_ljpeg beside this program), in pairs whose order
// alternates; the benchmark reports the median of the per-pair time ratios (ours /
// dcmdjpeg) and both medians. Both write the decoded samples to a file.
//
// The identification, which the format detector runs on every unknown file, is timed on a
// 50 MB file that is no RAW file: it must cost the same as on a small one.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_support.h"
#include "codecs/raw/camera_identify.h"
#include "codecs/raw/camera_state.h"
#include "paired_bench.h"
#include "platform/streams.h"

namespace {

constexpr int32_t kWidth = 6000;
constexpr int32_t kHeight = 4000;

const std::string& StreamPrefix() {
    static const std::string prefix = [] {
        const std::string p = BenchFolder() + "/sensor";
        const std::string command = std::string("/usr/bin/python3 '") + ZT_CODECS_SCRIPTS_DIR + "/ljpeg_fixture.py' '" + p +
                                    "' " + std::to_string(kWidth) + " " + std::to_string(kHeight) + " +e1";
        return std::system(command.c_str()) == 0 ? p : std::string();
    }();
    return prefix;
}

void BM_PairedLosslessJpeg24Mp_vs_dcmdjpeg(benchmark::State& state) {
    if (StreamPrefix().empty()) {
        state.SkipWithError("the stream could not be made (python3-pydicom, dcmtk)");
        return;
    }
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
    const std::string ours = "'" + self + "/zt_raw_ljpeg' '" + StreamPrefix() + ".ljpg' " + std::to_string(kWidth) + " " +
                             std::to_string(kHeight) + " '" + BenchFolder() + "/ours.raw'";
    const std::string peer = "dcmdjpeg '" + StreamPrefix() + ".dcm' '" + BenchFolder() + "/peer.dcm'";
    RunPairedCommands(state, ours, peer, "dcmdjpeg");
}
BENCHMARK(BM_PairedLosslessJpeg24Mp_vs_dcmdjpeg)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(7);

void BM_IdentifyNonRaw50MB(benchmark::State& state) {
    const std::string path = BenchFolder() + "/noraw.bin";
    {
        std::vector<uint8_t> block(1 << 20);
        uint32_t x = 25;
        for (uint8_t& b : block) b = static_cast<uint8_t>((x = x * 1103515245u + 12345u) >> 24);
        block[0] = 'Z', block[1] = 'T';
        FILE* f = std::fopen(path.c_str(), "wb");
        for (int i = 0; i < 50 && f != nullptr; ++i) std::fwrite(block.data(), 1, block.size(), f);
        if (f != nullptr) std::fclose(f);
    }
    TFileStream stream(path, fmOpenRead);
    for (auto _ : state) {
        TRawDecoderState st;
        st.input.Attach(&stream);
        st.by_extension = true;  // the file-size table too
        benchmark::DoNotOptimize(identify_camera(st));
    }
    state.counters["file_MB"] = 50;
}
BENCHMARK(BM_IdentifyNonRaw50MB)->Unit(benchmark::kMicrosecond);

}  // namespace
