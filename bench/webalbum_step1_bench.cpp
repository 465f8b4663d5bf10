// Step 1 of the web album builder with a folder of 1,000 pictures: choosing the folder until
// its list is filled and every file is ticked (the thumbnail browser reads the folder on its
// own thread), then importing the ticked files until the grid holds a row per picture.
// Reported beside the thumbnail browser's benchmarks; there is no peer.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QListWidget>
#include <QTableWidget>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>

#include "bench_support.h"
#include "browser/window/shell_tree.h"
#include "codecs/register_codecs.h"
#include "io/image_pack.h"
#include "platform/vcl_bitmap.h"
#include "webalbum/window/web_gallery_frame.h"

namespace fs = std::filesystem;

namespace {

constexpr int kPictures = 1000;

QApplication& App() {
    // QApplication keeps a reference to argc and uses argv for as long as it lives, so both are
    // static like the application itself.
    static int argc = 1;
    static char name[] = "zt_webalbum_step1_bench";
    static char* argv[] = {name, nullptr};
    // Qt picks its platform plugin while QApplication is constructed, so the default has to be set
    // before that; a value already in the environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(argc, argv);
    static std::once_flag codecs;
    std::call_once(codecs, [] {
        RegisterAllCodecs();
        StartUpImagePack();
    });
    return app;
}

// 1,000 small photos (one picture under every name), made once and kept.
const std::string& Pictures() {
    static std::once_flag made;
    static const std::string folder = BenchFolder() + "/album_1000/";
    std::call_once(made, [] {
        fs::create_directories(folder);
        TBitmap b;
        b.SetPixelFormat(pf24bit);
        b.SetSize(160, 120);
        for (int32_t y = 0; y < 120; ++y)
            for (int32_t x = 0; x < 160; ++x) {
                uint8_t* p = b.ScanLine(y) + 3 * x;
                // The casts keep the low byte, so the third sample wraps: at x = 159, y = 119 the
                // sum 278 is stored as 22.
                p[0] = static_cast<uint8_t>(x), p[1] = static_cast<uint8_t>(y), p[2] = static_cast<uint8_t>(x + y);
            }
        b.SaveToFile(folder + "photo 0000.bmp");
        // Starts at 1 because photo 0000 is the source of the copies. Files left by an earlier run
        // are overwritten; without that option copy_file would throw on them.
        for (int i = 1; i < kPictures; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "photo %04d.bmp", i);
            fs::copy_file(folder + "photo 0000.bmp", folder + name, fs::copy_options::overwrite_existing);
        }
    });
    return folder;
}

template <typename F>
bool WaitFor(F done, int ms = 60000) {
    // Pumps this thread's event loop instead of sleeping, so queued events and timers still run
    // while it waits. The condition is tested once more after the loop, so a result that arrives
    // with the last events still counts at the deadline.
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

double Seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_WebAlbumStep1ListAndImport1000(benchmark::State& state) {
    App();
    const std::string& folder = Pictures();
    const std::string temp = BenchFolder() + "/album_temp/";
    fs::create_directories(temp);
    double listed = 0, imported = 0;
    int runs = 0;
    for (auto _ : state) {
        // A new frame per iteration makes each run start from an unfilled list. Building and
        // showing it happens before the clock starts.
        TWebGalleryFrame frame;
        frame.Wizard.TempFolder = temp;
        frame.resize(664, 557);
        frame.show();
        QApplication::processEvents();
        const auto start = std::chrono::steady_clock::now();
        frame.ShellTree1->SetPath(folder);
        frame.BrowseCurrentFolder(frame.ShellTree1);
        // Rows and ticks are both awaited, since the import below works on the ticked files.
        if (!WaitFor([&] { return frame.ListBox_ViewFiles->count() == kPictures && frame.CheckedCount == kPictures; })) {
            state.SkipWithError("the list was not filled");
            return;
        }
        const double list = Seconds(start);
        const auto importStart = std::chrono::steady_clock::now();
        frame.ImportCheckedFiles();
        // Events queued by the import are handled before the clock is read, so their cost counts
        // as import time.
        QApplication::processEvents();
        const double import = Seconds(importStart);
        if (frame.StringGrid1->rowCount() != kPictures) {
            state.SkipWithError("not every picture was imported");
            return;
        }
        state.SetIterationTime(list + import);
        listed += list, imported += import, ++runs;
    }
    // Means over the finished runs: list times of 0.1, 0.2 and 0.3 s give 1000 * 0.6 / 3 = 200 ms.
    // Failed runs return earlier and never reach this division.
    state.counters["list_ms"] = 1000 * listed / runs;
    state.counters["import_ms"] = 1000 * imported / runs;
}
BENCHMARK(BM_WebAlbumStep1ListAndImport1000)->Iterations(3)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace
