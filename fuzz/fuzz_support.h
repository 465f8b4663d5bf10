// What the fuzz targets share.
#pragma once

#include "codecs/register_codecs.h"
#include "imaging/ie_bitmap.h"
#include "io/image_pack.h"

// Starts the image library once per process.
inline void StartUpOnce() {
    static const bool started = [] {
        StartUpImagePack();
        return true;
    }();
    (void)started;
}

// Puts every codec into the codec table, then starts the image library, once per process.
inline void StartUpCodecsOnce() {
    static const bool started = [] {
        RegisterAllCodecs();
        StartUpImagePack();
        return true;
    }();
    (void)started;
}

// Same size and the same colour at every pixel.
inline bool SamePixels(TIEBitmap& a, TIEBitmap& b) {
    if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
    for (int32_t y = 0; y < a.Height(); ++y)
        for (int32_t x = 0; x < a.Width(); ++x)
            if (!(a.GetPixelAsRGB(x, y) == b.GetPixelAsRGB(x, y))) return false;
    return true;
}
