// The memory of a browse through a thumbnail cache of hostile records against a browse with a
// fresh cache: 60 photographs of 4000 x 3000 (made by cjpeg from our photo-like picture), each
// browsed by zt_browse_folder as a whole process (start, scan, every thumbnail of 100 pixels
// made and handed back, exit) with its default threads. On the hostile side every record of
// the cache holds a 209-byte arithmetic-coded JPEG (cjpeg -arithmetic of a grey square) that
// declares 2048 x 2048, with thumb size 2048; on the fresh side the cache folder is empty.
// Both sides run interleaved, the order alternating per round, a fresh copy of each cache for
// every run. Reported: the peak resident memory of each process (wait4's ru_maxrss), the
// median of the per-pair ratios (hostile / fresh), the largest thumbnail side each side got,
// the records still hostile after the hostile browse, the seconds of each side, and the
// machine's cores and load (/proc/loadavg, as uptime shows it) before and after.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "imaging/ie_bitmap.h"
#include "paired_bench.h"

namespace fs = std::filesystem;

namespace {

constexpr int kFiles = 60;

std::string Q(const std::string& s) { return "'" + s + "'"; }

struct TBrowseRun {
    bool Ok = false;
    double Seconds = 0;
    double PeakMiB = 0;
    int Made = 0, Largest = 0;
};

// One browse as a child process of its own, so that its peak memory is its alone.
TBrowseRun Browse(const std::string& folder, const std::string& cacheFolder) {
    TBrowseRun run;
    const std::string out = BenchFolder() + "/browse_output.txt";
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
        const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0) ::_exit(127);
        ::dup2(fd, 1);
        ::close(fd);
        ::execl(ZT_BROWSE_FOLDER, ZT_BROWSE_FOLDER, folder.c_str(), cacheFolder.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    if (child < 0 || ::wait4(child, &status, 0, &usage) != child) return run;
    run.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.PeakMiB = usage.ru_maxrss / 1024.0;
    std::ifstream(out) >> run.Made >> run.Largest;
    run.Ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && run.Made == kFiles;
    return run;
}

struct TFixture {
    std::string Photos, HostileCache;  // empty when they could not be made
};

// The photographs, and a cache of their records made hostile, once for the run.
const TFixture& Fixture() {
    static std::once_flag made;
    static TFixture fixture;
    std::call_once(made, [] {
        const std::string photos = BenchFolder() + "/cache_photos", ppm = BenchFolder() + "/cache_photo.ppm";
        fs::create_directories(photos);
        if (!WritePpm(*MakePhotoLikePicture(4000, 3000), ppm) ||
            std::system(("cjpeg -quality 92 " + Q(ppm) + " > " + Q(photos + "/photo00.jpg")).c_str()) != 0)
            return;
        for (int i = 1; i < kFiles; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "/photo%02d.jpg", i);
            fs::copy_file(photos + "/photo00.jpg", photos + name);
        }
        TIEBitmap grey(2048, 2048, ie24RGB);
        grey.Fill(0x808080);
        const std::string hostile = BenchFolder() + "/hostile.jpg", greyPpm = BenchFolder() + "/grey.ppm";
        if (!WritePpm(grey, greyPpm) ||
            std::system(("cjpeg -arithmetic " + Q(greyPpm) + " > " + Q(hostile)).c_str()) != 0)
            return;
        fs::remove(ppm);
        fs::remove(greyPpm);
        const std::string cache = BenchFolder() + "/hostile_cache";
        fs::create_directories(cache);
        if (!Browse(photos, cache).Ok) return;
        const std::string db = Q(cache + "/PVthumbs.db");
        std::system(("sqlite3 " + db + " \"UPDATE PVthumbs SET Thumb = readfile('" + hostile +
                     "'), ThumbSize = 2048\"").c_str());
        if (CommandOutput("sqlite3 " + db + " \"SELECT COUNT(*) FROM PVthumbs WHERE ThumbSize = 2048 AND length(Thumb) = " +
                   std::to_string(fs::file_size(hostile)) + "\"") != std::to_string(kFiles))
            return;
        fixture = {photos, cache};
    });
    return fixture;
}

void BM_BrowseHostileCacheVsFreshCachePeakMemory(benchmark::State& state) {
    if (!HaveProgram("cjpeg -version") || !HaveProgram("sqlite3 -version")) {
        state.SkipWithError("cjpeg (libjpeg-turbo-progs) or sqlite3 is missing");
        return;
    }
    const TFixture& fixture = Fixture();
    if (fixture.Photos.empty()) {
        state.SkipWithError("cannot make the photographs or the hostile cache");
        return;
    }
    const std::string loadBefore = LoadAverage();
    const std::string fresh = BenchFolder() + "/fresh_run", hostile = BenchFolder() + "/hostile_run";
    const auto browseFresh = [&] {
        fs::remove_all(fresh);
        fs::create_directories(fresh);
        return Browse(fixture.Photos, fresh);
    };
    std::string left;
    const auto browseHostile = [&] {
        fs::remove_all(hostile);
        fs::copy(fixture.HostileCache, hostile, fs::copy_options::recursive);
        const TBrowseRun run = Browse(fixture.Photos, hostile);
        left = CommandOutput("sqlite3 " + Q(hostile + "/PVthumbs.db") +
                      " 'SELECT COUNT(*) FROM PVthumbs WHERE ThumbSize = 2048'");
        return run;
    };
    std::vector<double> freshPeaks, hostilePeaks, ratios, freshSeconds, hostileSeconds;
    int largestFresh = 0, largestHostile = 0;
    bool freshFirst = true;
    for (auto _ : state) {
        TBrowseRun a, b;
        if (freshFirst) {
            a = browseFresh();
            b = browseHostile();
        } else {
            b = browseHostile();
            a = browseFresh();
        }
        freshFirst = !freshFirst;
        if (!a.Ok || !b.Ok) {
            state.SkipWithError("a browse did not give every picture its thumbnail");
            return;
        }
        freshPeaks.push_back(a.PeakMiB);
        hostilePeaks.push_back(b.PeakMiB);
        ratios.push_back(b.PeakMiB / a.PeakMiB);
        freshSeconds.push_back(a.Seconds);
        hostileSeconds.push_back(b.Seconds);
        largestFresh = std::max(largestFresh, a.Largest);
        largestHostile = std::max(largestHostile, b.Largest);
        state.SetIterationTime(b.Seconds);
    }
    state.counters["fresh_peak_MiB"] = MedianOf(freshPeaks);
    state.counters["hostile_peak_MiB"] = MedianOf(hostilePeaks);
    state.counters["peak_ratio"] = MedianOf(ratios);
    state.counters["fresh_ms"] = 1000 * MedianOf(freshSeconds);
    state.counters["hostile_ms"] = 1000 * MedianOf(hostileSeconds);
    state.counters["fresh_largest_side"] = largestFresh;
    state.counters["hostile_largest_side"] = largestHostile;
    state.counters["hostile_records_left"] = left.empty() ? -1 : std::stod(left);
    state.SetLabel(std::to_string(kFiles) + " files, default threads, machine of " +
                   std::to_string(std::thread::hardware_concurrency()) + " cores, load " + loadBefore + " -> " +
                   LoadAverage());
}
BENCHMARK(BM_BrowseHostileCacheVsFreshCachePeakMemory)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(6);

}  // namespace
