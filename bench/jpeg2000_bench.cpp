// A 2000 x 1500 photo-like JP2 (lossless, as the component writes by default) loaded and
// saved through TImvoraIO, against ImageMagick's "convert in.jp2 out.jp2" as a whole
// process in the same run. Both code through OpenJPEG, so the figures show what the
// component adds around the library.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "bench_support.h"
#include "file_bench.h"
#include "imaging/ie_bitmap.h"
#include "io/image_pack.h"
#include "io/imvora_io.h"

namespace {

constexpr int32_t kWidth = 2000;
constexpr int32_t kHeight = 1500;

void MakeInput(const std::string& path) {
    StartUpImagePack();
    TImvoraIO io;
    io.IEBitmap()->Assign(MakePhotoLikePicture(kWidth, kHeight).get());
    io.SaveToFile(path);
}

[[maybe_unused]] const auto gFiles = RegisterFileBenchmarks(".jp2", MakeInput);

}  // namespace
