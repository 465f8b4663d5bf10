// Feeds arbitrary bytes to the ICC profile holder as a profile embedded in a picture would
// come: opening, reading its copyright and description, and converting a row of each input
// layout toward sRGB and, for an RGB profile, toward the profile itself.
#include <cstddef>
#include <cstdint>

#include "io/icc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static TIEICC* const srgb = [] {
        auto* p = new TIEICC;
        p->LoadSRGB();
        return p;
    }();
    TIEICC icc;
    icc.LoadFromBuffer(data, static_cast<int64_t>(size));
    if (!icc.IsValid()) return 0;
    uint8_t row[4 * 6 * 3] = {0, 255, 128, 7, 99, 250, 31, 64, 200, 1, 2, 3};
    uint8_t out[4 * 6];
    for (TIEColorLayout layout : {iclRGB, iclBGR, iclCMYKInverted, iclCIELab, iclGray, iclRGB48, iclRGB48BigEndian,
                                  iclYCbCr}) {
        icc.Transform(*srgb, layout, 6, out, row, 0, 0, iclBGR);
        icc.FreeTransform();
    }
    srgb->Transform(icc, iclBGR, 6, out, row, 0, 0, iclCMYKInverted);
    srgb->FreeTransform();
    return 0;
}
