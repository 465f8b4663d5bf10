// Shared pieces of the codec tests: a private folder for files, ImageMagick as the
// independent reference (its decode as RGBA bytes), hand-made BMP files, and the pixels of a
// decoded picture in the same RGBA form.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/test_tools.h"

#include "imaging/ie_bitmap.h"
#include "imaging/ie_mask.h"
#include "platform/streams.h"
#include "platform/sysinfo.h"

class TTestFolder {
public:
    TTestFolder() {
        std::string pattern = SystemTempFolder() + "zt-codecs-XXXXXX";
        if (::mkdtemp(pattern.data())) fPath = pattern;
    }
    ~TTestFolder() {
        std::error_code ignored;
        if (!fPath.empty()) std::filesystem::remove_all(fPath, ignored);
    }
    std::string File(const std::string& name) const { return fPath + "/" + name; }
    // The names of the files in the folder.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(fPath)) names.push_back(entry.path().filename());
        return names;
    }

private:
    std::string fPath;
};

inline std::vector<uint8_t> ReadFileBytes(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline void WriteFileBytes(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::ofstream out(name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::string Quoted(const std::string& s) { return "'" + s + "'"; }

// Runs a shell command quietly; true when it succeeded. A missing tool stops the test.
inline bool RunCommand(const std::string& command) {
    zt_test::RequireToolOf(command);
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// Standard output of a shell command; a missing tool stops the test.
inline std::vector<uint8_t> CommandOutput(const std::string& command) {
    zt_test::RequireToolOf(command);
    std::vector<uint8_t> out;
    if (FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r")) {
        uint8_t buffer[65536];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.insert(out.end(), buffer, buffer + n);
        ::pclose(pipe);
    }
    return out;
}

// A picture as width, height and red, green, blue, alpha bytes per pixel.
struct TRgbaPicture {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> rgba;
};

// ImageMagick's own decode of a file: "identify -format '%w %h'" for the size and
// "convert <file> -depth 8 RGBA:-" for the pixels.
inline TRgbaPicture ImageMagickDecode(const std::string& file) {
    TRgbaPicture p;
    const std::vector<uint8_t> size = CommandOutput("identify -format '%w %h' " + Quoted(file) + "[0]");
    if (std::sscanf(std::string(size.begin(), size.end()).c_str(), "%d %d", &p.width, &p.height) != 2) return {};
    p.rgba = CommandOutput("convert " + Quoted(file) + "[0] -depth 8 RGBA:-");
    if (p.rgba.size() != static_cast<size_t>(p.width) * static_cast<size_t>(p.height) * 4) return {};
    return p;
}

// The pixels of a decoded picture (any format GetPixelAsRGB reads) with the alpha of mask,
// 255 where there is none.
inline TRgbaPicture PictureOf(TIEBitmap& bitmap, const TIEMask* mask = nullptr) {
    TRgbaPicture p;
    p.width = bitmap.Width();
    p.height = bitmap.Height();
    for (int32_t y = 0; y < p.height; ++y)
        for (int32_t x = 0; x < p.width; ++x) {
            const TBGRTriple c = bitmap.GetPixelAsRGB(x, y);
            p.rgba.insert(p.rgba.end(), {c.rgbtRed, c.rgbtGreen, c.rgbtBlue,
                                         static_cast<uint8_t>(mask != nullptr ? mask->GetPixel(x, y) : 255)});
        }
    return p;
}

// djpeg's decode ("djpeg <options> -pnm"), gray expanded to equal channels.
inline TRgbaPicture Djpeg(const std::string& file, const std::string& options = "") {
    const std::vector<uint8_t> out = CommandOutput("djpeg " + options + " -pnm " + Quoted(file));
    TRgbaPicture p;
    char kind = 0;
    int maxValue = 0, consumed = 0;
    if (out.size() < 3 || std::sscanf(reinterpret_cast<const char*>(out.data()), "P%c %d %d %d%n", &kind, &p.width,
                                       &p.height, &maxValue, &consumed) != 4)
        return {};
    const size_t channels = kind == '5' ? 1 : 3;
    size_t at = static_cast<size_t>(consumed) + 1;
    if (out.size() < at + static_cast<size_t>(p.width) * p.height * channels) return {};
    for (int i = 0; i < p.width * p.height; ++i, at += channels) {
        if (channels == 1)
            p.rgba.insert(p.rgba.end(), {out[at], out[at], out[at], 255});
        else
            p.rgba.insert(p.rgba.end(), {out[at], out[at + 1], out[at + 2], 255});
    }
    return p;
}

// Compares two pictures pixel by pixel (alpha only when withAlpha) and names the first
// difference.
inline ::testing::AssertionResult SamePixels(const TRgbaPicture& a, const TRgbaPicture& b, bool withAlpha = true) {
    if (a.width != b.width || a.height != b.height)
        return ::testing::AssertionFailure() << "sizes " << a.width << "x" << a.height << " and " << b.width << "x"
                                             << b.height;
    if (a.rgba.size() != b.rgba.size() || a.rgba.size() != static_cast<size_t>(a.width) * a.height * 4)
        return ::testing::AssertionFailure() << "pixel byte counts " << a.rgba.size() << " and " << b.rgba.size();
    for (size_t i = 0; i < a.rgba.size(); ++i) {
        if (!withAlpha && i % 4 == 3) continue;
        if (a.rgba[i] != b.rgba[i]) {
            const size_t px = i / 4;
            return ::testing::AssertionFailure()
                   << "pixel (" << px % a.width << ", " << px / a.width << ") channel " << i % 4 << ": "
                   << int(a.rgba[i]) << " and " << int(b.rgba[i]);
        }
    }
    return ::testing::AssertionSuccess();
}

// ---- hand-made BMP files ----

inline void Append16(std::vector<uint8_t>& v, uint32_t x) { v.insert(v.end(), {uint8_t(x), uint8_t(x >> 8)}); }
inline void Append32(std::vector<uint8_t>& v, uint32_t x) {
    v.insert(v.end(), {uint8_t(x), uint8_t(x >> 8), uint8_t(x >> 16), uint8_t(x >> 24)});
}

struct TBmpSpec {
    uint32_t headerSize = 40;
    int32_t width = 1;
    int32_t height = 1;  // negative: top-down
    uint16_t bits = 24;
    uint32_t compression = 0;
    uint32_t colorsUsed = 0;
    int32_t ppmX = 0;
    int32_t ppmY = 0;
    std::vector<uint8_t> table;   // colour table as stored (3 or 4 bytes per entry)
    std::vector<uint32_t> masks;  // written after a 40-byte header, or into a larger one
    std::vector<uint8_t> pixels;  // the pixel data as stored
    bool fileHeader = true;
    int64_t pixelOffset = -1;     // -1: right after the table
    int64_t fileSize = -1;        // -1: the real size
};

inline std::vector<uint8_t> MakeBmp(const TBmpSpec& s) {
    std::vector<uint8_t> info;
    Append32(info, s.headerSize);
    if (s.headerSize == 12) {
        Append16(info, static_cast<uint32_t>(s.width));
        Append16(info, static_cast<uint32_t>(s.height));
        Append16(info, 1);
        Append16(info, s.bits);
    } else {
        Append32(info, static_cast<uint32_t>(s.width));
        Append32(info, static_cast<uint32_t>(s.height));
        Append16(info, 1);
        Append16(info, s.bits);
        Append32(info, s.compression);
        Append32(info, static_cast<uint32_t>(s.pixels.size()));
        Append32(info, static_cast<uint32_t>(s.ppmX));
        Append32(info, static_cast<uint32_t>(s.ppmY));
        Append32(info, s.colorsUsed);
        Append32(info, 0);
        if (s.headerSize >= 52)
            for (uint32_t m : s.masks) Append32(info, m);
        info.resize(s.headerSize, 0);
        if (s.headerSize < 52)
            for (uint32_t m : s.masks) Append32(info, m);
    }
    std::vector<uint8_t> out;
    const int64_t headerEnd = (s.fileHeader ? 14 : 0) + static_cast<int64_t>(info.size()) + static_cast<int64_t>(s.table.size());
    const int64_t offset = s.pixelOffset >= 0 ? s.pixelOffset : headerEnd;
    const int64_t total = std::max<int64_t>(headerEnd, offset) + static_cast<int64_t>(s.pixels.size());
    if (s.fileHeader) {
        out.insert(out.end(), {'B', 'M'});
        Append32(out, static_cast<uint32_t>(s.fileSize >= 0 ? s.fileSize : total));
        Append32(out, 0);
        Append32(out, static_cast<uint32_t>(offset));
    }
    out.insert(out.end(), info.begin(), info.end());
    out.insert(out.end(), s.table.begin(), s.table.end());
    if (static_cast<int64_t>(out.size()) < offset) out.resize(static_cast<size_t>(offset), 0);
    out.insert(out.end(), s.pixels.begin(), s.pixels.end());
    return out;
}

// A colour table of 4-byte entries from (red, green, blue) triples.
inline std::vector<uint8_t> Table4(std::initializer_list<std::array<uint8_t, 3>> rgb) {
    std::vector<uint8_t> t;
    for (const auto& c : rgb) t.insert(t.end(), {c[2], c[1], c[0], 0});
    return t;
}

// ---- icons, PCX and DCX ----

// Fails the test in one line when an outside tool is missing, naming the Debian package
// that brings it; call under ASSERT_NO_FATAL_FAILURE.
inline void RequireTool(const std::string& tool, const std::string& package) {
    ASSERT_TRUE(zt_test::ToolPresent(tool)) << tool << " is missing: install the Debian package " << package;
}

// Runs a shell command whose own redirections must hold (RunCommand's quieting would
// replace them); true when it succeeded.
inline bool RunShell(const std::string& command) {
    zt_test::RequireToolOf(command);
    return std::system(("{ " + command + "; } >/dev/null 2>&1").c_str()) == 0;
}

// The colours where the reference is opaque (transparent pixels show a background colour
// in our reads), and the alpha everywhere unless compareAlpha is false.
inline ::testing::AssertionResult SameOpaquePixels(TRgbaPicture ours, TRgbaPicture ref, bool compareAlpha) {
    if (ours.rgba.size() == ref.rgba.size())
        for (size_t i = 0; i < ref.rgba.size(); i += 4) {
            if (ref.rgba[i + 3] != 255)
                for (size_t c = 0; c < 3; ++c) ours.rgba[i + c] = ref.rgba[i + c] = 0;
            if (!compareAlpha) ours.rgba[i + 3] = ref.rgba[i + 3] = 255;
        }
    return SamePixels(ours, ref);
}

// A stream that takes only its first limit bytes, like a full disk.
class TShortStream : public TMemoryStream {
public:
    explicit TShortStream(int64_t limit) : fLimit(limit) {}
    int64_t Write(const void* buffer, int64_t count) override {
        const int64_t room = std::max<int64_t>(0, fLimit - Position());
        return TMemoryStream::Write(buffer, std::min(count, room));
    }

private:
    int64_t fLimit;
};
