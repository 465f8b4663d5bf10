// Raw PBM, PGM and PPM files for comparisons with netpbm's tools: pictures are written
// from ie1g (P4), ie8g (P5) and ie24RGB (P6) and read back into the same formats.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "imaging/ie_bitmap.h"
#include "tests/test_tools.h"

// Carries pictures to netpbm's tools and back: WritePnm stores the input, RunNetpbm turns it into
// an output file, and ReadPnm loads that for comparison. Both directions convert between the
// layouts, inverting 1-bit pixels and swapping blue and red, so a picture written and read back
// keeps its pixels. Failures come back as false or a null pointer, which the caller has to check
// before using the result.
inline bool WritePnm(TIEBitmap& bitmap, const std::string& path) {
    std::ofstream out(path, std::ios::binary);
    const int32_t w = bitmap.Width(), h = bitmap.Height();
    switch (bitmap.PixelFormat()) {
    case ie1g: out << "P4\n" << w << " " << h << "\n"; break;
    case ie8g: out << "P5\n" << w << " " << h << "\n255\n"; break;
    case ie24RGB: out << "P6\n" << w << " " << h << "\n255\n"; break;
    // The stream has already created or emptied the file at this point.
    default: return false;
    }
    // Writes only the bytes that hold pixels, because raw PNM rows have no alignment padding: 10
    // pixels take 2 bytes in P4 and 30 in P6.
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* row = bitmap.GetScanline(y);
        switch (bitmap.PixelFormat()) {
        case ie1g:
            // PBM marks black with 1; the picture marks white.
            for (int32_t i = 0; i < (w + 7) / 8; ++i) out.put(static_cast<char>(~row[i]));
            break;
        case ie8g: out.write(reinterpret_cast<const char*>(row), w); break;
        default:
            for (int32_t x = 0; x < w; ++x) {
                out.put(static_cast<char>(row[3 * x + 2]));
                out.put(static_cast<char>(row[3 * x + 1]));
                out.put(static_cast<char>(row[3 * x]));
            }
        }
    }
    // Stream errors persist, so this one test also covers a failed open.
    return static_cast<bool>(out);
}

inline std::unique_ptr<TIEBitmap> ReadPnm(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    // P4 has no maximum value in its header; the initial 1 lets it pass the check below.
    int32_t w = 0, h = 0, maxval = 1;
    in >> magic >> w >> h;
    if (magic != "P4") in >> maxval;
    // Takes exactly one whitespace byte. Skipping more could swallow pixel bytes that happen to
    // equal a space or newline.
    in.get();
    // A "#" comment where a number is expected fails the extraction and ends here as well.
    if (!in || w <= 0 || h <= 0 || maxval != (magic == "P4" ? 1 : 255)) return nullptr;
    const TIEPixelKind kind = magic == "P4" ? ie1g : magic == "P5" ? ie8g : magic == "P6" ? ie24RGB : ieNoPixels;
    if (kind == ieNoPixels) return nullptr;
    auto bitmap = std::make_unique<TIEBitmap>(w, h, kind);
    std::vector<char> buffer(static_cast<size_t>(w) * 3 + 8);
    for (int32_t y = 0; y < h; ++y) {
        uint8_t* row = bitmap->GetScanline(y);
        if (kind == ie1g) {
            in.read(buffer.data(), (w + 7) / 8);
            for (int32_t i = 0; i < (w + 7) / 8; ++i) row[i] = static_cast<uint8_t>(~buffer[static_cast<size_t>(i)]);
        } else if (kind == ie8g) {
            in.read(reinterpret_cast<char*>(row), w);
        } else {
            in.read(buffer.data(), static_cast<std::streamsize>(w) * 3);
            for (int32_t x = 0; x < w; ++x) {
                row[3 * x + 2] = static_cast<uint8_t>(buffer[static_cast<size_t>(3 * x)]);
                row[3 * x + 1] = static_cast<uint8_t>(buffer[static_cast<size_t>(3 * x + 1)]);
                row[3 * x] = static_cast<uint8_t>(buffer[static_cast<size_t>(3 * x + 2)]);
            }
        }
    }
    // A file with too few pixel bytes sets the fail state, so no partly filled picture is
    // returned.
    if (!in) return nullptr;
    return bitmap;
}

// Runs "tool args < input > output" through the shell; true when it succeeded.
inline bool RunNetpbm(const std::string& tool, const std::string& args, const std::string& input,
                      const std::string& output) {
    zt_test::RequireToolOf(tool);
    // The paths are quoted but args is not, so the shell splits it into separate options.
    const std::string command = tool + " " + args + " < '" + input + "' > '" + output + "' 2>/dev/null";
    return std::system(command.c_str()) == 0;
}
