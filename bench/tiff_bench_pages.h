// The photo-like RGB page the TIFF benchmarks code and decode.
#pragma once

#include "bench_support.h"
#include "imaging/ie_bitmap.h"
#include "tiff_strip_files.h"

// MakePhotoLikePicture's pixels as an 8-bit RGB page (red first, as TIFF stores them).
inline TStripPage PhotoLikeRgbPage(int32_t width, int32_t height) {
    const auto picture = MakePhotoLikePicture(width, height);
    TStripPage page;
    page.Width = width;
    page.Height = height;
    page.Samples = 3;
    page.Bits = 8;
    page.Photometric = 2;
    page.Pixels.resize(static_cast<size_t>(page.RowBytes()) * page.Height);
    for (int32_t y = 0; y < page.Height; ++y) {
        const uint8_t* p = picture->GetScanline(y);
        uint8_t* q = page.Pixels.data() + static_cast<size_t>(y) * page.RowBytes();
        for (int32_t x = 0; x < page.Width; ++x) {
            q[3 * x] = p[3 * x + 2];
            q[3 * x + 1] = p[3 * x + 1];
            q[3 * x + 2] = p[3 * x];
        }
    }
    return page;
}
