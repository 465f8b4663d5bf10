#include "platform/vcl_bitmap.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/pixel_bits.h"
#include "platform/vcl_canvas.h"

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

TBitmap::TBitmap() = default;
TBitmap::~TBitmap() = default;

TCanvas& TBitmap::Canvas() {
    if (!fCanvas) fCanvas = std::make_unique<TCanvas>(*this);
    return *fCanvas;
}

uint32_t TBitmap::PixelValueOf(TColor color) const {
    const TColor rgb = ColorToRGB(color);
    const uint32_t r = GetRValue(rgb), g = GetGValue(rgb), b = GetBValue(rgb);
    switch (fPixelFormat) {
    case pf1bit:
    case pf4bit:
    case pf8bit: {
        // The nearest entry of the colour table; the first of equals.
        uint32_t best = 0;
        int64_t bestDistance = INT64_MAX;
        for (size_t i = 0; i < fPalette.size(); ++i) {
            const int64_t dr = int64_t{fPalette[i].peRed} - r, dg = int64_t{fPalette[i].peGreen} - g,
                          db = int64_t{fPalette[i].peBlue} - b;
            const int64_t d = dr * dr + dg * dg + db * db;
            if (d < bestDistance) {
                bestDistance = d;
                best = static_cast<uint32_t>(i);
            }
        }
        return best;
    }
    case pf15bit: return ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
    case pf16bit: return ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3);
    default: return b | (g << 8) | (r << 16);  // the 4th byte of a 32-bit pixel is 0
    }
}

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

void TBitmap::Rebuild(int32_t width, int32_t height, TPixelFormat format, bool fillNew) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    const int32_t bits = BitsOf(format);
    const int64_t rowLength = RowBytes(width, bits);
    decltype(fBits) bits2(static_cast<size_t>(rowLength * height));
    const bool sameFormat = format == fPixelFormat;
    // Keep the overlapping top-left part when the format stays; everything else takes the
    // brush colour, as a VCL bitmap that grows (or a blank one that changes format) shows.
    const int32_t rows = sameFormat ? std::min(height, fHeight) : 0;
    const int32_t keptWidth = sameFormat ? std::min(width, fWidth) : 0;
    const int64_t bytes = std::min<int64_t>(rowLength, fRowLength);
    // A width of 0 leaves no bytes to keep (and memcpy must not see the empty buffers).
    for (int32_t y = 0; y < rows && bytes > 0; ++y)
        std::memcpy(bits2.data() + y * rowLength, fBits.data() + static_cast<int64_t>(y) * fRowLength,
                    static_cast<size_t>(bytes));
    fBits = std::move(bits2);
    fWidth = width;
    fHeight = height;
    fRowLength = static_cast<int32_t>(rowLength);
    if (!sameFormat) {
        fPixelFormat = format;
        ResetPalette();
    }
    const uint32_t fill = fillNew ? PixelValueOf(fCanvas ? fCanvas->Brush.Color : clWhite) : 0;
    if (fill == 0 || width == 0 || height == 0) return;
    if (bits < 8) {
        for (int32_t y = 0; y < height; ++y) {
            uint8_t* row = fBits.data() + y * rowLength;
            for (int32_t x = y < rows ? keptWidth : 0; x < width; ++x) WritePixelBits(row, x, bits, fill);
        }
        return;
    }
    // Whole bytes per pixel: one row of the fill, copied into every row (a large picture
    // would otherwise take a call per pixel).
    std::vector<uint8_t> pattern(static_cast<size_t>(rowLength), 0);
    for (int32_t x = 0; x < width; ++x) WritePixelBits(pattern.data(), x, bits, fill);
    const int64_t pixelBytes = bits / 8;
    for (int32_t y = 0; y < height; ++y) {
        const int64_t from = (y < rows ? keptWidth : 0) * pixelBytes;
        const int64_t to = static_cast<int64_t>(width) * pixelBytes;
        if (from < to)
            std::memcpy(fBits.data() + y * rowLength + from, pattern.data() + from, static_cast<size_t>(to - from));
    }
}

void TBitmap::SetSize(int32_t width, int32_t height) {
    if (width == fWidth && height == fHeight) return;
    Rebuild(width, height, fPixelFormat);
    Changed();
}

void TBitmap::SetSizeForWriting(int32_t width, int32_t height) {
    // The old rows go first: the new ones are not held beside them.
    decltype(fBits)().swap(fBits);
    fWidth = fHeight = 0;
    Rebuild(width, height, fPixelFormat, false);
    Changed();
}

void TBitmap::SetPixelFormat(TPixelFormat value) {
    if (value == fPixelFormat) return;
    Rebuild(fWidth, fHeight, value);
    Changed();
}

uint8_t* TBitmap::ScanLine(int32_t y) {
    if (y < 0 || y >= fHeight) return nullptr;
    return fBits.data() + static_cast<int64_t>(y) * fRowLength;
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
    // Rows of the same size go into the memory there is; otherwise the old rows are freed
    // before the new ones are taken (a picture is not held twice on the way), and those are
    // filled on all cores.
    const size_t size = source.fBits.size();
    if (size > fBits.capacity()) {
        decltype(fBits)().swap(fBits);
        fWidth = fHeight = fRowLength = 0;
        decltype(fBits)(size).swap(fBits);
    } else {
        fBits.resize(size);
    }
    fPalette = source.fPalette;
    fWidth = source.fWidth;
    fHeight = source.fHeight;
    fPixelFormat = source.fPixelFormat;
    fRowLength = source.fRowLength;
    CopyBigBlock(fBits.data(), source.fBits.data(), size);
    Changed();
}

void TBitmap::Swap(TBitmap& other) {
    if (&other == this) return;
    std::swap(fWidth, other.fWidth);
    std::swap(fHeight, other.fHeight);
    std::swap(fPixelFormat, other.fPixelFormat);
    std::swap(fRowLength, other.fRowLength);
    fBits.swap(other.fBits);
    fPalette.swap(other.fPalette);
    Changed();
    other.Changed();
}

void TBitmap::Changed() {
    if (OnChange) OnChange(this);
}
