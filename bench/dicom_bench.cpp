// A 2048 x 2048 16-bit MONOCHROME2 DICOM file, native and lossless JPEG (dcmcjpeg +e1),
// loaded through TImvoraIO and written to a ".pgm" file (zt_convert beside this program;
// our writer makes 16-bit grey a 24-bit pixmap, three times the bytes) against dcm2pnm
// (dcmj2pnm, its build with the JPEG decoders, for the JPEG file) writing the same frame as
// PGM. Both run as whole processes, in pairs whose order alternates; the benchmark reports
// the median of the per-pair time ratios (ours / dcm2pnm) with both medians in
// milliseconds. In-process load times come with it.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_support.h"
#include "codecs/register_codecs.h"
#include "io/image_pack.h"
#include "io/imvora_io.h"
#include "paired_bench.h"

namespace {

constexpr int32_t kSide = 2048;

// A CT-like picture: smooth 12-bit anatomy with noise, stored in 16 bits.
bool MakeFiles(const std::string& folder) {
    std::vector<uint16_t> samples(static_cast<size_t>(kSide) * kSide);
    uint32_t noise = 12345;
    for (int32_t y = 0; y < kSide; ++y)
        for (int32_t x = 0; x < kSide; ++x) {
            noise = noise * 1664525u + 1013904223u;
            const double dx = (x - kSide / 2) / 700.0, dy = (y - kSide / 2) / 800.0;
            const double body = dx * dx + dy * dy < 1 ? 1000 + 600 * std::sin(x / 37.0) * std::cos(y / 53.0) : 0;
            samples[static_cast<size_t>(y) * kSide + x] = static_cast<uint16_t>(body + (noise >> 24) % 40);
        }
    std::ofstream(folder + "/ct.raw", std::ios::binary)
        .write(reinterpret_cast<const char*>(samples.data()), static_cast<std::streamsize>(samples.size() * 2));
    std::ofstream(folder + "/ct.dump") << "(0002,0010) UI =LittleEndianExplicit\n"
                                          "(0008,0016) UI =SecondaryCaptureImageStorage\n"
                                          "(0008,0018) UI [1.2.3.4]\n"
                                          "(0028,0002) US 1\n(0028,0004) CS [MONOCHROME2]\n"
                                          "(0028,0010) US 2048\n(0028,0011) US 2048\n"
                                          "(0028,0100) US 16\n(0028,0101) US 16\n(0028,0102) US 15\n"
                                          "(0028,0103) US 0\n(0028,1050) DS [1000]\n(0028,1051) DS [1600]\n"
                                          "(7fe0,0010) OW =ct.raw\n";
    return HaveProgram("dump2dcm --version") &&
           RunSeconds("cd '" + folder + "' && dump2dcm +E ct.dump native.dcm && dcmcjpeg +e1 native.dcm lossless.dcm") >= 0;
}

const std::string& Files() {
    static const std::string folder = [] {
        const std::string f = BenchFolder();
        return MakeFiles(f) ? f : std::string();
    }();
    return folder;
}

void BM_LoadDicom(benchmark::State& state, const std::string& name) {
    if (Files().empty()) return state.SkipWithError("dcmtk is missing: install the Debian package dcmtk");
    RegisterAllCodecs();
    StartUpImagePack();
    TImvoraIO io;
    for (auto _ : state) {
        io.LoadDicomFromFile(Files() + "/" + name);
        if (io.Aborting()) return state.SkipWithError("the load failed");
    }
}

void BM_PairedDicom(benchmark::State& state, const std::string& name, const std::string& peer) {
    if (Files().empty()) return state.SkipWithError("dcmtk is missing: install the Debian package dcmtk");
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
    const std::string in = "'" + Files() + "/" + name + "'";
    RunPairedCommands(state, "'" + self + "/zt_convert' " + in + " '" + Files() + "/ours.pgm'",
                      peer + " +Wi 1 " + in + " '" + Files() + "/peer.pgm'", "dcm2pnm");
}

[[maybe_unused]] const bool gRegistered = [] {
    for (const char* name : {"native.dcm", "lossless.dcm"}) {
        const std::string n = name;
        benchmark::RegisterBenchmark(("BM_LoadDicom/" + n).c_str(), [n](benchmark::State& s) { BM_LoadDicom(s, n); })
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("BM_PairedDicom_vs_dcm2pnm/" + n).c_str(),
                                     [n](benchmark::State& s) { BM_PairedDicom(s, n, n == "native.dcm" ? "dcm2pnm" : "dcmj2pnm"); })
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->Iterations(9);
    }
    return true;
}();

}  // namespace
