// A 2000 x 1500 photo-like JP2 (lossless, as the component writes by default) loaded and
// saved through TImvoraIO, against ImageMagick's "convert in.jp2 out.jp2" as a whole
// process in the same run. Both code through OpenJPEG, so the figures show what the
// component adds around the library.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "file_bench.h"
#include "imaging/ie_bitmap.h"
#include "io/imvora_io.h"

namespace {

constexpr int32_t kWidth = 2000;
constexpr int32_t kHeight = 1500;

[[maybe_unused]] const auto gFiles = RegisterFileBenchmarks(".jp2", kWidth, kHeight);

}  // namespace
