// Shared pieces of the Targa, PNM and raw pixel tests: the fixture script kept with the
// tests, the check that an oracle tool is installed, a small many-coloured source picture,
// and the codecs' calls with a local abort flag.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "codec_test_util.h"
#include "imaging/ie_bitmap.h"
#include "imaging/ie_mask.h"
#include "io/codec_progress.h"
#include "io/io_params.h"
#include "io/mem_stream.h"

inline const std::string kFixtureScript =
    std::string("/usr/bin/python3 ") + ZT_CODECS_SCRIPTS_DIR + "/tga_meta_fixtures.py";

// Fails the calling test in one line naming the Debian package when tool is missing.
#define ASSERT_TOOL(tool, package) \
    ASSERT_TRUE(RunCommand("command -v " tool)) << tool " is missing: install the Debian package " package

#define ASSERT_PILLOW() \
    ASSERT_TRUE(RunCommand("/usr/bin/python3 -c 'import PIL'")) << "Pillow is missing: install the Debian package python3-pil"

// A 23 x 13 picture of 24 colours in diagonal bands, as a binary PPM.
inline std::vector<uint8_t> BandsPpm(int32_t width = 23, int32_t height = 13) {
    const std::string header = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    std::vector<uint8_t> out(header.begin(), header.end());
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            const int32_t i = (x * 7 + y * 3) % 24;
            out.insert(out.end(), {uint8_t(i * 10), uint8_t(255 - i * 10), uint8_t((i * 37) % 256)});
        }
    return out;
}

// Runs a codec reader of the common shape on bytes; true when it did not abort.
template <class TReader>
bool ReadBytes(const std::vector<uint8_t>& bytes, TReader&& reader) {
    TIEMemStream stream(bytes.data(), static_cast<int64_t>(bytes.size()));
    bool aborted = false;
    TCodecProgress progress;
    progress.AbortFlag = &aborted;
    reader(stream, progress);
    return !aborted;
}

// Runs a codec writer into memory; the bytes, and whether it aborted.
template <class TWriter>
std::vector<uint8_t> WriteBytes(TWriter&& writer, bool* aborted = nullptr) {
    TMemoryStream stream;
    bool abort = false;
    TCodecProgress progress;
    progress.AbortFlag = &abort;
    writer(stream, progress);
    if (aborted != nullptr) *aborted = abort;
    const auto* p = static_cast<const uint8_t*>(stream.Memory());
    return std::vector<uint8_t>(p, p + stream.Size());
}

// Pillow's decode of a file as RGBA.
inline TRgbaPicture PillowDecode(const std::string& file) {
    const std::vector<uint8_t> out = CommandOutput(kFixtureScript + " pil-rgba " + Quoted(file));
    TRgbaPicture p;
    const auto newline = std::find(out.begin(), out.end(), uint8_t('\n'));
    if (newline == out.end() || std::sscanf(std::string(out.begin(), newline).c_str(), "%d %d", &p.width, &p.height) != 2)
        return {};
    p.rgba.assign(newline + 1, out.end());
    return p;
}

inline void FillColour(TIEBitmap& b, const TBGRTriple& c) {
    for (int32_t y = 0; y < b.Height(); ++y)
        for (int32_t x = 0; x < b.Width(); ++x) b.SetPixel24(x, y, c);
}

// Runs a command line that redirects its own output; true when it succeeded.
inline bool RunPipeline(const std::string& command) { return RunShell(command); }
