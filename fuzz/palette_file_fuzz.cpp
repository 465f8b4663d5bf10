// Feeds arbitrary texts to both readers of palette files (".zvl"): the colour panel's list and
// the palette grid's. A text is refused with EConvertError or read; what is read keeps the
// limits and, written again, reads back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "commands/palette_grid_layout.h"
#include "platform/exception.h"
#include "shell/color_panel.h"

namespace {

void PanelList(const std::string& text) {
    std::vector<TColor> entries;
    try {
        entries = ParsePaletteFile(text);
    } catch (const EConvertError&) {
        return;
    }
    if (entries.size() < static_cast<size_t>(kMinPaletteEntries) || entries.size() > static_cast<size_t>(kMaxPaletteEntries))
        std::abort();
    for (TColor c : entries)
        if ((c >> 24) != 0 && (c >> 24) != 0xFF) std::abort();
    if (ParsePaletteFile(FormatPaletteFile(entries)) != entries) std::abort();
}

void Grid(const std::string& text) {
    std::vector<TColor> entries;
    try {
        entries = ParsePaletteGridFile(text);
    } catch (const EConvertError&) {
        return;
    }
    if (ParsePaletteGridFile(PaletteGridFileText(entries)) != entries) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    PanelList(text);
    Grid(text);
    return 0;
}
