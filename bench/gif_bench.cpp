// The GIF image library against peer tools, each side a whole process, run in pairs that
// alternate which side goes first; the figure to read is the median of the per-pair ratios
// (ours / peer):
//   load and save of a 4000 x 3000 256-colour GIF   vs  convert in.gif out.gif
//   decoding the same file                          vs  giftopnm in.gif > /dev/null
//   reducing a 6000 x 4000 photo (method 7, Floyd-Steinberg, 256 colours)
//                                                   vs  convert in.ppm -dither FloydSteinberg -colors 256 out.gif
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "bench_support.h"
#include "paired_bench.h"
#include "imaging/ie_bitmap.h"

namespace {

std::string ToolPath() {
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "zt_gif_tool").string();
}

std::string Quote(const std::string& s) { return "'" + s + "'"; }

const std::string& PhotoPpm() {
    static std::once_flag made;
    static const std::string path = BenchFolder() + "/photo.ppm";
    std::call_once(made, [] { WritePpm(*MakePhotoLikePicture(6000, 4000), path); });
    return path;
}

const std::string& Gif256() {
    static std::once_flag made;
    static const std::string path = BenchFolder() + "/in.gif";
    std::call_once(made, [] {
        const std::string ppm = BenchFolder() + "/gif-source.ppm";
        WritePpm(*MakePhotoLikePicture(4000, 3000), ppm);
        RunSeconds("convert " + Quote(ppm) + " -colors 256 " + Quote(path));
    });
    return path;
}

void Paired(benchmark::State& state, const std::string& ours, const std::string& peer) {
    RunPairedCommands(state, ours, peer, "peer");
}

void BM_GifLoadSaveVsConvert(benchmark::State& state) {
    const std::string in = Gif256(), out = BenchFolder() + "/out.gif";
    Paired(state, Quote(ToolPath()) + " loadsave " + Quote(in) + " " + Quote(out),
           "convert " + Quote(in) + " " + Quote(BenchFolder() + "/peer.gif"));
}

void BM_GifDecodeVsGiftopnm(benchmark::State& state) {
    const std::string in = Gif256();
    Paired(state, Quote(ToolPath()) + " decode " + Quote(in), "giftopnm " + Quote(in) + " > /dev/null");
}

void BM_GifReduceVsConvert(benchmark::State& state) {
    const std::string in = PhotoPpm();
    Paired(state, Quote(ToolPath()) + " reduce " + Quote(in) + " " + Quote(BenchFolder() + "/reduced.gif"),
           "convert " + Quote(in) + " -dither FloydSteinberg -colors 256 " + Quote(BenchFolder() + "/peer-reduced.gif"));
}

}  // namespace

BENCHMARK(BM_GifLoadSaveVsConvert)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(6);
BENCHMARK(BM_GifDecodeVsGiftopnm)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(6);
BENCHMARK(BM_GifReduceVsConvert)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(4);
