// TIEBitmap: conversion between pixel formats, whole-picture and rectangle copies, the
// exchange with VCL bitmaps, masks and DIB bitmaps, and the canvas resize.
#include <algorithm>
#include <cstring>
#include <vector>

#include "imaging/color_ops.h"
#include "imaging/dib_bitmap.h"
#include "imaging/ie_bitmap.h"
#include "imaging/ie_mask.h"
#include "imaging/packed_dib.h"
#include "imaging/parallel_rows.h"
#include "imaging/pixel_rows.h"
#include "imaging/quantizer.h"
#include "imaging/reduce.h"
#include "imaging/rotate.h"
#include "imaging/vcl_storage.h"
#include "platform/arith.h"
#include "platform/exception.h"
#include "platform/unaligned.h"
#include "platform/vcl_bitmap.h"

namespace {

// The leftmost pixel is the highest bit: x = 10 sets mask 0x20 in byte 1. Bits are set and not
// cleared, so the row must be zeroed beforehand.
inline void SetBit(uint8_t* row, int32_t x) { row[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7)); }

// Bytes of one pixel for the rectangle copy between equal formats (0: not byte-addressed).
int32_t BytesPerPixel(TIEPixelKind kind) {
    // A result of 0 makes CopyRectTo refuse the pair; ie1g is handled there separately, as runs of
    // bits.
    switch (kind) {
    case ie8p:
    case ie8g: return 1;
    case ie16gray: return 2;
    case ie24RGB:
    case ieCIELab: return 3;
    case ie32f:
    case ieCMYK:
    case ie32bgrx: return 4;
    case ieRGB48: return 6;
    default: return 0;
    }
}

// The three values a gray source gives every gray or colour target: its level on the 8-bit
// and the 16-bit scale, and as a float.
struct TGraySample {
    uint8_t v8;
    uint16_t v16;
    float vf;
};

template <TIEPixelKind Kind>
inline TGraySample GraySample(const uint8_t* row, int32_t x) {
    // The format is chosen at compile time, so a loop over a row carries no format test for each
    // pixel.
    if constexpr (Kind == ie1g) {
        const bool white = GetBitAt(row, x);
        return {static_cast<uint8_t>(white ? 255 : 0), static_cast<uint16_t>(white ? 65535 : 0), white ? 1.0f : 0.0f};
    } else if constexpr (Kind == ie8g) {
        const uint8_t v = row[x];
        // Multiplying by 257 spreads 0..255 over the full 16-bit range: 128 gives 32896 on the
        // word scale and about 0.502 as a float.
        return {v, static_cast<uint16_t>(v * 257), static_cast<float>(v / 255.0)};
    } else if constexpr (Kind == ie16gray) {
        const uint16_t w = LoadAt<uint16_t>(row + 2 * static_cast<int64_t>(x));
        // Dropping the low byte is the exact inverse of the multiplication by 257, so a level that
        // came from 8 bits returns unchanged.
        return {static_cast<uint8_t>(w >> 8), w, static_cast<float>(w / 65535.0)};
    } else {
        const float f = LoadAt<float>(row + 4 * static_cast<int64_t>(x));
        // The two integer levels are limited to their scale, but the float is passed on as it is:
        // 1.5 gives 255, 65535 and 1.5.
        return {FloatToByteLevel(f), static_cast<uint16_t>(FloatToLevel(f, 65535)), f};
    }
}

TGraySample GraySampleAt(TIEPixelKind kind, const uint8_t* row, int32_t x) {
    // The run-time choice for callers that cannot use a template argument. Whatever is not one of
    // the first three kinds is read as a float, so only gray kinds may be passed.
    switch (kind) {
    case ie1g: return GraySample<ie1g>(row, x);
    case ie8g: return GraySample<ie8g>(row, x);
    case ie16gray: return GraySample<ie16gray>(row, x);
    default: return GraySample<ie32f>(row, x);
    }
}

// Writes one row of a gray source into a target of another gray or colour format (not
// ie1g, ie8p, ieCMYK or ieCIELab). One loop per pair, so that each reads and writes
// plainly.
template <TIEPixelKind Kind>
void GrayRowToT(const uint8_t* s, TIEPixelKind dk, uint8_t* d, int32_t width) {
    // The target is chosen once per row, outside the pixel loops. A target without a case leaves
    // the row untouched, which is why ToOther keeps ieCMYK and ieCIELab off this path.
    switch (dk) {
    case ie8g:
        for (int32_t x = 0; x < width; ++x) d[x] = GraySample<Kind>(s, x).v8;
        break;
    case ie16gray:
        for (int32_t x = 0; x < width; ++x) StoreAt(d + 2 * static_cast<int64_t>(x), GraySample<Kind>(s, x).v16);
        break;
    case ie24RGB:
        for (int32_t x = 0; x < width; ++x) {
            const uint8_t v = GraySample<Kind>(s, x).v8;
            d[3 * x] = v;
            d[3 * x + 1] = v;
            d[3 * x + 2] = v;
        }
        break;
    case ie32f:
        for (int32_t x = 0; x < width; ++x) StoreAt(d + 4 * static_cast<int64_t>(x), GraySample<Kind>(s, x).vf);
        break;
    case ieRGB48:
        for (int32_t x = 0; x < width; ++x) {
            const uint16_t v = GraySample<Kind>(s, x).v16;
            StoreAt(d + 6 * static_cast<int64_t>(x), TRGB48Triple{v, v, v});
        }
        break;
    case ie32bgrx:
        for (int32_t x = 0; x < width; ++x) {
            const uint8_t v = GraySample<Kind>(s, x).v8;
            // The multiplication repeats the level in the three colour bytes and the OR sets the
            // fourth to 255: level 0x40 becomes 0xFF404040.
            StoreAt(d + 4 * static_cast<int64_t>(x), static_cast<uint32_t>(v * 0x010101u) | 0xFF000000u);
        }
        break;
    default: break;
    }
}

void GrayRowTo(TIEPixelKind sk, const uint8_t* s, TIEPixelKind dk, uint8_t* d, int32_t width) {
    // The last case takes everything else as ie32f, so IsGrayKind must have accepted the source
    // before this is called.
    switch (sk) {
    case ie1g: GrayRowToT<ie1g>(s, dk, d, width); break;
    case ie8g: GrayRowToT<ie8g>(s, dk, d, width); break;
    case ie16gray: GrayRowToT<ie16gray>(s, dk, d, width); break;
    default: GrayRowToT<ie32f>(s, dk, d, width); break;
    }
}

// Writes blue, green, red triples into a row of a target format other than ie1g and ie8p.
void EncodeRowFromBGR(const TBGRTriple* c, TIEPixelKind dk, uint8_t* d, int32_t width) {
    switch (dk) {
    case ie8g: {
        // The weights are in hundredths. The division truncates, and ClampToByte limits the result
        // to what a byte can hold.
        const int32_t wr = GrayWeightRed, wg = GrayWeightGreen, wb = GrayWeightBlue;
        for (int32_t x = 0; x < width; ++x)
            d[x] = ClampToByte((c[x].rgbtRed * wr + c[x].rgbtGreen * wg + c[x].rgbtBlue * wb) / 100);
        break;
    }
    case ie16gray:
        for (int32_t x = 0; x < width; ++x) {
            // The weights add up to 1000, so white gives exactly 65535. The largest intermediate
            // sum is 65535 * 1000, which still fits in 32 bits.
            const int32_t v = (c[x].rgbtRed * 257 * 212 + c[x].rgbtGreen * 257 * 713 + c[x].rgbtBlue * 257 * 75) / 1000;
            StoreAt(d + 2 * static_cast<int64_t>(x), static_cast<uint16_t>(v));
        }
        break;
    // The triples already have the layout of a 24-bit row, so the row is copied as one block
    // without its padding.
    case ie24RGB: std::memcpy(d, c, static_cast<size_t>(width) * 3); break;
    case ie32f:
        for (int32_t x = 0; x < width; ++x) {
            // The weights add up to 1, so white gives 1.0 and every result lies in the range 0 to
            // 1 that the float format uses for black to white.
            const double v = (0.2126 * c[x].rgbtRed + 0.7152 * c[x].rgbtGreen + 0.0722 * c[x].rgbtBlue) / 255;
            StoreAt(d + 4 * static_cast<int64_t>(x), static_cast<float>(v));
        }
        break;
    case ieCMYK:
        for (int32_t x = 0; x < width; ++x) StoreAt(d + 4 * static_cast<int64_t>(x), RGBToCMYK(c[x]));
        break;
    case ieRGB48:
        for (int32_t x = 0; x < width; ++x)
            StoreAt(d + 6 * static_cast<int64_t>(x),
                    TRGB48Triple{static_cast<uint16_t>(c[x].rgbtRed * 257), static_cast<uint16_t>(c[x].rgbtGreen * 257),
                                 static_cast<uint16_t>(c[x].rgbtBlue * 257)});
        break;
    case ieCIELab:
        for (int32_t x = 0; x < width; ++x) StoreAt(d + 3 * static_cast<int64_t>(x), RGBToCIELab(c[x]));
        break;
    case ie32bgrx:
        for (int32_t x = 0; x < width; ++x) {
            uint8_t* p = d + 4 * static_cast<int64_t>(x);
            p[0] = c[x].rgbtBlue;
            p[1] = c[x].rgbtGreen;
            p[2] = c[x].rgbtRed;
            // The fourth byte has no source here and is set to 255, the same value the gray path
            // writes.
            p[3] = 255;
        }
        break;
    default: break;
    }
}

// ie8p is left out although it has one byte per pixel: its bytes are palette indices, not levels.
bool IsGrayKind(TIEPixelKind kind) { return kind == ie1g || kind == ie8g || kind == ie16gray || kind == ie32f; }

}  // namespace

// ---------------------------------------------------------------------------------------
// Row decoders

uint8_t FloatToByteLevel(float v) { return static_cast<uint8_t>(FloatToLevel(v, 255)); }

int32_t FloatToLevel(float v, int32_t scale) {
    // Levels outside 0..1 (and NaN) come from files and arithmetic alike; the integer level
    // is limited before any conversion so that no such value reaches an integer cast.
    return ClampedTrunc(static_cast<long double>(v) * scale, 0, scale);
}

// Reads count pixels starting at column x0, but writes them from out[0] on. The caller provides
// room for count triples and makes sure that the columns exist; the palette matters for ie8p alone
// and may be null otherwise.
void DecodeRowToBGR(TIEPixelKind kind, const uint8_t* row, TBGRTriple* out, int32_t x0, int32_t count,
                    const TBGRTriple* palette, int32_t paletteLength) {
    const int64_t first = x0;
    switch (kind) {
    case ie1g:
        for (int32_t i = 0; i < count; ++i) {
            const uint8_t v = GetBitAt(row, x0 + i) ? 255 : 0;
            out[i] = {v, v, v};
        }
        break;
    case ie8p:
        for (int32_t i = 0; i < count; ++i) {
            const uint8_t index = row[first + i];
            // An index with no palette entry, or a missing palette, gives black instead of a read
            // past the end.
            out[i] = palette && index < paletteLength ? palette[index] : TBGRTriple{};
        }
        break;
    case ie8g:
        for (int32_t i = 0; i < count; ++i) {
            const uint8_t v = row[first + i];
            out[i] = {v, v, v};
        }
        break;
    case ie16gray:
        for (int32_t i = 0; i < count; ++i) {
            // The second byte of each sample is the high one, since samples are stored low byte
            // first. The result equals the value shifted right by 8.
            const uint8_t v = row[2 * (first + i) + 1];
            out[i] = {v, v, v};
        }
        break;
    case ie24RGB: std::memcpy(out, row + 3 * first, static_cast<size_t>(count) * 3); break;
    case ie32f:
        for (int32_t i = 0; i < count; ++i) {
            const uint8_t v = FloatToByteLevel(LoadAt<float>(row + 4 * (first + i)));
            out[i] = {v, v, v};
        }
        break;
    case ieCMYK:
        for (int32_t i = 0; i < count; ++i) out[i] = CMYKToRGB(LoadAt<TCMYKQuad>(row + 4 * (first + i)));
        break;
    case ieRGB48:
        for (int32_t i = 0; i < count; ++i) {
            const TRGB48Triple w = LoadAt<TRGB48Triple>(row + 6 * (first + i));
            out[i] = {static_cast<uint8_t>(w.b >> 8), static_cast<uint8_t>(w.g >> 8), static_cast<uint8_t>(w.r >> 8)};
        }
        break;
    case ieCIELab:
        for (int32_t i = 0; i < count; ++i) out[i] = CIELabToRGB(LoadAt<TCIELabTriple>(row + 3 * (first + i)));
        break;
    case ie32bgrx:
        for (int32_t i = 0; i < count; ++i) {
            const uint8_t* p = row + 4 * (first + i);
            out[i] = {p[0], p[1], p[2]};
        }
        break;
    default:
        // An unknown format still fills the output, with black, so that callers do not read stale
        // colours.
        for (int32_t i = 0; i < count; ++i) out[i] = TBGRTriple{};
        break;
    }
}

// ---------------------------------------------------------------------------------------
// The converters

struct TIEConversion {
    // row(line, y) for every row of dest, on every core when both pictures keep their rows
    // in memory; line is a row of dest's width of colours, one for each thread.
    template <class Row>
    static void EachRow(TIEBitmap& dest, TIEBitmap& source, Row row) {
        const int32_t width = dest.fWidth;
        // One picture whose rows cannot be shared is enough to make the whole pass serial, since
        // both rows are fetched inside the same callback.
        const bool parallel = parallel_rows::SharesRows(dest) && parallel_rows::SharesRows(source);
        const int64_t bytes = static_cast<int64_t>(dest.fRowLength) + source.fRowLength;
        parallel_rows::ForEachBand(0, dest.fHeight, bytes, parallel, [&](int64_t first, int64_t last) {
            // The buffer is created once per band and reused for its rows, so threads do not share
            // it and no row pays for an allocation. The callback must write nothing but its own
            // row y, since other bands may run at the same time.
            std::vector<TBGRTriple> line(static_cast<size_t>(width));
            for (int64_t y = first; y < last; ++y) row(line, static_cast<int32_t>(y));
        });
    }

    static void SetGrayRamp(TIEBitmap& dest) {
        for (size_t i = 0; i < dest.fPalette.size(); ++i) {
            // Entry i becomes gray level i, so an 8-bit level can be stored directly as an index.
            // The limit of 255 keeps the cast from wrapping should the palette be longer.
            const auto v = static_cast<uint8_t>(std::min<size_t>(i, 255));
            dest.fPalette[i] = TBGRTriple{v, v, v};
        }
    }

    // dest (ie1g) from any source: by the ordered dither, the mean-level threshold or, for
    // other dither modes, black.
    static void ToBitmap1(TIEBitmap& dest, TIEBitmap& source) {
        const int32_t width = dest.fWidth, height = dest.fHeight;
        // The threshold conversion handles the whole picture itself, so this path leaves before
        // any row is touched here.
        if (dest.fDitherMode == dmThreshold) {
            TProgressRec progress;
            ConvertToBitmap1ByThreshold(source, dest, -1, progress);
            return;
        }
        TIEAccessScope readOnly(source, AccessRead);
        TIEAccessScope writeOnly(dest, AccessWrite);
        const TIEPixelKind sk = source.fPixelFormat;
        const size_t rowBytes = static_cast<size_t>(dest.fRowLength);
        EachRow(dest, source, [&](std::vector<TBGRTriple>& line, int32_t y) {
            uint8_t* d = dest.GetScanline(y);
            // The row must start as zeros because SetBit can turn pixels white but not black.
            // Clearing the full row length also gives the padding a defined value.
            std::memset(d, 0, rowBytes);
            // With any other dither mode the cleared row is already the result.
            if (dest.fDitherMode != dmOrdered) return;
            const uint8_t* s = source.GetScanline(y);
            // For these gray sources the 8-bit level goes straight to the dither, without a detour
            // through colours. A palette or colour source is decoded first. In both cases the
            // white decision depends on the level and on x and y alone, so it does not matter how
            // the rows are divided into bands.
            if (sk == ie8g || sk == ie16gray || sk == ie32f) {
                for (int32_t x = 0; x < width; ++x)
                    if (OrderedDitherIsWhite(OrderedDitherLevelOfGray(GraySampleAt(sk, s, x).v8), x, y)) SetBit(d, x);
            } else {
                DecodeRowToBGR(sk, s, line.data(), 0, width, source.Palette(), source.PaletteLength());
                for (int32_t x = 0; x < width; ++x)
                    if (OrderedDitherIsWhite(OrderedDitherLevel(line[static_cast<size_t>(x)]), x, y)) SetBit(d, x);
            }
        });
        dest.fFull = false;
    }

    // dest (ie8p, palette of 256 entries) from any source.
    static void ToBitmap8p(TIEBitmap& dest, TIEBitmap& source) {
        const int32_t width = dest.fWidth, height = dest.fHeight;
        const TIEPixelKind sk = source.fPixelFormat;
        // The old palette is blacked out first, so entries that the chosen path does not set hold
        // no leftover colours.
        std::fill(dest.fPalette.begin(), dest.fPalette.end(), TBGRTriple{});
        if (sk == ie24RGB) {
            Quantize(dest, source);
            return;
        }
        if (!IsGrayKind(sk)) {
            // Colour formats are quantized from a 24-bit copy; the caller's picture stays.
            TIEBitmap work;
            // The helper picture is not placed in a VCL bitmap even if the source is; otherwise it
            // uses the source's kind of storage, so that a file-backed picture gets a file-backed
            // copy.
            work.fLocation = source.fLocation == ieTBitmap ? ieInMemory : source.fLocation;
            if (!work.Allocate(width, height, ie24RGB)) return;
            // ToOther brings the source to blue, green and red, which is the only row layout that
            // Quantize can read.
            ToOther(work, source);
            Quantize(dest, work);
            return;
        }
        // Two entries are enough here: 0 stays black from the fill above and 1 becomes white,
        // matching the indices 0 and 1 written below. The other gray sources use the full ramp.
        if (sk == ie1g) {
            if (dest.fPalette.size() >= 2) dest.fPalette[1] = TBGRTriple{255, 255, 255};
        } else {
            SetGrayRamp(dest);
        }
        // With the ramp in place each 8-bit level is already its own index, so the rows are copied
        // unchanged.
        if (sk == ie8g) {
            TIEBitmap::CopyRows(dest, source);
            return;
        }
        TIEAccessScope readOnly(source, AccessRead);
        TIEAccessScope writeOnly(dest, AccessWrite);
        EachRow(dest, source, [&](std::vector<TBGRTriple>&, int32_t y) {
            const uint8_t* s = source.GetScanline(y);
            uint8_t* d = dest.GetScanline(y);
            for (int32_t x = 0; x < width; ++x) {
                const TGraySample g = GraySampleAt(sk, s, x);
                // A 1-bit source stores 0 or 1 for its two entries, while 16-bit and float sources
                // store their 8-bit level as an index into the ramp.
                d[x] = sk == ie1g ? (g.v8 ? 1 : 0) : g.v8;
            }
        });
    }

    static void Quantize(TIEBitmap& dest, TIEBitmap& source) {
        const int32_t width = dest.fWidth, height = dest.fHeight;
        // Indices are bytes: more than 256 colours cannot be asked of the quantizer here.
        const int32_t colours = ClampTo(dest.fQuantizeColors, 1, 256);
        // The quantizer is built from the source and works with dest's palette, so it must exist
        // before the first index is asked for.
        TIEQuantizer quantizer(&source, dest.fPalette, 255, colours);
        TIEAccessScope readOnly(source, AccessRead);
        TIEAccessScope writeOnly(dest, AccessWrite);
        for (int32_t y = 0; y < height; ++y) {
            // Rows are read directly as triples, so the source must be ie24RGB; ToBitmap8p makes
            // sure of it. The index is limited to 0..255 before it is narrowed, so it cannot wrap
            // to an unrelated entry.
            const TBGRTriple* s = reinterpret_cast<const TBGRTriple*>(source.GetScanline(y));
            uint8_t* d = dest.GetScanline(y);
            for (int32_t x = 0; x < width; ++x) d[x] = static_cast<uint8_t>(ClampTo(quantizer.IndexOfColor(s[x]), 0, 255));
        }
    }

    // dest in any format but ie1g and ie8p.
    static void ToOther(TIEBitmap& dest, TIEBitmap& source) {
        const int32_t width = dest.fWidth, height = dest.fHeight;
        const TIEPixelKind sk = source.fPixelFormat, dk = dest.fPixelFormat;
        TIEAccessScope readOnly(source, AccessRead);
        TIEAccessScope writeOnly(dest, AccessWrite);
        // Gray sources go directly to gray and RGB targets, which keeps 16-bit and float
        // precision. ieCMYK and ieCIELab have no case in GrayRowTo and take the way through 8-bit
        // colours.
        const bool grayPath = IsGrayKind(sk) && dk != ieCMYK && dk != ieCIELab;
        EachRow(dest, source, [&](std::vector<TBGRTriple>& line, int32_t y) {
            const uint8_t* s = source.GetScanline(y);
            uint8_t* d = dest.GetScanline(y);
            if (grayPath) {
                GrayRowTo(sk, s, dk, d, width);
            } else if (sk == ieRGB48 && dk == ie16gray) {
                for (int32_t x = 0; x < width; ++x) {
                    // Weighted directly on the 16-bit values, since the way through bytes would
                    // lose the low half: a gray of 1000 stays 1000 here, but would become 3 and
                    // then 771 through 8 bits. The sum stays below 65535 * 1000 and fits in an
                    // int.
                    const TRGB48Triple w = LoadAt<TRGB48Triple>(s + 6 * static_cast<int64_t>(x));
                    StoreAt(d + 2 * static_cast<int64_t>(x),
                            static_cast<uint16_t>((w.r * 212 + w.g * 713 + w.b * 75) / 1000));
                }
            } else if (sk == ieRGB48 && dk == ie32f) {
                for (int32_t x = 0; x < width; ++x) {
                    const TRGB48Triple w = LoadAt<TRGB48Triple>(s + 6 * static_cast<int64_t>(x));
                    const double v = (0.2126 * w.r / 256 + 0.7152 * w.g / 256 + 0.0722 * w.b / 256) / 255;
                    StoreAt(d + 4 * static_cast<int64_t>(x), static_cast<float>(v));
                }
            } else if (sk == ie24RGB) {
                // These rows already are blue, green, red triples, so they are encoded from where
                // they lie and the line buffer is not needed.
                EncodeRowFromBGR(reinterpret_cast<const TBGRTriple*>(s), dk, d, width);
            } else {
                // Every other pair goes through blue, green, red.
                DecodeRowToBGR(sk, s, line.data(), 0, width, source.Palette(), source.PaletteLength());
                EncodeRowFromBGR(line.data(), dk, d, width);
            }
        });
    }

    // Fills dest (allocated at source's size in its own format) from source.
    static void ConvertPixels(TIEBitmap& dest, TIEBitmap& source) {
        const TIEPixelKind sk = source.fPixelFormat, dk = dest.fPixelFormat;
        // With nothing to read or nowhere to write, dest keeps its contents and flags.
        if (sk == ieNoPixels || source.IsEmpty() || dest.IsEmpty()) return;
        // Equal formats need no conversion. Indices mean nothing without their colours, so an ie8p
        // copy takes the palette too, and the full flag can be carried over because the values are
        // the same.
        if (sk == dk) {
            TIEBitmap::CopyRows(dest, source);
            if (dk == ie8p) source.CopyPaletteTo(&dest);
            dest.fFull = source.fFull;
            return;
        }
        if (dk == ie1g)
            ToBitmap1(dest, source);
        else if (dk == ie8p)
            ToBitmap8p(dest, source);
        else
            ToOther(dest, source);
        // After a real conversion nobody has checked whether all values are full, so the flag
        // takes the cautious answer. SyncFullFlag can establish the true one.
        dest.fFull = false;
    }
};

// ---------------------------------------------------------------------------------------
// Conversion

void TIEBitmap::CopyConvertFrom(TIEBitmap* source) {
    if (!source || source == this || fLocation == ieTBitmap) return;
    // Nothing is resized here: the target keeps its own size and format, and a source of another
    // size is ignored. The caller has to allocate a matching picture first.
    if (source->Width() != fWidth || source->Height() != fHeight) return;
    if (source->PixelFormat() == ieNoPixels) return;
    TIEConversion::ConvertPixels(*this, *source);
    // When the target is itself an alpha channel, only the pixels are wanted; it must not receive
    // a channel of its own.
    if (fIsAlpha) return;
    // A copy: the source keeps its own alpha channel.
    if (source->fAlphaChannel) {
        auto alpha = std::make_unique<TIEBitmap>();
        // The copy is given this picture's kind of storage before Assign fills it, so both are
        // meant to live in the same place.
        alpha->fLocation = fLocation;
        alpha->Assign(source->fAlphaChannel.get());
        ReplaceAlphaChannel(std::move(alpha));
    } else {
        // A source without alpha leaves the target without one as well, so an older channel does
        // not stay behind on the new pixels.
        fAlphaChannel.reset();
    }
}

void TIEBitmap::ConvertToPixelFormat(TIEPixelKind kind) {
    if (fLocation != ieTBitmap) {
        // The present pixels are moved out to a second picture, which frees this one to allocate
        // rows in the new format while the old rows are still there to be converted.
        TIEBitmap parked;
        MoveStorageTo(parked);
        if (parked.fPixelFormat == ieNoPixels || parked.IsEmpty()) {
            // No pixels to keep: a picture with a size gets blank storage in the new format.
            if (parked.fWidth > 0 && parked.fHeight > 0) Allocate(parked.fWidth, parked.fHeight, kind);
            // The format is recorded even when there is no size to allocate for, so an empty
            // picture remembers which format it was given.
            fPixelFormat = kind;
            fForceReallocate = true;
            return;
        }
        if (!Allocate(parked.fWidth, parked.fHeight, kind)) {
            // No storage for the new format: the picture stays as it was rather than vanish.
            parked.MoveStorageTo(*this);
            fForceReallocate = true;
            return;
        }
        TIEConversion::ConvertPixels(*this, parked);
        // The size has not changed, so the channel still fits and is taken back from the parked
        // picture. An alpha channel has none to take back.
        if (!fIsAlpha) fAlphaChannel = std::move(parked.fAlphaChannel);
        return;
    }

    // A VCL bitmap is converted in place. Pixel work is done for three pairs: 1 bit to 24, 24 to 1
    // and 24 to gray. For any other pair on a bitmap with a size, its pixels are left alone and
    // only the fields are settled at the end.
    TBitmap* vcl = fVclBitmap;
    if (vcl && vcl->Width() > 0 && vcl->Height() > 0) {
        const TPixelFormat pf = vcl->PixelFormat();
        const int32_t width = vcl->Width(), height = vcl->Height();
        if (pf == pf1bit && kind == ie24RGB) {
            // All 1-bit rows are saved first, because setting the new format replaces the rows
            // they would be read from.
            std::vector<uint8_t> bits(static_cast<size_t>(vcl->RowLength()) * static_cast<size_t>(height));
            for (int32_t y = 0; y < height; ++y)
                std::memcpy(bits.data() + static_cast<size_t>(y) * static_cast<size_t>(vcl->RowLength()), vcl->ScanLine(y),
                            static_cast<size_t>(vcl->RowLength()));
            // The old row length is noted before the format changes, as it is still needed to step
            // through the saved rows while RowLength already describes the 24-bit ones.
            const size_t oldRow = static_cast<size_t>(vcl->RowLength());
            vcl->SetPixelFormat(pf24bit);
            // One table entry holds eight pixels of three bytes. A width of 19 takes two whole
            // entries of 24 bytes, and then 9 bytes of a third for the last 3 pixels, so nothing
            // is written past the row's pixels.
            const int32_t wholeBytes = width >> 3, rest = width & 7;
            for (int32_t y = 0; y < height; ++y) {
                const uint8_t* s = bits.data() + static_cast<size_t>(y) * oldRow;
                uint8_t* d = vcl->ScanLine(y);
                for (int32_t i = 0; i < wholeBytes; ++i, d += 24) std::memcpy(d, BitExpandTable[s[i]].data(), 24);
                if (rest) std::memcpy(d, BitExpandTable[s[wholeBytes]].data(), static_cast<size_t>(rest) * 3);
            }
        } else if (pf == pf24bit && kind == ie1g) {
            TIEBitmap bw;
            bw.fLocation = ieInMemory;
            // The conversion to black and white reads the dither mode from its target, so the
            // helper must carry this picture's setting.
            bw.fDitherMode = fDitherMode;
            if (bw.Allocate(width, height, ie1g)) {
                {
                    // The view lends the VCL bitmap to the converter without a copy. Its block
                    // ends before the bitmap's format is changed below, so the view does not
                    // outlive the rows it describes.
                    TIEBitmap view;
                    view.EncapsulateTBitmap(vcl, false);
                    TIEConversion::ConvertPixels(bw, view);
                }
                vcl->SetPixelFormat(pf1bit);
                // The two bitmaps may pad their rows differently, so the shorter length limits the
                // copy.
                const size_t bytes = static_cast<size_t>(std::min(vcl->RowLength(), bw.fRowLength));
                for (int32_t y = 0; y < height; ++y) std::memcpy(vcl->ScanLine(y), bw.GetScanline(y), bytes);
            }
        } else if (pf == pf24bit && kind == ie8g) {
            // The conversion is done on a copy in memory, which takes the first branch of this
            // same method; AssignImage then brings the result back.
            TIEBitmap gray;
            gray.fLocation = ieInMemory;
            gray.AssignImage(this);
            gray.ConvertToPixelFormat(ie8g);
            AssignImage(&gray);
        }
    } else if (vcl) {
        // A VCL bitmap without a size has no pixels to convert, so setting its format is enough.
        if (kind == ie1g) vcl->SetPixelFormat(pf1bit);
        if (kind == ie24RGB) vcl->SetPixelFormat(pf24bit);
    }
    // The fields follow the VCL bitmap: a kind it could not take is given back at once.
    SetFormatFields(kind);
    BuildScanlineCache();
    SyncFromTBitmap();
}

void TIEBitmap::SetPixelFormat(TIEPixelKind kind) {
    if (kind == GetPixelFormat()) return;
    ConvertToPixelFormat(kind);
}

// ---------------------------------------------------------------------------------------
// Whole-picture copy keeping the alpha channel

void TIEBitmap::AssignImage(TIEBitmap* source) {
    // Takes over size, format, pixels and palette of the source but not its alpha channel: this
    // picture keeps its own and adapts it at the end.
    if (!source || source == this) return;
    // The bitmap behind a VCL picture can be changed from outside, so the source's fields are
    // brought up to date before its size is trusted.
    if (source->fLocation == ieTBitmap) source->SyncFromTBitmap();
    if (source->IsEmpty()) return;
    fForceReallocate = true;
    if (!TakeLayoutOf(*source, false, false)) return;
    fFull = false;
    CopyPixelsOf(*source);
    source->CopyPaletteTo(this);

    // The kept alpha channel must cover the new picture: its overlap stays, new parts are
    // opaque.
    if (fAlphaChannel && (fAlphaChannel->fWidth != fWidth || fAlphaChannel->fHeight != fHeight)) {
        TIEBitmap& alpha = *fAlphaChannel;
        const int32_t oldWidth = alpha.fWidth, oldHeight = alpha.fHeight;
        // A channel without a size has nothing worth keeping, so a new one replaces it.
        if (oldWidth <= 0 || oldHeight <= 0) {
            fAlphaChannel = CreateAlpha(fWidth, fHeight, fLocation);
        } else {
            // Going from 100 x 50 to 120 x 80, columns 100 to 119 are made opaque over the full
            // height and then rows 50 to 79 over the full width. The corner is covered by both
            // fills. A side that shrinks is simply cut.
            alpha.SetWidth(fWidth);
            alpha.SetHeight(fHeight);
            if (fWidth > oldWidth) alpha.FillRect(oldWidth, 0, fWidth - 1, fHeight - 1, 255);
            if (fHeight > oldHeight) alpha.FillRect(0, oldHeight, fWidth - 1, fHeight - 1, 255);
        }
    }
}

// ---------------------------------------------------------------------------------------
// Rectangles

namespace {
// The clipped rectangle of a copy from a picture of srcW x srcH to one of dstW x dstH.
struct TClippedRect {
    // Source start, target start and common size, valid only when ClipRect has returned true.
    int32_t sx, sy, dx, dy, w, h;
};

bool ClipRect(int32_t srcW, int32_t srcH, int32_t dstW, int32_t dstH, int32_t srcX, int32_t srcY, int32_t dstX,
              int32_t dstY, int32_t width, int32_t height, TClippedRect& r) {
    // Returns false when nothing remains to copy, in which case r may be partly filled and must
    // not be used.
    if (srcW <= 0 || srcH <= 0 || dstW <= 0 || dstH <= 0) return false;
    r.dx = ClampTo(dstX, 0, dstW - 1);
    r.dy = ClampTo(dstY, 0, dstH - 1);
    // A negative target position skips the same number of source columns and shortens the copy:
    // with dstX = -10, srcX = 5 and width 50, it starts at source column 15 and target column 0
    // and is at most 40 wide. Working in 64 bits keeps the negation valid for the smallest int32
    // too.
    const int64_t shiftX = dstX < 0 ? -static_cast<int64_t>(dstX) : 0;
    const int64_t shiftY = dstY < 0 ? -static_cast<int64_t>(dstY) : 0;
    r.sx = static_cast<int32_t>(ClampTo<int64_t>(srcX + shiftX, 0, srcW - 1));
    r.sy = static_cast<int32_t>(ClampTo<int64_t>(srcY + shiftY, 0, srcH - 1));
    int64_t w = width - shiftX, h = height - shiftY;
    // The size is limited by what remains to the right and below in both pictures, so later loops
    // need no checks of their own.
    w = std::min<int64_t>({w, srcW - r.sx, dstW - r.dx});
    h = std::min<int64_t>({h, srcH - r.sy, dstH - r.dy});
    if (w <= 0 || h <= 0) return false;
    r.w = static_cast<int32_t>(w);
    r.h = static_cast<int32_t>(h);
    return true;
}
}  // namespace

void TIEBitmap::CopyRectTo(TIEBitmap* dest, int32_t srcX, int32_t srcY, int32_t dstX, int32_t dstY, int32_t width,
                           int32_t height) {
    if (!dest) return;
    TClippedRect r;
    if (!ClipRect(Width(), Height(), dest->Width(), dest->Height(), srcX, srcY, dstX, dstY, width, height, r)) return;
    const TIEPixelKind sk = PixelFormat(), dk = dest->PixelFormat();
    const int32_t bpp = BytesPerPixel(sk);
    // Three cases are served: bits to bits, bits to 24-bit colour, and equal formats with whole
    // bytes per pixel. Any other pair copies nothing. For ie8p the indices alone are copied, so
    // the caller has to see to matching palettes.
    const bool bitRuns = sk == ie1g && dk == ie1g;
    const bool expand = sk == ie1g && dk == ie24RGB;
    if (!bitRuns && !expand && !(sk == dk && bpp > 0)) return;

    const bool self = dest == this;
    std::unique_ptr<TIEAccessScope> readOnly;
    // A copy inside one picture also writes to it, so the read-only scope is opened just for two
    // different pictures.
    if (!self) readOnly = std::make_unique<TIEAccessScope>(*this, AccessRead);
    // Going up, the rows of an overlapping copy inside one picture must be taken in reverse.
    const bool reverse = self && r.dy > r.sy;
    for (int32_t i = 0; i < r.h; ++i) {
        // Copying rows 0 to 4 onto rows 2 to 6 starts with row 4 onto row 6. In forward order row
        // 2 would be overwritten before it was read.
        const int32_t k = reverse ? r.h - 1 - i : i;
        // Both rows stay valid together even when both pictures keep their rows in files.
        const uint8_t* s = PinScanline(r.sy + k);
        uint8_t* d = dest->GetScanline(r.dy + k);
        if (bitRuns) {
            // When a bit run moves sideways within one row, source and target bits can overlap, so
            // the row is copied aside first. Different rows can be copied directly.
            if (self && r.sy + k == r.dy + k) {
                std::vector<uint8_t> copy(s, s + fRowLength);
                CopyBitRun(d, copy.data(), r.dx, r.sx, r.w, fRowLength);
            } else {
                CopyBitRun(d, s, r.dx, r.sx, r.w, fRowLength);
            }
        } else if (expand) {
            for (int32_t x = 0; x < r.w; ++x)
                std::memset(d + 3 * static_cast<int64_t>(r.dx + x), GetBitAt(s, r.sx + x) ? 255 : 0, 3);
        } else {
            // memmove and not memcpy, because a sideways move inside one row can overlap.
            std::memmove(d + static_cast<int64_t>(r.dx) * bpp, s + static_cast<int64_t>(r.sx) * bpp,
                         static_cast<size_t>(r.w) * static_cast<size_t>(bpp));
        }
        // Each pinned row is released in the same pass, so no more than one source row is held at
        // a time by this loop.
        UnpinScanline(r.sy + k);
    }
    // Values from another picture may be lower than full ones.
    if (!self) dest->fFull = false;
}

void TIEBitmap::MergeAlphaRectMax(TIEBitmap* dest, int32_t srcX, int32_t srcY, int32_t dstX, int32_t dstY,
                                  int32_t width, int32_t height) {
    if (!dest || dest == this) return;
    // Either call creates a missing channel, so both pictures have one afterwards. Null comes back
    // for a picture that is itself an alpha channel, and then nothing is merged.
    TIEBitmap* sa = GetAlphaChannel();
    TIEBitmap* da = dest->GetAlphaChannel();
    if (!sa || !da || sa->PixelFormat() != ie8g || da->PixelFormat() != ie8g) return;
    TClippedRect r;
    // Clipping uses the sizes of the two channels and not those of their pictures, since the
    // channels are what is read and written.
    if (!ClipRect(sa->Width(), sa->Height(), da->Width(), da->Height(), srcX, srcY, dstX, dstY, width, height, r)) return;
    TIEAccessScope readOnly(*sa, AccessRead);
    for (int32_t y = 0; y < r.h; ++y) {
        const uint8_t* s = sa->GetScanline(r.sy + y) + r.sx;
        uint8_t* d = da->GetScanline(r.dy + y) + r.dx;
        // Keeping the larger value means that merging can make a pixel more opaque but not less:
        // 200 under 80 stays 200.
        for (int32_t x = 0; x < r.w; ++x) d[x] = std::max(d[x], s[x]);
    }
}

// ---------------------------------------------------------------------------------------
// VCL bitmaps

void TIEBitmap::CopyToTBitmap(TBitmap* dest) {
    if (!dest) return;
    const TIEPixelKind kind = PixelFormat();
    // Refused before the bitmap is touched, so that a failed copy leaves it as it was.
    switch (kind) {
    case ieCMYK: throw Exception("CMYK to TBitmap not supported");
    case ieRGB48: throw Exception("RGB48 to TBitmap not supported");
    case ieCIELab: throw Exception("CIELab to TBitmap not supported");
    default: break;
    }
    // Shrinking to one pixel before the format is set spares converting the old picture, which is
    // about to be overwritten.
    dest->SetSize(1, 1);
    const int32_t width = Width(), height = Height();
    TIEAccessScope readOnly(*this, AccessRead);
    switch (kind) {
    case ie1g: {
        dest->SetPixelFormat(pf1bit);
        // The palette order gives bit 0 black and bit 1 white, the meaning the bits have in ie1g,
        // so the rows can be copied as they are.
        const TPaletteEntry bw[2] = {{0, 0, 0, 0}, {255, 255, 255, 0}};
        dest->SetPaletteEntries(0, 2, bw);
        break;
    }
    case ie8p: {
        dest->SetPixelFormat(pf8bit);
        TPaletteEntry entries[256];
        // The local table has 256 places and an 8-bit bitmap can address no more, so a longer
        // palette is cut.
        const int32_t n = std::min(PaletteLength(), 256);
        for (int32_t i = 0; i < n; ++i) {
            const TBGRTriple c = fPalette[static_cast<size_t>(i)];
            entries[i] = TPaletteEntry{c.rgbtRed, c.rgbtGreen, c.rgbtBlue, 0};
        }
        dest->SetPaletteEntries(0, n, entries);
        break;
    }
    case ie8g: dest->SetPixelFormat(pf8bit); SetGrayColorTable(*dest); break;
    case ie16gray:
    case ie32f: {
        // These two formats have wider pixels than the 8-bit target, so they are reduced one by
        // one here and return before the row copy, which needs equal layouts. The high byte serves
        // for 16-bit gray and the limited level for floats.
        dest->SetPixelFormat(pf8bit);
        SetGrayColorTable(*dest);
        dest->SetSize(width, height);
        for (int32_t y = 0; y < height; ++y) {
            const uint8_t* s = GetScanline(y);
            uint8_t* d = dest->ScanLine(y);
            for (int32_t x = 0; x < width; ++x)
                d[x] = kind == ie16gray ? s[2 * x + 1] : FloatToByteLevel(LoadAt<float>(s + 4 * static_cast<int64_t>(x)));
        }
        return;
    }
    case ie24RGB: dest->SetPixelFormat(pf24bit); break;
    case ie32bgrx: dest->SetPixelFormat(pf32bit); break;
    default: return;
    }
    // An empty picture leaves dest at one pixel, with its format already set.
    if (IsEmpty()) return;
    // Every row is written below: the bitmap's fresh memory is first touched by the copy,
    // on all cores for rows in memory.
    dest->SetSizeForWriting(width, height);
    // Taken after the new size is set, because dest's row length follows from it. The shorter of
    // the two lengths keeps differing padding from overrunning a row.
    const size_t bytes = static_cast<size_t>(std::min(RowLength(), dest->RowLength()));
    parallel_rows::ForEachBand(0, height, static_cast<int64_t>(bytes), parallel_rows::SharesRows(*this),
                               [&](int64_t first, int64_t last) {
                                   for (int64_t y = first; y < last; ++y)
                                       std::memcpy(dest->ScanLine(static_cast<int32_t>(y)),
                                                   GetScanline(static_cast<int32_t>(y)), bytes);
                               });
}

namespace {
bool IsBlackWhitePalette(const TBitmap& bitmap) {
    // The order counts as well as the colours. With white first, the bits would mean the opposite
    // of ie1g, so such a bitmap is read as ie8p and keeps its palette.
    return bitmap.PaletteLength() == 2 && bitmap.PaletteEntry(0) == TPaletteEntry{0, 0, 0, 0} &&
           bitmap.PaletteEntry(1) == TPaletteEntry{255, 255, 255, 0};
}

// Row y of a VCL bitmap of any format as blue, green, red triples (formats without a
// meaning here give black).
void VclRowToBGR(const TBitmap& bitmap, int32_t y, TBGRTriple* out) {
    const uint8_t* s = bitmap.ScanLine(y);
    const int32_t width = bitmap.Width();
    auto entry = [&](int32_t i) {
        const TPaletteEntry e = bitmap.PaletteEntry(i);
        return TBGRTriple{e.peBlue, e.peGreen, e.peRed};
    };
    for (int32_t x = 0; x < width; ++x) {
        switch (bitmap.PixelFormat()) {
        case pf1bit: out[x] = entry(GetBitAt(s, x) ? 1 : 0); break;
        // Two pixels share a byte with the left one in the high half: 0x3A gives index 3 and then
        // index 10.
        case pf4bit: out[x] = entry(x & 1 ? s[x >> 1] & 15 : s[x >> 1] >> 4); break;
        case pf8bit: out[x] = entry(s[x]); break;
        case pf15bit: {
            const uint16_t w = LoadAt<uint16_t>(s + 2 * x);
            // Each 5-bit channel is moved to the top of a byte and the low bits stay zero, so the
            // largest value 31 becomes 248.
            out[x] = CreateRGB(static_cast<uint8_t>(((w >> 10) & 31) << 3), static_cast<uint8_t>(((w >> 5) & 31) << 3),
                               static_cast<uint8_t>((w & 31) << 3));
            break;
        }
        case pf16bit: {
            const uint16_t w = LoadAt<uint16_t>(s + 2 * x);
            // Green has 6 bits here and moves by 2, so its largest value 63 becomes 252 while red
            // and blue end at 248.
            out[x] = CreateRGB(static_cast<uint8_t>(((w >> 11) & 31) << 3), static_cast<uint8_t>(((w >> 5) & 63) << 2),
                               static_cast<uint8_t>((w & 31) << 3));
            break;
        }
        case pf32bit: std::memcpy(&out[x], s + 4 * x, 3); break;
        case pfDevice:
        case pf24bit: std::memcpy(&out[x], s + 3 * x, 3); break;
        default: out[x] = TBGRTriple{}; break;
        }
    }
}
}  // namespace

void TIEBitmap::CopyFromTBitmap(TBitmap* source) {
    if (!source) return;
    const TPixelFormat pf = source->PixelFormat();
    const int32_t width = source->Width(), height = source->Height();

    if (fLocation == ieTBitmap) {
        // Copying the bitmap this picture already uses would mean reading and rewriting the same
        // rows.
        if (source == fVclBitmap) return;
        if (!fVclBitmap) {
            // Without a bitmap one is created and owned here. The plain pointer is what the other
            // methods use, and clearing the wrap flag records that it is not somebody else's
            // bitmap.
            fOwnedVclBitmap = std::make_unique<TBitmap>();
            fVclBitmap = fOwnedVclBitmap.get();
            fWrapsVclBitmap = false;
        }
        if (pf == pf1bit || pf == pf24bit || pf == pf32bit) {
            CopyTBitmapPixels(*source, *fVclBitmap);
        } else {
            // Other formats arrive as 24 bits; the caller's bitmap is read, never changed.
            fVclBitmap->SetSize(1, 1);
            fVclBitmap->SetPixelFormat(pf24bit);
            // At least one pixel each way is kept, even for an empty source; the row loop then
            // does not run for a height of 0.
            fVclBitmap->SetSize(std::max(width, 1), std::max(height, 1));
            for (int32_t y = 0; y < height; ++y)
                VclRowToBGR(*source, y, reinterpret_cast<TBGRTriple*>(fVclBitmap->ScanLine(y)));
        }
        // The pixels were changed behind the picture's back, so its size and format fields are
        // taken from the bitmap again before the row cache is built.
        SyncFromTBitmap();
        BuildScanlineCache();
        return;
    }

    TIEPixelKind kind;
    switch (pf) {
    case pf1bit: kind = IsBlackWhitePalette(*source) ? ie1g : ie8p; break;
    case pf4bit:
    case pf8bit: kind = ie8p; break;
    case pf15bit:
    case pf16bit:
    case pfDevice:  // our device format keeps 24-bit rows
    case pf24bit: kind = ie24RGB; break;
    case pf32bit: kind = ie32bgrx; break;
    default: return;
    }
    // The target is allocated in the matching format before any pixel is read; if that is
    // impossible, the copy ends here.
    if (width <= 0 || height <= 0 || !Allocate(width, height, kind)) return;
    TIEAccessScope writeOnly(*this, AccessWrite);
    if (kind == ie8p) {
        const int32_t n = std::min(source->PaletteLength(), 256);
        for (int32_t i = 0; i < n; ++i) {
            const TPaletteEntry e = source->PaletteEntry(i);
            fPalette[static_cast<size_t>(i)] = TBGRTriple{e.peBlue, e.peGreen, e.peRed};
        }
    }
    // Rows are copied as blocks where both sides have the same layout. 1-bit rows qualify only as
    // ie1g, since as ie8p each bit has to grow to a byte; 4, 15 and 16 bits are always unpacked.
    const bool rowCopy = pf == pf1bit ? kind == ie1g : (pf == pf8bit || pf == pf24bit || pf == pf32bit || pf == pfDevice);
    std::vector<TBGRTriple> line(static_cast<size_t>(width));
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* s = source->ScanLine(y);
        uint8_t* d = GetScanline(y);
        if (rowCopy) {
            std::memcpy(d, s, static_cast<size_t>(std::min(fRowLength, source->RowLength())));
        } else if (kind == ie8p) {
            // Every index gets its own byte: a bit becomes 0 or 1, and of two 4-bit indices the
            // high half is the left pixel.
            for (int32_t x = 0; x < width; ++x)
                d[x] = pf == pf1bit ? (GetBitAt(s, x) ? 1 : 0) : (x & 1 ? s[x >> 1] & 15 : s[x >> 1] >> 4);
        } else {
            // What arrives here has the target format ie24RGB, so the decoder can write its
            // triples straight into the row.
            VclRowToBGR(*source, y, reinterpret_cast<TBGRTriple*>(d));
        }
    }
    UpdateTBitmapPalette();
    fFull = false;
}

// ---------------------------------------------------------------------------------------
// Masks and DIB bitmaps

void TIEBitmap::CopyFromMask(TIEMask* mask) {
    if (!mask) {
        Fill(255);
        return;
    }
    const int32_t bits = mask->BitsPerPixel();
    // Only the depths with an equal pixel layout here are accepted; with any other the picture
    // stays as it was.
    if (bits != 1 && bits != 8) return;
    if (!Allocate(mask->Width(), mask->Height(), bits == 1 ? ie1g : ie8g)) return;
    TIEAccessScope writeOnly(*this, AccessWrite);
    const size_t bytes = static_cast<size_t>(std::min(RowLength(), mask->RowLen()));
    for (int32_t y = 0; y < Height(); ++y) std::memcpy(GetScanline(y), mask->GetScanline(y), bytes);
    // The values are the mask's own, so its knowledge of being full holds for the copy too.
    fFull = mask->Full();
}

void TIEBitmap::CopyToMask(TIEMask* mask) {
    if (!mask || IsEmpty()) return;
    const TIEPixelKind kind = PixelFormat();
    if (kind != ie1g && kind != ie8g && kind != ie24RGB) return;
    const int32_t width = Width(), height = Height();
    mask->AllocateBits(width, height, kind == ie1g ? 1 : 8);
    TIEAccessScope readOnly(*this, AccessRead);
    // Computed after AllocateBits, because the mask's row length depends on the size and depth it
    // has just been given.
    const size_t bytes = static_cast<size_t>(std::min(RowLength(), mask->RowLen()));
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* s = GetScanline(y);
        uint8_t* d = mask->GetScanline(y);
        if (kind == ie24RGB) {
            const TBGRTriple* c = reinterpret_cast<const TBGRTriple*>(s);
            for (int32_t x = 0; x < width; ++x) d[x] = static_cast<uint8_t>(ClampToByte(RGBToGrayLevel(c[x])) >> 2);
        } else {
            std::memcpy(d, s, bytes);
        }
    }
    // The flag is passed on where rows were copied unchanged. For ie24RGB it describes colours and
    // says nothing about the levels computed from them.
    if (kind != ie24RGB) mask->SetFull(fFull);
    // The box tells users of the mask where its selection is; an empty box would read as
    // "nothing selected" however many pixels are set.
    mask->SyncBoundingBox();
}

void TIEBitmap::CopyFromDibbitmap(TIEDibbitmap* source) {
    if (!source) return;
    const int32_t bits = source->BitCount(), width = source->Width(), height = source->Height();
    if (width <= 0 || height <= 0) return;
    if (fLocation == ieTBitmap) {
        // The VCL location takes the two depths a DIB bitmap is used with.
        if (bits != 1 && bits != 24) return;
        if (!fVclBitmap) {
            fOwnedVclBitmap = std::make_unique<TBitmap>();
            fVclBitmap = fOwnedVclBitmap.get();
            fWrapsVclBitmap = false;
        }
        // The same order as for other copies into a VCL bitmap: shrink, set the format, then set
        // the real size, so that no old pixels are converted on the way.
        fVclBitmap->SetSize(1, 1);
        fVclBitmap->SetPixelFormat(bits == 1 ? pf1bit : pf24bit);
        fVclBitmap->SetSize(width, height);
        // The row length and scan lines used below come from this picture's fields, so these must
        // follow the new bitmap first.
        SyncFromTBitmap();
    } else {
        // Other depths would leave rows of another size: nothing is copied then.
        if (bits != 1 && bits != 8 && bits != 24) return;
        if (!Allocate(width, height, bits == 1 ? ie1g : bits == 8 ? ie8g : ie24RGB)) return;
    }
    TIEAccessScope writeOnly(*this, AccessWrite);
    // Both sides have the same depth by now, so rows are copied as bytes up to the shorter of the
    // two lengths.
    const size_t bytes = static_cast<size_t>(std::min(GetRowLen(), source->RowLength()));
    for (int32_t y = 0; y < height; ++y) std::memcpy(GetScanline(y), source->GetScanline(y), bytes);
    fFull = false;
}

// ---------------------------------------------------------------------------------------
// Canvas resize

void TIEBitmap::MoveRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t dstX, int32_t dstY, double value) {
    // The corners are inclusive. The piece travels through a separate picture, so source and
    // target areas may overlap freely; parts that land outside the picture are cut by CopyRectTo.
    const int32_t w = x2 - x1 + 1, h = y2 - y1 + 1;
    if (w <= 0 || h <= 0) return;
    TIEBitmap parked;
    // The helper does not need a VCL bitmap and uses memory in that case. If it cannot be
    // allocated, the method returns with nothing moved or filled.
    parked.fLocation = fLocation == ieTBitmap ? ieInMemory : fLocation;
    if (!parked.Allocate(w, h, PixelFormat())) return;
    CopyRectTo(&parked, x1, y1, 0, 0, w, h);
    // The vacated area is filled before the piece is put back. The other way round, the fill would
    // erase the part where the old and new places overlap.
    FillRect(x1, y1, x2, y2, value);
    parked.CopyRectTo(this, 0, 0, dstX, dstY, w, h);
}

void TIEBitmap::ResizeShift(int32_t newWidth, int32_t newHeight, double value, int32_t horizontalAlign,
                            int32_t verticalAlign) {
    const int32_t width = Width(), height = Height();
    // Runs before the picture shrinks. Shrinking keeps the top left part, so the part to be kept
    // is moved there first. Alignment 1 keeps the middle and 2 the far side; other values need no
    // move.
    if (newWidth < width && (horizontalAlign == 1 || horizontalAlign == 2)) {
        // From width 100 to 60, alignment 1 keeps columns 20 to 79 and alignment 2 keeps columns
        // 40 to 99.
        const int32_t x1 = horizontalAlign == 1 ? (width - newWidth) / 2 : width - newWidth;
        MoveRect(x1, 0, x1 + newWidth - 1, height - 1, 0, 0, value);
    }
    if (newHeight < height && (verticalAlign == 1 || verticalAlign == 2)) {
        const int32_t y1 = verticalAlign == 1 ? (height - newHeight) / 2 : height - newHeight;
        MoveRect(0, y1, width - 1, y1 + newHeight - 1, 0, 0, value);
    }
}

void TIEBitmap::ResizeFill(int32_t oldWidth, int32_t oldHeight, double value, int32_t horizontalAlign,
                           int32_t verticalAlign) {
    const int32_t width = Width(), height = Height();
    // Runs after the picture has grown, with the old content still at the top left. The new
    // columns get the fill value first, and then the old content is moved over them; MoveRect
    // fills what it leaves behind.
    if (width > oldWidth) {
        FillRect(oldWidth, 0, width - 1, height - 1, value);
        if (horizontalAlign == 1 || horizontalAlign == 2) {
            // From width 60 to 100, alignment 1 moves the content by 20 columns and alignment 2 by
            // 40. An odd difference leaves the extra column on the right when centring.
            const int32_t shift = horizontalAlign == 1 ? (width - oldWidth) / 2 : width - oldWidth;
            MoveRect(0, 0, oldWidth - 1, oldHeight - 1, shift, 0, value);
        }
    }
    if (height > oldHeight) {
        FillRect(0, oldHeight, width - 1, height - 1, value);
        if (verticalAlign == 1 || verticalAlign == 2) {
            const int32_t shift = verticalAlign == 1 ? (height - oldHeight) / 2 : height - oldHeight;
            // The full new width is moved here, because the horizontal step has already placed the
            // content somewhere within it.
            MoveRect(0, 0, width - 1, oldHeight - 1, 0, shift, value);
        }
    }
}

void TIEBitmap::Resize(int32_t newWidth, int32_t newHeight, double value, int32_t alphaValue, int32_t horizontalAlign,
                       int32_t verticalAlign) {
    // The old size is noted first, since the fill step at the end needs it after the picture has
    // taken its new one.
    const int32_t oldWidth = Width(), oldHeight = Height();
    // The order matters: content is shifted while the part to be cut still exists, then the size
    // changes, and new areas are filled last. For each direction only one of the two steps acts,
    // depending on whether it shrinks or grows.
    ResizeShift(newWidth, newHeight, value, horizontalAlign, verticalAlign);
    // The alpha channel goes through the same moves with its own fill value, so that each alpha
    // value stays with its pixel.
    if (fAlphaChannel) fAlphaChannel->ResizeShift(newWidth, newHeight, alphaValue, horizontalAlign, verticalAlign);
    SetWidth(newWidth);
    SetHeight(newHeight);
    ResizeFill(oldWidth, oldHeight, value, horizontalAlign, verticalAlign);
    if (fAlphaChannel) {
        fAlphaChannel->ResizeFill(oldWidth, oldHeight, alphaValue, horizontalAlign, verticalAlign);
    }
}
