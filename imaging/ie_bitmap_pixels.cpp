// TIEBitmap: alpha channel, fills, single pixels, palette and whole-picture tests.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "imaging/color_ops.h"
#include "imaging/ie_bitmap.h"
#include "imaging/rotate.h"
#include "platform/arith.h"
#include "platform/unaligned.h"
#include "platform/vcl_bitmap.h"

namespace {
// (p / 255) rounded to the nearest integer, for p of either sign.
int32_t DivRound255(int32_t p) {
    // Adding 127 before the division rounds to nearest, since 255 is odd and no tie can occur: 127
    // gives 254 / 255 = 0, and 128 gives 255 / 255 = 1. Working on the magnitude and restoring the
    // sign makes -128 give -1, so darkening and brightening round alike.
    const int32_t q = (std::abs(p) + 127) / 255;
    return p < 0 ? -q : q;
}

// One pixel of value in the layout of a colour format, in bytes.
std::vector<uint8_t> ColourPixel(TIEPixelKind format, const TBGRTriple& c) {
    // The length of the result tells the callers how many bytes to write for each pixel, which may
    // be less than the distance between pixels. A format without a case gives an empty pattern.
    switch (format) {
    case ie24RGB: return {c.rgbtBlue, c.rgbtGreen, c.rgbtRed};
    case ieCMYK: {
        const TCMYKQuad q = RGBToCMYK(c);
        return {q.c, q.m, q.y, q.k};
    }
    case ieRGB48: {
        std::vector<uint8_t> p(6);
        // Multiplying by 257 repeats the byte in both halves of the word, so the full range is
        // reached exactly: 128 becomes 0x8080 and 255 becomes 65535.
        const TRGB48Triple w{static_cast<uint16_t>(c.rgbtRed * 257), static_cast<uint16_t>(c.rgbtGreen * 257),
                             static_cast<uint16_t>(c.rgbtBlue * 257)};
        std::memcpy(p.data(), &w, 6);
        return p;
    }
    case ieCIELab: {
        const TCIELabTriple l = RGBToCIELab(c);
        return {l.l, static_cast<uint8_t>(l.a), static_cast<uint8_t>(l.b)};
    }
    case ie32bgrx: return {c.rgbtBlue, c.rgbtGreen, c.rgbtRed};  // the fourth byte is left alone
    default: return {};
    }
}

// Fills pixels [x1, x2] of a row with one pixel pattern of the format (for ie1g and the
// byte formats the value is taken per format by the callers).
void FillPixels(uint8_t* row, int32_t x1, int32_t x2, const uint8_t* pixel, size_t pixelBytes, size_t stride) {
    // Both ends are inclusive, and callers pass columns already limited to the row. When
    // pixelBytes is smaller than stride, the bytes between them keep their value, as with three
    // colour bytes in a four-byte pixel.
    uint8_t* p = row + static_cast<int64_t>(x1) * stride;
    for (int32_t x = x1; x <= x2; ++x, p += stride) std::memcpy(p, pixel, pixelBytes);
}
}  // namespace

// ---------------------------------------------------------------------------------------
// Alpha channel

TIEBitmap* TIEBitmap::GetAlphaChannel() {
    // An alpha channel has no alpha of its own and gives null. For other pictures the channel is
    // created on first use with the picture's size and location, so even a plain query can
    // allocate. The picture keeps ownership: the pointer lasts until the channel is replaced,
    // detached or removed.
    if (fIsAlpha) return nullptr;
    if (!fAlphaChannel) fAlphaChannel = CreateAlpha(GetWidth(), GetHeight(), fLocation);
    return fAlphaChannel.get();
}

// Takes ownership and destroys the previous channel; null just removes it. The flag makes the new
// channel answer the alpha pixel methods from its own rows instead of creating a channel for
// itself.
void TIEBitmap::ReplaceAlphaChannel(std::unique_ptr<TIEBitmap> alpha) {
    if (alpha) alpha->fIsAlpha = true;
    fAlphaChannel = std::move(alpha);
}

// Ownership passes to the caller and the member becomes null, so the next GetAlphaChannel call
// starts with a newly created channel.
std::unique_ptr<TIEBitmap> TIEBitmap::DetachAlphaChannel() { return std::move(fAlphaChannel); }

// Merging changes pixels in ie24RGB alone; in other formats the channel is dropped and the colours
// stay as they are.
void TIEBitmap::RemoveAlphaChannel(bool merge, TColor background) {
    if (fIsAlpha || !fAlphaChannel) return;
    if (merge && GetPixelFormat() == ie24RGB) {
        // Blend toward the background by alpha / 255, rounded: 255 keeps the pixel exactly
        // and 0 gives the background.
        const TBGRTriple bg = ColorToTRGB(background);
        TIEBitmap& alpha = *fAlphaChannel;
        TIEAccessScope alphaReadOnly(alpha, AccessRead);
        // The channel may differ in size from the picture, so only the common area is blended and
        // pixels beyond it keep their colour.
        const int32_t width = std::min(fWidth, alpha.GetWidth());
        const int32_t height = std::min(fHeight, alpha.GetHeight());
        for (int32_t y = 0; y < height; ++y) {
            const uint8_t* a = alpha.GetScanline(y);
            uint8_t* p = GetScanline(y);
            for (int32_t x = 0; x < width; ++x, p += 3) {
                // With background 200, pixel 100 and alpha 128, the difference -100 * 128 = -12800
                // is rounded to -50, giving 150. The result lies between pixel and background, so
                // the cast back to a byte cannot wrap.
                const int32_t v = a[x];
                p[0] = static_cast<uint8_t>(bg.rgbtBlue + DivRound255((p[0] - bg.rgbtBlue) * v));
                p[1] = static_cast<uint8_t>(bg.rgbtGreen + DivRound255((p[1] - bg.rgbtGreen) * v));
                p[2] = static_cast<uint8_t>(bg.rgbtRed + DivRound255((p[2] - bg.rgbtRed) * v));
            }
        }
    }
    fAlphaChannel.reset();
}

uint8_t TIEBitmap::GetAlphaPixel(int32_t x, int32_t y) {
    // Reading goes through GetAlphaChannel too, so asking for one alpha value may create the whole
    // channel. Neither coordinate is checked here.
    TIEBitmap* target = fIsAlpha ? this : GetAlphaChannel();
    return target->GetScanline(y)[x];
}

void TIEBitmap::SetAlphaPixel(int32_t x, int32_t y, uint8_t value) {
    TIEBitmap* target = fIsAlpha ? this : GetAlphaChannel();
    target->GetScanline(y)[x] = value;
    // A value below 255 ends the full state of both the channel and the picture that owns it.
    // Writing 255 leaves the flags alone, because one pixel says nothing about the others.
    if (value != 255) {
        target->fFull = false;
        fFull = false;
    }
}

// ---------------------------------------------------------------------------------------
// Fill

void TIEBitmap::Fill(double value) {
    const TIEPixelKind format = GetPixelFormat();
    if (format == ieNoPixels || IsEmpty()) return;
    // Rows are only written, so file-backed rows need not be read first; ie32bgrx keeps
    // each pixel's fourth byte and must read it.
    TIEAccessScope access(*this, format == ie32bgrx ? AccessReadWrite : AccessWrite);
    // The low 32 bits of the truncated value, so that a system colour (0xFF00000F...) passed
    // as a number stays that colour instead of saturating.
    const int32_t v = Wrap32(Trunc64(value));
    const size_t rowLength = static_cast<size_t>(fRowLength);

    // One row of the fill pattern, copied into every row (padding included).
    std::vector<uint8_t> pattern(rowLength, 0);
    switch (format) {
    case ie1g:
        // Any nonzero number after truncation gives white, so 0.5 fills with black. Whole bytes
        // are set, including the unused bits at the end of the row.
        std::fill(pattern.begin(), pattern.end(), v != 0 ? 255 : 0);
        fFull = v != 0;
        break;
    case ie8p:
    case ie8g:
        // Just the low byte is stored, so 256 fills with 0, while the flag compares the whole
        // number.
        std::fill(pattern.begin(), pattern.end(), static_cast<uint8_t>(v));
        fFull = v == 255;
        break;
    case ie16gray: {
        const auto w = static_cast<uint16_t>(static_cast<uint32_t>(v));
        for (int32_t x = 0; x < fWidth; ++x) StoreAt(pattern.data() + 2 * x, w);
        fFull = v == 65535;
        break;
    }
    case ie32f: {
        // The float comes from the original argument and not from the truncated v, so that 0.5
        // stays 0.5.
        const auto f = static_cast<float>(value);
        for (int32_t x = 0; x < fWidth; ++x) StoreAt(pattern.data() + 4 * x, f);
        fFull = value == 1.0;
        break;
    }
    default: {
        // For the colour formats the number is a TColor, turned into blue, green and red once and
        // then encoded once for the whole picture.
        const TBGRTriple c = ColorToTRGB(static_cast<TColor>(static_cast<uint32_t>(v)));
        const std::vector<uint8_t> pixel = ColourPixel(format, c);
        const size_t stride = static_cast<size_t>(fBitCount / 8);
        // These rows are written in place, three bytes out of every four. Copying a pattern row
        // would overwrite the fourth bytes that must survive.
        if (format == ie32bgrx) {
            for (int32_t y = 0; y < fHeight; ++y) FillPixels(GetScanline(y), 0, fWidth - 1, pixel.data(), 3, 4);
        } else {
            FillPixels(pattern.data(), 0, fWidth - 1, pixel.data(), pixel.size(), stride);
        }
        fFull = c.rgbtRed == 255 && c.rgbtGreen == 255 && c.rgbtBlue == 255;
        // The pattern row is still all zero for this format, so going on to the common copy below
        // would wipe the pixels just written.
        if (format == ie32bgrx) return;
        break;
    }
    }
    for (int32_t y = 0; y < fHeight; ++y) std::memcpy(GetScanline(y), pattern.data(), rowLength);
}

void TIEBitmap::FillRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, double value) {
    const TIEPixelKind format = GetPixelFormat();
    if (format == ieNoPixels || IsEmpty()) return;
    // The corners are inclusive and are cut to the picture: on a width of 100, columns -5 to 200
    // become 0 to 99. A rectangle that is reversed or wholly outside ends as x2 < x1 or y2 < y1
    // and nothing is written.
    x1 = std::max(x1, 0);
    y1 = std::max(y1, 0);
    x2 = std::min(x2, fWidth - 1);
    y2 = std::min(y2, fHeight - 1);
    if (y2 < y1 || x2 < x1) return;
    // The low 32 bits of the truncated value, so that a system colour (0xFF00000F...) passed
    // as a number stays that colour instead of saturating.
    const int32_t v = Wrap32(Trunc64(value));
    for (int32_t y = y1; y <= y2; ++y) {
        uint8_t* row = GetScanline(y);
        switch (format) {
        case ie1g:
            for (int32_t x = x1; x <= x2; ++x) SetBitAt(row, x, v != 0);
            break;
        case ie8p:
        // The ends are inclusive, hence the + 1: columns 2 to 5 are four bytes.
        case ie8g: std::memset(row + x1, static_cast<uint8_t>(v), static_cast<size_t>(x2 - x1 + 1)); break;
        case ie16gray: {
            const auto w = static_cast<uint16_t>(static_cast<uint32_t>(v));
            for (int32_t x = x1; x <= x2; ++x) StoreAt(row + 2 * x, w);
            break;
        }
        case ie32f: {
            // The value itself, as Fill stores it: truncating would turn 0.5 into black.
            const auto f = static_cast<float>(value);
            for (int32_t x = x1; x <= x2; ++x) StoreAt(row + 4 * x, f);
            break;
        }
        default: {
            const std::vector<uint8_t> pixel = ColourPixel(format, ColorToTRGB(static_cast<TColor>(static_cast<uint32_t>(v))));
            // For ie32bgrx the pattern has three bytes and the stride is four, so the fourth byte
            // of each pixel survives here as it does in Fill.
            FillPixels(row, x1, x2, pixel.data(), pixel.size(), static_cast<size_t>(fBitCount / 8));
            break;
        }
        }
    }
}

// ---------------------------------------------------------------------------------------
// Single pixels

void TIEBitmap::SetPixel8(int32_t x, int32_t y, uint8_t value) {
    // Coordinates and format are the caller's duty in the typed setters. They may clear the full
    // flag but do not set it; SyncFullFlag is the method that finds out by reading the pixels.
    GetScanline(y)[x] = value;
    if (value != 255) fFull = false;
}

uint16_t TIEBitmap::GetPixel16(int32_t x, int32_t y) { return LoadAt<uint16_t>(GetScanline(y) + 2 * static_cast<int64_t>(x)); }

void TIEBitmap::SetPixel16(int32_t x, int32_t y, uint16_t value) {
    StoreAt(GetScanline(y) + 2 * static_cast<int64_t>(x), value);
    if (value != 65535) fFull = false;
}

float TIEBitmap::GetPixel32f(int32_t x, int32_t y) { return LoadAt<float>(GetScanline(y) + 4 * static_cast<int64_t>(x)); }

void TIEBitmap::SetPixel32f(int32_t x, int32_t y, float value) {
    StoreAt(GetScanline(y) + 4 * static_cast<int64_t>(x), value);
    // Written as a negated comparison so that NaN, which fails every ordered comparison, clears
    // the flag as well.
    if (!(value >= 1.0f)) fFull = false;
}

// Gives the four bytes as they are stored, without converting them; GetPixelAsRGB is the method
// that interprets a pixel by its format.
uint32_t TIEBitmap::GetPixel32(int32_t x, int32_t y) { return LoadAt<uint32_t>(GetScanline(y) + 4 * static_cast<int64_t>(x)); }

void TIEBitmap::SetPixel32(int32_t x, int32_t y, uint32_t value) { StoreAt(GetScanline(y) + 4 * static_cast<int64_t>(x), value); }

TRGB48Triple TIEBitmap::GetPixel48(int32_t x, int32_t y) {
    return LoadAt<TRGB48Triple>(GetScanline(y) + 6 * static_cast<int64_t>(x));
}

void TIEBitmap::SetPixel48(int32_t x, int32_t y, const TRGB48Triple& value) {
    StoreAt(GetScanline(y) + 6 * static_cast<int64_t>(x), value);
    if (value.r != 65535 || value.g != 65535 || value.b != 65535) fFull = false;
}

TBGRTriple TIEBitmap::GetPixelAsRGB(int32_t x, int32_t y) {
    const TIEPixelKind format = GetPixelFormat();
    // A picture without pixels gives black. Otherwise x and y must lie inside the picture, since
    // no check follows.
    if (format == ieNoPixels || IsEmpty()) return {};
    const uint8_t* row = GetScanline(y);
    const int64_t xx = x;
    switch (format) {
    case ie1g: {
        const uint8_t v = GetBitAt(row, x) ? 255 : 0;
        return {v, v, v};
    }
    case ie8p: return GetPaletteColor(row[xx]);
    case ie8g: return {row[xx], row[xx], row[xx]};
    case ie16gray: {
        // The high byte is kept and the low one dropped, so 0x80FF gives 128. This undoes the
        // multiplication by 257 used when going up to 16 bits.
        const auto v = static_cast<uint8_t>(LoadAt<uint16_t>(row + 2 * xx) >> 8);
        return {v, v, v};
    }
    case ie24RGB: return LoadAt<TBGRTriple>(row + 3 * xx);
    case ie32f: {
        // The level is truncated and then limited, so 0.5 gives 127 and 1.5 gives 255.
        const auto v = static_cast<uint8_t>(ClampTo(Trunc(LoadAt<float>(row + 4 * xx) * 255.0L), 0, 255));
        return {v, v, v};
    }
    case ieCMYK: return CMYKToRGB(LoadAt<TCMYKQuad>(row + 4 * xx));
    case ieRGB48: {
        const TRGB48Triple w = LoadAt<TRGB48Triple>(row + 6 * xx);
        return {static_cast<uint8_t>(w.b >> 8), static_cast<uint8_t>(w.g >> 8), static_cast<uint8_t>(w.r >> 8)};
    }
    case ieCIELab: return CIELabToRGB(LoadAt<TCIELabTriple>(row + 3 * xx));
    case ie32bgrx: return LoadAt<TBGRTriple>(row + 4 * xx);
    default: return {};
    }
}

// ---------------------------------------------------------------------------------------
// Palette

TBGRTriple TIEBitmap::GetPaletteColor(int32_t index) {
    // An index past the palette gives black, so a pixel value larger than a short palette is still
    // readable.
    if (index < 0 || index >= static_cast<int32_t>(fPalette.size())) return {};
    return fPalette[static_cast<size_t>(index)];
}

void TIEBitmap::SetPaletteColor(int32_t index, const TBGRTriple& colour) {
    if (index < 0 || index >= static_cast<int32_t>(fPalette.size())) return;
    fPalette[static_cast<size_t>(index)] = colour;
    UpdateTBitmapPalette();
}

void TIEBitmap::UpdateTBitmapPalette() {
    // Only a palette kept beside a VCL bitmap has a second copy to update. Entries there begin
    // with red while ours begin with blue, so they are rebuilt one by one and not copied as a
    // block.
    if (fLocation != ieTBitmap || !fVclBitmap || fPalette.empty()) return;
    std::vector<TPaletteEntry> entries(fPalette.size());
    for (size_t i = 0; i < fPalette.size(); ++i)
        entries[i] = TPaletteEntry{fPalette[i].rgbtRed, fPalette[i].rgbtGreen, fPalette[i].rgbtBlue, 0};
    fVclBitmap->SetPaletteEntries(0, static_cast<int32_t>(entries.size()), entries.data());
}

// ---------------------------------------------------------------------------------------
// Whole-picture tests

void TIEBitmap::SyncFullFlag() {
    // Without pixels the flag keeps its present value.
    if (IsEmpty() || GetPixelFormat() == ieNoPixels) return;
    TIEAccessScope readOnly(*this, AccessRead);
    // The bytes to test are counted from width and bit depth and not from fRowLength, so that
    // padding at the row ends does not decide the answer.
    const size_t bytes = static_cast<size_t>(CalcRowLength(fWidth, fBitCount, 8));
    for (int32_t y = 0; y < fHeight; ++y) {
        const uint8_t* row = GetScanline(y);
        for (size_t i = 0; i < bytes; ++i)
            if (row[i] != 255) {
                fFull = false;
                return;
            }
    }
    fFull = true;
}

bool TIEBitmap::IsAllZero() {
    // A picture without pixels counts as all zero. The test looks at stored bytes and not at
    // colours: in a palette picture it means that every index is 0, whatever colour entry 0 has.
    if (IsEmpty() || GetPixelFormat() == ieNoPixels) return true;
    TIEAccessScope readOnly(*this, AccessRead);
    const size_t bytes = static_cast<size_t>(CalcRowLength(fWidth, fBitCount, 8));
    for (int32_t y = 0; y < fHeight; ++y) {
        const uint8_t* row = GetScanline(y);
        for (size_t i = 0; i < bytes; ++i)
            if (row[i] != 0) return false;
    }
    return true;
}

bool TIEBitmap::IsGrayscale() {
    const TIEPixelKind format = GetPixelFormat();
    // The palette alone decides, including entries that no pixel uses, and an empty palette counts
    // as gray.
    if (format == ie8p) {
        for (const TBGRTriple& c : fPalette)
            if (c.rgbtRed != c.rgbtGreen || c.rgbtGreen != c.rgbtBlue) return false;
        return true;
    }
    if (format != ie24RGB && format != ieRGB48 && format != ie32bgrx) return true;
    TIEAccessScope readOnly(*this, AccessRead);
    for (int32_t y = 0; y < fHeight; ++y) {
        const uint8_t* row = GetScanline(y);
        for (int32_t x = 0; x < fWidth; ++x) {
            if (format == ieRGB48) {
                const TRGB48Triple w = LoadAt<TRGB48Triple>(row + 6 * static_cast<int64_t>(x));
                // Equality is exact on the 16-bit scale, so 0x8000 beside 0x8001 already counts as
                // colour. The first such pixel ends the search.
                if (w.r != w.g || w.g != w.b) return false;
            } else {
                // Three bytes are compared in both layouts; the fourth byte of ie32bgrx takes no
                // part.
                const uint8_t* p = row + static_cast<int64_t>(x) * (format == ie24RGB ? 3 : 4);
                if (p[0] != p[1] || p[1] != p[2]) return false;
            }
        }
    }
    return true;
}
