/*
 * Reduces bitmaps to 8-bit pixels with a palette. ReduceBitmapColors drives it: the source becomes
 * 24-bit, a fixed palette is made or an octree picks one from the picture, and a dither engine
 * walks the rows. For each pixel the engine asks a colour lookup for the index and the colour it
 * stands for; the Floyd-Steinberg engine spreads the difference over neighbouring pixels. The
 * special lookups compute indices by formula, so they depend on the entry order of the palettes
 * made here. Bitmap rows hold blue, green, red, while the functions take red, green, blue.
 */
#include "io/gif/gif_reduce.h"

#include <algorithm>
#include <cstring>

#include "platform/system_palette.h"
#include "platform/vcl_bitmap.h"

// ---- pixel formats ----

void ConvertTo24Bit(TBitmap& bitmap) {
    // The format is read first because the conversion changes the bitmap in place.
    const TPixelFormat from = bitmap.PixelFormat();
    if (from == pf24bit) return;
    if (from == pfDevice || from == pfCustom) {
        // Held as 24-bit rows already.
        TBitmap copy;
        copy.Assign(bitmap);
        bitmap.SetPixelFormat(pf24bit);
        for (int32_t y = 0; y < bitmap.Height(); ++y)
            std::memcpy(bitmap.ScanLine(y), copy.ScanLine(y), static_cast<size_t>(bitmap.Width()) * 3);
        return;
    }
    // The copy keeps the old rows and palette, which are still needed while the bitmap's own rows
    // are rewritten as 24-bit.
    TBitmap copy;
    copy.Assign(bitmap);
    bitmap.SetPixelFormat(pf24bit);
    const int32_t width = bitmap.Width();
    for (int32_t y = 0; y < bitmap.Height(); ++y) {
        const uint8_t* in = copy.ScanLine(y);
        uint8_t* out = bitmap.ScanLine(y);
        for (int32_t x = 0; x < width; ++x, out += 3) {
            uint8_t r = 0, g = 0, b = 0;
            switch (from) {
            case pf1bit:
            case pf4bit:
            case pf8bit: {
                int32_t index = 0;
                // The leftmost pixel sits in the highest bits: at 1 bit, x = 10 is bit 5 of byte
                // 1; at 4 bits, x = 3 is the low half of byte 1.
                if (from == pf1bit) index = (in[x >> 3] >> (7 - (x & 7))) & 1;
                else if (from == pf4bit) index = (x & 1) ? in[x >> 1] & 15 : in[x >> 1] >> 4;
                else index = in[x];
                const TPaletteEntry e = copy.PaletteEntry(index);
                r = e.peRed;
                g = e.peGreen;
                b = e.peBlue;
                break;
            }
            case pf15bit:
            case pf16bit: {
                const int32_t v = in[2 * x] | (in[2 * x + 1] << 8);
                // Scaling by 255/31 maps the top value to full brightness: 31 gives 255 and 16
                // gives 131. In the 16-bit format green has six bits and is scaled by 255/63.
                if (from == pf15bit) {
                    r = static_cast<uint8_t>(((v >> 10) & 31) * 255 / 31);
                    g = static_cast<uint8_t>(((v >> 5) & 31) * 255 / 31);
                } else {
                    r = static_cast<uint8_t>(((v >> 11) & 31) * 255 / 31);
                    g = static_cast<uint8_t>(((v >> 5) & 63) * 255 / 63);
                }
                b = static_cast<uint8_t>((v & 31) * 255 / 31);
                break;
            }
            // The fourth byte of a pixel is not carried over.
            default:  // pf32bit
                b = in[4 * x];
                g = in[4 * x + 1];
                r = in[4 * x + 2];
                break;
            }
            out[0] = b;
            out[1] = g;
            out[2] = r;
        }
    }
}

void SafeSetPixelFormat(TBitmap& bitmap, TPixelFormat format) {
    if (format != pf8bit) {
        bitmap.SetPixelFormat(format);
        return;
    }
    // For 8 bits the old pixels are given up: the bitmap takes over an empty 8-bit one and gets
    // its size back, which therefore has to be read before Assign. The caller has to fill in
    // pixels and palette.
    const int32_t width = bitmap.Width(), height = bitmap.Height();
    TBitmap empty;
    empty.SetPixelFormat(pf8bit);
    bitmap.Assign(empty);
    bitmap.SetSize(width, height);
}

// ---- palettes ----

namespace {

// Takes a plain function pointer, so the lambdas passed to it cannot capture anything.
HPALETTE Palette(int32_t count, TPaletteEntry (*entry)(int32_t)) {
    TLogPalette entries(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) entries[static_cast<size_t>(i)] = entry(i);
    return MakePalette(std::move(entries));
}

TPaletteEntry Gray(uint8_t v, uint8_t flags) { return {v, v, v, flags}; }

}  // namespace

HPALETTE CreateSystemPalette20() {
    return Palette(20, [](int32_t i) { return kSystemPalette20[i]; });
}

HPALETTE CreateHalftone256Palette() {
    return Palette(256, [](int32_t i) { return HalftonePaletteEntry(i); });
}

HPALETTE CreateSystemGray4Palette() {
    return Palette(4, [](int32_t i) {
        constexpr uint8_t kLevels[4] = {0, 128, 192, 255};
        return Gray(kLevels[i], kPC_NOCOLLAPSE);
    });
}

HPALETTE CreateBlackWhitePalette() {
    // TMonochromeLookup returns 0 for black and 1 for white, so this order must stay.
    return Palette(2, [](int32_t i) { return Gray(i == 0 ? 0 : 255, kPC_NOCOLLAPSE); });
}

HPALETTE CreateGray256Palette() {
    // Index and grey level are the same number, which TGrayScaleLookup relies on.
    return Palette(256, [](int32_t i) { return Gray(static_cast<uint8_t>(i), kPC_NOCOLLAPSE); });
}

HPALETTE CreateWebSafePalette() {
    return Palette(216, [](int32_t i) {
        // The index is 36 * red + 6 * green + blue with steps of 0 to 5, the formula
        // TNetscapeColorLookup uses. Index 115 is 3, 1, 1 and so the colour (153, 51, 51).
        return TPaletteEntry{static_cast<uint8_t>(51 * (i / 36)), static_cast<uint8_t>(51 * (i / 6 % 6)),
                             static_cast<uint8_t>(51 * (i % 6)), 0};
    });
}

HPALETTE BuildOptimizedPalette(TBitmap& bitmap, int32_t colors, int32_t colorBits, bool withSystemColors) {
    // Changes the caller's bitmap: it is 24-bit afterwards, as ScanRow needs it.
    ConvertTo24Bit(bitmap);
    TLogPalette entries(static_cast<size_t>(std::max(colors, 0)));
    int32_t first = 0;
    int32_t pictureColors = colors;
    // Here colors is ignored: system colours take entries 0 to 9 and 246 to 255, which leaves 236
    // entries from index 10 on for the picture.
    if (withSystemColors) {
        entries.assign(256, TPaletteEntry{});
        for (int32_t i = 0; i < 10; ++i) {
            entries[static_cast<size_t>(i)] = kSystemPalette20[i];
            entries[static_cast<size_t>(246 + i)] = kSystemPalette20[10 + i];
        }
        first = 10;
        pictureColors = 236;
    }
    TColorQuantizer quantizer(pictureColors, colorBits);
    for (int32_t y = 0; y < bitmap.Height(); ++y) quantizer.ScanRow(bitmap.ScanLine(y), bitmap.Width());
    const std::vector<TPaletteEntry> table = quantizer.FillColorTable();
    // The quantizer may merge up to eight leaves at once and return fewer colours than asked:
    // the remaining entries stay black.
    for (int32_t i = 0; i < pictureColors && i < static_cast<int32_t>(table.size()); ++i)
        entries[static_cast<size_t>(first + i)] = {table[static_cast<size_t>(i)].peRed,
                                                   table[static_cast<size_t>(i)].peGreen,
                                                   table[static_cast<size_t>(i)].peBlue, 0};
    return MakePalette(std::move(entries));
}

// ---- lookups ----

TFastColorLookup::TFastColorLookup(const TLogPalette& palette)
    : fEntries(palette.begin(), palette.begin() + std::min<size_t>(palette.size(), 256)), fCells(32768, -1) {
    // The table has one cell for each combination of the top five bits of blue, green and red, 32
    // * 32 * 32 = 32768; -1 marks a cell without an answer yet.
    fColors = static_cast<int32_t>(fEntries.size());
    for (int32_t i = 0; i < fColors; ++i) {
        const TPaletteEntry& e = fEntries[static_cast<size_t>(i)];
        int16_t& cell = fCells[static_cast<size_t>(((e.peBlue >> 3) << 10) + ((e.peGreen >> 3) << 5) + (e.peRed >> 3))];
        // When several palette entries fall into one cell, the one with the lowest index keeps it.
        if (cell == -1) cell = static_cast<int16_t>(i);
    }
}

int32_t TFastColorLookup::MatchColor(uint8_t red, uint8_t green, uint8_t blue, uint8_t& r, uint8_t& g, uint8_t& b) {
    // Red 255, green 128 and blue 0 give cell 0 + (16 << 5) + 31 = 543.
    int16_t& cell = fCells[static_cast<size_t>(((blue >> 3) << 10) + ((green >> 3) << 5) + (red >> 3))];
    if (cell == -1) {
        // Larger than the greatest possible distance of 3 * 255 = 765, so the first entry is
        // always taken as a start. On equal distances the lower index wins.
        int32_t best = 196608, index = 0;
        for (int32_t i = 0; i < fColors; ++i) {
            const TPaletteEntry& e = fEntries[static_cast<size_t>(i)];
            const int32_t d = std::abs(e.peRed - red) + std::abs(e.peGreen - green) + std::abs(e.peBlue - blue);
            if (d < best) {
                best = d;
                index = i;
            }
        }
        // The answer is kept for the whole cell: later colours with the same top bits get this
        // entry even if another is slightly nearer, so results can depend on the order of the
        // pixels.
        cell = static_cast<int16_t>(index);
    }
    // The palette must have at least one entry; ReduceBitmapColors checks Colors() before it maps.
    const TPaletteEntry& e = fEntries[static_cast<size_t>(cell)];
    r = e.peRed;
    g = e.peGreen;
    b = e.peBlue;
    return cell;
}

int32_t TNetscapeColorLookup::MatchColor(uint8_t red, uint8_t green, uint8_t blue, uint8_t& r, uint8_t& g,
                                         uint8_t& b) {
    // A component moves up a step 3 before the step's level: 47 gives 0, 48 gives 1, and 255 gives
    // 258 / 51 = 5, the highest step.
    const int32_t ri = (red + 3) / 51, gi = (green + 3) / 51, bi = (blue + 3) / 51;
    r = static_cast<uint8_t>(51 * ri);
    g = static_cast<uint8_t>(51 * gi);
    b = static_cast<uint8_t>(51 * bi);
    return 36 * ri + 6 * gi + bi;
}

int32_t TGrayScaleLookup::MatchColor(uint8_t red, uint8_t green, uint8_t blue, uint8_t& r, uint8_t& g, uint8_t& b) {
    // The weights add up to 256, so the shift keeps the range: white stays 255, and pure green
    // becomes 38250 >> 8 = 149.
    const auto v = static_cast<uint8_t>((77 * red + 150 * green + 29 * blue) >> 8);
    r = g = b = v;
    return v;
}

int32_t TMonochromeLookup::MatchColor(uint8_t red, uint8_t green, uint8_t blue, uint8_t& r, uint8_t& g, uint8_t& b) {
    // The weighted sum is not shifted here. Grey 127 sums to 32512 and turns black, grey 128 to
    // 32768 and turns white.
    const bool white = 77 * red + 150 * green + 29 * blue >= 32513;
    r = g = b = white ? 255 : 0;
    return white ? 1 : 0;
}

// ---- mapping ----

int32_t TDitherEngine::MapPixel(uint8_t red, uint8_t green, uint8_t blue, uint8_t& r, uint8_t& g, uint8_t& b) {
    const int32_t index = fLookup.MatchColor(red, green, blue, r, g, b);
    // The engine, not the caller, keeps the column: a row is done when it has moved to -1 or to
    // the width.
    fColumn += fDirection;
    return index;
}

void TDitherEngine::NextRow() {
    // Rows are walked in alternating directions, so the new row starts at the side where the last
    // one ended.
    fDirection = -fDirection;
    fColumn = fDirection == 1 ? 0 : fWidth - 1;
}

TFloydSteinbergEngine::TFloydSteinbergEngine(int32_t width, TColorLookup& lookup) : TDitherEngine(width, lookup) {
    // Pixel x has its error in slot x + 1. The spare slot at each end takes the share that falls
    // outside the row, so the pixels at the edges need no special case.
    for (auto& row : fErrors) row.assign(static_cast<size_t>(width) + 2, 0);
}

int32_t TFloydSteinbergEngine::MapPixel(uint8_t red, uint8_t green, uint8_t blue, uint8_t& r, uint8_t& g,
                                        uint8_t& b) {
    const uint8_t in[3] = {red, green, blue};
    uint8_t v[3];
    for (int c = 0; c < 3; ++c) {
        // Errors are stored in sixteenths; the 8 rounds the division, so a sum of 40 gives 48 / 16
        // = 3. Clamping keeps the corrected value within a byte.
        const int32_t e = fErrors[c][static_cast<size_t>(fPosition + fDirection)] + fNextError[c] + 8;
        v[c] = static_cast<uint8_t>(std::clamp(in[c] + e / 16, 0, 255));
    }
    const int32_t index = TDitherEngine::MapPixel(v[0], v[1], v[2], r, g, b);
    const uint8_t chosen[3] = {r, g, b};
    for (int c = 0; c < 3; ++c) {
        // Measured from the corrected value, so errors of earlier pixels travel on. With 100
        // wanted and 51 chosen, e is 49: 343 goes to the next pixel, 147, 245 and 49 to the row
        // below, together 16 * 49.
        const int32_t e = v[c] - chosen[c];
        // This slot belongs to the pixel before, whose old error has been read already, so one
        // array can serve the current and the next row. It is complete now: 1, 5 and 3 shares have
        // come together.
        fErrors[c][static_cast<size_t>(fPosition)] = fBelowPrevious[c] + 3 * e;
        fBelowPrevious[c] = fBelow[c] + 5 * e;
        fBelow[c] = e;
        fNextError[c] = 7 * e;
    }
    fPosition += fDirection;
    return index;
}

void TFloydSteinbergEngine::NextRow() {
    for (int c = 0; c < 3; ++c) {
        // The last pixel's slot has not been written yet, as that is done one pixel later. It must
        // happen before fPosition moves to the new row's start.
        fErrors[c][static_cast<size_t>(fPosition)] = fBelowPrevious[c];
        fNextError[c] = fBelow[c] = fBelowPrevious[c] = 0;
    }
    TDitherEngine::NextRow();
    fPosition = fDirection == 1 ? 0 : fWidth + 1;
}

// ---- octree ----

struct TColorQuantizer::TNode {
    // A leaf holds the sums of its colours; an inner node has empty sums until ReduceOnce merges
    // its children into it.
    bool leaf = false;
    int64_t pixelCount = 0;
    int64_t red = 0, green = 0, blue = 0;
    // Links the inner nodes of one level. It owns nothing: nodes belong to their parent's children
    // array.
    TNode* nextReducible = nullptr;
    std::unique_ptr<TNode> children[8];
};

// At least one colour, so that reducing can always reach the limit, and at most eight levels, one
// for each bit of a component.
TColorQuantizer::TColorQuantizer(int32_t maxColors, int32_t colorBits)
    : fMaxColors(std::max(maxColors, 1)), fColorBits(std::clamp(colorBits, 1, 8)) {}

TColorQuantizer::~TColorQuantizer() = default;

void TColorQuantizer::InsertColor(std::unique_ptr<TNode>& slot, uint8_t red, uint8_t green, uint8_t blue,
                                  int32_t level) {
    TNode* node = nullptr;
    std::unique_ptr<TNode>* at = &slot;
    // Walks down without recursion; each level creates what is missing.
    for (;; ++level) {
        if (!*at) {
            *at = std::make_unique<TNode>();
            node = at->get();
            if (level == fColorBits) {
                node->leaf = true;
                ++fLeafCount;
            } else {
                // New inner nodes go to the head of their level's list, so ReduceOnce merges the
                // youngest first.
                node->nextReducible = fReducible[level];
                fReducible[level] = node;
            }
        }
        node = at->get();
        // This may also be a node merged earlier, above the full depth; it then takes in all
        // colours below it, and no children grow again.
        if (node->leaf) {
            ++node->pixelCount;
            node->red += red;
            node->green += green;
            node->blue += blue;
            return;
        }
        const int32_t m = 128 >> level, s = 7 - level;
        // One bit of each component picks the child, the highest first: (200, 100, 50) goes to
        // child 4 at level 0 and to child 6 at level 1.
        const int32_t child = (((red & m) >> s) << 2) + (((green & m) >> s) << 1) + ((blue & m) >> s);
        at = &node->children[child];
    }
}

void TColorQuantizer::ReduceOnce() {
    // Starts at the deepest level that still has inner nodes. The children of such a node are all
    // leaves, so they can be merged and deleted without losing anything below them.
    int32_t level = fColorBits - 1;
    while (level > 0 && fReducible[level] == nullptr) --level;
    TNode* node = fReducible[level];
    if (node == nullptr) return;
    fReducible[level] = node->nextReducible;
    int32_t children = 0;
    for (auto& child : node->children)
        if (child) {
            node->pixelCount += child->pixelCount;
            node->red += child->red;
            node->green += child->green;
            node->blue += child->blue;
            child.reset();
            ++children;
        }
    node->leaf = true;
    // The children give way to one leaf: merging three lowers the count by 2, and merging a single
    // child leaves it as it was, which is why AddColor repeats the call.
    fLeafCount -= children - 1;
}

void TColorQuantizer::AddColor(uint8_t red, uint8_t green, uint8_t blue) {
    // The tree is cut back after each colour, so it never grows with the number of different
    // colours in the picture.
    InsertColor(fRoot, red, green, blue, 0);
    while (fLeafCount > fMaxColors) ReduceOnce();
}

void TColorQuantizer::ScanRow(const uint8_t* row, int32_t width) {
    for (int32_t x = 0; x < width; ++x, row += 3) AddColor(row[2], row[1], row[0]);
}

std::vector<TPaletteEntry> TColorQuantizer::FillColorTable() const {
    std::vector<TPaletteEntry> table;
    const auto walk = [&](const auto& self, const TNode* node) -> void {
        if (node == nullptr) return;
        if (node->leaf) {
            // Guards the division for a leaf without pixels. The others give the mean of their
            // colours, rounded down; an empty tree gives an empty table.
            if (node->pixelCount == 0)
                table.push_back({});
            else
                table.push_back({static_cast<uint8_t>(node->red / node->pixelCount),
                                 static_cast<uint8_t>(node->green / node->pixelCount),
                                 static_cast<uint8_t>(node->blue / node->pixelCount), 0});
            return;
        }
        for (const auto& child : node->children) self(self, child.get());
    };
    walk(walk, fRoot.get());
    return table;
}

// ---- the reduction ----

std::unique_ptr<TBitmap> ReduceBitmapColors(TBitmap& source, uint8_t method, uint8_t ditherKind, int32_t bits,
                                            HPALETTE* paletteOut) {
    auto result = std::make_unique<TBitmap>();
    // The source stays untouched here; with the other methods it is itself turned into 24-bit.
    if (method == rmNone) {
        result->Assign(source);
        ConvertTo24Bit(*result);
        return result;
    }
    ConvertTo24Bit(source);
    result->SetPixelFormat(pf8bit);
    result->SetSize(source.Width(), source.Height());
    HPALETTE palette;
    std::unique_ptr<TColorLookup> lookup;
    switch (method) {
    case rmWindows20: palette = CreateSystemPalette20(); break;
    case rmWindows256: palette = CreateHalftone256Palette(); break;
    case rmWindowsGray: palette = CreateSystemGray4Palette(); break;
    case rmMonochrome: palette = CreateBlackWhitePalette(); lookup = std::make_unique<TMonochromeLookup>(); break;
    case rmGrayScale: palette = CreateGray256Palette(); lookup = std::make_unique<TGrayScaleLookup>(); break;
    case rmNetscape: palette = CreateWebSafePalette(); lookup = std::make_unique<TNetscapeColorLookup>(); break;
    // The bits are kept within 1 to 8, so 2 to 256 colours are asked for: 4 bits give 16.
    case rmQuantize: palette = BuildOptimizedPalette(source, 1 << std::clamp(bits, 1, 8), 8, false); break;
    case rmQuantizeWindows: palette = BuildOptimizedPalette(source, 256, 8, true); break;
    // An unknown method returns the sized bitmap without mapped pixels and leaves paletteOut
    // unwritten.
    default: return result;
    }
    if (paletteOut != nullptr) *paletteOut = palette;
    // The 8-bit bitmap's table has 256 entries: the palette's, then black.
    TLogPalette table(256);
    std::copy_n(palette->begin(), std::min<size_t>(palette->size(), 256), table.begin());
    result->SetPaletteEntries(0, 256, table.data());
    // Built from the palette itself and not from the filled-up table, so no pixel is matched to
    // the black padding entries.
    if (!lookup) lookup = std::make_unique<TFastColorLookup>(*palette);
    // Without an entry there is nothing MatchColor could return.
    if (lookup->Colors() == 0) return result;
    std::unique_ptr<TDitherEngine> engine;
    if (ditherKind == dmNearest)
        engine = std::make_unique<TDitherEngine>(source.Width(), *lookup);
    else if (ditherKind == dmFloydSteinberg)
        engine = std::make_unique<TFloydSteinbergEngine>(source.Width(), *lookup);
    else
        return result;
    const int32_t width = source.Width();
    // One engine serves the whole picture, since its direction and stored errors pass from row to
    // row; the rows must be mapped from top to bottom without gaps.
    for (int32_t y = 0; y < source.Height(); ++y) {
        const uint8_t* in = source.ScanLine(y);
        uint8_t* out = result->ScanLine(y);
        uint8_t r, g, b;
        for (int32_t x = engine->Column(); x >= 0 && x < width; x = engine->Column())
            out[x] = static_cast<uint8_t>(engine->MapPixel(in[3 * x + 2], in[3 * x + 1], in[3 * x], r, g, b));
        engine->NextRow();
    }
    return result;
}
