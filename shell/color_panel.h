// The colour panel's rules, without a window: the recent colours, the eye colour, the
// colour blend mode, palette files and the palette turned into a gradient.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/colors.h"

// Puts c in front of the recent colours: an existing copy moves to the front, otherwise the
// last entry drops out. The number of entries stays.
void AddRecentColor(std::vector<TColor>& entries, TColor c);

// The colour at a lightness of at least 0.6, for the eye-colour retouch.
TColor LightenForEyeColor(TColor c);

// The colour blend modes run 0..21; what lies outside is brought into that range.
int32_t ClampColorBlendMode(int32_t mode);
// Whether a mode is blended through a table (the others are computed per pixel).
bool BlendModeHasTable(int32_t mode);

// A palette holds 16 to 256 entries; new entries take the blank colour.
constexpr int32_t kMinPaletteEntries = 16;
constexpr int32_t kMaxPaletteEntries = 256;
constexpr TColor kPaletteBlankColor = 0x00FFFFFF;
// The palette a new user starts with: greys, the primaries and secondaries, their darker
// shades, skin, sky and nature tones.
extern const std::array<TColor, 32> kDefaultPalette;
// The recent colours' grid.
constexpr int32_t kRecentColorCount = 12;

// A palette file: one decimal colour value per line (red in the low byte). Blank lines at
// the end are ignored; a line that is not a colour throws EConvertError naming it. The
// entries are brought to 16..256 (padded with the blank colour, or cut).
std::vector<TColor> ParsePaletteFile(const std::string& text);
std::string FormatPaletteFile(const std::vector<TColor>& entries);

struct TPaletteGradientStop {
    TColor Color = 0;
    int32_t Width = 0;
    int32_t Second = 100;
    bool operator==(const TPaletteGradientStop&) const = default;
};
// One stop per entry whose widths add up to 100: a = trunc(100 / n) for the early stops,
// a + trunc((100 - a (n - 1)) / 10) for the ten before the last (for every stop before the
// last when there are fewer than eleven), the rest for the last. Needs at least 2 entries:
// fewer give no stops.
std::vector<TPaletteGradientStop> PaletteToGradient(const std::vector<TColor>& entries);
