// A 6000 x 4000 24-bit BMP loaded and saved through TImvoraIO, against ImageMagick's
// "convert in.bmp out.bmp" as a whole process in the same run. The load-and-save figure is
// the one to compare with convert, which also reads and writes the file once.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "codecs/bmp.h"
#include "codecs/register_codecs.h"
#include "file_bench.h"
#include "imaging/ie_bitmap.h"
#include "io/image_pack.h"
#include "io/imvora_io.h"

namespace {

constexpr int32_t kWidth = 6000;
constexpr int32_t kHeight = 4000;

void MakeInput(const std::string& path) {
    RegisterAllCodecs();
    StartUpImagePack();
    TImvoraIO io;
    TIEBitmap* b = io.IEBitmap();
    b->Allocate(kWidth, kHeight, ie24RGB);
    for (int32_t y = 0; y < kHeight; ++y) {
        uint8_t* row = b->GetScanline(y);
        for (int32_t i = 0; i < kWidth * 3; ++i) row[i] = static_cast<uint8_t>(i * 7 + y * 3 + (i >> 5));
    }
    io.SaveToFile(path);
}

[[maybe_unused]] const auto gFiles = RegisterFileBenchmarks(".bmp", MakeInput);

}  // namespace
