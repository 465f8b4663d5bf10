// What the fuzz targets share.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>

#include "codecs/register_codecs.h"
#include "imaging/ie_bitmap.h"
#include "io/image_pack.h"
#include "io/picture_size.h"
#include "platform/sysinfo.h"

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

// Puts every codec into the codec table and starts the image library, with pictures limited
// to 8 MB: a few bytes may declare a picture of millions of pixels, and allocating it on every
// run would leave no time for anything else.
inline void StartUpCodecsWithSmallPicturesOnce() {
    StartUpCodecsOnce();
    static const bool limited = [] {
        IESetPictureMemoryLimit(int64_t{8} << 20);
        return true;
    }();
    (void)limited;
}

// Same size and the same colour at every pixel.
inline bool SamePixels(TIEBitmap& a, TIEBitmap& b) {
    if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
    for (int32_t y = 0; y < a.Height(); ++y)
        for (int32_t x = 0; x < a.Width(); ++x)
            if (!(a.GetPixelAsRGB(x, y) == b.GetPixelAsRGB(x, y))) return false;
    return true;
}

// The two files of a project from one input: its first two bytes give the length n of the
// ".dat" index (little-endian), the next n bytes are the index and the rest is the project
// file. Both go into a folder of the process's own; returns the project file's name, or
// nothing for an input shorter than two bytes.
inline std::string WriteProjectFilesFromInput(const uint8_t* data, size_t size) {
    static const std::string folder = [] {
        std::string pattern = SystemTempFolder() + "zt-project-fuzz-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        return pattern;
    }();
    if (size < 2) return {};
    const auto write = [](const std::string& name, const uint8_t* bytes, size_t count) {
        std::ofstream out(name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(count));
    };
    const size_t indexLength = std::min<size_t>(size - 2, data[0] | (data[1] << 8));
    write(folder + "/p.dat", data + 2, indexLength);
    write(folder + "/p.zvp", data + 2 + indexLength, size - 2 - indexLength);
    return folder + "/p.zvp";
}
