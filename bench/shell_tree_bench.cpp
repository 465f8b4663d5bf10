// Expanding a folder of 5,000 sub-folders in the folder tree (its children read, each probed
// for an expander), paired with Qt's QFileSystemModel fetching the same folder until it says
// the folder is loaded. The folder is made once and kept.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEventLoop>
#include <QFileSystemModel>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "bench_support.h"
#include "browser/window/shell_tree.h"
#include "paired_bench.h"

namespace fs = std::filesystem;

namespace {

// Both timings accept a run only if they count this many folders. ManyFolders never deletes any,
// so lowering the number while keeping the name tree_5000 would leave surplus folders in place and
// make both counts fail.
constexpr int kFolders = 5000;

// QApplication keeps references to argc and argv, so they are static and live as long as it does.
// The platform variable has to be set before the constructor reads it, and a value already in the
// environment wins over "offscreen".
QApplication& App() {
    static int argc = 1;
    static char name[] = "zt_shell_tree_bench";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(argc, argv);
    return app;
}

const std::string& ManyFolders() {
    static std::once_flag made;
    static const std::string folder = BenchFolder() + "/tree_5000";
    // create_directories accepts folders that already exist, so a later run only passes over the
    // kept ones.
    std::call_once(made, [] {
        for (int i = 0; i < kFolders; ++i) fs::create_directories(folder + "/folder " + std::to_string(i));
    });
    return folder;
}

double Seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double TimeShellTree(const std::string& folder) {
    TShellTree tree;
    tree.SetRootUsePIDL(false);
    const auto start = std::chrono::steady_clock::now();
    tree.SetRootDir(folder);
    const double seconds = Seconds(start);
    // A tree with any other child count gives -1 instead of a time, so an incomplete listing can't
    // pass as a fast one.
    return tree.RootNode() && tree.RootNode()->Count() == kFolders ? seconds : -1;
}

double TimeFileSystemModel(const std::string& folder) {
    QFileSystemModel model;
    model.setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
    QEventLoop loop;
    bool loaded = false;
    // Connected before setRootPath, so the signal can't be missed. The path is compared because
    // the model may report other directories too.
    QObject::connect(&model, &QFileSystemModel::directoryLoaded, &loop, [&](const QString& path) {
        if (path == QString::fromStdString(folder)) {
            loaded = true;
            loop.quit();
        }
    });
    // Gives up after 60 seconds; loaded then stays false and the result is -1.
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    const auto start = std::chrono::steady_clock::now();
    const QModelIndex root = model.setRootPath(QString::fromStdString(folder));
    // A quit sent before exec has no effect, so entering the loop once loaded is already true
    // would wait for the timeout.
    if (!loaded) loop.exec();
    const double seconds = Seconds(start);
    return loaded && model.rowCount(root) == kFolders ? seconds : -1;
}

void BM_ExpandFiveThousandFoldersVsQFileSystemModel(benchmark::State& state) {
    App();
    const std::string folder = ManyFolders();
    RunPaired(
        state, [&] { return TimeShellTree(folder); }, [&] { return TimeFileSystemModel(folder); },
        "QFileSystemModel");
}
BENCHMARK(BM_ExpandFiveThousandFoldersVsQFileSystemModel)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

}  // namespace
