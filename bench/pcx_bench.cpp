// A 6000 x 4000 24-bit run-length coded PCX loaded and saved through TImvoraIO, against
// ImageMagick's "convert in.pcx out.pcx" as a whole process in the same run. The
// load-and-save figure is the one to compare with convert, which also reads and writes the
// file once.
#include <benchmark/benchmark.h>

#include "codecs/register_codecs.h"
#include "file_bench.h"

namespace {

[[maybe_unused]] const auto gFiles = [] {
    RegisterAllCodecs();
    return RegisterFileBenchmarks(".pcx", 6000, 4000);
}();

}  // namespace
