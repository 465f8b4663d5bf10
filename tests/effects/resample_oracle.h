// Runs resample_light_oracle.py (the python3 transcription of the resampler, the lights and
// the edge-preserving blend) on raw pixel rows and reads the bytes it prints in hex.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "effects_test_util.h"
#include "platform/vcl_bitmap.h"

// The rows of the bitmap without padding.
inline void WriteRawRows(const TBitmap& bitmap, const std::string& path) {
    const std::vector<uint8_t> bytes = PixelBytes(bitmap);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<uint8_t> RunResampleOracle(const std::string& arguments) {
    const std::string command = "/usr/bin/python3 " ZT_EFFECTS_SCRIPTS_DIR "/resample_light_oracle.py " + arguments;
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
        if (::pclose(pipe) != 0) ADD_FAILURE() << "failed: " << command << " (python3 with numpy is needed)";
    }
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i + 1 < out.size() && out[i] != '\n'; i += 2)
        bytes.push_back(static_cast<uint8_t>(std::stoi(out.substr(i, 2), nullptr, 16)));
    return bytes;
}

// A picture whose bytes follow a fixed pseudo-random sequence, with hard edges in it.
inline void NoisyPicture(TBitmap& bitmap, TPixelFormat format, int32_t w, int32_t h, uint32_t seed) {
    uint32_t state = seed;
    FillBitmap(bitmap, format, w, h, [&](int32_t x, int32_t, int32_t) {
        state = state * 1664525u + 1013904223u;
        const uint32_t v = state >> 24;
        return x % 3 == 0 ? (v & 1 ? 255u : 0u) : v;
    });
}
