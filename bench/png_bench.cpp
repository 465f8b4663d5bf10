// A 3000 x 2000 photo-like PNG (RGB, 8 bits, the component's default options) loaded and
// saved through TImvoraIO, against ImageMagick's "convert in.png out.png" as a whole process
// in the same run.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "file_bench.h"
#include "imaging/ie_bitmap.h"
#include "io/imvora_io.h"

namespace {

const auto gFiles = RegisterFileBenchmarks(".png", 3000, 2000);

}  // namespace
