// Small pictures and outside-tool fixtures for the pixel library's tests: 24- and 32-bit
// VCL bitmaps filled from pixel lists, PGM/PPM files for netpbm, ImageMagick and python3,
// and a temporary folder per test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/sysinfo.h"
#include "platform/vcl_bitmap.h"

// A w × h bitmap of the format with every byte of pixel (x, y) from f(x, y, channel).
template <class F>
inline void FillBitmap(TBitmap& bitmap, TPixelFormat format, int32_t w, int32_t h, F f) {
    bitmap.SetPixelFormat(format);
    bitmap.SetSize(w, h);
    const int32_t bytes = TBitmap::BitsOf(format) / 8;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            for (int32_t c = 0; c < bytes; ++c) bitmap.ScanLine(y)[bytes * x + c] = static_cast<uint8_t>(f(x, y, c));
}

inline uint8_t At(const TBitmap& bitmap, int32_t x, int32_t y, int32_t channel) {
    return bitmap.ScanLine(y)[TBitmap::BitsOf(bitmap.PixelFormat()) / 8 * x + channel];
}

// The pixel bytes of the rows (no padding), for whole-picture comparisons.
inline std::vector<uint8_t> PixelBytes(const TBitmap& bitmap) {
    std::vector<uint8_t> out;
    const int32_t bytes = (bitmap.Width() * TBitmap::BitsOf(bitmap.PixelFormat()) + 7) / 8;
    for (int32_t y = 0; y < bitmap.Height(); ++y) out.insert(out.end(), bitmap.ScanLine(y), bitmap.ScanLine(y) + bytes);
    return out;
}

class TTestFolder {
public:
    TTestFolder() {
        std::string pattern = SystemTempFolder() + "zt-effects-XXXXXX";
        if (::mkdtemp(pattern.data())) fPath = pattern + "/";
    }
    ~TTestFolder() {
        std::error_code ignored;
        if (!fPath.empty()) std::filesystem::remove_all(fPath, ignored);
    }
    std::string operator/(const std::string& name) const { return fPath + name; }

private:
    std::string fPath;
};

// Runs a shell command of an outside tool; the test stops with the Debian package to
// install when the tool is missing or fails.
inline void RunTool(const std::string& tool, const std::string& package, const std::string& command) {
    ASSERT_EQ(std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()), 0)
        << tool << " is missing: install the Debian package " << package;
    ASSERT_EQ(std::system(command.c_str()), 0) << "failed: " << command;
}

// A binary PGM (channels 1) or PPM (channels 3) of 8-bit samples.
struct TPnm {
    int32_t width = 0, height = 0, channels = 0;
    std::vector<uint8_t> samples;  // row by row, red-green-blue for PPM
    uint8_t Sample(int32_t x, int32_t y, int32_t c = 0) const {
        return samples[static_cast<size_t>((static_cast<int64_t>(y) * width + x) * channels + c)];
    }
};

inline TPnm ReadPnmFile(const std::string& path) {
    TPnm pnm;
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int32_t maxval = 0;
    in >> magic >> pnm.width >> pnm.height >> maxval;
    in.get();
    pnm.channels = magic == "P6" ? 3 : magic == "P5" ? 1 : 0;
    if (!in || pnm.channels == 0 || maxval != 255) return {};
    pnm.samples.resize(static_cast<size_t>(pnm.width) * pnm.height * pnm.channels);
    in.read(reinterpret_cast<char*>(pnm.samples.data()), static_cast<std::streamsize>(pnm.samples.size()));
    if (!in) return {};
    return pnm;
}

inline void WritePnmFile(const TPnm& pnm, const std::string& path) {
    std::ofstream out(path, std::ios::binary);
    out << (pnm.channels == 3 ? "P6\n" : "P5\n") << pnm.width << " " << pnm.height << "\n255\n";
    out.write(reinterpret_cast<const char*>(pnm.samples.data()), static_cast<std::streamsize>(pnm.samples.size()));
}

// A 24-bit bitmap from a PPM (or a grey one from a PGM), and back.
inline void BitmapFromPnm(const TPnm& pnm, TBitmap& bitmap) {
    FillBitmap(bitmap, pf24bit, pnm.width, pnm.height,
               [&](int32_t x, int32_t y, int32_t c) { return pnm.channels == 3 ? pnm.Sample(x, y, 2 - c) : pnm.Sample(x, y); });
}

inline TPnm PpmFromBitmap(const TBitmap& bitmap) {
    TPnm pnm{bitmap.Width(), bitmap.Height(), 3, {}};
    for (int32_t y = 0; y < bitmap.Height(); ++y)
        for (int32_t x = 0; x < bitmap.Width(); ++x)
            for (int32_t c = 0; c < 3; ++c) pnm.samples.push_back(At(bitmap, x, y, 2 - c));
    return pnm;
}
