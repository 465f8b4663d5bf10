// Shared pieces of the GIF library tests: giflib's tools as the independent oracle
// (gifbuild writes exact streams from a text description, "gifbuild -d" and giftext describe
// ours, gif2rgb decodes ours), and small pictures built in the test.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../../codecs/codec_test_util.h"
#include "io/gif/gif_image.h"
#include "platform/streams.h"
#include "platform/vcl_bitmap.h"

// Fails the test in one line when a tool is missing.
#define ASSERT_TOOL(tool, package) \
    ASSERT_TRUE(RunCommand("command -v " tool)) << tool " is missing: install the Debian package " package

// The frames' indices as "gifbuild -d" prints them, with each frame's size.
struct TDumpedFrame {
    int32_t width = 0, height = 0;
    std::vector<uint8_t> indices;
};

inline std::string TextOf(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

inline std::vector<TDumpedFrame> GifbuildFrames(const std::string& file) {
    std::istringstream in(TextOf(CommandOutput("gifbuild -d " + Quoted(file))));
    std::vector<TDumpedFrame> frames;
    std::map<char, int32_t> keys;
    int32_t next = 0;
    bool inMap = false;
    std::string line;
    while (std::getline(in, line)) {
        if (line == "screen map" || line == "image map") {
            inMap = true;
            keys.clear();
            next = 0;
        } else if (inMap && line == "end") {
            inMap = false;
        } else if (inMap && line.find("\trgb ") == 0) {
            const auto at = line.find(" is ");
            if (at != std::string::npos) keys[line[at + 4]] = next;
            ++next;
        } else if (line.rfind("image bits ", 0) == 0) {
            TDumpedFrame f;
            const bool hex = line.find("hex") != std::string::npos;
            std::sscanf(line.c_str(), "image bits %d by %d", &f.width, &f.height);
            for (int32_t y = 0; y < f.height && std::getline(in, line); ++y)
                for (int32_t x = 0; x < f.width; ++x)
                    f.indices.push_back(hex ? static_cast<uint8_t>(std::stoi(line.substr(2 * x, 2), nullptr, 16))
                                            : static_cast<uint8_t>(keys[line[static_cast<size_t>(x)]]));
            frames.push_back(std::move(f));
        }
    }
    return frames;
}

// A gifbuild description turned into a GIF file.
inline void Gifbuild(const TTestFolder& folder, const std::string& description, const std::string& gif) {
    WriteFileBytes(folder.File("description.txt"), std::vector<uint8_t>(description.begin(), description.end()));
    ASSERT_TRUE(RunShell("gifbuild " + Quoted(folder.File("description.txt")) + " > " + Quoted(gif)))
        << "gifbuild refused:\n" << description;
}

inline std::vector<uint8_t> BytesOf(TMemoryStream& s) { return std::vector<uint8_t>(s.Memory(), s.Memory() + s.Size()); }

inline void LoadGifBytes(TGIFImage& image, const std::vector<uint8_t>& bytes) {
    TMemoryStream s;
    s.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    s.SetPosition(0);
    image.LoadFromStream(s);
}

inline std::vector<uint8_t> SaveGifBytes(TGIFImage& image) {
    TMemoryStream s;
    image.SaveToStream(s);
    return BytesOf(s);
}

// A 24-bit bitmap from a colour per pixel.
template <class ColorAt>
void Fill24(TBitmap& bitmap, int32_t width, int32_t height, ColorAt colorAt) {
    bitmap.SetPixelFormat(pf24bit);
    bitmap.SetSize(width, height);
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = bitmap.ScanLine(y);
        for (int32_t x = 0; x < width; ++x) {
            const TColor c = colorAt(x, y);
            row[3 * x] = GetBValue(c);
            row[3 * x + 1] = GetGValue(c);
            row[3 * x + 2] = GetRValue(c);
        }
    }
}

// Records warnings.
struct TWarnings {
    std::vector<std::string> messages;
    void Attach(TGIFImage& image) {
        image.OnGifWarning = [this](TObject*, int32_t, const std::string& m) { messages.push_back(m); };
    }
};

// The message of the GIFException f raises, empty when it raises none.
inline std::string GIFMessage(const std::function<void()>& f) {
    try {
        f();
    } catch (const GIFException& e) {
        return e.what();
    }
    return "";
}
