// A 3000 x 2000 photo-like PNG (RGB, 8 bits, the component's default options) loaded and
// saved through TImvoraIO, against ImageMagick's "convert in.png out.png" as a whole process
// in the same run.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "bench_support.h"
#include "file_bench.h"
#include "imaging/ie_bitmap.h"
#include "io/image_pack.h"
#include "io/imvora_io.h"

namespace {

void MakeInput(const std::string& path) {
    StartUpImagePack();
    TImvoraIO io;
    io.IEBitmap()->Assign(MakePhotoLikePicture(3000, 2000).get());
    io.SaveToFile(path);
}

const auto gFiles = RegisterFileBenchmarks(".png", MakeInput);

}  // namespace
