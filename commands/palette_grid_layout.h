// The palette grid without its window: how the swatches are laid out in the control, which
// swatch a click picks, and the palette file (".zvl").
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/colors.h"
#include "platform/geometry.h"

struct TPaletteGridLayout {
    int32_t CellWidth = 0, CellHeight = 0;  // always equal
    int32_t Columns = 0, Rows = 0;
    int32_t OffsetX = 0, OffsetY = 0;
    std::vector<TRect> Cells;  // each entry's swatch in the off-screen picture
};

// The swatches of count entries in a control of width x height: as large as they can be
// while all of them fit, filling rows in a landscape control and columns in a portrait one.
// Nothing (no cells) for count <= 0.
TPaletteGridLayout LayoutPaletteGrid(int32_t width, int32_t height, int32_t count);
// The entry a click at (x, y) of the control picks, limited to the entries; -1 without any.
int32_t PaletteGridIndexAt(const TPaletteGridLayout& layout, int32_t width, int32_t height, int32_t count, int32_t x,
                           int32_t y);
// The swatch cell around a point of the swatch area, in control coordinates.
TRect PaletteGridMarker(const TPaletteGridLayout& layout, int32_t clickX, int32_t clickY);

// "#" and red, green, blue as two upper-case hexadecimal digits each.
std::string PaletteColorText(TColor c);

// A palette file: one line per entry, each the entry's value as a 32-bit signed number
// (a system colour has the high bit set), lines ended by CR LF.
std::string PaletteGridFileText(const std::vector<TColor>& entries);
// A palette file's value as a colour: 0 .. 0xFFFFFFFF as it is, a system colour (its index in
// the low byte) with the high bit or the whole high byte set. False for anything else.
bool PaletteValueToColor(int64_t value, TColor& color);
// The entries of a palette file, one per line (an empty file has none). System colours are
// accepted with the high bit or the high byte set. Throws EConvertError naming the line when
// one is not a number; nothing is taken from such a file.
std::vector<TColor> ParsePaletteGridFile(const std::string& text);
