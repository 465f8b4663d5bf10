/*
 * Runs a 3 x 3 convolution in place over part of an 8-bit picture, and fills the global lists of
 * ready-made kernels. Start-up copies the constant table into two parallel lists and registers the
 * clipboard format. The convolution takes its kernel from the caller and never reads those lists,
 * so it does not depend on start-up.
 */
#include "imaging/filter_presets.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "imaging/ie_bitmap.h"
#include "platform/clipboard_formats.h"

std::vector<TFilterKernel> FilterPresets;
std::vector<std::string> FilterPresetNames;
uint32_t RawClipboardFormat = 0;

namespace {

struct TPreset {
    const char* name;
    TFilterKernel kernel;
};

// Weights that add up to the divisor keep a flat area's level. Edges adds up to 0 and turns it
// black; Low Pass 1 has 9 over 10, so a flat 200 becomes 180.
constexpr TPreset kPresets[] = {
    {"None", {{0, 0, 0, 0, 1, 0, 0, 0, 0}, 1}},
    {"Blur", {{1, 1, 1, 1, 1, 1, 1, 1, 1}, 9}},
    {"Edges", {{1, 1, 1, 1, -8, 1, 1, 1, 1}, 1}},
    {"Emboss", {{-1, 0, 1, -1, 1, 1, -1, 0, 1}, 1}},
    {"High Pass 1", {{0, -1, 0, -1, 5, -1, 0, -1, 0}, 1}},
    {"High Pass 2", {{-1, -1, -1, -1, 9, -1, -1, -1, -1}, 1}},
    {"High Pass 3", {{1, -2, 1, -2, 5, -2, 1, -2, 1}, 1}},
    {"Low Pass 1", {{1, 1, 1, 1, 1, 1, 1, 1, 1}, 10}},
    {"Low Pass 2", {{1, 2, 1, 2, 4, 2, 1, 2, 1}, 16}},
};

}  // namespace

void Convolve3x3Gray(TIEBitmap& bitmap, const TFilterKernel& kernel, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    if (bitmap.PixelFormat() != ie8g || bitmap.IsEmpty()) return;
    const int32_t width = bitmap.Width(), height = bitmap.Height();
    x1 = std::max(x1, 0);
    y1 = std::max(y1, 0);
    x2 = std::min(x2, width);
    y2 = std::min(y2, height);
    if (x1 >= x2 || y1 >= y2) return;
    const int32_t divisor = kernel.Divisor == 0 ? 1 : kernel.Divisor;
    // The results go into row copies first: each neighbourhood must see the picture as it was.
    // Rows above and at the current one are kept before they are overwritten.
    const size_t rowBytes = static_cast<size_t>(width);
    std::vector<uint8_t> rows[3] = {std::vector<uint8_t>(rowBytes), std::vector<uint8_t>(rowBytes),
                                    std::vector<uint8_t>(rowBytes)};
    const auto readRow = [&](int32_t y, std::vector<uint8_t>& into) {
        std::memcpy(into.data(), bitmap.GetScanline(std::clamp(y, 0, height - 1)), rowBytes);
    };
    readRow(y1 - 1, rows[0]);
    readRow(y1, rows[1]);
    for (int32_t y = y1; y < y2; ++y) {
        // Row y + 1 is still unfiltered here, because rows are written from the top down.
        readRow(y + 1, rows[2]);
        uint8_t* out = bitmap.GetScanline(y);
        for (int32_t x = x1; x < x2; ++x) {
            const int32_t cols[3] = {std::max(x - 1, 0), x, std::min(x + 1, width - 1)};
            int64_t sum = 0;
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c)
                    sum += static_cast<int64_t>(kernel.Weights[r * 3 + c]) * rows[r][static_cast<size_t>(cols[c])];
            // The sign is dropped before dividing: with Edges, a pixel of 100 among neighbours of
            // 90 sums to 720 - 800 = -80 and gives 80.
            out[x] = static_cast<uint8_t>(std::clamp<int64_t>(std::llabs(sum) / divisor, 0, 255));
        }
        // Moves the window down a row by exchanging buffers; the oldest lands in rows[2], which
        // the next pass overwrites.
        std::swap(rows[0], rows[1]);
        std::swap(rows[1], rows[2]);
    }
    bitmap.SetFull(false);
}

void StartUpImvoraProc() {
    // Emptied first so that a repeated start-up does not duplicate entries.
    FilterPresets.clear();
    FilterPresetNames.clear();
    for (const TPreset& preset : kPresets) {
        FilterPresets.push_back(preset.kernel);
        FilterPresetNames.emplace_back(preset.name);
    }
    RawClipboardFormat = RegisterClipboardFormat(RawClipboardFormatName);
}

// RawClipboardFormat keeps its value.
void ShutDownImvoraProc() {
    FilterPresets.clear();
    FilterPresetNames.clear();
}
