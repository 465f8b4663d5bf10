// Downloads and AVI frames against the usual tools, each pair of whole processes timed
// in turn:
//   a 100 MB file from a local python3 http.server: our transfer (zt_fetch_url) against
//   "curl -s -o /dev/null";
//   frame 100 of a 1920 x 1080 MJPEG AVI: ours (zt_avi_frame) against "ffmpeg -vf
//   select=eq(n\,100) -frames:v 1 -f rawvideo -pix_fmt bgr24", both writing to /dev/null.
#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <vector>

#include "bench/bench_support.h"
#include "bench/paired_bench.h"
#include "tests/local_server.h"

namespace {

const std::string kFetchUrl = ZT_FETCH_URL;
const std::string kAviFrame = ZT_AVI_FRAME;

std::string BigFile() {
    static const std::string path = [] {
        const std::string file = BenchFolder() + "/big.bin";
        std::vector<char> block(1 << 20);
        for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 2654435761u >> 24);
        std::ofstream out(file, std::ios::binary);
        for (int i = 0; i < 100; ++i) out.write(block.data(), static_cast<std::streamsize>(block.size()));
        return file;
    }();
    return path;
}

void BM_Download100MB(benchmark::State& state) {
    if (!HaveProgram("curl --version") || !HaveProgram("python3 --version")) {
        state.SkipWithError("curl or python3 is missing");
        return;
    }
    BigFile();
    TLocalServer server(BenchFolder());
    const std::string url = "http://" + server.Address() + "/big.bin";
    RunPairedCommands(state, kFetchUrl + " " + url, "curl -s -o /dev/null " + url, "curl");
}
BENCHMARK(BM_Download100MB)->UseManualTime()->Iterations(9)->Unit(benchmark::kMillisecond);

void BM_AviFrame100(benchmark::State& state) {
    if (!HaveProgram("ffmpeg -version")) {
        state.SkipWithError("ffmpeg is missing");
        return;
    }
    const std::string file = BenchFolder() + "/hd.avi";
    if (RunSeconds("ffmpeg -v error -y -f lavfi -i testsrc=size=1920x1080:rate=25 -frames:v 120 -c:v mjpeg -q:v 3 " +
                   file) < 0) {
        state.SkipWithError("ffmpeg could not write the video");
        return;
    }
    RunPairedCommands(state, kAviFrame + " " + file + " 100 > /dev/null",
                      "ffmpeg -v error -i " + file +
                          " -vf 'select=eq(n\\,100)' -frames:v 1 -f rawvideo -pix_fmt bgr24 -y /dev/null",
                      "ffmpeg");
}
BENCHMARK(BM_AviFrame100)->UseManualTime()->Iterations(9)->Unit(benchmark::kMillisecond);

}  // namespace
