// The buffered streams against the C library's buffered files: a 100 MB file read in
// 4-byte and 64 KB requests and written back the same way. The streams use the 8192-byte
// buffer of the picture readers and of the JPEG EXIF writer.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "io/ie_streams.h"
#include "platform/sysinfo.h"

namespace {

// Times four loops over one pair of temporary files. InputFile() builds the input on its first
// call and hands out its path; OutputFile() derives its path from that, so the write loops bring
// the input into being too, and TestFile's destructor removes both. Each iteration opens its file
// afresh and goes through it in requests of state.range(0) bytes, so opening and closing count in
// the time.
constexpr int64_t kFileSize = 100 * 1000 * 1000;
constexpr int32_t kStreamBuffer = 8192;

// The file to read, made once and removed when the program ends.
struct TestFile {
    // The process id in the name keeps programs running at the same time from sharing a file.
    TestFile() : name(SystemTempFolder() + "zt-io-bench-" + std::to_string(getpid()) + ".bin") {
        std::vector<uint8_t> block(1 << 20);
        for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i * 131 + 7);
        FILE* f = std::fopen(name.c_str(), "wb");
        // The last block is cut to fit: 95 blocks of 1,048,576 bytes make 99,614,720, so the 96th
        // writes 385,280.
        for (int64_t done = 0; done < kFileSize; done += static_cast<int64_t>(block.size()))
            std::fwrite(block.data(), 1, static_cast<size_t>(std::min<int64_t>(block.size(), kFileSize - done)), f);
        std::fclose(f);
    }
    ~TestFile() {
        std::remove(name.c_str());
        std::remove((name + ".out").c_str());
    }
    std::string name;
};

const std::string& InputFile() {
    static TestFile file;
    return file.name;
}

std::string OutputFile() { return InputFile() + ".out"; }

void BM_BufferedReadStream(benchmark::State& state) {
    const int64_t request = state.range(0);
    std::vector<uint8_t> buffer(static_cast<size_t>(request));
    uint64_t sum = 0;
    for (auto _ : state) {
        TIEWideFileStream file(InputFile(), 0);
        // Declared after file, so it is destroyed first, while the stream it was built on still
        // exists.
        TIEBufferedReadStream s(file, false, kStreamBuffer);
        while (s.Read(buffer.data(), request) == request) sum += buffer[0];
    }
    benchmark::DoNotOptimize(sum);
    state.SetBytesProcessed(state.iterations() * kFileSize);
}

void BM_Fread(benchmark::State& state) {
    const int64_t request = state.range(0);
    std::vector<uint8_t> buffer(static_cast<size_t>(request));
    uint64_t sum = 0;
    for (auto _ : state) {
        FILE* f = std::fopen(InputFile().c_str(), "rb");
        // The first short read ends the loop: 64 KB requests succeed 1525 times and the next gets
        // 57,600 bytes, which sum leaves out; 4-byte requests divide the size evenly and end on an
        // empty read.
        while (std::fread(buffer.data(), 1, static_cast<size_t>(request), f) == static_cast<size_t>(request))
            sum += buffer[0];
        std::fclose(f);
    }
    benchmark::DoNotOptimize(sum);
    state.SetBytesProcessed(state.iterations() * kFileSize);
}

void BM_BufferedWriteStream(benchmark::State& state) {
    const int64_t request = state.range(0);
    std::vector<uint8_t> buffer(static_cast<size_t>(request), 0x5A);
    for (auto _ : state) {
        TIEWideFileStream file(OutputFile(), ieFileCreateMode);
        TIEBufferedWriteStream s(file, kStreamBuffer);
        for (int64_t done = 0; done < kFileSize; done += request) s.Write(buffer.data(), request);
        // Sends what the buffer still holds to the file within the iteration, as fclose does in
        // BM_Fwrite.
        s.Flush();
    }
    state.SetBytesProcessed(state.iterations() * kFileSize);
}

void BM_Fwrite(benchmark::State& state) {
    const int64_t request = state.range(0);
    std::vector<uint8_t> buffer(static_cast<size_t>(request), 0x5A);
    for (auto _ : state) {
        FILE* f = std::fopen(OutputFile().c_str(), "wb");
        for (int64_t done = 0; done < kFileSize; done += request)
            std::fwrite(buffer.data(), 1, static_cast<size_t>(request), f);
        std::fclose(f);
    }
    state.SetBytesProcessed(state.iterations() * kFileSize);
}

}  // namespace

// The sizes lie on both sides of kStreamBuffer: 2048 requests of 4 bytes fill it once, while 64 KB
// is eight times its size.
BENCHMARK(BM_BufferedReadStream)->Arg(4)->Arg(64 * 1024)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Fread)->Arg(4)->Arg(64 * 1024)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BufferedWriteStream)->Arg(4)->Arg(64 * 1024)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Fwrite)->Arg(4)->Arg(64 * 1024)->Unit(benchmark::kMillisecond);
