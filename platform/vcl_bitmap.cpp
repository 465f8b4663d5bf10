#include "platform/vcl_bitmap.h"

#include <algorithm>
#include <cstring>

namespace {
// The default colour table of a new 16-colour bitmap: the classic VGA colours.
constexpr TPaletteEntry kVga16[16] = {
    {0, 0, 0, 0},       {128, 0, 0, 0},   {0, 128, 0, 0},   {128, 128, 0, 0},
    {0, 0, 128, 0},     {128, 0, 128, 0}, {0, 128, 128, 0}, {192, 192, 192, 0},
    {128, 128, 128, 0}, {255, 0, 0, 0},   {0, 255, 0, 0},   {255, 255, 0, 0},
    {0, 0, 255, 0},     {255, 0, 255, 0}, {0, 255, 255, 0}, {255, 255, 255, 0},
};

int64_t RowBytes(int32_t width, int32_t bits) { return ((static_cast<int64_t>(width) * bits + 31) / 32) * 4; }
}  // namespace

int32_t TBitmap::BitsOf(TPixelFormat format) {
    switch (format) {
    case pf1bit: return 1;
    case pf4bit: return 4;
    case pf8bit: return 8;
    case pf15bit:
    case pf16bit: return 16;
    case pf32bit: return 32;
    default: return 24;
    }
}

void TBitmap::ResetPalette() {
    switch (fPixelFormat) {
    case pf1bit: fPalette = {{0, 0, 0, 0}, {255, 255, 255, 0}}; break;
    case pf4bit: fPalette.assign(std::begin(kVga16), std::end(kVga16)); break;
    case pf8bit:
        // The 20 static colours of the system palette at both ends, black in between.
        fPalette.assign(256, TPaletteEntry{});
        for (int i = 0; i < 8; ++i) fPalette[i] = kVga16[i];
        fPalette[8] = {192, 220, 192, 0};
        fPalette[9] = {166, 202, 240, 0};
        fPalette[246] = {255, 251, 240, 0};
        fPalette[247] = {160, 160, 164, 0};
        for (int i = 8; i < 16; ++i) fPalette[240 + i] = kVga16[i];
        break;
    default: fPalette.clear(); break;
    }
}

void TBitmap::Rebuild(int32_t width, int32_t height, TPixelFormat format) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    const int32_t bits = BitsOf(format);
    const int64_t rowLength = RowBytes(width, bits);
    std::vector<uint8_t> bits2(static_cast<size_t>(rowLength * height), 0);
    if (format == fPixelFormat) {
        // Keep the overlapping top-left part; row y lies at (height - 1 - y) * rowLength.
        const int32_t rows = std::min(height, fHeight);
        const int64_t bytes = std::min<int64_t>(rowLength, fRowLength);
        for (int32_t y = 0; y < rows; ++y)
            std::memcpy(bits2.data() + (height - 1 - y) * rowLength,
                        fBits.data() + static_cast<int64_t>(fHeight - 1 - y) * fRowLength, static_cast<size_t>(bytes));
    }
    fBits = std::move(bits2);
    fWidth = width;
    fHeight = height;
    fRowLength = static_cast<int32_t>(rowLength);
    if (format != fPixelFormat) {
        fPixelFormat = format;
        ResetPalette();
    }
}

void TBitmap::SetSize(int32_t width, int32_t height) {
    if (width == fWidth && height == fHeight) return;
    Rebuild(width, height, fPixelFormat);
    Changed();
}

void TBitmap::SetPixelFormat(TPixelFormat value) {
    if (value == fPixelFormat) return;
    Rebuild(fWidth, fHeight, value);
    Changed();
}

uint8_t* TBitmap::ScanLine(int32_t y) {
    if (y < 0 || y >= fHeight) return nullptr;
    return fBits.data() + static_cast<int64_t>(fHeight - 1 - y) * fRowLength;
}

const uint8_t* TBitmap::ScanLine(int32_t y) const { return const_cast<TBitmap*>(this)->ScanLine(y); }

TPaletteEntry TBitmap::PaletteEntry(int32_t index) const {
    if (index < 0 || index >= PaletteLength()) return {};
    return fPalette[static_cast<size_t>(index)];
}

void TBitmap::SetPaletteEntries(int32_t start, int32_t count, const TPaletteEntry* entries) {
    bool changed = false;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t at = start + i;
        if (at < 0 || at >= PaletteLength()) continue;
        fPalette[static_cast<size_t>(at)] = entries[i];
        changed = true;
    }
    if (changed) Changed();
}

void TBitmap::Assign(const TBitmap& source) {
    if (&source == this) return;
    fWidth = source.fWidth;
    fHeight = source.fHeight;
    fPixelFormat = source.fPixelFormat;
    fRowLength = source.fRowLength;
    fBits = source.fBits;
    fPalette = source.fPalette;
    Changed();
}

void TBitmap::Changed() {
    if (OnChange) OnChange(this);
}
