// Helpers of the Filters/Effects tests without a window: a busy test picture, a job over the
// whole picture, a run of the pipeline and ImageMagick as the reference.
#pragma once

#include <memory>
#include <string>

#include "commands/filter_pipeline.h"
#include "effects_test_util.h"
#include "platform/vcl_bitmap.h"

inline void Busy(TBitmap& bitmap, int32_t w, int32_t h) {
    FillBitmap(bitmap, pf24bit, w, h, [](int32_t x, int32_t y, int32_t c) {
        return (x * (37 + 11 * c) + y * (23 + 7 * c) + 13 * c + ((x ^ y) & 5) * 9) % 256;
    });
}

inline TFilterJob Job(int32_t id, const TBitmap& picture) {
    TFilterJob job;
    job.Id = id;
    job.Area = {{0, 0, picture.Width(), picture.Height()}, 1};
    job.WorkArea = {0, 0, picture.Width(), picture.Height()};
    return job;
}

using TPicture = std::unique_ptr<TBitmap>;

inline TPicture Filtered(const TBitmap& source, const TFilterJob& job) {
    auto result = std::make_unique<TBitmap>();
    RunFilter(source, job, *result);
    return result;
}
inline uint8_t At(const TPicture& bitmap, int32_t x, int32_t y, int32_t channel) { return At(*bitmap, x, y, channel); }
inline std::vector<uint8_t> PixelBytes(const TPicture& bitmap) { return PixelBytes(*bitmap); }

// Runs ImageMagick's convert on the picture with the options and reads its output back.
inline TPicture Convert(const TBitmap& input, const std::string& options) {
    TTestFolder folder;
    WritePnmFile(PpmFromBitmap(input), folder / "in.ppm");
    RunTool("convert", "imagemagick", "convert " + folder / "in.ppm" + " " + options + " " + folder / "out.ppm");
    auto out = std::make_unique<TBitmap>();
    BitmapFromPnm(ReadPnmFile(folder / "out.ppm"), *out);
    return out;
}

