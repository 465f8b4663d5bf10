// The browser's loader over a folder of 200 photographs of 4000 x 3000 made by ImageMagick
// (quality 92, no EXIF thumbnail), cache off, as a whole process (zt_browse_folder: start,
// scan, every thumbnail of 100 pixels made and handed back, exit), paired with libvips'
// "vipsthumbnail --size 100" over the same files with its default threads. Both sides run
// interleaved, the order alternating per round; the label gives the cores and the machine's
// load before the run, since whole-process timings follow it.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include "bench_support.h"
#include "imaging/ie_bitmap.h"
#include "paired_bench.h"

namespace fs = std::filesystem;

namespace {

constexpr int kFiles = 200;

std::string Q(const std::string& s) { return "'" + s + "'"; }

// The photographs, each a different crop-free roll of one photo-like picture, so that no two
// files are the same and each holds detail everywhere. Empty when ImageMagick failed.
const std::string& PhotoFolder() {
    static std::once_flag made;
    static std::string folder = BenchFolder() + "/photos";
    std::call_once(made, [] {
        fs::create_directories(folder);
        const std::string ppm = BenchFolder() + "/photos_base.ppm";
        if (!WritePpm(*MakePhotoLikePicture(4000, 3000), ppm)) {
            folder.clear();
            return;
        }
        const std::string command = "seq 0 " + std::to_string(kFiles - 1) +
                                    " | xargs -P 3 -I N sh -c 'convert " + Q(ppm) +
                                    " -roll +$((N * 37))+$((N * 23)) -quality 92 " + Q(folder) +
                                    "/photo$(printf %03d N).jpg'";
        if (std::system(command.c_str()) != 0) folder.clear();
        std::remove(ppm.c_str());
    });
    return folder;
}

void BM_BrowseFolderProcessVsVipsthumbnail(benchmark::State& state) {
    if (!HaveProgram("vipsthumbnail --version") || !HaveProgram("convert -version")) {
        state.SkipWithError("vipsthumbnail (libvips-tools) or ImageMagick is missing");
        return;
    }
    const std::string folder = PhotoFolder();
    if (folder.empty()) {
        state.SkipWithError("cannot make the photographs");
        return;
    }
    const std::string out = BenchFolder() + "/vips_thumbs";
    fs::create_directories(out);
    const std::string loadBefore = LoadAverage();
    RunPaired(
        state, [&] { return RunSeconds(Q(ZT_BROWSE_FOLDER) + " " + Q(folder) + " >/dev/null"); },
        [&] { return RunSeconds("vipsthumbnail --size 100 -o " + Q(out + "/%s.jpg") + " " + Q(folder) + "/*.jpg"); },
        "vipsthumbnail");
    state.SetLabel(std::to_string(kFiles) + " files, vips default threads, machine of " +
                   std::to_string(std::thread::hardware_concurrency()) + " cores, load " + loadBefore + " -> " +
                   LoadAverage());
}
BENCHMARK(BM_BrowseFolderProcessVsVipsthumbnail)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(6);

}  // namespace
