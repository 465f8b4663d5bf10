// The benchmarks every format shares: loading, saving, and loading and saving one file
// through TImvoraIO, against ImageMagick's "convert in out" as a whole process (start,
// read, write, exit). The load-and-save figure is the one to compare with convert, which
// also reads and writes the file once.
#pragma once

#include <benchmark/benchmark.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "bench_support.h"
#include "imaging/ie_bitmap.h"
#include "io/image_pack.h"
#include "io/imvora_io.h"

// The input file in the run's folder, made by makeInput on first use (which also starts
// what the program needs), and the output file beside it.
class TBenchFilePair {
public:
    TBenchFilePair(const std::string& extension, std::function<void(const std::string& path)> makeInput)
        : fInput(BenchFolder() + "/in" + extension), fOutput(BenchFolder() + "/out" + extension), fMake(std::move(makeInput)) {}
    const std::string& Input() {
        std::call_once(fMade, [this] { fMake(fInput); });
        return fInput;
    }
    const std::string& Output() {
        Input();
        return fOutput;
    }

private:
    std::string fInput, fOutput;
    std::function<void(const std::string&)> fMake;
    std::once_flag fMade;
};

// Registers the four benchmarks on the files of extension (".bmp", ".jpg", ...).
inline std::shared_ptr<TBenchFilePair> RegisterFileBenchmarks(const std::string& extension,
                                                              std::function<void(const std::string& path)> makeInput) {
    auto files = std::make_shared<TBenchFilePair>(extension, std::move(makeInput));
    benchmark::RegisterBenchmark("BM_TImvoraIOLoad", [files](benchmark::State& state) {
        const std::string file = files->Input();
        for (auto _ : state) {
            TImvoraIO io;
            io.LoadFromFile(file);
            if (io.Aborting()) state.SkipWithError("load failed");
            benchmark::DoNotOptimize(io.IEBitmap()->GetScanline(0));
        }
        state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(std::filesystem::file_size(file)));
    })->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("BM_TImvoraIOSave", [files](benchmark::State& state) {
        TImvoraIO io;
        io.LoadFromFile(files->Input());
        for (auto _ : state) {
            io.SaveToFile(files->Output());
            if (io.Aborting()) state.SkipWithError("save failed");
        }
        state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(std::filesystem::file_size(files->Output())));
    })->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("BM_TImvoraIOLoadAndSave", [files](benchmark::State& state) {
        for (auto _ : state) {
            TImvoraIO io;
            io.LoadFromFile(files->Input());
            io.SaveToFile(files->Output());
            if (io.Aborting()) state.SkipWithError("load or save failed");
        }
    })->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("BM_ImageMagickConvert", [files](benchmark::State& state) {
        const std::string command = "convert '" + files->Input() + "' '" + files->Output() + "'";
        for (auto _ : state) {
            const double seconds = RunSeconds(command);
            if (seconds < 0) state.SkipWithError("convert failed");
            state.SetIterationTime(seconds);
        }
    })->Unit(benchmark::kMillisecond)->UseManualTime();
    return files;
}

// The same on a photo-like picture of the given size saved with the format's default options.
inline std::shared_ptr<TBenchFilePair> RegisterFileBenchmarks(const std::string& extension, int32_t width,
                                                              int32_t height) {
    return RegisterFileBenchmarks(extension, [width, height](const std::string& path) {
        StartUpImagePack();
        TImvoraIO io;
        io.IEBitmap()->Assign(MakePhotoLikePicture(width, height).get());
        io.SaveToFile(path);
    });
}
