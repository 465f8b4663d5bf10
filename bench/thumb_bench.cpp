// The browser's thumbnail of a 6000 x 4000 photo-like JPEG without EXIF thumbnail made into a
// 100-pixel buffer (TThumb::LoadFromFile: a reduced decode and a resample), paired with
// "vipsthumbnail --size 100" as a whole process. Reported beside it: the same picture with
// an EXIF thumbnail (exiftool), and the thumbnail read back from the SQLite cache.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "bench_support.h"
#include "browser/thumb.h"
#include "browser/thumb_cache.h"
#include "imaging/ie_bitmap.h"
#include "io/image_pack.h"
#include "io/imvora_io.h"
#include "paired_bench.h"

namespace {

const std::string& PhotoFile() {
    static std::once_flag made;
    static const std::string path = BenchFolder() + "/photo.jpg";
    // The picture is made and saved once per process, and call_once holds any later caller until
    // the file is complete. Callers fetch the path before they start a clock, which keeps this
    // work out of the figures.
    std::call_once(made, [] {
        StartUpImagePack();
        TImvoraIO io;
        io.IEBitmap()->Assign(MakePhotoLikePicture(6000, 4000).get());
        io.SaveToFile(path);
    });
    return path;
}

// Times construction and load together, but not the destructor, which runs after the seconds are
// taken. A buffer of another width than expected gives -1 instead of a time.
double TimeThumb(const std::string& file, int expectedWidth) {
    const auto start = std::chrono::steady_clock::now();
    TThumb thumb;
    thumb.LoadFromFile(file);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return thumb.Buffer->Width() == expectedWidth ? seconds : -1;
}

void BM_ThumbLoadFromFileVsVipsthumbnail(benchmark::State& state) {
    const std::string input = PhotoFile();
    if (!HaveProgram("vipsthumbnail --version")) {
        state.SkipWithError("vipsthumbnail is missing (libvips-tools)");
        return;
    }
    // vipsthumbnail replaces %s with the input's base name, so photo.jpg becomes vips_photo.jpg in
    // the bench folder.
    const std::string peer = "vipsthumbnail --size 100 -o '" + BenchFolder() + "/vips_%s.jpg' '" + input + "'";
    RunPaired(state, [&] { return TimeThumb(input, 100); }, [&] { return RunSeconds(peer); }, "vipsthumbnail");
}
BENCHMARK(BM_ThumbLoadFromFileVsVipsthumbnail)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);

void BM_ThumbFromExifThumbnail(benchmark::State& state) {
    const std::string input = BenchFolder() + "/with_exif_thumb.jpg";
    // The prepared file is reused when it exists, so convert and exiftool are needed only the
    // first time.
    if (!std::filesystem::exists(input)) {
        std::filesystem::copy_file(PhotoFile(), input);
        const std::string small = BenchFolder() + "/small.jpg";
        // The "!" makes convert use exactly 160x107 whatever the aspect ratio; 6000 x 4000 at 160
        // wide would be 106.67 high. "<=" makes exiftool take the tag's value from the named file,
        // and the quotes keep the shell from treating "<" as a redirection. The && makes a failure
        // of either program show in the exit status.
        if (std::system(("convert '" + PhotoFile() + "' -resize 160x107! '" + small + "' && exiftool -q -overwrite_original '-ThumbnailImage<=" + small + "' '" + input + "'").c_str()) != 0) {
            state.SkipWithError("convert or exiftool failed");
            return;
        }
    }
    for (auto _ : state) {
        const double seconds = TimeThumb(input, 100);
        if (seconds < 0) state.SkipWithError("no thumbnail");
        state.SetIterationTime(seconds);
    }
}
BENCHMARK(BM_ThumbFromExifThumbnail)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_ThumbFromCache(benchmark::State& state) {
    const std::string input = PhotoFile();
    TThumbCache cache;
    // The location has to be set before Activate, which opens the cache there.
    cache.DBLocation = BenchFolder();
    if (!cache.Activate()) {
        state.SkipWithError("no cache");
        return;
    }
    TThumbEx first;
    // This load stays outside the loop, so the cost of making the thumbnail for the first time is
    // not measured and the loop times reading it back.
    cache.LoadThumb(first, input);
    for (auto _ : state) {
        // A new object each time means a width of 100 can only come from this iteration's load,
        // not from a buffer left by the one before.
        TThumbEx thumb;
        cache.LoadThumb(thumb, input);
        if (thumb.Buffer->Width() != 100) state.SkipWithError("no thumbnail");
    }
}
BENCHMARK(BM_ThumbFromCache)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
