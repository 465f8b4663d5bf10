// Feeds arbitrary bytes to the TIFF annotation loader as a tag 32932 block. Whatever loads
// must save, and the saved block must load back into the same marks. A few bytes of
// run-length DIB can stand for an embedded image of millions of pixels; the round trip of
// such a mark only copies pixels around, so it is checked on images up to a megapixel.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "imaging/ie_bitmap.h"
#include "io/imaging_annot.h"

constexpr int64_t kMaxRoundTripPixels = int64_t{1} << 20;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TIEImagingAnnot annot;
    annot.LoadFromBuffer(data, static_cast<int64_t>(size));
    int64_t pixels = 0;
    for (const auto& mark : annot.Objects)
        if (mark->Image) pixels += int64_t{mark->Image->Width()} * mark->Image->Height();
    if (pixels > kMaxRoundTripPixels) return 0;
    std::vector<uint8_t> saved;
    annot.SaveToBuffer(saved);
    if (saved.empty() != annot.Objects.empty()) __builtin_trap();
    TIEImagingAnnot back;
    back.LoadFromBuffer(saved.data(), static_cast<int64_t>(saved.size()));
    if (back.Objects.size() != annot.Objects.size()) __builtin_trap();
    for (size_t i = 0; i < back.Objects.size(); ++i) {
        const TIEImagingObject& a = *annot.Objects[i];
        const TIEImagingObject& b = *back.Objects[i];
        if (std::memcmp(a.Attributes, b.Attributes, sizeof a.Attributes) != 0 || a.Points != b.Points ||
            a.Text != b.Text || (a.Image == nullptr) != (b.Image == nullptr))
            __builtin_trap();
        if (a.Image && (a.Image->Width() != b.Image->Width() || a.Image->Height() != b.Image->Height()))
            __builtin_trap();
    }
    return 0;
}
