// Saving and loading a 30 MB objects collection beside writing and reading the same bytes
// with plain file calls, in the same run. The ratio should stay within 1.3.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "editing/multi_pics_format.h"
#include "paired_bench.h"

namespace {

// Compares a save and reload of one in-memory collection with a raw write and read of as many
// object bytes. The collection is filled once, before any timing; timeOurs and timePlain each make
// a full round trip through a temporary file of their own and return its seconds, or -1.0 when a
// check fails. RunPaired gets both, and the files are removed after it returns.
constexpr int kObjects = 30;
constexpr int kObjectBytes = 1'000'000;

double Seconds(const std::chrono::steady_clock::time_point& start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_SaveAndLoadCollection(benchmark::State& state) {
    const auto folder = std::filesystem::temp_directory_path();
    const std::string ours = (folder / "zt_bench_objects.ocf").string(), plain = (folder / "zt_bench_plain.bin").string();
    TMultiPicsFormatHandler source(TMultiPicsFormatHandler::kRepositoryDescription, 1, 0);
    TPicBlock block;
    std::vector<uint8_t> bytes(kObjectBytes, 0x5a);
    block.Data.WriteBuffer(bytes.data(), kObjectBytes);
    for (int i = 0; i < kObjects; ++i) source.AddBlock(block);

    const auto timeOurs = [&] {
        const auto start = std::chrono::steady_clock::now();
        source.SaveToFile(ours);
        // A fresh handler, so that Count() tells what came from the file and not what source
        // holds.
        TMultiPicsFormatHandler loaded(TMultiPicsFormatHandler::kRepositoryDescription, 1, 0);
        if (!loaded.LoadFromFile(ours) || loaded.Count() != kObjects) return -1.0;
        // The clock is read before loaded is destroyed, so freeing it is not counted; timePlain
        // leaves out freeing its vectors likewise.
        return Seconds(start);
    };
    const auto timePlain = [&] {
        const auto start = std::chrono::steady_clock::now();
        std::FILE* out = std::fopen(plain.c_str(), "wb");
        if (!out) return -1.0;
        for (int i = 0; i < kObjects; ++i) std::fwrite(bytes.data(), 1, bytes.size(), out);
        std::fclose(out);
        std::FILE* in = std::fopen(plain.c_str(), "rb");
        if (!in) return -1.0;
        std::vector<std::vector<uint8_t>> read(kObjects, std::vector<uint8_t>(kObjectBytes));
        bool complete = true;
        // After one short read the && skips the remaining reads, and the run returns -1.0 once the
        // file is closed.
        for (auto& object : read) complete = complete && std::fread(object.data(), 1, object.size(), in) == object.size();
        std::fclose(in);
        return complete ? Seconds(start) : -1.0;
    };
    RunPaired(state, timeOurs, timePlain, "plain");
    std::filesystem::remove(ours);
    std::filesystem::remove(plain);
}
BENCHMARK(BM_SaveAndLoadCollection)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
