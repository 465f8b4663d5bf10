/*
 * Works on colours and lists of colours passed in, and keeps no state between calls. Recent
 * colours are reordered in place. Palette text becomes a list padded or cut to the allowed size,
 * and such a list can be written back as text or spread over a gradient whose widths total 100.
 * Only parsing reports bad input, by throwing; the other functions clamp, return early or give an
 * empty result.
 */
#include "shell/color_panel.h"

#include <algorithm>
#include <charconv>

#include "commands/palette_grid_layout.h"
#include "effects/color_convert.h"
#include "platform/arith.h"
#include "platform/exception.h"

// Four rows of eight in the grid: greys from black to white, the primaries and secondaries
// with orange, their darker shades, then skin tones, sky blues and greens of nature.
const std::array<TColor, 32> kDefaultPalette = {
    RGB(0, 0, 0),       RGB(64, 64, 64),    RGB(128, 128, 128), RGB(192, 192, 192),
    RGB(255, 255, 255), RGB(255, 0, 0),     RGB(0, 255, 0),     RGB(0, 0, 255),
    RGB(255, 255, 0),   RGB(0, 255, 255),   RGB(255, 0, 255),   RGB(255, 128, 0),
    RGB(128, 0, 0),     RGB(0, 128, 0),     RGB(0, 0, 128),     RGB(128, 128, 0),
    RGB(0, 128, 128),   RGB(128, 0, 128),   RGB(139, 69, 19),   RGB(255, 192, 203),
    RGB(255, 224, 196), RGB(241, 194, 125), RGB(224, 172, 105), RGB(198, 134, 66),
    RGB(141, 85, 36),   RGB(135, 206, 235), RGB(198, 226, 255), RGB(0, 128, 255),
    RGB(70, 130, 180),  RGB(86, 130, 3),    RGB(34, 139, 34),   RGB(255, 215, 0),
};

// The length never changes, so the caller sizes the list beforehand; an empty list stays empty.
// With A, B, C, D, adding C gives C, A, B, D, while adding E gives E, A, B, C.
void AddRecentColor(std::vector<TColor>& entries, TColor c) {
    if (entries.empty()) return;
    const int32_t n = static_cast<int32_t>(entries.size());
    if (entries[0] == c) return;
    int32_t k = n - 1;  // not found: everything moves and the last drops out
    for (int32_t i = n - 1; i >= 1; --i)
        if (entries[i] == c) {
            k = i;
            break;
        }
    // Runs downwards so that each entry is copied before it is overwritten; entries behind k keep
    // their places.
    for (int32_t i = k; i >= 1; --i) entries[i] = entries[i - 1];
    entries[0] = c;
}

TColor LightenForEyeColor(TColor c) {
    double h = 0, l = 0, s = 0;
    RgbToHls(GetRValue(c) / 255.0, GetGValue(c) / 255.0, GetBValue(c) / 255.0, h, l, s);
    l = std::max(l, 0.6);
    double r = 0, g = 0, b = 0;
    HlsToRgb(h, l, s, r, g, b);
    // Clamped before the cast, because a value just outside 0..255 would wrap round in a byte. A
    // channel of 0.6 gives 153.
    auto channel = [](double v) { return static_cast<uint8_t>(std::clamp(Round(v * 255.0L), 0, 255)); };
    return RGB(channel(r), channel(g), channel(b));
}

int32_t ClampColorBlendMode(int32_t mode) { return std::clamp(mode, 0, 21); }

// Modes 5, 7 and 8 have no table, and a mode outside 0..21 gives false instead of being clamped
// first.
bool BlendModeHasTable(int32_t mode) { return mode >= 0 && mode <= 21 && mode != 5 && mode != 7 && mode != 8; }

std::vector<TColor> ParsePaletteFile(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    // The <= lets an empty text or a final newline yield one last blank line, which the trimming
    // below removes.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
        const size_t first = line.find_first_not_of(" \t");
        lines.push_back(first == std::string::npos ? "" : line.substr(first));
        start = end + 1;
    }
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    std::vector<TColor> entries;
    // Reading stops at the 256th entry, so a bad line after it raises no error.
    for (size_t i = 0; i < lines.size() && entries.size() < kMaxPaletteEntries; ++i) {
        const std::string& line = lines[i];
        int64_t value = -1;
        const auto [end, error] = std::from_chars(line.data(), line.data() + line.size(), value);
        TColor c = 0;
        // The number must fill the whole line: "255 x" is refused, and so is a blank line between
        // colours, since from_chars finds no digits there.
        if (error != std::errc() || end != line.data() + line.size() || !PaletteValueToColor(value, c))
            throw EConvertError("'" + line + "' is not a valid colour value (line " + std::to_string(i + 1) + ")");
        // A system colour keeps its mark; other values are colours of three bytes.
        entries.push_back((c >> 24) == 0xFF ? c : (c & 0x00FFFFFF));
    }
    if (entries.size() < kMinPaletteEntries) entries.resize(kMinPaletteEntries, kPaletteBlankColor);
    return entries;
}

std::string FormatPaletteFile(const std::vector<TColor>& entries) {
    return PaletteGridFileText(entries);
}

std::vector<TPaletteGradientStop> PaletteToGradient(const std::vector<TColor>& entries) {
    const int32_t n = static_cast<int32_t>(entries.size());
    if (n < 2) return {};
    const int32_t a = 100 / n;
    // What the equal widths leave over is shared by ten stops; truncation keeps their total within
    // 100, so the last width cannot be negative. Three entries give a = 33, b = 3 and widths 36,
    // 36, 28.
    const int32_t b = (100 - a * (n - 1)) / 10;
    std::vector<TPaletteGradientStop> stops(n);
    int32_t sum = 0;
    for (int32_t i = 0; i < n - 1; ++i) {
        stops[i].Color = entries[i];
        stops[i].Width = i >= n - 11 ? a + b : a;
        sum += stops[i].Width;
    }
    stops[n - 1].Color = entries[n - 1];
    stops[n - 1].Width = 100 - sum;
    return stops;
}
