// Per-pixel channel work of the pixel library: inverting and copying channels, the colour
// matrix, power curves, grey conversions and the reduction to a small palette.
#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_map>
#include <vector>

#include "effects/mypix.h"
#include "effects/pixel_access.h"
#include "imaging/ie_types.h"
#include "imaging/imvora_proc.h"
#include "imaging/reduce.h"

namespace {

// 0 marks a format without separate colour bytes, such as a palette format; the callers then leave
// the bitmap alone without reporting it.
int32_t ColourBytes(const TBitmap& bitmap) {
    switch (bitmap.PixelFormat()) {
    case pf24bit: return 3;
    case pf32bit: return 4;
    default: return 0;
    }
}

// Calls f(pixel) for every pixel of the clipped rectangle; pixel points at blue, green, red.
template <class F>
void ForEachPixel(TBitmap& bitmap, int32_t left, int32_t top, int32_t right, int32_t bottom, F f) {
    const int32_t bytes = ColourBytes(bitmap);
    TSpan2D span;
    // Nothing to do also means no Changed() call, so an unsupported format or an empty clip raises
    // no notification.
    if (!bytes || !ClipToBitmap(bitmap, left, top, right, bottom, span)) return;
    for (int32_t y = span.y0; y < span.y1; ++y) {
        // The row address is fetched anew for each row, so nothing is assumed about how rows
        // follow each other in memory. In 32-bit bitmaps the step of 4 passes over the fourth
        // byte.
        uint8_t* p = bitmap.ScanLine(y) + static_cast<ptrdiff_t>(bytes) * span.x0;
        for (int32_t x = span.x0; x < span.x1; ++x, p += bytes) f(p);
    }
    bitmap.Changed();
}

// Takes 64 bits so that large matrix sums arrive whole and are cut to 0..255 here, not by a
// narrowing conversion before the clamp.
uint8_t ClampByte(int64_t v) { return static_cast<uint8_t>(std::clamp<int64_t>(v, 0, 255)); }

// Blue gets whatever the other two weights leave, so the weights add up to 1 and a grey pixel
// keeps its value. With 0.3 and 0.6, the pixel 200, 100, 50 gives 60 + 60 + 5 = 125.
uint8_t WeightedGrey(const uint8_t* p, double rw, double gw) {
    return ClampByte(Round(rw * p[2] + gw * p[1] + (1 - rw - gw) * p[0]));
}

}  // namespace

void Tmypix::InvertChannels(int32_t kind, TBitmap& bitmap, int32_t left, int32_t top, int32_t right,
                            int32_t bottom) const {
    // Which of red, green, blue each kind complements.
    static constexpr std::array<std::array<bool, 3>, 7> kChannels{{
        {true, true, true},
        {true, false, false},
        {false, true, false},
        {false, false, true},
        {true, true, false},
        {true, false, true},
        {false, true, true},
    }};
    // Kinds outside 0..6 change nothing.
    if (kind < 0 || kind >= static_cast<int32_t>(kChannels.size())) return;
    // Plain copies: the lambda below cannot capture structured bindings on every compiler.
    const auto& chosen = kChannels[static_cast<size_t>(kind)];
    const bool red = chosen[0], green = chosen[1], blue = chosen[2];
    // ~ works on the promoted int, and the cast back to a byte leaves 255 - v: 200 becomes 55. A
    // second run with the same kind restores the pixels.
    ForEachPixel(bitmap, left, top, right, bottom, [&](uint8_t* p) {
        if (blue) p[0] = static_cast<uint8_t>(~p[0]);
        if (green) p[1] = static_cast<uint8_t>(~p[1]);
        if (red) p[2] = static_cast<uint8_t>(~p[2]);
    });
}

// Copies between equal coordinates of both bitmaps; the rectangle has no separate source offset.
// Channels not chosen keep the destination's value.
void Tmypix::CopyChannels(TBitmap& destination, const TBitmap& source, int32_t left, int32_t top, int32_t right,
                          int32_t bottom, bool copyRed, bool copyGreen, bool copyBlue) const {
    const int32_t db = ColourBytes(destination), sb = ColourBytes(source);
    TSpan2D span;
    if (!db || !sb || !ClipToBitmap(destination, left, top, right, bottom, span)) return;
    // The clip knows only the destination, so the end is also cut to the source's size.
    // Destination pixels beyond the source stay as they are.
    const int32_t x1 = std::min(span.x1, source.Width()), y1 = std::min(span.y1, source.Height());
    for (int32_t y = span.y0; y < y1; ++y) {
        uint8_t* d = destination.ScanLine(y);
        const uint8_t* s = source.ScanLine(y);
        for (int32_t x = span.x0; x < x1; ++x) {
            // Each side steps by its own pixel size, so 24-bit and 32-bit bitmaps can be mixed; a
            // fourth byte in the destination is not written.
            if (copyBlue) d[db * x] = s[sb * x];
            if (copyGreen) d[db * x + 1] = s[sb * x + 1];
            if (copyRed) d[db * x + 2] = s[sb * x + 2];
        }
    }
    destination.Changed();
}

void Tmypix::ApplyColorMatrix(TBitmap& bitmap, int32_t left, int32_t top, int32_t right, int32_t bottom,
                              std::span<const int32_t> matrix) const {
    // A short matrix is refused before the format conversion, so the bitmap stays wholly
    // untouched.
    if (matrix.size() < 9) return;
    if (bitmap.PixelFormat() != pf24bit) ConvertPixelFormat(bitmap, pf24bit);
    // Row by row, the weights of red, green and blue for the new red, then green, then blue, with
    // 255 standing for 1. Widened to 64 bits so that large entries cannot overflow the products.
    const std::array<int64_t, 9> m{matrix[0], matrix[1], matrix[2], matrix[3], matrix[4],
                                   matrix[5], matrix[6], matrix[7], matrix[8]};
    ForEachPixel(bitmap, left, top, right, bottom, [&](uint8_t* p) {
        // All three are read before any is written, since the pixel is changed in place. With a
        // first row of 128, 127, 0, red 200 and green 100 give 38300 / 255 = 150.
        const int64_t r = p[2], g = p[1], b = p[0];
        p[2] = ClampByte((r * m[0] + g * m[1] + b * m[2]) / 255);
        p[1] = ClampByte((r * m[3] + g * m[4] + b * m[5]) / 255);
        p[0] = ClampByte((r * m[6] + g * m[7] + b * m[8]) / 255);
    });
}

void Tmypix::ApplyChannelGamma(TBitmap& bitmap, int32_t left, int32_t top, int32_t right, int32_t bottom,
                               double divisor, double redFactor, double greenFactor, double blueFactor) const {
    // The exponent is factor / divisor: below 1 it lifts the middle tones, above 1 it lowers them,
    // while 0 and 255 stay fixed for positive exponents. A table costs 256 calls of pow per
    // channel however large the rectangle is.
    const auto table = [divisor](double factor) {
        std::array<uint8_t, 256> t{};
        for (int32_t i = 0; i < 256; ++i)
            t[static_cast<size_t>(i)] = ClampByte(Round(255.0 * std::pow(i / 255.0, factor / divisor)));
        return t;
    };
    const auto red = table(redFactor), green = table(greenFactor), blue = table(blueFactor);
    ForEachPixel(bitmap, left, top, right, bottom, [&](uint8_t* p) {
        p[0] = blue[p[0]];
        p[1] = green[p[1]];
        p[2] = red[p[2]];
    });
}

void Tmypix::GrayscaleWeighted(TBitmap& bitmap, int32_t left, int32_t top, int32_t right, int32_t bottom,
                               double redWeight, double greenWeight) const {
    ForEachPixel(bitmap, left, top, right, bottom, [&](uint8_t* p) {
        const uint8_t grey = WeightedGrey(p, redWeight, greenWeight);
        p[0] = p[1] = p[2] = grey;
    });
}

void Tmypix::GrayscaleAverage(TBitmap& bitmap, int32_t left, int32_t top, int32_t right, int32_t bottom) const {
    ForEachPixel(bitmap, left, top, right, bottom, [](uint8_t* p) {
        // Truncates, unlike WeightedGrey: 255, 255, 254 gives 254.
        const uint8_t grey = static_cast<uint8_t>((p[0] + p[1] + p[2]) / 3);
        p[0] = p[1] = p[2] = grey;
    });
}

void Tmypix::Desaturate(double percent, TBitmap& bitmap, int32_t left, int32_t top, int32_t right, int32_t bottom,
                        double redWeight, double greenWeight) const {
    const double d = percent / 100;
    ForEachPixel(bitmap, left, top, right, bottom, [&](uint8_t* p) {
        // Taken before the loop overwrites the channels it is computed from.
        const int32_t grey = WeightedGrey(p, redWeight, greenWeight);
        // Moves each channel toward the grey by the given share: at 60 percent, a channel of 200
        // with grey 125 becomes 75 + 80 = 155. 0 keeps the pixel, 100 gives pure grey, and the
        // clamp catches percentages outside that range.
        for (int32_t c = 0; c < 3; ++c) p[c] = ClampByte(Round(grey * d + p[c] * (1 - d)));
    });
}

// Works in two steps: TImvoraProc chooses a palette, then each pixel of an untouched 24-bit copy
// is matched to it and packed into the rebuilt bitmap.
void Tmypix::ReduceToPaletteBits(TBitmap& bitmap, int32_t bits) {
    // Other bit counts would leave the picture's format but give it a palette its pixels
    // do not use: they change nothing.
    if ((bits != 1 && bits != 4 && bits != 8) || bitmap.Empty()) return;
    const int32_t colours = 1 << bits;
    TBitmap copy;
    // The pixels must be saved first, because the bitmap itself gets a new format and its rows are
    // overwritten below.
    copy.Assign(bitmap);
    if (copy.PixelFormat() != pf24bit) ConvertPixelFormat(copy, pf24bit);

    // The processor reduces a scratch copy; only the palette it chose is used.
    std::vector<TBGRTriple> palette(static_cast<size_t>(colours));
    {
        TBitmap scratch;
        scratch.Assign(copy);
        TImvoraProc proc;
        proc.SetAttachedBitmap(&scratch);
        proc.ConvertToPalette(colours, palette, dmOrdered);
        // Detached before the scope ends, so the processor does not hold on to the scratch bitmap
        // when both are destroyed.
        proc.SetAttachedBitmap(nullptr);
    }
    std::vector<TPaletteEntry> entries(palette.size());
    // The palette arrives as blue-green-red triples, while palette entries start with red, so the
    // fields are assigned by name.
    for (size_t i = 0; i < palette.size(); ++i) entries[i] = {palette[i].rgbtRed, palette[i].rgbtGreen, palette[i].rgbtBlue, 0};

    const int32_t w = copy.Width(), h = copy.Height();
    bitmap.SetPixelFormat(bits == 1 ? pf1bit : bits == 4 ? pf4bit : pf8bit);
    bitmap.SetSize(w, h);
    bitmap.SetPaletteEntries(0, colours, entries.data());

    // Every pixel takes the nearest palette colour (the first of equally near ones).
    std::unordered_map<uint32_t, uint8_t> nearest;
    // Remembers the answer for each colour seen, so the search through up to 256 entries runs once
    // per distinct colour. Both return statements must yield uint8_t, since the return type is
    // deduced.
    const auto indexOf = [&](const uint8_t* p) {
        const uint32_t key = p[0] | (p[1] << 8) | (static_cast<uint32_t>(p[2]) << 16);
        if (const auto it = nearest.find(key); it != nearest.end()) return it->second;
        int64_t best = INT64_MAX;
        uint8_t index = 0;
        for (size_t i = 0; i < entries.size(); ++i) {
            const int64_t db = p[0] - entries[i].peBlue, dg = p[1] - entries[i].peGreen, dr = p[2] - entries[i].peRed;
            const int64_t d = db * db + dg * dg + dr * dr;
            if (d < best) {
                best = d;
                index = static_cast<uint8_t>(i);
            }
        }
        nearest.emplace(key, index);
        return index;
    };
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* s = copy.ScanLine(y);
        uint8_t* d = bitmap.ScanLine(y);
        // The 4-bit and 1-bit branches OR into the bytes, so old contents would show through
        // without this.
        std::fill_n(d, bitmap.RowLength(), 0);
        for (int32_t x = 0; x < w; ++x) {
            const uint8_t index = indexOf(s + 3 * x);
            // The leftmost pixel takes the highest bits. Pixel 5 is the low half of byte 2 at 4
            // bits, and bit 0x04 of byte 0 at 1 bit.
            if (bits == 8)
                d[x] = index;
            else if (bits == 4)
                d[x / 2] |= static_cast<uint8_t>(x % 2 ? index : index << 4);
            else if (index)
                d[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
        }
    }
    bitmap.Changed();
}
