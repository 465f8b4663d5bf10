// Browsing a folder of 4000 x 3000 photo-like JPEGs without EXIF thumbnails, from the browse
// request to the loader's end of production, cache off, paired with "vipsthumbnail --size 100"
// over the same files. Reported beside it: the time to the first screenful of thumbnails
// (24) and a browse with a warm cache. ZT_BROWSE_COUNT sets the number of files (1000 by
// default; the folder is made once and kept).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>

#include "bench_support.h"
#include "browser/thumb_lists.h"
#include "browser/thumbs_loader.h"
#include "imaging/ie_bitmap.h"
#include "io/image_pack.h"
#include "thumbs_loader_host.h"
#include "io/imvora_io.h"
#include "paired_bench.h"

namespace fs = std::filesystem;

namespace {

int Count() {
    const char* text = std::getenv("ZT_BROWSE_COUNT");
    // Text that is not a number makes atoi return 0, so it falls back to 1000 just as an unset
    // variable, zero or a negative number does.
    return text && std::atoi(text) > 0 ? std::atoi(text) : 1000;
}

const std::string& PhotoFolder() {
    static std::once_flag made;
    // The count is part of the name, so folders of different sizes stay apart.
    static const std::string folder = BenchFolder() + "/browse_" + std::to_string(Count());
    std::call_once(made, [] {
        StartUpImagePack();
        fs::create_directories(folder);
        const std::string first = folder + "/photo0000.jpg";
        if (!fs::exists(first)) {
            TImvoraIO io;
            io.IEBitmap()->Assign(MakePhotoLikePicture(4000, 3000).get());
            io.SaveToFile(first);
        }
        // Only the first photo is encoded; the others are byte copies, so 1000 files cost one
        // encoding. Numbering starts at 1 because photo0000.jpg is the source, and i = 12 gives
        // photo0012.jpg.
        for (int i = 1; i < Count(); ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "/photo%04d.jpg", i);
            if (!fs::exists(folder + name)) fs::copy_file(first, folder + name);
        }
    });
    return folder;
}

// A time of -1 means that the point was not reached.
struct TBrowseTimes {
    double All = -1, FirstScreen = -1;
};

TBrowseTimes TimeBrowse(const TThumbsCacheSetup& cache) {
    TBenchLoaderHost host;
    TBrowseTimes times;
    // Started before the loader is constructed, so its set-up counts towards both times.
    const auto start = std::chrono::steady_clock::now();
    const auto since = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
    int ready = 0;
    bool finished = false;
    TThumbsLoader loader(host, cache);
    // The folder and both callbacks are set before Start, so the loader has them from its first
    // thumbnail on.
    loader.Folder = PhotoFolder();
    loader.OnThumbReady = [&](TThumbsLoader*) {
        // True exactly once, at the 24th thumbnail; a folder with fewer files leaves FirstScreen
        // at -1.
        if (++ready == 24) times.FirstScreen = since();
    };
    loader.OnFinishedLoading = [&](TThumbsLoader*) { finished = true; };
    loader.Start();
    loader.WaitFor();
    // A total is given only if the loader reported its end and every file produced a thumbnail:
    // with 1000 files, 999 ready still gives -1. The clock is read after WaitFor, so the thread's
    // wind-down is included.
    times.All = finished && ready == Count() ? since() : -1;
    return times;
}

void BM_BrowseFolderVsVipsthumbnail(benchmark::State& state) {
    if (!HaveProgram("vipsthumbnail --version")) {
        state.SkipWithError("vipsthumbnail is missing (libvips-tools)");
        return;
    }
    const std::string folder = PhotoFolder();
    const std::string out = BenchFolder() + "/browse_vips";
    fs::create_directories(out);
    // The *.jpg stands outside the quotes so that the shell expands it, while vipsthumbnail itself
    // replaces %s with each input's base name.
    const std::string peer = "vipsthumbnail --size 100 -o '" + out + "/%s.jpg' '" + folder + "'/*.jpg";
    double firstScreen = 0;
    RunPaired(
        state,
        [&] {
            const TBrowseTimes t = TimeBrowse({});
            // Overwritten on every browse, so the counter below shows the last one and not a mean.
            firstScreen = t.FirstScreen;
            return t.All;
        },
        [&] { return RunSeconds(peer); }, "vipsthumbnail");
    state.counters["first_screen_ms"] = 1000 * firstScreen;
}
BENCHMARK(BM_BrowseFolderVsVipsthumbnail)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

void BM_BrowseFolderWarmCache(benchmark::State& state) {
    TThumbsCacheSetup cache;
    cache.Active = true;
    cache.Location = BenchFolder() + "/browse_cache";
    fs::create_directories(cache.Location);
    // Not timed, and its result is ignored; the loop below checks its own browses.
    TimeBrowse(cache);  // fills the cache
    for (auto _ : state) {
        const TBrowseTimes t = TimeBrowse(cache);
        if (t.All < 0) {
            state.SkipWithError("the browse did not finish");
            return;
        }
        // Manual timing reports this value, so work in the loop outside TimeBrowse's own clock
        // does not count.
        state.SetIterationTime(t.All);
        state.counters["first_screen_ms"] = 1000 * t.FirstScreen;
    }
}
BENCHMARK(BM_BrowseFolderWarmCache)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace
